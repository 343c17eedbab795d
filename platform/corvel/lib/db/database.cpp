// Databases: SQLite files with the library's schema, opened through the
// access control list of each database.
#include "db/store.h"
#include "core/internal.h"
#include "net/remote.h"
#include "lookup/lookup_vfs.h"
#include <new>
#include <stdio.h>
#include <string.h>

namespace {

// The databases open through handles, for BorrowOpenDatabase.
SRWLOCK g_openLock = SRWLOCK_INIT;
std::vector<Database *> g_open;

void Unregister(Database *db) {
    AcquireSRWLockExclusive(&g_openLock);
    for (size_t i = 0; i < g_open.size(); i++)
        if (g_open[i] == db) g_open.erase(g_open.begin() + (ptrdiff_t)i--);
    ReleaseSRWLockExclusive(&g_openLock);
}

const int kApplicationId = 0x43564442; // marks our files among SQLite files
const int kSchemaVersion = 1;

const char kSchema[] =
    "CREATE TABLE dbinfo(id INTEGER PRIMARY KEY CHECK(id = 1), info BLOB NOT NULL, class INTEGER NOT NULL);"
    "CREATE TABLE acl(name TEXT PRIMARY KEY, display TEXT NOT NULL, level INTEGER NOT NULL,"
    " flags INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, class INTEGER NOT NULL,"
    " modified INTEGER NOT NULL);"
    "CREATE TABLE items(note INTEGER NOT NULL, seq INTEGER NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, flags INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY(note, seq))"
    " WITHOUT ROWID;"
    "CREATE TABLE viewkeys(view TEXT NOT NULL, key TEXT NOT NULL, note INTEGER NOT NULL,"
    " PRIMARY KEY(view, key, note)) WITHOUT ROWID;"
    "CREATE INDEX viewkeys_by_note ON viewkeys(note);"
    "INSERT INTO dbinfo VALUES(1, '', 0);";

bool FileExists(const std::string &path) {
    DWORD a = GetFileAttributesW(WidePath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

CVSTATUS ReadAccess(Database *db) {
    std::string who = FoldCase(db->identity);
    Statement st(db->sql, "SELECT level, flags FROM acl WHERE name = ?1 UNION ALL "
                          "SELECT level, flags FROM acl WHERE name = ?2 LIMIT 1");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, who.empty() ? std::string("\x01") : who); // an identity without a name matches no entry
    st.bind(2, FoldCase(CV_ACL_DEFAULT_ENTRY));
    int rc = st.step();
    if (rc == SQLITE_ROW) {
        db->level = (WORD)st.number(0);
        db->aclFlags = (WORD)st.number(1);
        return 0;
    }
    if (rc != SQLITE_DONE) return SqlStatus(rc);
    db->level = CV_ACCESS_NONE;
    db->aclFlags = 0;
    return 0;
}

// A handle for db opened by this thread when s is 0; else db is closed and s returned.
CVSTATUS GiveHandle(Database *db, CVSTATUS s, CVDBHANDLE *out) {
    if (s == 0 && (*out = RegisterHandle(HANDLE_DATABASE, db)) == 0) s = CVERR_NO_MEMORY;
    if (s) {
        CloseDatabaseFile(db);
        return s;
    }
    db->thread = GetCurrentThreadId();
    AcquireSRWLockExclusive(&g_openLock);
    g_open.push_back(db);
    ReleaseSRWLockExclusive(&g_openLock);
    return 0;
}

CVSTATUS OpenChecked(const char *path, CVDBHANDLE *out) {
    if (!out) return CVERR_INVALID_ARGUMENT;
    *out = 0;
    if (!path || !*path) return CVERR_INVALID_ARGUMENT;
    if (!IsClientInitialized()) return CVERR_NOT_INITIALIZED;
    SettingsPin pin;
    std::string server, file, full;
    if (SplitRemotePath(path, server, file)) return RemoteOpen(server, file, out);
    if (CVSTATUS s = ResolveDatabasePath(path, full)) return s;
    Database *db = nullptr;
    if (CVSTATUS s = OpenDatabaseFile(full, false, &db)) return s;
    db->identity = ActiveIdentityName();
    CVSTATUS s = ReadAccess(db);
    if (s == 0 && db->level == CV_ACCESS_NONE) s = CVERR_NO_ACCESS;
    if ((s = GiveHandle(db, s, out)) != 0) return s;
    RecoverUnfinishedRegistrations(db);
    return 0;
}

// Counts the connection's own commits, in place of the hook that
// checkpoints the log once it holds this many pages (SQLite's default).
const int kCheckpointPages = 1000;

int CountOwnCommit(void *arg, sqlite3 *sql, const char *name, int pages) {
    if (strcmp(name, "main") == 0) ((Database *)arg)->ownCommits++;
    if (pages >= kCheckpointPages) sqlite3_wal_checkpoint(sql, name);
    return SQLITE_OK;
}

} // namespace

std::string BuildingPath(const std::string &full) {
    size_t slash = full.find_last_of("\\/");
    char name[40];
    snprintf(name, sizeof name, "~new%08lx%08lx.vdb", (unsigned long)GetCurrentProcessId(),
             (unsigned long)RandomNumber());
    return full.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
}

CVSTATUS RefreshAccess(Database *db) {
    // Only a file in write-ahead log mode has the index the count is read from.
    if (db->logMode < 0) {
        Statement mode(db->sql, "PRAGMA journal_mode");
        db->logMode = mode.ok() && mode.step() == SQLITE_ROW && CompareNames(mode.text(0).c_str(), "wal", TRUE) == 0;
        if (db->logMode == 1) sqlite3_wal_hook(db->sql, CountOwnCommit, db);
    }
    // Read before the access list, so that a commit meanwhile is seen next
    // time. Every commit since the last read that is not this connection's
    // own may have changed the list.
    DWORD commits = 0;
    bool counted = db->logMode == 1 && ReadCommitCount(db->sql, &commits);
    if (counted && db->accessCounted &&
        commits - db->commitsAtAccess == db->ownCommits - db->ownCommitsAtAccess)
        return 0;
    CVSTATUS s = ReadAccess(db);
    db->accessCounted = s == 0 && counted;
    db->commitsAtAccess = commits;
    db->ownCommitsAtAccess = db->ownCommits;
    return s;
}

CVSTATUS SqlStatus(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return 0;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return CVERR_NOT_A_DATABASE;
    case SQLITE_NOMEM:
        return CVERR_NO_MEMORY;
    case SQLITE_CANTOPEN:
        return CVERR_FILE_NOT_FOUND;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return CVERR_NO_WRITE_ACCESS;
    default:
        return CVERR_DATABASE_IO;
    }
}

