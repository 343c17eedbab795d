// Documents: held whole in memory while open, stored whole in one
// transaction together with the view keys they contribute.
#include "db/store.h"
#include "net/remote.h"
#include <new>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// Counted as PutItem and CatchUpIndex count it: each entry's bytes plus 2 for its stored length.
// PutItem also holds any single entry to 65535 bytes, so this larger bound comes into play only
// for items of many entries.
const DWORD kLargestItem = 1u << 20; // one item's value, all its entries together

// Only lists are framed: each entry is preceded by its length in two bytes, so {"ab", "c"} becomes
// 02 00 'a' 'b' 01 00 'c', 7 bytes. The length is cut to a WORD here, so whoever fills values must
// keep entries to 65535 bytes; a longer one would make DecodeValues lose its place. Other types
// store their first value as it is.
std::string EncodeValues(const Item &item) {
    if (item.type != CV_TYPE_TEXT_LIST) return item.values.empty() ? std::string() : item.values[0];
    std::string out;
    for (const std::string &v : item.values) {
        WORD n = (WORD)v.size();
        out.append((const char *)&n, 2);
        out += v;
    }
    return out;
}

// Reverses EncodeValues. An empty blob gives a list no entries but gives any other type one empty
// value. False means a length ran past the end of the blob; values then holds the entries read up
// to that point.
bool DecodeValues(WORD type, const std::string &blob, std::vector<std::string> &values) {
    values.clear();
    if (type != CV_TYPE_TEXT_LIST) {
        values.push_back(blob);
        return true;
    }
    size_t at = 0;
    while (at < blob.size()) {
        if (blob.size() - at < 2) return false;
        WORD n;
        memcpy(&n, blob.data() + at, 2);
        at += 2;
        // Compared as what is left against n, not at + n against the size, so that the subtraction
        // cannot wrap: at never passes blob.size() here.
        if (blob.size() - at < n) return false;
        values.push_back(blob.substr(at, n));
        at += n;
    }
    return true;
}

Document *DocumentOf(CVNOTEHANDLE note) { return (Document *)ResolveHandle(HANDLE_DOCUMENT, note); }

// Takes over doc whatever happens: when the handle table is full the document is deleted here, so
// callers must not touch or free it after the call.
CVSTATUS RegisterDocument(Document *doc, CVNOTEHANDLE *note) {
    *note = RegisterHandle(HANDLE_DOCUMENT, doc);
    if (*note) return 0;
    delete doc;
    return CVERR_NO_MEMORY;
}

// Between 1 and 255 bytes.
bool ValidName(const char *name) { return name && *name && strlen(name) < 256; }

// Sets the item called name, replacing its type, flags and values together, or adds it at the end.
// Both size checks come before the first change, so a refused call leaves the document as it was.
// Adding can move the items in memory: an Item pointer taken earlier must not be used after this
// call.
CVSTATUS PutItem(Document *doc, const std::string &name, WORD type, WORD flags, std::vector<std::string> values) {
    size_t total = 0;
    for (auto &v : values) {
        if (v.size() > 0xFFFF) return CVERR_ITEM_TOO_LARGE;
        total += v.size() + 2;
    }
    if (total > kLargestItem) return CVERR_ITEM_TOO_LARGE;
    Item *it = FindItem(doc, name);
    if (!it) {
        doc->items.push_back(Item());
        it = &doc->items.back();
        it->name = name;
    }
    it->type = type;
    it->flags = flags;
    it->values = std::move(values);
    // The old index describes the old entries. CatchUpIndex notices only a shorter list, so an
    // equally long replacement would be searched with the wrong slots.
    it->appended = AppendIndex();
    return 0;
}

// The slot of value in the item's append index: the one holding an equal
// entry (found), else the free one where it belongs.
size_t ProbeIndex(const Item &it, const std::string &value, bool &found) {
    const std::vector<DWORD> &slots = it.appended.slots;
    // The table's size is a power of two, so the mask both reduces the hash and wraps the walk
    // back to slot 0. An empty table would give a useless mask, and a full one an endless walk;
    // CatchUpIndex must run first to rule out both.
    size_t mask = slots.size() - 1;
    size_t at = std::hash<std::string_view>()(value) & mask;
    while (slots[at] && it.values[slots[at] - 1] != value) at = (at + 1) & mask;
    found = slots[at] != 0;
    return at;
}

