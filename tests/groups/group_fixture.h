/* The fixture of the group registration tests: the real dravu.dll in the
 * test host against a real organisation and the NT accounts stand-in, with
 * what the tests read of the options and member dialogs, the progress
 * window and the group documents written. */
#ifndef TESTS_GROUPS_GROUP_FIXTURE_H
#define TESTS_GROUPS_GROUP_FIXTURE_H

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
using namespace sync_tests;

namespace group_tests {


inline const char extensionTitle[] = "Corvel User Manager Extension";
inline const char optionsCaption[] = "Corvel Group Registration Options";
inline const char membersCaption[] = "Corvel Group Member Selection";
inline const char modeCaption[] = "Choose Registration Options for NT Users";
inline const char runCaption[] = "Corvel User Registration";
inline const char certifierCaption[] = "Choose Corvel Certifier ID";
inline const char nameInfoUnavailable[] = "Name information could not be retrieved for one of the NT users or groups selected.";

enum : DWORD { AllOperations = 0x01 };
enum Prompting : DWORD { PromptAll = 0, PromptNever = 2 };
enum : DWORD { RegisterSelected = 2 };

typedef std::vector<std::string> Texts;

inline std::string Summary(int groups, int members, int errors)
{
    return "Addition of Corvel group(s) complete.  " + std::to_string(groups) + " group(s) added successfully with " +
           std::to_string(members) + " total member(s) added.  " + std::to_string(errors) +
           " attempt(s) with errors.  See NT Event Log for details.";
}

inline std::string Created(const std::string &group, int users, int groups)
{
    return "The Corvel group '" + group + "' was successfully created.  Group membership: " + std::to_string(users) +
           " user(s), " + std::to_string(groups) + " group(s).";
}

inline std::string EmptyGroup(const std::string &group)
{
    return "There are no group members in the group '" + group + "'.  Do you want to continue?";
}

inline std::string NameEmpty()
{
    return "The Corvel group name is empty.  Type a name for the Corvel group, or clear 'Create Corvel group with "
           "the following settings'.";
}

/* A host account record over texts the caller keeps. */
inline UmeAccountRecord Record(std::wstring &name, std::wstring &fullName, std::wstring &comment, DWORD type)
{
    UmeAccountRecord record = {};
    record.name = &name[0];
    record.fullName = &fullName[0];
    record.comment = &comment[0];
    record.type = type;
    return record;
}

inline Texts Sorted(Texts texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

/* Groups the new organisation's directory holds of its own. */
inline std::set<CVNOTEID> organisationGroups;

/* The group documents the test had written, by "ListName". */
inline std::map<std::string, Items> GroupDocuments()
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
inline void SelectEntries(const DialogView &dialog, int id, const Texts &texts)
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

inline void DoubleClick(const DialogView &dialog, int id, const std::string &text)
{
    SelectEntries(dialog, id, {text});
    SendMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog.window, id)));
}

inline Texts SelectedEntries(const DialogView &dialog, int id)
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

inline MembersSeen ReadMembers(const DialogView &dialog)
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
inline BOOL CALLBACK FindProgressWindow(HWND window, LPARAM argument)
{
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") != 0 || !GetDlgItem(window, 4294))
        return TRUE;
    *reinterpret_cast<HWND *>(argument) = window;
    return FALSE;
}

/* A child window's rectangle in its parent's client coordinates. */
inline RECT ChildRect(HWND parent, HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

inline HWND FindGroupProgress()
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

inline ListPicture PaintList(HWND list)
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
inline bool AnyPixel(const ListPicture &picture, int left, int top, int right, int bottom, COLORREF colour)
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

} // namespace group_tests

#endif
