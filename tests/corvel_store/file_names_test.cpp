// Databases and ID files named in any script are stored under exactly that
// name, and a name that is not UTF-8 is refused instead of becoming another.
#include "store_fixture.h"
#include <sqlite3.h>
#include <string.h>

namespace {

// The name the file system lists for a pattern, through the wide calls; empty when none matches.
std::wstring ListedName(const std::wstring &pattern) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(pattern.c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return std::wstring();
    FindClose(h);
    return f.cFileName;
}

size_t EntriesIn(const std::string &folder) {
    size_t n = 0;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(Wide(folder + "*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do ++n;
    while (FindNextFileW(h, &f));
    FindClose(h);
    return n;
}

const char *const kNames[] = {"Jörg", "Åsa", "Łódź", "Żółć", "Lódz", "山田", "علي"};

TEST_F(StoreTest, DatabasesAndIdsInEveryScriptKeepTheirNames) {
    ASSERT_EQ(0, UseIdentity(data + "admin.id", kAdminPassword));
    for (const char *name : kNames) {
        std::string file = std::string("names-") + name + ".vdb";
        ASSERT_EQ(0, CreateDatabaseFile(file.c_str(), 0, 0)) << name;
        EXPECT_EQ(Wide(file), ListedName(Wide(data + file))) << name;
        EXPECT_EQ(0, FindFile(file.c_str())) << name;
        {
            DbCloser db;
            ASSERT_EQ(0, OpenDatabase(file.c_str(), &db.h)) << name;
            AddDocument(db.h, {"Form", "Person", "FullName", name});
        }
        // SQLite opened the file by that UTF-16 name: the same database, with the document.
        sqlite3 *direct = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open16(Wide(data + file).c_str(), &direct)) << name;
        sqlite3_stmt *count = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(direct, "SELECT count(*) FROM items WHERE value = ?1", -1, &count, nullptr));
        sqlite3_bind_blob(count, 1, name, (int)strlen(name), SQLITE_STATIC);
        EXPECT_EQ(SQLITE_ROW, sqlite3_step(count));
        EXPECT_EQ(1, sqlite3_column_int(count, 0)) << name;
        sqlite3_finalize(count);
        sqlite3_close(direct);

        std::string id = std::string(name) + ".id";
        MakePersonId(id.c_str(), (std::string("CN=") + name + "/O=Acme").c_str(), "Pw-Script-1");
        EXPECT_EQ(Wide(id), ListedName(Wide(data + id))) << name;
        EXPECT_EQ(0, UseIdentity(data + id, "Pw-Script-1")) << name;
        EXPECT_EQ(0, UseIdentity(data + "admin.id", kAdminPassword));
    }
}

TEST_F(StoreTest, PathThatIsNotUtf8IsRefusedAndNothingIsCreated) {
    ASSERT_EQ(0, UseIdentity(data + "admin.id", kAdminPassword));
    size_t before = EntriesIn(data);
    // "Jörg" in Latin-1: a lossy conversion would make a file named with U+FFFD.
    const char *const latin1[] = {"J\xF6rg.vdb", "J\xF6rg.id"};
    EXPECT_EQ(CVERR_INVALID_PATH, CreateDatabaseFile(latin1[0], 0, 0) & CV_STATUS_MASK);
    CVDBHANDLE db = 0;
    EXPECT_EQ(CVERR_INVALID_PATH, OpenDatabase(latin1[0], &db) & CV_STATUS_MASK);
    EXPECT_NE(0, FindFile(latin1[0]));
    CVIDCREATE c = {};
    std::string id = data + latin1[1];
    c.path = id.c_str();
    c.kind = CV_ID_PERSON;
    c.ownerName = "CN=Jorg/O=Acme";
    c.issuerName = "O=Acme";
    c.password = "Pw-Latin-1";
    c.iterations = 1000;
    EXPECT_EQ(CVERR_INVALID_PATH, CreateIdFile(&c) & CV_STATUS_MASK);
    EXPECT_EQ(before, EntriesIn(data));
    EXPECT_EQ(std::wstring(), ListedName(Wide(data) + L"J\uFFFDrg*"));
}

} // namespace
