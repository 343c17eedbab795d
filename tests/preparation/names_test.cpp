/* Names in Polish, German, Japanese and Arabic, created in the test host and
 * registered through the real dravu.dll: every letter reaches the dialogs,
 * the directory, NT and the event log as the host gave it, whatever the
 * Windows code page, and limits stated in characters count characters. */
#include <extension_module.h>
#include <registration_checks.h>
#include <utf8_text.h>

#include <corvel.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/ids_choose_certifier.h"
#include "res/ids_new_user_info.h"
#include "res/ids_register.h"

using namespace harness;

namespace {

const char certifierCaption[] = "Choose Corvel Certifier ID";
const char newUserCaption[] = "Enter Corvel User Information";
const char runCaption[] = "Corvel User Registration";
const char registrationTitle[] = "Corvel User Registration Error";
const char oldNtPassword[] = "Old-pass1";

enum : DWORD { AllOperations = 0x01 };
enum : DWORD { PromptNever = 2 };

/* One NT user: the host's wide texts and what they are in UTF-8. */
struct NtUser {
    const wchar_t *account;
    const wchar_t *fullName;
    const char *accountText;
    const char *fullNameText;
    const char *first, *last; /* the full name split at its blank */
    const char *password;
};

const NtUser people[] = {
    {L"Ńowak", L"Jan Ńowak", u8"Ńowak", u8"Jan Ńowak", u8"Jan", u8"Ńowak", "Nowak-pw-1"},
    {L"lzolc", L"Łukasz Żółć", "lzolc", u8"Łukasz Żółć", u8"Łukasz", u8"Żółć", "Lukasz-pw-1"},
    {L"yamada", L"山田 太郎", "yamada", u8"山田 太郎", u8"山田", u8"太郎", "Yamada-pw-1"},
    {L"jörg", L"Jörg Müller", u8"jörg", u8"Jörg Müller", u8"Jörg", u8"Müller", "Joerg-pw-1"},
    {L"ali", L"علي حسن", "ali", u8"علي حسن", u8"علي", u8"حسن", "Ali-pw-1"},
};

std::string Repeat(const std::string &piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

std::wstring Wide(const std::string &text) { return WideFromUtf8(text); }

/* What the new user information dialog showed when it opened. */
struct NewUserSeen {
    std::string first, last, passwordLabel;
};

class Names : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", AllOperations);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", PromptNever);
        ASSERT_EQ(0, LoadExtensionMenu());
        ExpectSessionPassword();
        ExpectDialog(certifierCaption, [this](DialogView &dialog) {
            dialog.Type(IDC_CERTIFIER_ID, environment.dataDirectory + "\\cert.id");
            dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
            dialog.Click(IDC_CERTIFIER_OK);
        });
    }
    void TearDown() override
    {
        if (extension.module)
            extension.UMEUnloadMenu();
        ExtensionTest::TearDown();
        TerminateClient();
    }
    /* Answers the new user dialog with a common password; lastName, when
     * given, is typed over the parsed last name. */
    void ExpectNewUser(const std::string &password, NewUserSeen *seen, const std::string *lastName = nullptr)
    {
        ExpectDialog(newUserCaption, [password, seen, lastName](DialogView &dialog) {
            seen->first = dialog.Text(IDC_NEWUSER_FIRST_NAME);
            seen->last = dialog.Text(IDC_NEWUSER_LAST_NAME);
            seen->passwordLabel = dialog.Text(IDC_NEWUSER_PASSWORD_LABEL);
            if (lastName)
                dialog.Type(IDC_NEWUSER_LAST_NAME, *lastName);
            dialog.Type(IDC_NEWUSER_PASSWORD, password);
            dialog.Type(IDC_NEWUSER_CONFIRMATION, password);
            dialog.Click(IDC_NEWUSER_OK);
        });
    }
    void Create(const std::wstring &account, const std::wstring &fullName)
    {
        std::wstring name = account, full = fullName;
        UmeAccountRecord record = {};
        record.name = &name[0];
        record.fullName = &full[0];
        record.type = UME_ACCOUNT_USER;
        extension.UMECreateW(host.window, &record);
    }
    /* Runs the queue from the refresh's run dialog; returns its last texts. */
    std::string RunQueue()
    {
        std::string result;
        ExpectDialog(runCaption, [&result](DialogView &dialog) {
            dialog.Click(IDC_REGISTER_BEGIN);
            PumpUntil([&dialog] { return dialog.Visible(IDC_REGISTER_OK); });
            result = dialog.Text(IDC_REGISTER_STATUS) + dialog.Text(IDC_REGISTER_ERROR);
            dialog.Click(IDC_REGISTER_OK);
        });
        extension.UMERefresh(host.window);
        return result;
    }
    /* Creates each user in the host, checks what its dialog showed and its
     * NT password, registers them all in one run and checks the directory. */
    void RegisterEach(const NtUser *first, const NtUser *end)
    {
        for (const NtUser *user = first; user != end; ++user)
            AddNtUser(user->accountText, oldNtPassword);
        for (const NtUser *user = first; user != end; ++user) {
            SCOPED_TRACE(user->fullNameText);
            NewUserSeen seen;
            ExpectNewUser(user->password, &seen);
            Create(user->account, user->fullName);
            EXPECT_EQ(user->first, seen.first);
            EXPECT_EQ(user->last, seen.last);
            EXPECT_EQ(std::string("Common &password for ") + user->accountText + ":", seen.passwordLabel);
            EXPECT_TRUE(NtPasswordIs(user->accountText, user->password)) << "the account's own NT password is set";
        }
        /* One user is reported, in the dialog and the event log, by name. */
        const std::string done = end - first == 1
                                     ? std::string("NT user '") + first->fullNameText + "' registered successfully in Corvel!"
                                     : std::string("All NT users registered successfully in Corvel!");
        EXPECT_EQ(done, RunQueue()) << ShownSince(0);
        EXPECT_TRUE(EventLogged(done));
        for (const NtUser *user = first; user != end; ++user) {
            SCOPED_TRACE(user->fullNameText);
            EXPECT_EQ(std::vector<std::string>{user->accountText}, PersonValues(user->accountText, "NetUserName"));
            EXPECT_EQ(std::vector<std::string>{user->last}, PersonValues(user->accountText, "LastName"));
            EXPECT_EQ(std::vector<std::string>{user->first}, PersonValues(user->accountText, "FirstName"));
            const std::vector<std::string> fullNames = PersonValues(user->accountText, "FullName");
            ASSERT_FALSE(fullNames.empty());
            EXPECT_EQ(std::string("CN=") + user->fullNameText + "/O=Acme", fullNames[0]);
        }
    }
};

