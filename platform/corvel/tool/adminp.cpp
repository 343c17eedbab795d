// corvel adminp [SERVER]: carries out the pending administration requests of
// the server's "admin4.vdb" (the local one without SERVER) as the identity
// in use. Its password, when one is needed, comes from the environment
// variable CORVEL_PASSWORD; it is never taken from the command line, where
// other users could see it.
#include "corvel.h"
#include "tool_text.h"
#include <stdio.h>
#include <string.h>

namespace {

CVSTATUS SupplyFromEnvironment(CVPROMPTRECORD *record) {
    std::string password;
    if (!EnvironmentText("CORVEL_PASSWORD", password) || password.empty()) return record->status = CVERR_WRONG_PASSWORD;
    CVSTATUS s = SupplyPassword(record, password.c_str());
    SecureZeroMemory(&password[0], password.size());
    return s;
}

} // namespace

int Adminp(int argc, char **argv) {
    if (argc > 3) {
        fprintf(stderr, "usage: corvel adminp [SERVER]\n");
        return 2;
    }
    CVSTATUS s = InitializeClient();
    if (s == 0) {
        CVPROMPTHOOK previous = nullptr;
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, SupplyFromEnvironment, &previous);
        DWORD done = 0, refused = 0, failed = 0;
        s = ProcessAdminRequests(argc == 3 ? argv[2] : "", &done, &refused, &failed);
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
