#include "ntstore.h"

#include <sqlite3.h>

#include <bcrypt.h>

#include <ctime>
#include <cwctype>

namespace {

const int SchemaVersion = 1;

const char *const SchemaSql =
    "CREATE TABLE computer ("
    "  id INTEGER PRIMARY KEY CHECK (id = 1),"
    "  name TEXT NOT NULL,"
    "  role INTEGER NOT NULL,"
    "  min_password_length INTEGER NOT NULL,"
    "  max_password_age INTEGER NOT NULL,"
    "  min_password_age INTEGER NOT NULL,"
    "  force_logoff INTEGER NOT NULL,"
    "  password_history_length INTEGER NOT NULL,"
    "  deny_changes INTEGER NOT NULL,"
    "  domain_sub1 INTEGER NOT NULL, domain_sub2 INTEGER NOT NULL, domain_sub3 INTEGER NOT NULL,"
    "  next_rid INTEGER NOT NULL);"
    "CREATE TABLE accounts ("
    "  rid INTEGER PRIMARY KEY,"
    "  kind INTEGER NOT NULL,"
    "  name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    "  full_name TEXT NOT NULL DEFAULT '',"
    "  comment TEXT NOT NULL DEFAULT '',"
    "  user_comment TEXT NOT NULL DEFAULT '',"
    "  home_dir TEXT NOT NULL DEFAULT '',"
    "  script_path TEXT NOT NULL DEFAULT '',"
    "  flags INTEGER NOT NULL DEFAULT 0,"
    "  privilege INTEGER NOT NULL DEFAULT 0,"
    "  password_hash BLOB, password_salt BLOB, password_iterations INTEGER,"
    "  password_set_time INTEGER NOT NULL DEFAULT 0,"
    "  sid TEXT, domain TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE group_members ("
    "  group_rid INTEGER NOT NULL REFERENCES accounts(rid) ON DELETE CASCADE,"
    "  user_rid INTEGER NOT NULL REFERENCES accounts(rid) ON DELETE CASCADE,"
    "  PRIMARY KEY (group_rid, user_rid));"
    "CREATE TABLE local_group_members ("
    "  group_rid INTEGER NOT NULL REFERENCES accounts(rid) ON DELETE CASCADE,"
    "  member_rid INTEGER NOT NULL REFERENCES accounts(rid) ON DELETE CASCADE,"
    "  PRIMARY KEY (group_rid, member_rid));";

// Well-known groups every computer knows, with their fixed SIDs; they can be
// members of local groups but are never listed as users or groups. Their rows
// sit below the first relative identifier handed to new accounts.
struct WellKnownGroup {
    int rid;
    const wchar_t *name;
    const wchar_t *domain;
    const wchar_t *sid;
};
const WellKnownGroup WellKnownGroups[] = {
    {1, L"Everyone", L"", L"S-1-1-0"},
    {2, L"NETWORK", L"NT AUTHORITY", L"S-1-5-2"},
    {3, L"INTERACTIVE", L"NT AUTHORITY", L"S-1-5-4"},
    {4, L"Authenticated Users", L"NT AUTHORITY", L"S-1-5-11"},
    {5, L"SYSTEM", L"NT AUTHORITY", L"S-1-5-18"},
};
const long long FirstAccountRid = 1000;

bool IsComputerNameChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'-' || c == L'_' || c == L'$';
}

std::wstring UpperCase(std::wstring text) {
    for (wchar_t &c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

std::wstring LocalComputerName() {
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size)) return L"LOCALHOST";
    return UpperCase(buffer);
}

NET_API_STATUS Exec(sqlite3 *db, const char *sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? NERR_Success : StoreFailure(rc);
}

DWORD RandomDword() {
    DWORD value = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        value = GetTickCount() ^ GetCurrentProcessId();
    return value;
}

NET_API_STATUS OpenFile(const std::wstring &path, int flags, sqlite3 **db) {
    // SQLite takes UTF-8 file names; the folder may hold any character.
    int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &utf8[0], size, nullptr, nullptr);
    *db = nullptr;
    int rc = sqlite3_open_v2(utf8.c_str(), db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(*db);
        *db = nullptr;
        return rc == SQLITE_CANTOPEN ? static_cast<NET_API_STATUS>(ERROR_BAD_NETPATH) : StoreFailure(rc);
    }
    sqlite3_busy_timeout(*db, 5000);
    sqlite3_extended_result_codes(*db, 0);
    return Exec(*db, "PRAGMA foreign_keys = ON");
}

