// The NT half of the common password against the NT accounts stand-in:
// only the password changes, on the computer the host administers, and
// every Windows failure comes back as its status with nothing changed.
#include <gtest/gtest.h>

#include <windows.h>
#include <lm.h>

#include <string>

#include <corvel.h>

#include "registration_checks.h"
#include "test_environment.h"

#include "core/records.h"
#include "register/nt_password.h"
#include "session/session_records.h"

namespace {

const char kOldPassword[] = "Old-pass1";

// Runs the NT accounts tool; returns its exit code.
DWORD RunTool(const std::string &arguments) { return harness::RunNtAccountsTool(arguments); }

bool PasswordIs(const std::string &computer, const char *user, const std::string &password) {
    return RunTool("check-password " + computer + " " + user + " --password " + password) == 0;
}

// A user with everything level 1 carries, and a full name beside it.
void AddUser(LPCWSTR computer, LPCWSTR name) {
    USER_INFO_1 user = {};
    user.usri1_name = const_cast<LPWSTR>(name);
    user.usri1_password = const_cast<LPWSTR>(L"Old-pass1");
    user.usri1_priv = USER_PRIV_USER;
    user.usri1_home_dir = const_cast<LPWSTR>(L"C:\\Homes\\anna");
    user.usri1_comment = const_cast<LPWSTR>(L"Sales, second floor");
    user.usri1_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT | UF_DONT_EXPIRE_PASSWD;
    user.usri1_script_path = const_cast<LPWSTR>(L"logon.cmd");
    ASSERT_EQ(NetUserAdd(computer, 1, reinterpret_cast<LPBYTE>(&user), NULL), (DWORD)NERR_Success);
    USER_INFO_1011 fullName = {const_cast<LPWSTR>(L"Anna Berg")};
    ASSERT_EQ(NetUserSetInfo(computer, name, 1011, reinterpret_cast<LPBYTE>(&fullName), NULL),
              (DWORD)NERR_Success);
}

class NtPasswordTest : public ::testing::Test {
protected:
    harness::TestEnvironment environment;