// Commits survive a crash of the process (the log is written before each
// commit returns) but not of the machine. A directory of 100,000 persons
// fits the page cache.
CVSTATUS ApplyConnectionSettings(sqlite3 *sql) {
    CVSTATUS s = Exec(sql, "PRAGMA synchronous=NORMAL;");
    return s ? s : ApplyCacheSettings(sql);
}

CVSTATUS ApplyCacheSettings(sqlite3 *sql) { return Exec(sql, "PRAGMA cache_size=-65536;"); }

CVSTATUS Exec(sqlite3 *sql, const char *text) {
    return SqlStatus(sqlite3_exec(sql, text, nullptr, nullptr, nullptr));
}

void RemoveDatabaseFiles(const std::string &full) {
    CloseSpareDatabase();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        WidePath wide(full + suffix);
        if (wide.ok) DeleteFileW(wide.c_str());
    }
}

namespace {

CVSTATUS MoveStatus(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? (CVSTATUS)CVERR_FILE_EXISTS
                                                                      : (CVSTATUS)CVERR_DATABASE_IO;
}

} // namespace

CVSTATUS MoveIntoPlace(const std::string &from, const std::string &to) {
    WidePath source(from), target(to);
    if (!source.ok || !target.ok) return CVERR_INVALID_PATH;
    CloseSpareDatabase();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    return MoveStatus(GetLastError());
}

CVSTATUS NameOpenFile(HANDLE file, const std::string &to) {
    WidePath target(to);
    if (!target.ok) return CVERR_INVALID_PATH;
    size_t length = wcslen(target.c_str());
    // The name follows the record's fixed part.
    BYTE record[sizeof(FILE_RENAME_INFO) + sizeof target.text];
    FILE_RENAME_INFO *rename = (FILE_RENAME_INFO *)record;
    memset(record, 0, sizeof record);
    rename->ReplaceIfExists = FALSE; // a file that has the name meanwhile stays
    rename->FileNameLength = (DWORD)(length * sizeof(WCHAR));
    memcpy(rename->FileName, target.c_str(), (length + 1) * sizeof(WCHAR));
    if (SetFileInformationByHandle(file, FileRenameInfo, rename, (DWORD)(sizeof(FILE_RENAME_INFO) + length * sizeof(WCHAR))))
        return 0;
    return MoveStatus(GetLastError());
}

CVSTATUS WriteTransaction::Begin() {
    nested = sqlite3_get_autocommit(sql) == 0;
    CVSTATUS s = Exec(sql, nested ? "SAVEPOINT write_part" : "BEGIN IMMEDIATE");
    open = s == 0;
    return s;
}

CVSTATUS WriteTransaction::Commit() {
    if (!open) return CVERR_DATABASE_IO;
    CVSTATUS s = Exec(sql, nested ? "RELEASE write_part" : "COMMIT");
    if (s == 0) open = false;
    else Rollback();
    return s;
}

void WriteTransaction::Rollback() {
    if (!open) return;
    open = false;
    if (nested) {
        Exec(sql, "ROLLBACK TO write_part");
        Exec(sql, "RELEASE write_part");
    } else {
        Exec(sql, "ROLLBACK");
    }
}

// A remote database has no connection here: code that reads the file
// itself never gets one.
Database *DatabaseOf(CVDBHANDLE handle) {
    Database *db = AnyDatabaseOf(handle);
    return db && db->remoteServer.empty() ? db : nullptr;
}

Database *AnyDatabaseOf(CVDBHANDLE handle) { return (Database *)ResolveHandle(HANDLE_DATABASE, handle); }

Database *BorrowOpenDatabase(const std::string &full, const std::string &identity) {
    Database *found = nullptr;
    DWORD thread = GetCurrentThreadId();
    AcquireSRWLockShared(&g_openLock);
    for (Database *db : g_open) {
        if (db->thread == thread && db->identity == identity && CompareNames(db->path.c_str(), full.c_str(), TRUE) == 0) {
            InterlockedIncrement(&db->refs);
            found = db;
            break;
        }
    }
    ReleaseSRWLockShared(&g_openLock);
    return found;
}

void ReleaseDatabase(Database *db) {
    if (db && InterlockedDecrement(&db->refs) == 0) CloseDatabaseFile(db);
}

