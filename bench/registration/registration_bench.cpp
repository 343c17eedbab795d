// Registers users with ID files and mail files into a fresh organisation and
// reports users per second, with and without the key derivation of each
// user's ID and internet password. The ID is timed inside each
// registration, from the progress report that starts it to the next; the
// password digest is measured alone between the registrations and taken
// off as a median (a busy machine makes the derivation swing by more than
// the rest of a registration costs). Usage: registration_bench [COUNT]
// (default 1000).
#include "bench_support.h"
#include "corvel.h"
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

// When the registration under way began making the ID, and how long it took.
double g_idStarted = -1, g_idSeconds = 0;

// The time from each progress report to the next, by the report's first
// three words, so that a slow step shows itself.
struct Step {
    std::string name;
    std::vector<double> seconds;
};
std::vector<Step> g_steps;
double g_stepStarted = -1;
std::string g_stepName;

void EndStep(double now) {
    if (g_stepStarted < 0) return;
    Step *step = nullptr;
    for (Step &s : g_steps)
        if (s.name == g_stepName) step = &s;
    if (!step) {
        g_steps.push_back({g_stepName, {}});
        step = &g_steps.back();
    }
    step->seconds.push_back(now - g_stepStarted);
    g_stepStarted = -1;
}

void Progress(const char *text) {
    double now = Seconds();
    if (g_idStarted >= 0) {
        g_idSeconds += now - g_idStarted;
        g_idStarted = -1;
    }
    if (strncmp(text, "Creating the ID", 15) == 0) g_idStarted = now;
    EndStep(now);
    std::string name(text);
    if (name.size() > 14 && name.compare(name.size() - 14, 14, " is registered") == 0) return;
    size_t end = 0;
    for (int words = 0; words < 3 && end != std::string::npos; words++) end = name.find(' ', end + 1);
    g_stepName = name.substr(0, end);
    g_stepStarted = now;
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
        char last[32], shortName[32], mailFile[64];
        snprintf(last, sizeof last, "User%05d", i);
        snprintf(shortName, sizeof shortName, "u%05d", i);
        snprintf(mailFile, sizeof mailFile, "mail\\u%05d.vdb", i);
        std::string idPath = data + "ids\\people\\" + shortName + ".id";
        CVREGPERSON person = {};
        person.lastName = last;
        person.firstName = "Bench";
        person.shortName = shortName;
        CVREGMAIL mail = {};
        mail.mailSystem = CV_MAIL_CORVEL;
        mail.mailFilePath = mailFile;
        char detail[CV_ERROR_DETAIL_SIZE];
        CVREGEXTENDED extended = {0, "Bench-Web-Pw", shortName}; // as an administrator registers: with a web password
        g_idSeconds = 0;
        g_idStarted = -1;
        double start = Seconds();
        CVSTATUS s = RegisterNewUser(certifier, 4, "", &person, &mail, "Bench-User-Pw", 0, idPath.c_str(), nullptr,
                                     nullptr,
                                     CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW |
                                         CV_REG_INTERNET_PASSWORD,
                                     0, Progress, detail, &extended);
        double took = Seconds() - start;
        EndStep(start + took);
        seconds += took;
        ids.push_back(g_idSeconds);
        rest.push_back(took - g_idSeconds);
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
    printf("    steps, medians from each progress report to the next:");
    for (Step &step : g_steps) printf(" %s %.2f ms;", step.name.c_str(), Percentile(step.seconds, 0.5) * 1e3);
    printf("\n");
    ReleaseCertifierContext(certifier);
    TerminateClient();
    return failures ? 1 : 0;
}
