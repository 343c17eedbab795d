// The organisation a store benchmark works in, made in its work folder.
#ifndef BENCH_ORGANISATION_H
#define BENCH_ORGANISATION_H

#include <string>

// Makes an organisation "Acme" (server Srv1) in folder, names its
// corvel.ini for the process and initialises the client; false (with the
// reason on stderr) when that fails.
// password (may be NULL) receives the IDs' throwaway password.
bool StartBenchOrganisation(const std::string &folder, std::string *password = nullptr);

#endif
