/* What the tests of registration look at and set up: the directory's
 * person documents, the NT accounts of the stand-in, and a message pump for
 * the run thread's calls into its dialog. */
#ifndef HARNESS_REGISTRATION_CHECKS_H
#define HARNESS_REGISTRATION_CHECKS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

/* Lets this thread carry out what another thread asks of its windows until
 * done says so (the watchdog ends a wait that never does). */
void PumpUntil(const std::function<bool()> &done);
/* The values of item in the person documents that key finds in the local
 * directory's "($Users)", in order; empty when none. */
std::vector<std::string> PersonValues(const char *key, const char *item);
/* A plain NT user on computer (null: the local computer; names and
 * passwords in UTF-8). */
void AddNtUser(const char *account, const char *password, const wchar_t *computer = nullptr);
/* True when password is the account's present NT password on computer. */
bool NtPasswordIs(const char *account, const char *password, const wchar_t *computer = nullptr);
/* Runs the NT accounts tool with arguments (its report lines go nowhere);
 * returns its exit code, 0xFFFFFFFF when it could not be started. */
DWORD RunNtAccountsTool(const std::string &arguments);
/* A new primary domain controller in the NT accounts folder, made by the
 * accounts tool (the only way to add a computer). */
void CreateDomainController(const char *name);

} // namespace harness

#endif
