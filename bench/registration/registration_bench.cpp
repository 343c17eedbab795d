// Registers users with ID files and mail files into a fresh organisation and
// reports users per second, with and without the key derivation of each
// user's ID and internet password (measured alone, at the same iteration
// counts, and taken off). Usage: registration_bench [COUNT] (default 1000).
#include "bench_support.h"
#include "corvel.h"
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

const char kCertifierPassword[] = "Bench-Cert-1", kAdminPassword[] = "Bench-Adm-1";

CVSTATUS Answer(CVPROMPTRECORD *record) {
    SupplyPassword(record, record->kind == CV_ID_CERTIFIER ? kCertifierPassword : kAdminPassword);
    return record->status;
}

// Seconds of the key derivation one registration does: the new ID's key
// (the library's default count) and the internet password digest.
double KeyDerivationSeconds(const std::string &folder) {
    const int rounds = 5;
    std::string path = folder + "\\derivation.id";
    double start = Seconds();
    for (int i = 0; i < rounds; i++) {
        CVIDCREATE create = {};
        create.path = path.c_str();
        create.kind = CV_ID_PERSON;
        create.ownerName = "CN=Derivation Bench/O=Bench";
        create.password = "Bench-User-Pw";
        BYTE digest[16];
        if (CreateIdFile(&create) || DigestPassword("Bench-User-Pw", CV_TEXT_TERMINATED, digest)) return -1;
        DeleteFileA(path.c_str());
    }
    return (Seconds() - start) / rounds;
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
    double derivation = KeyDerivationSeconds(work.path);
    if (derivation < 0) return fprintf(stderr, "key derivation failed\n"), 1;
    double start = Seconds();
    int failures = 0;
    for (int i = 0; i < count; i++) {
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
        CVSTATUS s = RegisterNewUser(certifier, 4, "", &person, &mail, "Bench-User-Pw", 0, idPath.c_str(), nullptr,
                                     nullptr, CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW, 0, nullptr,
                                     detail, nullptr);
        if (s) failures++;
    }
    double seconds = Seconds() - start;
    double without = seconds - count * derivation;
    printf("registration: %d users with ID files and mail files in %.2f s: %.1f users/s (%d failed)\n", count,
           seconds, count / seconds, failures);
    printf("    key derivation per user (ID key at %u iterations and internet password digest): %.1f ms; ",
           (unsigned)CV_ID_DEFAULT_ITERATIONS, derivation * 1e3);
    // Measured apart, so a busy machine can make it look longer than the whole.
    if (without > 0) printf("without it %.1f users/s\n", count / without);
    else printf("the run was too noisy to take it off\n");
    ReleaseCertifierContext(certifier);
    TerminateClient();
    return failures ? 1 : 0;
}
