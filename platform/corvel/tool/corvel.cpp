// corvel.exe: the client library's command-line tool.
//   corvel init FOLDER [--org NAME] [--server NAME] [--admin NAME] [--short NAME]
//               [--iterations N] [--domain INTERNET-DOMAIN]
//               [--minimum-iterations N] [--minimum-password-length N]
//     The IDs' key derivation count is at least the floor (10000 unless
//     --minimum-iterations sets another, kept in corvel.ini for later IDs);
//     the certifier's and administrator's passwords, and the server's unless
//     it is empty, have at least 8 characters (or --minimum-password-length).
//     passwords: --certifier-password, --server-password, --admin-password,
//     or the environment CORVEL_CERTIFIER_PASSWORD, CORVEL_SERVER_PASSWORD,
//     CORVEL_ADMIN_PASSWORD. There is no default password.
//   corvel dump DATABASE    (needs CORVEL_INI or corvel.ini beside the library)
//   corvel adminp [SERVER]  carries out the administration requests
//   corvel serve DATA_DIR [--listen ADDRESS:PORT]  serves a server's databases (serve.cpp)
//   corvel stop DATA_DIR    stops that server
//   corvel add-server DATA_DIR NEW_DATA_DIR --server NAME  adds a server to the organisation
//   corvel check DATA_DIR   reports what is inconsistent in a data directory
//                           (exit code 1 when anything is)
#include "corvel.h"
#include "tool_text.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// Turns a command line into one call of the client library and an exit code. main rebuilds the
// arguments, picks the command by its first word and returns what that command returns: 0 for
// success, 1 for a failed status or problems found, 2 for wrong usage or a missing password.
// Failures go through Fail, or through FailToStart when the client could not be initialised, and
// both write to standard error. Dump brackets its work with InitializeClient and TerminateClient,
// while Init and Check call the library directly.
int Usage() {
    fprintf(stderr, "usage: corvel init FOLDER [--org NAME] [--server NAME] [--admin NAME] [--short NAME]\n"
                    "                   [--certifier-password P] [--server-password P] [--admin-password P]\n"
                    "                   [--iterations N] [--domain INTERNET-DOMAIN]\n"
                    "                   [--minimum-iterations N] [--minimum-password-length N]\n"
                    "       corvel dump DATABASE\n"
                    "       corvel adminp [SERVER]   (the administrator's password in CORVEL_PASSWORD)\n"
                    "       corvel check DATA_DIR\n"
                    "       corvel serve DATA_DIR [--listen ADDRESS:PORT]   (password in CORVEL_SERVER_PASSWORD)\n"
                    "       corvel stop DATA_DIR\n"
                    "       corvel add-server DATA_DIR NEW_DATA_DIR --server NAME [--listen ADDRESS:PORT]\n");
    return 2;
}

} // namespace

// Returns 1 so that a command can report and leave in one statement. The message is looked up with
// the whole status, but the number shown is only the part under CV_STATUS_MASK.
int Fail(CVSTATUS s, const char *what) {
    char text[256] = "";
    LoadMessageText(nullptr, s, text, sizeof text);
    fprintf(stderr, "corvel: %s: %s (status %u)\n", what, text, (unsigned)(s & CV_STATUS_MASK));
    return 1;
}

// Names the settings file before the status, because a start can fail over that file alone. The
// path starts empty, and one still empty after the call is reported as too long.
int FailToStart(CVSTATUS s, const char *what) {
    char path[3 * MAX_PATH] = "";
    GetSettingsFilePath(path, sizeof path);
    fprintf(stderr, "corvel: %s: the settings file is %s\n", what, path[0] ? path : "(a path too long)");
    return Fail(s, what);
}

