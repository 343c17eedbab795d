/* NT groups registered as Corvel groups through the real dravu.dll in the
 * test host, against a real organisation and the NT accounts stand-in: the
 * options and member selection dialogs as the administrator sees and works
 * them, the group documents written, and what was shown and logged. */
#include "group_fixture.h"

using namespace harness;
using namespace group_tests;
using namespace sync_tests;

namespace {

TEST_F(GroupRegistration, AGlobalGroupBecomesAGroupDocumentAsTheOptionsSay)
{
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        EXPECT_EQ("Sales", dialog.Text(IDC_GROUP_NAME));
        EXPECT_EQ("The sales team", dialog.Text(IDC_GROUP_DESCRIPTION));
        EXPECT_TRUE(dialog.Checked(IDC_GROUP_CREATE));
        EXPECT_TRUE(dialog.Checked(IDC_GROUP_REGISTER_USERS));
        EXPECT_TRUE(dialog.Enabled(IDC_GROUP_REGISTER_USERS));
        EXPECT_EQ((Texts{"Multi-purpose", "Mail only", "Access Control List only", "Deny List only"}),
                  dialog.ListItems(IDC_GROUP_TYPE));
        EXPECT_EQ(0, dialog.Selection(IDC_GROUP_TYPE));
        EXPECT_EQ(GetDlgItem(dialog.window, IDC_GROUP_NAME), GetFocus());
        const int settings[] = {IDC_GROUP_NAME_LABEL, IDC_GROUP_NAME, IDC_GROUP_TYPE_LABEL, IDC_GROUP_TYPE,
                                IDC_GROUP_DESCRIPTION_LABEL, IDC_GROUP_DESCRIPTION};
        dialog.Check(IDC_GROUP_CREATE, false);
        for (int id : settings)
            EXPECT_FALSE(dialog.Enabled(id)) << id;
        dialog.Check(IDC_GROUP_CREATE, true);
        for (int id : settings)
            EXPECT_TRUE(dialog.Enabled(id)) << id;

        dialog.Type(IDC_GROUP_NAME, "Sales Team");
        dialog.Select(IDC_GROUP_TYPE, 1);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        /* The member selection sees the name as typed, before OK. */
        ExpectDialog(membersCaption, [](DialogView &members) {
            MembersSeen seen = ReadMembers(members);
            EXPECT_EQ("Corvel Group Name:  Sales Team", seen.nameLabel);
            EXPECT_EQ("Description:  The sales team", seen.descriptionLabel);
            EXPECT_EQ((Texts{"aberg", "blind"}), seen.kept);
            EXPECT_EQ(Texts{}, seen.excluded);
            EXPECT_EQ(Texts{"aberg"}, seen.keptSelected);
            EXPECT_FALSE(seen.synchEnabled) << "a global group has no member groups";
            EXPECT_FALSE(seen.addEnabled);
            EXPECT_TRUE(seen.removeEnabled);
            EXPECT_EQ(16, seen.itemHeight);
            members.Click(IDC_MEMBERS_HELP);
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Click(IDC_GROUP_OPTIONS_HELP);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Sales", UME_ACCOUNT_GLOBAL_GROUP, L"The sales team");

    EXPECT_EQ(std::string(optionsCaption) + "\n" + membersCaption + "\n" + extensionTitle + ": " + Summary(1, 2, 0) + "\n",
              Shown());
    EXPECT_EQ((UINT)MB_ICONINFORMATION, ShownDialogs().back().icon);
    EXPECT_TRUE(EventLogged(Summary(1, 2, 0)));
    EXPECT_TRUE(EventLogged(Created("Sales Team", 2, 0)));

    /* Each dialog's help at its context, closed with the dialog. */
    std::vector<std::pair<UINT, ULONG_PTR>> help;
    for (const HelpCall &call : RecordedHelp()) {
        help.push_back({call.command, call.command == HELP_CONTEXT ? call.data : 0});
        EXPECT_EQ("dravu.hlp", call.file);
    }
    EXPECT_EQ((std::vector<std::pair<UINT, ULONG_PTR>>{{HELP_CONTEXT, 16}, {HELP_QUIT, 0}, {HELP_CONTEXT, 13}, {HELP_QUIT, 0}}),
              help);

    std::map<std::string, Items> groups = GroupDocuments();
    ASSERT_EQ(1u, groups.size());
    Items &sales = groups["Sales Team"];
    EXPECT_EQ("Group", Value(sales, "Form"));
    EXPECT_EQ("Group", Value(sales, "Type"));
    EXPECT_EQ("The sales team", Value(sales, "ListDescription"));
    EXPECT_EQ("1", Value(sales, "GroupType"));
    EXPECT_EQ((Texts{"Anna Berg", "blind"}), sales["Members"]) << "the NT full name, else the account name";
}


/* A local group created in the host is registered at the next refresh, and
 * its global groups become Corvel groups with their own members. */
TEST_F(GroupRegistration, ALocalGroupCreatedInTheHostBringsItsMemberGroupsAlong)
{
    AddNtLocalGroup(L"Staff", L"All staff", {L"cdorn", L"Sales", L"Everyone"});
    Load();
    std::wstring name = L"Staff", fullName, comment = L"All staff";
    UmeAccountRecord created = Record(name, fullName, comment, UME_ACCOUNT_LOCAL_GROUP);
    extension.UMECreateW(host.window, &created);
    EXPECT_EQ("", Shown()) << "nothing happens before the refresh";

    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        EXPECT_EQ("All staff", dialog.Text(IDC_GROUP_DESCRIPTION));
        ExpectDialog(membersCaption, [](DialogView &members) {
            MembersSeen seen = ReadMembers(members);
            EXPECT_EQ((Texts{"cdorn", "Everyone", "Sales"}), seen.kept);
            EXPECT_TRUE(seen.synchEnabled);
            EXPECT_TRUE(seen.synchChecked);

            /* Each entry 16 pixels high: at 4 pixels the user's or the
             * group's picture over the entry's background, where its mask
             * is clear; its name after 24 pixels; the selected entry on the
             * highlight colour. */
            HWND list = GetDlgItem(members.window, IDC_MEMBERS_KEPT);
            const COLORREF window = GetSysColor(COLOR_WINDOW), highlight = GetSysColor(COLOR_HIGHLIGHT);
            SendMessageA(list, LB_SETSEL, FALSE, -1);
            ListPicture plain = PaintList(list);
            EXPECT_EQ(window, plain.At(4, 0)) << "a corner clear in both masks";
            EXPECT_NE(window, plain.At(4 + 6, 1)) << "the user picture, opaque there";
            EXPECT_EQ(window, plain.At(4 + 6, 16 + 1)) << "the group picture, clear there";
            EXPECT_EQ(plain.At(4 + 6, 16 + 10), plain.At(4 + 6, 32 + 10)) << "both groups alike";
            EXPECT_TRUE(AnyPixel(plain, 24, 32, plain.width, 48, GetSysColor(COLOR_WINDOWTEXT))) << "a name";
            EXPECT_FALSE(AnyPixel(plain, 0, 0, 4, 48, highlight));
            SendMessageA(list, LB_SETSEL, TRUE, 0);
            ListPicture selected = PaintList(list);
            EXPECT_EQ(highlight, selected.At(selected.width - 2, 8));
            EXPECT_EQ(window, selected.At(selected.width - 2, 16 + 8));
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    extension.UMERefresh(host.window);

    /* "Everyone" is no global group: NT cannot describe it, so it stays a
     * member of Staff but is not created. */
    EXPECT_TRUE(EventLogged(nameInfoUnavailable));
    EXPECT_EQ(std::string(optionsCaption) + "\n" + membersCaption + "\n" + extensionTitle + ": " + Summary(2, 5, 0) + "\n",
              Shown());
    EXPECT_TRUE(EventLogged(Created("Staff", 1, 2)));
    EXPECT_TRUE(EventLogged(Created("Sales", 2, 0)));
    std::map<std::string, Items> groups = GroupDocuments();
    ASSERT_EQ(2u, groups.size());
    EXPECT_EQ((Texts{"Cara Dorn", "Everyone", "Sales"}), Sorted(groups["Staff"]["Members"]));
    EXPECT_EQ("All staff", Value(groups["Staff"], "ListDescription"));
    EXPECT_EQ("0", Value(groups["Staff"], "GroupType"));
    EXPECT_EQ((Texts{"Anna Berg", "blind"}), Sorted(groups["Sales"]["Members"]));
    EXPECT_EQ("The sales team", Value(groups["Sales"], "ListDescription"));

    /* The refresh registered the group once; the next one finds nothing. */
    extension.UMERefresh(host.window);
    EXPECT_EQ(2u, GroupDocuments().size());
}

TEST_F(GroupRegistration, MovedMembersDecideTheDocumentsAndCancelUndoesAMove)
{
    AddNtLocalGroup(L"Staff", L"", {L"cdorn", L"Sales"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        /* Moving the only member group out disables the member-group choice;
         * Cancel forgets the move. */
        ExpectDialog(membersCaption, [](DialogView &members) {
            SelectEntries(members, IDC_MEMBERS_KEPT, {"Sales"});
            /* Without memory for the selection nothing moves. */
            std::string refusal;
            ExpectDialog(extensionTitle, [&refusal](DialogView &box) {
                refusal = box.BoxText();
                EXPECT_EQ((UINT)MB_ICONSTOP, box.BoxIcon());
                box.Click(IDOK);
            });
            SetAllocationFailure(1);
            members.Click(IDC_MEMBERS_REMOVE);
            EXPECT_NE("", refusal);
            EXPECT_EQ((Texts{"cdorn", "Sales"}), members.ListItems(IDC_MEMBERS_KEPT));
            EXPECT_EQ(Texts{}, members.ListItems(IDC_MEMBERS_EXCLUDED));
            members.Click(IDC_MEMBERS_REMOVE);
            EXPECT_EQ(Texts{"cdorn"}, members.ListItems(IDC_MEMBERS_KEPT));
            EXPECT_EQ(Texts{"Sales"}, members.ListItems(IDC_MEMBERS_EXCLUDED));
            EXPECT_EQ(Texts{"Sales"}, SelectedEntries(members, IDC_MEMBERS_EXCLUDED));
            EXPECT_EQ(Texts{}, SelectedEntries(members, IDC_MEMBERS_KEPT));
            EXPECT_TRUE(members.Checked(IDC_MEMBERS_SYNCH_GROUPS));
            EXPECT_FALSE(members.Enabled(IDC_MEMBERS_SYNCH_GROUPS));
            EXPECT_FALSE(members.Enabled(IDC_MEMBERS_REMOVE));
            EXPECT_TRUE(members.Enabled(IDC_MEMBERS_ADD));
            EXPECT_EQ(GetDlgItem(members.window, IDC_MEMBERS_ADD), GetFocus());
            members.Click(IDC_MEMBERS_CANCEL);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        /* A double click removes; both members at once go back with Add. */
        ExpectDialog(membersCaption, [](DialogView &members) {
            MembersSeen seen = ReadMembers(members);
            EXPECT_EQ((Texts{"cdorn", "Sales"}), seen.kept);
            EXPECT_EQ(Texts{}, seen.excluded);
            EXPECT_TRUE(seen.synchEnabled);
            DoubleClick(members, IDC_MEMBERS_KEPT, "cdorn");
            DoubleClick(members, IDC_MEMBERS_KEPT, "Sales");
            EXPECT_EQ((Texts{"cdorn", "Sales"}), members.ListItems(IDC_MEMBERS_EXCLUDED));
            SelectEntries(members, IDC_MEMBERS_EXCLUDED, {"cdorn", "Sales"});
            EXPECT_FALSE(members.Enabled(IDC_MEMBERS_REMOVE));
            members.Click(IDC_MEMBERS_ADD);
            EXPECT_EQ((Texts{"cdorn", "Sales"}), members.ListItems(IDC_MEMBERS_KEPT));
            EXPECT_TRUE(members.Enabled(IDC_MEMBERS_SYNCH_GROUPS));
            DoubleClick(members, IDC_MEMBERS_KEPT, "cdorn");
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        /* Opened again, the selection shows what OK accepted. */
        ExpectDialog(membersCaption, [](DialogView &members) {
            MembersSeen seen = ReadMembers(members);
            EXPECT_EQ(Texts{"Sales"}, seen.kept);
            EXPECT_EQ(Texts{"cdorn"}, seen.excluded);
            EXPECT_EQ(Texts{"cdorn"}, seen.excludedSelected);
            EXPECT_FALSE(seen.removeEnabled);
            EXPECT_TRUE(seen.synchChecked);
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        ExpectBox(extensionTitle, IDOK);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    RegisterGroup(L"Staff", UME_ACCOUNT_LOCAL_GROUP);

    EXPECT_EQ(std::string(extensionTitle) + ": " + Summary(2, 3, 0), ShownDialogs().back().caption + ": " + ShownDialogs().back().text);
    std::map<std::string, Items> groups = GroupDocuments();
    EXPECT_EQ(Texts{"Sales"}, groups["Staff"]["Members"]) << "a removed member is not written";
    EXPECT_EQ((Texts{"Anna Berg", "blind"}), Sorted(groups["Sales"]["Members"]));
}

TEST_F(GroupRegistration, AnEmptyGroupIsQuestionedBeforeAndAfterTheOptions)
{
    struct Case {
        const char *row;
        int firstAnswer;     /* to the question before the options */
        bool createOnOk;     /* the options' OK is confirmed */
        std::string shown;
    } cases[] = {
        {"declined at once", IDNO, false, std::string(extensionTitle) + ": " + EmptyGroup("Empty") + "\n"},
        {"declined at OK, then cancelled", IDYES, false,
         std::string(extensionTitle) + ": " + EmptyGroup("Empty") + "\n" + optionsCaption + "\n" + membersCaption +
             "\n" + extensionTitle + ": " + EmptyGroup("Empty") + "\n"},
        {"confirmed at OK: nothing to create", IDYES, true,
         std::string(extensionTitle) + ": " + EmptyGroup("Empty") + "\n" + optionsCaption + "\n" + membersCaption +
             "\n" + extensionTitle + ": " + EmptyGroup("Empty") + "\n" + extensionTitle + ": " + Summary(0, 0, 1) + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        AddNtGlobalGroup(L"Empty", L"", {});
        Load();
        ExpectBox(extensionTitle, c.firstAnswer);
        if (c.firstAnswer == IDYES) {
            ExpectDialog(optionsCaption, [&c](DialogView &dialog) {
                EXPECT_FALSE(dialog.Checked(IDC_GROUP_REGISTER_USERS));
                EXPECT_FALSE(dialog.Enabled(IDC_GROUP_REGISTER_USERS));
                ExpectDialog(membersCaption, [](DialogView &members) {
                    MembersSeen seen = ReadMembers(members);
                    EXPECT_EQ(Texts{}, seen.kept);
                    EXPECT_EQ(Texts{}, seen.excluded);
                    EXPECT_FALSE(seen.synchEnabled);
                    members.Click(IDC_MEMBERS_OK);
                });
                dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
                ExpectBox(extensionTitle, c.createOnOk ? IDYES : IDNO);
                if (c.createOnOk)
                    ExpectBox(extensionTitle, IDOK);
                dialog.Click(IDC_GROUP_OPTIONS_OK);
                if (!c.createOnOk) {
                    EXPECT_TRUE(IsWindow(dialog.window)) << "No keeps the options open";
                    dialog.Click(IDC_GROUP_OPTIONS_CANCEL);
                }
            });
        }
        RegisterGroup(L"Empty");
        EXPECT_EQ(c.shown, Shown());
        EXPECT_EQ(0u, GroupDocuments().count("Empty")) << "a group without members is never written";
    }
}

/* A group cannot be created without a name: OK is refused, for a cleared
 * name or one of blanks alone, with the focus back in the name, and the
 * group is written once it has one. */
TEST_F(GroupRegistration, AGroupNameClearedOrBlankIsRefusedUntilOneIsTyped)
{
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        HWND name = GetDlgItem(dialog.window, IDC_GROUP_NAME);
        for (const char *typed : {"", "   "}) {
            SCOPED_TRACE(std::string("typed '") + typed + "'");
            dialog.Type(IDC_GROUP_NAME, typed);
            SetFocus(GetDlgItem(dialog.window, IDC_GROUP_DESCRIPTION));
            ExpectDialog(extensionTitle, [](DialogView &box) {
                EXPECT_EQ((UINT)MB_ICONEXCLAMATION, box.BoxIcon());
                box.Click(IDOK);
            });
            dialog.Click(IDC_GROUP_OPTIONS_OK);
            EXPECT_EQ(name, GetFocus());
        }
        /* Still open: the name typed now is the one written. */
        dialog.Type(IDC_GROUP_NAME, u8"Vertrieb Süd");
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        ExpectBox(extensionTitle, IDOK);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    RegisterGroup(L"Sales", UME_ACCOUNT_GLOBAL_GROUP, L"The sales team");

    const std::string refused = std::string(extensionTitle) + ": " + NameEmpty() + "\n";
    EXPECT_EQ(std::string(optionsCaption) + "\n" + refused + refused + extensionTitle + ": " + Summary(1, 2, 0) + "\n",
              Shown());
    EXPECT_FALSE(EventLogged(NameEmpty())) << "a refused input is not an event";
    std::map<std::string, Items> groups = GroupDocuments();
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(1u, groups.count(u8"Vertrieb Süd"));
}

/* Registering the users without creating the group: each user is asked
 * for in prompting mode while the progress window says how far the group
 * has come; a cancelled user is left out, the others go on. */
TEST_F(GroupRegistration, UsersAloneArePromptedForWithTheProgressShown)
{
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        dialog.Check(IDC_GROUP_CREATE, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectModeAndCertifier(IDC_SELUSERS_PROMPT);
    std::string progressAtFirst = "(none)", progressAtSecond = "(none)";
    LRESULT positionAtSecond = -1;
    RECT client = {}, text = {}, bar = {};
    const char newUserCaption[] = "Enter Corvel User Information";
    ExpectDialog(newUserCaption, [&progressAtFirst](DialogView &dialog) {
        if (HWND progress = FindGroupProgress())
            progressAtFirst = DialogView{progress}.Text(4294);
        dialog.Click(IDC_NEWUSER_CANCEL);
    });
    ExpectBox("Corvel User Registration Error", IDNO);
    ExpectDialog(newUserCaption, [&](DialogView &dialog) {
        if (HWND progress = FindGroupProgress()) {
            progressAtSecond = DialogView{progress}.Text(4294);
            HWND barWindow = FindWindowExA(progress, nullptr, PROGRESS_CLASSA, nullptr);
            positionAtSecond = SendMessageA(barWindow, PBM_GETPOS, 0, 0);
            GetClientRect(progress, &client);
            text = ChildRect(progress, GetDlgItem(progress, 4294));
            bar = ChildRect(progress, barWindow);
        }
        dialog.Type(IDC_NEWUSER_PASSWORD, "Bo-pw-22");
        dialog.Type(IDC_NEWUSER_CONFIRMATION, "Bo-pw-22");
        dialog.Click(IDC_NEWUSER_OK);
    });
    std::string question;
    ExpectDialog(runCaption, [&question](DialogView &dialog) {
        question = dialog.Text(IDC_REGISTER_STATUS);
        dialog.Click(IDC_REGISTER_BEGIN);
        PumpUntil([&dialog] { return dialog.Visible(IDC_REGISTER_OK); });
        dialog.Click(IDC_REGISTER_OK);
    });
    RegisterGroup(L"Sales");

    EXPECT_EQ("", progressAtFirst) << "nothing processed yet";
    EXPECT_EQ("Processing group member 1 of 2 in group 'Sales'", progressAtSecond);
    EXPECT_EQ(1, positionAtSecond);
    /* The bar sits inside the window, below the text it must not hide. */
    RECT inside = {}, hidden = {};
    IntersectRect(&inside, &bar, &client);
    EXPECT_TRUE(EqualRect(&inside, &bar)) << "bar " << bar.top << ".." << bar.bottom << ", window 0.." << client.bottom;
    EXPECT_FALSE(IntersectRect(&hidden, &bar, &text))
        << "bar " << bar.top << ".." << bar.bottom << ", text " << text.top << ".." << text.bottom;
    EXPECT_EQ(nullptr, FindGroupProgress()) << "closed at the end";
    EXPECT_EQ(std::string(optionsCaption) + "\n" + modeCaption + "\n" + certifierCaption + "\n" + newUserCaption +
                  "\nCorvel User Registration Error: Do you also want to cancel Corvel registration for the 1 remaining "
                  "NT users currently selected?\n" + newUserCaption + "\n" + runCaption + "\n",
              Shown());
    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ(Texts{}, PersonValues("aberg", "FullName"));
    EXPECT_EQ("CN=blind/O=Acme", PersonValues("blind", "FullName").at(0));
    EXPECT_TRUE(GroupDocuments().empty());
}

/* A member group without members is not written; whether the run goes on
 * is the administrator's answer. A directory that cannot be written to
 * leaves every group as an attempt with errors. */
TEST_F(GroupRegistration, GroupsThatCannotBeWrittenCountAsAttemptsWithErrors)
{
    struct Case {
        const char *row;
        int emptyAnswer;  /* to the question about the empty member group */
        bool noAccess;    /* the administrator may not use the directory */
        std::string summary;
        Texts written;
    } cases[] = {
        {"empty member group, go on", IDYES, false, Summary(1, 2, 1), {"Mixed"}},
        {"empty member group, stop", IDNO, false, "", {}},
        {"no access to the directory", IDYES, true, Summary(0, 0, 2), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        AddNtGlobalGroup(L"EmptyTeam", L"", {});
        AddNtLocalGroup(L"Mixed", L"", {L"cdorn", L"EmptyTeam"});
        if (c.noAccess) {
            CVDBHANDLE db = 0;
            ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
            ASSERT_EQ(0, SetAccessEntry(db, "Admin User/Acme", CV_ACCESS_NONE, 0));
            CloseDatabase(db);
        }
        Load();
        ExpectDialog(optionsCaption, [](DialogView &dialog) {
            dialog.Check(IDC_GROUP_REGISTER_USERS, false);
            dialog.Click(IDC_GROUP_OPTIONS_OK);
        });
        ExpectBox(extensionTitle, c.emptyAnswer);
        if (!c.summary.empty())
            ExpectBox(extensionTitle, IDOK);
        RegisterGroup(L"Mixed", UME_ACCOUNT_LOCAL_GROUP);

        EXPECT_EQ(std::string(optionsCaption) + "\n" + extensionTitle + ": " + EmptyGroup("EmptyTeam") + "\n" +
                      (c.summary.empty() ? "" : std::string(extensionTitle) + ": " + c.summary + "\n"),
                  Shown());
        if (c.noAccess)
            continue; /* nor can the test read the directory */
        std::map<std::string, Items> groups = GroupDocuments();
        Texts written;
        for (const auto &group : groups)
            written.push_back(group.first);
        EXPECT_EQ(c.written, written);
        if (!written.empty()) {
            EXPECT_EQ((Texts{"Cara Dorn", "EmptyTeam"}), Sorted(groups["Mixed"]["Members"]));
        }
    }
}

/* With every member group moved out, the still ticked choice to create
 * member groups has no effect. */
TEST_F(GroupRegistration, NoMemberGroupIsCreatedOnceAllAreMovedOut)
{
    AddNtLocalGroup(L"Staff", L"", {L"cdorn", L"Sales"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        ExpectDialog(membersCaption, [](DialogView &members) {
            DoubleClick(members, IDC_MEMBERS_KEPT, "Sales");
            EXPECT_TRUE(members.Checked(IDC_MEMBERS_SYNCH_GROUPS));
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Staff", UME_ACCOUNT_LOCAL_GROUP);
    EXPECT_TRUE(EventLogged(Summary(1, 1, 0)));
    std::map<std::string, Items> groups = GroupDocuments();
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(Texts{"Cara Dorn"}, groups["Staff"]["Members"]);
}

/* The group and its members are read from NT by the names NT and the host
 * gave, and written with every letter. */
TEST_F(GroupRegistration, AGroupAndItsMembersNamedInPolishKeepTheirLetters)
{
    AddNtUserWithFullName(L"Ńowak", L"Jan Ńowak");
    AddNtGlobalGroup(L"Zespół", L"Zespół sprzedaży", {L"Ńowak", L"aberg"});
    Load();
    std::string shownName, shownDescription;
    Texts shownMembers;
    ExpectDialog(optionsCaption, [&](DialogView &dialog) {
        shownName = dialog.Text(IDC_GROUP_NAME);
        shownDescription = dialog.Text(IDC_GROUP_DESCRIPTION);
        ExpectDialog(membersCaption, [&shownMembers](DialogView &members) {
            shownMembers = members.ListItems(IDC_MEMBERS_KEPT);
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Zespół", UME_ACCOUNT_GLOBAL_GROUP, L"Zespół sprzedaży");

    EXPECT_EQ(u8"Zespół", shownName);
    EXPECT_EQ(u8"Zespół sprzedaży", shownDescription);
    EXPECT_EQ((Texts{"aberg", u8"Ńowak"}), Sorted(shownMembers));
    std::map<std::string, Items> groups = GroupDocuments();
    ASSERT_EQ(1u, groups.count(u8"Zespół")) << Shown();
    EXPECT_EQ(u8"Zespół sprzedaży", Value(groups[u8"Zespół"], "ListDescription"));
    EXPECT_EQ((Texts{"Anna Berg", u8"Jan Ńowak"}), Sorted(groups[u8"Zespół"]["Members"]));
    EXPECT_TRUE(EventLogged(Created(u8"Zespół", 2, 0)));
}

} // namespace