// Brings the item's append index up to its entries, doubling the table
// (and indexing afresh) before it is half full.
void CatchUpIndex(Item &it) {
    AppendIndex &index = it.appended;
    // Twice the entries plus room for one more, so a free slot is always left. With 7 entries
    // wanted is 16 and a table of 16 still serves; with 8 it is 18, and the loop below doubles 16
    // until it reaches 36 or more, giving 64.
    size_t wanted = 2 * (it.values.size() + 1);
    if (index.indexed > it.values.size() || index.slots.size() < wanted) {
        size_t slots = 16;
        while (slots < 2 * wanted) slots *= 2;
        index = AppendIndex();
        index.slots.assign(slots, 0);
    }
    for (; index.indexed < it.values.size(); index.indexed++) {
        const std::string &v = it.values[index.indexed];
        // Repeated entries count towards the bytes too, although only the first of them gets a
        // slot below.
        index.bytes += v.size() + 2;
        index.oversize = index.oversize || v.size() > 0xFFFF;
        bool found;
        size_t at = ProbeIndex(it, v, found);
        if (!found) index.slots[at] = (DWORD)index.indexed + 1;
    }
}

// The bytes a signature covers: the names, types and values of the items.
// Names compare as FindItem compares them, so an item that reads in place
// of a signed one is covered too.
void SignedBytes(const Document *doc, const std::vector<std::string> &names, BYTE digest[32]) {
    std::string all;
    for (const std::string &n : names) {
        for (const Item &it : doc->items) {
            if (CompareNames(it.name.c_str(), n.c_str(), TRUE) != 0) continue;
            all += n;
            all.push_back('\0');
            all.append((const char *)&it.type, 2);
            std::string v = EncodeValues(it);
            DWORD len = (DWORD)v.size();
            all.append((const char *)&len, 4);
            all += v;
        }
    }
    Sha256(all.data(), (DWORD)all.size(), digest);
}

const char kSignerItem[] = "$Signer", kSignatureItem[] = "$Signature", kSignerKeyItem[] = "$SignerKey",
           kSignedItemsItem[] = "$SignedItems", kSealedForItem[] = "$SealedFor";

// These four are written after the digest is taken, so SignDocument must leave them out of it. The
// "$SealedFor" item is not among them and can be signed like any other.
bool IsSignatureItem(const std::string &name) {
    for (const char *own : {kSignerItem, kSignatureItem, kSignerKeyItem, kSignedItemsItem})
        if (CompareNames(name.c_str(), own, TRUE) == 0) return true;
    return false;
}

} // namespace

