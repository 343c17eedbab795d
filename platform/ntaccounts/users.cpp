// User accounts: NetUserAdd, NetUserDel, NetUserEnum, NetUserGetInfo,
// NetUserSetInfo and NetUserChangePassword.
#include "account_admin.h"
#include "account_names.h"
#include "packed_entries.h"
#include "password_hash.h"

#include <cstddef>
#include <cwchar>

namespace {

// Gives the size of the fixed part of one entry, and 0 for a level that cannot be read here. A new
// level has to be added here, in UserStringsSize and in FillUserRecord together.
DWORD UserRecordSize(DWORD level) {
    switch (level) {
    case 0: return sizeof(USER_INFO_0);
    case 1: return sizeof(USER_INFO_1);
    case 10: return sizeof(USER_INFO_10);
    case 20: return sizeof(USER_INFO_20);
    default: return 0;
    }
}

// Counts the space for the strings of one entry, before anything is written. Each level must list
// the very strings that FillUserRecord packs for it; level 1, for example, packs the name, home
// directory, comment and script path, and the same four are summed here.
DWORD UserStringsSize(const AccountRow &row, DWORD level) {
    DWORD size = PackedSize(row.name);
    switch (level) {
    case 1: return size + PackedSize(row.homeDir) + PackedSize(row.comment) + PackedSize(row.scriptPath);
    case 10: return size + PackedSize(row.comment) + PackedSize(row.userComment) + PackedSize(row.fullName);
    case 20: return size + PackedSize(row.fullName) + PackedSize(row.comment);
    default: return size;
    }
}

// Passwords are never handed out: usri1_password is always null.
void FillUserRecord(const AccountRow &row, DWORD level, BYTE *record, PackCursor *cursor) {
    // `record` points to the fixed part and `cursor` to where the strings go. The cast relies on
    // the caller having sized the record with UserRecordSize for the same level.
    switch (level) {
    case 0:
        reinterpret_cast<USER_INFO_0 *>(record)->usri0_name = PackString(cursor, row.name);
        break;
    case 1: {
        USER_INFO_1 *info = reinterpret_cast<USER_INFO_1 *>(record);
        info->usri1_name = PackString(cursor, row.name);
        info->usri1_password = nullptr;
        // A set time of 0 means no password was ever set and gives age 0. Otherwise the age is the
        // difference: set at 1000 and read at 1600 gives 600. If the clock was put back the
        // difference is negative, and it is raised to 0 rather than wrapping to a huge DWORD.
        long long age = row.passwordSetTime ? CurrentTime() - row.passwordSetTime : 0;
        info->usri1_password_age = static_cast<DWORD>(age > 0 ? age : 0);
        info->usri1_priv = row.privilege;
        info->usri1_home_dir = PackString(cursor, row.homeDir);
        info->usri1_comment = PackString(cursor, row.comment);
        info->usri1_flags = row.flags;
        info->usri1_script_path = PackString(cursor, row.scriptPath);
        break;
    }
    case 10: {
        USER_INFO_10 *info = reinterpret_cast<USER_INFO_10 *>(record);
        info->usri10_name = PackString(cursor, row.name);
        info->usri10_comment = PackString(cursor, row.comment);
        info->usri10_usr_comment = PackString(cursor, row.userComment);
        info->usri10_full_name = PackString(cursor, row.fullName);
        break;
    }
    case 20: {
        USER_INFO_20 *info = reinterpret_cast<USER_INFO_20 *>(record);
        info->usri20_name = PackString(cursor, row.name);
        info->usri20_full_name = PackString(cursor, row.fullName);
        info->usri20_comment = PackString(cursor, row.comment);
        info->usri20_flags = row.flags;
        info->usri20_user_id = static_cast<DWORD>(row.rid);
        break;
    }
    }
}

// Accepts the three known privilege values and otherwise names the offending field through
// parm_err. NetUserAdd is stricter and takes only USER_PRIV_USER.
NET_API_STATUS CheckPrivilege(DWORD privilege, LPDWORD parm_err) {
    if (privilege == USER_PRIV_GUEST || privilege == USER_PRIV_USER || privilege == USER_PRIV_ADMIN)
        return NERR_Success;
    SetParmError(parm_err, USER_PRIV_PARMNUM);
    return ERROR_INVALID_PARAMETER;
}

// Exactly one account type; none means a normal account. The logon script
// flag is always on, as Windows keeps it.
NET_API_STATUS NormaliseFlags(DWORD flags, DWORD *normalised, LPDWORD parm_err) {
    DWORD type = flags & UF_ACCOUNT_TYPE_MASK;
    if (type == 0) type = UF_NORMAL_ACCOUNT;
    // type & (type - 1) clears the lowest set bit, so anything left means two account types at
    // once: 0x1200 & 0x11FF is 0x1000 and is refused, while 0x200 & 0x1FF is 0. The second test
    // refuses bits that are neither settable nor a type. Flags of 0 pass both and come out as
    // 0x201, a normal account with the script flag.
    if ((type & (type - 1)) != 0 || (flags & ~(UF_SETTABLE_BITS | UF_ACCOUNT_TYPE_MASK)) != 0) {
        SetParmError(parm_err, USER_FLAGS_PARMNUM);
        return ERROR_INVALID_PARAMETER;
    }
    *normalised = (flags & ~UF_ACCOUNT_TYPE_MASK) | type | UF_SCRIPT;
    return NERR_Success;
}

// The statement must have the new value as its first parameter and the rid as its second. Callers
// pass fixed SQL and the text is bound, so quotes in a name or comment need no escaping.
NET_API_STATUS UpdateText(ComputerDb *computer, const char *sql, long long rid, const std::wstring &value) {
    Statement update;
    NET_API_STATUS status = Prepare(computer, sql, &update);
    if (status != NERR_Success) return status;
    BindText(&update, 1, value);
    BindInt(&update, 2, rid);
    return StepDone(&update);
}

// The counterpart of UpdateText for numbers, with the same order of parameters.
NET_API_STATUS UpdateNumber(ComputerDb *computer, const char *sql, long long rid, long long value) {
    Statement update;
    NET_API_STATUS status = Prepare(computer, sql, &update);
    if (status != NERR_Success) return status;
    BindInt(&update, 1, value);
    BindInt(&update, 2, rid);
    return StepDone(&update);
}

// Serves both NetUserAdd and level 1 of NetUserSetInfo. Privilege and flags are checked before the
// first update, but each field is then written by its own statement, and the password can still be
// refused at the end. Callers must therefore run this inside a change and commit only on success.
// The name in `info` is not applied; renaming goes through level 0.
NET_API_STATUS ApplyUserInfo1(ComputerDb *computer, long long rid, const USER_INFO_1 *info, PasswordUse use,
                              LPDWORD parm_err) {
    NET_API_STATUS status = CheckPrivilege(info->usri1_priv, parm_err);
    DWORD flags = 0;
    if (status == NERR_Success) status = NormaliseFlags(info->usri1_flags, &flags, parm_err);
    // Null strings leave a field as it is; an empty string clears it.
    if (status == NERR_Success && info->usri1_home_dir)
        status = UpdateText(computer, "UPDATE accounts SET home_dir = ? WHERE rid = ?", rid, info->usri1_home_dir);
    if (status == NERR_Success && info->usri1_comment)
        status = UpdateText(computer, "UPDATE accounts SET comment = ? WHERE rid = ?", rid, info->usri1_comment);
    if (status == NERR_Success && info->usri1_script_path)
        status =
            UpdateText(computer, "UPDATE accounts SET script_path = ? WHERE rid = ?", rid, info->usri1_script_path);
    if (status == NERR_Success)
        status = UpdateNumber(computer, "UPDATE accounts SET privilege = ? WHERE rid = ?", rid, info->usri1_priv);
    if (status == NERR_Success)
        status = UpdateNumber(computer, "UPDATE accounts SET flags = ? WHERE rid = ?", rid, flags);
    if (status == NERR_Success && info->usri1_password)
        status = StoreUserPassword(computer, rid, info->usri1_password, use);
    return status;
}

// Checks the form of the new name before asking whether it is free. The account's own rid goes
// along with that question, where NetUserAdd, which has no account yet, passes 0. The update keeps
// the rid, so only the name changes.
NET_API_STATUS RenameUser(ComputerDb *computer, long long rid, LPCWSTR newName, LPDWORD parm_err) {
    NET_API_STATUS status = CheckUserName(newName, parm_err);
    if (status == NERR_Success) status = CheckNameFree(computer, newName, rid);
    if (status == NERR_Success)
        status = UpdateText(computer, "UPDATE accounts SET name = ? WHERE rid = ?", rid, newName);
    return status;
}

// Casts the buffer to the structure of the level, so the level must be the one the caller filled
// it for. It runs inside the change that NetUserSetInfo opened and leaves the commit to it.
NET_API_STATUS ApplyUserSetInfo(ComputerDb *computer, long long rid, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    switch (level) {
    case 0: return RenameUser(computer, rid, reinterpret_cast<USER_INFO_0 *>(buf)->usri0_name, parm_err);
    case 1: return ApplyUserInfo1(computer, rid, reinterpret_cast<USER_INFO_1 *>(buf), ChangedPassword, parm_err);
    case 1003: {
        LPCWSTR password = reinterpret_cast<USER_INFO_1003 *>(buf)->usri1003_password;
        // At this level the password is the only field, so null is an error. At level 1 null means
        // that the password stays as it is.
        if (!password) {
            SetParmError(parm_err, USER_PASSWORD_PARMNUM);
            return ERROR_INVALID_PARAMETER;
        }
        return StoreUserPassword(computer, rid, password, ChangedPassword);
    }
    // Unlike level 1, which skips a null string, the single-field levels for comment and full name
    // always write.
    case 1007:
        return UpdateText(computer, "UPDATE accounts SET comment = ? WHERE rid = ?", rid,
                          WideOrEmpty(reinterpret_cast<USER_INFO_1007 *>(buf)->usri1007_comment));
    case 1008: {
        DWORD flags = 0;
        NET_API_STATUS status = NormaliseFlags(reinterpret_cast<USER_INFO_1008 *>(buf)->usri1008_flags, &flags,
                                               parm_err);
        // NERR_Success is 0, so any other status is returned before the update.
        return status ? status : UpdateNumber(computer, "UPDATE accounts SET flags = ? WHERE rid = ?", rid, flags);
    }
    case 1011:
        return UpdateText(computer, "UPDATE accounts SET full_name = ? WHERE rid = ?", rid,
                          WideOrEmpty(reinterpret_cast<USER_INFO_1011 *>(buf)->usri1011_full_name));
    default: return ERROR_INVALID_LEVEL;
    }
}

// Lets NetUserSetInfo refuse a level before it opens the computer. The list has to match the cases
// of ApplyUserSetInfo: a level added only there would never be reached.
bool IsUserSetLevel(DWORD level) {
    return level == 0 || level == 1 || level == 1003 || level == 1007 || level == 1008 || level == 1011;
}

// `present` tells whether `hash` was filled. It can be false although the status is success, so
// callers must test both before they use the hash.
NET_API_STATUS ReadPasswordHash(ComputerDb *computer, long long rid, PasswordHash *hash, bool *present) {
    Statement read;
    NET_API_STATUS status = Prepare(
        computer, "SELECT password_hash, password_salt, password_iterations FROM accounts WHERE rid = ?", &read);
    if (status != NERR_Success) return status;
    BindInt(&read, 1, rid);
    *present = false;
    if (!StepRow(&read, &status)) return status;
    if (!ColumnBlob(&read, 0, hash->hash, PasswordHashSize) || !ColumnBlob(&read, 1, hash->salt, PasswordSaltSize))
        return NERR_Success;
    hash->iterations = static_cast<DWORD>(ColumnInt(&read, 2));
    *present = true;
    return NERR_Success;
}

} // namespace