NET_API_STATUS ReadComputer(ComputerDb *computer) {
    Statement version;
    NET_API_STATUS status = Prepare(computer, "PRAGMA user_version", &version);
    if (status != NERR_Success) return status;
    if (!StepRow(&version, &status)) return status ? status : static_cast<NET_API_STATUS>(NERR_InvalidDatabase);
    if (ColumnInt(&version, 0) != SchemaVersion) return NERR_InvalidDatabase;

    Statement read;
    status = Prepare(computer,
                     "SELECT role, min_password_length, max_password_age, min_password_age, force_logoff,"
                     " password_history_length, deny_changes, domain_sub1, domain_sub2, domain_sub3"
                     " FROM computer WHERE id = 1",
                     &read);
    if (status != NERR_Success) return status;
    if (!StepRow(&read, &status)) return status ? status : static_cast<NET_API_STATUS>(NERR_InvalidDatabase);
    computer->role = static_cast<int>(ColumnInt(&read, 0));
    computer->minPasswordLength = static_cast<DWORD>(ColumnInt(&read, 1));
    computer->maxPasswordAge = static_cast<DWORD>(ColumnInt(&read, 2));
    computer->minPasswordAge = static_cast<DWORD>(ColumnInt(&read, 3));
    computer->forceLogoff = static_cast<DWORD>(ColumnInt(&read, 4));
    computer->passwordHistoryLength = static_cast<DWORD>(ColumnInt(&read, 5));
    computer->denyChanges = ColumnInt(&read, 6) != 0;
    for (int i = 0; i < 3; ++i) computer->domainSubAuthority[i] = static_cast<DWORD>(ColumnInt(&read, 7 + i));
    return NERR_Success;
}

NET_API_STATUS WriteNewComputer(ComputerDb *computer, int role, DWORD minPasswordLength) {
    NET_API_STATUS status = Exec(computer->db, "BEGIN IMMEDIATE");
    if (status != NERR_Success) return status;
    status = Exec(computer->db, SchemaSql);
    if (status == NERR_Success) {
        Statement insert;
        status = Prepare(computer,
                         "INSERT INTO computer VALUES (1, ?, ?, ?, ?, 0, ?, 0, 0, ?, ?, ?, ?)", &insert);
        if (status == NERR_Success) {
            BindText(&insert, 1, computer->name);
            BindInt(&insert, 2, role);
            BindInt(&insert, 3, minPasswordLength);
            BindInt(&insert, 4, 42 * 24 * 3600);  // the usual default of 42 days
            BindInt(&insert, 5, TIMEQ_FOREVER);
            for (int i = 0; i < 3; ++i) BindInt(&insert, 6 + i, RandomDword());
            BindInt(&insert, 9, FirstAccountRid);
            status = StepDone(&insert);
        }
    }
    for (const WellKnownGroup &group : WellKnownGroups) {
        if (status != NERR_Success) break;
        Statement insert;
        status = Prepare(computer, "INSERT INTO accounts (rid, kind, name, sid, domain) VALUES (?, ?, ?, ?, ?)",
                         &insert);
        if (status != NERR_Success) break;
        BindInt(&insert, 1, group.rid);
        BindInt(&insert, 2, KindWellKnown);
        BindText(&insert, 3, group.name);
        BindText(&insert, 4, group.sid);
        BindText(&insert, 5, group.domain);
        status = StepDone(&insert);
    }
    if (status == NERR_Success) {
        char pragma[64];
        sqlite3_snprintf(sizeof pragma, pragma, "PRAGMA user_version = %d", SchemaVersion);
        status = Exec(computer->db, pragma);
    }
    if (status == NERR_Success) status = Exec(computer->db, "COMMIT");
    if (status != NERR_Success) Exec(computer->db, "ROLLBACK");
    return status;
}

} // namespace

NET_API_STATUS ResolveComputerName(LPCWSTR serverName, std::wstring *name, bool *isLocal) {
    std::wstring given = WideOrEmpty(serverName);
    bool hadPrefix = given.size() >= 2 && given[0] == L'\\' && given[1] == L'\\';
    if (hadPrefix) given.erase(0, 2);
    std::wstring local = LocalComputerName();
    if (given.empty()) {
        if (hadPrefix) return NERR_InvalidComputer;
        *name = local;
        *isLocal = true;
        return NERR_Success;
    }
    // The name becomes part of a file name: only what a NetBIOS name may hold.
    if (given.size() > MAX_COMPUTERNAME_LENGTH) return NERR_InvalidComputer;
    for (wchar_t c : given)
        if (!IsComputerNameChar(c)) return NERR_InvalidComputer;
    *name = UpperCase(given);
    *isLocal = *name == local;
    return NERR_Success;
}