// A count of 100-nanosecond steps in UTC, joined from two halves: high 1 and low 5 give
// 4294967301. CopyDatabaseEntries builds its time limit the same way, which is what makes the two
// comparable.
sqlite3_int64 Now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (sqlite3_int64)(((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

// Returns the first match in item order, which settles which one is seen if a loaded document has
// two items of one name. The pointer leads into doc->items and holds only until an item is added
// or removed.
Item *FindItem(Document *doc, const std::string &name) {
    for (Item &it : doc->items)
        if (CompareNames(it.name.c_str(), name.c_str(), TRUE) == 0) return &it;
    return nullptr;
}

// Gives the values in readable form, opening a sealed item on the way. If there is no key or the
// item cannot be opened the result is empty, which callers cannot tell from a list without
// entries.
std::vector<std::string> ItemTexts(const Item &item) {
    if (item.type != CV_TYPE_SEALED) return item.values;
    std::vector<std::string> values;
    BYTE key[32];
    std::string owner, plain;
    if (ActiveSealingKey(key, owner) != 0) return values;
    CVSTATUS s = OpenSealed(key, item.values.empty() ? std::string() : item.values[0], item.name, plain);
    SecureZeroMemory(key, sizeof key);
    // The sealed text starts with the two bytes of the item's former type, put there by
    // EncryptDocument, and DecodeValues needs that type to know whether the rest is a framed list.
    if (s == 0 && plain.size() >= 2) {
        WORD type;
        memcpy(&type, plain.data(), 2);
        DecodeValues(type, plain.substr(2), values);
    }
    WipeString(plain);
    return values;
}

// One statement reads the note and its items: a consistent snapshot.
const char kLoadDocumentText[] = "SELECT n.class, i.name, i.type, i.flags, i.value FROM notes n "
                                 "LEFT JOIN items i ON i.note = n.id WHERE n.id = ?1 ORDER BY i.seq";

// Runs a statement prepared from kLoadDocumentText, and resets it at the end so that it can be
// used again for another id. The id is set in doc only on success; after a failure doc may hold
// some of the items.
CVSTATUS LoadDocumentWith(sqlite3_stmt *st, CVNOTEID id, Document &doc) {
    sqlite3_bind_int64(st, 1, (sqlite3_int64)id);
    int rc;
    bool found = false;
    doc.items.clear();
    CVSTATUS s = 0;
    while (s == 0 && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        found = true;
        doc.noteClass = (WORD)sqlite3_column_int64(st, 0);
        // The left join yields one row with null item columns for a note without items. That row
        // still sets found, which separates an empty document from a missing one.
        if (sqlite3_column_type(st, 1) == SQLITE_NULL) continue;
        Item it;
        it.name.assign((const char *)sqlite3_column_text(st, 1), (size_t)sqlite3_column_bytes(st, 1));
        it.type = (WORD)sqlite3_column_int64(st, 2);
        it.flags = (WORD)sqlite3_column_int64(st, 3);
        // SQLite returns a null pointer for a blob of no bytes, so null here stands for an empty
        // value, not for an error.
        const char *value = (const char *)sqlite3_column_blob(st, 4);
        std::string blob = value ? std::string(value, (size_t)sqlite3_column_bytes(st, 4)) : std::string();
        if (!DecodeValues(it.type, blob, it.values)) s = CVERR_NOT_A_DATABASE;
        doc.items.push_back(std::move(it));
    }
    sqlite3_reset(st);
    // Tested before rc, since after a failed decode the loop ends with rc still at SQLITE_ROW.
    if (s) return s;
    if (rc != SQLITE_DONE) return SqlStatus(rc);
    if (!found) return CVERR_NOTE_NOT_FOUND;
    doc.id = id;
    return 0;
}

CVSTATUS LoadDocument(Database *db, CVNOTEID id, Document &doc) {
    Statement st(db->sql, kLoadDocumentText);
    if (!st.ok()) return SqlStatus(st.rc);
    return LoadDocumentWith(st.stmt, id, doc);
}

// Writes the document as a new note if its id is 0, else over the note with that id. Items and
// view keys are not compared with what is stored: the old rows go and the present ones are
// written. Each step runs only while s is 0, so Commit is reached only when all of them succeeded.
CVSTATUS StoreDocument(Database *db, Document &doc) {
    LetGoOfLookupSnapshot(db);
    WriteTransaction write(db->sql);
    CVSTATUS s = write.Begin();
    if (s) return s;
    sqlite3_int64 id = doc.id;
    if (id == 0) {
        Statement st(db->sql, "INSERT INTO notes(class, modified) VALUES(?1, ?2)");
        st.bind(1, (sqlite3_int64)doc.noteClass);
        st.bind(2, Now());
        s = st.ok() ? SqlStatus(st.step()) : SqlStatus(st.rc);
        if (s == 0) id = sqlite3_last_insert_rowid(db->sql);
    } else {
        Statement st(db->sql, "UPDATE notes SET class = ?1, modified = ?2 WHERE id = ?3");
        st.bind(1, (sqlite3_int64)doc.noteClass);
        st.bind(2, Now());
        st.bind(3, id);
        s = st.ok() ? SqlStatus(st.step()) : SqlStatus(st.rc);
        // An update that matches no row is no error to SQLite. Without this check, saving a
        // document deleted in the meantime would leave item rows with no note.
        if (s == 0 && sqlite3_changes(db->sql) == 0) s = CVERR_NOTE_NOT_FOUND;
        if (s == 0) {
            Statement del(db->sql, "DELETE FROM items WHERE note = ?1");
            del.bind(1, id);
            s = del.ok() ? SqlStatus(del.step()) : SqlStatus(del.rc);
        }
        if (s == 0) {
            Statement del(db->sql, "DELETE FROM viewkeys WHERE note = ?1");
            del.bind(1, id);
            s = del.ok() ? SqlStatus(del.step()) : SqlStatus(del.rc);
        }
    }
    if (s == 0) {
        Statement ins(db->sql, "INSERT INTO items(note, seq, name, type, flags, value) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (!ins.ok()) s = SqlStatus(ins.rc);
        for (size_t i = 0; s == 0 && i < doc.items.size(); i++) {
            const Item &it = doc.items[i];
            ins.bind(1, id);
            // The position becomes seq, by which loading sorts, so items come back in the order
            // they have in memory.
            ins.bind(2, (sqlite3_int64)i);
            ins.bind(3, it.name);
            ins.bind(4, (sqlite3_int64)it.type);
            ins.bind(5, (sqlite3_int64)it.flags);
            ins.bindBlob(6, EncodeValues(it));
            s = SqlStatus(ins.step());
            ins.reset();
        }
    }
    if (s == 0) {
        std::vector<std::pair<std::string, std::string>> keys;
        ViewKeysOf(doc, keys);
        // A row that would break a uniqueness rule of the table is passed over instead of failing
        // the whole store.
        Statement ins(db->sql, "INSERT OR IGNORE INTO viewkeys(view, key, note) VALUES(?1, ?2, ?3)");
        if (!ins.ok()) s = SqlStatus(ins.rc);
        for (size_t i = 0; s == 0 && i < keys.size(); i++) {
            ins.bind(1, keys[i].first);
            ins.bind(2, keys[i].second);
            ins.bind(3, id);
            s = SqlStatus(ins.step());
            ins.reset();
        }
    }
    if (s == 0) s = write.Commit();
    if (s) return s;
    // Set only after the commit: a new document whose store failed keeps id 0 and will be
    // inserted, not updated, on the next try.
    doc.id = (CVNOTEID)id;
    return 0;
}

// Nothing is written to the database yet; the note comes into being when UpdateDocument stores it.
CVAPI CVSTATUS CreateDocument(CVDBHANDLE handle, CVNOTEHANDLE *note) {
    if (!note) return CVERR_INVALID_ARGUMENT;
    *note = 0;
    if (!AnyDatabaseOf(handle)) return CVERR_INVALID_HANDLE;
    Document *doc = new (std::nothrow) Document;
    if (!doc) return CVERR_NO_MEMORY;
    // The handle is kept, not the Database pointer, so later calls look it up again and get
    // CVERR_INVALID_HANDLE once the database is closed.
    doc->db = handle;
    return RegisterDocument(doc, note);
}

CVAPI CVSTATUS OpenDocument(CVDBHANDLE handle, CVNOTEID id, WORD flags, CVNOTEHANDLE *note) {
    if (!note) return CVERR_INVALID_ARGUMENT;
    *note = 0;
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (db->level < CV_ACCESS_READER) return CVERR_NO_ACCESS;
    if (id == 0) return CVERR_NOTE_NOT_FOUND;
    Document *doc = new (std::nothrow) Document;
    if (!doc) return CVERR_NO_MEMORY;
    doc->db = handle;
    if (CVSTATUS s = db->remoteServer.empty() ? LoadDocument(db, id, *doc) : RemoteLoadDocument(db, id, *doc)) {
        delete doc;
        return s;
    }
    return RegisterDocument(doc, note);
}

CVAPI CVSTATUS UpdateDocument(CVNOTEHANDLE note, WORD flags) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    Database *db = AnyDatabaseOf(doc->db);
    if (!db) return CVERR_INVALID_HANDLE;
    // The server applies its own access list to who we are.
    if (!db->remoteServer.empty()) return RemoteStoreDocument(db, *doc);
    bool creating = doc->id == 0;
    // Authors and depositors may add a document, but changing a stored one takes an editor. The
    // first successful store sets the id, so a second update through the same handle already
    // counts as a change.
    bool allowed = creating ? (db->level >= CV_ACCESS_AUTHOR || db->level == CV_ACCESS_DEPOSITOR)
                            : db->level >= CV_ACCESS_EDITOR;
    if (!allowed) return CVERR_NO_WRITE_ACCESS;
    return StoreDocument(db, *doc);
}

CVAPI CVSTATUS CloseDocument(CVNOTEHANDLE note) {
    // The handle is given up first, so no later call can reach the document while it is wiped and
    // deleted.
    Document *doc = (Document *)ReleaseHandle(HANDLE_DOCUMENT, note);
    if (!doc) return CVERR_INVALID_HANDLE;
    for (Item &it : doc->items)
        for (std::string &v : it.values) WipeString(v);
    // Read out before the delete, as doc is gone by the time the database is closed.
    CVDBHANDLE owned = doc->closesDatabase ? doc->db : 0;
    delete doc;
    if (owned) CloseDatabase(owned);
    return 0;
}

CVAPI CVSTATUS DeleteDocument(CVDBHANDLE handle, CVNOTEID id, WORD flags) {
    Database *db = AnyDatabaseOf(handle);
    if (!db) return CVERR_INVALID_HANDLE;
    if (!db->remoteServer.empty()) {
        Message args, reply;
        args.PutDword(id);
        args.PutWord(flags);
        return RemoteDatabaseCall(db, NET_DELETE_NOTE, args, reply);
    }
    if (db->level < CV_ACCESS_AUTHOR || !(db->aclFlags & CV_ACL_DELETE)) return CVERR_NO_DELETE_ACCESS;
    LetGoOfLookupSnapshot(db);
    WriteTransaction write(db->sql);
    CVSTATUS s = write.Begin();
    if (s) return s;
    const char *steps[] = {"DELETE FROM notes WHERE id = ?1", "DELETE FROM items WHERE note = ?1",
                           "DELETE FROM viewkeys WHERE note = ?1"};
    for (size_t i = 0; s == 0 && i < 3; i++) {
        Statement st(db->sql, steps[i]);
        st.bind(1, (sqlite3_int64)id);
        s = st.ok() ? SqlStatus(st.step()) : SqlStatus(st.rc);
        // Only the note itself must exist. A document without items or view keys rightly deletes
        // no rows in the other two steps.
        if (s == 0 && i == 0 && sqlite3_changes(db->sql) == 0) s = CVERR_NOTE_NOT_FOUND;
    }
    return s ? s : write.Commit();
}

CVAPI CVNOTEID GetDocumentId(CVNOTEHANDLE note) {
    Document *doc = DocumentOf(note);
    return doc ? doc->id : 0;
}

CVAPI CVSTATUS SetDocumentClass(CVNOTEHANDLE note, WORD noteClass) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    // At least one class bit is required, and none outside the mask. CopyDatabaseEntries picks
    // notes by shared bits, so a class of 0 would match no mask.
    if (noteClass == 0 || (noteClass & ~CV_NOTE_CLASS_ALL)) return CVERR_INVALID_ARGUMENT;
    doc->noteClass = noteClass;
    return 0;
}

// Documents are in memory whole from the moment they are opened, so expanding and contracting come
// down to checking the handle.
CVAPI CVSTATUS ExpandDocument(CVNOTEHANDLE note) { return DocumentOf(note) ? 0 : CVERR_INVALID_HANDLE; }
CVAPI CVSTATUS ContractDocument(CVNOTEHANDLE note) { return DocumentOf(note) ? 0 : CVERR_INVALID_HANDLE; }

// Replaces an item by one text value, keeping the flags it had.
static CVSTATUS ReplaceText(CVNOTEHANDLE note, const char *name, WORD type, const char *text, WORD length) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    if (!ValidName(name)) return CVERR_INVALID_ARGUMENT;
    Item *old = FindItem(doc, name);
    return PutItem(doc, name, type, old ? old->flags : CV_ITEM_SUMMARY, {TextArg(text, length)});
}

CVAPI CVSTATUS SetTextItem(CVNOTEHANDLE note, const char *name, const char *text, WORD length) {
    return ReplaceText(note, name, CV_TYPE_TEXT, text, length);
}

// The text becomes a single entry and is not split; AppendTextListEntry adds further ones.
CVAPI CVSTATUS SetTextListItem(CVNOTEHANDLE note, const char *name, const char *text, WORD length) {
    return ReplaceText(note, name, CV_TYPE_TEXT_LIST, text, length);
}

// Goes through PutItem, so an item that already has this name is replaced, not joined by a second
// one. Sealed items are refused because their content must have the form EncryptDocument gives it.
CVAPI CVSTATUS AppendItem(CVNOTEHANDLE note, WORD flags, const char *name, WORD type, const void *value,
                          DWORD length) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    if (!ValidName(name) || (!value && length) || type == CV_TYPE_SEALED) return CVERR_INVALID_ARGUMENT;
    if (length > kLargestItem) return CVERR_ITEM_TOO_LARGE;
    std::string raw(value ? (const char *)value : "", length);
    std::vector<std::string> values;
    if (type == CV_TYPE_TEXT_LIST) {
        size_t at = 0;
        // Entries are divided by zero bytes, and one at the very end adds no empty entry: "a\0b\0"
        // gives "a" and "b", while "a\0\0b" gives "a", "" and "b".
        while (at < raw.size()) {
            size_t end = raw.find('\0', at);
            if (end == std::string::npos) end = raw.size();
            values.push_back(raw.substr(at, end - at));
            at = end + 1;
        }
    } else if (type == CV_TYPE_TEXT) {
        values.push_back(raw.substr(0, strnlen(raw.data(), raw.size())));
    } else {
        // GetTextItem copies exactly 8 bytes into a double or a CVTIMEDATE, so other lengths are
        // stopped here.
        if ((type == CV_TYPE_NUMBER || type == CV_TYPE_TIME) && length != 8) return CVERR_INVALID_ARGUMENT;
        values.push_back(raw);
    }
    return PutItem(doc, name, type, flags, std::move(values));
}

