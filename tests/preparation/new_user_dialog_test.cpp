/* The new user information dialog over the test host: what it shows for
 * each kind of user, how the password part follows its check boxes, the
 * checks of OK and what the per-user block holds afterwards. */
#include <string>
#include <vector>

#include "session_fixture.h"

#include "register/new_user_dialog.h"
#include "register/preparation.h"
#include "res/ids_new_user_info.h"

using namespace harness;

namespace {

const char kCaption[] = "Enter Corvel User Information";
const char kRegistrationTitle[] = "Corvel User Registration Error";
const char kMismatch[] =
    "The confirmation password you supplied did not match.  The password confirmation check is case sensitive.";

const WORD kInternetOnly = 0x2, kSetInternetPassword = 0x4, kCommonPassword = 0x8;
const WORD kIdInDirectory = 0x0200;

LRESULT Limit(const DialogView &dialog, int id)
{
    return SendDlgItemMessageA(dialog.window, id, EM_GETLIMITTEXT, 0, 0);
}

RECT WindowRect(const DialogView &dialog)
{
    RECT rect = {};
    GetWindowRect(dialog.window, &rect);
    return rect;
}

/* Every control of the internet password part, with its visibility. */
std::string InternetPart(const DialogView &dialog)
{
    std::string shown;
    for (int id : {IDC_NEWUSER_INTERNET_MAIL_NOTE, IDC_NEWUSER_INTERNET_PASSWORD_NOTE,
                   IDC_NEWUSER_INTERNET_PASSWORD_LABEL, IDC_NEWUSER_INTERNET_PASSWORD,
                   IDC_NEWUSER_INTERNET_CONFIRMATION_LABEL, IDC_NEWUSER_INTERNET_CONFIRMATION})
        shown += dialog.Visible(id) ? '1' : '0';
    return shown;
}

class NewUserDialog : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        PerUserBlock &u = Settings().user;
        CopyField(u.accountName, "jdoe");
        CopyField(u.firstName, "John");
        CopyField(u.lastName, "Doe");
        CopyField(Settings().internetDomain, "acme.com");
    }
    /* Typing each password twice and OK. */
    static void TypePasswords(DialogView &dialog, const std::string &password, const std::string &confirmation)
    {
        dialog.Type(IDC_NEWUSER_PASSWORD, password);
        dialog.Type(IDC_NEWUSER_CONFIRMATION, confirmation);
    }
    std::vector<std::string> refusals;
    /* The next n refusals are read into refusals and closed. */
    void ExpectRefusals(int n)
    {
        for (int i = 0; i < n; ++i)
            ExpectDialog(kRegistrationTitle, [this](DialogView &box) {
                refusals.push_back(box.BoxText());
                box.Click(IDOK);
            });
    }
};

TEST_F(NewUserDialog, AnInternetOnlyUserHasOnePasswordThatServesForBoth)
{
    Settings().user.userFlags = kInternetOnly | kSetInternetPassword;
    Settings().user.mailTypeIndex = 1;
    std::string label, part;
    bool notice = false, internetCheckEnabled = true;
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        label = dialog.Text(IDC_NEWUSER_PASSWORD_LABEL);
        notice = dialog.Visible(IDC_NEWUSER_INTERNET_ONLY_NOTE);
        internetCheckEnabled = dialog.Enabled(IDC_NEWUSER_SET_INTERNET_PASSWORD);
        part = InternetPart(dialog);
        TypePasswords(dialog, "Web-pw-1", "Web-pw-1");
        dialog.Click(IDC_NEWUSER_OK);
    });
    EXPECT_EQ(0u, ShowNewUserInfoDialog());
    EXPECT_EQ("In&ternet password for jdoe:", label);
    EXPECT_TRUE(notice);
    EXPECT_FALSE(internetCheckEnabled);
    EXPECT_EQ("000000", part);
    EXPECT_STREQ("Web-pw-1", Settings().user.userPassword);
    EXPECT_STREQ("Web-pw-1", Settings().user.internetPassword);
    EXPECT_STREQ("", Settings().passwordConfirmation) << "confirmations are not kept";
}

TEST_F(NewUserDialog, OtherInternetMailShowsTheForwardingAddressAndTheInternetPassword)
{
    Settings().mailType = 1;
    Settings().user.mailTypeIndex = 1;
    std::string forwardingLabel, part;
    bool forwarding = false, address = true, internetCheckEnabled = true;
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        forwardingLabel = dialog.Text(IDC_NEWUSER_FORWARDING_LABEL);
        forwarding = dialog.Visible(IDC_NEWUSER_FORWARDING);
        address = dialog.Visible(IDC_NEWUSER_ADDRESS);
        internetCheckEnabled = dialog.Enabled(IDC_NEWUSER_SET_INTERNET_PASSWORD);
        part = InternetPart(dialog);
        dialog.Click(IDC_NEWUSER_CANCEL);
    });
    EXPECT_EQ(1u, ShowNewUserInfoDialog());
    EXPECT_EQ("&Internet forwarding address:", forwardingLabel);
    EXPECT_TRUE(forwarding);
    EXPECT_FALSE(address);
    EXPECT_FALSE(internetCheckEnabled);
    EXPECT_EQ("101111", part) << "the internet mail notice, not the password notice";
}

