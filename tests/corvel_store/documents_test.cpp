// Databases, documents, items, text lists and access control.
#include "store_fixture.h"
#include <sqlite3.h>
#include <string.h>

namespace {

class DocumentsTest : public StoreTest {};

TEST_F(DocumentsTest, ItemsSurviveAStoreAndReopen) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    NoteCloser note;
    ASSERT_EQ(0, CreateDocument(db.h, &note.h));
    EXPECT_EQ(0, SetTextItem(note.h, "Form", "Person", CV_TEXT_TERMINATED));
    EXPECT_EQ(0, SetTextItem(note.h, "NetUserName", "jdoe-and-more", 4)); // length counts
    EXPECT_EQ(0, SetTextListItem(note.h, "FullName", "CN=Jo Doe/O=Acme", CV_TEXT_TERMINATED));
    EXPECT_EQ(0, AppendTextListEntry(note.h, "FullName", "Jo Doe", CV_TEXT_TERMINATED, FALSE));
    EXPECT_EQ(0, AppendTextListEntry(note.h, "FullName", "Jo Doe", CV_TEXT_TERMINATED, FALSE)); // not twice
    EXPECT_EQ(0, AppendTextListEntry(note.h, "Tags", "x", CV_TEXT_TERMINATED, TRUE));
    EXPECT_EQ(0, AppendTextListEntry(note.h, "Tags", "x", CV_TEXT_TERMINATED, TRUE));
    const char list[] = "one\0two\0";
    EXPECT_EQ(0, AppendItem(note.h, 0x0205, "Numbers", CV_TYPE_TEXT_LIST, list, sizeof list - 1));
    ASSERT_EQ(0, UpdateDocument(note.h, 0));
    CVNOTEID id = GetDocumentId(note.h);
    ASSERT_NE(0u, id);

    NoteCloser again;
    ASSERT_EQ(0, OpenDocument(db.h, id, 0, &again.h));
    char text[64];
    EXPECT_EQ(4, GetTextItem(again.h, "netusername", text, sizeof text)); // names ignore case
    EXPECT_STREQ("jdoe", text);
    EXPECT_EQ(2, GetTextListCount(again.h, "FullName"));
    EXPECT_EQ(6, GetTextListEntry(again.h, "FullName", 1, text, sizeof text));
    EXPECT_STREQ("Jo Doe", text);
    EXPECT_EQ(0, GetTextListEntry(again.h, "FullName", 2, text, sizeof text));
    EXPECT_EQ(2, GetTextListCount(again.h, "Tags"));
    GetTextItem(again.h, "Numbers", text, sizeof text);
    EXPECT_STREQ("one;two", text);
    WORD type = 0, flags = 0;
    EXPECT_EQ(0, GetItemInfo(again.h, "Numbers", &type, &flags));
    EXPECT_EQ(CV_TYPE_TEXT_LIST, type);
    EXPECT_EQ(0x0205, flags);
    EXPECT_EQ(0, GetTextItem(again.h, "Missing", text, sizeof text));
    EXPECT_STREQ("", text);
}

// A list grows entry by entry up to the largest item; the entry that would
// pass it is refused and the list keeps what it had.
TEST_F(DocumentsTest, AppendedEntriesStopAtTheLargestItem) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    NoteCloser note;
    ASSERT_EQ(0, CreateDocument(db.h, &note.h));
    ASSERT_EQ(0, AppendItem(note.h, CV_ITEM_SUMMARY | CV_ITEM_SIGN, "Members", CV_TYPE_TEXT, "first", 5));
    const std::string entry(60000, 'm');
    WORD appended = 0;
    CVSTATUS s = 0;
    while ((s = AppendTextListEntry(note.h, "Members", (entry + std::to_string(appended)).c_str(), CV_TEXT_TERMINATED,
                                    FALSE)) == 0)
        appended++;
    EXPECT_EQ(CVERR_ITEM_TOO_LARGE, s);
    EXPECT_EQ(17, appended) << "1 MiB holds 17 entries of 60,000 bytes besides the first";
    EXPECT_EQ(18, GetTextListCount(note.h, "Members"));
    EXPECT_EQ(CVERR_ITEM_TOO_LARGE,
              AppendTextListEntry(note.h, "Members", std::string(70000, 'x').c_str(), CV_TEXT_TERMINATED, TRUE));
    WORD type = 0, flags = 0;
    ASSERT_EQ(0, GetItemInfo(note.h, "Members", &type, &flags));
    EXPECT_EQ(CV_TYPE_TEXT_LIST, type) << "a text item becomes a list";
    EXPECT_EQ(CV_ITEM_SUMMARY | CV_ITEM_SIGN, flags) << "and keeps its flags";
    char text[8];
    EXPECT_EQ(5, GetTextListEntry(note.h, "Members", 0, text, sizeof text));
    EXPECT_STREQ("first", text);
}

