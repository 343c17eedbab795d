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

std::vector<std::string> Unpack(const char *packed, WORD count) {
    std::vector<std::string> out;
    const char *p = packed;
    for (WORD i = 0; p && i < count; i++) {
        size_t n = strlen(p);
        out.push_back(std::string(p, n));
        p += n + 1;
    }
    return out;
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
CVSTATUS MatchesOf(LookupStatements &statements, const std::string &view, const std::string &key, bool all,
                   CVNOTEID after, std::vector<CVNOTEID> &notes) {
    notes.clear();
    sqlite3_stmt *st = all ? statements.get(READER_ALL, kAllEntriesText) : statements.get(READER_MATCHES, kMatchesText);
    if (!st) return CVERR_DATABASE_IO;
    sqlite3_bind_text(st, 1, view.data(), (int)view.size(), SQLITE_TRANSIENT);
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

CVSTATUS AppendMatch(LookupStatements &statements, CVNOTEID id, const std::vector<std::string> &items,
                     std::string &block) {
    Document doc;
    sqlite3_stmt *load = statements.get(READER_LOAD, kLoadDocumentText);
    if (!load) return CVERR_DATABASE_IO;
    if (CVSTATUS s = LoadDocumentWith(load, id, doc)) return s;
    size_t start = block.size();
    PutDword(block, 0);
    PutWord(block, (WORD)items.size());
    PutWord(block, 0);
    for (const std::string &name : items) {
        std::vector<std::string> values;
        if (CompareNames(name.c_str(), "$$NoteID", TRUE) == 0) {
            char text[16];
            snprintf(text, sizeof text, "%lu", (unsigned long)id);
            values.push_back(text);
        } else if (Item *it = FindItem(&doc, name)) {
            values = ItemTexts(*it);
        }
        PutWord(block, (WORD)(values.size() > 0xFFFF ? 0xFFFF : values.size()));
        for (size_t v = 0; v < values.size() && v < 0xFFFF; v++) {
            WORD n = (WORD)(values[v].size() > 0xFFFF ? 0xFFFF : values[v].size());
            PutWord(block, n);
            block.append(values[v].data(), n);
            WipeString(values[v]);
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

} // namespace

CVAPI CVSTATUS LookupNames(const char *server, WORD flags, const char *view, WORD keyCount, const char *keys,
                           WORD itemCount, const char *items, CVHANDLE *result) {
    if (!result) return CVERR_INVALID_ARGUMENT;
    *result = 0;
    if (!view || (!keys && keyCount) || (!items && itemCount)) return CVERR_INVALID_ARGUMENT;
    std::string canonical = CanonicalView(view);
    if (canonical.empty()) return CVERR_UNKNOWN_VIEW;
    SettingsPin pin;
    std::string path = server && *server ? std::string(server) + "!!names.vdb" : std::string("names.vdb");
    std::string remote, file;
    if (SplitRemotePath(path.c_str(), remote, file))
        return RemoteLookup(remote, flags, view, keyCount, keys, itemCount, items, result);
    Database *db;
    bool borrowed;
    if (CVSTATUS s = OpenForLookup(path.c_str(), &db, &borrowed)) return s;
    if (db->level < CV_ACCESS_READER) {
        ReleaseDatabase(db);
        return CVERR_NO_ACCESS;
    }
    std::vector<std::string> keyList = Unpack(keys, keyCount), itemList = Unpack(items, itemCount);
    std::string block;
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
    for (size_t k = 0; s == 0 && k < keyList.size(); k++) {
        bool paged = (flags & CV_LOOKUP_ALL_ENTRIES) && (flags & CV_LOOKUP_AFTER_NOTE);
        bool all = (keyList[k].empty() || paged) && (flags & CV_LOOKUP_ALL_ENTRIES);
        CVNOTEID after = paged ? (CVNOTEID)strtoul(keyList[k].c_str(), nullptr, 10) : 0;
        std::vector<CVNOTEID> notes;
        if (!keyList[k].empty() || all) s = MatchesOf(statements, canonical, keyList[k], all, after, notes);
        size_t start = block.size();
        PutDword(block, 0);
        PutWord(block, (WORD)(notes.size() > 0xFFFF ? 0xFFFF : notes.size()));
        PutWord(block, 0);
        for (size_t m = 0; s == 0 && m < notes.size() && m < 0xFFFF; m++)
            s = AppendMatch(statements, notes[m], itemList, block);
        SetDword(block, start, (DWORD)(block.size() - start));
        if (block.size() > 0x7FFFFFFF) s = CVERR_LOOKUP_TOO_LARGE;
    }
    if (statements.reader) ReaderDone(statements.reader);
    if (ownTransaction) Exec(db->sql, "COMMIT");
    statements.finish();
    ReleaseDatabase(db);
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
