#include "server_fixture.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <stdio.h>

std::string ServerTest::workstation, ServerTest::address, ServerTest::serverKey;
StartedProgram ServerTest::server;
int ServerTest::adminInterval = 1;

bool ServerTest::StartServer(const std::string &dataDir, StartedProgram &program, std::string &listening,
                             std::string &key, const char *password) {
    return StartCorvelServer(dataDir, password, program, listening, key);
}

bool ServerTest::WaitForServerWrite(const std::function<bool()> &done) {
    HANDLE change = FindFirstChangeNotificationW(Wide(data).c_str(), FALSE,
                                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    bool ok = false;
    DWORD start = GetTickCount();
    while (!(ok = done()) && change != INVALID_HANDLE_VALUE && GetTickCount() - start < 20000) {
        if (WaitForSingleObject(change, 1000) == WAIT_OBJECT_0) FindNextChangeNotification(change);
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    return ok;
}

std::string ServerTest::SilentAddress() {
    // A port that was free a moment ago: nothing of the tests listens on it.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &any.sin_addr);
    int length = sizeof any;
    bool bound = bind(s, (sockaddr *)&any, sizeof any) == 0 && getsockname(s, (sockaddr *)&any, &length) == 0;
    closesocket(s);
    return bound ? "127.0.0.1:" + std::to_string(ntohs(any.sin_port)) : std::string("127.0.0.1:1");
}

void ServerTest::WriteClientSettings(const std::string &serverLines) {
    // The organisation's digest key: a registrar here makes internet password digests.
    std::string ini = ReadFileBytes(folder + "corvel.ini"), key = "\nPasswordDigestKey=", digestKey;
    size_t at = ini.find(key);
    if (at != std::string::npos) digestKey = ini.substr(at + key.size(), 64);
    WriteFileBytes(workstation + "corvel.ini", "[Corvel]\r\nDirectory=" + workstation.substr(0, workstation.size() - 1) +
                                                   "\r\nKitType=1\r\nIdMinimumIterations=1000\r\nKeyFileName=" +
                                                   workstation + "admin.id\r\nPasswordDigestKey=" +
                                                   digestKey + "\r\n[Servers]\r\n" +
                                                   serverLines);
}

void ServerTest::SetUpTestSuite() {
    StoreTest::SetUpTestSuite();
    TerminateClient();
    workstation = folder + "workstation\\";
    ASSERT_TRUE(CreateDirectoryW(Wide(workstation).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(Wide(data + "admin.id").c_str(), Wide(workstation + "admin.id").c_str(), TRUE));
    // The administration requests every second (unless the suite says
    // otherwise), so that tests see them carried out soon.
    WriteFileBytes(data + "server.ini", "[Corvel]\r\nDirectory=" + data.substr(0, data.size() - 1) +
                                            "\r\nKitType=2\r\nKeyFileName=" + data + "server.id\r\nServerKeyFileName=" +
                                            data + "server.id\r\nAdminInterval=" + std::to_string(adminInterval) + "\r\n");
    ASSERT_TRUE(StartServer(data, server, address, serverKey)) << FinishProgram(server).out;
    WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\n");
    SetEnvironmentVariableW(L"CORVEL_INI", Wide(workstation + "corvel.ini").c_str());
    ASSERT_EQ(0, InitializeClient());
}

void ServerTest::TearDownTestSuite() {
    if (server.process) {
        RunTool("stop \"" + data.substr(0, data.size() - 1) + "\"");
        FinishProgram(server);
    }
    StoreTest::TearDownTestSuite();
}

std::string Variable(const wchar_t *name) {
    wchar_t value[512] = L"";
    GetEnvironmentVariableW(name, value, 512);
    char text[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

std::string IdKeyFingerprint(const std::string &path) {
    CVIDCONTEXT ctx = 0;
    char fingerprint[80] = "";
    if (OpenIdFile(path.c_str(), 5, CV_IDOPEN_HEADER, &ctx) != 0) return std::string();
    CVSTATUS s = GetIdKeyFingerprint(ctx, fingerprint, sizeof fingerprint);
    FreeIdContext(ctx);
    return s == 0 ? fingerprint : std::string();
}

std::vector<std::string> LookupFirstItems(const char *server, const char *view, const std::string &key,
                                          const char *items, WORD itemCount, CVSTATUS *status) {
    std::vector<std::string> found;
    std::string keys = key + '\0';
    CVHANDLE result = 0;
    *status = LookupNames(server, 0, view, 1, keys.c_str(), itemCount, items, &result);
    if (*status) return found;
    const void *block = LockMemory(result);
    WORD count = 0;
    const void *k = NextLookupName(block, nullptr, &count);
    for (const void *m = k ? NextLookupMatch(block, k, nullptr) : nullptr; m; m = NextLookupMatch(block, k, m)) {
        char text[512] = "";
        GetLookupItemText(m, 0, 0, text, sizeof text);
        found.push_back(text);
    }
    UnlockMemory(result);
    FreeMemory(result);
    return found;
}
