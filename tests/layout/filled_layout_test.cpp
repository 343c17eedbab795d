// The dialogs as the extension fills them pass the layout rules too: with a
// long account name, a long path with an ampersand in it, and in each state
// that shows or hides a part of the dialog.
#include "options_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "layout_check.h"

#include "options/deletion_options.h"
#include "options/mail_id_options.h"
#include "options/policy_options.h"
#include "options/registration_setup.h"
#include "options/synch_options.h"
#include "register/new_user_dialog.h"
#include "sync/user_synch.h"
#include "res/ids_mail_id_options.h"
#include "res/ids_new_user_info.h"
#include "res/ids_registration_setup.h"
#include "res/ids_synch_passwords.h"

using namespace harness;
using namespace options_tests;

namespace {

// 18 characters without a space, so a label has no place to break the line inside the name.
const char kLongAccount[] = "kristinavanderberg";
// Windows controls treat a single '&' in their text as a mnemonic mark, so this path tests the
// escaping as well as the width.
const char kLongIdPath[] = "C:\\Corvel & Co\\organisation data\\registration\\ids\\people";

// Opens dialogs with prepared settings and collects what the layout check finds. Each test fills
// Settings() first, because the dialog reads its contents from there when it is launched.
class FilledLayout : public OptionsTest {
protected:
    // Opens a dialog through its launcher; the handler may change its state
    // first, then the layout is checked and the dialog cancelled.
    std::vector<std::string> Check(const char *caption, std::function<void()> launch,
                                   std::function<void(DialogView &)> prepare = nullptr, bool waitForLists = false) {
        // The handler runs while launch() is under way and writes here by reference, so the list
        // must outlive the dialog. An empty result means that no fault was found.
        std::vector<std::string> faults;
        ExpectDialog(caption, [&](DialogView &view) {
            if (waitForLists) {
                ASSERT_TRUE(WaitForLists());
            }
            // The prepare step runs after the wait for the lists and before the layout check, so
            // the check sees the state that it leaves. A null function means the dialog is checked
            // as it opened.
            if (prepare) prepare(view);
            faults = layout::CheckLayout(view.window);
            // Cancel closes the dialog, which lets launch() return. This has to come last, since
            // the window is gone afterwards.
            SendMessageA(view.window, WM_COMMAND, IDCANCEL, 0);
        });
        launch();
        return faults;
    }
    // Fills in the names and the domain only. Flags, mail type and policy fields are left for the
    // test to set.
    void PrepareLongUser() {
        PerUserBlock &u = Settings().user;
        CopyField(u.accountName, kLongAccount);
        CopyField(u.firstName, "Kristina");
        CopyField(u.lastName, "Vanderberg");
        CopyField(Settings().internetDomain, "example.com");
    }
};

TEST_F(FilledLayout, OptionDialogs) {
    // Set once before the table, so it holds for every row, not just for the one named after the
    // path.
    CopyField(Settings().idFileDirectory, kLongIdPath);
    struct Case {
        const char *name;
        const char *caption;
        std::function<void()> launch;
        std::function<void(DialogView &)> prepare;
        bool waitForLists;
    } cases[] = {
        {"registration setup", "Corvel Registration Setup", [] { ShowRegistrationSetup(); }, nullptr, true},
        {"registration setup, internet only", "Corvel Registration Setup", [] { ShowRegistrationSetup(); },
         [](DialogView &view) { view.Check(IDC_SETUP_INTERNET_ONLY, true); }, true},
        // Mail without internet addresses hides the address section.
        {"registration setup, no addresses", "Corvel Registration Setup",
         [this] {
             // The mail type must be in place before the dialog opens and goes back to 0 after it
             // closes, so that the rows that follow start from the ordinary type.
             Settings().mailType = 4;
             ShowRegistrationSetup();
             Settings().mailType = 0;
         },
         nullptr, true},
        {"registration setup, no addresses, internet only", "Corvel Registration Setup",
         [this] {
             Settings().mailType = 4;
             ShowRegistrationSetup();
             Settings().mailType = 0;
         },
         [](DialogView &view) {
             // Ticking and clearing the box again must end in a proper layout too, with the
             // address section still hidden.
             view.Check(IDC_SETUP_INTERNET_ONLY, true);
             view.Check(IDC_SETUP_INTERNET_ONLY, false);
         },
         true},
        {"mail and ID options, long ID path", "Corvel Mail/ID Registration Options",
         [this] { ShowMailOptions(host.window); }, nullptr, false},
        {"mail and ID options, mail without a mail file", "Corvel Mail/ID Registration Options",
         [this] { ShowMailOptions(host.window); },
         [](DialogView &view) {
             // Other, then Corvel again: the controls come back to their places.
             view.Select(IDC_MAIL_TYPE, 4);
             // Check looks only at the state in which prepare leaves the dialog, so this
             // intermediate state needs its own check here.
             std::vector<std::string> other = layout::CheckLayout(view.window);
             EXPECT_TRUE(other.empty()) << "mail type Other" << layout::Describe(other);
             view.Select(IDC_MAIL_TYPE, 0);
         },
         false},
        {"policy options", "Policy-based Registration Options", [] { ShowPolicyOptions(); }, nullptr, true},
        {"deletion options", "Corvel Deletion and User Synch Options", [] { ShowDeletionOptionsDialog(); }, nullptr,
         false},
        {"synch options", "Enable Corvel Synchronization Options", [] { ShowSynchOptions(); }, nullptr, false},
    };
    for (const Case &c : cases) {
        // The dialogs open one after another in this process, and a row with faults does not stop
        // the rest. The row's name in the message tells which state failed.
        std::vector<std::string> faults = Check(c.caption, c.launch, c.prepare, c.waitForLists);
        EXPECT_TRUE(faults.empty()) << c.name << layout::Describe(faults);
    }
}

// Every state of the new user dialog for a long account name: the password
// prompts keep the name, and the rows that show close up.
TEST_F(FilledLayout, NewUserDialogInEachState) {
    // Bits that combine in userFlags: the "internet only" row sets 0x2 | 0x4 = 0x6, so it also
    // takes part in the check of the internet password prompt.
    const WORD internetOnly = 0x2, setInternetPassword = 0x4, commonPassword = 0x8;
    struct Case {
        const char *name;
        WORD userFlags;
        // The first goes into the shared settings, the second into the user's own block. The
        // "internet only" row sets just the index, while "other internet mail" sets both.
        WORD mailType, mailTypeIndex;
        DWORD policyMode;
        const char *account;
        const char *shown; // the account name as the prompts show it
    } cases[] = {
        {"common password", commonPassword, 0, 0, 0, kLongAccount, kLongAccount},
        {"Corvel password", 0, 0, 0, 0, kLongAccount, kLongAccount},
        {"internet password", setInternetPassword, 0, 0, 0, kLongAccount, kLongAccount},
        {"internet only", internetOnly | setInternetPassword, 0, 1, 0, kLongAccount, kLongAccount},
        {"other internet mail", 0, 1, 1, 0, kLongAccount, kLongAccount},
        {"policy", commonPassword, 0, 0, 1, kLongAccount, kLongAccount},
        // An '&' in the name shows as itself and marks no second mnemonic.
        {"ampersand in the name", setInternetPassword, 0, 0, 0, "smith&wesson", "smith&&wesson"},
    };
    for (const Case &c : cases) {
        // Resets the names for each row. The row's own account has to be copied after it, because
        // this call writes the long name.
        PrepareLongUser();
        CopyField(Settings().user.accountName, c.account);
        PerUserBlock &u = Settings().user;
        u.userFlags = c.userFlags;
        u.mailTypeIndex = c.mailTypeIndex;
        u.policyModeSnapshot = c.policyMode;
        // Both policy names are filled in every row, although only the "policy" row turns the mode
        // on.
        CopyField(u.policyCertifierName, "Sales & Support/Acme");
        CopyField(u.explicitPolicy, "Contractors/Acme");
        Settings().mailType = c.mailType;
        std::string label, password;
        std::vector<std::string> faults = Check("Enter Corvel User Information", [] { ShowNewUserInfoDialog(); },
                                                [&](DialogView &view) {
                                                    // The labels are read while the dialog is open,
                                                    // because the window no longer exists once Check
                                                    // returns.
                                                    label = view.Text(IDC_NEWUSER_PASSWORD_LABEL);
                                                    password = view.Text(IDC_NEWUSER_INTERNET_PASSWORD_LABEL);
                                                });
        EXPECT_TRUE(faults.empty()) << c.name << layout::Describe(faults);
        // The raw label text is compared, so "smith&wesson" must appear there as "smith&&wesson",
        // which Windows draws with one '&'.
        EXPECT_NE(std::string::npos, label.find(c.shown)) << c.name << ": " << label;
        // The second prompt is tested only in rows that set this flag: "internet password",
        // "internet only" and "ampersand in the name".
        if (c.userFlags & setInternetPassword) {
            EXPECT_NE(std::string::npos, password.find(c.shown)) << c.name << ": " << password;
        }
    }
}

// The common password prompt of the user synchronisation names the account.
TEST_F(FilledLayout, SynchPasswordPromptKeepsTheAccountName) {
    struct Case {
        const char *account;
        const char *shown;
    } const cases[] = {{kLongAccount, kLongAccount}, {"smith&wesson", "smith&&wesson"}};
    for (const Case &c : cases) {
        // The account name is the only field this test sets; everything else in the settings stays
        // as the fixture provides it.
        CopyField(Settings().user.accountName, c.account);
        std::string label;
        std::vector<std::string> faults =
            Check("Enter Common NT/Corvel Internet Password", [] { ShowSynchPasswordDialog(); },
                  [&](DialogView &view) { label = view.Text(IDC_SYNCH_PASSWORD_LABEL); });
        EXPECT_TRUE(faults.empty()) << c.account << layout::Describe(faults);
        EXPECT_NE(std::string::npos, label.find(c.shown)) << label;
    }
}

} // namespace