std::wstring ComputerFilePath(const std::wstring &name) {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"NTACCOUNTS_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring path(folder);
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name + L".ntdb";
}

NET_API_STATUS OpenComputer(LPCWSTR serverName, ComputerDb *computer) {
    bool isLocal = false;
    NET_API_STATUS status = ResolveComputerName(serverName, &computer->name, &isLocal);
    if (status != NERR_Success) return status;
    std::wstring path = ComputerFilePath(computer->name);
    if (path.empty()) return ERROR_BAD_NETPATH;
    if (isLocal && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Without a folder to hold it the local computer is as unreachable
        // as any other.
        status = CreateComputer(computer->name, RoleWorkstation, 0);
        if (status != NERR_Success && status != ERROR_ALREADY_EXISTS) return ERROR_BAD_NETPATH;
    }
    status = OpenFile(path, SQLITE_OPEN_READWRITE, &computer->db);
    if (status == NERR_Success) status = ReadComputer(computer);
    if (status != NERR_Success) CloseComputer(computer);
    return status;
}

void CloseComputer(ComputerDb *computer) {
    if (computer->db) sqlite3_close(computer->db);
    computer->db = nullptr;
}

NET_API_STATUS CreateComputer(const std::wstring &name, int role, DWORD minPasswordLength) {
    std::wstring path = ComputerFilePath(name);
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    // Claim the file name first so that two creators cannot both succeed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS ? static_cast<NET_API_STATUS>(ERROR_ALREADY_EXISTS) : error;
    }
    CloseHandle(file);
    ComputerDb computer;
    computer.name = name;
    NET_API_STATUS status = OpenFile(path, SQLITE_OPEN_READWRITE, &computer.db);
    if (status == NERR_Success) status = WriteNewComputer(&computer, role, minPasswordLength);
    CloseComputer(&computer);
    if (status != NERR_Success) DeleteFileW(path.c_str());
    return status;
}