TEST_F(DocumentsTest, TextLongerThanTheBufferIsCutAtACharacter) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    NoteCloser note;
    ASSERT_EQ(0, CreateDocument(db.h, &note.h));
    std::string longName(70000, 'a');
    EXPECT_EQ(CVERR_ITEM_TOO_LARGE, AppendItem(note.h, 0, "Big", CV_TYPE_TEXT_LIST, longName.c_str(), 70000));
    ASSERT_EQ(0, SetTextItem(note.h, "Name", "J\xC3\xB6rg", CV_TEXT_TERMINATED)); // "Jörg"
    char out[3] = {'x', 'x', 'x'};
    // Two bytes fit, but the second would be half of "ö": only "J" comes back.
    EXPECT_EQ(1, GetTextItem(note.h, "Name", out, sizeof out));
    EXPECT_STREQ("J", out);
    char canary[8] = "1234567";
    EXPECT_EQ(0, GetTextItem(note.h, "Name", canary, 0));
    EXPECT_STREQ("1234567", canary);
}

// A write that fails half way (a trigger refuses one item) leaves the
// stored document exactly as it was, and its view keys with it.
TEST_F(DocumentsTest, FailedUpdateLeavesTheDocumentAsItWas) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    CVNOTEID id = AddDocument(db.h, {"Form", "Person", "FullName", "CN=Atom Ic/O=Acme", "LastName", "Ic"});
    sqlite3 *raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((data + "names.vdb").c_str(), &raw));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(raw,
                                      "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.name = 'Boom' "
                                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                                      nullptr, nullptr, nullptr));
    NoteCloser note;
    ASSERT_EQ(0, OpenDocument(db.h, id, 0, &note.h));
    ASSERT_EQ(0, SetTextItem(note.h, "LastName", "Changed", CV_TEXT_TERMINATED));
    ASSERT_EQ(0, SetTextItem(note.h, "Boom", "x", CV_TEXT_TERMINATED));
    EXPECT_NE(0, UpdateDocument(note.h, 0));
    sqlite3_exec(raw, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    NoteCloser stored;
    ASSERT_EQ(0, OpenDocument(db.h, id, 0, &stored.h));
    char text[64];
    GetTextItem(stored.h, "LastName", text, sizeof text);
    EXPECT_STREQ("Ic", text);
    EXPECT_FALSE(HasItem(stored.h, "Boom"));
    CVHANDLE result = 0;
    ASSERT_EQ(0, LookupNames(nullptr, 0, "($Users)", 2, "Ic\0Changed\0", 1, "$$NoteID", &result));
    const void *base = LockMemory(result);
    WORD first = 0, second = 0;
    const void *key = NextLookupName(base, nullptr, &first);
    NextLookupName(base, key, &second);
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, second);
    UnlockMemory(result);
    FreeMemory(result);
}

// A reader on its own connection sees each stored version whole while a
// writer keeps changing two items that always belong together.
struct PairWriter {
    CVNOTEID id;
    int rounds;
    CVSTATUS status;
};

