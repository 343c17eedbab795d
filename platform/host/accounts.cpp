// The focus computer's accounts through the network management calls, and the
// host's account operations: the NT change first, and only when it succeeded
// the extensions' account event and a refresh.
#include "host.h"
#include <lm.h>
#include <algorithm>

namespace {

struct NetBuffer { // frees a buffer the network calls allocated, on every path
    void *data = nullptr;
    ~NetBuffer() {
        if (data) NetApiBufferFree(data);
    }
};

LPCWSTR ServerOf(const std::wstring &server) { return server.empty() ? nullptr : server.c_str(); }

std::wstring Text(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(); }

// Names only, then each user's details: for databases without level 10 lists.
DWORD ReadUsersOneByOne(const std::wstring &server, std::vector<HostAccount> &users) {
    DWORD resume = 0;
    NET_API_STATUS rc;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        rc = NetUserEnum(ServerOf(server), 0, FILTER_NORMAL_ACCOUNT, (BYTE **)&buffer.data, 4096, &read, &total,
                         &resume);
        if (rc != NERR_Success && rc != ERROR_MORE_DATA) return rc;
        USER_INFO_0 *info = (USER_INFO_0 *)buffer.data;
        for (DWORD i = 0; info && i < read; ++i) {
            HostAccount user;
            user.name = Text(info[i].usri0_name);
            NetBuffer details;
            if (NetUserGetInfo(ServerOf(server), user.name.c_str(), 10, (BYTE **)&details.data) == NERR_Success) {
                USER_INFO_10 *more = (USER_INFO_10 *)details.data;
                user.fullName = Text(more->usri10_full_name);
                user.comment = Text(more->usri10_comment);
            }
            users.push_back(user);
        }
    } while (rc == ERROR_MORE_DATA);
    return NERR_Success;
}

DWORD ReadUsers(const std::wstring &server, std::vector<HostAccount> &users) {
    DWORD resume = 0;
    NET_API_STATUS rc;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        rc = NetUserEnum(ServerOf(server), 10, FILTER_NORMAL_ACCOUNT, (BYTE **)&buffer.data, 4096, &read, &total,
                         &resume);
        if (rc == ERROR_INVALID_LEVEL && users.empty()) return ReadUsersOneByOne(server, users);
        if (rc != NERR_Success && rc != ERROR_MORE_DATA) return rc;
        USER_INFO_10 *info = (USER_INFO_10 *)buffer.data;
        for (DWORD i = 0; info && i < read; ++i) {
            HostAccount user;
            user.name = Text(info[i].usri10_name);
            user.fullName = Text(info[i].usri10_full_name);
            user.comment = Text(info[i].usri10_comment);
            user.type = UME_ACCOUNT_USER;
            users.push_back(user);
        }
    } while (rc == ERROR_MORE_DATA);
    return NERR_Success;
}

DWORD ReadGroups(const std::wstring &server, std::vector<HostAccount> &groups) {
    DWORD_PTR resume = 0;
    NET_API_STATUS rc;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        rc = NetGroupEnum(ServerOf(server), 1, (BYTE **)&buffer.data, 4096, &read, &total, &resume);
        if (rc != NERR_Success && rc != ERROR_MORE_DATA) return rc;
        GROUP_INFO_1 *info = (GROUP_INFO_1 *)buffer.data;
        for (DWORD i = 0; info && i < read; ++i) {
            HostAccount group;
            group.name = Text(info[i].grpi1_name);
            group.comment = Text(info[i].grpi1_comment);
            group.type = UME_ACCOUNT_GLOBAL_GROUP;
            groups.push_back(group);
        }
    } while (rc == ERROR_MORE_DATA);
    DWORD_PTR localResume = 0;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        rc = NetLocalGroupEnum(ServerOf(server), 1, (BYTE **)&buffer.data, 4096, &read, &total, &localResume);
        if (rc != NERR_Success && rc != ERROR_MORE_DATA) return rc;
        LOCALGROUP_INFO_1 *info = (LOCALGROUP_INFO_1 *)buffer.data;
        for (DWORD i = 0; info && i < read; ++i) {
            HostAccount group;
            group.name = Text(info[i].lgrpi1_name);
            group.comment = Text(info[i].lgrpi1_comment);
            group.type = UME_ACCOUNT_LOCAL_GROUP;
            groups.push_back(group);
        }
    } while (rc == ERROR_MORE_DATA);
    return NERR_Success;
}

bool ByName(const HostAccount &a, const HostAccount &b) {
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.name.c_str(), -1, b.name.c_str(), -1) == CSTR_LESS_THAN;
}

