// corvel adminp [SERVER]: carries out the pending administration requests of
// the server's "admin4.vdb" (the local one without SERVER) as the identity
// in use. Its password, when one is needed, comes from the environment
// variable CORVEL_PASSWORD; it is never taken from the command line, where
// other users could see it.
#include "corvel.h"
#include "tool_text.h"
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

CVSTATUS SupplyFromEnvironment(CVPROMPTRECORD *record) {
    std::string password;
    if (!EnvironmentText("CORVEL_PASSWORD", password) || password.empty()) return record->status = CVERR_WRONG_PASSWORD;
    CVSTATUS s = SupplyPassword(record, password.c_str());
    SecureZeroMemory(&password[0], password.size());
    return s;
}

struct OpenRequests {
    CVDBHANDLE db = 0;
    explicit OpenRequests(const char *server) {
        char path[MAX_PATH];
        if (BuildNetPath(server, "admin4.vdb", path, sizeof path) == 0 && OpenDatabase(path, &db) != 0) db = 0;
    }
    ~OpenRequests() {
        if (db) CloseDatabase(db);
    }
    std::string Text(CVNOTEID id, const char *item) const {
        CVNOTEHANDLE note = 0;
        char text[512] = "";
        if (db && OpenDocument(db, id, 0, &note) == 0) {
            GetTextItem(note, item, text, sizeof text);
            CloseDocument(note);
        }
        return text;
    }
};

BOOL CollectRequest(CVNOTEID id, WORD, void *all) {
    ((std::vector<CVNOTEID> *)all)->push_back(id);
    return TRUE;
}

// The requests nobody has looked at yet, so that the ones this run refuses
// or cannot carry out can be named with their reason afterwards.
std::vector<CVNOTEID> UnmarkedRequests(const char *server) {
    OpenRequests requests(server);
    std::vector<CVNOTEID> all, unmarked;
    if (requests.db) ForEachDocument(requests.db, CV_NOTE_CLASS_DOCUMENT, CollectRequest, &all);
    for (CVNOTEID id : all)
        if (requests.Text(id, "ProxyStatus").empty()) unmarked.push_back(id);
    return unmarked;
}

void NameUnsuccessful(const char *server, const std::vector<CVNOTEID> &ids) {
    OpenRequests requests(server);
    for (CVNOTEID id : ids) {
        std::string status = requests.Text(id, "ProxyStatus");
        if (status != "Refused" && status != "Failed") continue;
        printf("adminp: request %lu (%s) %s: %s\n", (unsigned long)id, requests.Text(id, "ProxyNameList").c_str(),
               status == "Refused" ? "refused" : "failed", requests.Text(id, "ProxyError").c_str());
    }
}

} // namespace

int FailToStart(CVSTATUS s, const char *what); // corvel.cpp: the client did not start

int Adminp(int argc, char **argv) {
    if (argc > 3) {
        fprintf(stderr, "usage: corvel adminp [SERVER]\n");
        return 2;
    }
    CVSTATUS s = InitializeClient();
    if (s) return FailToStart(s, "adminp");
    {
        CVPROMPTHOOK previous = nullptr;
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, SupplyFromEnvironment, &previous);
        DWORD done = 0, refused = 0, failed = 0;
        const char *server = argc == 3 ? argv[2] : "";
        std::vector<CVNOTEID> unmarked = UnmarkedRequests(server);
        s = ProcessAdminRequests(server, &done, &refused, &failed);
        if (s == 0) NameUnsuccessful(server, unmarked);
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, previous, nullptr);
        if (s == 0)
            printf("adminp: %lu request(s) carried out, %lu refused, %lu failed\n", (unsigned long)done,
                   (unsigned long)refused, (unsigned long)failed);
        TerminateClient();
    }
    if (s) {
        char text[256] = "";
        LoadMessageText(nullptr, s, text, sizeof text);
        fprintf(stderr, "corvel: adminp: %s (status %u)\n", text, (unsigned)(s & CV_STATUS_MASK));
        return 1;
    }
    return 0;
}