DWORD __stdcall WritePairs(void *argument) {
    PairWriter *w = (PairWriter *)argument;
    CVDBHANDLE db;
    if ((w->status = OpenDatabase("names.vdb", &db)) != 0) return 0;
    for (int i = 1; i <= w->rounds && w->status == 0; i++) {
        CVNOTEHANDLE note;
        if ((w->status = OpenDocument(db, w->id, 0, &note)) != 0) break;
        std::string value = std::to_string(i);
        SetTextItem(note, "Left", value.c_str(), CV_TEXT_TERMINATED);
        SetTextItem(note, "Right", value.c_str(), CV_TEXT_TERMINATED);
        w->status = UpdateDocument(note, 0);
        CloseDocument(note);
    }
    CloseDatabase(db);
    return 0;
}

TEST_F(DocumentsTest, ReadersNeverSeeHalfADocument) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    PairWriter writer = {AddDocument(db.h, {"Form", "Pair", "Left", "0", "Right", "0"}), 150, 0};
    HANDLE thread = CreateThread(nullptr, 0, WritePairs, &writer, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    int reads = 0, torn = 0;
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        NoteCloser note;
        ASSERT_EQ(0, OpenDocument(db.h, writer.id, 0, &note.h));
        char left[16], right[16];
        GetTextItem(note.h, "Left", left, sizeof left);
        GetTextItem(note.h, "Right", right, sizeof right);
        if (strcmp(left, right) != 0) torn++;
        reads++;
    }
    CloseHandle(thread);
    EXPECT_EQ(0, writer.status);
    EXPECT_EQ(0, torn) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
}

TEST_F(DocumentsTest, BadFilesAndPathsGiveClearStatuses) {
    std::string names = ReadFileBytes(data + "names.vdb");
    ASSERT_GT(names.size(), 100u);
    WriteFileBytes(data + "garbage.vdb", std::string(5000, '\x5A'));
    WriteFileBytes(data + "truncated.vdb", names.substr(0, 100));
    WriteFileBytes(data + "empty.vdb", "");
    sqlite3 *other = nullptr;
    sqlite3_open((data + "foreign.vdb").c_str(), &other);
    sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    struct Case {
        const char *path;
        CVSTATUS status;
    } cases[] = {
        {"nothere.vdb", CVERR_FILE_NOT_FOUND},
        {"garbage.vdb", CVERR_NOT_A_DATABASE},
        {"truncated.vdb", CVERR_NOT_A_DATABASE},
        {"empty.vdb", CVERR_NOT_A_DATABASE},
        {"foreign.vdb", CVERR_NOT_A_DATABASE},
        {"bad|name.vdb", CVERR_INVALID_PATH},
        {"ab:c.vdb", CVERR_INVALID_PATH},
        {"Srv9/Acme!!names.vdb", CVERR_NOT_A_SERVER},
        {"", CVERR_INVALID_ARGUMENT},
    };
    for (const Case &c : cases) {
        CVDBHANDLE db = 123;
        EXPECT_EQ(c.status, OpenDatabase(c.path, &db)) << c.path;
        EXPECT_EQ(0u, db) << c.path;
    }
    // The local server's own name reaches the data directory.
    DbCloser local;
    EXPECT_EQ(0, OpenDatabase("Srv1/Acme!!names.vdb", &local.h));
    DbCloser canonical;
    EXPECT_EQ(0, OpenDatabase("CN=Srv1/O=Acme!!names.vdb", &canonical.h));
}

TEST_F(DocumentsTest, StaleHandlesAreRefused) {
    CVDBHANDLE db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
    CVNOTEHANDLE note;
    ASSERT_EQ(0, CreateDocument(db, &note));
    EXPECT_EQ(0, CloseDocument(note));
    EXPECT_EQ(CVERR_INVALID_HANDLE, SetTextItem(note, "Form", "x", 1));
    EXPECT_EQ(CVERR_INVALID_HANDLE, CloseDocument(note));
    EXPECT_EQ(0, CloseDatabase(db));
    EXPECT_EQ(CVERR_INVALID_HANDLE, CreateDocument(db, &note));
    EXPECT_EQ(CVERR_INVALID_HANDLE, CloseDatabase(0x12345));
}

