// The deletion and synch options through the real dravu.dll in the test
// host: the server lists the administrator sees, what OK keeps (shown again
// at the next opening), and the servers that are refused.
#include <extension_module.h>

#include "combo_actions.h"

#include <corvel.h>

#include <string>
#include <vector>

#include "res/ids_admin_password.h"
#include "res/ids_other_options.h"

using namespace harness;
using namespace server_tests;

namespace {

// ExpectDialog is given these titles to tell which handler belongs to which window, so they have
// to follow the titles the extension uses.
const char kCaption[] = "Corvel Deletion and User Synch Options";
const char kPromptCaption[] = "Enter Corvel Password";
const char kExtensionTitle[] = "Corvel User Manager Extension";
const char kRegistrationTitle[] = "Corvel User Registration Error";
const DWORD kDeleteSynchCommand = 6;

// The tests choose servers by their position here: 0 is Local, 1 the organisation's own server by
// name, 2 the one that does not answer. The list shows short names, so the document for
// "CN=Srv2/O=Acme" appears as "Srv2/Acme".
const std::vector<std::string> kServers = {"Local", "Srv1/Acme", "Srv2/Acme"};

// What one opening of the dialog shows.
struct Shown {
    std::vector<std::string> deletionItems, synchItems;
    // -2 means not read yet. It differs from -1, which a combo box reports when its text matches
    // no chosen entry.
    int deletionSelection = -2, synchSelection = -2;
    std::string deletionText, synchText;
    std::string radios; // 4150, 4151, 4152: 'x' checked
};

// Must be called from a handler while the dialog is open. The result is a copy, so it can be
// compared after the dialog has closed.
Shown Read(const DialogView &view) {
    Shown shown;
    shown.deletionItems = view.ListItems(IDC_OTHER_DELETION_SERVER);
    shown.synchItems = view.ListItems(IDC_OTHER_SYNCH_SERVER);
    shown.deletionSelection = view.Selection(IDC_OTHER_DELETION_SERVER);
    shown.synchSelection = view.Selection(IDC_OTHER_SYNCH_SERVER);
    shown.deletionText = view.Text(IDC_OTHER_DELETION_SERVER);
    shown.synchText = view.Text(IDC_OTHER_SYNCH_SERVER);
    // The order of the IDs fixes the positions in the string: ".x." means that just the mail file
    // is deleted.
    for (int id : {IDC_OTHER_KEEP_MAIL_FILE, IDC_OTHER_DELETE_MAIL_FILE, IDC_OTHER_DELETE_REPLICAS})
        shown.radios += view.Checked(id) ? 'x' : '.';
    return shown;
}

// Every test starts with an organisation of two servers and the extension's menu loaded. Handlers
// are registered first and run when their dialog appears, so a test states what it expects before
// the click or command that brings it up.
class DeletionOptions : public ExtensionTest {
protected:
    void SetUp() override {
        ExtensionTest::SetUp();
        environment.BuildOrganisation();
        // The second server and the registry value are in place before the extension is loaded.
        AddServerDocument("CN=Srv2/O=Acme");
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", 0x01);
        ASSERT_EQ(0, LoadExtensionMenu());
    }
    // A second server in the organisation's directory. It is known but
    // does not answer.
    void AddServerDocument(const char *name) {
        // The client is started and ended within this function, so the extension begins its own
        // session later and asks for the password then.
        ASSERT_EQ(0, InitializeClient());
        CVDBHANDLE db = 0;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
        CVNOTEHANDLE note = 0;
        EXPECT_EQ(0, CreateDocument(db, &note));
        EXPECT_EQ(0, SetTextItem(note, "Form", "Server", CV_TEXT_TERMINATED));
        // The item holds the full name with its CN= and O= parts, not the short form the dialog
        // shows.
        EXPECT_EQ(0, SetTextItem(note, "ServerName", name, CV_TEXT_TERMINATED));
        EXPECT_EQ(0, UpdateDocument(note, 0));
        CloseDocument(note);
        CloseDatabase(db);
        TerminateClient();
    }
    // The first command starts the session, which asks for the
    // administrator's password.
    void ExpectSessionPrompt(bool answer = true) {
        // The prompt comes once in a session, so only the first call registers a handler. A test
        // that wants the prompt cancelled calls this with false before its first Open, and Open
        // then adds no second one.
        if (started)
            return;
        started = true;
        const std::string password = environment.organisation.adminPassword;
        // Password and answer are captured by value because the handler runs after this function
        // has returned.
        ExpectDialog(kPromptCaption, [password, answer](DialogView &dialog) {
            if (!answer) {
                dialog.Click(IDC_ADMIN_PASSWORD_CANCEL);
                return;
            }
            dialog.Type(IDC_ADMIN_PASSWORD_EDIT, password);
            dialog.Click(IDC_ADMIN_PASSWORD_OK);
        });
    }
    // Opens the dialog through the menu; handler works it.
    void Open(DialogHandler handler) {
        // The prompt is registered before the dialog because it appears first. UMEMenuAction
        // returns when the dialog has closed, so handlers may hold references to the test's local
        // variables.
        ExpectSessionPrompt();
        ExpectDialog(kCaption, handler);
        extension.UMEMenuAction(host.window, kDeleteSynchCommand);
    }
    // Shows what is stored without changing it, since the dialog is left with Cancel.
    Shown OpenAndCancel() {
        Shown shown;
        Open([&](DialogView &view) {
            shown = Read(view);
            view.Click(IDC_OTHER_CANCEL);
        });
        return shown;
    }
    // Expects a box with this title; its text lands in *text.
    void ExpectShown(const char *title, std::string *text) {
        // Only the pointer is kept, so the string it points to must still exist when the box
        // appears.
        ExpectDialog(title, [text](DialogView &box) {
            *text = box.BoxText();
            box.Click(IDOK);
        });
    }
    bool started = false;
};

TEST_F(DeletionOptions, FirstOpeningShowsTheServersWithLocalFirstAndKeepsTheMailFile) {
    Shown shown;
    std::string caption, labels;
    Open([&](DialogView &view) {
        shown = Read(view);
        caption = view.Caption();
        labels = view.Text(IDC_OTHER_KEEP_MAIL_FILE) + "|" + view.Text(IDC_OTHER_DELETE_MAIL_FILE) + "|" +
                 view.Text(IDC_OTHER_DELETE_REPLICAS);
        // Focus can be checked only while the dialog is open, so this stands in the handler.
        EXPECT_EQ(GetDlgItem(view.window, IDC_OTHER_OK), GetFocus());
        view.Click(IDC_OTHER_OK);
    });
    EXPECT_EQ(kCaption, caption);
    EXPECT_EQ(kServers, shown.deletionItems);
    EXPECT_EQ(kServers, shown.synchItems);
    EXPECT_EQ(0, shown.deletionSelection);
    EXPECT_EQ(0, shown.synchSelection);
    EXPECT_EQ("x..", shown.radios);
    // Each & marks the access key of its label, so the three must stay different letters: m, j and
    // a.
    EXPECT_EQ("Don't delete &mail file|Delete &just the mail file specified in the Person record|"
              "Delete mail file specified in Person record and &all replicas",
              labels);
    EXPECT_TRUE(RecordedBeeps().empty()) << "local servers need no warning";
}

// The cases build on each other: each starts from what the one before it stored, so their order
// matters and expected also lists the values a case leaves alone. The second case, for example,
// only types a synch server, yet expects "Srv1/Acme" from the first as the deletion server.
TEST_F(DeletionOptions, EachChoiceIsKeptAndShownAtTheNextOpening) {
    typedef void (*Action)(DialogView &);
    struct Case {
        const char *name;
        Action action;
        Shown expected; // at the next opening
    } cases[] = {
        {"the local server by name, just the mail file",
         [](DialogView &view) {
             // Entry 1 is the same machine as Local, but the choice is kept by name and comes back
             // as entry 1, not 0.
             ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 1);
             view.Check(IDC_OTHER_DELETE_MAIL_FILE, true);
         },
         {kServers, kServers, 1, 0, "Srv1/Acme", "Local", ".x."}},
        {"a name typed that is not in the list, all replicas",
         [](DialogView &view) {
             // "Srv1" is not an entry of the list, so it comes back as typed text with selection
             // -1.
             TypeInto(view, IDC_OTHER_SYNCH_SERVER, "Srv1");
             view.Check(IDC_OTHER_DELETE_REPLICAS, true);
         },
         {kServers, kServers, 1, -1, "Srv1/Acme", "Srv1", "..x"}},
        {"untouched: the typed server is checked again as typed", nullptr,
         {kServers, kServers, 1, -1, "Srv1/Acme", "Srv1", "..x"}},
        {"typing after choosing from the list makes the typed text count",
         [](DialogView &view) {
             ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 0);
             // The typed name differs from entry 1 only in case. At the next opening that entry is
             // selected and shown in the list's spelling.
             TypeInto(view, IDC_OTHER_DELETION_SERVER, "srv1/acme");
         },
         {kServers, kServers, 1, -1, "Srv1/Acme", "Srv1", "..x"}},
        {"a typed name is dropped when the list is opened: Local",
         [](DialogView &view) {
             TypeInto(view, IDC_OTHER_DELETION_SERVER, "Srv9/Acme");
             HWND combo = GetDlgItem(view.window, IDC_OTHER_DELETION_SERVER);
             // Opening the list drops the typed name and selects entry 0. Without this step OK
             // would have to deal with the unknown "Srv9/Acme".
             SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
             EXPECT_EQ(0, view.Selection(IDC_OTHER_DELETION_SERVER));
             SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
             ChooseFromList(view, IDC_OTHER_SYNCH_SERVER, 0);
             view.Check(IDC_OTHER_KEEP_MAIL_FILE, true);
         },
         {kServers, kServers, 0, 0, "Local", "Local", "x.."}},
    };
    for (const Case &c : cases) {
        Open([&](DialogView &view) {
            // The untouched case has no action and just confirms with OK, which checks the stored
            // "Srv1" once more.
            if (c.action)
                c.action(view);
            view.Click(IDC_OTHER_OK);
        });
        // A separate opening is needed to see what was stored and not merely what the controls
        // still held.
        Shown shown = OpenAndCancel();
        EXPECT_EQ(c.expected.deletionItems, shown.deletionItems) << c.name;
        EXPECT_EQ(c.expected.synchItems, shown.synchItems) << c.name;
        EXPECT_EQ(c.expected.deletionSelection, shown.deletionSelection) << c.name;
        EXPECT_EQ(c.expected.synchSelection, shown.synchSelection) << c.name;
        EXPECT_EQ(c.expected.deletionText, shown.deletionText) << c.name;
        EXPECT_EQ(c.expected.synchText, shown.synchText) << c.name;
        EXPECT_EQ(c.expected.radios, shown.radios) << c.name;
    }
    for (const ShownDialog &dialog : ShownDialogs())
        EXPECT_TRUE(dialog.text.empty()) << "no warning: " << dialog.text;
}