NET_API_STATUS StoreUserPassword(ComputerDb *computer, long long rid, LPCWSTR password, PasswordUse use) {
    // A backup controller refuses changed passwords but takes the first one of a new account,
    // which is why the caller has to say which of the two it is storing.
    if (computer->role == RoleBackup && use == ChangedPassword) return NERR_NotPrimary;
    size_t length = std::wcslen(password);
    // Lengths are counted in UTF-16 units, without the terminator. With a minimum of 8, seven are
    // refused and eight pass; a password of exactly PWLEN passes too. The tests come before the
    // hashing, which is slow by design.
    if (length < computer->minPasswordLength) return NERR_PasswordTooShort;
    if (length > PWLEN) return NERR_PasswordTooLong;
    PasswordHash hash;
    if (!HashPassword(password, &hash)) return NERR_InternalError;
    Statement update;
    NET_API_STATUS status = Prepare(computer,
                                    "UPDATE accounts SET password_hash = ?, password_salt = ?, password_iterations = ?,"
                                    " password_set_time = ? WHERE rid = ?",
                                    &update);
    if (status != NERR_Success) return status;
    BindBlob(&update, 1, hash.hash, PasswordHashSize);
    BindBlob(&update, 2, hash.salt, PasswordSaltSize);
    BindInt(&update, 3, hash.iterations);
    BindInt(&update, 4, CurrentTime());
    BindInt(&update, 5, rid);
    return StepDone(&update);
}