// The access list decides: a reader may not write or delete, an identity
// without an entry in a closed database may not even open it.
TEST_F(DocumentsTest, AccessControlRefusesWithTheDocumentedStatuses) {
    ASSERT_EQ(0, CreateDatabaseFile("acl.vdb", 0xFF01, 0));
    CVNOTEID id;
    {
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("acl.vdb", &db.h));
        WORD level = 0, flags = 0;
        ASSERT_EQ(0, GetDatabaseAccess(db.h, &level, &flags));
        EXPECT_EQ(CV_ACCESS_MANAGER, level);
        id = AddDocument(db.h, {"Form", "Note"});
        ASSERT_EQ(0, SetAccessEntry(db.h, "CN=Reader/O=Acme", CV_ACCESS_READER, 0));
        ASSERT_EQ(0, SetAccessEntry(db.h, "CN=Author/O=Acme", CV_ACCESS_AUTHOR, 0));
    }
    ASSERT_EQ(0, UseIdentity(MakePersonId("reader.id", "CN=Reader/O=Acme", "r"), "r"));
    {
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("acl.vdb", &db.h));
        NoteCloser note;
        ASSERT_EQ(0, OpenDocument(db.h, id, 0, &note.h));
        SetTextItem(note.h, "Form", "Changed", CV_TEXT_TERMINATED);
        EXPECT_EQ(CVERR_NO_WRITE_ACCESS, UpdateDocument(note.h, 0));
        NoteCloser fresh;
        ASSERT_EQ(0, CreateDocument(db.h, &fresh.h));
        EXPECT_EQ(CVERR_NO_WRITE_ACCESS, UpdateDocument(fresh.h, 0));
        EXPECT_EQ(CVERR_NO_DELETE_ACCESS, DeleteDocument(db.h, id, 0));
        EXPECT_EQ(CVERR_NO_WRITE_ACCESS, SetAccessEntry(db.h, "CN=Reader/O=Acme", CV_ACCESS_MANAGER, 0));
    }
    ASSERT_EQ(0, UseIdentity(MakePersonId("author.id", "CN=Author/O=Acme", "a"), "a"));
    {
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("acl.vdb", &db.h));
        EXPECT_NE(0u, AddDocument(db.h, {"Form", "Note"})); // authors create
        EXPECT_EQ(CVERR_NO_DELETE_ACCESS, DeleteDocument(db.h, id, 0));
    }
    ASSERT_EQ(0, UseIdentity(MakePersonId("nobody.id", "CN=Nobody/O=Acme", "n"), "n"));
    CVDBHANDLE refused = 7;
    EXPECT_EQ(CVERR_NO_ACCESS, OpenDatabase("acl.vdb", &refused));
    EXPECT_EQ(0u, refused);
}

TEST_F(DocumentsTest, DeleteRemovesTheDocumentAndItsKeys) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    CVNOTEID id = AddDocument(db.h, {"Form", "Group", "ListName", "Short Lived"});
    ASSERT_EQ(0, DeleteDocument(db.h, id, 0));
    EXPECT_EQ(CVERR_NOTE_NOT_FOUND, DeleteDocument(db.h, id, 0));
    NoteCloser note;
    EXPECT_EQ(CVERR_NOTE_NOT_FOUND, OpenDocument(db.h, id, 0, &note.h));
    CVHANDLE result = 0;
    ASSERT_EQ(0, LookupNames(nullptr, 0, "($RegisterGroups)", 1, "Short Lived", 1, "$$NoteID", &result));
    WORD count = 9;
    NextLookupName(LockMemory(result), nullptr, &count);
    EXPECT_EQ(0, count);
    UnlockMemory(result);
    FreeMemory(result);
}

