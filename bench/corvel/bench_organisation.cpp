#include "bench_organisation.h"
#include "corvel.h"
#include <stdio.h>

bool StartBenchOrganisation(const std::string &folder, std::string *password) {
    CVORGOPTIONS o = {};
    o.folder = folder.c_str();
    o.organisation = "Acme";
    o.serverName = "Srv1";
    o.adminName = "Bench Admin";
    // Throwaway IDs of a benchmark folder: the passwords only need to differ.
    std::string pw = std::to_string(RandomNumber()) + std::to_string(RandomNumber());
    o.certifierPassword = o.serverPassword = o.adminPassword = pw.c_str();
    o.iterations = 1000;
    o.minimumIterations = 1000;
    if (password) *password = pw;
    if (CVSTATUS s = CreateOrganisation(&o)) return fprintf(stderr, "organisation failed: status %u\n", s), false;
    SetEnvironmentVariableA("CORVEL_INI", (folder + "\\corvel.ini").c_str());
    if (InitializeClient()) return fprintf(stderr, "client failed\n"), false;
    if (password) *password = pw;
    return true;
}