CVAPI CVSTATUS AppendTextListEntry(CVNOTEHANDLE note, const char *name, const char *text, WORD length,
                                   BOOL allowDuplicates) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    if (!ValidName(name)) return CVERR_INVALID_ARGUMENT;
    std::string value = TextArg(text, length);
    Item *it = FindItem(doc, name);
    if (!it) return PutItem(doc, name, CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {value});
    if (it->type != CV_TYPE_TEXT && it->type != CV_TYPE_TEXT_LIST) return CVERR_INVALID_ARGUMENT;
    // Grown in place, so that a list built one entry at a time costs in
    // proportion to its length: the index answers "already there?" and the
    // size check without a pass over the entries.
    CatchUpIndex(*it);
    bool found = false;
    if (!allowDuplicates) ProbeIndex(*it, value, found);
    // A repeated entry counts as success and returns before the size check, even when the list is
    // full.
    if (found) return 0;
    const AppendIndex &index = it->appended;
    // The index knows the entries before this one, so the new one is added to the sum: at 1048570
    // bytes "abc" needs 5 more and fits, while "abcdef" needs 8 and is refused. The oversize flag
    // matters because loading sets no limit on a text value, and one over 65535 bytes could not be
    // framed as a list entry.
    if (index.oversize || value.size() > 0xFFFF || index.bytes + value.size() + 2 > kLargestItem)
        return CVERR_ITEM_TOO_LARGE;
    // A plain text item turns into a list here, with its old text as the first entry. The index is
    // left behind by one entry, which the next CatchUpIndex adds.
    it->type = CV_TYPE_TEXT_LIST;
    it->values.push_back(std::move(value));
    return 0;
}

