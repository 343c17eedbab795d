// corvel serve DATA_DIR [--listen ADDRESS:PORT]: serves the databases of a
// server's data directory, as that server (its ID "server.id" there), until
// Ctrl-C or `corvel stop DATA_DIR`. The server ID's password comes from
// CORVEL_SERVER_PASSWORD or, when that is not set, from a prompt; never
// from the command line, where other users could see it. Each connection,
// refusal and error goes to standard output and to server.log in the data
// directory; once listening, the address and the server key's fingerprint
// are written to server.address there, for clients to be given.
#include "corvel.h"
#include "tool_text.h"
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

std::string g_password;
HANDLE g_stop = nullptr;
FILE *g_logFile = nullptr;

CVSTATUS SupplyServerPassword(CVPROMPTRECORD *record) { return SupplyPassword(record, g_password.c_str()); }

BOOL WINAPI OnConsoleControl(DWORD) {
    if (g_stop) SetEvent(g_stop);
    return TRUE;
}

void WriteLog(const char *line, void *) {
    SYSTEMTIME t;
    GetSystemTime(&t);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    printf("%s %s\n", stamp, line);
    fflush(stdout);
    if (g_logFile) {
        fprintf(g_logFile, "%s %s\n", stamp, line);
        fflush(g_logFile);
    }
}

bool FullFolder(const char *given, std::wstring &wide, std::string &utf8) {
    WCHAR in[MAX_PATH], full[MAX_PATH];
    char out[4 * MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, given, -1, in, MAX_PATH) ||
        !GetFullPathNameW(in, MAX_PATH, full, nullptr))
        return false;
    size_t n = wcslen(full);
    while (n > 3 && (full[n - 1] == L'\\' || full[n - 1] == L'/')) full[--n] = 0;
    if (!WideCharToMultiByte(CP_UTF8, 0, full, -1, out, sizeof out, nullptr, nullptr)) return false;
    DWORD a = GetFileAttributesW(full);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    wide = full;
    utf8 = out;
    return true;
}

// One name per data directory for the stop event and the running mark.
std::wstring ObjectName(const std::wstring &folder, const wchar_t *what) {
    DWORD hash = 2166136261u;
    for (wchar_t ch : folder) {
        hash ^= (DWORD)towlower(ch);
        hash *= 16777619u;
    }
    wchar_t name[96];
    swprintf(name, 96, L"Local\\CorvelServer-%08lx-%ls", (unsigned long)hash, what);
    return name;
}

bool WriteText(const std::wstring &path, const std::string &text, bool replace) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(f, text.data(), (DWORD)text.size(), &put, nullptr) && put == text.size();
    CloseHandle(f);
    return ok;
}

// The password from the console without showing it.
bool PromptPassword(std::string &out) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool console = GetConsoleMode(in, &mode) != FALSE;
    if (!console) return false;
    fprintf(stderr, "Password of the server ID: ");
    SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
    WCHAR buffer[256];
    DWORD got = 0;
    bool ok = ReadConsoleW(in, buffer, 255, &got, nullptr) != FALSE;
    SetConsoleMode(in, mode);
    fprintf(stderr, "\n");
    while (got && (buffer[got - 1] == L'\n' || buffer[got - 1] == L'\r')) got--;
    buffer[got] = 0;
    char text[1024];
    ok = ok && WideCharToMultiByte(CP_UTF8, 0, buffer, -1, text, sizeof text, nullptr, nullptr) > 0;
    SecureZeroMemory(buffer, sizeof buffer);
    if (ok) out = text;
    SecureZeroMemory(text, sizeof text);
    return ok;
}

// Written by a helper once the listener is up, so that whoever waits for
// the file finds a server that answers.
struct Ready {
    HANDLE event;
    const std::wstring *folder;
    const char *address, *fingerprint;
};

DWORD WINAPI WriteAddressWhenReady(void *p) {
    Ready *r = (Ready *)p;
    if (WaitForSingleObject(r->event, INFINITE) == WAIT_OBJECT_0 && r->address[0])
        WriteText(*r->folder + L"\\server.address", std::string(r->address) + " " + r->fingerprint + "\r\n", true);
    return 0;
}


} // namespace

int Fail(CVSTATUS s, const char *what); // corvel.cpp

