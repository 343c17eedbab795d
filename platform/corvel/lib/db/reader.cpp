// The reader of an open database: a second connection, used only by lookups
// on the thread that holds the database, with its statements prepared once
// and one read transaction kept open while nothing has been committed since
// it began.
//
// Beginning and ending a read transaction each cost a lock round trip to
// the Wine server; whether anything was committed is told by the header of
// the write-ahead log's index, which every connection to the file, in any
// process, maps and rewrites on each commit. Comparing it is a memory read,
// so a lookup sees every commit made before it starts, at no file call.
#include "db/store.h"
#include <new>
#include <string.h>

const char kMatchesText[] = "SELECT note FROM viewkeys WHERE view = ?1 AND key = ?2 ORDER BY note";
const char kAllEntriesText[] =
    "SELECT DISTINCT note FROM viewkeys WHERE view = ?1 AND note > ?2 ORDER BY note LIMIT 65535";

namespace {

// The index header (its first copy) that every commit and log restart rewrites.
const size_t kIndexHeaderBytes = 48;
const int kIndexRegionBytes = 32768;

const char *const kStatementText[READER_STATEMENTS] = {
    kMatchesText,
    kAllEntriesText,
    kLoadDocumentText,
    "BEGIN",
    "COMMIT",
    "SELECT 1 FROM dbinfo WHERE id = 1",
};

bool Step(sqlite3_stmt *statement) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void ReadIndexHeader(const volatile BYTE *index, BYTE out[kIndexHeaderBytes]) {
    for (size_t i = 0; i < kIndexHeaderBytes; i++) out[i] = index[i];
}

} // namespace

struct LookupReader {
    sqlite3 *sql = nullptr;
    sqlite3_stmt *statements[READER_STATEMENTS] = {};
    const volatile BYTE *index = nullptr; // the log index as mapped by this connection
    BYTE seen[kIndexHeaderBytes] = {};    // its header just before the held transaction began
    bool holding = false;
};

void CloseReader(LookupReader *reader) {
    if (!reader) return;
    for (sqlite3_stmt *&st : reader->statements) sqlite3_finalize(st);
    if (reader->sql) sqlite3_close_v2(reader->sql);
    delete reader;
}

namespace {

LookupReader *OpenReader(const std::string &path) {
    LookupReader *reader = new (std::nothrow) LookupReader;
    if (!reader) return nullptr;
    // Used by one thread only: that of the database it belongs to.
    bool ok = sqlite3_open_v2(path.c_str(), &reader->sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
              SQLITE_OK;
    if (ok) {
        // It only reads: the log is checkpointed by the connections that write.
        sqlite3_db_config(reader->sql, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(reader->sql, 10000);
        // Pages are read through a mapping of the file: no file call per
        // page. Mapping costs file calls of its own, so only the reader of a
        // held directory, which lives long, maps.
        ok = ApplyConnectionSettings(reader->sql) == 0 &&
             Exec(reader->sql, "PRAGMA query_only=1; PRAGMA mmap_size=268435456;") == 0;
    }
    if (ok) {
        // Only a database in write-ahead log mode has the index to watch.
        Statement mode(reader->sql, "PRAGMA journal_mode");
        ok = mode.ok() && mode.step() == SQLITE_ROW && CompareNames(mode.text(0).c_str(), "wal", TRUE) == 0;
    }
    for (int i = 0; ok && i < READER_STATEMENTS; i++)
        ok = sqlite3_prepare_v3(reader->sql, kStatementText[i], -1, SQLITE_PREPARE_PERSISTENT, &reader->statements[i],
                                nullptr) == SQLITE_OK;
    if (!ok) {
        CloseReader(reader);
        return nullptr;
    }
    return reader;
}

// The first region of the log index, mapped by the connection's own file.
const volatile BYTE *MapIndex(sqlite3 *sql) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(sql, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return nullptr;
    void volatile *region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kIndexRegionBytes, 0, &region) != SQLITE_OK) return nullptr;
    return (const volatile BYTE *)region;
}

} // namespace

bool ReadCommitCount(sqlite3 *sql, DWORD *count) {
    const volatile BYTE *index = MapIndex(sql);
    if (!index) return false;
    // The header's third word, as the machine stores it.
    *count = *(const volatile DWORD *)(index + 8);
    return true;
}

LookupReader *ReaderOf(Database *db) {
    if (!db->reader && !db->readerFailed) {
        db->reader = OpenReader(db->path);
        db->readerFailed = db->reader == nullptr;
    }
    return db->reader;
}

sqlite3_stmt *ReaderStatement(LookupReader *reader, ReaderStatementKind kind) {
    sqlite3_stmt *st = reader->statements[kind];
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
}

CVSTATUS ReaderSnapshot(LookupReader *reader) {
    if (reader->holding && reader->index) {
        BYTE now[kIndexHeaderBytes];
        ReadIndexHeader(reader->index, now);
        if (memcmp(now, reader->seen, kIndexHeaderBytes) == 0) return 0;
    }
    if (reader->holding) Step(reader->statements[READER_COMMIT]);
    reader->holding = false;
    // Read before the transaction begins: it then sees at least this much.
    if (reader->index) ReadIndexHeader(reader->index, reader->seen);
    if (!Step(reader->statements[READER_BEGIN])) return CVERR_DATABASE_IO;
    if (!Step(reader->statements[READER_START])) {
        Step(reader->statements[READER_COMMIT]);
        return CVERR_DATABASE_IO;
    }
    // Mapped once the first transaction has opened the index; until the
    // header has been read before a transaction the next lookup begins anew.
    if (!reader->index) reader->index = MapIndex(reader->sql);
    reader->holding = reader->index != nullptr;
    return 0;
}

void ReaderDone(LookupReader *reader) {
    if (!reader->holding) Step(reader->statements[READER_COMMIT]);
}

void ReaderLetGo(LookupReader *reader) {
    if (!reader || !reader->holding) return;
    Step(reader->statements[READER_COMMIT]);
    reader->holding = false;
}

void LetGoOfLookupSnapshot(Database *db) {
    // The reader is its thread's alone.
    if (db->reader && db->thread == GetCurrentThreadId()) ReaderLetGo(db->reader);
}