CVAPI WORD GetTextItem(CVNOTEHANDLE note, const char *name, char *out, WORD capacity) {
    if (!out || !capacity) return 0;
    out[0] = 0;
    Document *doc = DocumentOf(note);
    Item *it = doc && name ? FindItem(doc, name) : nullptr;
    if (!it) return 0;
    std::vector<std::string> values = ItemTexts(*it);
    std::string joined;
    if (it->type == CV_TYPE_NUMBER && values.size() == 1 && values[0].size() == 8) {
        double d;
        memcpy(&d, values[0].data(), 8);
        char b[40];
        // Fifteen digits keep decimal fractions as they were typed: 0.1 prints as 0.1, where 17
        // digits would show 0.10000000000000001.
        snprintf(b, sizeof b, "%.15g", d);
        joined = b;
    } else if (it->type == CV_TYPE_TIME && values.size() == 1 && values[0].size() == 8) {
        CVTIMEDATE td;
        memcpy(&td, values[0].data(), 8);
        char b[40] = "";
        TimeDateToText(&td, b, sizeof b, nullptr);
        joined = b;
    } else {
        for (size_t i = 0; i < values.size(); i++) joined += (i ? ";" : "") + values[i];
    }
    WORD n = CopyBounded(out, capacity, joined);
    WipeString(joined);
    return n;
}