TEST_F(DeletionOptions, AServerThatDoesNotAnswerKeepsTheDialogOpenOnLocal) {
    std::string warning;
    Shown afterRefusal;
    Open([&](DialogView &view) {
        // Entry 2 is the server known from the directory that does not answer.
        ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 2);
        view.Check(IDC_OTHER_DELETE_MAIL_FILE, true);
        // Registered before OK is clicked, because the box appears during that click.
        ExpectShown(kRegistrationTitle, &warning);
        view.Click(IDC_OTHER_OK);
        // Works only because the refusal leaves the dialog open; for the same reason Cancel must
        // follow.
        afterRefusal = Read(view);
        view.Click(IDC_OTHER_CANCEL);
    });
    EXPECT_EQ("The selected Corvel server is currently unavailable.  Corvel returned this error: " +
                  ClientText(CVERR_SERVER_NOT_RESPONDING),
              warning);
    EXPECT_EQ(0, afterRefusal.deletionSelection);
    EXPECT_EQ("Local", afterRefusal.deletionText);
    Shown next = OpenAndCancel();
    EXPECT_EQ(0, next.deletionSelection);
    // The mail file choice was made in the same dialog and is lost as well, so a refused deletion
    // server keeps its whole group from being stored.
    EXPECT_EQ("x..", next.radios) << "nothing was stored";
}

