// Internal to the store families of ncorvel.dll: handle tables, bounded text
// helpers, the open database record and what the databases need of the
// identity in use.
#ifndef CORVEL_STORE_INTERNAL_H
#define CORVEL_STORE_INTERNAL_H

#include "corvel.h"
#include <sqlite3.h>
#include <string>
#include <vector>

// ---- Handles: small integers that name library objects, checked on use ----
enum HandleKind { HANDLE_DATABASE = 1, HANDLE_DOCUMENT, HANDLE_ID_CONTEXT, HANDLE_CERTIFIER };
// Returns 0 when the table is full.
DWORD RegisterHandle(HandleKind kind, void *object);
// NULL for a handle that is not open or of another kind.
void *ResolveHandle(HandleKind kind, DWORD handle);
// Removes the handle and returns its object (NULL when not open).
void *ReleaseHandle(HandleKind kind, DWORD handle);

// ---- Texts ------------------------------------------------------------------
// Copies at most capacity-1 bytes of text (length bytes) and terminates;
// never cuts a UTF-8 sequence in half. Returns the bytes copied.
WORD CopyBounded(char *out, WORD capacity, const char *text, size_t length);
inline WORD CopyBounded(char *out, WORD capacity, const std::string &text) {
    return CopyBounded(out, capacity, text.data(), text.size());
}
// Like CopyBounded, but fails (CVERR_BUFFER_TOO_SMALL, out empty) instead of cutting.
CVSTATUS CopyWhole(char *out, WORD capacity, const std::string &text);
// The text with CV_TEXT_TERMINATED meaning up to the terminator.
std::string TextArg(const char *text, WORD length);
// Case-folded form used for index keys (UTF-8 in and out).
std::string FoldCase(const std::string &text);
// Abbreviated form and common name of a hierarchical name.
std::string Abbreviated(const std::string &name);
std::string CommonName(const std::string &name);
std::string IniText(const char *name);
std::string DataDirectory();

// ---- Paths ------------------------------------------------------------------
// A file path: absolute as given, else in the data directory.
std::string ResolveFilePath(const std::string &path);
// A UTF-8 path as UTF-16 for the wide file calls, the only file calls the
// library makes (the ANSI ones would turn "Jörg" into another name). ok is
// false when the path is not well-formed UTF-8 or too long; text is then
// empty, so a call made with it anyway finds and touches nothing.
struct WidePath {
    explicit WidePath(const std::string &path);
    const WCHAR *c_str() const { return text; }
    bool ok;
    WCHAR text[MAX_PATH];
};

// ---- Databases --------------------------------------------------------------
struct LookupReader;
struct Database {
    sqlite3 *sql = nullptr;
    std::string path;     // full local path
    std::string identity; // who opened it (abbreviated)
    WORD level = CV_ACCESS_NONE;
    WORD aclFlags = 0;
    DWORD thread = 0;  // the thread that opened it
    LONG refs = 1;     // its handle and any lookups borrowing it
    LookupReader *reader = nullptr; // made by the first lookup that borrows it
    bool readerFailed = false;
    bool alone = false; // a lookup's connection that holds the file alone (not kept)
    // What RefreshAccess tells another connection's commits by: the file's
    // commit count and this connection's own commits when the access level
    // was last read. logMode: -1 not asked yet, 1 write-ahead log, 0 other.
    signed char logMode = -1;
    bool accessCounted = false;
    DWORD commitsAtAccess = 0, ownCommitsAtAccess = 0;
    DWORD ownCommits = 0; // counted from the first RefreshAccess on
    // Set for a database on another server: its operations are forwarded
    // to that server's handle, and sql stays NULL.
    std::string remoteServer;
    DWORD remoteHandle = 0;
    DWORD remoteConnection = 0; // the number of the client's connection that handle is of
};

// Page cache, file mapping and locking settings of every connection.
CVSTATUS ApplyConnectionSettings(sqlite3 *sql);
// The page cache part of them, which may be set inside a transaction.
CVSTATUS ApplyCacheSettings(sqlite3 *sql);

// ---- The lookup reader of a held database (reader.cpp) ------------------------
enum ReaderStatementKind { READER_MATCHES, READER_ALL, READER_LOAD, READER_BEGIN, READER_COMMIT, READER_START,
                           READER_STATEMENTS };
