/* The harness itself: a box nobody expects fails the test and is closed, an
 * expected one never shown fails too, and faults hit only what they name. */
#include <gtest/gtest-spi.h>

#include "extension_module.h"

using namespace harness;

namespace {

int unexpectedBoxResult;

void ShowUnexpectedBox()
{
    unexpectedBoxResult = MessageBoxA(nullptr, "Nobody waits for this", "Stray Box", MB_OKCANCEL);
}

void ExpectBoxThatNeverComes()
{
    InstallDialogDriver();
    ExpectBox("Never Shown", IDOK);
    UninstallDialogDriver();
}

TEST(DialogDriver, UnexpectedBoxFailsWithItsTextsAndIsClosed)
{
    InstallDialogDriver();
    EXPECT_NONFATAL_FAILURE(ShowUnexpectedBox(), "\"Stray Box\"");
    EXPECT_EQ(IDCANCEL, unexpectedBoxResult);
    ASSERT_EQ(1u, ShownDialogs().size());
    EXPECT_EQ("Nobody waits for this", ShownDialogs()[0].text);
    EXPECT_FALSE(ShownDialogs()[0].expected);
    UninstallDialogDriver();
}

TEST(DialogDriver, ExpectedBoxNeverShownFails)
{
    EXPECT_NONFATAL_FAILURE(ExpectBoxThatNeverComes(), "\"Never Shown\" was never shown");
}

TEST(DialogDriver, HandlersAreUsedInOrderAndReadTheBox)
{
    InstallDialogDriver();
    std::vector<std::string> seen;
    ExpectDialog("Question", [&](DialogView &box) {
        seen.push_back(box.BoxText());
        EXPECT_EQ((UINT)MB_ICONQUESTION, box.BoxIcon());
        box.ClickText("No");
    });
    ExpectBox("Question", IDYES);
    EXPECT_EQ(IDNO, MessageBoxA(nullptr, "First?", "Question", MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(IDYES, MessageBoxA(nullptr, "Second?", "Question", MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(std::vector<std::string>{"First?"}, seen);
    UninstallDialogDriver();
}

TEST(ImportHooks, FaultsHitOnlyTheRootAndKeyNamed)
{
    TestEnvironment environment;
    environment.Create();
    InstallImportHooks(GetModuleHandleW(nullptr));
    FailImport("RegCreateKeyExW", ERROR_ACCESS_DENIED, HKEY_LOCAL_MACHINE, "Corvel UME Settings");
    const struct {
        HKEY root;
        const wchar_t *key;
        LONG expected;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Network\\Corvel UME Settings",
         ERROR_ACCESS_DENIED},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Network\\Corvel UME Settings",
         ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\DRAVUEvent", ERROR_SUCCESS},
    };
    for (const auto &c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(c.expected, RegCreateKeyExW(c.root, c.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            << c.key;
        if (key)
            RegCloseKey(key);
    }
    ResetImportHooks();
    environment.Remove();
}

TEST(TestHostWindow, AnswersFromTheSelectionOrNotAtAll)
{
    TestHost host;
    host.Create();
    host.selectedUsers.push_back({L"anna", UME_ACCOUNT_USER, L"Anna Berg", L"Sales"});
    host.dcName = L"\\\\PDC1";
    DWORD count = 0;
    EXPECT_EQ(1, SendMessageW(host.window, UM_GETSELCOUNT, UM_SELECTION_USERS, reinterpret_cast<LPARAM>(&count)));
    EXPECT_EQ(1u, count);
    UmeAccountRecord account = {};
    EXPECT_EQ(1, SendMessageW(host.window, UM_GETUSERSEL, 0, reinterpret_cast<LPARAM>(&account)));
    EXPECT_STREQ(L"Anna Berg", account.fullName);
    EXPECT_EQ(0, SendMessageW(host.window, UM_GETUSERSEL, 1, reinterpret_cast<LPARAM>(&account)));
    UmeFocusRecord0 focus = {};
    focus.wantDcName = 1;
    EXPECT_EQ(1, SendMessageW(host.window, UM_GETCURFOCUS, 0, reinterpret_cast<LPARAM>(&focus)));
    EXPECT_STREQ(L"\\\\PDC1", focus.dcName);
    host.CannotAnswer(UM_GETSELCOUNT);
    EXPECT_EQ(0, SendMessageW(host.window, UM_GETSELCOUNT, UM_SELECTION_USERS, reinterpret_cast<LPARAM>(&count)));
    EXPECT_EQ((std::vector<UINT>{UM_GETSELCOUNT, UM_GETUSERSEL, UM_GETUSERSEL, UM_GETCURFOCUS, UM_GETSELCOUNT}),
              host.received);
    host.Destroy();
}

} // namespace
