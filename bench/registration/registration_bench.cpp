// Registers users with ID files and mail files into a fresh organisation and
// reports users per second, with and without the key derivation of each
// user's ID and internet password. The ID is timed inside each
// registration, from the progress report that starts it to the next; the
// password digest is measured alone between the registrations and taken
// off as a median (a busy machine makes the derivation swing by more than
// the rest of a registration costs). It also prints the median of each
// step, from one progress report to the next. Usage: registration_bench
// [COUNT] (default 1000).
#include "bench_support.h"
#include "corvel.h"
#include "bench_registration.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const char kCertifierPassword[] = "Bench-Cert-1", kAdminPassword[] = "Bench-Adm-1";

CVSTATUS Answer(CVPROMPTRECORD *record) {
    SupplyPassword(record, record->kind == CV_ID_CERTIFIER ? kCertifierPassword : kAdminPassword);
    return record->status;
}

// Seconds of the internet password digest.
double DigestSeconds() {
    double start = Seconds();
    BYTE digest[16];
    if (DigestPassword("Bench-Web-Pw", CV_TEXT_TERMINATED, digest)) return -1;
    return Seconds() - start;
}

} // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? atoi(argv[1]) : 1000;
    WorkFolder work("cvregbench");
    std::string folderPath = work.path + "\\org";
    const char *folder = folderPath.c_str();
    CVORGOPTIONS o = {};
    o.folder = folder;
    o.organisation = "Bench";
    o.serverName = "Srv1";
    o.adminName = "Bench Admin";
    o.certifierPassword = kCertifierPassword;
    o.serverPassword = "Bench-Srv-1";
    o.adminPassword = kAdminPassword;
    o.iterations = 1000;
    o.minimumIterations = 1000;
    if (CreateOrganisation(&o)) return 1;
    SetEnvironmentVariableA("CORVEL_INI", (std::string(folder) + "\\corvel.ini").c_str());
    if (InitializeClient()) return 1;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, Answer, nullptr);
    std::string data = std::string(folder) + "\\data\\";
    char name[256];
    CVCERTCONTEXT certifier = 0;
    DWORD properties = 0;
    if (GetCertifierContext((data + "cert.id").c_str(), nullptr, "certlog.vdb", nullptr, name, &certifier, &properties))
        return 1;
    std::vector<double> derivations, ids, rest;
    double seconds = 0;
    int failures = 0;
    for (int i = 0; i < count; i++) {
        if (i % 4 == 0) {
            double d = DigestSeconds();
            if (d < 0) return fprintf(stderr, "key derivation failed\n"), 1;
            derivations.push_back(d);
        }
        char last[32], shortName[32];
        snprintf(last, sizeof last, "User%05d", i);
        snprintf(shortName, sizeof shortName, "u%05d", i);
        BenchRegistration r;
        CVSTATUS s = RegisterBenchUser(certifier, "", "", last, shortName, data + "ids\\people\\" + shortName + ".id", r);
        seconds += r.seconds;
        ids.push_back(r.idSeconds);
        rest.push_back(r.seconds - r.idSeconds);
        if (s) failures++;
    }
    double digest = Percentile(derivations, 0.5), id = Percentile(ids, 0.5);
    double without = Percentile(rest, 0.5) - digest;
    printf("registration: %d users with ID files and mail files in %.2f s: %.1f users/s (%d failed)\n", count,
           seconds, count / seconds, failures);
    printf("    key derivation per user, medians: ID (key at %u iterations) %.1f ms, internet password digest "
           "%.2f ms; ",
           (unsigned)CV_ID_DEFAULT_ITERATIONS, id * 1e3, digest * 1e3);
    // Measured apart, so a busy machine can still make it look longer than the whole.
    if (without > 0) printf("without it %.2f ms: %.1f users/s\n", without * 1e3, 1 / without);
    else printf("the run was too noisy to take it off\n");
    printf("%s", TakeBenchSteps().c_str());
    ReleaseCertifierContext(certifier);
    TerminateClient();
    return failures ? 1 : 0;
}
