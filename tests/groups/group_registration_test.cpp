/* NT groups registered as Corvel groups through the real dravu.dll in the
 * test host, against a real organisation and the NT accounts stand-in: the
 * options and member selection dialogs as the administrator sees and works
 * them, the group documents written, what was shown and logged, and the
 * group's users handed to the registration queue. */
#include <extension_module.h>

#include <corvel.h>

#include <commctrl.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "../sync/directory_documents.h"
#include "nt_groups.h"
#include "registration_checks.h"
#include "res/ids_choose_certifier.h"
#include "res/ids_group_members.h"
#include "res/ids_group_options.h"
#include "res/ids_new_user_info.h"
#include "res/ids_register.h"
#include "res/ids_selected_users.h"

using namespace harness;
using namespace group_tests;
using namespace sync_tests;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char optionsCaption[] = "Corvel Group Registration Options";
const char membersCaption[] = "Corvel Group Member Selection";
const char modeCaption[] = "Choose Registration Options for NT Users";
const char runCaption[] = "Corvel User Registration";
const char certifierCaption[] = "Choose Corvel Certifier ID";
const char nameInfoUnavailable[] = "Name information could not be retrieved for one of the NT users or groups selected.";

enum : DWORD { AllOperations = 0x01 };
enum Prompting : DWORD { PromptAll = 0, PromptNever = 2 };
enum : DWORD { RegisterSelected = 2 };

typedef std::vector<std::string> Texts;

std::string Summary(int groups, int members, int errors)
{
    return "Addition of Corvel group(s) complete.  " + std::to_string(groups) + " group(s) added successfully with " +
           std::to_string(members) + " total member(s) added.  " + std::to_string(errors) +
           " attempt(s) with errors.  See NT Event Log for details.";
}

std::string Created(const std::string &group, int users, int groups)
{
    return "The Corvel group '" + group + "' was successfully created.  Group membership: " + std::to_string(users) +
           " user(s), " + std::to_string(groups) + " group(s).";
}

std::string EmptyGroup(const std::string &group)
{
    return "There are no group members in the group '" + group + "'.  Do you want to continue?";
}

/* A host account record over texts the caller keeps. */
UmeAccountRecord Record(std::wstring &name, std::wstring &fullName, std::wstring &comment, DWORD type)
{
    UmeAccountRecord record = {};
    record.name = &name[0];
    record.fullName = &fullName[0];
    record.comment = &comment[0];
    record.type = type;
    return record;
}

Texts Sorted(Texts texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

/* Groups the new organisation's directory holds of its own. */
std::set<CVNOTEID> organisationGroups;

/* The group documents the test had written, by "ListName". */
std::map<std::string, Items> GroupDocuments()
{
    std::map<std::string, Items> groups;
    for (CVNOTEID id : DocumentIds("names.vdb")) {
        Items items = ReadDocument("names.vdb", id);
        if (Value(items, "Form") == "Group" && !organisationGroups.count(id))
            groups[Value(items, "ListName")] = items;
    }
    return groups;
}

/* Selects the entries of an extended-selection list box as a click with
 * Ctrl does, and tells the dialog. */
void SelectEntries(const DialogView &dialog, int id, const Texts &texts)
{
    HWND list = GetDlgItem(dialog.window, id);
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    Texts items = dialog.ListItems(id);
    for (const std::string &text : texts) {
        auto found = std::find(items.begin(), items.end(), text);
        ASSERT_NE(items.end(), found) << text << " not in list " << id;
        SendMessageA(list, LB_SETSEL, TRUE, found - items.begin());
    }
    SendMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void DoubleClick(const DialogView &dialog, int id, const std::string &text)
{
    SelectEntries(dialog, id, {text});
    SendMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog.window, id)));
}

Texts SelectedEntries(const DialogView &dialog, int id)
{
    Texts selected;
    Texts items = dialog.ListItems(id);
    for (size_t i = 0; i < items.size(); ++i)
        if (SendDlgItemMessageA(dialog.window, id, LB_GETSEL, i, 0) > 0)
            selected.push_back(items[i]);
    return selected;
}

/* What the member selection showed at its start. */
struct MembersSeen {
    std::string nameLabel, descriptionLabel;
    Texts kept, excluded, keptSelected, excludedSelected;
    bool synchEnabled = false, synchChecked = false, addEnabled = false, removeEnabled = false;
    int itemHeight = 0;
};

