/* The directory session started by the first command through the real
 * dravu.dll in the test host, against a real organisation: its warnings,
 * the client failure, and the password prompt of the identity in use. */
#include <extension_module.h>

#include "organisation.h"
#include "res/ids_admin_password.h"

using namespace harness;
using namespace session_tests;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char promptCaption[] = "Enter Corvel Password";
const char startedText[] = "Corvel successfully initialized from the Corvel User Manager extension dll";
const char noServerText[] = "Without a local Corvel server installed, you must specify remote Corvel servers for all "
                            "NT/Corvel user synchronization operations.";
const char noCertifierText[] = "A certifier ID file could not be found in the corvel.ini file.  A valid certifier ID "
                               "and password are required for user synchronization operations.";
/* A command that needs the session and shows nothing of its own: Register
 * Now with no user queued. */
const DWORD quietCommand = 7;

class SessionStart : public ExtensionTest {
protected:
    std::string data;

    void SetUp() override
    {
        ExtensionTest::SetUp();
        data = BuildOrganisation(environment);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", 0x01);
    }
    void Command(DWORD command = quietCommand) { extension.UMEMenuAction(host.window, command); }

    int StartedEntries() const
    {
        int count = 0;
        for (const EventEntry &entry : RecordedEvents())
            count += entry.text == startedText && entry.type == EVENTLOG_INFORMATION_TYPE;
        return count;
    }
    /* The prompt for the administrator, answered by typing password. */
    void ExpectPrompt(const std::string &password)
    {
        ExpectDialog(promptCaption, [password](DialogView &dialog) {
            EXPECT_EQ(std::string("Corvel &password for ") + adminName + ":", dialog.Text(IDC_ADMIN_PASSWORD_LABEL));
            EXPECT_EQ("", dialog.Text(IDC_ADMIN_PASSWORD_EDIT));
            EXPECT_EQ(GetDlgItem(dialog.window, IDC_ADMIN_PASSWORD_EDIT), GetFocus());
            dialog.Type(IDC_ADMIN_PASSWORD_EDIT, password);
            dialog.Click(IDC_ADMIN_PASSWORD_OK);
        });
    }
    /* Box texts shown, in order. */
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const ShownDialog &shown : ShownDialogs())
            if (!shown.text.empty())
                texts.push_back(shown.text);
        return texts;
    }
};

TEST_F(SessionStart, StartsOnceWithTheAdministratorsPassword)
{
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectPrompt(adminPassword);
    Command();
    EXPECT_EQ(1, StartedEntries());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(1u, std::count(host.received.begin(), host.received.end(), (UINT)UM_GETCURFOCUS2));

    /* Started: no second prompt, no second start. */
    Command();
    EXPECT_EQ(1, StartedEntries());
}

TEST_F(SessionStart, WarnsOfAMissingServerAndCertifierAndGoesOn)
{
    ASSERT_EQ(0, WriteIniText("KitType", "1"));
    ASSERT_EQ(0, WriteIniText("CertifierIDFile", ""));
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectBox(extensionTitle, IDOK);
    ExpectBox(extensionTitle, IDOK);
    ExpectPrompt(adminPassword);
    Command();
    EXPECT_EQ((std::vector<std::string>{noServerText, noCertifierText}), BoxTexts());
    for (const ShownDialog &shown : ShownDialogs()) {
        if (!shown.text.empty()) {
            EXPECT_EQ((UINT)MB_ICONEXCLAMATION, shown.icon);
        }
    }
    EXPECT_EQ(2u, RecordedBeeps().size());
    int warnings = 0;
    for (const EventEntry &entry : RecordedEvents())
        warnings += entry.type == EVENTLOG_WARNING_TYPE;
    EXPECT_EQ(2, warnings) << "both warnings are logged";
    EXPECT_EQ(1, StartedEntries());
}

