/* A domain and a directory that differ in every way the comparison knows,
 * with names in several scripts, and what the comparison must find. */
#ifndef TESTS_COMPARE_COMPARED_WORLD_H
#define TESTS_COMPARE_COMPARED_WORLD_H

#include <set>
#include <string>
#include <tuple>

namespace compare_tests {

std::wstring Wide(const std::string &utf8);

/* The address settings the world's persons were made under. */
extern const char kDomain[], kSeparator[];
const unsigned short kFormat = 0;

/* Seeds the local computer's NT accounts and the local directory. */
void SeedWorld();
/* Makes the world agree again on the points the extension itself mends:
 * the network account name of the person matched by full name, the full
 * name that differs. */
void SynchroniseWorld();

/* Every file below folder with its size and time, but SQLite's shared
 * memory and write-ahead files: what "changes nothing" is checked against. */
std::string Snapshot(const std::string &folder);

/* (kind text, NT account, Corvel name) of each difference. */
typedef std::set<std::tuple<std::string, std::string, std::string>> Rows;
Rows ExpectedRows();
Rows ExpectedRowsAfterSynchronising();

} // namespace compare_tests

#endif