MembersSeen ReadMembers(const DialogView &dialog)
{
    MembersSeen seen;
    seen.nameLabel = dialog.Text(IDC_MEMBERS_GROUP_NAME);
    seen.descriptionLabel = dialog.Text(IDC_MEMBERS_DESCRIPTION);
    seen.kept = dialog.ListItems(IDC_MEMBERS_KEPT);
    seen.excluded = dialog.ListItems(IDC_MEMBERS_EXCLUDED);
    seen.keptSelected = SelectedEntries(dialog, IDC_MEMBERS_KEPT);
    seen.excludedSelected = SelectedEntries(dialog, IDC_MEMBERS_EXCLUDED);
    seen.synchEnabled = dialog.Enabled(IDC_MEMBERS_SYNCH_GROUPS);
    seen.synchChecked = dialog.Checked(IDC_MEMBERS_SYNCH_GROUPS);
    seen.addEnabled = dialog.Enabled(IDC_MEMBERS_ADD);
    seen.removeEnabled = dialog.Enabled(IDC_MEMBERS_REMOVE);
    seen.itemHeight = (int)SendDlgItemMessageA(dialog.window, IDC_MEMBERS_KEPT, LB_GETITEMHEIGHT, 0, 0);
    return seen;
}

/* The group progress window of this thread (a captionless dialog with the
 * progress text 4294), or null. */
BOOL CALLBACK FindProgressWindow(HWND window, LPARAM argument)
{
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") != 0 || !GetDlgItem(window, 4294))
        return TRUE;
    *reinterpret_cast<HWND *>(argument) = window;
    return FALSE;
}

HWND FindGroupProgress()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindProgressWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

/* A list box as it paints itself (owner-drawn entries included), pixel
 * by pixel, top row first. */
