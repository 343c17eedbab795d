#include "test_environment.h"
#include "utf8_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <corvel.h>
#include <corvel/org.h>

namespace harness {

const wchar_t settingsKeyMachine[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Network\\Corvel UME Settings";
const wchar_t settingsKeyUser[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Network\\Corvel UME Settings";
const wchar_t addOnsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Network\\UMAddOns";
const wchar_t eventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\DRAVUEvent";

namespace {

/* Wide calls: a registration leaves files named after its users, in any
 * script. */
void DeleteTreeWide(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTreeWide(path + L"\\");
            else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

void DeleteTree(const std::string &folder) { DeleteTreeWide(WideFromUtf8(folder)); }

/* Each test process gets registry roots of its own: HKEY_LOCAL_MACHINE and
 * HKEY_CURRENT_USER are mapped, for this process only, to keys under
 * HKCU\Software\dravu-tests\<process id>. The extension's keys have fixed
 * names, so without this no two tests could run at the same time. Wine reads
 * the computer's name through HKEY_LOCAL_MACHINE, so that key is copied. */
const wchar_t privateRootsKey[] = L"Software\\dravu-tests";
const wchar_t *const computerNameKeys[] = {
    L"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
    L"System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
};

std::wstring PrivateRootPath()
{
    return std::wstring(privateRootsKey) + L"\\" + std::to_wstring(GetCurrentProcessId());
}

void RemovePrivateRoots()
{
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, PrivateRootPath().c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, PrivateRootPath().c_str());
}

void CopyComputerName(HKEY machine)
{
    for (const wchar_t *path : computerNameKeys) {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = sizeof name - sizeof name[0];
        if (RegGetValueW(HKEY_LOCAL_MACHINE, path, L"ComputerName", RRF_RT_REG_SZ, nullptr, name, &size) !=
            ERROR_SUCCESS)
            continue;
        HKEY key;
        if (RegCreateKeyExW(machine, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            continue;
        RegSetValueExW(key, L"ComputerName", 0, REG_SZ, reinterpret_cast<const BYTE *>(name),
                       (DWORD)((wcslen(name) + 1) * sizeof name[0]));
        RegCloseKey(key);
    }
}

void UsePrivateRoots()
{
    static bool done;
    if (done)
        return;
    done = true;
    const std::wstring root = PrivateRootPath();
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    HKEY machine = nullptr, user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (root + L"\\Machine").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &machine, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (root + L"\\User").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &user, nullptr));
    CopyComputerName(machine);
    EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine));
    EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, user));
    RegCloseKey(machine);
    RegCloseKey(user);
    atexit(RemovePrivateRoots);
}

} // namespace

void SetEnvironment(const char *name, const char *value)
{
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value ? value : "");
}

void TestEnvironment::Create()
{
    static int counter;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    root = std::string(temp) + "dravu-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter) + "\\";
    DeleteTree(root);
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr)) << root;
    dataDirectory = root + "data";
    ntAccounts = root + "ntaccounts";
    iniPath = root + "corvel.ini";
    CreateDirectoryA(dataDirectory.c_str(), nullptr);
    CreateDirectoryA(ntAccounts.c_str(), nullptr);
    WriteFile("corvel.ini", "[Corvel]\r\nDirectory=" + dataDirectory + "\r\n");
    SetEnvironment("CORVEL_INI", iniPath.c_str());
    SetEnvironment("NTACCOUNTS_DIR", ntAccounts.c_str());
    UsePrivateRoots();
    CleanExtensionRegistry();
}

void TestEnvironment::Remove()
{
    CleanExtensionRegistry();
    // The client library keeps the directory open for a moment after a
    // lookup, for the next one: the folder may take that long to go.
    for (int attempt = 0; !root.empty() && attempt < 20; attempt++) {
        DeleteTree(root);
        if (GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(50);
    }
    root.clear();
}

void TestEnvironment::WriteFile(const std::string &relativePath, const std::string &content) const
{
    HANDLE file = CreateFileA((root + relativePath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << relativePath;
    DWORD written = 0;
    ::WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
    CloseHandle(file);
}

void TestEnvironment::BuildOrganisation(const Organisation &options)
{
    DeleteFileA(iniPath.c_str());
    RemoveDirectoryA(dataDirectory.c_str());
    const std::string folder = root.substr(0, root.size() - 1);
    CVORGOPTIONS create = {};
    create.folder = folder.c_str();
    create.organisation = options.name.c_str();
    create.serverName = options.serverName.c_str();
    create.adminName = options.adminName.c_str();
    create.adminShortName = options.adminShortName.empty() ? nullptr : options.adminShortName.c_str();
    create.certifierPassword = options.certifierPassword.c_str();
    create.serverPassword = options.serverPassword.c_str();
    create.adminPassword = options.adminPassword.c_str();
    create.iterations = options.iterations;
    create.minimumIterations = options.iterations; // the tests need no strong key derivation
    ASSERT_EQ(0, CreateOrganisation(&create)) << "organisation in " << folder;
    organisation = options;
}

void CleanExtensionRegistry()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, settingsKeyMachine);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, settingsKeyMachine);
    RegDeleteTreeW(HKEY_CURRENT_USER, settingsKeyUser);
    RegDeleteKeyW(HKEY_CURRENT_USER, settingsKeyUser);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, eventSourceKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, eventSourceKey);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, addOnsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"dravu");
        RegCloseKey(key);
    }
}

static void WriteValue(HKEY root, const wchar_t *keyPath, const wchar_t *name, DWORD type, const void *data,
                       DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size));
    RegCloseKey(key);
}

void WriteRegistryDword(HKEY root, const wchar_t *key, const wchar_t *name, DWORD value)
{
    WriteValue(root, key, name, REG_DWORD, &value, sizeof value);
}

void WriteRegistryText(HKEY root, const wchar_t *key, const wchar_t *name, const std::wstring &value, DWORD type)
{
    WriteValue(root, key, name, type, value.c_str(), (DWORD)((value.size() + 1) * sizeof(wchar_t)));
}

void WriteRegistryBinary(HKEY root, const wchar_t *key, const wchar_t *name, const void *data, DWORD size)
{
    WriteValue(root, key, name, REG_BINARY, data, size);
}

bool RegistryKeyExists(HKEY root, const wchar_t *keyPath)
{
    HKEY key;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

int RegistryValueCount(HKEY root, const wchar_t *keyPath)
{
    HKEY key;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return (int)values;
}

bool ReadRegistryDword(HKEY root, const wchar_t *keyPath, const wchar_t *name, DWORD *value)
{
    DWORD size = sizeof *value, type = 0;
    return RegGetValueW(root, keyPath, name, RRF_RT_ANY, &type, value, &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

bool ReadRegistryText(HKEY root, const wchar_t *keyPath, const wchar_t *name, std::wstring *value, DWORD *type)
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    /* No expansion: the stored text is what the test wants to see. */
    if (RegGetValueW(root, keyPath, name, RRF_RT_ANY | RRF_NOEXPAND, type, buffer, &size) != ERROR_SUCCESS)
        return false;
    *value = buffer;
    return true;
}

std::string BinaryFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

} // namespace harness