// Entries count from 0. An index past the end gives 0 and an empty text, just as an empty entry
// does; GetTextListCount tells the two apart.
CVAPI WORD GetTextListEntry(CVNOTEHANDLE note, const char *name, WORD index, char *out, WORD capacity) {
    if (!out || !capacity) return 0;
    out[0] = 0;
    Document *doc = DocumentOf(note);
    Item *it = doc && name ? FindItem(doc, name) : nullptr;
    if (!it) return 0;
    std::vector<std::string> values = ItemTexts(*it);
    WORD n = index < values.size() ? CopyBounded(out, capacity, values[index]) : 0;
    for (auto &v : values) WipeString(v);
    return n;
}

CVAPI WORD GetTextListCount(CVNOTEHANDLE note, const char *name) {
    Document *doc = DocumentOf(note);
    Item *it = doc && name ? FindItem(doc, name) : nullptr;
    return it ? (WORD)ItemTexts(*it).size() : 0;
}

CVAPI BOOL HasItem(CVNOTEHANDLE note, const char *name) {
    Document *doc = DocumentOf(note);
    return doc && name && FindItem(doc, name) ? TRUE : FALSE;
}

// For a sealed item the type is CV_TYPE_SEALED; the former type is inside the sealed value and is
// not reported.
CVAPI CVSTATUS GetItemInfo(CVNOTEHANDLE note, const char *name, WORD *type, WORD *flags) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    Item *it = name ? FindItem(doc, name) : nullptr;
    if (!it) return CVERR_NO_SUCH_ITEM;
    if (type) *type = it->type;
    if (flags) *flags = it->flags;
    return 0;
}

