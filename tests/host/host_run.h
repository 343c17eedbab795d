// Runs umhost.exe as a child process with the fake extension and returns its
// transcript. The fake extension turns every call it gets, and every answer
// of the host, into an event log entry the host prints.
#ifndef HOST_RUN_H
#define HOST_RUN_H

#include <string>
#include <vector>

struct HostRun {
    unsigned long exitCode = 0xFFFFFFFF;
    std::string out;
};

// `options` are added to umhost's command line; `env` entries NAME=VALUE are
// set for the run. Each run gets an account database folder of its own.
HostRun RunHost(const std::string &script, const std::string &options = "", std::vector<std::string> env = {});
bool HaveAccountDatabase();
bool Has(const HostRun &run, const std::string &text);
size_t Count(const HostRun &run, const std::string &text);
size_t Where(const HostRun &run, const std::string &text);

#endif