struct ListPicture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels; /* 0x00RRGGBB */
    COLORREF At(int x, int y) const
    {
        DWORD p = pixels[(size_t)y * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

ListPicture PaintList(HWND list)
{
    ListPicture picture;
    RECT client;
    GetClientRect(list, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const DWORD *source = static_cast<const DWORD *>(bits);
    picture.pixels.assign(source, source + (size_t)picture.width * picture.height);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return picture;
}

/* Whether any pixel of the rectangle has colour. */
bool AnyPixel(const ListPicture &picture, int left, int top, int right, int bottom, COLORREF colour)
{
    for (int y = top; y < bottom && y < picture.height; ++y)
        for (int x = left; x < right && x < picture.width; ++x)
            if (picture.At(x, y) == colour)
                return true;
    return false;
}

class GroupRegistration : public ExtensionTest {
protected:
    size_t shownBefore = 0;

    void SetUp() override
    {
        ExtensionTest::SetUp();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
        AddNtUserWithFullName(L"aberg", L"Anna Berg");
        AddNtUserWithFullName(L"blind", L"");
        AddNtUserWithFullName(L"cdorn", L"Cara Dorn");
        AddNtGlobalGroup(L"Sales", L"The sales team", {L"aberg", L"blind"});
        organisationGroups.clear();
        for (CVNOTEID id : DocumentIds("names.vdb"))
            organisationGroups.insert(id);
    }
    void TearDown() override
    {
        if (extension.module)
            extension.UMEUnloadMenu();
        ExtensionTest::TearDown();
        TerminateClient();
    }
    void Load(DWORD prompting = PromptNever)
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", AllOperations);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", prompting);
        ASSERT_EQ(0, LoadExtensionMenu());
        /* The first command or event starts the session with the
         * administrator's password. */
        ExpectSessionPassword();
        shownBefore = ShownDialogs().size();
    }
    /* Menu command 2 with the one group selected in the host. */
    void RegisterGroup(const std::wstring &name, DWORD type = UME_ACCOUNT_GLOBAL_GROUP, const std::wstring &comment = L"")
    {
        host.selectedUsers.clear();
        host.selectedGroups = {HostAccount{name, type, L"", comment}};
        extension.UMEMenuAction(host.window, RegisterSelected);
    }
    /* What was shown after the password prompt. */
    std::string Shown() const { return ShownSince(shownBefore + 1); }
    /* The registration mode (the radio button mode) chosen for the group's
     * users, then the certifier verified, as the session's first
     * registration does. */
    void ExpectModeAndCertifier(int mode)
    {
        ExpectDialog(modeCaption, [mode](DialogView &dialog) {
            dialog.Check(mode, true);
            dialog.Click(IDC_SELUSERS_OK);
        });
        ExpectDialog(certifierCaption, [this](DialogView &dialog) {
            dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
            dialog.Click(IDC_CERTIFIER_OK);
        });
    }
    /* The users are registered at once with generated passwords: the mode
     * chosen, the certifier verified (the session's first registration),
     * and the run begun and closed; question and outcome receive the run
     * dialog's texts before and after it. */
    void ExpectAutomaticRun(std::string *question, std::string *outcome)
    {
        ExpectModeAndCertifier(IDC_SELUSERS_AUTOMATIC);
        ExpectDialog(runCaption, [question, outcome](DialogView &dialog) {
            *question = dialog.Text(IDC_REGISTER_STATUS);
            dialog.Click(IDC_REGISTER_BEGIN);
            PumpUntil([&dialog] { return dialog.Visible(IDC_REGISTER_OK); });
            *outcome = dialog.Text(IDC_REGISTER_STATUS) + " " + dialog.Text(IDC_REGISTER_ERROR);
            dialog.Click(IDC_REGISTER_OK);
        });
    }
};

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

/* Registering the users too: the group is created first, then its users
 * wait in the queue and the run dialog offers them. */
TEST_F(GroupRegistration, TheGroupsUsersAreQueuedAndOffered)
{
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) { dialog.Click(IDC_GROUP_OPTIONS_OK); });
    ExpectBox(extensionTitle, IDOK);
    std::string question, outcome;
    ExpectAutomaticRun(&question, &outcome);
    RegisterGroup(L"Sales");
    EXPECT_EQ(std::string(optionsCaption) + "\n" + extensionTitle + ": " + Summary(1, 2, 0) + "\n" + modeCaption +
                  "\n" + certifierCaption + "\n" + runCaption + "\n",
              Shown());
    EXPECT_EQ("You have 2 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    /* Anna under her NT full name, Bo Lind's account without one under its
     * account name. */
    ASSERT_FALSE(PersonValues("aberg", "FullName").empty()) << outcome;
    ASSERT_FALSE(PersonValues("blind", "FullName").empty()) << outcome;
    /* Each name once: the account name is no second full name of an
     * account that has none. */
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "Anna Berg", "aberg"}), PersonValues("aberg", "FullName"));
    EXPECT_EQ((Texts{"CN=blind/O=Acme", "blind"}), PersonValues("blind", "FullName"));
    /* Registered by the run, they are listed by their directory names, so
     * that their deletion takes them out of the group. */
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "CN=blind/O=Acme"}), Sorted(GroupDocuments()["Sales"]["Members"]));
}

/* A user in two groups of one run (Staff holds Anna and Sales, Sales holds
 * Anna and Bo) is one user: asked about, registered and given a generated
 * password once. */
TEST_F(GroupRegistration, AUserInTwoGroupsOfTheRunIsQueuedOnce)
{
    AddNtLocalGroup(L"Staff", L"All staff", {L"aberg", L"Sales"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) { dialog.Click(IDC_GROUP_OPTIONS_OK); });
    ExpectBox(extensionTitle, IDOK);
    std::string question, outcome;
    ExpectAutomaticRun(&question, &outcome);
    RegisterGroup(L"Staff", UME_ACCOUNT_LOCAL_GROUP);

    EXPECT_EQ("You have 2 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ("All NT users registered successfully in Corvel! ", outcome);
    EXPECT_EQ(1u, PersonValues("aberg", "$$NoteID").size());
    EXPECT_EQ(1u, PersonValues("blind", "$$NoteID").size());
    CVDBHANDLE store = 0;
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &store));
    DWORD passwords = 0;
    EXPECT_EQ(0, CountDocuments(store, CV_NOTE_CLASS_DOCUMENT, &passwords));
    CloseDatabase(store);
    EXPECT_EQ(2u, passwords) << "one generated password per person";
    std::map<std::string, Items> groups = GroupDocuments();
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "Sales"}), Sorted(groups["Staff"]["Members"]));
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "CN=blind/O=Acme"}), Sorted(groups["Sales"]["Members"]));
}

/* A member the directory already holds is listed by its directory name, so
 * deleting the NT user and carrying out the request takes it out of the
 * group; a namesake of another NT account is not taken for a member. */