// The password store is made the way the extension makes it: from its
// template, and its sealed items hold no password in the clear.
TEST_F(DocumentsTest, StoreFromTemplateKeepsSealedItemsSecret) {
    const char generated[] = "4711093422";
    DbCloser tmpl;
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdt", &tmpl.h));
    ASSERT_EQ(0, CreateDatabaseFile("NTSync45.vdb", 0xFF01, 0));
    DbCloser store;
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &store.h));
    CVTIMEDATE since;
    ASSERT_EQ(0, TimeConstant(CV_TIME_WILDCARD, &since));
    ASSERT_EQ(0, CopyDatabaseEntries(tmpl.h, store.h, 0x7FFF, 0x800000, &since));
    ASSERT_EQ(0, CopyTemplateData(tmpl.h, store.h, 0, 0));
    char info[CV_DBINFO_SIZE], title[97];
    ASSERT_EQ(0, GetDatabaseInfo(tmpl.h, info));
    GetInfoField(info, 0, title, sizeof title);
    ASSERT_EQ(0, GetDatabaseInfo(store.h, info));
    ASSERT_EQ(0, SetInfoField(info, 0, title));
    ASSERT_EQ(0, SetDatabaseInfo(store.h, info));
    DWORD forms = 0;
    EXPECT_EQ(0, CountDocuments(store.h, CV_NOTE_CLASS_FORM, &forms));
    EXPECT_EQ(1u, forms);

    NoteCloser note, sealed;
    ASSERT_EQ(0, CreateDocument(store.h, &note.h));
    SetTextItem(note.h, "Form", "NewUser", CV_TEXT_TERMINATED);
    AppendItem(note.h, 0x0004, "NewUser", CV_TYPE_TEXT, "Jo Doe", 6);
    AppendItem(note.h, 0x0006, "UserPassword", CV_TYPE_TEXT, generated, (DWORD)strlen(generated));
    ASSERT_EQ(0, EncryptDocument(note.h, 1, &sealed.h));
    ASSERT_EQ(0, UpdateDocument(sealed.h, 0));
    CVNOTEID id = GetDocumentId(sealed.h);
    char text[64];
    EXPECT_EQ(strlen(generated), GetTextItem(sealed.h, "UserPassword", text, sizeof text));
    EXPECT_STREQ(generated, text);
    CloseDatabase(store.h);
    store.h = 0;
    EXPECT_EQ(std::string::npos, ReadFileBytes(data + "NTSync45.vdb").find(generated));
    EXPECT_EQ(std::string::npos, ReadFileBytes(data + "NTSync45.vdb-wal").find(generated));

    // Another identity with access reads the sealed item as absent.
    {
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &db.h));
        ASSERT_EQ(0, SetAccessEntry(db.h, "CN=Other/O=Acme", CV_ACCESS_READER, 0));
    }
    ASSERT_EQ(0, UseIdentity(MakePersonId("other.id", "CN=Other/O=Acme", "o"), "o"));
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &db.h));
    NoteCloser other;
    ASSERT_EQ(0, OpenDocument(db.h, id, 0, &other.h));
    EXPECT_EQ(0, GetTextItem(other.h, "UserPassword", text, sizeof text));
    EXPECT_EQ(6, GetTextItem(other.h, "NewUser", text, sizeof text));
}