// The deletion group is checked and stored before the synch server is looked at. The refusal of
// the second therefore does not undo the first, even though the dialog is left with Cancel.
TEST_F(DeletionOptions, ARefusedSynchServerLeavesTheDeletionChoicesStored) {
    std::string warning;
    Open([&](DialogView &view) {
        ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 1);
        view.Check(IDC_OTHER_DELETE_REPLICAS, true);
        TypeInto(view, IDC_OTHER_SYNCH_SERVER, "Srv2/Acme");
        ExpectShown(kRegistrationTitle, &warning);
        view.Click(IDC_OTHER_OK);
        // The refused name has been replaced by Local in the open dialog.
        EXPECT_EQ("Local", view.Text(IDC_OTHER_SYNCH_SERVER));
        view.Click(IDC_OTHER_CANCEL);
    });
    EXPECT_FALSE(warning.empty());
    Shown next = OpenAndCancel();
    EXPECT_EQ("Srv1/Acme", next.deletionText);
    EXPECT_EQ("..x", next.radios);
    EXPECT_EQ("Local", next.synchText);
}

TEST_F(DeletionOptions, LocalWithoutALocalServerIsRefused) {
    // Stores a server other than the default first; if Local were stored already, a refused Local
    // could not be told from an accepted one.
    Open([](DialogView &view) {
        ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 1);
        view.Click(IDC_OTHER_OK);
    });
    // With this setting the extension refuses Local for want of a local server. It is written
    // after the first opening, which still runs with the local server in place.
    ASSERT_EQ(0, WriteIniText("KitType", "1"));
    std::string warning;
    Open([&](DialogView &view) {
        ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 0);
        view.Check(IDC_OTHER_DELETE_MAIL_FILE, true);
        ExpectShown(kExtensionTitle, &warning);
        view.Click(IDC_OTHER_OK);
        // The refusal leaves the dialog open, so the handler has to close it.
        view.Click(IDC_OTHER_CANCEL);
    });
    EXPECT_EQ("Without a local Corvel server installed, you must specify remote Corvel servers for all "
              "NT/Corvel user synchronization operations.",
              warning);
    Shown next = OpenAndCancel();
    EXPECT_EQ("Srv1/Acme", next.deletionText) << "the refused choice was not stored";
    EXPECT_EQ("x..", next.radios);
}

