// The options asked before an NT group is registered: whether and how the
// Corvel group is created, and whether the group's users are registered.
#include "dialogs/dialog_support.h"
#include "groups/group_registration.h"
#include "res/ids_group_options.h"
#include "res/resource.h"
#include "session/report.h"
#include <string.h>

namespace {

const DWORD kHelpContext = 13;
const WORD kFieldLength = 256;
const WORD kTypeTextSize = 80;

// List position = groupType = the "GroupType" code.
const WORD kGroupTypeTexts[] = {IDS_GROUP_TYPE_MULTI_PURPOSE, IDS_GROUP_TYPE_MAIL_ONLY, IDS_GROUP_TYPE_ACL_ONLY,
                                IDS_GROUP_TYPE_DENY_LIST_ONLY};

CurrentAccount &Group() { return *extensionGlobals.currentAccount; }

BOOL IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void EnableGroupSettings(HWND dialog, BOOL enabled) {
    for (int id = IDC_GROUP_NAME_LABEL; id <= IDC_GROUP_DESCRIPTION; ++id)
        EnableWindow(GetDlgItem(dialog, id), enabled);
}

void FillGroupTypeList(HWND dialog) {
    for (WORD number : kGroupTypeTexts) {
        char text[kTypeTextSize];
        LoadMessageText(extensionGlobals.resourceModule, number, text, sizeof text);
        AddListText(dialog, IDC_GROUP_TYPE, text, nullptr, TRUE);
    }
    SendDlgItemMessageW(dialog, IDC_GROUP_TYPE, CB_SETCURSEL, 0, 0);
    extensionGlobals.groupType = 0;
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    CurrentAccount &group = Group();
    CheckDlgButton(dialog, IDC_GROUP_CREATE, BST_CHECKED);
    if (group.registerMembers)
        CheckDlgButton(dialog, IDC_GROUP_REGISTER_USERS, BST_CHECKED);
    else
        EnableWindow(GetDlgItem(dialog, IDC_GROUP_REGISTER_USERS), FALSE);
    SendDlgItemMessageW(dialog, IDC_GROUP_NAME, EM_LIMITTEXT, kFieldLength, 0);
    SendDlgItemMessageW(dialog, IDC_GROUP_DESCRIPTION, EM_LIMITTEXT, kFieldLength, 0);
    SetDialogItemText(dialog, IDC_GROUP_NAME, group.name);
    SetDialogItemText(dialog, IDC_GROUP_DESCRIPTION, group.comment);
    FillGroupTypeList(dialog);
    return FinishDialogFrame(dialog, IDC_GROUP_NAME);
}

// A group is found and listed by its name, so one of blanks alone is no name.
BOOL HasName(const char *name) { return name[strspn(name, " \t")] != '\0'; }

void OnOk(HWND dialog) {
    CurrentAccount &group = Group();
    if (IsChecked(dialog, IDC_GROUP_CREATE) && !HasName(group.name)) {
        ShowWarning(dialog, IDS_GROUP_NAME_EMPTY, IDS_TITLE_EXTENSION, extensionGlobals.resourceModule);
        SetFocus(GetDlgItem(dialog, IDC_GROUP_NAME));
        return;
    }
    group.createGroup = IsChecked(dialog, IDC_GROUP_CREATE) ? 1 : 0;
    group.registerMembers = IsChecked(dialog, IDC_GROUP_REGISTER_USERS) ? 1 : 0;
    if (group.keptMemberCount == 0 && (group.createGroup || group.registerMembers)) {
        char text[REPORT_TEXT_CAPACITY];
        FormatStatusText(IDS_GROUP_EMPTY, extensionGlobals.resourceModule, text, sizeof text, {group.name});
        if (ShowMessageBox(dialog, text, IDS_TITLE_EXTENSION, MB_YESNO | MB_ICONQUESTION, TRUE) != IDYES)
            return;
    }
    EndDialogFrame(dialog, 0, TRUE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    CurrentAccount &group = Group();
    switch (command.controlId) {
    case IDC_GROUP_CREATE:
        if (IsButtonClick(command))
            EnableGroupSettings(dialog, IsChecked(dialog, IDC_GROUP_CREATE));
        return TRUE;
    case IDC_GROUP_NAME:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_GROUP_NAME, group.name, sizeof group.name - 1);
        return TRUE;
    case IDC_GROUP_DESCRIPTION:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_GROUP_DESCRIPTION, group.comment, sizeof group.comment - 1);
        return TRUE;
    case IDC_GROUP_TYPE:
        if (command.notifyCode == CBN_SELCHANGE) {
            LRESULT selected = SendDlgItemMessageW(dialog, IDC_GROUP_TYPE, CB_GETCURSEL, 0, 0);
            if (selected != CB_ERR)
                extensionGlobals.groupType = static_cast<WORD>(selected);
        }
        return TRUE;
    case IDC_GROUP_OPTIONS_MEMBERS:
        if (IsButtonClick(command))
            ShowGroupMembersDialog(dialog);
        return TRUE;
    case IDC_GROUP_OPTIONS_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_GROUP_OPTIONS_CANCEL:
    case IDCANCEL:
        EndDialogFrame(dialog, 1, TRUE);
        return TRUE;
    case IDC_GROUP_OPTIONS_HELP:
        ShowHelpTopic(dialog, kHelpContext);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK GroupOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        EndDialogFrame(dialog, 1, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

DWORD ShowGroupOptionsDialog() {
    if (!extensionGlobals.currentAccount)
        return 1;
    INT_PTR result =
        LaunchDialog(extensionGlobals.ownerWindow, "DlgNewGroupOptions", GroupOptionsProc, 0, FALSE);
    return result == -1 ? GetLastError() : static_cast<DWORD>(result);
}