CVAPI CVSTATUS DeleteItem(CVNOTEHANDLE note, const char *name) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    for (size_t i = 0; name && i < doc->items.size(); i++) {
        if (CompareNames(doc->items[i].name.c_str(), name, TRUE) == 0) {
            // Later items move down by one, so a caller walking by GetItemName's index must not
            // step forward after a delete, or it skips an item.
            doc->items.erase(doc->items.begin() + (ptrdiff_t)i);
            return 0;
        }
    }
    return CVERR_NO_SUCH_ITEM;
}

CVAPI CVSTATUS GetItemName(CVNOTEHANDLE note, WORD index, char *out, WORD capacity) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    if (index >= doc->items.size()) return CVERR_NO_MORE_ENTRIES;
    return CopyWhole(out, capacity, doc->items[index].name);
}

// Leaves the given document as it is and returns a copy in which the items flagged CV_ITEM_SEAL
// are sealed. The copy has a handle of its own, to be closed separately. If any item fails, the
// whole copy is dropped.
CVAPI CVSTATUS EncryptDocument(CVNOTEHANDLE note, WORD options, CVNOTEHANDLE *encrypted) {
    if (!encrypted) return CVERR_INVALID_ARGUMENT;
    *encrypted = 0;
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    BYTE key[32];
    std::string owner;
    if (CVSTATUS s = ActiveSealingKey(key, owner)) return s == CVERR_NO_IDENTITY ? (CVSTATUS)CVERR_NOT_ENCRYPTABLE : s;
    Document *copy = new (std::nothrow) Document(*doc);
    CVSTATUS s = copy ? 0 : CVERR_NO_MEMORY;
    for (size_t i = 0; s == 0 && i < copy->items.size(); i++) {
        Item &it = copy->items[i];
        // An item sealed earlier is passed over; sealing it again would hide the first sealed
        // value inside a second, and ItemTexts opens only one layer.
        if (!(it.flags & CV_ITEM_SEAL) || it.type == CV_TYPE_SEALED) continue;
        std::string plain((const char *)&it.type, 2);
        plain += EncodeValues(it);
        std::string sealed;
        // The item's name is handed in with the text, and ItemTexts hands in the same name when
        // opening.
        s = SealBytes(key, plain, it.name, sealed);
        WipeString(plain);
        for (std::string &v : it.values) WipeString(v);
        it.type = CV_TYPE_SEALED;
        it.values.assign(1, sealed);
        it.appended = AppendIndex();
    }
    SecureZeroMemory(key, sizeof key);
    if (s == 0) s = PutItem(copy, kSealedForItem, CV_TYPE_TEXT, 0, {owner});
    if (s) {
        delete copy;
        return s;
    }
    return RegisterDocument(copy, encrypted);
}

