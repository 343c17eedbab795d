// The mail/ID registration options dialog: what it shows from the session's
// settings, which controls each mail type keeps, what OK commits (and
// refuses), and that Cancel commits nothing.
#include "options_fixture.h"

#include "options/mail_id_options.h"
#include "res/ids_mail_id_options.h"

using namespace harness;
using namespace options_tests;

namespace {

// Drives the mail/ID options dialog through its controls and checks the session settings it leaves
// behind. Each test prepares Settings(), calls Open with a handler that works the controls, and
// compares what the handler copied out or what the settings hold once the dialog has closed. The
// handler runs while the dialog is up, so it has to end by closing it, and a box that a click
// raises has to be expected before that click. Flags are compared as whole hexadecimal sums, so a
// change to one bit means working these out again.
const char kCaption[] = "Corvel Mail/ID Registration Options";

// The controls that only mail types with a mail file show.
const int kMailFileControls[] = {IDC_MAIL_SERVER_BUTTON, IDC_MAIL_SERVER,  IDC_MAIL_CREATE_NOW,
                                 IDC_MAIL_CREATE_LATER,  IDC_MAIL_DIRECTORY, IDC_MAIL_QUOTA_ON,
                                 IDC_MAIL_QUOTA,         IDC_MAIL_WARNING_ON, IDC_MAIL_WARNING,
                                 IDC_MAIL_FULL_TEXT_INDEX, IDC_MAIL_ADVANCED_HEADING};

class MailIdOptions : public OptionsTest {
protected:
    // The handler is registered first because ShowMailOptions comes back after the dialog has
    // closed, and the tests read their captured locals right after Open.
    void Open(DialogHandler handler) {
        ExpectDialog(kCaption, handler);
        ShowMailOptions(host.window);
    }
    // How many of the mail file controls are visible.
    static int VisibleMailControls(const DialogView &view) {
        // A result of 11 means that the whole of kMailFileControls is visible, 0 that none of it
        // is. Adding a control to the array changes the 11 expected in
        // EachMailTypeShowsOnlyTheControlsItUses.
        int visible = 0;
        for (int id : kMailFileControls)
            visible += view.Visible(id) ? 1 : 0;
        return visible;
    }
};

TEST_F(MailIdOptions, ShowsTheSessionsSettings) {
    SessionSettings &settings = Settings();
    settings.mailType = 0;
    // The sum is 0x0A01. Bit 0x0040, which goes with the ID file box, is left out, so that box
    // must come up clear and the path button disabled.
    settings.registrationFlags = 0x0800 | 0x0200 | 0x0001; // in background, ID in the directory only
    settings.defaultMailQuotaMb = 0;
    // The two limits cover both states: a quota of 0 clears its box and disables its field, a
    // warning of 90 ticks its box and enables the field.
    settings.defaultMailWarningMb = 90;
    settings.defaultMailIdOptions = 0x1;
    std::vector<std::string> types;
    // The locals start with the opposite of what is expected, or with a value that no list entry
    // has, so a handler that did not run cannot pass.
    int selected = -2;
    std::string directory, idPath, server;
    bool now = true, later = false, quotaOn = true, quotaEnabled = true, warningOn = false, warningEnabled = false;
    bool index = false, inBook = false, inFile = true, pathButton = true;
    std::string quota, warning;
    Open([&](DialogView &view) {
        types = view.ListItems(IDC_MAIL_TYPE);
        selected = view.Selection(IDC_MAIL_TYPE);
        server = view.Text(IDC_MAIL_SERVER);
        directory = view.Text(IDC_MAIL_DIRECTORY);
        now = view.Checked(IDC_MAIL_CREATE_NOW);
        later = view.Checked(IDC_MAIL_CREATE_LATER);
        quotaOn = view.Checked(IDC_MAIL_QUOTA_ON);
        quotaEnabled = view.Enabled(IDC_MAIL_QUOTA);
        quota = view.Text(IDC_MAIL_QUOTA);
        warningOn = view.Checked(IDC_MAIL_WARNING_ON);
        warningEnabled = view.Enabled(IDC_MAIL_WARNING);
        warning = view.Text(IDC_MAIL_WARNING);
        index = view.Checked(IDC_MAIL_FULL_TEXT_INDEX);
        inBook = view.Checked(IDC_MAIL_ID_IN_DIRECTORY);
        inFile = view.Checked(IDC_MAIL_ID_IN_FILE);
        pathButton = view.Enabled(IDC_MAIL_ID_PATH_BUTTON);
        idPath = view.Text(IDC_MAIL_ID_PATH);
        // Focus and window are there while the dialog is open, so this is checked inside the
        // handler.
        EXPECT_EQ(GetDlgItem(view.window, IDC_MAIL_OK), GetFocus());
        view.Click(IDC_MAIL_CANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"Corvel", "Other Internet Mail", "POP", "IMAP", "Other", "None"}), types);
    EXPECT_EQ(0, selected);
    EXPECT_EQ("Local", server);
    EXPECT_EQ("mail\\", directory) << "an empty mail file directory shows the default";
    EXPECT_FALSE(now);
    EXPECT_TRUE(later);
    EXPECT_FALSE(quotaOn);
    EXPECT_FALSE(quotaEnabled);
    EXPECT_EQ("0", quota);
    EXPECT_TRUE(warningOn);
    EXPECT_TRUE(warningEnabled);
    EXPECT_EQ("90", warning);
    EXPECT_TRUE(index);
    EXPECT_TRUE(inBook);
    EXPECT_FALSE(inFile);
    EXPECT_FALSE(pathButton) << "IDs are not stored in files";
    // The test sets no ID directory, so the default below the data directory is shown, without the
    // trailing backslash that it has once OK stores it.
    EXPECT_EQ(environment.dataDirectory + "\\ids\\people", idPath);
    EXPECT_EQ(0x0A01, settings.registrationFlags) << "Cancel commits nothing";
}

TEST_F(MailIdOptions, EachMailTypeShowsOnlyTheControlsItUses) {
    // Types 0, 2 and 3 show the 11 mail file controls, types 1, 4 and 5 none. The stored 9 lies
    // past the last entry, 5, and falls back to it, "None".
    struct Case {
        WORD stored;
        int selected;
        int visible; // of the mail file controls
    } cases[] = {{0, 0, 11}, {1, 1, 0}, {2, 2, 11}, {3, 3, 11}, {4, 4, 0}, {5, 5, 0}, {9, 5, 0}};
    for (const Case &c : cases) {
        Settings().mailType = c.stored;
        int selected = -2, visible = -1, afterCorvel = -1;
        Open([&](DialogView &view) {
            selected = view.Selection(IDC_MAIL_TYPE);
            visible = VisibleMailControls(view);
            // Switching to entry 0 tests the change in an open dialog: a type that began with 0
            // visible controls must reach 11 as well.
            view.Select(IDC_MAIL_TYPE, 0);
            afterCorvel = VisibleMailControls(view);
            view.Click(IDC_MAIL_CANCEL);
        });
        EXPECT_EQ(c.selected, selected) << "stored type " << c.stored;
        EXPECT_EQ(c.visible, visible) << "stored type " << c.stored;
        EXPECT_EQ(11, afterCorvel) << "choosing Corvel shows them all again, stored type " << c.stored;
        // For the stored 9 this means 9 and not the 5 shown: the fallback selection must not be
        // written back.
        EXPECT_EQ(c.stored, Settings().mailType) << "Cancel keeps the stored type";
    }
}

TEST_F(MailIdOptions, OkCommitsTheChoices) {
    // A plain function pointer is enough, since the actions capture nothing and work through the
    // view alone.
    typedef void (*Action)(DialogView &);
    struct Case {
        const char *name;
        Action action;
        WORD mailType;
        WORD flags;          // registrationFlags after OK, from 0x024D
        WORD internetOptions;
        DWORD quota, warning, mailIdOptions;
    } cases[] = {
        {"POP in background: background, not now; internet password set",
         [](DialogView &view) {
             // Starting from 0x024D, creation in the background sets 0x0800 and clears 0x0004,
             // which gives 0x0A49.
             view.Select(IDC_MAIL_TYPE, 2);
             view.Check(IDC_MAIL_CREATE_LATER, true);
         },
         2, 0x0A49, SetInternetPassword, 0, 0, 0},
        {"Other in background: created now",
         [](DialogView &view) {
             // The same tick as for POP, but type 4 shows no mail file controls, so the flags must
             // stay at 0x024D.
             view.Select(IDC_MAIL_TYPE, 4);
             view.Check(IDC_MAIL_CREATE_LATER, true);
         },
         4, 0x024D, 0, 0, 0, 0},
        {"both ID storage boxes off: no ID stored",
         [](DialogView &view) {
             // Clearing 0x0200 and 0x0040 alone would leave 0x000D. The expected 0x000C shows that
             // 0x0001 goes too when no place is left to store an ID.
             view.Check(IDC_MAIL_ID_IN_DIRECTORY, false);
             view.Check(IDC_MAIL_ID_IN_FILE, false);
         },
         0, 0x000C, 0, 0, 0, 0},
        {"quota 0 with the box on stores 0; a threshold with its box off stores 0; the index",
         [](DialogView &view) {
             // A box is ticked before its field is typed into, since a clear box disables the
             // field. The warning box is then cleared again, so the typed 45 must be dropped and 0
             // stored.
             view.Check(IDC_MAIL_QUOTA_ON, true);
             view.Type(IDC_MAIL_QUOTA, "0");
             view.Check(IDC_MAIL_WARNING_ON, true);
             view.Type(IDC_MAIL_WARNING, "45");
             view.Check(IDC_MAIL_WARNING_ON, false);
             view.Check(IDC_MAIL_FULL_TEXT_INDEX, true);
         },
         0, 0x024D, 0, 0, 0, 0x1},
        {"quota and threshold typed with their boxes on",
         [](DialogView &view) {
             view.Check(IDC_MAIL_QUOTA_ON, true);
             view.Type(IDC_MAIL_QUOTA, "250");
             view.Check(IDC_MAIL_WARNING_ON, true);
             view.Type(IDC_MAIL_WARNING, "200");
         },
         0, 0x024D, 0, 250, 200, 0},
    };
    // The settings below go back to the same start in each pass, because OK writes to the session
    // and a case would otherwise begin from the result of the one before.
    for (const Case &c : cases) {
        SessionSettings &settings = Settings();
        settings.mailType = 0;
        settings.registrationFlags = 0x020D | 0x0040;
        settings.internetOptions = 0;
        settings.defaultMailQuotaMb = 0;
        settings.defaultMailWarningMb = 0;
        settings.defaultMailIdOptions = 0;
        // Starts at 0, so the Registration bit found afterwards must have come from this OK.
        extensionGlobals.enabledFeatures = 0;
        CopyField(settings.user.internetAddress, "john.user@acme.com");
        Open([&](DialogView &view) {
            c.action(view);
            view.Click(IDC_MAIL_OK);
        });
        EXPECT_EQ(c.mailType, settings.mailType) << c.name;
        EXPECT_EQ(c.flags, settings.registrationFlags) << c.name;
        EXPECT_EQ(c.internetOptions, settings.internetOptions) << c.name;
        EXPECT_EQ(c.quota, settings.defaultMailQuotaMb) << c.name;
        EXPECT_EQ(c.warning, settings.defaultMailWarningMb) << c.name;
        EXPECT_EQ(c.mailIdOptions, settings.defaultMailIdOptions) << c.name;
        EXPECT_EQ(Registration, extensionGlobals.enabledFeatures & Registration) << c.name;
        EXPECT_STREQ("", settings.user.internetAddress) << "the next address is built anew: " << c.name;
        EXPECT_EQ(environment.dataDirectory + "\\ids\\people\\", settings.idFileDirectory) << c.name;
    }
    // Looks at the dialogs of all five cases together; a message box would carry a caption other
    // than kCaption.
    for (const ShownDialog &shown : ShownDialogs())
        EXPECT_EQ(kCaption, shown.caption) << "no message along the way: " << shown.text;
}

TEST_F(MailIdOptions, TheTypedMailFileDirectoryIsKeptAsADirectory) {
    const std::string longest(254, 'd');
    // The directory is kept with a separator at its end: a backslash is added unless the text
    // already ends in one or in a slash. The Polish and Japanese names have letters of several
    // bytes in UTF-8, and the backslash must follow the last whole letter. The last case types 255
    // letters and expects 256 characters back.
    struct Case {
        std::string typed, kept;
    } cases[] = {
        {"post", "post\\"},
        {"users\\mail", "users\\mail\\"},
        {"Zażółć", "Zażółć\\"},
        {"郵便", "郵便\\"},
        {"post\\", "post\\"},
        {"post/", "post/"},
        {"", "mail2\\"}, // an emptied box keeps the directory
        {longest + "d", longest + "d\\"},
    };
    for (const Case &c : cases) {
        // Reset in each pass, so that the empty case keeps this directory and not the one stored
        // by the case before it.
        CopyField(Settings().mailFileName, "mail2\\");
        Open([&](DialogView &view) {
            view.Type(IDC_MAIL_DIRECTORY, c.typed);
            view.Click(IDC_MAIL_OK);
        });
        EXPECT_EQ(c.kept, Settings().mailFileName) << c.typed;
    }
}

TEST_F(MailIdOptions, APathThatCannotBeUsedKeepsTheDialogOpenAndCommitsNothing) {
    SessionSettings &settings = Settings();
    settings.mailType = 0;
    settings.registrationFlags = 0x020D | 0x0040;
    CopyField(settings.mailFileName, "mail\\");
    // The ID directory chosen earlier has gone since.
    const std::string gone = environment.root + "gone\\";
    CopyField(settings.idFileDirectory, gone.c_str());
    std::string badPath, missingDirectory, shownAfter;
    bool stillOpen = false;
    Open([&](DialogView &view) {
        view.Select(IDC_MAIL_TYPE, 3);
        // The bar cannot occur in a Windows file name. The ID directory is missing at this OK too,
        // but the box expected is the one on the mail path, which is checked first.
        view.Type(IDC_MAIL_DIRECTORY, "mail|new\\");
        ExpectShown(kRegistrationTitle, &badPath);
        view.Click(IDC_MAIL_OK);
        // With the mail path mended, the second OK gets as far as the ID directory and reports it
        // under the other title.
        view.Type(IDC_MAIL_DIRECTORY, "mail2\\");
        ExpectShown(kExtensionTitle, &missingDirectory);
        view.Click(IDC_MAIL_OK);
        stillOpen = IsWindow(view.window) != FALSE;
        shownAfter = view.Text(IDC_MAIL_ID_PATH);
        view.Click(IDC_MAIL_CANCEL);
    });
    EXPECT_EQ("The mail file path supplied contains invalid characters", badPath);
    EXPECT_EQ("The directory you specified for the Corvel ID file does not exist.", missingDirectory);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(gone, shownAfter) << "the path stays shown for another choice";
    // The type and the mended mail path were both usable at the second OK, yet neither may reach
    // the settings, because the ID directory failed its check.
    EXPECT_EQ(0, settings.mailType);
    EXPECT_STREQ("mail\\", settings.mailFileName);
    EXPECT_EQ(0x024D, settings.registrationFlags);
    // The entry must equal the text of the box to the letter. It is searched for, since other
    // events may be recorded beside it.
    bool logged = false;
    for (const EventEntry &entry : RecordedEvents())
        logged = logged || entry.text == missingDirectory;
    EXPECT_TRUE(logged) << "the missing directory is logged";
}

TEST_F(MailIdOptions, TheIdPathButtonFollowsTheFileBoxAndTakesTheFolderChosen) {
    // Bit 0x0200 is set and 0x0040 is not, so the ID goes to the directory alone and the path
    // button starts disabled.
    Settings().registrationFlags = 0x0201;
    const std::string folder = environment.dataDirectory + "\\";
    bool enabledAtFirst = true, enabledWithFile = false;
    std::string shown;
    // Replaces the Windows save dialog. The caller gets the full path in lpstrFile and the index
    // of the file name in nFileOffset: for C:\x\new.id that is 5, the length of C:\x\, so the text
    // before it is the folder.
    AnswerSaveFileName([&](OPENFILENAMEA *dialog) {
        std::string chosen = folder + "new.id";
        // lstrcpynA counts the terminator within nMaxFile, so a long path is cut and does not
        // overrun the caller's buffer.
        lstrcpynA(dialog->lpstrFile, chosen.c_str(), static_cast<int>(dialog->nMaxFile));
        dialog->nFileOffset = static_cast<WORD>(folder.size());
        return TRUE;
    });
    Open([&](DialogView &view) {
        enabledAtFirst = view.Enabled(IDC_MAIL_ID_PATH_BUTTON);
        view.Check(IDC_MAIL_ID_IN_FILE, true);
        enabledWithFile = view.Enabled(IDC_MAIL_ID_PATH_BUTTON);
        view.Click(IDC_MAIL_ID_PATH_BUTTON);
        shown = view.Text(IDC_MAIL_ID_PATH);
        view.Click(IDC_MAIL_OK);
    });
    EXPECT_FALSE(enabledAtFirst);
    EXPECT_TRUE(enabledWithFile);
    // The box shows the whole path with new.id, while the session keeps the folder with its
    // backslash.
    EXPECT_EQ(folder + "new.id", shown);
    EXPECT_EQ(folder, Settings().idFileDirectory);
    // The mask picks 0x0200, 0x0040 and 0x0001: both storage places are on now that the file box
    // is ticked, and other bits are not looked at.
    EXPECT_EQ(0x0241, Settings().registrationFlags & 0x0241);
}

TEST_F(MailIdOptions, CancelRestoresTheMailServerAndEmptiesTheAddress) {
    // The session's mailServer is empty while the user's path names a server, so the empty path
    // after Cancel shows that the path was replaced and not kept.
    CopyField(Settings().mailServer, "");
    CopyField(Settings().user.mailServerPath, "CN=Srv9/O=Acme");
    CopyField(Settings().user.internetAddress, "john.user@acme.com");
    Open([](DialogView &view) { view.Click(IDC_MAIL_CANCEL); });
    EXPECT_STREQ("", Settings().user.mailServerPath);
    EXPECT_STREQ("", Settings().user.internetAddress);
    // The second opening is closed by WM_CLOSE and not by a button, so that way out is covered
    // too.
    Open([](DialogView &view) {
        view.Click(IDC_MAIL_HELP);
        SendMessageA(view.window, WM_CLOSE, 0, 0);
    });
    // Asserted, not merely expected, because front() on an empty container is undefined.
    ASSERT_FALSE(RecordedHelp().empty());
    EXPECT_EQ(7u, RecordedHelp().front().data);
}

} // namespace
