// Name lookup over the directory's view keys. The result is one movable
// block that the caller walks with NextLookupName / NextLookupMatch /
// GetLookupItemText; every walk is bounded by the sizes stored in it.
//
// Block: header {DWORD mark, DWORD size, WORD keys, WORD items}, then per key
// {DWORD size, WORD matches, WORD 0} and its matches, each {DWORD size,
// WORD items, WORD 0} followed per item by a WORD value count and per value
// a WORD length and the bytes.
#include "db/store.h"
#include "core/internal.h"
#include "net/remote.h"
#include <stdlib.h>
#include <string.h>
#include <stdio.h>

namespace {

const DWORD kMark = 0x4B4C5643; // "CVLK"
const DWORD kHeader = 12, kKeyHeader = 8, kMatchHeader = 8;

struct Header {
    DWORD mark;
    DWORD size;
    WORD keys;
    WORD items;
};

void PutWord(std::string &b, WORD w) { b.append((const char *)&w, 2); }
void PutDword(std::string &b, DWORD d) { b.append((const char *)&d, 4); }
void SetDword(std::string &b, size_t at, DWORD d) { memcpy(&b[at], &d, 4); }

// The zero-terminated texts packed one after another in the caller's
// buffer, pointed into rather than copied.
void Unpack(const char *packed, WORD count, std::vector<const char *> &out) {
    out.clear();
    const char *p = packed;
    for (WORD i = 0; p && i < count; i++) {
        out.push_back(p);
        p += strlen(p) + 1;
    }
}

// The statements one lookup uses: the reader's prepared ones, or prepared
// on the connection for this lookup alone.
struct LookupStatements {
    LookupReader *reader = nullptr;
    sqlite3 *sql = nullptr;
    sqlite3_stmt *own[3] = {};
    ~LookupStatements() { finish(); }
    void finish() {
        for (sqlite3_stmt *&st : own) {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }
    sqlite3_stmt *get(ReaderStatementKind kind, const char *text) {
        if (reader) return ReaderStatement(reader, kind);
        if (!own[kind] && sqlite3_prepare_v2(sql, text, -1, &own[kind], nullptr) != SQLITE_OK) return nullptr;
        sqlite3_reset(own[kind]);
        sqlite3_clear_bindings(own[kind]);
        return own[kind];
    }
};

// all: every entry after note identifier after (0: from the first), as many as one key holds.
CVSTATUS MatchesOf(LookupStatements &statements, const std::string &view, const char *key, bool all,
                   CVNOTEID after, std::vector<CVNOTEID> &notes) {
    notes.clear();
    sqlite3_stmt *st = all ? statements.get(READER_ALL, kAllEntriesText) : statements.get(READER_MATCHES, kMatchesText);
    if (!st) return CVERR_DATABASE_IO;
    sqlite3_bind_text(st, 1, view.data(), (int)view.size(), SQLITE_STATIC);
    std::string folded;
    if (all) {
        sqlite3_bind_int64(st, 2, (sqlite3_int64)after);
    } else {
        folded = FoldCase(key);
        sqlite3_bind_text(st, 2, folded.data(), (int)folded.size(), SQLITE_STATIC);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) notes.push_back((CVNOTEID)sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? 0 : SqlStatus(rc);
}

// An item asked for, and where one match's value of it was put aside.
struct WantedItem {
    const char *name = nullptr;
    bool noteId = false;        // $$NoteID: the note identifier, not a stored item
    bool found = false;         // in the match being read: its first item of that name
    WORD type = 0;
    size_t at = 0, bytes = 0;   // its stored value in the match's scratch
    std::string storedName;     // of a sealed one, which is sealed under that name
};

// A stored text list is its entries, each a WORD length and the bytes:
// as the block holds them. The entries that fit a WORD count, and their bytes.
bool ListEntries(const char *value, size_t bytes, WORD &count, size_t &used) {
    count = 0;
    used = 0;
    for (size_t at = 0; at < bytes;) {
        WORD n;
        if (bytes - at < 2) return false;
        memcpy(&n, value + at, 2);
        at += 2;
        if (bytes - at < n) return false;
        at += n;
        if (count < 0xFFFF) {
            count++;
            used = at;
        }
    }
    return true;
}

void PutValues(std::string &block, const std::vector<std::string> &values) {
    PutWord(block, (WORD)(values.size() > 0xFFFF ? 0xFFFF : values.size()));
    for (size_t v = 0; v < values.size() && v < 0xFFFF; v++) {
        WORD n = (WORD)(values[v].size() > 0xFFFF ? 0xFFFF : values[v].size());
        PutWord(block, n);
        block.append(values[v].data(), n);
    }
}

// Appends the match: the requested items of note id in request order. The
// stored items are read straight from the statement's rows, and only the
// requested ones are kept (in scratch) until they can be written in order.
CVSTATUS AppendMatch(LookupStatements &statements, CVNOTEID id, std::vector<WantedItem> &items,
                     std::string &scratch, std::string &block) {
    sqlite3_stmt *load = statements.get(READER_LOAD, kLoadDocumentText);
    if (!load) return CVERR_DATABASE_IO;
    for (WantedItem &w : items) w.found = false;
    scratch.clear();
    sqlite3_bind_int64(load, 1, (sqlite3_int64)id);
    CVSTATUS s = 0;
    bool stored = false;
    int rc;
    while (s == 0 && (rc = sqlite3_step(load)) == SQLITE_ROW) {
        stored = true;
        if (sqlite3_column_type(load, 1) == SQLITE_NULL) continue; // a document without items
        const char *name = (const char *)sqlite3_column_text(load, 1);
        WORD type = (WORD)sqlite3_column_int64(load, 2);
        const char *value = (const char *)sqlite3_column_blob(load, 4);
        size_t bytes = (size_t)sqlite3_column_bytes(load, 4);
        WORD count;
        size_t used;
        // A damaged list anywhere in the document fails the lookup, as reading the document would.
        if (type == CV_TYPE_TEXT_LIST && !ListEntries(value, bytes, count, used)) {
            s = CVERR_NOT_A_DATABASE;
            break;
        }
        size_t keptAt = (size_t)-1; // one copy of the row, whoever asked for it
        for (WantedItem &w : items) {
            if (w.noteId || w.found || !name || CompareNames(name, w.name, TRUE) != 0) continue;
            if (keptAt == (size_t)-1) {
                keptAt = scratch.size();
                if (bytes) scratch.append(value, bytes);
            }
            w.found = true;
            w.type = type;
            w.at = keptAt;
            w.bytes = bytes;
            if (type == CV_TYPE_SEALED) w.storedName = name;
        }
    }
    sqlite3_reset(load);
    if (s) return s;
    if (rc != SQLITE_DONE) return SqlStatus(rc);
    if (!stored) return CVERR_NOTE_NOT_FOUND;
    size_t start = block.size();
    PutDword(block, 0);
    PutWord(block, (WORD)items.size());
    PutWord(block, 0);
    for (const WantedItem &w : items) {
        if (w.noteId) {
            char text[16];
            int n = snprintf(text, sizeof text, "%lu", (unsigned long)id);
            PutWord(block, 1);
            PutWord(block, (WORD)n);
            block.append(text, (size_t)n);
        } else if (!w.found) {
            PutWord(block, 0);
        } else if (w.type == CV_TYPE_TEXT_LIST) {
            WORD count;
            size_t used;
            ListEntries(scratch.data() + w.at, w.bytes, count, used);
            PutWord(block, count);
            block.append(scratch.data() + w.at, used);
        } else if (w.type == CV_TYPE_SEALED) {
            Item item;
            item.name = w.storedName;
            item.type = w.type;
            item.values.push_back(scratch.substr(w.at, w.bytes));
            std::vector<std::string> values = ItemTexts(item);
            PutValues(block, values);
            for (std::string &v : values) WipeString(v);
        } else {
            WORD n = (WORD)(w.bytes > 0xFFFF ? 0xFFFF : w.bytes);
            PutWord(block, 1);
            PutWord(block, n);
            block.append(scratch.data() + w.at, n);
        }
    }
    SetDword(block, start, (DWORD)(block.size() - start));
    return 0;
}

// The key entry that starts at p if it lies wholly within the block.
const BYTE *CheckedEntry(const BYTE *base, const BYTE *p, DWORD headerSize) {
    const Header *h = (const Header *)base;
    if (p < base + kHeader || p + headerSize > base + h->size) return nullptr;
    DWORD size;
    memcpy(&size, p, 4);
    if (size < headerSize || p + size > base + h->size) return nullptr;
    return p;
}

// Where this thread last found its own directory, and for which settings:
// the same settings name the same file, so the path is worked out once for
// each content of corvel.ini instead of at every lookup.
struct DirectoryPath {
    ULONG generation;
    char full[MAX_PATH * 3];
};
thread_local DirectoryPath t_directory;

CVSTATUS LocalDirectoryPath(const char *path, std::string &full) {
    ULONG generation = SettingsGeneration();
    if (generation && generation == t_directory.generation) {
        full = t_directory.full;
        return 0;
    }
    if (CVSTATUS s = ResolveDatabasePath(path, full)) return s;
    if (generation && full.size() < sizeof t_directory.full) {
        memcpy(t_directory.full, full.c_str(), full.size() + 1);
        t_directory.generation = generation;
    }
    return 0;
}

} // namespace

CVAPI CVSTATUS LookupNames(const char *server, WORD flags, const char *view, WORD keyCount, const char *keys,
                           WORD itemCount, const char *items, CVHANDLE *result) {
    if (!result) return CVERR_INVALID_ARGUMENT;
    *result = 0;
    if (!view || (!keys && keyCount) || (!items && itemCount)) return CVERR_INVALID_ARGUMENT;
    std::string canonical = CanonicalView(view);
    if (canonical.empty()) return CVERR_UNKNOWN_VIEW;
    SettingsPin pin;
    bool local = !server || !*server;
    std::string path = local ? std::string("names.vdb") : std::string(server) + "!!names.vdb";
    std::string remote, file, full;
    if (!local && SplitRemotePath(path.c_str(), remote, file))
        return RemoteLookup(remote, flags, view, keyCount, keys, itemCount, items, result);
    if (!IsClientInitialized()) return CVERR_NOT_INITIALIZED;
    if (CVSTATUS s = local ? LocalDirectoryPath(path.c_str(), full) : ResolveDatabasePath(path.c_str(), full)) return s;
    Database *db;
    bool borrowed;
    if (CVSTATUS s = OpenForLookup(full, &db, &borrowed)) return s;
    if (db->level < CV_ACCESS_READER) {
        ReleaseLookupDatabase(db, borrowed);
        return CVERR_NO_ACCESS;
    }
    std::vector<const char *> keyList;
    Unpack(keys, keyCount, keyList);
    std::vector<WantedItem> wanted(itemCount);
    const char *name = items;
    for (WantedItem &w : wanted) {
        w.name = name;
        w.noteId = CompareNames(name, "$$NoteID", TRUE) == 0;
        name += strlen(name) + 1;
    }
    std::string block, scratch;
    block.reserve(512);
    PutDword(block, kMark);
    PutDword(block, 0);
    PutWord(block, keyCount);
    PutWord(block, itemCount);
    // One read transaction: every key sees the same directory. A borrowed
    // connection may be inside its owner's transaction already: the lookup
    // then sees what that transaction wrote. Otherwise a held database is
    // read through its reader, which sees every commit made before.
    bool ownTransaction = sqlite3_get_autocommit(db->sql) != 0;
    LookupStatements statements;
    statements.sql = db->sql;
    statements.reader = borrowed && ownTransaction ? ReaderOf(db) : nullptr;
    if (statements.reader && ReaderSnapshot(statements.reader) != 0) statements.reader = nullptr;
    if (statements.reader) ownTransaction = false;
    CVSTATUS s = ownTransaction ? Exec(db->sql, "BEGIN") : 0;
    std::vector<CVNOTEID> notes;
    for (size_t k = 0; s == 0 && k < keyList.size(); k++) {
        const char *key = keyList[k];
        bool paged = (flags & CV_LOOKUP_ALL_ENTRIES) && (flags & CV_LOOKUP_AFTER_NOTE);
        bool all = (!*key || paged) && (flags & CV_LOOKUP_ALL_ENTRIES);
        CVNOTEID after = paged ? (CVNOTEID)strtoul(key, nullptr, 10) : 0;
        notes.clear();
        if (*key || all) s = MatchesOf(statements, canonical, key, all, after, notes);
        size_t start = block.size();
        PutDword(block, 0);
        PutWord(block, (WORD)(notes.size() > 0xFFFF ? 0xFFFF : notes.size()));
        PutWord(block, 0);
        for (size_t m = 0; s == 0 && m < notes.size() && m < 0xFFFF; m++)
            s = AppendMatch(statements, notes[m], wanted, scratch, block);
        SetDword(block, start, (DWORD)(block.size() - start));
        if (block.size() > 0x7FFFFFFF) s = CVERR_LOOKUP_TOO_LARGE;
    }
    if (statements.reader) ReaderDone(statements.reader);
    if (ownTransaction) Exec(db->sql, "COMMIT");
    statements.finish();
    ReleaseLookupDatabase(db, borrowed);
    if (s) return s;
    SetDword(block, 4, (DWORD)block.size());
    CVHANDLE h;
    if ((s = AllocMemory(0x2003, (DWORD)block.size(), &h)) != 0) return s;
    void *p = LockMemory(h);
    if (!p) {
        FreeMemory(h);
        return CVERR_NO_MEMORY;
    }
    memcpy(p, block.data(), block.size());
    SecureZeroMemory(&block[0], block.size());
    UnlockMemory(h);
    *result = h;
    return 0;
}

CVAPI const void *NextLookupName(const void *result, const void *previousKey, WORD *matchCount) {
    if (matchCount) *matchCount = 0;
    const BYTE *base = (const BYTE *)result;
    if (!base || ((const Header *)base)->mark != kMark) return nullptr;
    const BYTE *p;
    if (!previousKey) {
        if (((const Header *)base)->keys == 0) return nullptr;
        p = base + kHeader;
    } else {
        const BYTE *prev = CheckedEntry(base, (const BYTE *)previousKey, kKeyHeader);
        if (!prev) return nullptr;
        DWORD size;
        memcpy(&size, prev, 4);
        p = prev + size;
    }
    p = CheckedEntry(base, p, kKeyHeader);
    if (p && matchCount) memcpy(matchCount, p + 4, 2);
    return p;
}

CVAPI const void *NextLookupMatch(const void *result, const void *key, const void *previousMatch) {
    const BYTE *base = (const BYTE *)result;
    if (!base || ((const Header *)base)->mark != kMark) return nullptr;
    const BYTE *k = CheckedEntry(base, (const BYTE *)key, kKeyHeader);
    if (!k) return nullptr;
    DWORD keySize;
    memcpy(&keySize, k, 4);
    const BYTE *end = k + keySize, *p;
    if (!previousMatch) {
        p = k + kKeyHeader;
    } else {
        const BYTE *prev = (const BYTE *)previousMatch;
        if (prev < k + kKeyHeader || prev + kMatchHeader > end) return nullptr;
        DWORD size;
        memcpy(&size, prev, 4);
        p = prev + size;
    }
    if (p + kMatchHeader > end) return nullptr;
    DWORD size;
    memcpy(&size, p, 4);
    return size >= kMatchHeader && p + size <= end ? p : nullptr;
}

CVAPI WORD GetLookupItemText(const void *match, WORD itemIndex, WORD valueIndex, char *out, WORD capacity) {
    if (!out || !capacity) return 0;
    out[0] = 0;
    const BYTE *m = (const BYTE *)match;
    if (!m) return 0;
    DWORD size;
    WORD items;
    memcpy(&size, m, 4);
    memcpy(&items, m + 4, 2);
    if (itemIndex >= items) return 0;
    const BYTE *p = m + kMatchHeader, *end = m + size;
    for (WORD i = 0; i <= itemIndex; i++) {
        if (p + 2 > end) return 0;
        WORD values;
        memcpy(&values, p, 2);
        p += 2;
        for (WORD v = 0; v < values; v++) {
            if (p + 2 > end) return 0;
            WORD n;
            memcpy(&n, p, 2);
            if (p + 2 + n > end) return 0;
            if (i == itemIndex && v == valueIndex) return CopyBounded(out, capacity, (const char *)p + 2, n);
            p += 2 + n;
        }
        if (i == itemIndex) return 0;
    }
    return 0;
}