ChangeScope::~ChangeScope() {
    if (open) sqlite3_exec(computer->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

NET_API_STATUS BeginChange(ComputerDb *computer, ChangeScope *change) {
    if (computer->denyChanges) return ERROR_ACCESS_DENIED;
    NET_API_STATUS status = Exec(computer->db, "BEGIN IMMEDIATE");
    if (status != NERR_Success) return status;
    change->computer = computer;
    change->open = true;
    return NERR_Success;
}

NET_API_STATUS CommitChange(ChangeScope *change) {
    NET_API_STATUS status = Exec(change->computer->db, "COMMIT");
    if (status == NERR_Success) change->open = false;
    return status;
}

Statement::~Statement() {
    if (stmt) sqlite3_finalize(stmt);
}

NET_API_STATUS Prepare(ComputerDb *computer, const char *sql, Statement *statement) {
    int rc = sqlite3_prepare_v2(computer->db, sql, -1, &statement->stmt, nullptr);
    return rc == SQLITE_OK ? NERR_Success : StoreFailure(rc);
}

void BindText(Statement *statement, int index, const std::wstring &text) {
    sqlite3_bind_text16(statement->stmt, index, text.c_str(), static_cast<int>(text.size() * sizeof(wchar_t)),
                        SQLITE_TRANSIENT);
}

void BindInt(Statement *statement, int index, long long value) {
    sqlite3_bind_int64(statement->stmt, index, value);
}

void BindBlob(Statement *statement, int index, const void *data, int size) {
    sqlite3_bind_blob(statement->stmt, index, data, size, SQLITE_TRANSIENT);
}

bool StepRow(Statement *statement, NET_API_STATUS *status) {
    int rc = sqlite3_step(statement->stmt);
    *status = NERR_Success;
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) *status = StoreFailure(rc);
    return false;
}

NET_API_STATUS StepDone(Statement *statement) {
    int rc = sqlite3_step(statement->stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? NERR_Success : StoreFailure(rc);
}

std::wstring ColumnText(Statement *statement, int column) {
    const void *text = sqlite3_column_text16(statement->stmt, column);
    return text ? std::wstring(static_cast<const wchar_t *>(text)) : std::wstring();
}

long long ColumnInt(Statement *statement, int column) {
    return sqlite3_column_int64(statement->stmt, column);
}

bool ColumnIsNull(Statement *statement, int column) {
    return sqlite3_column_type(statement->stmt, column) == SQLITE_NULL;
}

bool ColumnBlob(Statement *statement, int column, void *out, int size) {
    const void *bytes = sqlite3_column_blob(statement->stmt, column);
    if (!bytes || sqlite3_column_bytes(statement->stmt, column) != size) return false;
    CopyMemory(out, bytes, size);
    return true;
}

int ChangedRows(ComputerDb *computer) {
    return sqlite3_changes(computer->db);
}

NET_API_STATUS StoreFailure(int sqliteResult) {
    switch (sqliteResult & 0xFF) {
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_CANTOPEN: return ERROR_BAD_NETPATH;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM: return ERROR_ACCESS_DENIED;
    default: return NERR_InvalidDatabase;  // corrupt, not a database, or not ours
    }
}

namespace {

const char *const AccountColumns =
    "SELECT rid, kind, name, full_name, comment, user_comment, home_dir, script_path, flags, privilege,"
    " password_set_time, IFNULL(sid, ''), domain FROM accounts ";

void ReadAccountRow(Statement *statement, AccountRow *row) {
    row->rid = ColumnInt(statement, 0);
    row->kind = static_cast<int>(ColumnInt(statement, 1));
    row->name = ColumnText(statement, 2);
    row->fullName = ColumnText(statement, 3);
    row->comment = ColumnText(statement, 4);
    row->userComment = ColumnText(statement, 5);
    row->homeDir = ColumnText(statement, 6);
    row->scriptPath = ColumnText(statement, 7);
    row->flags = static_cast<DWORD>(ColumnInt(statement, 8));
    row->privilege = static_cast<DWORD>(ColumnInt(statement, 9));
    row->passwordSetTime = ColumnInt(statement, 10);
    row->sid = ColumnText(statement, 11);
    row->domain = ColumnText(statement, 12);
}

} // namespace

NET_API_STATUS FindAnyAccount(ComputerDb *computer, const std::wstring &name, AccountRow *row) {
    Statement find;
    NET_API_STATUS status = Prepare(computer, (std::string(AccountColumns) + "WHERE name = ?").c_str(), &find);
    if (status != NERR_Success) return status;
    BindText(&find, 1, name);
    row->kind = 0;
    if (StepRow(&find, &status)) ReadAccountRow(&find, row);
    return status;
}

NET_API_STATUS FindAccount(ComputerDb *computer, const std::wstring &name, int kind, NET_API_STATUS notFound,
                           AccountRow *row) {
    NET_API_STATUS status = FindAnyAccount(computer, name, row);
    if (status != NERR_Success) return status;
    return row->kind == kind ? NERR_Success : notFound;
}

NET_API_STATUS NameTakenStatus(int kind) {
    switch (kind) {
    case KindUser: return NERR_UserExists;
    case KindLocalGroup: return ERROR_ALIAS_EXISTS;
    default: return NERR_GroupExists;
    }
}

NET_API_STATUS CheckNameFree(ComputerDb *computer, const std::wstring &name, long long keepRid) {
    AccountRow existing;
    NET_API_STATUS status = FindAnyAccount(computer, name, &existing);
    if (status != NERR_Success) return status;
    if (existing.kind != 0 && existing.rid != keepRid) return NameTakenStatus(existing.kind);
    return NERR_Success;
}

NET_API_STATUS InsertAccount(ComputerDb *computer, const AccountRow &row, long long *rid) {
    // Relative identifiers are never handed out twice, as on Windows: a new
    // account must not inherit a deleted one's memberships or SID.
    Statement next;
    NET_API_STATUS status =
        Prepare(computer, "UPDATE computer SET next_rid = next_rid + 1 WHERE id = 1 RETURNING next_rid - 1", &next);
    if (status != NERR_Success) return status;
    if (!StepRow(&next, &status)) return status ? status : static_cast<NET_API_STATUS>(NERR_InvalidDatabase);
    long long newRid = ColumnInt(&next, 0);
    StepDone(&next);
    Statement insert;
    status = Prepare(computer,
                     "INSERT INTO accounts (rid, kind, name, full_name, comment, user_comment, home_dir, script_path,"
                     " flags, privilege) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     &insert);
    if (status != NERR_Success) return status;
    BindInt(&insert, 1, newRid);
    BindInt(&insert, 2, row.kind);
    BindText(&insert, 3, row.name);
    BindText(&insert, 4, row.fullName);
    BindText(&insert, 5, row.comment);
    BindText(&insert, 6, row.userComment);
    BindText(&insert, 7, row.homeDir);
    BindText(&insert, 8, row.scriptPath);
    BindInt(&insert, 9, row.flags);
    BindInt(&insert, 10, row.privilege);
    status = StepDone(&insert);
    if (status == NERR_Success) *rid = newRid;
    return status;
}

namespace {

// The FILTER_ bit of an account is its UF_ account type shifted down by 8
// (an account without a known type counts as normal). ?1 is the selection's
// key, ?2 the user filter, ?3 the identifier to resume after.
static_assert(UF_TEMP_DUPLICATE_ACCOUNT >> 8 == FILTER_TEMP_DUPLICATE_ACCOUNT &&
                  UF_NORMAL_ACCOUNT >> 8 == FILTER_NORMAL_ACCOUNT &&
                  UF_INTERDOMAIN_TRUST_ACCOUNT >> 8 == FILTER_INTERDOMAIN_TRUST_ACCOUNT &&
                  UF_WORKSTATION_TRUST_ACCOUNT >> 8 == FILTER_WORKSTATION_TRUST_ACCOUNT &&
                  UF_SERVER_TRUST_ACCOUNT >> 8 == FILTER_SERVER_TRUST_ACCOUNT && UF_ACCOUNT_TYPE_MASK == 0x3B00,
              "filter bits follow the account type bits");
// Members are read through their list's key, so a page reads no further
// than it returns.
const struct {
    const char *where;
    const char *order;
} Selections[] = {
    {"WHERE kind = ?1 AND rid > ?3 AND (?2 = 0 OR ?2 & (CASE flags & 0x3B00 WHEN 0x100 THEN 0x1 WHEN 0x800 THEN 0x8"
     " WHEN 0x1000 THEN 0x10 WHEN 0x2000 THEN 0x20 ELSE 0x2 END) != 0)",
     " ORDER BY rid"},
    {"JOIN group_members ON user_rid = rid WHERE group_rid = ?1 AND user_rid > ?3", " ORDER BY user_rid"},
    {"JOIN local_group_members ON member_rid = rid WHERE group_rid = ?1 AND member_rid > ?3",
     " ORDER BY member_rid"},
};

NET_API_STATUS PrepareSelection(ComputerDb *computer, const char *head, bool ordered, const AccountSelection &selection,
                                long long afterRid, Statement *statement) {
    if (selection.source < SourceKind || selection.source > SourceLocalGroupMembers) return ERROR_INVALID_PARAMETER;
    std::string sql = std::string(head) + Selections[selection.source].where;
    if (ordered) sql += Selections[selection.source].order;
    NET_API_STATUS status = Prepare(computer, sql.c_str(), statement);
    if (status != NERR_Success) return status;
    BindInt(statement, 1, selection.key);
    BindInt(statement, 2, selection.userFilter);
    BindInt(statement, 3, afterRid);
    return NERR_Success;
}

} // namespace

NET_API_STATUS OpenAccountWalk(ComputerDb *computer, const AccountSelection &selection, long long afterRid,
                               Statement *walk) {
    return PrepareSelection(computer, AccountColumns, true, selection, afterRid, walk);
}

bool NextAccount(Statement *walk, AccountRow *row, NET_API_STATUS *status) {
    if (!StepRow(walk, status)) return false;
    ReadAccountRow(walk, row);
    return true;
}

NET_API_STATUS CountAccounts(ComputerDb *computer, const AccountSelection &selection, long long afterRid,
                             DWORD *count) {
    Statement statement;
    *count = 0;
    NET_API_STATUS status =
        PrepareSelection(computer, "SELECT COUNT(*) FROM accounts ", false, selection, afterRid, &statement);
    if (status != NERR_Success) return status;
    if (!StepRow(&statement, &status)) return status ? status : static_cast<NET_API_STATUS>(NERR_InvalidDatabase);
    *count = static_cast<DWORD>(ColumnInt(&statement, 0));
    return NERR_Success;
}

long long CurrentTime() {
    return static_cast<long long>(std::time(nullptr));
}

std::wstring WideOrEmpty(LPCWSTR text) {
    return text ? std::wstring(text) : std::wstring();
}