int Serve(int argc, char **argv) {
    if (argc != 3 && !(argc == 5 && !strcmp(argv[3], "--listen"))) {
        fprintf(stderr, "usage: corvel serve DATA_DIR [--listen ADDRESS:PORT]\n");
        return 2;
    }
    std::wstring folder;
    std::string data;
    if (!FullFolder(argv[2], folder, data)) {
        fprintf(stderr, "corvel: serve: %s is not a folder\n", argv[2]);
        return 2;
    }
    if (GetFileAttributesW((folder + L"\\server.id").c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "corvel: serve: %s holds no server ID (server.id)\n", data.c_str());
        return 2;
    }
    // The server's own settings: it is the local server of its data
    // directory and acts with its server ID. Kept when they exist, so that
    // an administrator's changes (AdminInterval, seconds) stay.
    std::wstring ini = folder + L"\\server.ini";
    WriteText(ini,
              "[Corvel]\r\nDirectory=" + data + "\r\nKitType=2\r\nKeyFileName=" + data +
                  "\\server.id\r\nServerKeyFileName=" + data + "\\server.id\r\nAdminInterval=60\r\n",
              false);
    SetEnvironmentVariableW(L"CORVEL_INI", ini.c_str());
    if (!EnvironmentText("CORVEL_SERVER_PASSWORD", g_password) && !PromptPassword(g_password)) {
        fprintf(stderr, "corvel: serve: the server ID's password is needed (CORVEL_SERVER_PASSWORD or the prompt)\n");
        return 2;
    }
    HANDLE running = CreateMutexW(nullptr, TRUE, ObjectName(folder, L"running").c_str());
    if (running && GetLastError() == ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "corvel: serve: a server runs for %s already\n", data.c_str());
        CloseHandle(running);
        return 1;
    }
    g_stop = CreateEventW(nullptr, TRUE, FALSE, ObjectName(folder, L"stop").c_str());
    g_logFile = _wfopen((folder + L"\\server.log").c_str(), L"a");
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    CVSTATUS s = InitializeClient();
    int exitCode = 0;
    if (s) {
        exitCode = Fail(s, "serve");
    } else {
        CVPROMPTHOOK previous = nullptr;
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, SupplyServerPassword, &previous);
        char fingerprint[80] = "";
        s = GetIdKeyFingerprint(0, fingerprint, sizeof fingerprint);
        if (s) {
            exitCode = Fail(s, "serve");
        } else {
            char address[64] = "";
            CVSERVEOPTIONS o = {};
            o.listen = argc == 5 ? argv[4] : nullptr;
            o.stop = g_stop;
            o.log = WriteLog;
            long seconds = ReadIniNumber("AdminInterval");
            o.adminInterval = seconds > 0 ? (DWORD)seconds * 1000 : 0;
            o.address = address;
            o.addressCapacity = sizeof address;
            o.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            Ready ready = {o.ready, &folder, address, fingerprint};
            HANDLE helper = CreateThread(nullptr, 0, WriteAddressWhenReady, &ready, 0, nullptr);
            s = ServeDatabases(&o);
            SetEvent(o.ready); // releases the helper when listening failed
            if (helper) {
                WaitForSingleObject(helper, INFINITE);
                CloseHandle(helper);
            }
            CloseHandle(o.ready);
            DeleteFileW((folder + L"\\server.address").c_str());
            if (s) exitCode = Fail(s, "serve");
        }
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, previous, nullptr);
        TerminateClient();
    }
    if (!g_password.empty()) SecureZeroMemory(&g_password[0], g_password.size());
    if (g_logFile) fclose(g_logFile);
    CloseHandle(g_stop);
    if (running) {
        ReleaseMutex(running);
        CloseHandle(running);
    }
    return exitCode;
}

int Stop(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: corvel stop DATA_DIR\n");
        return 2;
    }
    std::wstring folder;
    std::string data;
    if (!FullFolder(argv[2], folder, data)) {
        fprintf(stderr, "corvel: stop: %s is not a folder\n", argv[2]);
        return 2;
    }
    HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, ObjectName(folder, L"stop").c_str());
    HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, ObjectName(folder, L"running").c_str());
    if (!stop || !running) {
        if (stop) CloseHandle(stop);
        if (running) CloseHandle(running);
        fprintf(stderr, "corvel: stop: no server runs for %s\n", data.c_str());
        return 1;
    }
    SetEvent(stop);
    // The server holds the mark until it has closed everything.
    DWORD wait = WaitForSingleObject(running, 30000);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(running);
    CloseHandle(stop);
    CloseHandle(running);
    if (wait == WAIT_TIMEOUT) {
        fprintf(stderr, "corvel: stop: the server for %s has not stopped within 30 seconds\n", data.c_str());
        return 1;
    }
    printf("The server for %s has stopped\n", data.c_str());
    return 0;
}