namespace {

// reading: for a lookup, which only reads; the connection is left inside
// a read transaction that its checks began, and that the caller ends.
// alone (with reading): held alone until it is closed if no other
// connection has the file open, else read beside them (Database::alone
// tells which).
CVSTATUS OpenFile(const std::string &full, bool create, bool scratch, bool reading, bool alone, Database **out) {
    *out = nullptr;
    // SQLite takes the UTF-8 name as it is; one it could not convert would name another file.
    if (!scratch && !WidePath(full).ok) return CVERR_INVALID_PATH;
    if (!scratch && create == FileExists(full))
        return create ? (CVSTATUS)CVERR_FILE_EXISTS : (CVSTATUS)CVERR_FILE_NOT_FOUND;
    Database *db = new (std::nothrow) Database;
    if (!db) return CVERR_NO_MEMORY;
    db->path = full;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    // A lookup's own connection reads through a file layer that spares it
    // lock round trips to the Wine server. Set up at every open: it also
    // tries again at once an open that finds the file held by an alone read.
    const char *lookupVfs = LookupVfsName();
    const char *vfs = reading ? lookupVfs : nullptr;
    UnsharedOpening unshared(alone);
    int rc = sqlite3_open_v2(scratch ? ":memory:" : full.c_str(), &db->sql, flags, vfs);
    if (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) {
        sqlite3_close(db->sql);
        db->sql = nullptr;
        if (!create) rc = sqlite3_open_v2(full.c_str(), &db->sql, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, vfs);
    }
    // Alone, the file is opened unshared: refused that, someone else has it
    // open, and the connection reads beside them.
    if (alone && !unshared.Opened()) alone = false;
    CVSTATUS s = rc == SQLITE_OK ? 0 : SqlStatus(rc);
    if (s == 0) {
        // Alone: the first read takes the file exclusively (the file layer
        // answers those locks of an unshared file), and should that still be
        // refused, the connection reads beside whoever holds a lock. Alone,
        // the log's index is kept in the connection's memory: the shared
        // one, which the first connection to open a file rebuilds, costs
        // some thirty lock and mapping round trips to the Wine server.
        sqlite3_busy_timeout(db->sql, alone ? 0 : 10000);
        if (alone) s = Exec(db->sql, "PRAGMA locking_mode=EXCLUSIVE");
        // Durability is no matter for a connection that only reads, and the
        // setting, which cannot change inside a transaction, would read the
        // schema in one of its own: each costs lock round trips.
        if (s == 0) s = reading ? Exec(db->sql, "BEGIN") : ApplyConnectionSettings(db->sql);
        if (s == 0 && reading) s = ApplyCacheSettings(db->sql);
        if (s && alone && sqlite3_errcode(db->sql) == SQLITE_BUSY) {
            alone = false;
            sqlite3_busy_timeout(db->sql, 10000);
            s = Exec(db->sql, "PRAGMA locking_mode=NORMAL");
            if (s == 0) s = ApplyCacheSettings(db->sql);
        }
        db->alone = alone;
    }
    if (s == 0 && create) {
        char pragma[160];
        // A scratch database is seen by nobody until it is whole: it is
        // filled in memory and written out at once.
        snprintf(pragma, sizeof pragma, "%sPRAGMA application_id=%d; PRAGMA user_version=%d;",
                 scratch ? "" : "PRAGMA journal_mode=WAL; ", kApplicationId, kSchemaVersion);
        s = Exec(db->sql, pragma);
        if (s == 0) s = Exec(db->sql, "BEGIN");
        if (s == 0) s = Exec(db->sql, kSchema);
        if (s == 0) s = Exec(db->sql, "COMMIT");
    } else if (s == 0) {
        // A file that is no database, or a database of another kind, is refused.
        Statement st(db->sql, "PRAGMA application_id");
        int step = st.ok() ? st.step() : st.rc;
        if (step != SQLITE_ROW) s = SqlStatus(step) ? SqlStatus(step) : (CVSTATUS)CVERR_NOT_A_DATABASE;
        else if (st.number(0) != kApplicationId) s = CVERR_NOT_A_DATABASE;
        if (s == 0) {
            Statement check(db->sql, "SELECT class FROM dbinfo WHERE id = 1");
            int r = check.ok() ? check.step() : check.rc;
            if (r != SQLITE_ROW) s = CVERR_NOT_A_DATABASE;
        }
    }
    if (s) {
        CloseDatabaseFile(db);
        if (create && !scratch) DeleteFileW(WidePath(full).c_str());
        return s;
    }
    *out = db;
    return 0;
}

// The access entries and class of a new database owned by the identity in use.
CVSTATUS WriteOwnerAccess(Database *db, WORD databaseClass) {
    std::string owner = ActiveIdentityName();
    CVSTATUS s = 0;
    if (owner.empty()) {
        // Without an identity nobody could ever open it again: the creator's
        // client keeps full access through the default entry.
        s = WriteAccessEntry(db, CV_ACL_DEFAULT_ENTRY, CV_ACCESS_MANAGER, CV_ACL_DELETE);
    } else {
        s = WriteAccessEntry(db, owner, CV_ACCESS_MANAGER, CV_ACL_DELETE);
        if (s == 0) s = WriteAccessEntry(db, CV_ACL_DEFAULT_ENTRY, CV_ACCESS_NONE, 0);
    }
    if (s == 0) {
        Statement st(db->sql, "UPDATE dbinfo SET class = ?1 WHERE id = 1");
        st.bind(1, (sqlite3_int64)databaseClass);
        s = st.ok() ? SqlStatus(st.step()) : SqlStatus(st.rc);
    }
    return s;
}

} // namespace

CVSTATUS OpenDatabaseFile(const std::string &full, bool create, Database **out) {
    return OpenFile(full, create, false, false, false, out);
}

CVSTATUS OpenScratchDatabase(WORD databaseClass, CVDBHANDLE *out) {
    *out = 0;
    Database *db = nullptr;
    if (CVSTATUS s = OpenFile(std::string(), true, true, false, false, &db)) return s;
    db->identity = ActiveIdentityName();
    CVSTATUS s = WriteOwnerAccess(db, databaseClass);
    if (s == 0) s = ReadAccess(db);
    return GiveHandle(db, s, out);
}