// The status tells whether the check could be made, and `matches` gives its answer: a wrong
// password is NERR_Success with false. The password must not be null, since it is read directly;
// NetUserChangePassword tests for that before it calls.
NET_API_STATUS CheckUserPassword(LPCWSTR serverName, LPCWSTR userName, LPCWSTR password, bool *matches) {
    *matches = false;
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(serverName, &scope.computer);
    if (status != NERR_Success) return status;
    AccountRow user;
    status = FindAccount(&scope.computer, WideOrEmpty(userName), KindUser, NERR_UserNotFound, &user);
    if (status != NERR_Success) return status;
    PasswordHash hash;
    bool present = false;
    status = ReadPasswordHash(&scope.computer, user.rid, &hash, &present);
    if (status != NERR_Success) return status;
    // An account that never had a password set has the empty one.
    *matches = present ? PasswordMatches(password, hash) : *password == 0;
    return NERR_Success;
}

// Level 2 begins with the fields of level 1 and adds the full name and the
// user's comment.
static_assert(offsetof(USER_INFO_2, usri2_script_path) == offsetof(USER_INFO_1, usri1_script_path) &&
                  offsetof(USER_INFO_2, usri2_flags) == offsetof(USER_INFO_1, usri1_flags),
              "level 2 begins with level 1");