// The database's reader (opened at the first call); NULL when it cannot
// have one, and lookups then use the database's own connection.
LookupReader *ReaderOf(Database *db);
// Makes the reader's read transaction include every commit made so far.
CVSTATUS ReaderSnapshot(LookupReader *reader);
// Ends the lookup: the transaction is kept only while it can be watched.
void ReaderDone(LookupReader *reader);
// Ends the transaction kept between lookups. While it is kept, the log
// cannot be checkpointed past it nor begun again, and every commit to the
// file, from any connection, grows the log and tries a checkpoint again:
// its thread lets go before it writes or once it has gone idle.
void ReaderLetGo(LookupReader *reader);
// The same for the reader of db, on the thread that holds db, before it writes.
void LetGoOfLookupSnapshot(Database *db);
// The lookup's statements: the notes of a view key (?1 view, ?2 folded key)
// and every note of a view after a note identifier (?2).
extern const char kMatchesText[], kAllEntriesText[];
// A prepared statement of the reader, reset and without bindings.
sqlite3_stmt *ReaderStatement(LookupReader *reader, ReaderStatementKind kind);
void CloseReader(LookupReader *reader);
// The counter that the write-ahead log's index steps at every commit to
// the file from any connection in any process (and at each restart of the
// log). False when the connection has no such index (not in that mode, or
// not read yet).
bool ReadCommitCount(sqlite3 *sql, DWORD *count);

// An open database of this thread for the same file and identity, so that
// a lookup need not open the file again (a fresh SQLite connection costs
// milliseconds under Wine); NULL when there is none. Give it back with
// ReleaseDatabase.
Database *BorrowOpenDatabase(const std::string &full, const std::string &identity);
void ReleaseDatabase(Database *db);
// For a lookup of a local file (full path): borrows an open database of
// this thread, else opens one (with the access check). Release with
// ReleaseLookupDatabase, which keeps a connection of the lookup's own for
// the next lookup (CloseSpareDatabase closes it), unless it read the file
// alone.
CVSTATUS OpenForLookup(const std::string &full, Database **db, bool *borrowed);
void ReleaseLookupDatabase(Database *db, bool borrowed);

// An open handle of path for owner's run on this thread, opened at the
// first call and closed by ReleaseHeldDatabases(owner); never closed by the
// caller. 0 is no owner: nothing may be held for it. opened (may be NULL)
// is set when this call opened the file, the first of the run's calls or
// after the access list changed.
CVSTATUS HoldDatabase(DWORD owner, const std::string &path, CVDBHANDLE *out, bool *opened = nullptr);
void ReleaseHeldDatabases(DWORD owner);
// What a run makes ready once besides its databases: one object for each
// owner, thread, identity and key (NULL when there is none). Holding an
// object lets go of one held before under its key; release(object) runs
// when it is let go, before the run's databases are closed.
void *HeldObject(DWORD owner, const std::string &key);
void HoldObject(DWORD owner, const std::string &key, void *object, void (*release)(void *));
// Reads again the access level of the identity the database was opened
// for, unless nothing was committed to the file since it was last read.
CVSTATUS RefreshAccess(Database *db);

// Network or local path to the full local file path; 6452/6453 for servers
// that cannot be reached, CVERR_INVALID_PATH for bad characters.
CVSTATUS ResolveDatabasePath(const char *path, std::string &full);
// Opens (or with create, makes) a database file without the access check;
// used by the organisation builder before any identity exists.
CVSTATUS OpenDatabaseFile(const std::string &full, bool create, Database **db);
void CloseDatabaseFile(Database *db);
// Makes an empty database at full (a new file) owned by the identity in use,
// as CreateDatabaseFile does but in place; nothing is left on failure.
CVSTATUS MakeDatabaseFile(const std::string &full, WORD databaseClass);
// An empty database in memory, owned by the identity in use, open through
// a handle for this process to fill before it becomes a file:
// WriteScratchDatabase writes it out as a new file (CVERR_FILE_EXISTS when
// the name is taken), an ordinary database, and gives it open to the
// caller (*written, to be closed) so that it can take its own name with
// NameOpenFile; CloseDatabase frees the database. A file
// that a crash leaves half written is incomplete and must be removed,
// never used. SaveScratchImage keeps its content as bytes and
// LoadScratchImage puts such bytes back in its place, so that a database
// made many times over from the same start is filled once.
CVSTATUS OpenScratchDatabase(WORD databaseClass, CVDBHANDLE *out);
CVSTATUS WriteScratchDatabase(CVDBHANDLE handle, const std::string &full, HANDLE *written);
CVSTATUS SaveScratchImage(CVDBHANDLE handle, std::string &image);
CVSTATUS LoadScratchImage(CVDBHANDLE handle, const std::string &image);
// A name for building a new database beside full before it takes full's
// name: nobody ever opens a database that is still being made.
std::string BuildingPath(const std::string &full);
// Removes a database file with its log, shared memory and journal files.
void RemoveDatabaseFiles(const std::string &full);
// Gives the file from the name to (full paths) unless a file has that name
// already (CVERR_FILE_EXISTS).
CVSTATUS MoveIntoPlace(const std::string &from, const std::string &to);
// The same for a file open with delete access, renamed through its handle:
// under Wine that spares opening it again by name.
CVSTATUS NameOpenFile(HANDLE file, const std::string &to);
// Access entry for a name on an open database.
CVSTATUS WriteAccessEntry(Database *db, const std::string &name, WORD level, WORD flags);
CVSTATUS WriteDatabaseInfo(Database *db, const char *info);
// The open local database of a handle (NULL for a remote one) and the
// database of a handle, local or remote.
Database *DatabaseOf(CVDBHANDLE handle);
Database *AnyDatabaseOf(CVDBHANDLE handle);
// The time now as a document's modification is stored (FILETIME units).
sqlite3_int64 Now();
// A status for a failed SQLite call.
CVSTATUS SqlStatus(int rc);