CVSTATUS SaveScratchImage(CVDBHANDLE handle, std::string &image) {
    image.clear();
    Database *db = DatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    sqlite3_int64 size = 0;
    unsigned char *bytes = sqlite3_serialize(db->sql, "main", &size, 0);
    CVSTATUS s = bytes && size >= 100 && size <= 0x7FFFFFFF ? 0 : (CVSTATUS)CVERR_NO_MEMORY;
    if (s == 0) image.assign((const char *)bytes, (size_t)size);
    sqlite3_free(bytes);
    return s;
}

CVSTATUS LoadScratchImage(CVDBHANDLE handle, const std::string &image) {
    Database *db = DatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    unsigned char *bytes = (unsigned char *)sqlite3_malloc64(image.size());
    if (!bytes) return CVERR_NO_MEMORY;
    memcpy(bytes, image.data(), image.size());
    // SQLite owns the copy from here on, also when it refuses it.
    int rc = sqlite3_deserialize(db->sql, "main", bytes, (sqlite3_int64)image.size(), (sqlite3_int64)image.size(),
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    return SqlStatus(rc);
}

CVSTATUS WriteScratchDatabase(CVDBHANDLE handle, const std::string &full, HANDLE *written) {
    *written = INVALID_HANDLE_VALUE;
    Database *db = DatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    WidePath wide(full);
    if (!wide.ok) return CVERR_INVALID_PATH;
    sqlite3_int64 size = 0;
    // A database loaded from an image lends its memory; one filled in
    // place is copied.
    unsigned char *lent = sqlite3_serialize(db->sql, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    unsigned char *copy = lent ? nullptr : sqlite3_serialize(db->sql, "main", &size, 0);
    unsigned char *image = lent ? lent : copy;
    CVSTATUS s = image && size >= 100 && size <= 0x7FFFFFFF ? 0 : (CVSTATUS)CVERR_NO_MEMORY;
    // The file format versions of the header: 2 opens it with its
    // write-ahead log, as every database of the store. The image in
    // memory keeps 1, so that it can be loaded again.
    unsigned char versions[2] = {0, 0};
    if (s == 0) {
        memcpy(versions, image + 18, 2);
        image[18] = image[19] = 2;
        // CREATE_NEW: nothing that has the name meanwhile is replaced.
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            s = GetLastError() == ERROR_FILE_EXISTS ? (CVSTATUS)CVERR_FILE_EXISTS : (CVSTATUS)CVERR_DATABASE_IO;
        } else {
            DWORD done = 0;
            if (!WriteFile(file, image, (DWORD)size, &done, nullptr) || done != (DWORD)size) s = CVERR_DATABASE_IO;
            if (s) {
                CloseHandle(file);
                DeleteFileW(wide.c_str());
            } else {
                *written = file;
            }
        }
        memcpy(image + 18, versions, 2);
    }
    sqlite3_free(copy);
    return s;
}

void CloseDatabaseFile(Database *db) {
    if (!db) return;
    CloseReader(db->reader);
    if (db->sql) sqlite3_close_v2(db->sql);
    delete db;
}

CVSTATUS WriteAccessEntry(Database *db, const std::string &name, WORD level, WORD flags) {
    db->accessCounted = false; // this connection's own change is read again too
    std::string display = Abbreviated(name);
    Statement st(db->sql, "INSERT OR REPLACE INTO acl(name, display, level, flags) VALUES(?1, ?2, ?3, ?4)");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, FoldCase(display));
    st.bind(2, display);
    st.bind(3, (sqlite3_int64)level);
    st.bind(4, (sqlite3_int64)flags);
    return SqlStatus(st.step());
}

CVSTATUS WriteDatabaseInfo(Database *db, const char *info) {
    Statement st(db->sql, "UPDATE dbinfo SET info = ?1 WHERE id = 1");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bindBlob(1, std::string(info, strnlen(info, CV_DBINFO_SIZE)));
    return SqlStatus(st.step());
}

CVAPI CVSTATUS OpenDatabase(const char *path, CVDBHANDLE *db) { return OpenChecked(path, db); }

