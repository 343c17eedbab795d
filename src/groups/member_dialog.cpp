// The member selection before an NT group is registered: members moved
// between "Members" and "Not Members", each drawn with a user or group
// picture, and whether member groups are created too.
#include "dialogs/dialog_support.h"
#include "groups/group_registration.h"
#include "res/ids_group_members.h"
#include "res/resource.h"
#include "session/report.h"

namespace {

const DWORD kHelpContext = 16;
const WORD kEntryTextLength = 4 * 256; // 256 characters in their longest encoding
const int kItemHeight = 16;
const int kPictureSize = 16;
const int kPictureLeft = 4;
const int kTextLeft = 24;
const DWORD kAndNotSource = 0x220326; // destination AND NOT source
const WORD kBufferFailureFlags = ReportError | 0x0010 | ReportBeep | ReportAlsoLog; // 0x413

CurrentAccount &Group() { return *extensionGlobals.currentAccount; }

void Enable(HWND dialog, int id, BOOL enabled) { EnableWindow(GetDlgItem(dialog, id), enabled); }

LRESULT ListMessage(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}

// The member an entry stands for, or null.
const GroupMemberEntry *MemberOfEntry(HWND dialog, int listId, int index) {
    LRESULT data = ListMessage(dialog, listId, LB_GETITEMDATA, index);
    const CurrentAccount &group = Group();
    if (data == LB_ERR || data < 0 || static_cast<DWORD>(data) >= group.memberCount)
        return nullptr;
    return &MemberList(&group)[data];
}

bool KeptListHoldsGroup(HWND dialog) {
    LRESULT count = ListMessage(dialog, IDC_MEMBERS_KEPT, LB_GETCOUNT);
    for (int i = 0; i < count; ++i) {
        const GroupMemberEntry *member = MemberOfEntry(dialog, IDC_MEMBERS_KEPT, i);
        if (member && member->isGroup)
            return true;
    }
    return false;
}

void FillMemberLists(HWND dialog) {
    const CurrentAccount &group = Group();
    Enable(dialog, IDC_MEMBERS_SYNCH_GROUPS, FALSE);
    const GroupMemberEntry *members = MemberList(&group);
    for (DWORD i = 0; members && i < group.memberCount; ++i) {
        int list = members[i].excluded ? IDC_MEMBERS_EXCLUDED : IDC_MEMBERS_KEPT;
        int index = LB_ERR;
        AddListText(dialog, list, members[i].memberName, &index, FALSE);
        if (index >= 0)
            ListMessage(dialog, list, LB_SETITEMDATA, index, static_cast<LPARAM>(i));
        if (!members[i].excluded && members[i].isGroup)
            Enable(dialog, IDC_MEMBERS_SYNCH_GROUPS, TRUE);
    }
}

void SelectFirst(HWND dialog, int listId, int disabledButton) {
    ListMessage(dialog, listId, LB_SETSEL, TRUE, 0);
    Enable(dialog, disabledButton, FALSE);
    SetFocus(GetDlgItem(dialog, listId));
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    const CurrentAccount &group = Group();
    const struct {
        int id;
        const char *text;
    } labels[] = {{IDC_MEMBERS_GROUP_NAME, group.name}, {IDC_MEMBERS_DESCRIPTION, group.comment}};
    for (const auto &label : labels) {
        char text[kEntryTextLength + 1 + sizeof group.name] = {};
        WORD length = GetDialogItemText(dialog, label.id, text, kEntryTextLength);
        CopyWholeClientText(text + length, sizeof text - length, label.text);
        SetDialogItemText(dialog, label.id, text);
    }
    FillMemberLists(dialog);
    if (group.synchMemberGroups)
        CheckDlgButton(dialog, IDC_MEMBERS_SYNCH_GROUPS, BST_CHECKED);
    int focus = IDC_MEMBERS_OK;
    if (ListMessage(dialog, IDC_MEMBERS_EXCLUDED, LB_GETCOUNT) > 0) {
        SelectFirst(dialog, IDC_MEMBERS_EXCLUDED, IDC_MEMBERS_REMOVE);
        focus = IDC_MEMBERS_EXCLUDED;
    } else if (ListMessage(dialog, IDC_MEMBERS_KEPT, LB_GETCOUNT) > 0) {
        SelectFirst(dialog, IDC_MEMBERS_KEPT, IDC_MEMBERS_ADD);
        focus = IDC_MEMBERS_KEPT;
    }
    return FinishDialogFrame(dialog, focus);
}

void MoveSelectedMembers(HWND dialog, int source, int target) {
    LRESULT count = ListMessage(dialog, source, LB_GETSELCOUNT);
    if (count == LB_ERR || count <= 0)
        return;
    CVHANDLE handle = 0;
    void *buffer = nullptr;
    if (WORD status = AllocateGroupBlock(static_cast<DWORD>(count + 1) * 4, &handle, &buffer)) {
        ReportStatus(dialog, status, kBufferFailureFlags, nullptr);
        return;
    }
    int *selected = static_cast<int *>(buffer);
    LRESULT got = ListMessage(dialog, source, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(selected));
    for (LRESULT i = got - 1; i >= 0; --i) {
        char text[kEntryTextLength + 1] = {};
        GetListText(dialog, source, selected[i], text, kEntryTextLength, nullptr, FALSE);
        LRESULT data = ListMessage(dialog, source, LB_GETITEMDATA, selected[i]);
        int added = LB_ERR;
        AddListText(dialog, target, text, &added, FALSE);
        if (added >= 0) {
            ListMessage(dialog, target, LB_SETITEMDATA, added, data);
            ListMessage(dialog, target, LB_SETSEL, TRUE, added);
        }
        ListMessage(dialog, source, LB_DELETESTRING, selected[i]);
    }
    FreeGroupBlock(&handle, &buffer);
    Enable(dialog, IDC_MEMBERS_SYNCH_GROUPS, KeptListHoldsGroup(dialog));
    ListMessage(dialog, source, LB_SETSEL, FALSE, -1);
}

void OnMove(HWND dialog, int button) {
    bool adding = button == IDC_MEMBERS_ADD;
    MoveSelectedMembers(dialog, adding ? IDC_MEMBERS_EXCLUDED : IDC_MEMBERS_KEPT,
                        adding ? IDC_MEMBERS_KEPT : IDC_MEMBERS_EXCLUDED);
    int other = adding ? IDC_MEMBERS_REMOVE : IDC_MEMBERS_ADD;
    Enable(dialog, other, TRUE);
    SetFocus(GetDlgItem(dialog, other));
    Enable(dialog, button, FALSE);
}

void OnSelectionChange(HWND dialog, int list) {
    bool kept = list == IDC_MEMBERS_KEPT;
    ListMessage(dialog, kept ? IDC_MEMBERS_EXCLUDED : IDC_MEMBERS_KEPT, LB_SETSEL, FALSE, -1);
    Enable(dialog, IDC_MEMBERS_ADD, !kept);
    Enable(dialog, IDC_MEMBERS_REMOVE, kept);
}

void MarkList(HWND dialog, int list, DWORD excluded) {
    LRESULT count = ListMessage(dialog, list, LB_GETCOUNT);
    for (int i = 0; i < count; ++i)
        if (const GroupMemberEntry *member = MemberOfEntry(dialog, list, i))
            const_cast<GroupMemberEntry *>(member)->excluded = excluded;
}

void OnOk(HWND dialog) {
    CurrentAccount &group = Group();
    LRESULT kept = ListMessage(dialog, IDC_MEMBERS_KEPT, LB_GETCOUNT);
    group.keptMemberCount = kept > 0 ? static_cast<DWORD>(kept) : 0;
    MarkList(dialog, IDC_MEMBERS_KEPT, 0);
    MarkList(dialog, IDC_MEMBERS_EXCLUDED, 1);
    group.synchMemberGroups = IsDlgButtonChecked(dialog, IDC_MEMBERS_SYNCH_GROUPS) == BST_CHECKED &&
                              IsWindowEnabled(GetDlgItem(dialog, IDC_MEMBERS_SYNCH_GROUPS));
    EndDialogFrame(dialog, 0, TRUE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_MEMBERS_KEPT:
    case IDC_MEMBERS_EXCLUDED:
        if (command.notifyCode == LBN_SELCHANGE)
            OnSelectionChange(dialog, command.controlId);
        else if (command.notifyCode == LBN_DBLCLK)
            OnMove(dialog, command.controlId == IDC_MEMBERS_KEPT ? IDC_MEMBERS_REMOVE : IDC_MEMBERS_ADD);
        return TRUE;
    case IDC_MEMBERS_ADD:
    case IDC_MEMBERS_REMOVE:
        if (IsButtonClick(command))
            OnMove(dialog, command.controlId);
        return TRUE;
    case IDC_MEMBERS_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_MEMBERS_CANCEL:
    case IDCANCEL:
        EndDialogFrame(dialog, 1, TRUE);
        return TRUE;
    case IDC_MEMBERS_HELP:
        ShowHelpTopic(dialog, kHelpContext);
        return TRUE;
    default:
        return FALSE;
    }
}

void DrawPicture(HDC dc, const RECT &item, HBITMAP picture, HBITMAP mask) {
    if (!picture || !mask)
        return;
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return;
    int x = item.left + kPictureLeft;
    int y = item.top + ((item.bottom - item.top) - kPictureSize) / 2;
    COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
    HGDIOBJ previous = SelectObject(source, mask);
    BitBlt(dc, x, y, kPictureSize, kPictureSize, source, 0, 0, SRCAND);
    SelectObject(source, picture);
    BitBlt(dc, x, y, kPictureSize, kPictureSize, source, 0, 0, SRCPAINT);
    SelectObject(source, previous);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    DeleteDC(source);
}

void DrawMemberItem(const DRAWITEMSTRUCT &draw, bool isGroup) {
    const ExtensionGlobals &g = extensionGlobals;
    HDC dc = draw.hDC;
    bool selected = (draw.itemState & ODS_SELECTED) != 0;
    if (draw.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        HBRUSH brush = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        FillRect(dc, &draw.rcItem, brush);
        DrawPicture(dc, draw.rcItem, isGroup ? g.groupPicture : g.userPicture, isGroup ? g.groupMask : g.userMask);
        COLORREF text = SetTextColor(dc, 0x02000000 | GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        COLORREF back = SetBkColor(dc, 0x02000000 | GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        RECT area = draw.rcItem;
        area.left += kTextLeft;
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, L"", 0, nullptr);
        char clientText[kEntryTextLength + 1] = {};
        GetListText(GetParent(draw.hwndItem), static_cast<int>(draw.CtlID), static_cast<int>(draw.itemID),
                    clientText, kEntryTextLength, nullptr, FALSE);
        WCHAR shown[kEntryTextLength + 1];
        if (ClientToWideText(clientText, shown, kEntryTextLength + 1))
            ExtTextOutW(dc, area.left, area.top, ETO_CLIPPED, &area, shown, lstrlenW(shown), nullptr);
        SetTextColor(dc, text);
        SetBkColor(dc, back);
    }
    if ((draw.itemAction & ODA_FOCUS) || (draw.itemState & ODS_FOCUS))
        DrawFocusRect(dc, &draw.rcItem);
}

BOOL OnDrawItem(HWND dialog, const DRAWITEMSTRUCT &draw) {
    if (draw.itemAction == ODA_FOCUS || draw.itemID == static_cast<UINT>(-1))
        return FALSE;
    const GroupMemberEntry *member = MemberOfEntry(dialog, static_cast<int>(draw.CtlID), static_cast<int>(draw.itemID));
    DrawMemberItem(draw, member && member->isGroup);
    return TRUE;
}

INT_PTR CALLBACK GroupMembersProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT *>(lParam)->itemHeight = kItemHeight;
        return TRUE;
    case WM_DRAWITEM:
        return OnDrawItem(dialog, *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    case WM_CLOSE:
        EndDialogFrame(dialog, 1, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

void DeleteBitmap(HBITMAP *bitmap) {
    if (*bitmap)
        DeleteObject(*bitmap);
    *bitmap = nullptr;
}

} // namespace

BOOL LoadMaskedPicture(HMODULE module, WORD pictureId, WORD maskId, HBITMAP *picture, HBITMAP *mask) {
    *picture = LoadBitmapW(module, MAKEINTRESOURCEW(pictureId));
    *mask = LoadBitmapW(module, MAKEINTRESOURCEW(maskId));
    HDC screen = GetDC(nullptr);
    HDC pictureDc = screen ? CreateCompatibleDC(screen) : nullptr;
    HDC maskDc = screen ? CreateCompatibleDC(screen) : nullptr;
    bool ready = *picture && *mask && pictureDc && maskDc;
    if (ready) {
        // Transparent pixels turn black, so that OR-ing over the masked
        // background leaves the background there.
        HGDIOBJ oldPicture = SelectObject(pictureDc, *picture);
        HGDIOBJ oldMask = SelectObject(maskDc, *mask);
        BitBlt(pictureDc, 0, 0, kPictureSize, kPictureSize, maskDc, 0, 0, kAndNotSource);
        SelectObject(pictureDc, oldPicture);
        SelectObject(maskDc, oldMask);
    }
    if (pictureDc)
        DeleteDC(pictureDc);
    if (maskDc)
        DeleteDC(maskDc);
    if (screen)
        ReleaseDC(nullptr, screen);
    if (!ready) {
        DeleteBitmap(picture);
        DeleteBitmap(mask);
    }
    return ready;
}

DWORD ShowGroupMembersDialog(HWND optionsDialog) {
    ExtensionGlobals &g = extensionGlobals;
    if (!g.currentAccount)
        return 1;
    LoadMaskedPicture(g.resourceModule, IDB_USER, IDB_USER_MASK, &g.userPicture, &g.userMask);
    LoadMaskedPicture(g.resourceModule, IDB_GROUP, IDB_GROUP_MASK, &g.groupPicture, &g.groupMask);
    INT_PTR result = LaunchDialog(optionsDialog, "DlgGroupMembers", GroupMembersProc, 0, TRUE);
    DWORD outcome = result == -1 ? GetLastError() : static_cast<DWORD>(result);
    DeleteBitmap(&g.userPicture);
    DeleteBitmap(&g.userMask);
    DeleteBitmap(&g.groupPicture);
    DeleteBitmap(&g.groupMask);
    return outcome;
}
