// One registration as the registration benchmarks make it: an ID file, a
// mail file on the registration server and an internet password, as an
// administrator registers; timed whole and for the ID's key derivation
// (from the progress report that starts the ID to the next).
#ifndef BENCH_REGISTRATION_H
#define BENCH_REGISTRATION_H

#include "corvel.h"
#include <string>

struct BenchRegistration {
    double seconds = 0;   // the whole registration
    double idSeconds = 0; // of it, making the ID
    char detail[CV_ERROR_DETAIL_SIZE] = "";
};

// Registers "Bench last" with short name shortName on server ("" the
// local one), the mail file mail\SHORTNAME.vdb on mailServer ("" the
// registration server), the ID file at idPath; internetPassword: with one.
CVSTATUS RegisterBenchUser(CVCERTCONTEXT certifier, const char *server, const char *mailServer, const char *last,
                           const char *shortName, const std::string &idPath, BenchRegistration &timing,
                           bool internetPassword = true);

// The median time of each step of the registrations since the last call
// (the ID's step holds its key derivation), as a line to print; starts
// again.
std::string TakeBenchSteps();

#endif