namespace {

// A lookup that finds no open database of its thread opens a connection of
// its own, and a SQLite open costs milliseconds under Wine: the last such
// connection is kept for the next lookup of the same file until it has
// been unused for kSpareLifeMs, long enough for the lookups of one piece
// of work (each user of a selection, each key of a comparison). The first
// lookup after such a pause, if the work before was a single lookup, reads
// the file alone if nobody else has it open, holding it exclusively: that
// connection is closed when the lookup ends, and a lookup within
// kSpareLifeMs after it opens one that is kept.
// SQLite opens its files without FILE_SHARE_DELETE, so a kept connection
// would stop the file from being deleted, renamed or replaced: this
// process closes it before doing so itself and when the client is
// terminated, and a thread of its own closes it once that time is up, so
// no other process waits longer than that.
// Starting a thread costs more under Wine than a lookup: the closer waits
// kCloserIdleMs for the next kept connection before it ends, and ends at
// once when the kept one is closed from outside (CloseSpareDatabase).
// After a run of lookups the first after a pause reads alone too, and the
// closer then opens the connection kept for the run likely to follow, off
// the caller's path: only once that read has closed the file, so it is
// free the moment the lookup returns. A lookup that arrives while it is
// under way waits for it rather than making one of its own beside it.
const ULONGLONG kSpareLifeMs = 250;
const DWORD kCloserIdleMs = 10000;
SRWLOCK g_spareLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_spareChanged = CONDITION_VARIABLE_INIT;
Database *g_spare = nullptr;
ULONGLONG g_sparedAt = 0; // GetTickCount64 when it was kept
bool g_spareCloserRuns = false;
bool g_spareCloserLeaves = false;
std::string g_spareWanted; // the file whose kept connection the closer is to open (empty: none)
bool g_spareOpening = false; // the closer is opening it
// Set by CountOpeningLookup for this thread's lookup: an alone read of it is
// followed by opening the kept connection.
thread_local bool t_keepAfterAlone = false;
ULONGLONG g_aloneReadAt = 0; // GetTickCount64 when a lookup last read a file alone
DWORD g_pieceLookups = 0;    // lookups of the latest piece of work so far
// When a lookup that would have read alone found the file open elsewhere:
// a process that holds it open tends to hold it a while, and each try
// costs lock round trips.
ULONGLONG g_sharedSeenAt = 0;
const ULONGLONG kSharedSeenMs = 10000;

// Counts a lookup that found no kept connection, and tells whether it
// tries to read the file alone: only the first after a pause does, and not
// soon after finding it open elsewhere. After a run of lookups the next
// piece is likely a run too: the connection kept for it is opened once the
// alone read is done.
bool CountOpeningLookup() {
    AcquireSRWLockExclusive(&g_spareLock);
    ULONGLONG now = GetTickCount64();
    bool first = !g_aloneReadAt || now - g_aloneReadAt >= kSpareLifeMs;
    bool alone = first && (!g_sharedSeenAt || now - g_sharedSeenAt >= kSharedSeenMs);
    t_keepAfterAlone = alone && g_pieceLookups > 1;
    g_pieceLookups = first ? 1 : g_pieceLookups + 1;
    ReleaseSRWLockExclusive(&g_spareLock);
    return alone;
}

void StampNow(ULONGLONG *at) {
    AcquireSRWLockExclusive(&g_spareLock);
    *at = GetTickCount64();
    ReleaseSRWLockExclusive(&g_spareLock);
}

// A connection to full for the lookups to come, ready but for whoever
// looks (NULL if it cannot be opened: the next lookup opens its own and
// reports why).
Database *OpenSpare(const std::string &full) {
    Database *db = nullptr;
    if (OpenFile(full, false, false, true, false, &db) != 0) return nullptr;
    sqlite3_db_config(db->sql, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (Exec(db->sql, "COMMIT") == 0) return db;
    CloseDatabaseFile(db);
    return nullptr;
}

// The closer holds a reference to this module, so the module is not
// unloaded under it.
DWORD WINAPI CloseSpareWhenUnused(void *module) {
    AcquireSRWLockExclusive(&g_spareLock);
    for (;;) {
        if (!g_spare && !g_spareWanted.empty()) {
            std::string full;
            full.swap(g_spareWanted);
            g_spareOpening = true;
            ReleaseSRWLockExclusive(&g_spareLock);
            Database *db = OpenSpare(full);
            AcquireSRWLockExclusive(&g_spareLock);
            // Kept only if nobody closed the kept connection meanwhile; who
            // did waits until it is closed too.
            Database *unwanted = g_spareCloserLeaves || g_spare ? db : nullptr;
            if (!unwanted && db) {
                g_spare = db;
                g_sparedAt = GetTickCount64();
            }
            if (unwanted) {
                ReleaseSRWLockExclusive(&g_spareLock);
                CloseDatabaseFile(unwanted);
                AcquireSRWLockExclusive(&g_spareLock);
            }
            g_spareOpening = false;
            WakeAllConditionVariable(&g_spareChanged);
            continue;
        }
        if (!g_spare) {
            if (g_spareCloserLeaves) break;
            // FALSE: the time is up.
            if (!SleepConditionVariableSRW(&g_spareChanged, &g_spareLock, kCloserIdleMs, 0) && !g_spare &&
                g_spareWanted.empty())
                break;
            continue;
        }
        ULONGLONG age = GetTickCount64() - g_sparedAt;
        if (age < kSpareLifeMs) {
            SleepConditionVariableSRW(&g_spareChanged, &g_spareLock, (DWORD)(kSpareLifeMs - age), 0);
            continue;
        }
        Database *expired = g_spare;
        g_spare = nullptr;
        ReleaseSRWLockExclusive(&g_spareLock);
        CloseDatabaseFile(expired);
        AcquireSRWLockExclusive(&g_spareLock);
    }
    g_spareCloserRuns = false;
    ReleaseSRWLockExclusive(&g_spareLock);
    FreeLibraryAndExitThread((HMODULE)module, 0);
    return 0;
}

bool StartSpareCloser() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)&CloseSpareWhenUnused, &module))
        return false;
    HANDLE thread = CreateThread(nullptr, 0, CloseSpareWhenUnused, module, 0, nullptr);
    if (!thread) {
        FreeLibrary(module);
        return false;
    }
    CloseHandle(thread);
    return true;
}

// Whether registrations were recorded as begun (unfinished or running) in
// the directory db; a database without their table has none.
bool RegistrationsRecorded(Database *db) {
    Statement st(db->sql, "SELECT 1 FROM registrations LIMIT 1");
    return st.ok() && st.step() == SQLITE_ROW;
}

// Makes a connection of the lookup's own ready for whoever looks now, as
// opening it through a handle would: the access is read for them and
// unfinished registrations are taken back. That and the lookup share one
// read transaction, which sees every commit made before it: each
// transaction costs lock round trips to the Wine server.
CVSTATUS ReadyForLookup(Database *db, const std::string &identity) {
    db->identity = identity;
    CVSTATUS s = sqlite3_get_autocommit(db->sql) ? Exec(db->sql, "BEGIN") : 0;
    if (s == 0) s = ReadAccess(db);
    if (s == 0 && db->level == CV_ACCESS_NONE) s = CVERR_NO_ACCESS;
    if (s == 0 && RegistrationsRecorded(db)) {
        // Taken back through a connection of its own, which one holding
        // the file alone would keep waiting.
        if (db->alone) return CVERR_DATABASE_IO;
        // Taken back outside the transaction, which then sees what that changed.
        s = Exec(db->sql, "COMMIT");
        if (s == 0) RecoverUnfinishedRegistrations(db);
        if (s == 0) s = Exec(db->sql, "BEGIN");
    }
    return s;
}

