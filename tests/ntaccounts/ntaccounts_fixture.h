// Each test gets its own NTACCOUNTS_DIR, computers made by the tool, and
// helpers for the calls it seeds accounts with.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <lm.h>

#include <string>
#include <vector>

class NtAccountsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::wstring dir;  // the test's NTACCOUNTS_DIR
    std::wstring FilePath(const std::wstring &computer) const { return dir + L"\\" + computer + L".ntdb"; }
};

// Runs build/bin/ntaccounts.exe with `args`; returns its exit code and its
// standard output and error together in *output. `input` goes to its
// standard input.
int RunTool(const std::wstring &args, std::string *output = nullptr, const std::string &input = std::string());

// Creates a computer through the tool and fails the test if that fails.
void CreateComputer(const std::wstring &args);

NET_API_STATUS AddUser(LPCWSTR server, LPCWSTR name, LPCWSTR password = nullptr, LPCWSTR comment = L"",
                       DWORD flags = UF_SCRIPT | UF_NORMAL_ACCOUNT, LPDWORD parm_err = nullptr);
NET_API_STATUS AddGroup(LPCWSTR server, LPCWSTR name, LPCWSTR comment = L"");
NET_API_STATUS AddLocalGroup(LPCWSTR server, LPCWSTR name, LPCWSTR comment = L"");
NET_API_STATUS AddLocalMembers(LPCWSTR server, LPCWSTR group, const std::vector<std::wstring> &members);
NET_API_STATUS SetPassword(LPCWSTR server, LPCWSTR user, LPCWSTR password);

// Frees a network management buffer when it goes out of scope.
struct NetBuffer {
    LPBYTE data = nullptr;
    ~NetBuffer() { NetApiBufferFree(data); }
    template <typename T> T *As() const { return reinterpret_cast<T *>(data); }
};

// Names of every member of a local group (level 1), read in one call.
std::vector<std::wstring> LocalGroupMemberNames(LPCWSTR server, LPCWSTR group);

// Whether `password` is the user's, asked through the tool's check-password.
bool PasswordIs(LPCWSTR server, LPCWSTR user, LPCWSTR password);

std::string Narrow(const std::wstring &text);
