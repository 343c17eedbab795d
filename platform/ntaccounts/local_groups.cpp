// Local groups: NetLocalGroupAdd, NetLocalGroupDel, NetLocalGroupEnum,
// NetLocalGroupGetInfo, NetLocalGroupGetMembers, NetLocalGroupAddMembers and
// NetLocalGroupDelMembers. Members are users, global groups and well-known
// groups of the same computer.
#include "account_names.h"
#include "account_sids.h"
#include "group_accounts.h"
#include "packed_entries.h"

#include <cwchar>

namespace {

DWORD LocalGroupRecordSize(DWORD level) {
    switch (level) {
    case 0: return sizeof(LOCALGROUP_INFO_0);
    case 1: return sizeof(LOCALGROUP_INFO_1);
    default: return 0;
    }
}

DWORD LocalGroupStringsSize(const AccountRow &row, DWORD level) {
    return PackedSize(row.name) + (level == 1 ? PackedSize(row.comment) : 0);
}

void FillLocalGroupRecord(const AccountRow &row, DWORD level, BYTE *record, PackCursor *cursor) {
    // Level 1 begins with the name too.
    reinterpret_cast<LOCALGROUP_INFO_0 *>(record)->lgrpi0_name = PackString(cursor, row.name);
    if (level == 1) reinterpret_cast<LOCALGROUP_INFO_1 *>(record)->lgrpi1_comment = PackString(cursor, row.comment);
}

DWORD MemberRecordSize(DWORD level) {
    switch (level) {
    case 0: return sizeof(LOCALGROUP_MEMBERS_INFO_0);
    case 1: return sizeof(LOCALGROUP_MEMBERS_INFO_1);
    case 2: return sizeof(LOCALGROUP_MEMBERS_INFO_2);
    case 3: return sizeof(LOCALGROUP_MEMBERS_INFO_3);
    default: return 0;
    }
}

DWORD MemberStringsSize(const ComputerDb &computer, const AccountRow &row, DWORD level) {
    SidBytes sid;
    AccountSid(computer, row, &sid);
    switch (level) {
    case 0: return PackedSidSize(sid.size);
    case 1: return PackedSidSize(sid.size) + PackedSize(row.name);
    case 2: return PackedSidSize(sid.size) + PackedSize(DomainAndName(computer, row));
    default: return PackedSize(DomainAndName(computer, row));
    }
}

void FillMemberRecord(const ComputerDb &computer, const AccountRow &row, DWORD level, BYTE *record,
                      PackCursor *cursor) {
    SidBytes sid;
    AccountSid(computer, row, &sid);
    SID_NAME_USE use = static_cast<SID_NAME_USE>(row.kind);
    switch (level) {
    case 0: reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0 *>(record)->lgrmi0_sid = PackSid(cursor, sid.bytes, sid.size);
        break;
    case 1: {
        LOCALGROUP_MEMBERS_INFO_1 *info = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_1 *>(record);
        info->lgrmi1_name = PackString(cursor, row.name);
        info->lgrmi1_sid = PackSid(cursor, sid.bytes, sid.size);
        info->lgrmi1_sidusage = use;
        break;
    }
    case 2: {
        LOCALGROUP_MEMBERS_INFO_2 *info = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_2 *>(record);
        info->lgrmi2_domainandname = PackString(cursor, DomainAndName(computer, row));
        info->lgrmi2_sid = PackSid(cursor, sid.bytes, sid.size);
        info->lgrmi2_sidusage = use;
        break;
    }
    default:
        reinterpret_cast<LOCALGROUP_MEMBERS_INFO_3 *>(record)->lgrmi3_domainandname =
            PackString(cursor, DomainAndName(computer, row));
        break;
    }
}

// "DOMAIN\name" or "name": the domain, when given, must be this computer or
// the authority of a well-known group.
NET_API_STATUS FindMemberByName(ComputerDb *computer, LPCWSTR domainAndName, AccountRow *row) {
    if (!domainAndName) return ERROR_INVALID_PARAMETER;
    std::wstring text(domainAndName);
    size_t slash = text.find(L'\\');
    std::wstring domain = slash == std::wstring::npos ? std::wstring() : text.substr(0, slash);
    std::wstring name = slash == std::wstring::npos ? text : text.substr(slash + 1);
    NET_API_STATUS status = FindAnyAccount(computer, name, row);
    if (status != NERR_Success) return status;
    if (row->kind == 0) return ERROR_NO_SUCH_MEMBER;
    if (slash != std::wstring::npos) {
        std::wstring expected = row->kind == KindWellKnown ? row->domain : computer->name;
        if (_wcsicmp(domain.c_str(), expected.c_str()) != 0) return ERROR_NO_SUCH_MEMBER;
    }
    return NERR_Success;
}

NET_API_STATUS FindMember(ComputerDb *computer, DWORD level, LPBYTE buf, DWORD index, AccountRow *row) {
    if (level == 0)
        return FindAccountBySid(computer, reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0 *>(buf)[index].lgrmi0_sid, row);
    return FindMemberByName(computer, reinterpret_cast<LOCALGROUP_MEMBERS_INFO_3 *>(buf)[index].lgrmi3_domainandname,
                            row);
}

// All members change or none: the first failure rolls the whole call back.
NET_API_STATUS ChangeMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf, DWORD totalentries,
                             bool add) {
    if (level != 0 && level != 3) return ERROR_INVALID_LEVEL;
    if (!buf && totalentries) return ERROR_INVALID_PARAMETER;
    ComputerScope scope;
    ChangeScope change;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow group;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(groupname), KindLocalGroup, ERROR_NO_SUCH_ALIAS, &group);
    for (DWORD i = 0; status == NERR_Success && i < totalentries; ++i) {
        AccountRow member;
        status = FindMember(&scope.computer, level, buf, i, &member);
        // Local groups do not nest.
        if (status == NERR_Success && member.kind == KindLocalGroup) status = ERROR_INVALID_MEMBER;
        if (status != NERR_Success) break;
        Statement statement;
        status = Prepare(&scope.computer,
                         add ? "INSERT OR IGNORE INTO local_group_members VALUES (?, ?)"
                             : "DELETE FROM local_group_members WHERE group_rid = ? AND member_rid = ?",
                         &statement);
        if (status != NERR_Success) break;
        BindInt(&statement, 1, group.rid);
        BindInt(&statement, 2, member.rid);
        status = StepDone(&statement);
        if (status == NERR_Success && ChangedRows(&scope.computer) == 0)
            status = add ? ERROR_MEMBER_IN_ALIAS : ERROR_MEMBER_NOT_IN_ALIAS;
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

} // namespace