namespace {

// A whole decimal number that fits; false for anything else.
bool ParseNumber(const char *text, DWORD most, DWORD &out) {
    char *end = nullptr;
    unsigned long n = strtoul(text, &end, 10);
    // strtoul would turn "-1" into a huge value instead of refusing it, hence the separate test
    // for a leading minus. "12x" fails because end stops at the x, and 300 fails when most is 255.
    // On refusal out keeps its old value.
    if (!*text || *end || *text == '-' || n > most) return false;
    out = (DWORD)n;
    return true;
}

// The option's value, else the environment variable; NULL when neither.
const char *Secret(const char *given, const char *variable, std::string &store) {
    // The result points into argv or into store, so store must live as long as the pointer is
    // used. An empty option value still counts as given and hides the environment variable.
    if (given) return given;
    return EnvironmentText(variable, store) ? store.c_str() : nullptr;
}

int Init(int argc, char **argv) {
    if (argc < 3) return Usage();
    // Everything not set below stays zero or NULL; the messages after CreateOrganisation read a
    // zero minimum as "not given".
    CVORGOPTIONS o = {};
    WCHAR given[MAX_PATH], full[MAX_PATH];
    char folder[4 * MAX_PATH];
    // The folder is made absolute in UTF-16 and converted back to UTF-8 for the library. An
    // argument that is not valid UTF-8 ends in the usage text.
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argv[2], -1, given, MAX_PATH) ||
        !GetFullPathNameW(given, MAX_PATH, full, nullptr) ||
        !WideCharToMultiByte(CP_UTF8, 0, full, -1, folder, sizeof folder, nullptr, nullptr))
        return Usage();
    o.folder = folder;
    o.organisation = "Acme";
    o.serverName = "Srv1";
    o.adminName = "Admin User";
    o.adminShortName = "admin";
    const char *cert = nullptr, *server = nullptr, *admin = nullptr;
    DWORD shortest = 0;
    // Stays false after the first bad number, so a later good one cannot hide it.
    bool numbersOk = true;
    // Reads options in pairs, the last of a repeated option winning. A lone word at the end is not
    // read here; the parity test after the loop refuses it: "init F --org" has argc 4, and (4 - 3)
    // % 2 is 1.
    for (int i = 3; i + 1 < argc; i += 2) {
        const char *k = argv[i], *v = argv[i + 1];
        if (!strcmp(k, "--org")) o.organisation = v;
        else if (!strcmp(k, "--server")) o.serverName = v;
        else if (!strcmp(k, "--admin")) o.adminName = v;
        else if (!strcmp(k, "--short")) o.adminShortName = v;
        else if (!strcmp(k, "--certifier-password")) cert = v;
        else if (!strcmp(k, "--server-password")) server = v;
        else if (!strcmp(k, "--admin-password")) admin = v;
        else if (!strcmp(k, "--iterations")) numbersOk = numbersOk && ParseNumber(v, 0xFFFFFFFF, o.iterations);
        else if (!strcmp(k, "--minimum-iterations"))
            numbersOk = numbersOk && ParseNumber(v, 0xFFFFFFFF, o.minimumIterations);
        else if (!strcmp(k, "--minimum-password-length")) numbersOk = numbersOk && ParseNumber(v, 255, shortest);
        else if (!strcmp(k, "--domain")) o.internetDomain = v;
        else return Usage();
    }
    if ((argc - 3) % 2 || !numbersOk) return Usage();
    // The cast loses nothing, since ParseNumber allowed at most 255.
    o.minimumPasswordLength = (WORD)shortest;
    std::string s1, s2, s3;
    o.certifierPassword = Secret(cert, "CORVEL_CERTIFIER_PASSWORD", s1);
    o.serverPassword = Secret(server, "CORVEL_SERVER_PASSWORD", s2);
    o.adminPassword = Secret(admin, "CORVEL_ADMIN_PASSWORD", s3);
    // NULL means neither option nor variable supplied the password. This is settled before
    // anything is created.
    if (!o.certifierPassword || !o.serverPassword || !o.adminPassword) {
        fprintf(stderr, "corvel: init needs the certifier, server and administrator passwords "
                        "(options or CORVEL_*_PASSWORD)\n");
        return 2;
    }
    CVSTATUS s = CreateOrganisation(&o);
    // Wipes the copies taken from the environment ahead of the returns below, so failures are
    // covered too. The password pointers in o must not be used after this.
    for (std::string *p : {&s1, &s2, &s3})
        if (!p->empty()) SecureZeroMemory(&(*p)[0], p->size());
    // This hint and the next add the limits in force to the general message Fail prints
    // afterwards. A minimum of 0, given or not, is shown as the default.
    if (s == CVERR_ID_ITERATIONS)
        fprintf(stderr, "corvel: init: --iterations must lie between the floor (%lu, --minimum-iterations) and %lu\n",
                (unsigned long)(o.minimumIterations ? o.minimumIterations : CV_ID_DEFAULT_FLOOR),
                (unsigned long)CV_ID_MOST_ITERATIONS);
    if (s == CVERR_ID_PASSWORD_TOO_SHORT)
        fprintf(stderr, "corvel: init: each password needs at least %lu characters (--minimum-password-length)\n",
                (unsigned long)(shortest ? shortest : CV_ORG_DEFAULT_PASSWORD_LENGTH));
    if (s) return Fail(s, "init");
    printf("Organisation %s created in %s (settings: %s\\corvel.ini)\n", o.organisation, folder, folder);
    return 0;
}

void PrintItem(CVNOTEHANDLE note, const char *name) {
    WORD type = 0, flags = 0;
    GetItemInfo(note, name, &type, &flags);
    printf("  %s [type 0x%04X, flags 0x%04X]: ", name, type, flags);
    // Tested first, so a sealed item's value is never requested.
    if (type == CV_TYPE_SEALED) {
        printf("(sealed)\n");
    } else if (type == CV_TYPE_TEXT_LIST) {
        WORD n = GetTextListCount(note, name);
        for (WORD i = 0; i < n; i++) {
            char value[1024];
            GetTextListEntry(note, name, i, value, sizeof value);
            printf("%s\"%s\"", i ? "; " : "", value);
        }
        printf("\n");
    } else if (type == CV_TYPE_TEXT || type == CV_TYPE_NUMBER || type == CV_TYPE_TIME) {
        char value[1024];
        GetTextItem(note, name, value, sizeof value);
        printf("\"%s\"\n", value);
    } else {
        printf("(bytes)\n");
    }
}