TEST_F(DocumentsTest, SignedRequestCoversItsItems) {
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
    CVNOTEID person = AddDocument(names.h, {"Form", "Person", "FullName", "CN=Leaving Soon/O=Acme"});
    NoteCloser source;
    ASSERT_EQ(0, OpenDocument(names.h, person, 0, &source.h));
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("admin4.vdb", &db.h));
    NoteCloser note;
    ASSERT_EQ(0, CreateDocument(db.h, &note.h));
    ASSERT_EQ(0, PrepareRequestFromDocument(db.h, note.h, 0, source.h));
    SetTextItem(note.h, "Form", "AdminRequest", CV_TEXT_TERMINATED);
    AppendItem(note.h, 0x0205, "ProxyAction", CV_TYPE_TEXT, "17", 2);
    ASSERT_EQ(0, SignDocument(note.h, 0, 0, 0xFFFF, 0));
    char signer[256];
    EXPECT_EQ(0, VerifyDocumentSignature(note.h, signer, sizeof signer));
    EXPECT_STREQ("CN=Admin User/O=Acme", signer);
    ASSERT_EQ(0, UpdateDocument(note.h, 0));
    NoteCloser stored;
    ASSERT_EQ(0, OpenDocument(db.h, GetDocumentId(note.h), 0, &stored.h));
    EXPECT_EQ(0, VerifyDocumentSignature(stored.h, nullptr, 0));
    SetTextItem(stored.h, "ProxyAction", "18", 2);
    EXPECT_NE(0, VerifyDocumentSignature(stored.h, nullptr, 0));

    // Each signing gives the document a signed identity and time of its own.
    char first[64] = "", second[64] = "", when[32] = "";
    EXPECT_EQ(32, GetTextItem(note.h, CV_SIGNED_ID_ITEM, first, sizeof first));
    EXPECT_LT(0, GetTextItem(note.h, CV_SIGNED_TIME_ITEM, when, sizeof when));
    ASSERT_EQ(0, SignDocument(note.h, 0, 0, 0, 0)); // flagged items only: the identity still counts
    GetTextItem(note.h, CV_SIGNED_ID_ITEM, second, sizeof second);
    EXPECT_STRNE(first, second);
    SetTextItem(note.h, CV_SIGNED_ID_ITEM, first, CV_TEXT_TERMINATED);
    EXPECT_NE(0, VerifyDocumentSignature(note.h, nullptr, 0));
}

TEST_F(DocumentsTest, TextListsGrowAndKeepTheirLayout) {
    CVHANDLE list = 0;
    ASSERT_EQ(0, CreateTextList(&list));
    EXPECT_EQ(0, CountListEntries(list));
    ASSERT_EQ(0, AddTextListEntries(&list, "alpha\0beta\0", 2));
    ASSERT_EQ(0, AddTextListEntries(&list, "", 1)); // an empty entry counts
    EXPECT_EQ(3, CountListEntries(list));
    char out[8];
    EXPECT_EQ(4, GetListEntry(list, 1, out, sizeof out));
    EXPECT_STREQ("beta", out);
    EXPECT_EQ(3, GetListEntry(list, 0, out, 4)); // cut to the buffer
    EXPECT_EQ(0, GetListEntry(list, 3, out, sizeof out));
    const BYTE *p = (const BYTE *)LockMemory(list);
    WORD count, len0;
    memcpy(&count, p, 2);
    memcpy(&len0, p + 2, 2);
    EXPECT_EQ(3, count);
    EXPECT_EQ(5, len0);
    EXPECT_EQ(0, memcmp(p + 8, "alphabeta", 9));
    UnlockMemory(list);
    // A failed allocation leaves the list as it was.
    CVHANDLE before = list;
    SetAllocationFailure(1);
    EXPECT_EQ(CVERR_NO_MEMORY, AddTextListEntries(&list, "gamma", 1));
    EXPECT_EQ(before, list);
    EXPECT_EQ(3, CountListEntries(list));
    FreeMemory(list);
}