// Runs sql (no results) on db; returns 0 or a status.
CVSTATUS Exec(sqlite3 *sql, const char *text);

// One write: BEGIN IMMEDIATE (the write lock is taken before anything is
// read, so what a write checks cannot change under it), or a savepoint when
// the connection is inside a transaction already, so that a document stored
// as part of a larger write commits or rolls back with it. Rolls back unless
// committed.
struct WriteTransaction {
    sqlite3 *sql = nullptr;
    bool nested = false;
    explicit WriteTransaction(sqlite3 *db) : sql(db) {}
    ~WriteTransaction() { Rollback(); }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    CVSTATUS Begin();
    CVSTATUS Commit();
    void Rollback();
    bool open = false;
};

// Test hook: ends the process at once (exit code kTestStopExitCode) when the
// environment variable CORVEL_TEST_STOP_AT names this step. Lets the tests
// show what a crash at that point leaves behind.
const UINT kTestStopExitCode = 86;
void TestStopPoint(const char *step);
// Test hook: TRUE when CORVEL_TEST_DROP_AT names this step, where a server
// then drops the client's connection without an answer, as a network that
// fails would, and goes on serving.
bool TestDropPoint(const char *step);

// Called with every directory (names.vdb) opened through a handle: takes
// back the registrations there that a process left unfinished.
void RecoverUnfinishedRegistrations(Database *directory);

// A prepared statement closed on every path.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    int rc = SQLITE_OK;
    Statement(sqlite3 *db, const char *text) { rc = sqlite3_prepare_v2(db, text, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return rc == SQLITE_OK && stmt; }
    void bind(int i, const std::string &s) { sqlite3_bind_text(stmt, i, s.data(), (int)s.size(), SQLITE_TRANSIENT); }
    void bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(stmt, i, v); }
    void bindBlob(int i, const std::string &s) { sqlite3_bind_blob(stmt, i, s.data(), (int)s.size(), SQLITE_TRANSIENT); }
    int step() { return sqlite3_step(stmt); }
    void reset() { sqlite3_reset(stmt); sqlite3_clear_bindings(stmt); }
    std::string text(int col) {
        const void *p = sqlite3_column_blob(stmt, col);
        int n = sqlite3_column_bytes(stmt, col);
        return p ? std::string((const char *)p, (size_t)n) : std::string();
    }
    sqlite3_int64 number(int col) { return sqlite3_column_int64(stmt, col); }
};

// ---- Documents in memory -------------------------------------------------------
// What appends have seen of an item's entries, so that an append refusing
// duplicates need not compare with every entry before it: a hash table of
// entry index + 1 (0 free, one slot per distinct entry) and the packed size
// of the entries. Covers values[0, indexed) and catches up with entries
// added at the end; code that changes or replaces entries otherwise resets
// it (an item with fewer entries than indexed is rebuilt). Holds no text.
struct AppendIndex {
    std::vector<DWORD> slots;
    size_t indexed = 0;
    size_t bytes = 0;      // 2 + length of each entry indexed
    bool oversize = false; // an entry indexed is longer than 0xFFFF bytes
};
struct Item {
    std::string name;
    WORD type = CV_TYPE_TEXT;
    WORD flags = 0;
    std::vector<std::string> values; // text: one; text list: the entries; other types: one raw value
    AppendIndex appended;            // kept while the document is open, never stored
};
struct Document {
    CVDBHANDLE db = 0;
    bool closesDatabase = false; // db was opened for this document alone and is closed with it
    CVNOTEID id = 0;
    WORD noteClass = CV_NOTE_CLASS_DOCUMENT;
    std::vector<Item> items;
};
Item *FindItem(Document *doc, const std::string &name);
// Loads a stored document (items in stored order).
CVSTATUS LoadDocument(Database *db, CVNOTEID id, Document &doc);
// The same with a prepared kLoadDocumentText statement.
extern const char kLoadDocumentText[];
CVSTATUS LoadDocumentWith(sqlite3_stmt *statement, CVNOTEID id, Document &doc);
// Stores doc (new when doc.id is 0) in one transaction with its view keys;
// the access check is the caller's.
CVSTATUS StoreDocument(Database *db, Document &doc);
// Readable values of an item (a sealed one is opened with the identity in use; empty when it cannot be).
std::vector<std::string> ItemTexts(const Item &item);