// The kept connection when it is one to full (NULL for any), taken out.
Database *TakeSpare(const std::string *full) {
    AcquireSRWLockExclusive(&g_spareLock);
    Database *db = g_spare;
    if (db && full && CompareNames(db->path.c_str(), full->c_str(), TRUE) != 0) db = nullptr;
    if (db) g_spare = nullptr;
    if (db) g_pieceLookups++;
    ReleaseSRWLockExclusive(&g_spareLock);
    return db;
}

// Has the closer, if it still runs, open the connection to full kept for
// the lookups to come. Starting it again would cost the caller more than
// half its lookup: the next lookup then opens the kept one itself.
void OpenSpareLater(const std::string &full) {
    AcquireSRWLockExclusive(&g_spareLock);
    bool wanted = g_spareCloserRuns && !g_spareCloserLeaves && !g_spare && !g_spareOpening;
    if (wanted) g_spareWanted = full;
    ReleaseSRWLockExclusive(&g_spareLock);
    if (wanted) WakeAllConditionVariable(&g_spareChanged);
}

// Waits while the closer opens a kept connection. One it has not begun
// is left to the caller, which would wait longer for the closer to wake.
void AwaitSpareOpening() {
    AcquireSRWLockExclusive(&g_spareLock);
    g_spareWanted.clear();
    while (g_spareOpening) SleepConditionVariableSRW(&g_spareChanged, &g_spareLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&g_spareLock);
}

void KeepSpare(Database *db) {
    AcquireSRWLockExclusive(&g_spareLock);
    Database *old = g_spare;
    g_spare = db;
    g_sparedAt = GetTickCount64();
    g_spareCloserLeaves = false;
    bool start = !g_spareCloserRuns;
    g_spareCloserRuns = true;
    ReleaseSRWLockExclusive(&g_spareLock);
    WakeAllConditionVariable(&g_spareChanged);
    CloseDatabaseFile(old);
    if (start && !StartSpareCloser()) {
        AcquireSRWLockExclusive(&g_spareLock);
        g_spareCloserRuns = false;
        ReleaseSRWLockExclusive(&g_spareLock);
        CloseSpareDatabase();
    }
}

} // namespace

void CloseSpareDatabase() {
    AcquireSRWLockExclusive(&g_spareLock);
    g_spareWanted.clear();
    g_spareCloserLeaves = true;
    while (g_spareOpening) SleepConditionVariableSRW(&g_spareChanged, &g_spareLock, INFINITE, 0);
    Database *db = g_spare;
    g_spare = nullptr;
    g_aloneReadAt = g_sharedSeenAt = 0; // what follows is another piece of work, of its own kind
    g_pieceLookups = 0;
    ReleaseSRWLockExclusive(&g_spareLock);
    WakeAllConditionVariable(&g_spareChanged);
    CloseDatabaseFile(db);
}