DWORD AddMembers(const NewAccount &account, std::wstring &detail) {
    LPCWSTR server = ServerOf(Host.focus.dcName);
    for (const std::wstring &member : account.members) {
        NET_API_STATUS rc;
        if (account.type == UME_ACCOUNT_GLOBAL_GROUP) {
            rc = NetGroupAddUser(server, account.name.c_str(), member.c_str());
        } else {
            LOCALGROUP_MEMBERS_INFO_3 info = {(LPWSTR)member.c_str()};
            rc = NetLocalGroupAddMembers(server, account.name.c_str(), 3, (BYTE *)&info, 1);
        }
        if (rc != NERR_Success) {
            detail = L"adding member " + member;
            return rc;
        }
    }
    return NERR_Success;
}

DWORD AddUser(const NewAccount &account, std::wstring &detail) {
    LPCWSTR server = ServerOf(Host.focus.dcName);
    USER_INFO_1 info = {};
    info.usri1_name = (LPWSTR)account.name.c_str();
    info.usri1_password = account.password.empty() ? nullptr : (LPWSTR)account.password.c_str();
    info.usri1_priv = USER_PRIV_USER;
    info.usri1_comment = (LPWSTR)account.comment.c_str();
    info.usri1_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
    DWORD badField = 0;
    NET_API_STATUS rc = NetUserAdd(server, 1, (BYTE *)&info, &badField);
    if (rc != NERR_Success) {
        detail = L"adding user " + account.name;
        return rc;
    }
    if (account.fullName.empty()) return NERR_Success;
    // Level 1 has no full name: it follows, and without it the user goes again.
    USER_INFO_1011 name = {(LPWSTR)account.fullName.c_str()};
    rc = NetUserSetInfo(server, account.name.c_str(), 1011, (BYTE *)&name, &badField);
    if (rc != NERR_Success) {
        detail = L"setting the full name of " + account.name;
        NetUserDel(server, account.name.c_str());
    }
    return rc;
}

} // namespace

DWORD ReadAccounts(const std::wstring &server, std::vector<HostAccount> &users, std::vector<HostAccount> &groups,
                   std::wstring &detail) {
    users.clear();
    groups.clear();
    DWORD rc = ReadUsers(server, users);
    if (rc != NERR_Success) {
        detail = L"listing users";
        return rc;
    }
    rc = ReadGroups(server, groups);
    if (rc != NERR_Success) {
        detail = L"listing groups";
        return rc;
    }
    std::sort(users.begin(), users.end(), ByName);
    std::sort(groups.begin(), groups.end(), ByName);
    return NERR_Success;
}

HostAccount *FindAccount(const std::wstring &name, bool group) {
    for (HostAccount &account : group ? Host.groups : Host.users)
        if (SameText(account.name, name)) return &account;
    return nullptr;
}

// Re-reads the lists (keeping the selection by name) and tells the extensions;
// a list that cannot be read is shown empty.
DWORD RefreshAccounts() {
    std::vector<HostAccount> users, groups;
    std::wstring detail;
    DWORD rc = ReadAccounts(Host.focus.dcName, users, groups, detail);
    if (rc != NERR_Success) {
        wchar_t text[512];
        _snwprintf(text, 511, L"The accounts of %ls could not be read: %ls failed with %lu.",
                   Host.focus.dcName.empty() ? L"this computer" : Host.focus.dcName.c_str(), detail.c_str(), rc);
        text[511] = 0;
        Print(L"  %ls", text);
        if (!Host.scriptMode) MessageBoxW(Host.window, text, L"User Manager", MB_OK | MB_ICONEXCLAMATION);
    }
    for (HostAccount &user : users)
        if (HostAccount *old = FindAccount(user.name, false)) user.selected = old->selected;
    for (HostAccount &group : groups)
        if (HostAccount *old = FindAccount(group.name, true)) group.selected = old->selected;
    Host.users.swap(users);
    Host.groups.swap(groups);
    FillAccountLists();
    NotifyRefresh();
    return rc;
}