TEST_F(NewUserDialog, TheCommonPasswordCutsTheDialogShortAndNarrowsThePasswords)
{
    Settings().user.userFlags = kSetInternetPassword;
    struct Seen {
        std::string label, part;
        LRESULT limit;
        RECT rect;
    } open = {}, common = {}, separate = {};
    auto read = [](DialogView &dialog, Seen &seen) {
        seen.label = dialog.Text(IDC_NEWUSER_PASSWORD_LABEL);
        seen.part = InternetPart(dialog);
        seen.limit = Limit(dialog, IDC_NEWUSER_CONFIRMATION);
        seen.rect = WindowRect(dialog);
    };
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        read(dialog, open);
        dialog.Check(IDC_NEWUSER_COMMON_PASSWORD, true);
        read(dialog, common);
        dialog.Check(IDC_NEWUSER_COMMON_PASSWORD, false);
        read(dialog, separate);
        dialog.Click(IDC_NEWUSER_CANCEL);
    });
    ShowNewUserInfoDialog();

    EXPECT_EQ("Corvel &password for jdoe:", open.label);
    EXPECT_EQ("011111", open.part);
    EXPECT_EQ(64, open.limit);
    EXPECT_EQ("Common &password for jdoe:", common.label);
    EXPECT_EQ("000000", common.part);
    EXPECT_EQ(14, common.limit);
    EXPECT_LT(common.rect.bottom - common.rect.top, open.rect.bottom - open.rect.top);
    EXPECT_EQ(open.rect.top, common.rect.top) << "the window keeps its place";
    EXPECT_EQ(open.rect.right - open.rect.left, common.rect.right - common.rect.left);
    EXPECT_EQ("Corvel &password for jdoe:", separate.label);
    EXPECT_EQ(64, separate.limit);
    EXPECT_EQ(open.rect.bottom, separate.rect.bottom) << "full height again";
    EXPECT_EQ(0, Settings().user.userFlags & kCommonPassword) << "Cancel stores no check box";
}

TEST_F(NewUserDialog, OkRefusesWhatTheRegistrationCannotTake)
{
    struct Case {
        const char *name;
        WORD userFlags;
        WORD options;
        const char *lastName;
        const char *password;
        bool checkCommonAfterTyping; /* the password is typed while the limit is 64 */
        const char *refusal;
    } cases[] = {
        {"no last name", 0, 0, "", "Pw-1", false,
         "No last name was provided for NT user 'jdoe'.  This user cannot be registered in Corvel until a valid last "
         "name is provided."},
        {"ID in the directory without password", 0, kIdInDirectory, "Doe", "", false,
         "You must supply a password for 'jdoe' in order to store the ID file in the Keldan Directory."},
        {"internet only without password", kInternetOnly, 0, "Doe", "", false,
         "You must supply an internet password for 'jdoe' in order to register this user for POP/IMAP or other "
         "internet mail."},
        {"common password under the NT minimum", kCommonPassword, 0, "Doe", "Pw-4567", false,
         "The password entered for user 'jdoe' is too short.  The minimum NT password length is 8."},
        {"common password of 15", 0, 0, "Doe", "Pw-456789012345", true,
         "The password for user 'jdoe' is invalid.  Common NT/Corvel passwords may not exceed 14 characters."},
    };
    Settings().minPasswordLength = 8;
    for (const Case &c : cases) {
        PerUserBlock &u = Settings().user;
        u.userFlags = c.userFlags;
        u.registrationOptionsSnapshot = c.options;
        CopyField(u.lastName, c.lastName);
        refusals.clear();
        ExpectRefusals(1);
        bool stayed = false;
        ExpectDialog(kCaption, [&](DialogView &dialog) {
            TypePasswords(dialog, c.password, c.password);
            if (c.checkCommonAfterTyping)
                dialog.Check(IDC_NEWUSER_COMMON_PASSWORD, true);
            dialog.Click(IDC_NEWUSER_OK);
            stayed = IsWindow(dialog.window) != FALSE;
            dialog.Click(IDC_NEWUSER_CANCEL);
        });
        ShowNewUserInfoDialog();
        ASSERT_EQ(1u, refusals.size()) << c.name;
        EXPECT_EQ(c.refusal, refusals[0]) << c.name;
        EXPECT_TRUE(stayed) << c.name;
    }
    /* Exactly 14 characters of a common password are taken. */
    CopyField(Settings().user.lastName, "Doe");
    Settings().user.userFlags = kCommonPassword;
    ExpectDialog(kCaption, [](DialogView &dialog) {
        TypePasswords(dialog, "Pw-45678901234", "Pw-45678901234");
        dialog.Click(IDC_NEWUSER_OK);
    });
    EXPECT_EQ(0u, ShowNewUserInfoDialog());
    EXPECT_STREQ("Pw-45678901234", Settings().user.userPassword);
}