NET_API_STATUS NET_API_FUNCTION NetUserAdd(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    if (level != 1 && level != 2) return ERROR_INVALID_LEVEL;
    if (!buf) return ERROR_INVALID_PARAMETER;
    const USER_INFO_1 *info = reinterpret_cast<const USER_INFO_1 *>(buf);
    // Both pointers refer to the same buffer. The shared start is read through the level 1 view,
    // and info2 is set only at level 2, so that a level 1 buffer is not read past its end.
    const USER_INFO_2 *info2 = level == 2 ? reinterpret_cast<const USER_INFO_2 *>(buf) : nullptr;
    NET_API_STATUS status = CheckUserName(info->usri1_name, parm_err);
    if (status != NERR_Success) return status;
    // New accounts are plain users; privileges come from group membership.
    if (info->usri1_priv != USER_PRIV_USER) {
        SetParmError(parm_err, USER_PRIV_PARMNUM);
        return ERROR_INVALID_PARAMETER;
    }
    // The change is declared after the computer it belongs to. Locals are destroyed in reverse
    // order, so on an early failure the change goes first, while the computer is still there.
    ComputerScope scope;
    ChangeScope change;
    status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    if (status == NERR_Success) status = CheckNameFree(&scope.computer, info->usri1_name, 0);
    long long rid = 0;
    // The row is inserted with its kind, name and level 2 texts, and this yields the rid. The
    // remaining fields are then written by ApplyUserInfo1 under that rid, within the same change.
    if (status == NERR_Success) {
        AccountRow row;
        row.kind = KindUser;
        row.name = info->usri1_name;
        if (info2) {
            row.fullName = WideOrEmpty(info2->usri2_full_name);
            row.userComment = WideOrEmpty(info2->usri2_usr_comment);
        }
        status = InsertAccount(&scope.computer, row, &rid);
    }
    if (status == NERR_Success) {
        // A new account without a password has the empty one: that too must
        // meet the minimum length.
        USER_INFO_1 applied = *info;
        // Null and "" count as the same password. With a minimum length of 0 it is passed on as
        // null, so no hash is stored and CheckUserPassword later accepts just the empty password.
        // With a minimum of 1 or more the account is refused and the change is not committed.
        bool empty = !applied.usri1_password || !*applied.usri1_password;
        if (empty && scope.computer.minPasswordLength > 0) status = NERR_PasswordTooShort;
        if (empty) applied.usri1_password = nullptr;
        if (status == NERR_Success)
            status = ApplyUserInfo1(&scope.computer, rid, &applied, InitialPassword, parm_err);
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

// Finds the user and deletes its row by rid inside one change. The tool's delete command depends
// on NERR_UserNotFound coming back for an unknown name, since that is its signal to try the
// groups.
NET_API_STATUS NET_API_FUNCTION NetUserDel(LPCWSTR servername, LPCWSTR username) {
    ComputerScope scope;
    ChangeScope change;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow user;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(username), KindUser, NERR_UserNotFound, &user);
    if (status == NERR_Success) {
        // The statement lives only in this block, so it is gone before the change is committed.
        Statement remove;
        status = Prepare(&scope.computer, "DELETE FROM accounts WHERE rid = ?", &remove);
        if (status == NERR_Success) {
            BindInt(&remove, 1, user.rid);
            status = StepDone(&remove);
        }
    }
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

NET_API_STATUS NET_API_FUNCTION NetUserEnum(LPCWSTR servername, DWORD level, DWORD filter, LPBYTE *bufptr,
                                            DWORD prefmaxlen, LPDWORD entriesread, LPDWORD totalentries,
                                            LPDWORD resume_handle) {
    // The caller's handle is a DWORD while the shared enumeration works with a DWORD_PTR, so the
    // position is copied in and back out. Without a handle the listing starts at 0 and the end
    // position is dropped.
    DWORD_PTR resume = resume_handle ? *resume_handle : 0;
    NET_API_STATUS status = EnumerateAccounts(
        servername, KindUser, filter, UserRecordSize(level), prefmaxlen,
        [level](const AccountRow &row) { return UserStringsSize(row, level); },
        [level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            FillUserRecord(row, level, record, cursor);
        },
        bufptr, entriesread, totalentries, &resume);
    if (resume_handle) *resume_handle = static_cast<DWORD>(resume);
    return status;
}

// Uses the same size and fill functions as NetUserEnum, so a user has the same layout at a given
// level whether it is read alone or in a list.
NET_API_STATUS NET_API_FUNCTION NetUserGetInfo(LPCWSTR servername, LPCWSTR username, DWORD level,
                                               LPBYTE *bufptr) {
    return GetAccountInfo(
        servername, username, KindUser, NERR_UserNotFound, UserRecordSize(level),
        [level](const AccountRow &row) { return UserStringsSize(row, level); },
        [level](const AccountRow &row, BYTE *record, PackCursor *cursor) {
            FillUserRecord(row, level, record, cursor);
        },
        bufptr);
}

// The level and the buffer are tested before the computer is opened. The account is looked up
// after BeginChange, so the lookup and the updates belong to the same change, and nothing is
// committed unless each step succeeded.
NET_API_STATUS NET_API_FUNCTION NetUserSetInfo(LPCWSTR servername, LPCWSTR username, DWORD level, LPBYTE buf,
                                               LPDWORD parm_err) {
    if (!IsUserSetLevel(level)) return ERROR_INVALID_LEVEL;
    if (!buf) return ERROR_INVALID_PARAMETER;
    ComputerScope scope;
    ChangeScope change;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow user;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(username), KindUser, NERR_UserNotFound, &user);
    if (status == NERR_Success) status = ApplyUserSetInfo(&scope.computer, user.rid, level, buf, parm_err);
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

NET_API_STATUS NET_API_FUNCTION NetUserChangePassword(LPCWSTR domainname, LPCWSTR username, LPCWSTR oldpassword,
                                                      LPCWSTR newpassword) {
    if (!oldpassword || !newpassword) return ERROR_INVALID_PARAMETER;
    bool matches = false;
    // The old password is checked first, in a call that opens the computer for itself. For an
    // account without a password the right old password is "", not null, which was refused above.
    NET_API_STATUS status = CheckUserPassword(domainname, username, oldpassword, &matches);
    if (status != NERR_Success) return status;
    if (!matches) return ERROR_INVALID_PASSWORD;
    ComputerScope scope;
    ChangeScope change;
    status = OpenComputer(domainname, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    AccountRow user;
    if (status == NERR_Success)
        status = FindAccount(&scope.computer, WideOrEmpty(username), KindUser, NERR_UserNotFound, &user);
    // Stored as a changed password, so a backup controller answers NERR_NotPrimary, and the new
    // password must meet the computer's minimum length.
    if (status == NERR_Success) status = StoreUserPassword(&scope.computer, user.rid, newpassword, ChangedPassword);
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}