// Carries the database into DumpNote through its untyped argument, and the first failure back out
// to Dump.
struct DumpState {
    CVDBHANDLE db;
    CVSTATUS status;
};

BOOL DumpNote(CVNOTEID id, WORD noteClass, void *argument) {
    DumpState *d = (DumpState *)argument;
    CVNOTEHANDLE note;
    CVSTATUS s = OpenDocument(d->db, id, 0, &note);
    // FALSE asks for the walk to end; the reason travels in d->status, since the return value
    // cannot hold it.
    if (s) {
        d->status = s;
        return FALSE;
    }
    printf("Document %lu (class 0x%04X)\n", (unsigned long)id, noteClass);
    char name[256];
    // The items are counted nowhere: the index rises until GetItemName returns a non-zero status.
    for (WORD i = 0; GetItemName(note, i, name, sizeof name) == 0; i++) PrintItem(note, name);
    CloseDocument(note);
    return TRUE;
}

int Dump(int argc, char **argv) {
    if (argc != 3) return Usage();
    CVSTATUS s = InitializeClient();
    if (s) return FailToStart(s, "dump");
    CVDBHANDLE db;
    s = OpenDatabase(argv[2], &db);
    if (s) {
        // Balances the successful InitializeClient; the failed start above returns without it.
        TerminateClient();
        return Fail(s, argv[2]);
    }
    // The title starts empty, so a database whose info cannot be read is still dumped, with "" as
    // its title.
    char info[CV_DBINFO_SIZE], title[CV_DBINFO_SIZE] = "";
    if (GetDatabaseInfo(db, info) == 0) GetInfoField(info, CV_INFO_TITLE, title, sizeof title);
    DWORD count = 0;
    CountDocuments(db, CV_NOTE_CLASS_ALL, &count);
    printf("Database %s \"%s\": %lu document(s)\n", argv[2], title, (unsigned long)count);
    DumpState d = {db, 0};
    s = ForEachDocument(db, CV_NOTE_CLASS_ALL, DumpNote, &d);
    // An error of the walk itself takes precedence; otherwise a document that could not be opened
    // decides the result.
    if (s == 0) s = d.status;
    CloseDatabase(db);
    TerminateClient();
    return s ? Fail(s, argv[2]) : 0;
}

void PrintProblem(const char *problem, void *) { printf("%s\n", problem); }

// Exit code 1 covers both a check that could not run and one that found problems; the first is
// reported on standard error, the second on standard output.
int Check(int argc, char **argv) {
    if (argc != 3) return Usage();
    DWORD problems = 0;
    CVSTATUS s = CheckDataDirectory(argv[2], PrintProblem, nullptr, &problems);
    if (s) return Fail(s, argv[2]);
    if (problems == 0) printf("The data directory %s is consistent\n", argv[2]);
    else printf("%lu problem(s) in the data directory %s\n", (unsigned long)problems, argv[2]);
    return problems ? 1 : 0;
}

} // namespace

// These repeat the definitions by hand, so a changed signature has to be changed here as well.
int Adminp(int argc, char **argv); // adminp.cpp
int Serve(int argc, char **argv);  // serve.cpp
int Stop(int argc, char **argv);
int AddServer(int argc, char **argv);

int main(int, char **) {
    std::vector<std::string> texts;
    if (!CommandLineArguments(texts)) return Usage();
    std::vector<char *> pointers;
    // The pointers lead into the strings of texts, which must therefore not be changed or resized
    // while a command runs.
    for (std::string &text : texts) pointers.push_back(&text[0]);
    // Ends argv with a null pointer as C programs expect; argc comes from texts and does not count
    // it.
    pointers.push_back(nullptr);
    int argc = (int)texts.size();
    char **argv = pointers.data();
    if (argc < 2) return Usage();
    // Commands get the whole argument list, so their first operand is argv[2] and "corvel dump X"
    // arrives with argc 3.
    if (!strcmp(argv[1], "adminp")) return Adminp(argc, argv);
    if (!strcmp(argv[1], "init")) return Init(argc, argv);
    if (!strcmp(argv[1], "dump")) return Dump(argc, argv);
    if (!strcmp(argv[1], "check")) return Check(argc, argv);
    if (!strcmp(argv[1], "serve")) return Serve(argc, argv);
    if (!strcmp(argv[1], "stop")) return Stop(argc, argv);
    if (!strcmp(argv[1], "add-server")) return AddServer(argc, argv);
    return Usage();
}
