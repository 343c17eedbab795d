// Global groups: NetGroupAdd, NetGroupDel, NetGroupEnum, NetGroupGetInfo,
// NetGroupGetUsers, NetGroupAddUser and NetGroupDelUser.
#include "account_names.h"
#include "group_accounts.h"
#include "packed_entries.h"

namespace {

DWORD GroupRecordSize(DWORD level) {
    switch (level) {
    case 0: return sizeof(GROUP_INFO_0);
    case 1: return sizeof(GROUP_INFO_1);
    case 2: return sizeof(GROUP_INFO_2);
    default: return 0;
    }
}

DWORD GroupStringsSize(const AccountRow &row, DWORD level) {
    return PackedSize(row.name) + (level == 0 ? 0 : PackedSize(row.comment));
}

void FillGroupRecord(const AccountRow &row, DWORD level, BYTE *record, PackCursor *cursor) {
    switch (level) {
    case 0: reinterpret_cast<GROUP_INFO_0 *>(record)->grpi0_name = PackString(cursor, row.name); break;
    case 1: {
        GROUP_INFO_1 *info = reinterpret_cast<GROUP_INFO_1 *>(record);
        info->grpi1_name = PackString(cursor, row.name);
        info->grpi1_comment = PackString(cursor, row.comment);
        break;
    }
    case 2: {
        GROUP_INFO_2 *info = reinterpret_cast<GROUP_INFO_2 *>(record);
        info->grpi2_name = PackString(cursor, row.name);
        info->grpi2_comment = PackString(cursor, row.comment);
        info->grpi2_group_id = static_cast<DWORD>(row.rid);
        info->grpi2_attributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
        break;
    }
    }
}

NET_API_STATUS ChangeMembership(LPCWSTR servername, LPCWSTR groupname, LPCWSTR username, bool add) {
    ComputerScope scope;
    ChangeScope change;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow group, user;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(groupname), KindGroup, NERR_GroupNotFound, &group);
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(username), KindUser, NERR_UserNotFound, &user);
    if (status == NERR_Success) {
        Statement statement;
        status = Prepare(&scope.computer,
                         add ? "INSERT OR IGNORE INTO group_members VALUES (?, ?)"
                             : "DELETE FROM group_members WHERE group_rid = ? AND user_rid = ?",
                         &statement);
        if (status == NERR_Success) {
            BindInt(&statement, 1, group.rid);
            BindInt(&statement, 2, user.rid);
            status = StepDone(&statement);
        }
        if (status == NERR_Success && ChangedRows(&scope.computer) == 0)
            status = add ? NERR_UserInGroup : NERR_UserNotInGroup;
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

} // namespace