TEST_F(DeletionOptions, ARemoteServerWithoutTheAdministratorsPasswordIsStoredAndWarnedOf) {
    // Must come before Open, which would otherwise register a prompt that is answered with the
    // password.
    ExpectSessionPrompt(false);
    std::string warning;
    Open([&](DialogView &view) {
        ChooseFromList(view, IDC_OTHER_SYNCH_SERVER, 1);
        ExpectShown(kExtensionTitle, &warning);
        // No Cancel follows, unlike after a refusal: this warning does not keep the dialog open.
        view.Click(IDC_OTHER_OK);
    });
    EXPECT_EQ("A password has not been set for the current Corvel admin ID;  Corvel/NT synchronization "
              "operations using remote Corvel servers will fail.  Set the password in the Corvel Registration "
              "Setup dialog.",
              warning);
    EXPECT_EQ("Srv1/Acme", OpenAndCancel().synchText) << "the choice was stored before the warning";
}

TEST_F(DeletionOptions, AnUnreadableServerListLeavesLocalAndTheStoredServerAsTypedText) {
    // Stores a server while the list can still be read, so that the next opening has a name to
    // show without its list.
    Open([](DialogView &view) {
        ChooseFromList(view, IDC_OTHER_DELETION_SERVER, 1);
        view.Click(IDC_OTHER_OK);
    });
    // Set only after the first opening, so that the failure meets the second one.
    SetAllocationFailure(1); // the server list
    std::string warning;
    // The box is expected ahead of the dialog's own handler because reading the list fails before
    // the user can work the dialog.
    ExpectShown(kExtensionTitle, &warning);
    Shown shown;
    Open([&](DialogView &view) {
        shown = Read(view);
        view.Click(IDC_OTHER_OK);
    });
    EXPECT_EQ("A list of Corvel servers could not be retrieved and Corvel returned this error: '" +
                  ClientText(CVERR_NO_MEMORY) + ".'  Corvel servers may still be available for Corvel/User "
                  "Manager synchronization.",
              warning);
    EXPECT_EQ(std::vector<std::string>{"Local"}, shown.deletionItems);
    EXPECT_EQ(std::vector<std::string>{"Local"}, shown.synchItems) << "Local once";
    // The stored name is no entry of the shortened list, so it stands as text with selection -1,
    // while the synch server still finds Local at 0.
    EXPECT_EQ("Srv1/Acme", shown.deletionText);
    EXPECT_EQ(-1, shown.deletionSelection);
    EXPECT_EQ(0, shown.synchSelection);
    EXPECT_EQ("Srv1/Acme", OpenAndCancel().deletionText) << "verified and kept as typed";
}

TEST_F(DeletionOptions, HelpOpensItsTopicAndClosingTheDialogClosesIt) {
    Open([](DialogView &view) {
        view.Click(IDC_OTHER_HELP);
        view.Click(IDC_OTHER_CANCEL);
    });
    // One entry comes from the Help button and one from closing the dialog. The second is
    // HELP_QUIT, which keeps the help window from staying behind.
    ASSERT_EQ(2u, RecordedHelp().size());
    EXPECT_EQ((UINT)HELP_CONTEXT, RecordedHelp()[0].command);
    EXPECT_EQ(9u, RecordedHelp()[0].data);
    EXPECT_EQ((UINT)HELP_QUIT, RecordedHelp()[1].command);
}

} // namespace