CVAPI CVSTATUS SignDocument(CVNOTEHANDLE note, DWORD reserved1, DWORD reserved2, WORD itemCount,
                            DWORD reserved3) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    // Every signature carries its own identity and time, so that one who
    // acts on a signed document can tell a copy from a new one.
    BYTE unique[16];
    if (CVSTATUS s = RandomBytes(unique, sizeof unique)) return s;
    char id[2 * sizeof unique + 1], when[32] = "";
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands in
    // id[32], the final byte of the array.
    for (size_t i = 0; i < sizeof unique; i++) snprintf(id + 2 * i, 3, "%02x", unique[i]);
    CVTIMEDATE now;
    CurrentTimeDate(&now);
    TimeDateToText(&now, when, sizeof when, nullptr);
    // Both items must be in place before the names are gathered below, or the signature would not
    // cover them.
    if (CVSTATUS s = PutItem(doc, CV_SIGNED_ID_ITEM, CV_TYPE_TEXT, CV_ITEM_SIGN, {id})) return s;
    if (CVSTATUS s = PutItem(doc, CV_SIGNED_TIME_ITEM, CV_TYPE_TEXT, CV_ITEM_SIGN, {when})) return s;
    std::vector<std::string> names;
    for (const Item &it : doc->items) {
        if (IsSignatureItem(it.name)) continue;
        // Not used as a count: 0xFFFF takes in every item but the signature's own, and any other
        // value only those flagged CV_ITEM_SIGN.
        if (itemCount == 0xFFFF || (it.flags & CV_ITEM_SIGN)) names.push_back(it.name);
    }
    BYTE digest[32];
    SignedBytes(doc, names, digest);
    std::string signature, owner, publicKey;
    if (CVSTATUS s = ActiveSign(digest, signature, owner, publicKey)) return s;
    PutItem(doc, kSignedItemsItem, CV_TYPE_TEXT_LIST, 0, names);
    PutItem(doc, kSignerItem, CV_TYPE_TEXT, CV_ITEM_SUMMARY, {owner});
    PutItem(doc, kSignerKeyItem, CV_TYPE_RAW, 0, {publicKey});
    return PutItem(doc, kSignatureItem, CV_TYPE_RAW, 0, {signature});
}

CVAPI CVSTATUS VerifyDocumentSignature(CVNOTEHANDLE note, char *signer, WORD capacity) {
    Document *doc = DocumentOf(note);
    if (!doc) return CVERR_INVALID_HANDLE;
    Item *names = FindItem(doc, kSignedItemsItem), *who = FindItem(doc, kSignerItem),
         *key = FindItem(doc, kSignerKeyItem), *sig = FindItem(doc, kSignatureItem);
    if (!names || !who || !key || !sig || key->values.empty() || sig->values.empty()) return CVERR_NO_SUCH_ITEM;
    BYTE digest[32];
    // The digest is computed afresh from the present items under the names listed at signing, so a
    // listed item that was changed or removed alters it, while an item under a name not listed has
    // no effect.
    SignedBytes(doc, names->values, digest);
    // Filled in before the signature is checked, so a name here does not mean success; the
    // returned status does.
    if (signer && capacity) CopyBounded(signer, capacity, who->values.empty() ? std::string() : who->values[0]);
    return VerifySignature(key->values[0], digest, sig->values[0]);
}

// Each document is stored in its own transaction, so an error stops the copy but leaves the
// documents before it in dest. Since each arrives as a new note, running the copy again adds them
// a second time.
CVAPI CVSTATUS CopyDatabaseEntries(CVDBHANDLE source, CVDBHANDLE dest, WORD classMask, DWORD options,
                                   const CVTIMEDATE *since) {
    Database *from = AnyDatabaseOf(source), *to = AnyDatabaseOf(dest);
    if (!from || !to) return CVERR_INVALID_HANDLE;
    if (!from->remoteServer.empty() || !to->remoteServer.empty())
        return RemoteCopyEntries(from, to, classMask, options, since);
    if (from->level < CV_ACCESS_READER) return CVERR_NO_ACCESS;
    if (to->level < CV_ACCESS_AUTHOR) return CVERR_NO_WRITE_ACCESS;
    sqlite3_int64 after = since ? (sqlite3_int64)(((ULONGLONG)since->innards[1] << 32) | since->innards[0]) : 0;
    // All ids are read and the statement is closed before the first store. If source and dest are
    // the same database, the new notes are therefore not picked up and copied in turn.
    std::vector<CVNOTEID> ids;
    {
        Statement st(from->sql, "SELECT id FROM notes WHERE (class & ?1) != 0 AND modified >= ?2 ORDER BY id");
        if (!st.ok()) return SqlStatus(st.rc);
        st.bind(1, (sqlite3_int64)classMask);
        st.bind(2, after);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) ids.push_back((CVNOTEID)st.number(0));
        if (rc != SQLITE_DONE) return SqlStatus(rc);
    }
    for (CVNOTEID id : ids) {
        Document doc;
        if (CVSTATUS s = LoadDocument(from, id, doc)) return s;
        doc.id = 0; // a new document in the copy
        if (CVSTATUS s = StoreDocument(to, doc)) return s;
    }
    return 0;
}
