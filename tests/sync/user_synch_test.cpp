/* The NT users selected in the host synchronised with their person
 * documents through the real dravu.dll (menu command 3), against a real
 * organisation and the NT accounts stand-in: the common password dialog as
 * the administrator works it, what the person documents and NT hold
 * afterwards, and which results are shown and which only logged. */
#include <extension_module.h>

#include <lm.h>

#include <corvel.h>

#include "directory_documents.h"
#include "registration_checks.h"
#include "res/ids_synch_passwords.h"

using namespace harness;
using namespace sync_tests;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char passwordCaption[] = "Enter Common NT/Corvel Internet Password";
const char oldPassword[] = "Old-pass1";
const char mismatch[] = "The confirmation password you supplied did not match.  The password confirmation check is "
                        "case sensitive.";

enum : DWORD { AllOperations = 0x01, Synching = 0x10, CommonPassword = 0x20 };
enum : DWORD { SynchSelected = 3 };

typedef std::vector<std::string> Texts;

std::string Synched(const std::string &account)
{
    return "NT user '" + account +
           "' successfully synchronized with Corvel.  Name information and/or Corvel internet password set.";
}

std::string Summary(int succeeded, int failed)
{
    return "Synchronization of NT/Corvel user(s) complete.  " + std::to_string(succeeded) +
           " user(s) synchronized successfully.  " + std::to_string(failed) +
           " attempt(s) with errors.  See NT Event Log for details.";
}

std::string CancelRest(int remaining)
{
    return "Do you want to cancel password synchronization for the remaining " + std::to_string(remaining) +
           " NT users selected (Corvel Network account name(s) will still be set)?";
}

/* "(" followed by 32 lowercase hexadecimal digits and ")". */
bool IsDigestText(const std::string &text)
{
    if (text.size() != 34 || text.front() != '(' || text.back() != ')')
        return false;
    for (size_t i = 1; i < 33; ++i)
        if (!isxdigit((unsigned char)text[i]) || isupper((unsigned char)text[i]))
            return false;
    return true;
}

/* Types password and confirmation and presses OK. */
void EnterPassword(DialogView &dialog, const std::string &password, const std::string &confirmation)
{
    dialog.Type(IDC_SYNCH_PASSWORD, password);
    dialog.Type(IDC_SYNCH_CONFIRMATION, confirmation);
    dialog.Click(IDC_DIALOG_OK);
}

const HostAccount anna{L"aberg", UME_ACCOUNT_USER, L"Anna Berg", L""};
const HostAccount cara{L"cdorn", UME_ACCOUNT_USER, L"", L""};
const HostAccount nobody{L"nobody", UME_ACCOUNT_USER, L"No Body", L""};

class UserSynch : public ExtensionTest {
protected:
    size_t shownBefore = 0;
    CVNOTEID annaId = 0, caraId = 0;

    void SetUp() override
    {
        ExtensionTest::SetUp();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
        AddNtUser("aberg", oldPassword);
        AddNtUser("cdorn", oldPassword);
        annaId = AddPerson({{"FullName", {"Anna Berg/Acme"}}, {"ShortName", {"aberg"}}});
        caraId = AddPerson({{"FullName", {"Cara Dorn/Acme"}}, {"ShortName", {"cdorn"}}, {"NetUserName", {"old"}}});
    }
    void TearDown() override
    {
        if (extension.module)
            extension.UMEUnloadMenu();
        ExtensionTest::TearDown();
        TerminateClient();
    }
    /* Loads the extension and runs the command for the users; the session
     * starts with the administrator's password. */
    void Synchronise(DWORD features, const std::vector<HostAccount> &users)
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", features);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", 2);
        ASSERT_EQ(0, LoadExtensionMenu());
        ExpectSessionPassword();
        shownBefore = ShownDialogs().size() + 1;
        host.selectedUsers = users;
        extension.UMEMenuAction(host.window, SynchSelected);
    }
    /* What was shown after the password prompt. */
    std::string Shown() const { return ShownSince(shownBefore); }
};

