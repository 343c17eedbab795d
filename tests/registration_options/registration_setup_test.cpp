// The registration setup dialog: the profile and group lists read from the
// directory (the profiles by the list-fetch thread), the sample internet
// address, internet-only registration, the checks of OK and what it
// commits, and a dialog that goes away while its list is being read.
#include "options_fixture.h"

#include "combo_actions.h"

#include "options/registration_setup.h"
#include "res/ids_choose_reg_server.h"
#include "res/ids_registration_setup.h"

using namespace harness;
using namespace options_tests;
using server_tests::ChooseFromList;
using server_tests::TypeInto;

namespace {

// Open uses this caption, and so do the two tests that call ExpectDialog themselves because they
// must act before the lists have come.
const char kCaption[] = "Corvel Registration Setup";

class RegistrationSetup : public OptionsTest {
protected:
    // Opens the dialog and runs the handler once the lists are in. ShowRegistrationSetup returns
    // when the dialog has closed, so each handler has to end with a click that closes it. If the
    // lists never come, the ASSERT leaves before the handler is called and the caller's locals
    // keep their starting values.
    void Open(DialogHandler handler) {
        ExpectDialog(kCaption, [handler](DialogView &view) {
            ASSERT_TRUE(WaitForLists()) << "the profile list never came";
            handler(view);
        });
        ShowRegistrationSetup();
    }
    // The strings are item names and values in turn. Documents have to be added before Open,
    // because the dialog reads the directory when it opens.
    void AddProfile(const char *name) { AddDocument({"Form", "Profile", "ProfileName", name}); }
    void AddGroup(const char *name) { AddDocument({"Form", "Group", "Type", "Group", "ListName", name}); }
};

// The fetch disables OK while it reads; when it is done, OK has the focus
// again, so Enter still closes the dialog as it opened.
TEST_F(RegistrationSetup, OkHasTheFocusOnceTheListsHaveCome) {
    HWND focus = nullptr, ok = nullptr;
    Open([&](DialogView &view) {
        focus = GetFocus();
        // The handle is fetched while the window exists; after the dialog has closed only the two
        // values are compared.
        ok = GetDlgItem(view.window, IDC_DIALOG_OK);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ(ok, focus);
}

TEST_F(RegistrationSetup, ListsComeFromTheDirectory) {
    AddProfile("Sales");
    AddProfile("Dev");
    // The second "Sales" is the duplicate that the profile list has to drop. The expected list has
    // the two fixed entries first, then Sales and Dev in the order in which they were added, not
    // in alphabetical order.
    AddProfile("Sales");
    AddGroup("Staff");
    std::vector<std::string> profiles, groups, security, languages;
    bool groupEnabled = false, okEnabled = false;
    std::string server, sample, domain;
    Open([&](DialogView &view) {
        profiles = view.ListItems(IDC_SETUP_PROFILE);
        groups = view.ListItems(IDC_SETUP_GROUP);
        security = view.ListItems(IDC_SETUP_SECURITY_TYPE);
        languages = view.ListItems(IDC_SETUP_LANGUAGE);
        groupEnabled = view.Enabled(IDC_SETUP_GROUP);
        okEnabled = view.Enabled(IDC_DIALOG_OK);
        server = view.Text(IDC_SETUP_SERVER);
        sample = view.Text(IDC_SETUP_SAMPLE_ADDRESS);
        domain = view.Text(IDC_SETUP_DOMAIN);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"None", "Standard", "Sales", "Dev"}), profiles) << "each name once";
    EXPECT_EQ((std::vector<std::string>{"None", "Staff"}), groups);
    EXPECT_EQ((std::vector<std::string>{"North American", "International"}), security);
    // No language is added by this test, so the list holds just the entry for no choice.
    EXPECT_EQ((std::vector<std::string>{"None"}), languages);
    EXPECT_TRUE(groupEnabled);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ("Local", server);
    EXPECT_EQ("JohnUser@acme.com", sample);
    EXPECT_EQ("acme.com", domain) << "the client's default domain";
}

TEST_F(RegistrationSetup, AGroupListOfOnlyTheServerGroupsIsNoneAvailable) {
    std::vector<std::string> groups;
    bool labelEnabled = true, boxEnabled = true;
    Open([&](DialogView &view) {
        groups = view.ListItems(IDC_SETUP_GROUP);
        labelEnabled = view.Enabled(IDC_SETUP_GROUP_LABEL);
        boxEnabled = view.Enabled(IDC_SETUP_GROUP);
        // OK is pressed with the placeholder showing in the disabled box, to see what is stored
        // for it.
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ((std::vector<std::string>{"None available"}), groups);
    EXPECT_FALSE(labelEnabled);
    EXPECT_FALSE(boxEnabled);
    // "None available" is a text for the user and not a group, so the stored name stays empty.
    EXPECT_STREQ("", Settings().defaultGroupName);
}

TEST_F(RegistrationSetup, TheSampleAddressFollowsFormatSeparatorAndDomainAndOkKeepsThem) {
    struct Case {
        int format, separator;
        const char *domain; // typed, or nullptr
        const char *sample;
        const char *storedSeparator;
    } cases[] = {
        {0, 2, nullptr, "John.User@acme.com", "."},
        {3, 1, nullptr, "J_Q_User@acme.com", "_"},
        {4, 4, "example.org", "User%John@example.org", "%"},
        {8, 0, nullptr, "JohnU@acme.com", ""},
    };
    for (const Case &c : cases) {
        // OK stores the domain in each round. Without this reset the "example.org" typed in the
        // third case would still be there in the fourth, which expects the default "acme.com".
        Settings().internetDomain[0] = 0;
        std::string sample;
        Open([&](DialogView &view) {
            view.Select(IDC_SETUP_ADDRESS_FORMAT, c.format);
            view.Select(IDC_SETUP_SEPARATOR, c.separator);
            if (c.domain)
                view.Type(IDC_SETUP_DOMAIN, c.domain);
            // The sample is read before OK, so it shows that the dialog follows the selections at
            // once and not only when they are committed.
            sample = view.Text(IDC_SETUP_SAMPLE_ADDRESS);
            view.Click(IDC_DIALOG_OK);
        });
        EXPECT_EQ(c.sample, sample) << c.format << "/" << c.separator;
        EXPECT_EQ(c.format, Settings().addressFormatIndex);
        EXPECT_EQ(c.separator, Settings().separatorIndex);
        EXPECT_STREQ(c.storedSeparator, Settings().addressSeparator);
        EXPECT_STREQ(c.domain ? c.domain : "acme.com", Settings().internetDomain);
    }
    // The stored choices are shown again.
    int format = -1, separator = -1;
    std::string sample;
    // Nothing is reset before this opening, so it must show what the last case stored: format 8
    // and separator 0.
    Open([&](DialogView &view) {
        format = view.Selection(IDC_SETUP_ADDRESS_FORMAT);
        separator = view.Selection(IDC_SETUP_SEPARATOR);
        sample = view.Text(IDC_SETUP_SAMPLE_ADDRESS);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ(8, format);
    EXPECT_EQ(0, separator);
    EXPECT_EQ("JohnU@acme.com", sample);
}

TEST_F(RegistrationSetup, InternetOnlyShrinksTheDialogForcesTheInternetPasswordAndGraysMailOptions) {
    SessionSettings &settings = Settings();
    // These starting values make each later change visible: the mail type goes from 0 to 1, the
    // options gain two bits, and the flags lose 0x0241, which turns 0x024D into 0x000C.
    settings.mailType = 0;
    settings.registrationFlags = 0x024D;
    settings.internetOptions = 0;
    int fullHeight = 0, collapsedHeight = 0, restoredHeight = 0;
    bool passwordChecked = false, passwordEnabled = true, passwordAfter = true;
    Open([&](DialogView &view) {
        RECT frame;
        GetWindowRect(view.window, &frame);
        fullHeight = frame.bottom - frame.top;
        // The box is switched on, off and on again. The first two steps measure the height and the
        // password box in both states; the last leaves internet-only checked, so that OK commits
        // it.
        view.Check(IDC_SETUP_INTERNET_ONLY, true);
        GetWindowRect(view.window, &frame);
        collapsedHeight = frame.bottom - frame.top;
        passwordChecked = view.Checked(IDC_SETUP_INTERNET_PASSWORD);
        passwordEnabled = view.Enabled(IDC_SETUP_INTERNET_PASSWORD);
        view.Check(IDC_SETUP_INTERNET_ONLY, false);
        GetWindowRect(view.window, &frame);
        restoredHeight = frame.bottom - frame.top;
        // Unchecking brings back the stored choice, and internetOptions was set to 0 above, so the
        // password box has to be clear again.
        passwordAfter = view.Checked(IDC_SETUP_INTERNET_PASSWORD);
        view.Check(IDC_SETUP_INTERNET_ONLY, true);
        EXPECT_TRUE(view.Enabled(IDC_DIALOG_OK)) << "the buttons stay in the upper part";
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_LT(collapsedHeight, fullHeight);
    EXPECT_EQ(fullHeight, restoredHeight);
    EXPECT_TRUE(passwordChecked);
    EXPECT_FALSE(passwordEnabled);
    EXPECT_FALSE(passwordAfter) << "back to the stored choice";
    EXPECT_EQ(1, settings.mailType);
    EXPECT_EQ(InternetRegistrationOnly | SetInternetPassword, settings.internetOptions);
    EXPECT_EQ(0x000C, settings.registrationFlags) << "no ID stored for internet-only users";
    // GetMenuState sets all bits for an item that does not exist, which would look grayed here.
    // The opposite check at the end of the test would then fail, so the pair also shows that
    // command 5 is in the menu.
    EXPECT_TRUE(GetMenuState(menu, kMenuDelta + 5, MF_BYCOMMAND) & MF_GRAYED);

    bool shownChecked = false;
    Open([&](DialogView &view) {
        shownChecked = view.Checked(IDC_SETUP_INTERNET_ONLY);
        // Taking internet-only back clears its option bit and enables command 5 again, but the
        // mail type is not returned to the 0 it had at the start.
        view.Check(IDC_SETUP_INTERNET_ONLY, false);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_TRUE(shownChecked);
    EXPECT_EQ(0, settings.internetOptions & InternetRegistrationOnly);
    EXPECT_EQ(1, settings.mailType) << "the internet mail type stays";
    EXPECT_FALSE(GetMenuState(menu, kMenuDelta + 5, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(RegistrationSetup, OkRefusesAMissingDateOrDomainAndKeepsTheDialogOpen) {
    std::string noDate, noDomain, dateShown;
    bool openAfterDate = false, openAfterDomain = false;
    Open([&](DialogView &view) {
        // The date is read before it is erased, since this is the text that has to come back after
        // the refusal.
        const std::string committed = view.Text(IDC_SETUP_EXPIRATION);
        view.Type(IDC_SETUP_EXPIRATION, "");
        // The message box opens inside the click on OK, so it has to be expected first; its text
        // is put into the string passed here.
        ExpectShown(kRegistrationTitle, &noDate);
        view.Click(IDC_DIALOG_OK);
        openAfterDate = IsWindow(view.window) != FALSE;
        dateShown = view.Text(IDC_SETUP_EXPIRATION);
        EXPECT_EQ(committed, dateShown) << "the committed date comes back";
        EXPECT_EQ(GetDlgItem(view.window, IDC_SETUP_EXPIRATION), GetFocus());
        // By now the date has been restored, so the second OK gets past the date check and is
        // refused for the domain alone.
        view.Type(IDC_SETUP_DOMAIN, "");
        ExpectShown(kRegistrationTitle, &noDomain);
        view.Click(IDC_DIALOG_OK);
        openAfterDomain = IsWindow(view.window) != FALSE;
        // Both refusals left the dialog open, so the handler still has to close it.
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ("Unable to interpret time or date text.  Corvel returned this error:  .  See Corvel documentation on "
              "time/date formats.",
              noDate);
    EXPECT_FALSE(dateShown.empty());
    EXPECT_EQ("You must supply an internet domain/address with the 'Internet' mail type or with 'Internet only' "
              "user registration.",
              noDomain);
    EXPECT_TRUE(openAfterDate);
    EXPECT_TRUE(openAfterDomain);
}

// An organisation named in Cyrillic letters: the client knows no internet
// domain for it, so the administrator has to type one, whatever mail type
// the mail options chose (one whose users get no addresses hides the
// address section).
class RegistrationSetupWithoutDefaultDomain : public RegistrationSetup {
protected:
    // The name is set in the constructor because gtest runs SetUp only after construction, so it
    // is in place for whatever SetUp builds from it.
    RegistrationSetupWithoutDefaultDomain() { organisation.name = "\xD0\xA0\xD0\xBE\xD0\xBC\xD0\xB0\xD1\x88\xD0\xBA\xD0\xB0"; }
};

TEST_F(RegistrationSetupWithoutDefaultDomain, TheDomainCanBeTypedWhenNoneIsKnownWhateverTheMailType) {
    for (WORD mailType : {0, 4, 5}) {
        SCOPED_TRACE(mailType);
        Settings().mailType = mailType;
        // The previous round stored the typed domain. It is cleared so that each mail type starts
        // with no domain known.
        Settings().internetDomain[0] = 0;
        bool domainShown = false;
        std::string domain;
        Open([&](DialogView &view) {
            domain = view.Text(IDC_SETUP_DOMAIN);
            domainShown = view.Visible(IDC_SETUP_DOMAIN);
            // If the field is hidden, OK is refused with a box and the dialog stays open. The code
            // after this branch answers that box and cancels, so the test ends with failed checks
            // instead of waiting on an open dialog.
            if (domainShown) {
                view.Type(IDC_SETUP_DOMAIN, "romashka.ru");
                view.Click(IDC_DIALOG_OK);
                return;
            }
            ExpectBox(kRegistrationTitle, IDOK); // 13075, for a domain that cannot be typed
            view.Click(IDC_DIALOG_OK);
            view.Click(IDC_DIALOG_CANCEL);
        });
        EXPECT_EQ("", domain) << "no default domain";
        EXPECT_TRUE(domainShown) << "the domain OK asks for can be typed";
        EXPECT_STREQ("romashka.ru", Settings().internetDomain) << "OK took it";
    }
}

// The cases build on each other because the settings are not reset between them. The second case
// changes only the profile, so the group "Staff" of the first is still expected. The last types
// the placeholder text "None available" as a profile, and that has to be stored as an empty name.
TEST_F(RegistrationSetup, AProfileOrGroupIsStoredOnlyWhenItNamesOne) {
    AddGroup("Staff");
    typedef void (*Action)(DialogView &);
    struct Case {
        const char *name;
        Action action;
        const char *profile, *group;
    } cases[] = {
        {"entries chosen",
         [](DialogView &view) {
             ChooseFromList(view, IDC_SETUP_PROFILE, 1);
             ChooseFromList(view, IDC_SETUP_GROUP, 1);
         },
         "Standard", "Staff"},
        {"a profile typed that is not listed stays", [](DialogView &view) { TypeInto(view, IDC_SETUP_PROFILE, "Remote"); },
         "Remote", "Staff"},
        {"None chosen", [](DialogView &view) {
             ChooseFromList(view, IDC_SETUP_PROFILE, 0);
             ChooseFromList(view, IDC_SETUP_GROUP, 0);
         },
         "", ""},
        {"None typed", [](DialogView &view) { TypeInto(view, IDC_SETUP_PROFILE, "None available"); }, "", ""},
    };
    for (const Case &c : cases) {
        Open([&](DialogView &view) {
            c.action(view);
            view.Click(IDC_DIALOG_OK);
        });
        EXPECT_STREQ(c.profile, Settings().defaultProfileName) << c.name;
        EXPECT_STREQ(c.group, Settings().defaultGroupName) << c.name;
    }
}

TEST_F(RegistrationSetup, OnlyAnotherServerReadsTheListsAgain) {
    // Entry 0 is the server already shown, so nothing is read. Entry 1 is another server and
    // starts a fetch. Choosing entry 1 a second time changes nothing, so the third step expects no
    // fetch.
    struct Step {
        int entry;          // chosen in the server chooser
        bool fetching;      // the lists are read again
        const char *shown;  // the server shown afterwards
    } steps[] = {{0, false, "Local"}, {1, true, "Srv1/Acme"}, {1, false, "Srv1/Acme"}};
    std::vector<std::string> profilesAfter;
    Open([&](DialogView &view) {
        for (const Step &step : steps) {
            // The chooser opens inside the click on the server button, so its handler has to be
            // registered before that click.
            ExpectDialog("Choose Registration Server", [&](DialogView &chooser) {
                ChooseFromList(chooser, IDC_REG_SERVER_COMBO, step.entry);
                chooser.Click(IDC_REG_SERVER_OK);
            });
            view.Click(IDC_SETUP_SERVER_BUTTON);
            // A disabled OK is the sign of a running fetch, so this is checked before waiting for
            // the lists, after which OK is enabled in either case.
            EXPECT_EQ(step.fetching, !view.Enabled(IDC_DIALOG_OK)) << step.shown;
            EXPECT_EQ(step.shown, view.Text(IDC_SETUP_SERVER));
            // Each step waits for its fetch to end, because the server button is disabled while a
            // list is being read and the next step clicks it.
            ASSERT_TRUE(WaitForLists());
        }
        profilesAfter = view.ListItems(IDC_SETUP_PROFILE);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"None", "Standard"}), profilesAfter);
    // The chooser changed only what the dialog was working with. After Cancel both the committed
    // server and the one in the per-user block are empty, as before.
    EXPECT_STREQ("", Settings().registrationServer) << "Cancel keeps the committed server";
    EXPECT_STREQ("", Settings().user.registrationServerPath);
}

TEST_F(RegistrationSetup, TheDialogCannotBeClosedWhileItsListIsRead) {
    bool closedEarly = true, cancelEnabled = true, okEnabled = true, profileEnabled = true, serverEnabled = true;
    // Open cannot be used here, since it waits for the lists before it calls the handler and this
    // test needs the time before that.
    ExpectDialog(kCaption, [&](DialogView &view) {
        cancelEnabled = view.Enabled(IDC_DIALOG_CANCEL);
        okEnabled = view.Enabled(IDC_DIALOG_OK);
        profileEnabled = view.Enabled(IDC_SETUP_PROFILE);
        serverEnabled = view.Enabled(IDC_SETUP_SERVER_BUTTON);
        // Closing puts the committed server back into the working copy.
        PerUserBlock &user = extensionGlobals.sessionSettings->user;
        // The marker shows whether a close got through: a close would overwrite it with the
        // committed server, so a marker that is still there means both attempts were refused.
        CopyField(user.registrationServerPath, "marker");
        // The window can be closed by its close message and by the cancel command, so both ways
        // are tried.
        SendMessageA(view.window, WM_CLOSE, 0, 0);
        SendMessageA(view.window, WM_COMMAND, IDCANCEL, 0);
        closedEarly = strcmp(user.registrationServerPath, "marker") != 0;
        // The marker has to go before the real Cancel, so that it does not stay behind as a server
        // path.
        CopyField(user.registrationServerPath, "");
        ASSERT_TRUE(WaitForLists());
        view.Click(IDC_DIALOG_CANCEL);
    });
    ShowRegistrationSetup();
    EXPECT_FALSE(closedEarly);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(profileEnabled);
    EXPECT_FALSE(serverEnabled);
}

TEST_F(RegistrationSetup, ADialogThatGoesAwayBeforeItsListIsReadLeavesNoFetchBehind) {
    // EndDialog takes the window down directly, past the checks that refuse a close while a list
    // is read. This gives the case of a fetch that outlives its dialog.
    ExpectDialog(kCaption, [](DialogView &view) { EndDialog(view.window, IDCANCEL); });
    ShowRegistrationSetup();
    EXPECT_TRUE(WaitForLists()) << "the fetch of the dialog that went away has ended";
    // A window handle left here would point the list fetch at a dialog that no longer exists.
    EXPECT_EQ(nullptr, extensionGlobals.listFetchDialog);
    // The next opening fetches again and closes as usual.
    std::vector<std::string> profiles;
    Open([&](DialogView &view) {
        profiles = view.ListItems(IDC_SETUP_PROFILE);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"None", "Standard"}), profiles);
}

} // namespace
