/*
 * Runs one registration and derives its timings from the progress texts the library reports on the
 * way. Each report closes the step before it and opens the next, while a separate pair of
 * variables times the making of the ID. The samples gather in file-level state across
 * registrations until TakeBenchSteps turns them into medians and clears them, so registrations
 * must run one at a time.
 */
#include "bench_registration.h"
#include "bench_support.h"
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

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

// A negative start means no step is open, so a further call does nothing. Steps keep the order in
// which their names first appeared.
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
    // Closes the ID's time before the test below can start it; the other way round, the report
    // that starts the ID would end it at once.
    if (g_idStarted >= 0) {
        g_idSeconds += now - g_idStarted;
        g_idStarted = -1;
    }
    if (strncmp(text, "Creating the ID", 15) == 0) g_idStarted = now;
    EndStep(now);
    std::string name(text);
    // The final report opens no step, so the time up to the next registration is not counted.
    if (name.size() > 14 && name.compare(name.size() - 14, 14, " is registered") == 0) return; // the end
    size_t end = 0;
    // Finds the third blank: "Creating the ID file" gives 8, 12, then 15, hence "Creating the ID".
    // A text with fewer blanks is kept whole.
    for (int words = 0; words < 3 && end != std::string::npos; words++) end = name.find(' ', end + 1);
    g_stepName = name.substr(0, end);
    g_stepStarted = now;
}

} // namespace

CVSTATUS RegisterBenchUser(CVCERTCONTEXT certifier, const char *server, const char *mailServer, const char *last,
                           const char *shortName, const std::string &idPath, BenchRegistration &timing,
                           bool internetPassword) {
    char mailFile[64];
    snprintf(mailFile, sizeof mailFile, "mail\\%s.vdb", shortName);
    CVREGPERSON person = {};
    person.lastName = last;
    person.firstName = "Bench";
    person.shortName = shortName;
    CVREGMAIL mail = {};
    mail.mailSystem = CV_MAIL_CORVEL;
    mail.mailFilePath = mailFile;
    mail.mailServer = mailServer;
    // As an administrator registers: with a web password.
    CVREGEXTENDED extended = {0, internetPassword ? "Bench-Web-Pw" : nullptr, shortName};
    g_idSeconds = 0;
    // Drops a start left by an earlier registration that ended while its ID was being made.
    g_idStarted = -1;
    timing.detail[0] = 0;
    double start = Seconds();
    CVSTATUS s = RegisterNewUser(certifier, 4, server, &person, &mail, "Bench-User-Pw", 0, idPath.c_str(), nullptr,
                                 nullptr,
                                 CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW |
                                     (internetPassword ? CV_REG_INTERNET_PASSWORD : 0),
                                 0, Progress, timing.detail, &extended);
    timing.seconds = Seconds() - start;
    // Closes the step still open if the registration stopped before its final report.
    EndStep(start + timing.seconds);
    timing.idSeconds = g_idSeconds;
    return s;
}

std::string TakeBenchSteps() {
    std::string text = "    steps, medians from each progress report to the next:";
    for (Step &step : g_steps) {
        char one[160];
        snprintf(one, sizeof one, " %s %.2f ms;", step.name.c_str(), Percentile(step.seconds, 0.5) * 1e3);
        text += one;
    }
    g_steps.clear();
    return text + "\n";
}
