#include "ntaccounts_fixture.h"

namespace {

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

void RemoveFolder(const std::wstring &folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

void NtAccountsTest::SetUp() {
    static int counter = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    dir = std::wstring(temp) + L"ntaccounts-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++counter);
    RemoveFolder(dir);
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    SetEnvironmentVariableW(L"NTACCOUNTS_DIR", dir.c_str());
    // Hashing stays real but quick; the count is stored with each hash.
    SetEnvironmentVariableW(L"NTACCOUNTS_PBKDF2_ITERATIONS", L"1000");
}

void NtAccountsTest::TearDown() {
    RemoveFolder(dir);
}

std::string Narrow(const std::wstring &text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

int RunTool(const std::wstring &args, std::string *output, const std::string &input) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, inRead, inWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return -1;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return -1;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    std::wstring command = L"\"" + ExecutableFolder() + L"\\ntaccounts.exe\" " + args;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(inRead);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(inWrite);
        return -1;
    }
    DWORD written = 0;
    if (!input.empty()) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(inWrite);
    std::string collected;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(outRead, chunk, sizeof chunk, &read, nullptr) && read > 0) collected.append(chunk, read);
    CloseHandle(outRead);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (output) *output = collected;
    return static_cast<int>(code);
}

void CreateComputer(const std::wstring &args) {
    std::string output;
    ASSERT_EQ(0, RunTool(L"create-computer " + args, &output)) << output;
}

NET_API_STATUS AddUser(LPCWSTR server, LPCWSTR name, LPCWSTR password, LPCWSTR comment, DWORD flags,
                       LPDWORD parm_err) {
    USER_INFO_1 info = {};
    info.usri1_name = const_cast<LPWSTR>(name);
    info.usri1_password = const_cast<LPWSTR>(password);
    info.usri1_priv = USER_PRIV_USER;
    info.usri1_comment = const_cast<LPWSTR>(comment);
    info.usri1_flags = flags;
    return NetUserAdd(server, 1, reinterpret_cast<LPBYTE>(&info), parm_err);
}

NET_API_STATUS AddGroup(LPCWSTR server, LPCWSTR name, LPCWSTR comment) {
    GROUP_INFO_1 info = {const_cast<LPWSTR>(name), const_cast<LPWSTR>(comment)};
    return NetGroupAdd(server, 1, reinterpret_cast<LPBYTE>(&info), nullptr);
}

NET_API_STATUS AddLocalGroup(LPCWSTR server, LPCWSTR name, LPCWSTR comment) {
    LOCALGROUP_INFO_1 info = {const_cast<LPWSTR>(name), const_cast<LPWSTR>(comment)};
    return NetLocalGroupAdd(server, 1, reinterpret_cast<LPBYTE>(&info), nullptr);
}

NET_API_STATUS AddLocalMembers(LPCWSTR server, LPCWSTR group, const std::vector<std::wstring> &members) {
    std::vector<LOCALGROUP_MEMBERS_INFO_3> entries;
    for (const std::wstring &member : members) entries.push_back({const_cast<LPWSTR>(member.c_str())});
    return NetLocalGroupAddMembers(server, group, 3, reinterpret_cast<LPBYTE>(entries.data()),
                                   static_cast<DWORD>(entries.size()));
}

NET_API_STATUS SetPassword(LPCWSTR server, LPCWSTR user, LPCWSTR password) {
    USER_INFO_1003 info = {const_cast<LPWSTR>(password)};
    return NetUserSetInfo(server, user, 1003, reinterpret_cast<LPBYTE>(&info), nullptr);
}

std::vector<std::wstring> LocalGroupMemberNames(LPCWSTR server, LPCWSTR group) {
    NetBuffer buffer;
    DWORD read = 0, total = 0;
    std::vector<std::wstring> names;
    NET_API_STATUS status =
        NetLocalGroupGetMembers(server, group, 1, &buffer.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
    EXPECT_EQ(NERR_Success, status);
    for (DWORD i = 0; i < read; ++i) names.push_back(buffer.As<LOCALGROUP_MEMBERS_INFO_1>()[i].lgrmi1_name);
    return names;
}

bool PasswordIs(LPCWSTR server, LPCWSTR user, LPCWSTR password) {
    std::wstring computer = server && *server ? server : L".";
    std::string output;
    int code = RunTool(L"check-password " + computer + L" " + user + L" --password-stdin", &output,
                       Narrow(password) + "\n");
    EXPECT_TRUE(code == 0 || code == 1) << output;
    return code == 0;
}