TEST_F(NewUserDialog, AWrongInternetConfirmationMakesBothConfirmationsTypedAgain)
{
    Settings().user.userFlags = kSetInternetPassword;
    ExpectRefusals(2);
    std::string afterFirst, afterSecond;
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        TypePasswords(dialog, "Corvel-1", "Corvel-1");
        dialog.Type(IDC_NEWUSER_INTERNET_PASSWORD, "Web-pw-1");
        dialog.Type(IDC_NEWUSER_INTERNET_CONFIRMATION, "web-pw-1"); /* letter case counts */
        dialog.Click(IDC_NEWUSER_OK);
        afterFirst = dialog.Text(IDC_NEWUSER_CONFIRMATION) + "|" + dialog.Text(IDC_NEWUSER_INTERNET_CONFIRMATION);
        dialog.Type(IDC_NEWUSER_INTERNET_CONFIRMATION, "Web-pw-1");
        dialog.Click(IDC_NEWUSER_OK); /* the password confirmation is still missing */
        afterSecond = dialog.Text(IDC_NEWUSER_CONFIRMATION);
        dialog.Type(IDC_NEWUSER_CONFIRMATION, "Corvel-1");
        dialog.Type(IDC_NEWUSER_INTERNET_CONFIRMATION, "Web-pw-1");
        dialog.Click(IDC_NEWUSER_OK);
    });
    EXPECT_EQ(0u, ShowNewUserInfoDialog());
    EXPECT_EQ((std::vector<std::string>{kMismatch, kMismatch}), refusals);
    EXPECT_EQ("|", afterFirst);
    EXPECT_EQ("", afterSecond);
    EXPECT_STREQ("Corvel-1", Settings().user.userPassword);
    EXPECT_STREQ("Web-pw-1", Settings().user.internetPassword);
    bool logged = false;
    for (const EventEntry &entry : RecordedEvents())
        logged = logged || entry.text == kMismatch;
    EXPECT_TRUE(logged);
}

TEST_F(NewUserDialog, EveryEditTakesItsLimitInCharactersAndItsFieldKeepsThemAll)
{
    /* Two-byte letters up to each edit's limit: the field holds them all. */
    Settings().mailType = 4; /* "Other": the forwarding address is shown */
    PerUserBlock &u = Settings().user;
    const struct {
        const char *name;
        int id;
        LRESULT limit;
        const char *field;
    } edits[] = {
        {"first name", IDC_NEWUSER_FIRST_NAME, 100, u.firstName},
        {"middle name", IDC_NEWUSER_MIDDLE_NAME, 100, u.middleName},
        {"last name", IDC_NEWUSER_LAST_NAME, 100, u.lastName},
        {"org unit", IDC_NEWUSER_ORG_UNIT, 32, u.orgUnit},
        {"forwarding address", IDC_NEWUSER_FORWARDING, 355, u.forwardingAddress},
    };
    std::vector<LRESULT> limits;
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        for (const auto &edit : edits) {
            limits.push_back(Limit(dialog, edit.id));
            std::string letters;
            for (LRESULT i = 0; i < edit.limit; ++i)
                letters += "\xC5\xBC"; // "ż"
            dialog.Type(edit.id, letters);
        }
        dialog.Click(IDC_NEWUSER_CANCEL);
    });
    ShowNewUserInfoDialog();
    for (size_t i = 0; i < sizeof edits / sizeof edits[0]; ++i) {
        EXPECT_EQ(edits[i].limit, limits[i]) << edits[i].name;
        EXPECT_EQ(static_cast<size_t>(2 * edits[i].limit), strlen(edits[i].field)) << edits[i].name;
    }
}

TEST_F(NewUserDialog, CancelLeavesNoPasswordAndPreparationTakesItAsCancelled)
{
    Settings().user.userFlags = kSetInternetPassword;
    ExpectDialog(kCaption, [](DialogView &dialog) {
        TypePasswords(dialog, "Corvel-1", "Corvel-1");
        dialog.Type(IDC_NEWUSER_INTERNET_PASSWORD, "Web-pw-1");
        dialog.Type(IDC_NEWUSER_INTERNET_CONFIRMATION, "Web-pw-1");
        SendMessageA(dialog.window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(1u, ShowNewUserInfoDialog());
    for (const char *field : {Settings().user.userPassword, Settings().user.internetPassword,
                              Settings().passwordConfirmation, Settings().internetPasswordConfirmation})
        EXPECT_STREQ("", field);

    /* A template that cannot be loaded gives the system's error, which the
     * preparation treats as a cancellation. */
    extensionGlobals.resourceModule = GetModuleHandleA("kernel32.dll");
    EXPECT_NE(0u, ShowNewUserInfoDialog());
    SetStateBits(PromptForUserInfo);
    EXPECT_EQ(PREPARATION_CANCELLED, CheckUserInput(FALSE));
    extensionGlobals.resourceModule = GetModuleHandleA(nullptr);
}

} // namespace