TEST_F(GroupRegistration, AMemberDeletedInTheHostLeavesTheGroup)
{
    AddPerson({{"FullName", {"CN=Anna Berg/O=Acme", "Anna Berg"}}, {"ShortName", {"aberg"}}, {"NetUserName", {"aberg"}}});
    AddPerson({{"FullName", {"CN=Cara Dorn/OU=Dev/O=Acme"}}, {"ShortName", {"cara"}}, {"NetUserName", {"cara"}}});
    AddNtGlobalGroup(L"Team", L"", {L"aberg", L"blind", L"cdorn"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Team");
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "blind", "Cara Dorn"}), GroupDocuments()["Team"]["Members"]);

    std::wstring account = L"aberg", fullName = L"Anna Berg", comment;
    UmeAccountRecord deleted = Record(account, fullName, comment, UME_ACCOUNT_USER);
    extension.UMEDeleteW(host.window, &deleted);
    EXPECT_TRUE(PersonValues("aberg", "$$NoteID").empty());
    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, done);
    EXPECT_EQ((Texts{"blind", "Cara Dorn"}), GroupDocuments()["Team"]["Members"]);
}

/* Registering a group again adds its new members to the group document of
 * that name instead of writing a second one. */
TEST_F(GroupRegistration, AGroupRegisteredAgainGetsItsNewMembers)
{
    Load();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            ASSERT_EQ((DWORD)NERR_Success, NetGroupAddUser(nullptr, L"Sales", L"cdorn"));
        }
        ExpectDialog(optionsCaption, [](DialogView &dialog) {
            dialog.Check(IDC_GROUP_REGISTER_USERS, false);
            dialog.Click(IDC_GROUP_OPTIONS_OK);
        });
        ExpectBox(extensionTitle, IDOK);
        RegisterGroup(L"Sales");
    }
    EXPECT_TRUE(EventLogged("The Corvel group 'Sales' already existed and was updated.  Members added: 1 user(s), 0 "
                            "group(s)."));
    EXPECT_TRUE(EventLogged(Summary(1, 1, 0)));
    int salesDocuments = 0;
    for (CVNOTEID id : DocumentIds("names.vdb"))
        salesDocuments += Value(ReadDocument("names.vdb", id), "ListName") == "Sales";
    EXPECT_EQ(1, salesDocuments);
    EXPECT_EQ((Texts{"Anna Berg", "blind", "Cara Dorn"}), GroupDocuments()["Sales"]["Members"]);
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
            positionAtSecond = SendMessageA(FindWindowExA(progress, nullptr, PROGRESS_CLASSA, nullptr), PBM_GETPOS, 0, 0);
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

/* More members than NT sends in one answer: the list is read again with
 * room for all of them, and none is lost. */
TEST_F(GroupRegistration, ALargeGroupKeepsEveryMember)
{
    SetEnvironment("NTACCOUNTS_PBKDF2_ITERATIONS", "1000");
    std::vector<std::wstring> users;
    Texts expected;
    for (int i = 0; i < 150; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"member%03d", i);
        users.push_back(name);
        expected.push_back("member" + std::string(name + 6, name + 9));
        AddNtUserWithFullName(name, L"");
    }
    /* Full names come from one listing of NT's users too: some members
     * have theirs. */
    const std::pair<const wchar_t *, const char *> named[] = {
        {L"lnowak", "Łucja Nowak"}, {L"jgross", "Jürgen Groß"}, {L"yamada", "山田 太郎"}, {L"ahaddad", "أحمد حداد"}};
    for (const auto &user : named) {
        wchar_t fullName[64];
        MultiByteToWideChar(CP_UTF8, 0, user.second, -1, fullName, 64);
        AddNtUserWithFullName(user.first, fullName);
        users.push_back(user.first);
        expected.push_back(user.second);
    }
    std::sort(expected.begin(), expected.end());
    AddNtGlobalGroup(L"Everybody", L"", users);
    Load();
    size_t listed = 0;
    ExpectDialog(optionsCaption, [&listed](DialogView &dialog) {
        ExpectDialog(membersCaption, [&listed](DialogView &members) {
            listed = members.ListItems(IDC_MEMBERS_KEPT).size();
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Everybody");
    EXPECT_EQ(154u, listed);
    EXPECT_EQ(expected, Sorted(GroupDocuments()["Everybody"]["Members"]));
    EXPECT_TRUE(EventLogged(Summary(1, 154, 0)));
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

} // namespace
