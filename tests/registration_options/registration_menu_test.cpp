// The registration option dialogs through menu commands 4, 5 and 8 of the
// real dravu.dll in the test host, against a real organisation: each command
// opens its dialog, what OK keeps is shown at the next opening, and
// internet-only registration grays the mail/ID command in the host's menu.
#include <extension_module.h>

#include <corvel.h>

#include <string>

#include "res/ids_choose_certifier.h"
#include "res/ids_mail_id_options.h"
#include "res/ids_policy_options.h"
#include "res/ids_registration_setup.h"

using namespace harness;

namespace {

// These captions pair a dialog with its handler: Command passes the caption to ExpectDialog, and
// the handler given with it drives the dialog that opens under that title.
const char kSetupCaption[] = "Corvel Registration Setup";
const char kMailCaption[] = "Corvel Mail/ID Registration Options";
const char kPolicyCaption[] = "Policy-based Registration Options";
const char kCertifierCaption[] = "Choose Corvel Certifier ID";
const DWORD kSetupCommand = 4, kMailCommand = 5, kPolicyCommand = 8;

// Builds one character per command from 1 to 8: its digit when the item can be chosen, a dash when
// it is grayed. With 3 and 5 to 8 grayed the result is "12-4----". An item that is not in the menu
// also gives a dash, because GetMenuState then returns a value with all bits set.
std::string MenuPicture(HMENU menu, DWORD delta) {
    std::string picture;
    for (UINT command = 1; command <= 8; ++command)
        picture += (GetMenuState(menu, delta + command, MF_BYCOMMAND) & MF_GRAYED) ? '-' : char('0' + command);
    return picture;
}

class RegistrationMenu : public ExtensionTest {
protected:
    // The feature mask is written to the registry before the menu is loaded, so it is already in
    // place when the extension starts. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void Start(DWORD features) {
        environment.BuildOrganisation();
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", features);
        ASSERT_EQ(0, LoadExtensionMenu());
    }
    // The first command starts the session, which asks for the
    // administrator's password.
    void Command(DWORD command, const char *caption, DialogHandler handler) {
        // The password dialog is expected once per test: gtest makes a new fixture object for each
        // test, so the flag starts as false again.
        if (!started) {
            started = true;
            ExpectSessionPassword();
        }
        ExpectDialog(caption, handler);
        // The handler runs inside this call. The tests read the locals their handlers captured by
        // reference as soon as Command returns.
        extension.UMEMenuAction(host.window, command);
    }
    bool started = false;
};

TEST_F(RegistrationMenu, EachCommandOpensItsDialog) {
    Start(0x04 | 0x40);
    struct Case {
        DWORD command;
        const char *caption;
        int ok, cancel;
        bool fetches;
    } cases[] = {
        {kMailCommand, kMailCaption, IDC_MAIL_OK, IDC_MAIL_CANCEL, false},
        {kSetupCommand, kSetupCaption, IDC_DIALOG_OK, IDC_DIALOG_CANCEL, true},
        {kPolicyCommand, kPolicyCaption, IDC_DIALOG_OK, IDC_DIALOG_CANCEL, true},
    };
    for (const Case &c : cases) {
        bool opened = false, listsIn = false;
        Command(c.command, c.caption, [&](DialogView &view) {
            opened = true;
            // The setup and policy dialogs read lists first, and an enabled OK is the sign that
            // they have arrived. Cancel then closes the dialog without keeping anything.
            listsIn = view.WaitEnabled(c.ok);
            view.Click(c.cancel);
        });
        EXPECT_TRUE(opened) << c.caption;
        EXPECT_TRUE(listsIn) << c.caption;
    }
}

TEST_F(RegistrationMenu, WhatOkKeepsIsShownAgainAndInternetOnlyGraysMailOptions) {
    Start(0x04);
    Command(kMailCommand, kMailCaption, [](DialogView &view) {
        view.Select(IDC_MAIL_TYPE, 2);
        view.Check(IDC_MAIL_CREATE_LATER, true);
        view.Type(IDC_MAIL_DIRECTORY, "mail\\staff\\");
        view.Click(IDC_MAIL_OK);
    });
    int type = -1;
    bool later = false;
    std::string directory;
    // The second opening only reads. The locals start with values that differ from the expected
    // ones, so a handler that never ran would fail the checks.
    Command(kMailCommand, kMailCaption, [&](DialogView &view) {
        type = view.Selection(IDC_MAIL_TYPE);
        later = view.Checked(IDC_MAIL_CREATE_LATER);
        directory = view.Text(IDC_MAIL_DIRECTORY);
        view.Click(IDC_MAIL_CANCEL);
    });
    EXPECT_EQ(2, type);
    EXPECT_TRUE(later);
    EXPECT_EQ("mail\\staff\\", directory);

    // The certifier is verified first in a new session.
    const std::string certifierPassword = environment.organisation.certifierPassword;
    ExpectDialog(kCertifierCaption, [certifierPassword](DialogView &view) {
        view.Type(IDC_CERTIFIER_PASSWORD, certifierPassword);
        view.Click(IDC_CERTIFIER_OK);
    });
    bool passwordForced = false;
    Command(kSetupCommand, kSetupCaption, [&](DialogView &view) {
        ASSERT_TRUE(view.WaitEnabled(IDC_DIALOG_OK)) << "the lists never came";
        // Checked and disabled together mean that the dialog forces the password. This has to be
        // read before internet-only is checked below, since that choice forces the same box.
        passwordForced = view.Checked(IDC_SETUP_INTERNET_PASSWORD) && !view.Enabled(IDC_SETUP_INTERNET_PASSWORD);
        view.Check(IDC_SETUP_INTERNET_ONLY, true);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_TRUE(passwordForced) << "POP users get an internet password";
    extension.UMEInitializeMenu();
    EXPECT_EQ("12-4----", MenuPicture(menu, menuDelta)) << "5 grayed; deletion options and Register Now have nothing to do";
    // A dialog that was shown with message text counts as a failure here, whichever command
    // brought it up.
    for (const ShownDialog &dialog : ShownDialogs())
        EXPECT_TRUE(dialog.text.empty()) << "no message: " << dialog.text;
}

} // namespace