// A text list block (db.h layout) of entries.
CVSTATUS BuildTextListBlock(const std::vector<std::string> &entries, CVHANDLE *out);

// 0 when the server (name only) is the local one; else 6452 for another
// server, or the lookup's status for a name that is none.
CVSTATUS ReachServer(const std::string &server);

// ---- Views -----------------------------------------------------------------------
// The view keys a document contributes: pairs of (view, folded key).
void ViewKeysOf(const Document &doc, std::vector<std::pair<std::string, std::string>> &keys);
// The view's stored name for a name callers pass ("$Users" -> "($Users)"); empty when unknown.
std::string CanonicalView(const char *view);
// Notes of a view (stored name) with this key (folded here), read on db's connection.
CVSTATUS ViewMatches(Database *db, const std::string &view, const std::string &key, std::vector<CVNOTEID> &notes);

// ---- The identity in use, as the store needs it --------------------------------------
// Abbreviated owner name of the identity in use; empty when there is none.
std::string ActiveIdentityName();
// The name and public key of the identity in use (not the one a server
// acts for), as one text; empty when there is none.
std::string ActiveIdentityAndKey();
// The identity's 32-byte sealing key, unlocking it through the prompt hook
// when needed.
CVSTATUS ActiveSealingKey(BYTE key[32], std::string &owner);
// Signs digest with the identity in use (ECDSA P-256): 64-byte signature.
CVSTATUS ActiveSign(const BYTE digest[32], std::string &signature, std::string &owner, std::string &publicKey);
CVSTATUS VerifySignature(const std::string &publicKey, const BYTE digest[32], const std::string &signature);

// The name a server acts for on this thread (the client it authenticated);
// NULL when it acts for itself.
void SetActingIdentity(const std::string &name);
const std::string *ActingIdentity();
// True when the directory (names.vdb of server, "" for this one) holds a
// person or server of this name whose key has this fingerprint.
bool DirectoryKnowsKey(const std::string &server, const std::string &name, const std::string &fingerprint);
// Fingerprint (hex SHA-256) of a raw public key.
std::string KeyFingerprint(const std::string &publicKey);

// ---- Cryptography (Windows CNG) ------------------------------------------------------
CVSTATUS RandomBytes(void *out, DWORD length);
CVSTATUS Sha256(const void *data, DWORD length, BYTE out[32]);
CVSTATUS Pbkdf2(const void *password, DWORD passwordLength, const void *salt, DWORD saltLength,
                DWORD iterations, BYTE *out, DWORD outLength);
// AES-256-GCM with a 12-byte nonce and 16-byte tag; aad may be empty.
CVSTATUS SealBytes(const BYTE key[32], const std::string &plain, const std::string &aad, std::string &sealed);
CVSTATUS OpenSealed(const BYTE key[32], const std::string &sealed, const std::string &aad, std::string &plain);
// The same with a key made once for many messages; a given nonce (12
// bytes) must never repeat under the key, NULL takes a random one.
struct GcmKeyHandle;
GcmKeyHandle *OpenGcmKey(const BYTE raw[32]);
void CloseGcmKey(GcmKeyHandle *key);
CVSTATUS SealWith(GcmKeyHandle *key, const BYTE *nonce, const std::string &plain, const std::string &aad,
                  std::string &sealed);
CVSTATUS OpenWith(GcmKeyHandle *key, const std::string &sealed, const std::string &aad, std::string &plain);
CVSTATUS CreateSigningKey(std::string &privateBlob, std::string &publicBlob);
CVSTATUS SignDigest(const std::string &privateBlob, const BYTE digest[32], std::string &signature);
void WipeString(std::string &s);
// RSA key transport of a 32-byte secret (the connection handshake).
CVSTATUS CreateTransportKey(std::string &privateBlob, std::string &publicBlob);
CVSTATUS WrapSecret(const std::string &publicBlob, const BYTE secret[32], std::string &wrapped);
CVSTATUS UnwrapSecret(const std::string &privateBlob, const std::string &wrapped, BYTE secret[32]);

#endif