NET_API_STATUS AddGroupAccount(LPCWSTR servername, int kind, LPCWSTR name, LPCWSTR comment, DWORD nameParm,
                               LPDWORD parm_err) {
    NET_API_STATUS status = CheckGroupName(name, nameParm, parm_err);
    if (status != NERR_Success) return status;
    ComputerScope scope;
    ChangeScope change;
    status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    if (status == NERR_Success) status = CheckNameFree(&scope.computer, name, 0);
    if (status == NERR_Success) {
        AccountRow row;
        row.kind = kind;
        row.name = name;
        row.comment = WideOrEmpty(comment);
        long long rid = 0;
        status = InsertAccount(&scope.computer, row, &rid);
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

NET_API_STATUS DeleteGroupAccount(LPCWSTR servername, int kind, LPCWSTR name, NET_API_STATUS notFound) {
    ComputerScope scope;
    ChangeScope change;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow group;
    if (status == NERR_Success) status = FindAccount(&scope.computer, WideOrEmpty(name), kind, notFound, &group);
    if (status == NERR_Success) {
        Statement remove;
        status = Prepare(&scope.computer, "DELETE FROM accounts WHERE rid = ?", &remove);
        if (status == NERR_Success) {
            BindInt(&remove, 1, group.rid);
            status = StepDone(&remove);
        }
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

static_assert(sizeof(GROUP_INFO_0) == sizeof(LOCALGROUP_INFO_0) && sizeof(GROUP_INFO_1) == sizeof(LOCALGROUP_INFO_1) &&
                  sizeof(GROUP_INFO_1002) == sizeof(LOCALGROUP_INFO_1002),
              "global and local group records share their layout");

NET_API_STATUS SetGroupAccountInfo(LPCWSTR servername, int kind, LPCWSTR name, NET_API_STATUS notFound, DWORD level,
                                   LPBYTE buf, DWORD nameParm, LPDWORD parm_err) {
    if (level != 0 && level != 1 && level != 1002) return ERROR_INVALID_LEVEL;
    if (!buf) return ERROR_INVALID_PARAMETER;
    LPCWSTR newName = level == 0 ? reinterpret_cast<GROUP_INFO_0 *>(buf)->grpi0_name : nullptr;
    LPCWSTR newComment = level == 1      ? reinterpret_cast<GROUP_INFO_1 *>(buf)->grpi1_comment
                         : level == 1002 ? reinterpret_cast<GROUP_INFO_1002 *>(buf)->grpi1002_comment
                                         : nullptr;
    NET_API_STATUS status = level == 0 ? CheckGroupName(newName, nameParm, parm_err) : NERR_Success;
    if (status != NERR_Success) return status;
    ComputerScope scope;
    ChangeScope change;
    status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow group;
    if (status == NERR_Success) status = FindAccount(&scope.computer, WideOrEmpty(name), kind, notFound, &group);
    if (status == NERR_Success && newName) status = CheckNameFree(&scope.computer, newName, group.rid);
    if (status == NERR_Success) {
        Statement update;
        status = Prepare(&scope.computer, "UPDATE accounts SET name = ?, comment = ? WHERE rid = ?", &update);
        if (status == NERR_Success) {
            BindText(&update, 1, newName ? std::wstring(newName) : group.name);
            BindText(&update, 2, level == 0 ? group.comment : WideOrEmpty(newComment));
            BindInt(&update, 3, group.rid);
            status = StepDone(&update);
        }
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

NET_API_STATUS NET_API_FUNCTION NetGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    if (level > 2) return ERROR_INVALID_LEVEL;
    if (!buf) return ERROR_INVALID_PARAMETER;
    // Levels 1 and 2 begin with the same name and comment.
    LPCWSTR name = reinterpret_cast<GROUP_INFO_0 *>(buf)->grpi0_name;
    LPCWSTR comment = level == 0 ? nullptr : reinterpret_cast<GROUP_INFO_1 *>(buf)->grpi1_comment;
    return AddGroupAccount(servername, KindGroup, name, comment, GROUP_NAME_PARMNUM, parm_err);
}

NET_API_STATUS NET_API_FUNCTION NetGroupDel(LPCWSTR servername, LPCWSTR groupname) {
    return DeleteGroupAccount(servername, KindGroup, groupname, NERR_GroupNotFound);
}

NET_API_STATUS NET_API_FUNCTION NetGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                                LPDWORD parm_err) {
    return SetGroupAccountInfo(servername, KindGroup, groupname, NERR_GroupNotFound, level, buf, GROUP_NAME_PARMNUM,
                               parm_err);
}

NET_API_STATUS NET_API_FUNCTION NetGroupEnum(LPCWSTR servername, DWORD level, LPBYTE *bufptr, DWORD prefmaxlen,
                                             LPDWORD entriesread, LPDWORD totalentries, PDWORD_PTR resume_handle) {
    return EnumerateAccounts(
        servername, KindGroup, 0, GroupRecordSize(level), prefmaxlen,
        [level](const AccountRow &row) { return GroupStringsSize(row, level); },
        [level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            FillGroupRecord(row, level, record, cursor);
        },
        bufptr, entriesread, totalentries, resume_handle);
}

NET_API_STATUS NET_API_FUNCTION NetGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                LPBYTE *bufptr) {
    return GetAccountInfo(
        servername, groupname, KindGroup, NERR_GroupNotFound, GroupRecordSize(level),
        [level](const AccountRow &row) { return GroupStringsSize(row, level); },
        [level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            FillGroupRecord(row, level, record, cursor);
        },
        bufptr);
}

NET_API_STATUS NET_API_FUNCTION NetGroupGetUsers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                 LPBYTE *bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                                 LPDWORD totalentries, PDWORD_PTR ResumeHandle) {
    if (level != 0 && level != 1) return ERROR_INVALID_LEVEL;
    if (!bufptr || !entriesread || !totalentries) return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    *entriesread = *totalentries = 0;
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    AccountRow group;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(groupname), KindGroup, NERR_GroupNotFound, &group);
    if (status != NERR_Success) return status;
    DWORD recordSize = level == 0 ? sizeof(GROUP_USERS_INFO_0) : sizeof(GROUP_USERS_INFO_1);
    AccountSelection selection;
    selection.source = SourceGroupMembers;
    selection.key = group.rid;
    return PackPage(
        &scope.computer, selection, recordSize, prefmaxlen, [](const AccountRow &row) { return PackedSize(row.name); },
        [level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            // Level 1 begins with the name too.
            reinterpret_cast<GROUP_USERS_INFO_0 *>(record)->grui0_name = PackString(cursor, row.name);
            if (level == 1)
                reinterpret_cast<GROUP_USERS_INFO_1 *>(record)->grui1_attributes =
                    SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
        },
        bufptr, entriesread, totalentries, ResumeHandle);
}

NET_API_STATUS NET_API_FUNCTION NetGroupAddUser(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR username) {
    return ChangeMembership(servername, GroupName, username, true);
}

NET_API_STATUS NET_API_FUNCTION NetGroupDelUser(LPCWSTR servername, LPCWSTR GroupName, LPCWSTR Username) {
    return ChangeMembership(servername, GroupName, Username, false);
}