/* One person a test, so that each registration stays well inside the
 * watchdog on a busy machine. */
class EachName : public Names, public testing::WithParamInterface<size_t> {};

TEST_P(EachName, ArrivesWholeInTheDialogTheDirectoryAndNt)
{
    const NtUser &user = people[GetParam()];
    /* "Nowak" is what best-fit substitution makes of "Ńowak": another
     * person's account, whose password must stay as it is. */
    AddNtUser("Nowak", oldNtPassword);
    RegisterEach(&user, &user + 1);
    EXPECT_TRUE(NtPasswordIs("Nowak", oldNtPassword)) << "a namesake's password is never touched";
    EXPECT_TRUE(PersonValues("Nowak", "$$NoteID").empty());
}

std::string ScriptOf(const testing::TestParamInfo<size_t> &info)
{
    static const char *const scripts[] = {"PolishAccountName", "Polish", "Japanese", "GermanAccountName", "Arabic"};
    return scripts[info.param];
}

INSTANTIATE_TEST_SUITE_P(PolishGermanJapaneseArabic, EachName,
                         testing::Range<size_t>(0, sizeof people / sizeof people[0]), ScriptOf);

TEST_F(Names, AFailureIsLoggedWithTheNameAsItIs)
{
    const NtUser &ali = people[4];
    RegisterEach(&ali, &ali + 1);
    /* A second NT account with the same full name cannot be registered. */
    AddNtUser("ali2", oldNtPassword);
    NewUserSeen seen;
    ExpectNewUser("Ali-pw-2", &seen);
    Create(L"ali2", ali.fullName);
    RunQueue();
    const std::string failed = std::string("Corvel registration failed for ") + ali.fullNameText + ":  ";
    bool logged = false;
    for (const EventEntry &entry : RecordedEvents())
        logged = logged || entry.text.compare(0, failed.size(), failed) == 0;
    EXPECT_TRUE(logged) << "no event begins with \"" << failed << "\"";
}

TEST_F(Names, LimitsInCharactersCountCharacters)
{
    /* 59 characters of 117 bytes: within the 100 characters of a full name. */
    const std::string first = Repeat(u8"Ł", 29), last = Repeat(u8"Ż", 29);
    AddNtUser("long59", oldNtPassword);
    NewUserSeen seen;
    ExpectNewUser("Long-pw-59", &seen);
    Create(L"long59", Wide(first + " " + last));
    EXPECT_EQ(first, seen.first);
    EXPECT_EQ(last, seen.last);

    /* 101 characters are refused with the limit's own message. */
    std::string refused;
    ExpectDialog(registrationTitle, [&refused](DialogView &box) {
        refused = box.BoxText();
        box.Click(IDOK);
    });
    Create(L"long101", Wide(Repeat(u8"Ą", 50) + " " + Repeat(u8"Ę", 50)));
    EXPECT_EQ("The NT full name cannot exceed 100 characters for Corvel synchronization operations.", refused);

    /* A last name of 60 two-byte letters typed in the dialog is kept whole. */
    const std::string typed = Repeat(u8"ż", 60);
    AddNtUser("long60", oldNtPassword);
    ExpectNewUser("Long-pw-60", &seen, &typed);
    Create(L"long60", L"Anna Berg");

    EXPECT_EQ("All NT users registered successfully in Corvel!", RunQueue()) << ShownSince(0);
    EXPECT_EQ(std::vector<std::string>{last}, PersonValues("long59", "LastName"));
    EXPECT_EQ(std::vector<std::string>{typed}, PersonValues("long60", "LastName"));
    EXPECT_TRUE(PersonValues("long101", "$$NoteID").empty());
}

} // namespace
