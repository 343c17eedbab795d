#include "bench_registration.h"
#include "bench_support.h"
#include <stdio.h>
#include <string.h>

namespace {

// When the registration under way began making the ID, and how long it took.
double g_idStarted = -1, g_idSeconds = 0;

void Progress(const char *text) {
    double now = Seconds();
    if (g_idStarted >= 0) {
        g_idSeconds += now - g_idStarted;
        g_idStarted = -1;
    }
    if (strncmp(text, "Creating the ID", 15) == 0) g_idStarted = now;
}

} // namespace

CVSTATUS RegisterBenchUser(CVCERTCONTEXT certifier, const char *server, const char *last, const char *shortName,
                           const std::string &idPath, BenchRegistration &timing) {
    char mailFile[64];
    snprintf(mailFile, sizeof mailFile, "mail\\%s.vdb", shortName);
    CVREGPERSON person = {};
    person.lastName = last;
    person.firstName = "Bench";
    person.shortName = shortName;
    CVREGMAIL mail = {};
    mail.mailSystem = CV_MAIL_CORVEL;
    mail.mailFilePath = mailFile;
    CVREGEXTENDED extended = {0, "Bench-Web-Pw", shortName}; // as an administrator registers: with a web password
    g_idSeconds = 0;
    g_idStarted = -1;
    timing.detail[0] = 0;
    double start = Seconds();
    CVSTATUS s = RegisterNewUser(certifier, 4, server, &person, &mail, "Bench-User-Pw", 0, idPath.c_str(), nullptr,
                                 nullptr,
                                 CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW | CV_REG_INTERNET_PASSWORD,
                                 0, Progress, timing.detail, &extended);
    timing.seconds = Seconds() - start;
    timing.idSeconds = g_idSeconds;
    return s;
}