TEST_F(UserSynch, OneUserTakesNamesAndTheConfirmedCommonPassword)
{
    ExpectDialog(passwordCaption, [](DialogView &dialog) {
        EXPECT_EQ("Common &password for aberg:", dialog.Text(IDC_SYNCH_PASSWORD_LABEL));
        EXPECT_EQ("", dialog.Text(IDC_SYNCH_PASSWORD));
        EXPECT_EQ(14, (int)SendDlgItemMessageA(dialog.window, IDC_SYNCH_PASSWORD, EM_GETLIMITTEXT, 0, 0));
        EXPECT_EQ(14, (int)SendDlgItemMessageA(dialog.window, IDC_SYNCH_CONFIRMATION, EM_GETLIMITTEXT, 0, 0));
        EXPECT_EQ(GetDlgItem(dialog.window, IDC_SYNCH_PASSWORD), GetFocus());
        /* Letter case counts; after a mismatch the confirmation is typed
         * anew, and OK without it fails again. */
        ExpectBox(extensionTitle, IDOK);
        ExpectBox(extensionTitle, IDOK);
        EnterPassword(dialog, "New-pass1", "new-pass1");
        EXPECT_TRUE(IsWindow(dialog.window));
        EXPECT_EQ("", dialog.Text(IDC_SYNCH_CONFIRMATION));
        dialog.Click(IDC_DIALOG_OK);
        EXPECT_TRUE(IsWindow(dialog.window));
        dialog.Type(IDC_SYNCH_CONFIRMATION, "New-pass1");
        dialog.Click(IDC_DIALOG_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    Synchronise(AllOperations, {anna});

    EXPECT_EQ(std::string(passwordCaption) + "\n" + extensionTitle + ": " + mismatch + "\n" + extensionTitle + ": " +
                  mismatch + "\n" + extensionTitle + ": " + Synched("aberg") + "\n",
              Shown()) << "one user: no summary";
    EXPECT_TRUE(EventLogged(Synched("aberg")));
    Items person = ReadDocument("names.vdb", annaId);
    EXPECT_EQ("aberg", Value(person, "NetUserName"));
    EXPECT_EQ((Texts{"Anna Berg/Acme", "Anna Berg"}), person["FullName"]);
    EXPECT_TRUE(IsDigestText(Value(person, "HTTPPassword"))) << Value(person, "HTTPPassword");
    EXPECT_TRUE(NtPasswordIs("aberg", "New-pass1"));
}

TEST_F(UserSynch, APasswordNtRefusesLeavesThePersonAsItWas)
{
    /* Longer than the password typed, no longer than the present one. */
    USER_MODALS_INFO_1001 minimum = {9};
    ASSERT_EQ((DWORD)NERR_Success, NetUserModalsSet(nullptr, 1001, reinterpret_cast<LPBYTE>(&minimum), nullptr));
    ExpectDialog(passwordCaption, [](DialogView &dialog) { EnterPassword(dialog, "short1", "short1"); });
    std::string shown;
    ExpectDialog(extensionTitle, [&shown](DialogView &box) {
        shown = box.BoxText();
        EXPECT_EQ((UINT)MB_ICONSTOP, box.BoxIcon());
        box.Click(IDOK);
    });
    Synchronise(CommonPassword | Synching, {anna});

    const std::string failed = "NT user aberg could not be synchronized with Corvel.  Corvel returned this error:  ";
    EXPECT_EQ(failed, shown.substr(0, failed.size()));
    Items person = ReadDocument("names.vdb", annaId);
    EXPECT_EQ("(absent)", Value(person, "NetUserName"));
    EXPECT_EQ("(absent)", Value(person, "HTTPPassword"));
    EXPECT_TRUE(NtPasswordIs("aberg", oldPassword));
}

/* The client's text for the NT failure has no place for a name: the log
 * entry of the failed password must still say whose it was. */
TEST_F(UserSynch, APasswordForAnAccountNtDoesNotHaveIsLoggedWithItsAccount)
{
    const HostAccount lucja{L"łucja", UME_ACCOUNT_USER, L"Łucja Wójcik", L""};
    CVNOTEID lucjaId = AddPerson({{"FullName", {"Łucja Wójcik/Acme"}}, {"ShortName", {"łucja"}}});
    ExpectDialog(passwordCaption, [](DialogView &dialog) { EnterPassword(dialog, "New-pass1", "New-pass1"); });
    ExpectBox(extensionTitle, IDOK);
    Synchronise(CommonPassword | Synching, {lucja});

    const std::string refused = "The Windows NT user does not exist";
    EXPECT_EQ(std::string(passwordCaption) + "\n" + extensionTitle + ": NT user łucja could not be synchronized with " +
                  "Corvel.  Corvel returned this error:  " + refused + ".\n",
              Shown());
    EXPECT_TRUE(EventLogged(refused + ": 'łucja'"));
    EXPECT_EQ("(absent)", Value(ReadDocument("names.vdb", lucjaId), "HTTPPassword"));
}

/* A directory the identity may only read cannot take the password, so NT
 * does not either: the two stay as they were and the failure says why. */
TEST_F(UserSynch, APasswordCorvelCannotSaveLeavesNtAsItWas)
{
    CVDBHANDLE db = 0;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
    ASSERT_EQ(0, SetAccessEntry(db, "Admin User/Acme", CV_ACCESS_READER, 0));
    CloseDatabase(db);
    ExpectDialog(passwordCaption, [](DialogView &dialog) { EnterPassword(dialog, "New-pass1", "New-pass1"); });
    std::string shown;
    ExpectDialog(extensionTitle, [&shown](DialogView &box) {
        shown = box.BoxText();
        box.Click(IDOK);
    });
    Synchronise(CommonPassword | Synching, {anna});

    char reason[256] = "";
    LoadMessageText(nullptr, CVERR_NO_WRITE_ACCESS, reason, sizeof reason);
    EXPECT_EQ("NT user aberg could not be synchronized with Corvel.  Corvel returned this error:  " +
                  std::string(reason) + ".",
              shown);
    EXPECT_TRUE(NtPasswordIs("aberg", oldPassword));
    EXPECT_EQ("(absent)", Value(ReadDocument("names.vdb", annaId), "HTTPPassword"));
}

/* A namesake who carries another NT account is never synchronised unasked:
 * with boxes the administrator is offered the person, when the results are
 * only logged the account is left alone and counted as an error. */
TEST_F(UserSynch, ANamesakeOfAnotherAccountIsOfferedOrLeftAlone)
{
    const HostAccount namesake{L"jgross2", UME_ACCOUNT_USER, L"Jürgen Groß", L""};
    const std::string noCertainMatch = "NT user 'jgross2' could not be deleted or synchronized in Corvel.  A certain "
                                       "match could not be found in the Keldan Directory.";
    const std::string rejected =
        "NT User 'jgross2' could not be synched with Corvel; the user could not be found in the Keldan Directory.";
    struct Case {
        const char *row;
        std::vector<HostAccount> users;
        int choice; /* in the choice dialog: -1 cancel, -2 no dialog */
        std::string netUserName, logged;
    } cases[] = {
        {"logged only: left alone", {namesake, cara}, -2, "jgross", noCertainMatch},
        {"shown: offered and declined", {namesake}, -1, "jgross", rejected},
        {"shown: offered and taken", {namesake}, 0, "jgross2", Synched("jgross2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        CVNOTEID jurgen = AddPerson({{"FullName", {"Jürgen Groß/Acme"}}, {"ShortName", {"jgross"}},
                                     {"NetUserName", {"jgross"}}});
        if (c.choice != -2) {
            ExpectDialog("Choose a User Name", [&c](DialogView &dialog) {
                EXPECT_EQ("Jürgen Groß", dialog.Text(4291));
                if (c.choice < 0) {
                    dialog.Click(IDC_DIALOG_CANCEL);
                    return;
                }
                dialog.Select(4292, c.choice);
                dialog.Click(IDC_DIALOG_OK);
            });
        }
        ExpectBox(extensionTitle, IDOK);
        Synchronise(Synching, c.users);
        EXPECT_EQ(c.netUserName, Value(ReadDocument("names.vdb", jurgen), "NetUserName"));
        EXPECT_TRUE(EventLogged(c.logged));
        if (c.choice == -2) {
            EXPECT_EQ(std::string(extensionTitle) + ": " + Summary(1, 1) + "\n", Shown());
        }
    }
}

TEST_F(UserSynch, SeveralUsersWithoutPasswordsAreLoggedAndSummarised)
{
    ExpectBox(extensionTitle, IDOK);
    Synchronise(Synching, {anna, cara, nobody});

    EXPECT_EQ(std::string(extensionTitle) + ": " + Summary(2, 1) + "\n", Shown());
    EXPECT_TRUE(EventLogged(Summary(2, 1)));
    EXPECT_TRUE(EventLogged(Synched("aberg")));
    EXPECT_TRUE(EventLogged(Synched("cdorn")));
    EXPECT_TRUE(EventLogged("NT User 'No Body' could not be synched with Corvel; the user could not be found in the Keldan "
                       "Directory."));
    Items annaNow = ReadDocument("names.vdb", annaId), caraNow = ReadDocument("names.vdb", caraId);
    EXPECT_EQ("aberg", Value(annaNow, "NetUserName"));
    EXPECT_EQ("cdorn", Value(caraNow, "NetUserName"));
    EXPECT_EQ((Texts{"Cara Dorn/Acme", "cdorn"}), caraNow["FullName"]) << "the account name stands for no full name";
    EXPECT_EQ("(absent)", Value(annaNow, "HTTPPassword"));
    EXPECT_TRUE(NtPasswordIs("aberg", oldPassword));
}

TEST_F(UserSynch, CancellingOnePasswordAsksAboutTheRest)
{
    struct Case {
        const char *row;
        int answer;
        bool caraPassword; /* Cara's password is asked and set (empty), her result shown */
    } cases[] = {
        {"Yes: no more passwords", IDYES, false},
        {"No: the next password is asked", IDNO, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        ExpectDialog(passwordCaption, [](DialogView &dialog) { dialog.Click(IDC_DIALOG_CANCEL); });
        ExpectBox(extensionTitle, c.answer);
        /* Two empty fields agree: the empty password is set. */
        if (c.caraPassword) {
            ExpectDialog(passwordCaption, [](DialogView &dialog) { dialog.Click(IDC_DIALOG_OK); });
            ExpectBox(extensionTitle, IDOK);
        }
        ExpectBox(extensionTitle, IDOK);
        Synchronise(AllOperations, {anna, cara});

        EXPECT_EQ(std::string(passwordCaption) + "\n" + extensionTitle + ": " + CancelRest(1) + "\n" +
                      (c.caraPassword ? std::string(passwordCaption) + "\n" + extensionTitle + ": " + Synched("cdorn") + "\n"
                                      : "") +
                      extensionTitle + ": " + Summary(2, 0) + "\n",
                  Shown())
            << "without passwords the later results are only logged";
        EXPECT_TRUE(EventLogged(Synched("cdorn")));
        Items annaNow = ReadDocument("names.vdb", annaId), caraNow = ReadDocument("names.vdb", caraId);
        EXPECT_EQ("aberg", Value(annaNow, "NetUserName")) << "the names are saved without the password";
        EXPECT_EQ("(absent)", Value(annaNow, "HTTPPassword"));
        EXPECT_TRUE(NtPasswordIs("aberg", oldPassword));
        EXPECT_EQ("cdorn", Value(caraNow, "NetUserName"));
        EXPECT_EQ(c.caraPassword, IsDigestText(Value(caraNow, "HTTPPassword")));
        EXPECT_TRUE(NtPasswordIs("cdorn", c.caraPassword ? "" : oldPassword));
    }
}

/* A cancelled password still saves the names; a directory that refuses the
 * save makes that user an attempt with errors, reported as such. */
TEST_F(UserSynch, NamesThatCannotBeSavedAfterACancelledPasswordAreAFailure)
{
    CVDBHANDLE db = 0;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
    ASSERT_EQ(0, SetAccessEntry(db, "Admin User/Acme", CV_ACCESS_READER, 0));
    CloseDatabase(db);
    Texts failures;
    for (int i = 0; i < 2; ++i) {
        ExpectDialog(passwordCaption, [](DialogView &dialog) { dialog.Click(IDC_DIALOG_CANCEL); });
        ExpectDialog(extensionTitle, [&failures](DialogView &box) {
            failures.push_back(box.BoxText());
            box.Click(IDOK);
        });
    }
    ExpectBox(extensionTitle, IDOK);
    Synchronise(AllOperations, {anna, cara});

    ASSERT_EQ(2u, failures.size());
    const std::string failed = " could not be synchronized with Corvel.  Corvel returned this error:  ";
    EXPECT_EQ("NT user aberg" + failed, failures[0].substr(0, 13 + failed.size()));
    EXPECT_EQ("NT user cdorn" + failed, failures[1].substr(0, 13 + failed.size()));
    EXPECT_EQ(std::string(extensionTitle) + ": " + Summary(0, 2), ShownDialogs().back().caption + ": " + ShownDialogs().back().text);
    EXPECT_EQ("(absent)", Value(ReadDocument("names.vdb", annaId), "NetUserName"));
    EXPECT_EQ("old", Value(ReadDocument("names.vdb", caraId), "NetUserName"));
}

TEST_F(UserSynch, AHostThatCannotNameTheUserStopsTheCommand)
{
    host.CannotAnswer(UM_GETUSERSEL);
    ExpectBox(extensionTitle, IDOK);
    ExpectBox(extensionTitle, IDOK);
    Synchronise(Synching, {anna, cara});
    EXPECT_EQ(std::string(extensionTitle) +
                  ": Name information could not be retrieved for one of the NT users or groups selected.\n" +
                  extensionTitle + ": " + Summary(0, 1) + "\n",
              Shown());
    EXPECT_EQ("(absent)", Value(ReadDocument("names.vdb", annaId), "NetUserName"));
}

TEST_F(UserSynch, WithoutAccessToTheDirectoryNothingIsWritten)
{
    CVDBHANDLE db = 0;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
    ASSERT_EQ(0, SetAccessEntry(db, "Admin User/Acme", CV_ACCESS_NONE, 0));
    CloseDatabase(db);
    Synchronise(AllOperations, {anna, cara});
    EXPECT_EQ("", Shown()) << "no password is asked for";
    EXPECT_TRUE(EventLogged("The current Corvel user does not have access to the Keldan Directory.  You can switch "
                            "IDs to gain access in the 'Corvel Registration Setup' dialog."));
    EXPECT_TRUE(NtPasswordIs("aberg", oldPassword));
}

} // namespace