    void SetUp() override {
        environment.Create();
        ASSERT_EQ(InitializeClient(), 0);
        extensionGlobals = ExtensionGlobals();
        ASSERT_EQ(AllocateSessionRecords(), 0);
        FocusOn(L"");
    }
    void TearDown() override {
        FreeSessionRecords();
        extensionGlobals = ExtensionGlobals();
        TerminateClient();
        environment.Remove();
    }
    // Empty: the local computer, as the host reports it.
    void FocusOn(const std::wstring &dcName) {
        lstrcpynW(extensionGlobals.focusDcName, dcName.c_str(), 260);
        extensionGlobals.focusIsLocal = dcName.empty() ? 1 : 0;
    }
    void ChoosePassword(const char *password) {
        CopyField(extensionGlobals.sessionSettings->user.userPassword, password);
    }
};

TEST_F(NtPasswordTest, OnlyThePasswordChanges) {
    AddUser(NULL, L"anna");
    ChoosePassword("New-pass-14chr"); // 14 characters: reaches NT whole
    ASSERT_EQ(SetNtPassword(L"anna"), 0);

    EXPECT_TRUE(PasswordIs(".", "anna", "New-pass-14chr"));
    EXPECT_FALSE(PasswordIs(".", "anna", kOldPassword));
    LPBYTE buffer = NULL;
    ASSERT_EQ(NetUserGetInfo(NULL, L"anna", 1, &buffer), (DWORD)NERR_Success);
    const USER_INFO_1 *after = reinterpret_cast<const USER_INFO_1 *>(buffer);
    EXPECT_STREQ(after->usri1_home_dir, L"C:\\Homes\\anna");
    EXPECT_STREQ(after->usri1_comment, L"Sales, second floor");
    EXPECT_STREQ(after->usri1_script_path, L"logon.cmd");
    EXPECT_EQ(after->usri1_priv, (DWORD)USER_PRIV_USER);
    EXPECT_EQ(after->usri1_flags & (UF_DONT_EXPIRE_PASSWD | UF_NORMAL_ACCOUNT),
              (DWORD)(UF_DONT_EXPIRE_PASSWD | UF_NORMAL_ACCOUNT));
    NetApiBufferFree(buffer);
    ASSERT_EQ(NetUserGetInfo(NULL, L"anna", 10, &buffer), (DWORD)NERR_Success);
    EXPECT_STREQ(reinterpret_cast<const USER_INFO_10 *>(buffer)->usri10_full_name, L"Anna Berg");
    NetApiBufferFree(buffer);
}

TEST_F(NtPasswordTest, TheFocusDomainControllerIsAddressedNotTheLocalComputer) {
    ASSERT_EQ(RunTool("create-computer DC1 --role pdc"), 0u);
    AddUser(L"\\\\DC1", L"anna");
    AddUser(NULL, L"anna");
    FocusOn(L"\\\\DC1");
    ChoosePassword("Common-1");
    ASSERT_EQ(SetNtPassword(L"anna"), 0);
    EXPECT_TRUE(PasswordIs("DC1", "anna", "Common-1"));
    EXPECT_TRUE(PasswordIs(".", "anna", kOldPassword)) << "the local account is not touched";
}

TEST_F(NtPasswordTest, EachFailureIsMappedAndLeavesTheOldPassword) {
    ASSERT_EQ(RunTool("create-computer BDC1 --role pdc"), 0u);
    ASSERT_EQ(RunTool("create-computer DC2 --role pdc --min-password 8"), 0u);
    ASSERT_EQ(RunTool("create-computer LOCKED --role pdc"), 0u);
    AddUser(L"\\\\BDC1", L"anna");
    AddUser(L"\\\\DC2", L"anna");
    AddUser(L"\\\\LOCKED", L"anna");
    ASSERT_EQ(RunTool("set BDC1 --role bdc"), 0u); // a backup takes no new accounts either
    ASSERT_EQ(RunTool("deny-changes LOCKED on"), 0u);
    struct Case {
        const char *name;
        const wchar_t *focus;
        const char *computer; // for the check that nothing changed; null: none
        const char *account;
        const char *password;
        WORD expected;
    } cases[] = {
        {"no such user", L"\\\\DC2", NULL, "nobody", "Common-12", CVERR_NT_NO_SUCH_USER},
        {"backup domain controller", L"\\\\BDC1", "BDC1", "anna", "Common-12", CVERR_NT_NO_PDC},
        {"shorter than the minimum", L"\\\\DC2", "DC2", "anna", "Short-1", CVERR_NT_PASSWORD_TOO_SHORT},
        {"changes denied", L"\\\\LOCKED", NULL, "anna", "Common-12", CVERR_NT_ACCESS_DENIED},
        {"computer nobody answers to", L"\\\\NOWHERE", NULL, "anna", "Common-12", CVERR_NT_OTHER},
        {"15 characters never reach NT", L"\\\\DC2", "DC2", "anna", "Fifteen-chars-1", CVERR_NT_OTHER},
    };
    for (const Case &c : cases) {
        FocusOn(c.focus);
        ChoosePassword(c.password);
        EXPECT_EQ(SetNtPassword(std::wstring(c.account, c.account + strlen(c.account)).c_str()), c.expected) << c.name;
        if (c.computer) {
            EXPECT_TRUE(PasswordIs(c.computer, c.account, kOldPassword)) << c.name;
            EXPECT_FALSE(PasswordIs(c.computer, c.account, std::string(c.password).substr(0, 14))) << c.name;
        }
    }
    ASSERT_EQ(RunTool("deny-changes LOCKED off"), 0u);
    EXPECT_TRUE(PasswordIs("LOCKED", "anna", kOldPassword));
}

TEST(MapNtPasswordResult, WindowsResultsToStatuses) {
    struct Case {
        DWORD windows;
        WORD status;
    } cases[] = {
        {NERR_Success, 0},
        {ERROR_ACCESS_DENIED, 8235},
        {NERR_UserNotFound, 8238},
        {NERR_NotPrimary, 8236},
        {NERR_DCNotFound, 8236},
        {NERR_PasswordTooShort, 8234},
        {ERROR_BAD_NETPATH, 8239},
        {NERR_InvalidComputer, 8239},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapNtPasswordResult(c.windows), c.status) << "Windows result " << c.windows;
}

TEST_F(NtPasswordTest, MinimumLengthIsReadFromTheFocusAndKeptWhenReadingFails) {
    ASSERT_EQ(RunTool("set . --min-password 6"), 0u);
    ASSERT_EQ(RunTool("create-computer DC1 --role pdc --min-password 9"), 0u);
    EXPECT_EQ(extensionGlobals.sessionSettings->minPasswordLength, 0) << "nothing read yet";

    ReadMinimumPasswordLength();
    EXPECT_EQ(extensionGlobals.sessionSettings->minPasswordLength, 6) << "local computer";

    FocusOn(L"\\\\DC1");
    ReadMinimumPasswordLength();
    EXPECT_EQ(extensionGlobals.sessionSettings->minPasswordLength, 9) << "focus domain controller";

    FocusOn(L"\\\\NOWHERE");
    ReadMinimumPasswordLength();
    EXPECT_EQ(extensionGlobals.sessionSettings->minPasswordLength, 9) << "a failed read keeps the last";
}

} // namespace