TEST_F(SessionStart, AClientThatCannotStartIsShownAtEveryTry)
{
    SetEnvironment("CORVEL_INI", (environment.root + "missing\\corvel.ini").c_str());
    const std::string failure =
        "Corvel initialization from User Manager failed.  Corvel users cannot be added or deleted from User Manager.";
    ExpectBox("Corvel initialization Failure", IDOK); /* at load */
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectBox("Corvel initialization Failure", IDOK);
    Command();
    ExpectBox("Corvel initialization Failure", IDOK);
    extension.UMECreateW(host.window, nullptr);
    Command(1);
    ASSERT_EQ(3u, ShownDialogs().size()) << "the null account is ignored before the session";
    for (const ShownDialog &shown : ShownDialogs()) {
        EXPECT_EQ(failure, shown.text);
        EXPECT_EQ((UINT)MB_ICONSTOP, shown.icon);
    }
    EXPECT_EQ(0, StartedEntries());
}

TEST_F(SessionStart, RecordsThatCannotBeAllocatedLeaveNoSessionBehind)
{
    ASSERT_EQ(0, LoadExtensionMenu());
    char noMemory[256] = {};
    LoadMessageText(nullptr, CVERR_NO_MEMORY, noMemory, sizeof noMemory);
    SetEnvironment("CORVEL_FAIL_ALLOCATION", "1");
    ExpectBox(extensionTitle, IDOK);
    Command();
    SetEnvironment("CORVEL_FAIL_ALLOCATION", "");
    EXPECT_EQ((std::vector<std::string>{noMemory}), BoxTexts());
    EXPECT_EQ(0, StartedEntries());

    /* The next command tries again and starts it. */
    ExpectPrompt(adminPassword);
    Command();
    EXPECT_EQ(1, StartedEntries());
}

TEST_F(SessionStart, AWrongPasswordIsRefusedAndTheNextAccepted)
{
    char wrongText[256] = {};
    LoadMessageText(nullptr, CVERR_WRONG_PASSWORD, wrongText, sizeof wrongText);
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectDialog(promptCaption, [](DialogView &dialog) {
        ExpectBox(extensionTitle, IDOK);
        dialog.Type(IDC_ADMIN_PASSWORD_EDIT, "not-the-password");
        dialog.Click(IDC_ADMIN_PASSWORD_OK);
        ASSERT_TRUE(IsWindow(dialog.window)) << "the prompt stays after a refusal";
        EXPECT_EQ("", dialog.Text(IDC_ADMIN_PASSWORD_EDIT));
        EXPECT_EQ(GetDlgItem(dialog.window, IDC_ADMIN_PASSWORD_EDIT), GetFocus());
        dialog.Type(IDC_ADMIN_PASSWORD_EDIT, adminPassword);
        dialog.Click(IDC_ADMIN_PASSWORD_OK);
    });
    Command();
    EXPECT_EQ((std::vector<std::string>{wrongText}), BoxTexts());
    EXPECT_EQ(1, StartedEntries());
    for (const EventEntry &entry : RecordedEvents())
        EXPECT_EQ(std::string::npos, entry.text.find(adminPassword)) << entry.text;
}

TEST_F(SessionStart, CancelWithNothingTypedAnswersOnceAndTheSessionGoesOn)
{
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectDialog(promptCaption, [](DialogView &dialog) { dialog.Click(IDC_ADMIN_PASSWORD_CANCEL); });
    Command();
    EXPECT_EQ(1u, ShownDialogs().size()) << "no message after Cancel";
    EXPECT_EQ(1, StartedEntries());
}

TEST_F(SessionStart, AnIdentityWhoseFileDoesNotOpenAsksNothing)
{
    ASSERT_EQ(0, WriteIniText("KeyFileName", (data + "\\missing.id").c_str()));
    ASSERT_EQ(0, LoadExtensionMenu());
    Command();
    EXPECT_TRUE(ShownDialogs().empty());
    EXPECT_EQ(1, StartedEntries());
}

TEST_F(SessionStart, AHostThatCannotTellItsFocusIsReportedAndTheSessionStarts)
{
    host.CannotAnswer(UM_GETCURFOCUS2);
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectBox("Corvel User Registration Error", IDOK);
    ExpectPrompt(adminPassword);
    Command();
    EXPECT_EQ((std::vector<std::string>{"The primary domain controller for the current NT domain could not be "
                                        "found.  Common NT/Corvel passwords cannot be set in NT."}),
              BoxTexts());
    EXPECT_EQ(1, StartedEntries());
}

} // namespace