// A list built by appends is stored as the entries in order, each with its
// 16-bit length. A duplicate is refused only when it matches byte for byte
// (case counts); the largest item holds; a list replaced, removed or loaded
// anew is checked against the entries it has then.
TEST_F(DocumentsTest, AppendsStoreTheListTheyBuilt) {
    enum Op { APPEND, APPEND_ANY, SET_TEXT, SET_LIST, SET_ITEM, REMOVE, STORE_AND_REOPEN };
    struct Step {
        Op op;
        const char *item;
        std::string text;
        CVSTATUS status;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        WORD type, flags;
        std::vector<std::string> stored;
    };
    const char *M = "Members";
    // Fifteen entries of 65,535 bytes and one of 65,519: exactly the largest item.
    std::vector<Step> fill;
    std::vector<std::string> full;
    for (int i = 0; i < 16; i++) {
        full.push_back(std::string(i < 15 ? 65535 : 65519, (char)('a' + i)));
        fill.push_back({APPEND, M, full.back(), 0});
    }
    std::vector<Step> overFull = fill;
    overFull.insert(overFull.end(), {{APPEND, M, "x", CVERR_ITEM_TOO_LARGE},
                                     {APPEND_ANY, M, "", CVERR_ITEM_TOO_LARGE},
                                     {APPEND, M, full[3], 0}, // refused as a duplicate before the size counts
                                     {APPEND_ANY, M, full[3], CVERR_ITEM_TOO_LARGE},
                                     {STORE_AND_REOPEN, M, "", 0},
                                     {APPEND, M, "x", CVERR_ITEM_TOO_LARGE}});
    const std::string polish = "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87",     // Łukasz Żółć
        german = "J\xC3\xBCrgen Gr\xC3\xB6\xC3\x9F",                                  // Jürgen Größ
        japanese = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E",                // 山田太郎
        arabic = "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD9\x84\xD9\x8A",         // محمد علي
        arabicFirst = "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF";                              // محمد
    const std::string jorg = "J\xC3\xB6rg M\xC3\xBCller", jorgLower = "j\xC3\xB6rg m\xC3\xBCller",
                      jorgUpper = "J\xC3\x96RG M\xC3\x9CLLER"; // Jörg Müller, jörg müller, JÖRG MÜLLER
    const Case cases[] = {
        {"empty entries",
         {{APPEND, M, "", 0}, {APPEND, M, "", 0}, {APPEND_ANY, M, "", 0}},
         CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {"", ""}},
        {"duplicates differing in case are kept, the item name is matched without case",
         {{APPEND, M, jorg, 0}, {APPEND, "members", jorgLower, 0}, {APPEND, "MEMBERS", jorgUpper, 0},
          {APPEND, M, jorg, 0}, {APPEND_ANY, "members", jorg, 0}},
         CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {jorg, jorgLower, jorgUpper, jorg}},
        {"names in several scripts, checked again after a reopen",
         {{APPEND, M, polish, 0}, {APPEND, M, german, 0}, {APPEND, M, japanese, 0}, {APPEND, M, arabic, 0},
          {STORE_AND_REOPEN, M, "", 0}, {APPEND, M, japanese, 0}, {APPEND, M, polish, 0},
          {APPEND, M, arabicFirst, 0}},
         CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {polish, german, japanese, arabic, arabicFirst}},
        {"a text item becomes a list at its first new entry",
         {{SET_TEXT, M, "CN=Jo Doe/O=Acme", 0}, {APPEND, M, "CN=Jo Doe/O=Acme", 0}, {APPEND, M, "Jo Doe", 0}},
         CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {"CN=Jo Doe/O=Acme", "Jo Doe"}},
        {"a duplicate of a text item leaves it text", {{SET_TEXT, M, german, 0}, {APPEND, M, german, 0}},
         CV_TYPE_TEXT, CV_ITEM_SUMMARY, {german}},
        {"a list set whole replaces what appends saw and keeps its flags",
         {{APPEND, M, "a", 0}, {APPEND, M, "b", 0}, {SET_ITEM, M, std::string("b\0c\0", 4), 0},
          {APPEND, M, "a", 0}, {APPEND, M, "c", 0}, {APPEND, M, "b", 0}},
         CV_TYPE_TEXT_LIST, 0x0205, {"b", "c", "a"}},
        {"replaced by one entry, then removed",
         {{APPEND, M, "a", 0}, {APPEND, M, "b", 0}, {SET_LIST, M, "c", 0}, {APPEND, M, "a", 0},
          {APPEND, M, "c", 0}, {REMOVE, M, "", 0}, {APPEND, M, "b", 0}, {APPEND, M, "b", 0}},
         CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {"b"}},
        {"an entry longer than 65,535 bytes",
         {{APPEND, M, std::string(70000, 'q'), CVERR_ITEM_TOO_LARGE}, {APPEND, M, "a", 0},
          {APPEND_ANY, M, std::string(70000, 'q'), CVERR_ITEM_TOO_LARGE}},
         CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, {"a"}},
        {"the largest item, exactly full", fill, CV_TYPE_TEXT_LIST, CV_ITEM_SUMMARY, full},
        {"the largest item refuses one entry more, also after a reopen", overFull, CV_TYPE_TEXT_LIST,
         CV_ITEM_SUMMARY, full},
    };
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    sqlite3 *raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((data + "names.vdb").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt *read = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(raw, "SELECT type, flags, value FROM items WHERE note = ?1 AND name = ?2",
                                            -1, &read, nullptr));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NoteCloser note;
        ASSERT_EQ(0, CreateDocument(db.h, &note.h));
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &s = c.steps[i];
            SCOPED_TRACE(i);
            CVSTATUS got = 0;
            switch (s.op) {
            case APPEND:
            case APPEND_ANY:
                got = AppendTextListEntry(note.h, s.item, s.text.c_str(), CV_TEXT_TERMINATED, s.op == APPEND_ANY);
                break;
            case SET_TEXT: got = SetTextItem(note.h, s.item, s.text.c_str(), CV_TEXT_TERMINATED); break;
            case SET_LIST: got = SetTextListItem(note.h, s.item, s.text.c_str(), CV_TEXT_TERMINATED); break;
            case SET_ITEM:
                got = AppendItem(note.h, 0x0205, s.item, CV_TYPE_TEXT_LIST, s.text.data(), (DWORD)s.text.size());
                break;
            case REMOVE: got = DeleteItem(note.h, s.item); break;
            case STORE_AND_REOPEN: {
                ASSERT_EQ(0, UpdateDocument(note.h, 0));
                CVNOTEID id = GetDocumentId(note.h);
                CloseDocument(note.h);
                note.h = 0;
                got = OpenDocument(db.h, id, 0, &note.h);
                break;
            }
            }
            EXPECT_EQ(s.status, got);
        }
        ASSERT_EQ(0, UpdateDocument(note.h, 0));
        std::string packed;
        for (const std::string &e : c.stored) {
            WORD n = (WORD)e.size();
            packed.append((const char *)&n, 2);
            packed += e;
        }
        if (c.type == CV_TYPE_TEXT) packed = c.stored[0];
        sqlite3_bind_int64(read, 1, (sqlite3_int64)GetDocumentId(note.h));
        sqlite3_bind_text(read, 2, M, -1, SQLITE_STATIC);
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(read));
        EXPECT_EQ(c.type, sqlite3_column_int(read, 0));
        EXPECT_EQ(c.flags, sqlite3_column_int(read, 1));
        std::string stored((const char *)sqlite3_column_blob(read, 2), (size_t)sqlite3_column_bytes(read, 2));
        EXPECT_EQ(stored.size(), packed.size());
        EXPECT_TRUE(stored == packed);
        sqlite3_reset(read);
    }
    sqlite3_finalize(read);
    sqlite3_close(raw);
}

TEST_F(DocumentsTest, InfoFieldsStayWithinTheirBuffer) {
    char info[CV_DBINFO_SIZE] = "Title\nCats";
    char out[16];
    EXPECT_EQ(4, GetInfoField(info, 1, out, sizeof out));
    EXPECT_STREQ("Cats", out);
    EXPECT_EQ(0, GetInfoField(info, 3, out, sizeof out));
    EXPECT_EQ(0, SetInfoField(info, 2, "Class"));
    EXPECT_EQ(5, GetInfoField(info, 2, out, sizeof out));
    std::string tooLong(CV_DBINFO_SIZE, 'x');
    EXPECT_EQ(CVERR_BUFFER_TOO_SMALL, SetInfoField(info, 0, tooLong.c_str()));
    EXPECT_EQ(5, GetInfoField(info, 0, out, sizeof out)); // unchanged
}

} // namespace