DWORD CreateNtAccount(const NewAccount &account, std::wstring &detail) {
    LPCWSTR server = ServerOf(Host.focus.dcName);
    NET_API_STATUS rc;
    if (account.name.empty()) {
        detail = L"adding an account without a name";
        return ERROR_INVALID_PARAMETER;
    }
    if (account.type == UME_ACCOUNT_USER) {
        rc = AddUser(account, detail);
    } else {
        if (account.type == UME_ACCOUNT_GLOBAL_GROUP) {
            GROUP_INFO_1 info = {(LPWSTR)account.name.c_str(), (LPWSTR)account.comment.c_str()};
            rc = NetGroupAdd(server, 1, (BYTE *)&info, nullptr);
        } else {
            LOCALGROUP_INFO_1 info = {(LPWSTR)account.name.c_str(), (LPWSTR)account.comment.c_str()};
            rc = NetLocalGroupAdd(server, 1, (BYTE *)&info, nullptr);
        }
        if (rc != NERR_Success) {
            detail = L"adding group " + account.name;
        } else if ((rc = AddMembers(account, detail)) != NERR_Success) {
            // All or nothing: a group whose members could not all be added
            // goes again, so the account database holds no half-made group.
            if (account.type == UME_ACCOUNT_GLOBAL_GROUP) NetGroupDel(server, account.name.c_str());
            else NetLocalGroupDel(server, account.name.c_str());
        }
    }
    return rc;
}

void AnnounceCreated(const NewAccount &account) {
    HostAccount created;
    created.name = account.name;
    created.fullName = account.fullName;
    created.comment = account.comment;
    created.type = account.type;
    UmeAccountRecord record;
    FillAccountRecord(created, record);
    NotifyCreate(record);
    RefreshAccounts();
}

DWORD DeleteNtAccount(const std::wstring &name, bool group, HostAccount &account, std::wstring &detail) {
    HostAccount *found = FindAccount(name, group);
    if (!found) {
        detail = L"deleting " + name;
        return group ? NERR_GroupNotFound : NERR_UserNotFound;
    }
    account = *found; // a copy: it outlives the refresh that follows
    LPCWSTR server = ServerOf(Host.focus.dcName);
    NET_API_STATUS rc = !group ? NetUserDel(server, name.c_str())
                        : account.type == UME_ACCOUNT_GLOBAL_GROUP ? NetGroupDel(server, name.c_str())
                                                                   : NetLocalGroupDel(server, name.c_str());
    if (rc != NERR_Success) detail = L"deleting " + name;
    return rc;
}

void AnnounceDeleted(const HostAccount &account) {
    UmeAccountRecord record;
    FillAccountRecord(account, record);
    NotifyDelete(record);
    RefreshAccounts();
}

DWORD RenameNtAccount(const std::wstring &name, const std::wstring &newName, bool group, std::wstring &detail) {
    HostAccount *found = FindAccount(name, group);
    if (!found) {
        detail = L"renaming " + name;
        return group ? NERR_GroupNotFound : NERR_UserNotFound;
    }
    if (newName.empty()) {
        detail = L"the new name is empty";
        return ERROR_INVALID_PARAMETER;
    }
    HostAccount account = *found;
    LPCWSTR server = ServerOf(Host.focus.dcName);
    NET_API_STATUS rc;
    if (!group) {
        USER_INFO_0 info = {(LPWSTR)newName.c_str()};
        rc = NetUserSetInfo(server, name.c_str(), 0, (BYTE *)&info, nullptr);
    } else {
        // Group renames are looked up at run time: not every account database has them.
        typedef NET_API_STATUS(WINAPI * SetInfo)(LPCWSTR, LPCWSTR, DWORD, LPBYTE, LPDWORD);
        const char *call = account.type == UME_ACCOUNT_GLOBAL_GROUP ? "NetGroupSetInfo" : "NetLocalGroupSetInfo";
        SetInfo setInfo = (SetInfo)GetProcAddress(GetModuleHandleW(L"netapi32.dll"), call);
        if (!setInfo) {
            detail = L"the account database cannot rename groups";
            return ERROR_NOT_SUPPORTED;
        }
        GROUP_INFO_0 info = {(LPWSTR)newName.c_str()};
        rc = setInfo(server, name.c_str(), 0, (BYTE *)&info, nullptr);
    }
    if (rc != NERR_Success) detail = L"renaming " + name;
    return rc;
}

// `account` is a copy: the refresh replaces the list it came from.
void AnnounceRenamed(const HostAccount &account, const std::wstring &newName) {
    UmeAccountRecord record;
    FillAccountRecord(account, record);
    NotifyRename(record, newName);
    RefreshAccounts();
}

DWORD SetFocusTo(const std::wstring &domain, const std::wstring &controller) {
    if (domain.empty() && controller.empty()) {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        GetComputerNameW(name, &size);
        Host.focus.name = std::wstring(L"\\\\") + name;
        Host.focus.dcName.clear();
    } else {
        Host.focus.name = domain.empty() ? controller : domain;
        Host.focus.dcName = controller.empty() || controller.compare(0, 2, L"\\\\") == 0 ? controller
                                                                                  : L"\\\\" + controller;
    }
    // Another computer's accounts: the old selection means nothing there.
    Host.users.clear();
    Host.groups.clear();
    UpdateWindowTitle();
    return RefreshAccounts();
}
