// The account database of one computer: a SQLite file <NAME>.ntdb in the
// folder NTACCOUNTS_DIR names. Every network management call opens its
// computer, works in one transaction and closes it again, so a computer file
// deleted or replaced between calls is noticed at the next call.
#pragma once

#include <windows.h>
#include <lm.h>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Kinds of account rows; the numbers are the SID_NAME_USE values callers see.
enum AccountKind : int {
    KindUser = SidTypeUser,
    KindGroup = SidTypeGroup,
    KindLocalGroup = SidTypeAlias,
    KindWellKnown = SidTypeWellKnownGroup,
};

enum ComputerRole : int {
    RoleWorkstation = 0,
    RolePrimary = 1,
    RoleBackup = 2,
};

struct ComputerDb {
    sqlite3 *db = nullptr;
    std::wstring name;              // upper case, without leading backslashes
    int role = RoleWorkstation;
    DWORD minPasswordLength = 0;
    DWORD maxPasswordAge = 0;
    DWORD minPasswordAge = 0;
    DWORD forceLogoff = 0;
    DWORD passwordHistoryLength = 0;
    bool denyChanges = false;
    DWORD domainSubAuthority[3] = {}; // S-1-5-21-a-b-c, made up at creation
};

// Where a server name leads: the local computer or a named one. Fails with
// NERR_InvalidComputer for a name that cannot be a computer name; does not
// look at the disk.
NET_API_STATUS ResolveComputerName(LPCWSTR serverName, std::wstring *name, bool *isLocal);

// The file of a computer, or empty when NTACCOUNTS_DIR is not set.
std::wstring ComputerFilePath(const std::wstring &name);

// Opens the computer's database. A named computer without a file is
// unreachable (ERROR_BAD_NETPATH, as Windows reports a name nobody answers
// to); the local computer is created on first use as a workstation. A file
// that is not a computer database gives NERR_InvalidDatabase.
NET_API_STATUS OpenComputer(LPCWSTR serverName, ComputerDb *computer);
void CloseComputer(ComputerDb *computer);

// Creates a new computer file; ERROR_ALREADY_EXISTS when there is one.
NET_API_STATUS CreateComputer(const std::wstring &name, int role, DWORD minPasswordLength);

// Closes the computer when it goes out of scope.
struct ComputerScope {
    ComputerDb computer;
    ~ComputerScope() { CloseComputer(&computer); }
};

// One change: refuses with ERROR_ACCESS_DENIED while the computer denies
// changes, and rolls back unless Commit was called and succeeded.
struct ChangeScope {
    ComputerDb *computer = nullptr;
    bool open = false;
    ~ChangeScope();
};
NET_API_STATUS BeginChange(ComputerDb *computer, ChangeScope *change);
NET_API_STATUS CommitChange(ChangeScope *change);

// A prepared statement finalized when it goes out of scope. Text is bound and
// read as UTF-16, the form every network management call uses.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();
};
NET_API_STATUS Prepare(ComputerDb *computer, const char *sql, Statement *statement);
void BindText(Statement *statement, int index, const std::wstring &text);
void BindInt(Statement *statement, int index, long long value);
void BindBlob(Statement *statement, int index, const void *data, int size);
// SQLITE_ROW -> true; SQLITE_DONE -> false with *status 0; else *status set.
bool StepRow(Statement *statement, NET_API_STATUS *status);
NET_API_STATUS StepDone(Statement *statement);
std::wstring ColumnText(Statement *statement, int column);
long long ColumnInt(Statement *statement, int column);
bool ColumnIsNull(Statement *statement, int column);
// Copies a blob column of exactly `size` bytes; false for any other size.
bool ColumnBlob(Statement *statement, int column, void *out, int size);

// Rows the last statement inserted, changed or deleted.
int ChangedRows(ComputerDb *computer);

// Maps a SQLite result to the status callers see.
NET_API_STATUS StoreFailure(int sqliteResult);

// Account rows shared by users, groups, local groups and well-known groups;
// names are unique across all kinds, as in a real account database.
struct AccountRow {
    long long rid = 0;
    int kind = 0;
    std::wstring name;
    std::wstring fullName;
    std::wstring comment;
    std::wstring userComment;
    std::wstring homeDir;
    std::wstring scriptPath;
    std::wstring sid;     // only well-known groups: their fixed SID text
    std::wstring domain;  // only well-known groups: their authority's name
    DWORD flags = 0;
    DWORD privilege = 0;
    long long passwordSetTime = 0;
};

// Finds an account by name (without regard to case). Returns 0 and fills
// *row, or notFound when no account of that kind has the name.
NET_API_STATUS FindAccount(ComputerDb *computer, const std::wstring &name, int kind,
                           NET_API_STATUS notFound, AccountRow *row);
// Any kind; kind 0 in *row when there is none.
NET_API_STATUS FindAnyAccount(ComputerDb *computer, const std::wstring &name, AccountRow *row);
// The status for a name another account already holds, by that account's kind.
NET_API_STATUS NameTakenStatus(int kind);
// Fails with NameTakenStatus when the name is in use (except by rid keepRid).
NET_API_STATUS CheckNameFree(ComputerDb *computer, const std::wstring &name, long long keepRid);
// Adds an account row; *rid receives the new relative identifier.
NET_API_STATUS InsertAccount(ComputerDb *computer, const AccountRow &row, long long *rid);

// The accounts an enumeration walks, always in relative identifier order
// (the order it resumes in): those of one kind (users only of the account
// types in the FILTER_ bits `userFilter`, when it is not 0), the members of a
// global group (users) or of a local group (any kind).
enum AccountSource : int {
    SourceKind,
    SourceGroupMembers,
    SourceLocalGroupMembers,
};
struct AccountSelection {
    int source = SourceKind;
    long long key = 0;     // the kind, or the group's relative identifier
    DWORD userFilter = 0;
};

// Starts a walk over the selected accounts with an identifier above
// `afterRid`; NextAccount reads them one at a time, so a caller reads only as
// far as it needs.
NET_API_STATUS OpenAccountWalk(ComputerDb *computer, const AccountSelection &selection, long long afterRid,
                               Statement *walk);
// true and *row filled; false at the end (*status 0) or on failure.
bool NextAccount(Statement *walk, AccountRow *row, NET_API_STATUS *status);
// How many selected accounts have an identifier above `afterRid`.
NET_API_STATUS CountAccounts(ComputerDb *computer, const AccountSelection &selection, long long afterRid,
                             DWORD *count);

// Seconds since 1970 (the unit password ages are reported in).
long long CurrentTime();

std::wstring WideOrEmpty(LPCWSTR text);