NET_API_STATUS NET_API_FUNCTION NetLocalGroupAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    if (level > 1) return ERROR_INVALID_LEVEL;
    if (!buf) return ERROR_INVALID_PARAMETER;
    LPCWSTR name = reinterpret_cast<LOCALGROUP_INFO_0 *>(buf)->lgrpi0_name;
    LPCWSTR comment = level == 1 ? reinterpret_cast<LOCALGROUP_INFO_1 *>(buf)->lgrpi1_comment : nullptr;
    return AddGroupAccount(servername, KindLocalGroup, name, comment, LOCALGROUP_NAME_PARMNUM, parm_err);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupDel(LPCWSTR servername, LPCWSTR groupname) {
    return DeleteGroupAccount(servername, KindLocalGroup, groupname, ERROR_NO_SUCH_ALIAS);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupSetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level, LPBYTE buf,
                                                     LPDWORD parm_err) {
    return SetGroupAccountInfo(servername, KindLocalGroup, groupname, ERROR_NO_SUCH_ALIAS, level, buf,
                               LOCALGROUP_NAME_PARMNUM, parm_err);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupEnum(LPCWSTR servername, DWORD level, LPBYTE *bufptr, DWORD prefmaxlen,
                                                  LPDWORD entriesread, LPDWORD totalentries,
                                                  PDWORD_PTR resumehandle) {
    return EnumerateAccounts(
        servername, KindLocalGroup, 0, LocalGroupRecordSize(level), prefmaxlen,
        [level](const AccountRow &row) { return LocalGroupStringsSize(row, level); },
        [level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            FillLocalGroupRecord(row, level, record, cursor);
        },
        bufptr, entriesread, totalentries, resumehandle);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupGetInfo(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                     LPBYTE *bufptr) {
    return GetAccountInfo(
        servername, groupname, KindLocalGroup, ERROR_NO_SUCH_ALIAS, level == 1 ? sizeof(LOCALGROUP_INFO_1) : 0,
        [](const AccountRow &row) { return LocalGroupStringsSize(row, 1); },
        [](const AccountRow &row, BYTE *record, PackCursor *cursor) { FillLocalGroupRecord(row, 1, record, cursor); },
        bufptr);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupGetMembers(LPCWSTR servername, LPCWSTR localgroupname, DWORD level,
                                                        LPBYTE *bufptr, DWORD prefmaxlen, LPDWORD entriesread,
                                                        LPDWORD totalentries, PDWORD_PTR resumehandle) {
    DWORD recordSize = MemberRecordSize(level);
    if (recordSize == 0) return ERROR_INVALID_LEVEL;
    if (!bufptr || !entriesread || !totalentries) return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    *entriesread = *totalentries = 0;
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    AccountRow group;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(localgroupname), KindLocalGroup, ERROR_NO_SUCH_ALIAS,
                             &group);
    if (status != NERR_Success) return status;
    const ComputerDb &computer = scope.computer;
    AccountSelection selection;
    selection.source = SourceLocalGroupMembers;
    selection.key = group.rid;
    return PackPage(
        &scope.computer, selection, recordSize, prefmaxlen,
        [&computer, level](const AccountRow &row) { return MemberStringsSize(computer, row, level); },
        [&computer, level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            FillMemberRecord(computer, row, level, record, cursor);
        },
        bufptr, entriesread, totalentries, resumehandle);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupAddMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                        LPBYTE buf, DWORD totalentries) {
    return ChangeMembers(servername, groupname, level, buf, totalentries, true);
}

NET_API_STATUS NET_API_FUNCTION NetLocalGroupDelMembers(LPCWSTR servername, LPCWSTR groupname, DWORD level,
                                                        LPBYTE buf, DWORD totalentries) {
    return ChangeMembers(servername, groupname, level, buf, totalentries, false);
}