// Opens for a lookup: an open database of this thread when there is one.
CVSTATUS OpenForLookup(const std::string &full, Database **out, bool *borrowed) {
    *out = nullptr;
    *borrowed = false;
    if (!IsClientInitialized()) return CVERR_NOT_INITIALIZED;
    std::string identity = ActiveIdentityName();
    if ((*out = BorrowOpenDatabase(full, identity)) != nullptr) {
        *borrowed = true;
        return 0;
    }
    // A kept connection, else a new one (a failure of the kept one is
    // reported, if it is the file's, by the new one).
    AwaitSpareOpening();
    if (Database *db = TakeSpare(&full)) {
        if (ReadyForLookup(db, identity) == 0) {
            *out = db;
            return 0;
        }
        CloseDatabaseFile(db);
    }
    // What fails alone is tried again beside the others, which also reports it.
    bool tryAlone = CountOpeningLookup();
    for (bool alone : {true, false}) {
        if (alone && !tryAlone) continue;
        Database *db = nullptr;
        CVSTATUS s = OpenFile(full, false, false, true, alone, &db);
        if (s == 0) {
            // It only reads: closing it leaves the log to the connections
            // that write (a checkpoint and removing the log and its index at
            // every lookup would cost more than the lookup).
            sqlite3_db_config(db->sql, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            if (alone && !db->alone) StampNow(&g_sharedSeenAt);
            if ((s = ReadyForLookup(db, identity)) != 0) CloseDatabaseFile(db);
        }
        if (s == 0) {
            *out = db;
            return 0;
        }
        if (!alone) return s;
    }
    return CVERR_DATABASE_IO;
}

void ReleaseLookupDatabase(Database *db, bool borrowed) {
    // A connection of the lookup's own ends its read transaction here and
    // is kept if that went well, unless the client was terminated meanwhile
    // or it holds the file alone, which it does until it is closed (after a
    // run, the one kept is opened then).
    if (!borrowed && db->alone) {
        StampNow(&g_aloneReadAt);
        std::string full = db->path;
        ReleaseDatabase(db);
        if (t_keepAfterAlone && IsClientInitialized()) OpenSpareLater(full);
        t_keepAfterAlone = false;
    } else if (!borrowed && db->sql && (sqlite3_get_autocommit(db->sql) || Exec(db->sql, "COMMIT") == 0) &&
               IsClientInitialized()) {
        KeepSpare(db);
    } else {
        ReleaseDatabase(db);
    }
}

CVAPI CVSTATUS OpenDatabaseWithOptions(const char *path, WORD options, CVDBHANDLE *db) {
    return OpenChecked(path, db);
}

CVAPI CVSTATUS CloseDatabase(CVDBHANDLE handle) {
    Database *db = (Database *)ReleaseHandle(HANDLE_DATABASE, handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!db->remoteServer.empty()) {
        Message none, reply;
        CVSTATUS s = RemoteDatabaseCall(db, NET_CLOSE, none, reply);
        delete db;
        // A connection gone has closed the server's side already.
        return s == CVERR_NETWORK || s == CVERR_SERVER_NOT_RESPONDING ? (CVSTATUS)0 : s;
    }
    Unregister(db);
    ReleaseDatabase(db);
    return 0;
}

CVSTATUS MakeDatabaseFile(const std::string &full, WORD databaseClass) {
    Database *db = nullptr;
    if (CVSTATUS s = OpenDatabaseFile(full, true, &db)) return s;
    CVSTATUS s = WriteOwnerAccess(db, databaseClass);
    // Closing the only connection moves the log into the file and removes
    // it, so the one file holds everything should it be renamed.
    CloseDatabaseFile(db);
    if (s) RemoveDatabaseFiles(full);
    return s;
}

CVAPI CVSTATUS CreateDatabaseFile(const char *path, WORD databaseClass, DWORD flags) {
    if (!path || !*path) return CVERR_INVALID_ARGUMENT;
    if (!IsClientInitialized()) return CVERR_NOT_INITIALIZED;
    std::string server, file, full;
    if (SplitRemotePath(path, server, file)) return RemoteCreate(server, file, databaseClass, flags);
    if (CVSTATUS s = ResolveDatabasePath(path, full)) return s;
    if (FileExists(full)) return CVERR_FILE_EXISTS;
    // Made whole under another name and then given its own without
    // replacing anything: of two processes creating the same database at
    // once, one creates it and the other finds it there, and neither ever
    // sees, or removes, a database the other is still making.
    std::string building = BuildingPath(full);
    CVSTATUS s = MakeDatabaseFile(building, databaseClass);
    if (s == 0) TestStopPoint("database-built");
    if (s == 0) s = MoveIntoPlace(building, full);
    if (s) RemoveDatabaseFiles(building);
    return s;
}

CVAPI CVSTATUS CopyDatabaseFile(const char *from, const char *to) {
    if (!from || !*from || !to || !*to) return CVERR_INVALID_ARGUMENT;
    if (!IsClientInitialized()) return CVERR_NOT_INITIALIZED;
    std::string server, file, full;
    if (SplitRemotePath(from, server, file) || SplitRemotePath(to, server, file)) return CVERR_INVALID_ARGUMENT;
    if (CVSTATUS s = ResolveDatabasePath(to, full)) return s;
    if (FileExists(full)) return CVERR_FILE_EXISTS;
    CVDBHANDLE handle = 0;
    if (CVSTATUS s = OpenChecked(from, &handle)) return s;
    // Copied as one read of it sees it, what is committed but still in its
    // log included: a copy of the file's bytes would miss that, and would be
    // torn by a write meanwhile. Made whole under another name first, as a
    // new database is.
    std::string building = BuildingPath(full);
    CVSTATUS s;
    {
        Statement st(DatabaseOf(handle)->sql, "VACUUM INTO ?1");
        s = st.ok() ? 0 : SqlStatus(st.rc);
        if (s == 0) {
            st.bind(1, building);
            int rc = st.step();
            s = rc == SQLITE_DONE ? 0 : SqlStatus(rc);
        }
    }
    CloseDatabase(handle);
    if (s == 0) s = MoveIntoPlace(building, full);
    if (s) RemoveDatabaseFiles(building);
    return s;
}

CVAPI CVSTATUS GetDatabaseInfo(CVDBHANDLE handle, char *info) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!info) return CVERR_INVALID_ARGUMENT;
    memset(info, 0, CV_DBINFO_SIZE);
    if (!db->remoteServer.empty()) {
        Message none, reply;
        if (CVSTATUS s = RemoteDatabaseCall(db, NET_GET_INFO, none, reply)) return s;
        std::string text = reply.Text();
        if (!reply.Done()) return CVERR_NETWORK;
        CopyBounded(info, CV_DBINFO_SIZE, text);
        return 0;
    }
    Statement st(db->sql, "SELECT info FROM dbinfo WHERE id = 1");
    if (!st.ok()) return SqlStatus(st.rc);
    int rc = st.step();
    if (rc != SQLITE_ROW) return SqlStatus(rc) ? SqlStatus(rc) : (CVSTATUS)CVERR_NOT_A_DATABASE;
    CopyBounded(info, CV_DBINFO_SIZE, st.text(0));
    return 0;
}

CVAPI CVSTATUS SetDatabaseInfo(CVDBHANDLE handle, const char *info) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!info) return CVERR_INVALID_ARGUMENT;
    if (!db->remoteServer.empty()) {
        Message args, reply;
        args.PutText(std::string(info, strnlen(info, CV_DBINFO_SIZE)));
        return RemoteDatabaseCall(db, NET_SET_INFO, args, reply);
    }
    if (db->level < CV_ACCESS_DESIGNER) return CVERR_NO_WRITE_ACCESS;
    return WriteDatabaseInfo(db, info);
}

CVAPI WORD GetInfoField(const char *info, WORD field, char *out, WORD capacity) {
    if (!out || !capacity) return 0;
    out[0] = 0;
    if (!info) return 0;
    size_t total = strnlen(info, CV_DBINFO_SIZE);
    size_t start = 0;
    for (WORD f = 0; f < field; f++) {
        const char *nl = (const char *)memchr(info + start, '\n', total - start);
        if (!nl) return 0;
        start = (size_t)(nl - info) + 1;
    }
    const char *nl = (const char *)memchr(info + start, '\n', total - start);
    size_t end = nl ? (size_t)(nl - info) : total;
    return CopyBounded(out, capacity, info + start, end - start);
}

