// A registering process for the tests: registers the users of a UTF-8 file
// (one "last<TAB>first<TAB>short" a line) into the organisation CORVEL_INI
// names, each with an ID file, a mail file made now and the group "Sales",
// and prints "short status" a line. The tests kill it at chosen steps
// (CORVEL_TEST_STOP_AT) or run two at once.
//   corvel_register_child USERS-FILE [later]   (later: ID in the directory, mail file by request)
//   corvel_register_child --create N [EVENT]  creates race1.vdb .. raceN.vdb (or opens one made
//                                             meanwhile), "name status open-status" a line,
//                                             once the named event is set (after releasing the
//                                             semaphore EVENT "Ready" once)
#include "corvel.h"
#include "registration_passwords.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

CVSTATUS AnswerPrompt(CVPROMPTRECORD *record) {
    const char *answer = kAdminPassword;
    if (strcmp(record->ownerName, "O=Acme") == 0) answer = kCertifierPassword;
    SupplyPassword(record, answer);
    return record->status;
}

std::vector<std::vector<std::string>> ReadUsers(const char *path) {
    std::vector<std::vector<std::string>> users;
    FILE *f = fopen(path, "rb");
    if (!f) return users;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::vector<std::string> fields;
        for (size_t at = 0; at <= text.size();) {
            size_t tab = text.find('\t', at);
            if (tab == std::string::npos) tab = text.size();
            fields.push_back(text.substr(at, tab - at));
            at = tab + 1;
        }
        if (fields.size() == 3) users.push_back(fields);
    }
    fclose(f);
    return users;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    bool later = argc > 2 && strcmp(argv[2], "later") == 0;
    if (InitializeClient()) return 3;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerPrompt, nullptr);
    if (strcmp(argv[1], "--create") == 0 && argc > 2) {
        HANDLE start = argc > 3 ? OpenEventA(SYNCHRONIZE, FALSE, argv[3]) : nullptr;
        HANDLE ready = argc > 3 ? OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, (std::string(argv[3]) + "Ready").c_str())
                                : nullptr;
        if (ready) {
            ReleaseSemaphore(ready, 1, nullptr);
            CloseHandle(ready);
        }
        if (start) {
            WaitForSingleObject(start, 20000);
            CloseHandle(start);
        }
        for (int i = 1; i <= atoi(argv[2]); i++) {
            char name[32];
            snprintf(name, sizeof name, "race%d.vdb", i);
            // Who finds it made opens it at once, as the password store's users do.
            CVSTATUS made = CreateDatabaseFile(name, 0xFF01, 0), opened = 0;
            CVDBHANDLE db = 0;
            if (made == CVERR_FILE_EXISTS) opened = OpenDatabase(name, &db);
            if (db) CloseDatabase(db);
            printf("%s %u %u\n", name, (unsigned)made, (unsigned)opened);
        }
        TerminateClient();
        return 0;
    }
    char data[MAX_PATH] = "", certName[256] = "";
    GetDataDirectory(data, sizeof data);
    CVCERTCONTEXT certifier = 0;
    DWORD properties = 0;
    std::string certPath = std::string(data) + "\\cert.id";
    if (GetCertifierContext(certPath.c_str(), nullptr, "certlog.vdb", nullptr, certName, &certifier, &properties))
        return 4;
    for (const std::vector<std::string> &u : ReadUsers(argv[1])) {
        CVREGPERSON person = {};
        person.lastName = u[0].c_str();
        person.firstName = u[1].c_str();
        person.shortName = u[2].c_str();
        CVREGMAIL mail = {};
        mail.mailSystem = CV_MAIL_CORVEL;
        std::string mailFile = "mail\\" + u[2] + ".vdb";
        mail.mailFilePath = mailFile.c_str();
        CVHANDLE groups = 0;
        CreateTextList(&groups);
        AddTextListEntries(&groups, "Sales", 1);
        std::string idPath = std::string(data) + "\\ids\\people\\" + u[2] + ".id";
        WORD options = later ? CV_REG_ID_STORED | CV_REG_ID_IN_DIRECTORY | CV_REG_MAIL_FILE_LATER
                             : CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW;
        char detail[CV_ERROR_DETAIL_SIZE] = "";
        CVSTATUS s = RegisterNewUser(certifier, 4, "", &person, &mail, kUserPassword, groups,
                                     later ? nullptr : idPath.c_str(), "", "", options, 0, nullptr, detail, nullptr);
        FreeMemory(groups);
        printf("%s %u %s\n", u[2].c_str(), (unsigned)s, detail);
        fflush(stdout);
    }
    ReleaseCertifierContext(certifier);
    TerminateClient();
    return 0;
}