// corvel add-server DATA_DIR NEW_DATA_DIR --server NAME [--listen ADDRESS:PORT]
// adds a server to the organisation whose data directory is DATA_DIR: its
// own data directory with its server ID (password in
// CORVEL_SERVER_PASSWORD), the templates and a copy of the directory to
// know the organisation's keys by, and its server document (name, address,
// key) in the organisation's directory.
int AddServer(int argc, char **argv) {
    const char *name = nullptr, *listen = nullptr;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--server")) name = argv[i + 1];
        else if (!strcmp(argv[i], "--listen")) listen = argv[i + 1];
        else name = nullptr, i = argc;
    }
    if (argc < 6 || argc % 2 || !name || !*name || strchr(name, '/') || strchr(name, '=')) {
        fprintf(stderr, "usage: corvel add-server DATA_DIR NEW_DATA_DIR --server NAME [--listen ADDRESS:PORT]\n");
        return 2;
    }
    std::wstring hub, made;
    std::string hubText, madeText;
    if (!FullFolder(argv[2], hub, hubText)) {
        fprintf(stderr, "corvel: add-server: %s is not a folder\n", argv[2]);
        return 2;
    }
    WCHAR given[MAX_PATH], full[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argv[3], -1, given, MAX_PATH) ||
        !GetFullPathNameW(given, MAX_PATH, full, nullptr) || !CreateDirectoryW(full, nullptr) ||
        !FullFolder(argv[3], made, madeText)) {
        fprintf(stderr, "corvel: add-server: %s cannot be made (it must not exist yet)\n", argv[3]);
        return 2;
    }
    std::string password;
    if (!EnvironmentText("CORVEL_SERVER_PASSWORD", password) && !PromptPassword(password)) {
        fprintf(stderr, "corvel: add-server: the new server ID's password is needed (CORVEL_SERVER_PASSWORD)\n");
        return 2;
    }
    // The organisation's own settings are the server's of DATA_DIR.
    SetEnvironmentVariableW(L"CORVEL_INI", (hub + L"\\server.ini").c_str());
    if (GetFileAttributesW((hub + L"\\server.ini").c_str()) == INVALID_FILE_ATTRIBUTES)
        WriteText(hub + L"\\server.ini",
                  "[Corvel]\r\nDirectory=" + hubText + "\r\nKitType=2\r\nKeyFileName=" + hubText +
                      "\\server.id\r\nServerKeyFileName=" + hubText + "\\server.id\r\nAdminInterval=60\r\n",
                  false);
    CVSTATUS s = InitializeClient();
    if (s) return Fail(s, "add-server");
    char local[256] = "";
    s = GetLocalServerName(local, sizeof local);
    std::string org = local;
    size_t slash = org.find("/O=");
    org = slash == std::string::npos ? std::string() : org.substr(slash + 1);
    std::string canonical = "CN=" + std::string(name) + "/" + org;
    std::string idPath = madeText + "\\server.id";
    CVIDCREATE c = {};
    c.path = idPath.c_str();
    c.kind = CV_ID_SERVER;
    c.ownerName = canonical.c_str();
    c.issuerName = org.c_str();
    c.password = password.c_str();
    c.iterations = (DWORD)ReadIniNumber("IdMinimumIterations");
    if (s == 0 && org.empty()) s = CVERR_NO_LOCAL_SERVER;
    if (s == 0) s = CreateIdFile(&c);
    if (!password.empty()) SecureZeroMemory(&password[0], password.size());
    char fingerprint[80] = "";
    CVIDCONTEXT ctx = 0;
    if (s == 0) s = OpenIdFile(idPath.c_str(), 5, CV_IDOPEN_HEADER, &ctx);
    if (s == 0) s = GetIdKeyFingerprint(ctx, fingerprint, sizeof fingerprint);
    if (ctx) FreeIdContext(ctx);
    CVDBHANDLE names = 0;
    if (s == 0) s = OpenDatabase("names.vdb", &names);
    CVNOTEHANDLE note = 0;
    if (s == 0) s = CreateDocument(names, &note);
    std::string address = listen ? listen : "127.0.0.1:" + std::to_string(CV_SERVE_DEFAULT_PORT + 1);
    const char *items[][2] = {{"Form", "Server"},         {"Type", "Server"},       {"ServerName", canonical.c_str()},
                              {"NetAddress", address.c_str()}, {"PublicKey", fingerprint}};
    for (auto &item : items)
        if (s == 0) s = SetTextItem(note, item[0], item[1], CV_TEXT_TERMINATED);
    if (s == 0) s = UpdateDocument(note, 0);
    if (note) CloseDocument(note);
    if (names) CloseDatabase(names);
    // The directory as it is now, its server document among it: whom it
    // knows by key. The hub may be serving it meanwhile.
    if (s == 0) s = CopyDatabaseFile("names.vdb", (madeText + "\\names.vdb").c_str());
    TerminateClient();
    if (s) return Fail(s, "add-server");
    // Its templates.
    CreateDirectoryW((made + L"\\mail").c_str(), nullptr);
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((hub + L"\\*.vdt").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do
            CopyFileW((hub + L"\\" + f.cFileName).c_str(), (made + L"\\" + f.cFileName).c_str(), TRUE);
        while (FindNextFileW(h, &f));
        FindClose(h);
    }
    printf("Server %s added: data directory %s, address %s, key %s\n", canonical.c_str(), madeText.c_str(),
           address.c_str(), fingerprint);
    return 0;
}