CVAPI CVSTATUS SetInfoField(char *info, WORD field, const char *value) {
    if (!info || !value) return CVERR_INVALID_ARGUMENT;
    if (strchr(value, '\n')) return CVERR_INVALID_ARGUMENT;
    std::vector<std::string> fields;
    std::string all(info, strnlen(info, CV_DBINFO_SIZE));
    size_t start = 0;
    for (;;) {
        size_t nl = all.find('\n', start);
        fields.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (fields.size() <= field) fields.resize((size_t)field + 1);
    fields[field] = value;
    std::string joined;
    for (size_t i = 0; i < fields.size(); i++) joined += (i ? "\n" : "") + fields[i];
    while (!joined.empty() && joined.back() == '\n') joined.pop_back();
    if (joined.size() >= CV_DBINFO_SIZE) return CVERR_BUFFER_TOO_SMALL;
    memset(info, 0, CV_DBINFO_SIZE);
    memcpy(info, joined.data(), joined.size());
    return 0;
}

CVAPI CVSTATUS GetDatabaseAccess(CVDBHANDLE handle, WORD *level, WORD *flags) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (level) *level = db->level;
    if (flags) *flags = db->aclFlags;
    return 0;
}

CVAPI CVSTATUS SetAccessEntry(CVDBHANDLE handle, const char *name, WORD level, WORD flags) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!name || !*name || level > CV_ACCESS_MANAGER) return CVERR_INVALID_ARGUMENT;
    if (!db->remoteServer.empty()) {
        Message args, reply;
        args.PutText(name);
        args.PutWord(level);
        args.PutWord(flags);
        return RemoteDatabaseCall(db, NET_SET_ACCESS, args, reply);
    }
    if (db->level < CV_ACCESS_MANAGER) return CVERR_NO_WRITE_ACCESS;
    return WriteAccessEntry(db, name, level, flags);
}

CVAPI CVSTATUS CopyTemplateData(CVDBHANDLE source, CVDBHANDLE dest, DWORD reserved1, DWORD reserved2) {
    Database *from = AnyDatabaseOf(source), *to = AnyDatabaseOf(dest);
    if (!from || !to) return CVERR_INVALID_HANDLE;
    if (!from->remoteServer.empty() || !to->remoteServer.empty()) return RemoteCopyTemplate(from, to);
    if (to->level < CV_ACCESS_MANAGER) return CVERR_NO_WRITE_ACCESS;
    Statement read(from->sql, "SELECT display, level, flags FROM acl");
    Statement write(to->sql, "INSERT OR IGNORE INTO acl(name, display, level, flags) VALUES(?1, ?2, ?3, ?4)");
    if (!read.ok() || !write.ok()) return SqlStatus(read.ok() ? write.rc : read.rc);
    WriteTransaction copy(to->sql);
    CVSTATUS s = copy.Begin();
    to->accessCounted = false;
    int rc;
    while (s == 0 && (rc = read.step()) == SQLITE_ROW) {
        std::string display = read.text(0);
        write.bind(1, FoldCase(display));
        write.bind(2, display);
        write.bind(3, read.number(1));
        write.bind(4, read.number(2));
        s = SqlStatus(write.step());
        write.reset();
    }
    return s ? s : copy.Commit();
}

CVAPI CVSTATUS CountDocuments(CVDBHANDLE handle, WORD classMask, DWORD *count) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!count) return CVERR_INVALID_ARGUMENT;
    *count = 0;
    if (!db->remoteServer.empty()) {
        Message args, reply;
        args.PutWord(classMask);
        if (CVSTATUS s = RemoteDatabaseCall(db, NET_COUNT, args, reply)) return s;
        DWORD n = reply.Dword();
        if (!reply.Done()) return CVERR_NETWORK;
        *count = n;
        return 0;
    }
    if (db->level < CV_ACCESS_READER) return CVERR_NO_ACCESS;
    Statement st(db->sql, "SELECT count(*) FROM notes WHERE (class & ?1) != 0");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, (sqlite3_int64)classMask);
    int rc = st.step();
    if (rc != SQLITE_ROW) return SqlStatus(rc);
    *count = (DWORD)st.number(0);
    return 0;
}

CVAPI CVSTATUS ForEachDocument(CVDBHANDLE handle, WORD classMask, CVNOTEVISITOR visit, void *argument) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!visit) return CVERR_INVALID_ARGUMENT;
    if (db->level < CV_ACCESS_READER) return CVERR_NO_ACCESS;
    // Collect first: the visitor may open the documents it is given.
    std::vector<std::pair<CVNOTEID, WORD>> notes;
    if (!db->remoteServer.empty()) {
        Message args, reply;
        args.PutWord(classMask);
        if (CVSTATUS s = RemoteDatabaseCall(db, NET_LIST, args, reply)) return s;
        DWORD n = reply.Dword();
        for (DWORD i = 0; i < n && !reply.bad; i++) {
            CVNOTEID id = reply.Dword();
            notes.push_back({id, reply.Word()});
        }
        if (!reply.Done()) return CVERR_NETWORK;
    } else {
        Statement st(db->sql, "SELECT id, class FROM notes WHERE (class & ?1) != 0 ORDER BY id");
        if (!st.ok()) return SqlStatus(st.rc);
        st.bind(1, (sqlite3_int64)classMask);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) notes.push_back({(CVNOTEID)st.number(0), (WORD)st.number(1)});
        if (rc != SQLITE_DONE) return SqlStatus(rc);
    }
    for (auto &n : notes)
        if (!visit(n.first, n.second, argument)) break;
    return 0;
}
