// The host's main window: the users and groups of the focus computer in two
// list views, the host's own menus and one popup per extension. The window
// procedure answers the host messages the extensions send.
#include "host.h"
#include <commctrl.h>

namespace {

const wchar_t WindowClass[] = L"UmHostWindow";
const int UsersListId = 10, GroupsListId = 11;

void AddColumn(HWND list, int index, const wchar_t *title, int width) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = (LPWSTR)title;
    column.cx = width;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, (LPARAM)&column);
}

HWND CreateList(HWND parent, int id) {
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 100, 100, parent,
                                (HMENU)(INT_PTR)id, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    return list;
}

void FillList(HWND list, const std::vector<HostAccount> &accounts, bool groups) {
    if (!list) return;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < accounts.size(); ++i) {
        const HostAccount &account = accounts[i];
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = (int)i;
        item.pszText = (LPWSTR)account.name.c_str();
        item.lParam = (LPARAM)i;
        int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
        std::wstring second = groups ? (account.type == UME_ACCOUNT_GLOBAL_GROUP ? L"global" : L"local")
                                     : account.fullName;
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = 1;
        item.pszText = (LPWSTR)second.c_str();
        SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&item);
        item.iSubItem = 2;
        item.pszText = (LPWSTR)account.comment.c_str();
        SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&item);
        if (account.selected) {
            item.stateMask = LVIS_SELECTED;
            item.state = LVIS_SELECTED;
            SendMessageW(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
        }
    }
}

HMENU BuildHostMenus() {
    HMENU bar = CreateMenu();
    HMENU accounts = CreatePopupMenu();
    AppendMenuW(accounts, MF_STRING, CMD_NEW_USER, L"New &User...");
    AppendMenuW(accounts, MF_STRING, CMD_NEW_GLOBAL_GROUP, L"New &Global Group...");
    AppendMenuW(accounts, MF_STRING, CMD_NEW_LOCAL_GROUP, L"New &Local Group...");
    AppendMenuW(accounts, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(accounts, MF_STRING, CMD_RENAME, L"&Rename...");
    AppendMenuW(accounts, MF_STRING, CMD_DELETE, L"&Delete");
    AppendMenuW(accounts, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(accounts, MF_STRING, CMD_SELECT_DOMAIN, L"&Select Domain...");
    AppendMenuW(accounts, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(accounts, MF_STRING, CMD_EXIT, L"E&xit");
    AppendMenuW(bar, MF_POPUP, (UINT_PTR)accounts, L"&Accounts");
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, CMD_REFRESH, L"&Refresh\tF5");
    AppendMenuW(view, MF_STRING, CMD_EVENT_LOG, L"&Event Log");
    AppendMenuW(bar, MF_POPUP, (UINT_PTR)view, L"&View");
    return bar;
}

// Rename and Delete act on the selection: without one there is nothing to do.
void EnableAccountItems(HMENU menu) {
    bool any = false;
    for (const HostAccount &a : Host.users) any = any || a.selected;
    for (const HostAccount &a : Host.groups) any = any || a.selected;
    UINT state = MF_BYCOMMAND | (any ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, CMD_RENAME, state);
    EnableMenuItem(menu, CMD_DELETE, state);
}

void OnSize(int width, int height) {
    int half = width / 2;
    MoveWindow(Host.usersList, 0, 0, half, height, TRUE);
    MoveWindow(Host.groupsList, half, 0, width - half, height, TRUE);
}

// Selection in the lists is the host's selection: mirror it into the records.
void OnItemChanged(const NMLISTVIEW *change) {
    if (!(change->uChanged & LVIF_STATE) || change->iItem < 0) return;
    std::vector<HostAccount> &accounts = change->hdr.idFrom == UsersListId ? Host.users : Host.groups;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = change->iItem;
    SendMessageW(change->hdr.hwndFrom, LVM_GETITEMW, 0, (LPARAM)&item);
    if ((size_t)item.lParam < accounts.size()) accounts[item.lParam].selected = (change->uNewState & LVIS_SELECTED) != 0;
}

void OnCommand(UINT id) {
    if (LoadedExtension *extension = ExtensionForCommand(id)) {
        extension->menuAction(Host.window, id - extension->menuDelta);
        return;
    }
    RunHostCommand(id);
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsHostMessage(message)) return AnswerHostMessage(Host, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        Host.window = window;
        Host.usersList = CreateList(window, UsersListId);
        AddColumn(Host.usersList, 0, L"Username", 110);
        AddColumn(Host.usersList, 1, L"Full Name", 150);
        AddColumn(Host.usersList, 2, L"Description", 200);
        Host.groupsList = CreateList(window, GroupsListId);
        AddColumn(Host.groupsList, 0, L"Groups", 130);
        AddColumn(Host.groupsList, 1, L"Kind", 60);
        AddColumn(Host.groupsList, 2, L"Description", 200);
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_INITMENUPOPUP:
        if (LoadedExtension *extension = ExtensionForMenu((HMENU)wParam)) extension->initializeMenu();
        else if ((HMENU)wParam == GetSubMenu(GetMenu(window), 0)) EnableAccountItems((HMENU)wParam);
        return 0;
    case WM_COMMAND:
        if (lParam == 0) OnCommand(LOWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lParam;
        if (header->code == LVN_ITEMCHANGED) OnItemChanged((const NMLISTVIEW *)lParam);
        else if (header->code == LVN_KEYDOWN && ((const NMLVKEYDOWN *)lParam)->wVKey == VK_F5) OnCommand(CMD_REFRESH);
        return 0;
    }
    case WM_CLOSE:
        if (Host.scriptMode) {
            Print(L"  the script decides when the host ends: exit ignored");
            return 0;
        }
        // The extensions go first: their popups are still on the menu bar,
        // which the window destroys with it.
        UnloadExtensions();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool CreateHostWindow(HINSTANCE instance, bool show) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = WindowClass;
    if (!RegisterClassW(&wc)) return false;
    HWND window = CreateWindowExW(0, WindowClass, L"User Manager", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  760, 460, nullptr, BuildHostMenus(), instance, nullptr);
    if (!window) return false;
    UpdateWindowTitle();
    if (show) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return true;
}

void UpdateWindowTitle() {
    std::wstring title = L"User Manager - " + (Host.focus.name.empty() ? std::wstring(L"this computer") : Host.focus.name);
    SetWindowTextW(Host.window, title.c_str());
}

// The host's menus stay; the extensions' popups follow them in load order.
void RebuildMenuBar() {
    HMENU bar = GetMenu(Host.window);
    if (!bar) return;
    while (GetMenuItemCount(bar) > 2) RemoveMenu(bar, 2, MF_BYPOSITION);
    for (const LoadedExtension &extension : Host.extensions)
        if (extension.menu) AppendMenuW(bar, MF_POPUP, (UINT_PTR)extension.menu, extension.menuName.c_str());
    DrawMenuBar(Host.window);
}

void FillAccountLists() {
    FillList(Host.usersList, Host.users, false);
    FillList(Host.groupsList, Host.groups, true);
}

void RunMessageLoop() {
    HACCEL accelerators = nullptr;
    ACCEL refresh = {FVIRTKEY, VK_F5, CMD_REFRESH};
    accelerators = CreateAcceleratorTableW(&refresh, 1);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (accelerators && TranslateAcceleratorW(Host.window, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (accelerators) DestroyAcceleratorTable(accelerators);
}
