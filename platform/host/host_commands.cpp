// The host's own menu commands: the account dialogs, deletion, the focus, the
// refresh and the event log. Each dialog makes the NT change itself and stays
// open when it fails, so nothing typed is lost; the extensions hear of the
// change after the dialog has closed.
#include "host.h"
#include "umhost_res.h"

namespace {

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 511);
    return text;
}

void ShowError(HWND owner, const std::wstring &what, DWORD rc, const std::wstring &detail) {
    wchar_t system[256] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, rc, 0, system, 255, nullptr);
    system[255] = 0;
    std::wstring text = what + L"\n\n" + detail + L" failed with " + std::to_wstring(rc) + L": " + system;
    MessageBoxW(owner, text.c_str(), L"User Manager", MB_OK | MB_ICONSTOP);
}

// Wipes a password field's copy once it has been used.
void Wipe(std::wstring &text) {
    if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

INT_PTR CALLBACK NewUserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    NewAccount *account = (NewAccount *)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        if (LOWORD(wParam) != IDOK) return TRUE;
        account->name = ItemText(dialog, IDC_NAME);
        account->fullName = ItemText(dialog, IDC_FULL_NAME);
        account->comment = ItemText(dialog, IDC_COMMENT);
        account->password = ItemText(dialog, IDC_PASSWORD);
        {
            std::wstring confirm = ItemText(dialog, IDC_CONFIRM);
            bool same = confirm == account->password;
            Wipe(confirm);
            if (account->name.empty()) {
                MessageBoxW(dialog, L"Type a username.", L"User Manager", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            if (!same) {
                Wipe(account->password);
                MessageBoxW(dialog, L"The passwords do not match.", L"User Manager", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
        }
        {
            std::wstring detail;
            DWORD rc = CreateNtAccount(*account, detail);
            Wipe(account->password);
            if (rc != 0) ShowError(dialog, L"The user could not be created.", rc, detail);
            else EndDialog(dialog, IDOK);
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK NewGroupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    NewAccount *account = (NewAccount *)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        account = (NewAccount *)lParam;
        bool global = account->type == UME_ACCOUNT_GLOBAL_GROUP;
        SetWindowTextW(dialog, global ? L"New Global Group" : L"New Local Group");
        HWND members = GetDlgItem(dialog, IDC_MEMBERS);
        // Global groups hold users; local groups users and global groups.
        for (const HostAccount &user : Host.users) SendMessageW(members, LB_ADDSTRING, 0, (LPARAM)user.name.c_str());
        if (!global)
            for (const HostAccount &group : Host.groups)
                if (group.type == UME_ACCOUNT_GLOBAL_GROUP)
                    SendMessageW(members, LB_ADDSTRING, 0, (LPARAM)group.name.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        if (LOWORD(wParam) != IDOK) return TRUE;
        account->name = ItemText(dialog, IDC_NAME);
        account->comment = ItemText(dialog, IDC_COMMENT);
        account->members.clear();
        {
            HWND members = GetDlgItem(dialog, IDC_MEMBERS);
            int count = (int)SendMessageW(members, LB_GETCOUNT, 0, 0);
            for (int i = 0; i < count; ++i) {
                if (SendMessageW(members, LB_GETSEL, i, 0) <= 0) continue;
                wchar_t name[257] = {};
                if (SendMessageW(members, LB_GETTEXTLEN, i, 0) < 257) SendMessageW(members, LB_GETTEXT, i, (LPARAM)name);
                account->members.push_back(name);
            }
        }
        if (account->name.empty()) {
            MessageBoxW(dialog, L"Type a group name.", L"User Manager", MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
        }
        {
            std::wstring detail;
            DWORD rc = CreateNtAccount(*account, detail);
            if (rc != 0) ShowError(dialog, L"The group could not be created.", rc, detail);
            else EndDialog(dialog, IDOK);
        }
        return TRUE;
    }
    return FALSE;
}

struct RenameRequest {
    HostAccount account;
    std::wstring newName;
};

INT_PTR CALLBACK RenameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    RenameRequest *request = (RenameRequest *)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetDlgItemTextW(dialog, IDC_OLD_NAME, ((RenameRequest *)lParam)->account.name.c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        if (LOWORD(wParam) != IDOK) return TRUE;
        request->newName = ItemText(dialog, IDC_NAME);
        {
            std::wstring detail;
            bool group = request->account.type & UME_ACCOUNT_GROUP;
            DWORD rc = RenameNtAccount(request->account.name, request->newName, group, detail);
            if (rc != 0) ShowError(dialog, L"The account could not be renamed.", rc, detail);
            else EndDialog(dialog, IDOK);
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK SelectDomainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (!Host.focus.dcName.empty()) {
            SetDlgItemTextW(dialog, IDC_DOMAIN, Host.focus.name.c_str());
            SetDlgItemTextW(dialog, IDC_CONTROLLER, Host.focus.dcName.c_str());
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        if (LOWORD(wParam) == IDOK) {
            std::wstring domain = ItemText(dialog, IDC_DOMAIN), controller = ItemText(dialog, IDC_CONTROLLER);
            EndDialog(dialog, IDOK);
            SetFocusTo(domain, controller);
        }
        return TRUE;
    }
    return FALSE;
}

// The account a rename acts on: the first selected user, else group.
const HostAccount *FirstSelected() {
    for (const HostAccount &user : Host.users)
        if (user.selected) return &user;
    for (const HostAccount &group : Host.groups)
        if (group.selected) return &group;
    return nullptr;
}

void NewAccountCommand(DWORD type) {
    NewAccount account;
    account.type = type;
    int id = type == UME_ACCOUNT_USER ? IDD_NEW_USER : IDD_NEW_GROUP;
    DLGPROC proc = type == UME_ACCOUNT_USER ? NewUserProc : NewGroupProc;
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), Host.window, proc, (LPARAM)&account) == IDOK)
        AnnounceCreated(account);
}

void RenameCommand() {
    const HostAccount *selected = FirstSelected();
    if (!selected) {
        MessageBoxW(Host.window, L"Select the account to rename.", L"User Manager", MB_OK | MB_ICONINFORMATION);
        return;
    }
    RenameRequest request;
    request.account = *selected;
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RENAME), Host.window, RenameProc,
                        (LPARAM)&request) == IDOK)
        AnnounceRenamed(request.account, request.newName);
}

// Deletes every selected account after one confirmation.
void DeleteCommand() {
    std::vector<HostAccount> chosen;
    for (const HostAccount &user : Host.users)
        if (user.selected) chosen.push_back(user);
    for (const HostAccount &group : Host.groups)
        if (group.selected) chosen.push_back(group);
    if (chosen.empty()) {
        MessageBoxW(Host.window, L"Select the accounts to delete.", L"User Manager", MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::wstring names;
    for (const HostAccount &account : chosen) names += (names.empty() ? L"" : L", ") + account.name;
    std::wstring question = L"Delete " + names + L"?";
    if (MessageBoxW(Host.window, question.c_str(), L"User Manager", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    for (const HostAccount &account : chosen) {
        std::wstring detail;
        HostAccount deleted;
        DWORD rc = DeleteNtAccount(account.name, (account.type & UME_ACCOUNT_GROUP) != 0, deleted, detail);
        if (rc != 0) ShowError(Host.window, L"The account could not be deleted.", rc, detail);
        else AnnounceDeleted(deleted);
    }
}

} // namespace

void RunHostCommand(UINT id) {
    switch (id) {
    case CMD_NEW_USER: NewAccountCommand(UME_ACCOUNT_USER); break;
    case CMD_NEW_GLOBAL_GROUP: NewAccountCommand(UME_ACCOUNT_GLOBAL_GROUP); break;
    case CMD_NEW_LOCAL_GROUP: NewAccountCommand(UME_ACCOUNT_LOCAL_GROUP); break;
    case CMD_RENAME: RenameCommand(); break;
    case CMD_DELETE: DeleteCommand(); break;
    case CMD_SELECT_DOMAIN:
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SELECT_DOMAIN), Host.window, SelectDomainProc, 0);
        break;
    case CMD_REFRESH: RefreshAccounts(); break;
    case CMD_EVENT_LOG: ShowEventLogWindow(); break;
    case CMD_EXIT: PostMessageW(Host.window, WM_CLOSE, 0, 0); break;
    }
}
