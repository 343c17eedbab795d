// Name lookup over ($Users), ($RegisterGroups) and $Certifiers.
#include "store_fixture.h"
#include "tool_run.h"
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

namespace {

class LookupTest : public StoreTest {
  protected:
    static CVNOTEID berg, bergTech, mueller, quote, group1, group2;
    static void SetUpTestSuite() {
        StoreTest::SetUpTestSuite();
        ForgetActiveIdentity();
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
        berg = AddDocument(db.h, {"Form", "Person", "FullName", "CN=Anna Berg/OU=Sales/O=Acme\nAnna Berg", "ShortName",
                                  "aberg", "FirstName", "Anna", "LastName", "Berg", "NetUserName", "aberg",
                                  "InternetAddress", "anna.berg@acme.example"});
        bergTech = AddDocument(db.h, {"Form", "Person", "FullName", "CN=Anna Berg/OU=Tech/O=Acme", "ShortName",
                                      "aberg2", "FirstName", "Anna", "LastName", "Berg"});
        mueller = AddDocument(db.h, {"Form", "Person", "FullName", "CN=J\xC3\xB6rg M\xC3\xBCller/O=Acme", "ShortName",
                                     "jmueller", "LastName", "M\xC3\xBCller"});
        quote = AddDocument(db.h, {"Form", "Person", "FullName", "CN=Sean O'Neil \"Jr\"/O=Acme", "LastName",
                                   "O'Neil \"Jr\""});
        group1 = AddDocument(db.h, {"Form", "Group", "ListName", "Sales"});
        group2 = AddDocument(db.h, {"Form", "Group", "ListName", "sales"});
    }

    // Runs a lookup and renders each key's matches as "id:item0|item1,...".
    static CVSTATUS Find(const char *view, const std::string &keys, WORD keyCount, const std::string &items,
                         WORD itemCount, std::vector<std::string> &out, WORD flags = 0) {
        out.clear();
        CVHANDLE result = 0;
        CVSTATUS s = LookupNames(nullptr, flags, view, keyCount, keys.data(), itemCount, items.data(), &result);
        if (s) return s;
        const void *base = LockMemory(result);
        WORD count = 0;
        for (const void *key = NextLookupName(base, nullptr, &count); key; key = NextLookupName(base, key, &count)) {
            std::string rendered;
            WORD seen = 0;
            for (const void *m = NextLookupMatch(base, key, nullptr); m; m = NextLookupMatch(base, key, m), seen++) {
                char value[256];
                if (seen) rendered += ",";
                for (WORD i = 0; i < itemCount; i++) {
                    GetLookupItemText(m, i, 0, value, sizeof value);
                    rendered += (i ? "|" : "") + std::string(value);
                }
            }
            EXPECT_EQ(count, seen) << "matches promised and given differ";
            out.push_back(rendered);
        }
        UnlockMemory(result);
        FreeMemory(result);
        return 0;
    }
    static std::string Id(CVNOTEID id) { return std::to_string(id); }
};
CVNOTEID LookupTest::berg, LookupTest::bergTech, LookupTest::mueller, LookupTest::quote, LookupTest::group1,
    LookupTest::group2;

TEST_F(LookupTest, KeysMatchEveryNameFormWithoutRegardToCase) {
    struct Case {
        const char *key;
        std::string expected; // note ids joined by ","
    } cases[] = {
        {"CN=Anna Berg/OU=Sales/O=Acme", Id(berg)},
        {"anna berg/sales/acme", Id(berg)},
        {"ANNA BERG", Id(berg) + "," + Id(bergTech)}, // common name, stable order
        {"aberg", Id(berg)},
        {"berg", Id(berg) + "," + Id(bergTech)},
        {"Anna.Berg@acme.example", Id(berg)},
        {"J\xC3\x96RG M\xC3\x9C" "LLER", Id(mueller)}, // upper-case umlauts
        {"m\xC3\xBCller", Id(mueller)},
        {"Sean O'Neil \"Jr\"", Id(quote)},
        {"O'Neil \"Jr\"' OR '1'='1", ""},
        {"Anna", ""},
        {"nobody", ""},
    };
    for (const Case &c : cases) {
        std::vector<std::string> out;
        ASSERT_EQ(0, Find("($Users)", std::string(c.key) + '\0', 1, std::string("$$NoteID") + '\0', 1, out)) << c.key;
        ASSERT_EQ(1u, out.size()) << c.key;
        EXPECT_EQ(c.expected, out[0]) << c.key;
    }
}

// Greek has two small sigmas (final and other) and one capital: a name
// written in capitals is the same name as in small letters.
TEST_F(LookupTest, KeysMatchWithoutRegardToCaseInEveryScript) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    CVNOTEID greek = AddDocument(db.h, {"Form", "Person", "FullName", "CN=Νίκος Παπάς/O=Acme", "ShortName",
                                        "νίκος", "LastName", "Παπάς"});
    const char *keys[] = {"ΝΊΚΟΣ ΠΑΠΆΣ/ACME", "ΝΊΚΟΣ ΠΑΠΆΣ", "ΝΊΚΟΣ", "ΠΑΠΆΣ", "νίκοσ"};
    for (const char *key : keys) {
        std::vector<std::string> out;
        ASSERT_EQ(0, Find("($Users)", std::string(key) + '\0', 1, std::string("$$NoteID") + '\0', 1, out)) << key;
        ASSERT_EQ(1u, out.size()) << key;
        EXPECT_EQ(Id(greek), out[0]) << key;
    }
    EXPECT_EQ(0, DeleteDocument(db.h, greek, 0));
}

TEST_F(LookupTest, SeveralKeysInRequestOrderWithItemsByIndex) {
    std::vector<std::string> out;
    std::string keys("nobody\0aberg\0\0Berg\0", 19);
    std::string items("NetUserName\0FirstName\0LastName\0$$NoteID\0FullName\0", 50);
    ASSERT_EQ(0, Find("$Users", keys, 4, items, 5, out));
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ("", out[0]);
    EXPECT_EQ("aberg|Anna|Berg|" + Id(berg) + "|CN=Anna Berg/OU=Sales/O=Acme", out[1]);
    EXPECT_EQ("", out[2]); // the empty key without the all-entries flag
    EXPECT_EQ("aberg|Anna|Berg|" + Id(berg) + "|CN=Anna Berg/OU=Sales/O=Acme,|Anna|Berg|" + Id(bergTech) +
                  "|CN=Anna Berg/OU=Tech/O=Acme",
              out[3]);

    // Further values of a list item by value index; past the end is empty.
    CVHANDLE result = 0;
    ASSERT_EQ(0, LookupNames(nullptr, 0, "($Users)", 1, "aberg", 1, "FullName", &result));
    const void *base = LockMemory(result);
    const void *m = NextLookupMatch(base, NextLookupName(base, nullptr, nullptr), nullptr);
    char value[8];
    EXPECT_EQ(7, GetLookupItemText(m, 0, 1, value, sizeof value)); // "Anna Berg" cut to 7
    EXPECT_STREQ("Anna Be", value);
    EXPECT_EQ(0, GetLookupItemText(m, 0, 2, value, sizeof value));
    EXPECT_EQ(0, GetLookupItemText(m, 1, 0, value, sizeof value)); // no such item index
    EXPECT_EQ(nullptr, NextLookupMatch(base, NextLookupName(base, nullptr, nullptr), m));
    UnlockMemory(result);
    FreeMemory(result);
}

TEST_F(LookupTest, AllEntriesListsEveryDocumentOfTheView) {
    std::vector<std::string> out;
    for (WORD flags : {WORD(1), WORD(257)}) {
        ASSERT_EQ(0, Find("($RegisterGroups)", std::string(1, '\0'), 1, std::string("ListName") + '\0', 1, out, flags));
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ("LocalDomainServers,OtherDomainServers,Sales,sales", out[0]) << flags;
    }
    ASSERT_EQ(0, Find("$Certifiers", std::string(1, '\0'), 1, std::string("CertificateType\0IssuedTo\0", 25), 2, out,
                      257));
    EXPECT_EQ("0|O=Acme", out[0]);
    ASSERT_EQ(0, Find("($RegisterGroups)", std::string("SALES") + '\0', 1, std::string("$$NoteID") + '\0', 1, out));
    EXPECT_EQ(Id(group1) + "," + Id(group2), out[0]);
}

TEST_F(LookupTest, AllEntriesGoOnAfterTheNoteIdentifierGiven) {
    std::vector<std::string> out;
    const WORD paged = CV_LOOKUP_ALL_ENTRIES | CV_LOOKUP_AFTER_NOTE;
    const std::string noteId = std::string("$$NoteID") + '\0';
    std::string keys = std::string(1, '\0') + Id(berg) + '\0' + Id(mueller) + '\0' + Id(quote) + '\0';
    std::vector<std::string> every;
    ASSERT_EQ(0, Find("($Users)", std::string(1, '\0'), 1, noteId, 1, every, CV_LOOKUP_ALL_ENTRIES));
    ASSERT_EQ(0, Find("($Users)", keys, 4, noteId, 1, out, paged));
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ(every[0], out[0]) << "from the start";
    EXPECT_EQ(Id(bergTech) + "," + Id(mueller) + "," + Id(quote), out[1]);
    EXPECT_EQ(Id(quote), out[2]);
    EXPECT_EQ("", out[3]) << "nothing after the last";
    // Without the flag a note identifier is an ordinary key.
    ASSERT_EQ(0, Find("($Users)", Id(berg) + '\0', 1, noteId, 1, out, CV_LOOKUP_ALL_ENTRIES));
    EXPECT_EQ("", out[0]);
}

TEST_F(LookupTest, FailuresReturnAStatusAndNoResult) {
    CVHANDLE result = 99;
    EXPECT_EQ(CVERR_UNKNOWN_VIEW, LookupNames(nullptr, 0, "($People)", 1, "x", 1, "$$NoteID", &result));
    EXPECT_EQ(0u, result);
    EXPECT_EQ(CVERR_NOT_A_SERVER, LookupNames("Srv9/Acme", 0, "($Users)", 1, "x", 1, "$$NoteID", &result));
    SetAllocationFailure(1);
    EXPECT_EQ(CVERR_NO_MEMORY, LookupNames(nullptr, 0, "($Users)", 1, "aberg", 1, "$$NoteID", &result));
    EXPECT_EQ(0u, result);
    // Walking calls refuse what is no lookup result.
    char junk[64] = {0};
    WORD count = 5;
    EXPECT_EQ(nullptr, NextLookupName(junk, nullptr, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, NextLookupName(nullptr, nullptr, nullptr));
}

// Whoever looks is checked at each lookup, also when the one before opened
// the directory for another identity or before the access list changed.
TEST_F(LookupTest, EachLookupChecksTheAccessOfWhoeverLooks) {
    const char outsider[] = "CN=\xC5\x81ukasz Wi\xC5\x9Bniewski/O=Acme";
    std::string outsiderId = MakePersonId("outsider.id", outsider, "o");
    auto setOutsider = [&](WORD level) {
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
        ASSERT_EQ(0, SetAccessEntry(db.h, outsider, level, 0));
    };
    setOutsider(CV_ACCESS_NONE);
    struct Step {
        const char *who; // "admin" or "outsider"
        WORD outsiderLevel;
        CVSTATUS expected;
    } steps[] = {
        {"admin", CV_ACCESS_NONE, 0},
        {"outsider", CV_ACCESS_NONE, CVERR_NO_ACCESS},
        {"admin", CV_ACCESS_NONE, 0},
        {"outsider", CV_ACCESS_READER, 0},
        {"outsider", CV_ACCESS_NONE, CVERR_NO_ACCESS},
    };
    WORD level = CV_ACCESS_NONE;
    for (const Step &step : steps) {
        ForgetActiveIdentity();
        if (step.outsiderLevel != level) {
            setOutsider(step.outsiderLevel);
            level = step.outsiderLevel;
        }
        if (strcmp(step.who, "outsider") == 0) {
            ASSERT_EQ(0, UseIdentity(outsiderId, "o"));
        }
        std::vector<std::string> out;
        EXPECT_EQ(step.expected, Find("($Users)", std::string("aberg") + '\0', 1, std::string("$$NoteID") + '\0', 1, out))
            << step.who << " with the outsider at level " << step.outsiderLevel;
        if (step.expected == 0 && out.size() == 1) {
            EXPECT_EQ(Id(berg), out[0]) << step.who;
        }
    }
    ForgetActiveIdentity();
    setOutsider(CV_ACCESS_NONE);
}

// A lookup leaves the directory file free for others to rename, delete or
// replace: the first after a pause at once, one of a run of lookups soon
// after, and any at once when the client is terminated.
TEST_F(LookupTest, ALookupLeavesTheDirectoryFileFree) {
    const std::wstring names = Wide(data + "names.vdb"), moved = Wide(data + "names-moved.vdb");
    auto lookup = [&] {
        std::vector<std::string> out;
        ASSERT_EQ(0, Find("($Users)", std::string("jmueller") + '\0', 1, std::string("$$NoteID") + '\0', 1, out));
        EXPECT_EQ(Id(mueller), out[0]);
    };
    auto moveAwayAndBack = [&](DWORD patienceMs) {
        bool away = false;
        for (DWORD waited = 0; !(away = MoveFileExW(names.c_str(), moved.c_str(), 0) != FALSE) && waited < patienceMs;
             waited += 50)
            Sleep(50);
        EXPECT_TRUE(away) << "the directory file is still held, error " << GetLastError();
        if (away) {
            EXPECT_TRUE(MoveFileExW(moved.c_str(), names.c_str(), 0)) << GetLastError();
        }
    };
    TerminateClient(); // ends the lookups of the tests before: the next is the first after a pause
    ASSERT_EQ(0, InitializeClient());
    lookup();
    moveAwayAndBack(0);
    lookup();
    lookup();
    moveAwayAndBack(10000);
    lookup();
    TerminateClient();
    moveAwayAndBack(0);
    ASSERT_EQ(0, InitializeClient());
    lookup();
}

// After a run of lookups and a pause, the next lookup reads alone and the
// connection kept for the lookups to come is opened after it returns:
// ending the client leaves the file free at once wherever that open is,
// not begun, under way or done.
TEST_F(LookupTest, EndingTheClientAfterARunAndAPauseLeavesTheDirectoryFileFree) {
    const std::wstring names = Wide(data + "names.vdb"), moved = Wide(data + "names-moved.vdb");
    auto lookup = [&](const char *key, CVNOTEID expected) {
        std::vector<std::string> out;
        ASSERT_EQ(0, Find("($Users)", std::string(key) + '\0', 1, std::string("$$NoteID") + '\0', 1, out));
        EXPECT_EQ(Id(expected), out[0]) << key;
    };
    const char *const afterwards[] = {"nothing", "another lookup", "a wait"};
    for (const char *then : afterwards) {
        TerminateClient();
        ASSERT_EQ(0, InitializeClient());
        lookup("jmueller", mueller);
        lookup("M\xC3\xBCller", mueller);
        Sleep(300); // longer than a lookup's connection is kept
        lookup("aberg", berg);
        if (strcmp(then, "another lookup") == 0) lookup("J\xC3\xB6rg M\xC3\xBCller", mueller);
        if (strcmp(then, "a wait") == 0) Sleep(20);
        TerminateClient();
        bool away = MoveFileExW(names.c_str(), moved.c_str(), 0) != FALSE;
        EXPECT_TRUE(away) << "after " << then << ": the directory file is still held, error " << GetLastError();
        if (away) {
            EXPECT_TRUE(MoveFileExW(moved.c_str(), names.c_str(), 0)) << GetLastError();
        }
        ASSERT_EQ(0, InitializeClient());
    }
    lookup("jmueller", mueller);
}

// The first lookup after a pause, which reads the directory alone, reads a
// log that is missing or empty without making or changing it.
TEST_F(LookupTest, ALookupAloneLeavesAMissingOrEmptyLogAsItWas) {
    const std::wstring log = Wide(data + "names.vdb-wal");
    for (bool empty : {false, true}) {
        TerminateClient(); // the next lookup is the first after a pause
        sqlite3 *last = nullptr; // the last connection to close moves the log into the file and removes it
        ASSERT_EQ(SQLITE_OK, sqlite3_open((data + "names.vdb").c_str(), &last));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(last, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr));
        sqlite3_close(last);
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
        if (empty) {
            HANDLE made = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, made);
            CloseHandle(made);
        }
        ASSERT_EQ(0, InitializeClient());
        std::vector<std::string> out;
        ASSERT_EQ(0, Find("($Users)", std::string("M\xC3\xBCller") + '\0', 1, std::string("$$NoteID") + '\0', 1, out));
        EXPECT_EQ(Id(mueller), out[0]) << "empty log " << empty;
        WIN32_FILE_ATTRIBUTE_DATA after;
        bool there = GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &after) != FALSE;
        EXPECT_EQ(empty, there) << "empty log " << empty;
        if (there) {
            EXPECT_EQ(0u, after.nFileSizeLow);
        }
    }
}

ToolRun RunWriter(const std::string &arguments) {
    StartedProgram program = StartProgram("store_writer.exe " + arguments);
    return FinishProgram(program);
}

std::string Hex(const std::string &text) {
    std::string out;
    char pair[3];
    for (unsigned char c : text) {
        snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

// What another process commits is seen by the next lookup, with the
// directory held open by the looking thread (read through one kept
// snapshot) and without.
TEST_F(LookupTest, LookupsSeeWhatAnotherProcessCommittedAtOnce) {
    struct Case {
        const char *fullName, *shortName, *key;
    } cases[] = {
        {"CN=Zofia \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87/O=Acme", "zzolc", "zofia \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {"CN=J\xC3\xBCrgen Stra\xC3\x9F" "e/O=Acme", "jstrasse", "J\xC3\x9CRGEN STRA\xC3\x9F" "E"},
        {"CN=\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E/O=Acme", "tyamada", "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E"},
        {"CN=\xD8\xB3\xD8\xA7\xD8\xB1\xD8\xA9/O=Acme", "sara", "\xD8\xB3\xD8\xA7\xD8\xB1\xD8\xA9"},
    };
    for (bool held : {true, false}) {
        DbCloser db;
        if (held) {
            ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
        }
        for (const Case &c : cases) {
            std::vector<std::string> out;
            const std::string key = std::string(c.key) + '\0', items = std::string("ShortName") + '\0';
            ASSERT_EQ(0, Find("($Users)", key, 1, items, 1, out));
            EXPECT_EQ("", out[0]) << c.shortName << " before";
            ToolRun added = RunWriter("add " + Hex(c.fullName) + " " + Hex(c.shortName));
            ASSERT_EQ(0u, added.exitCode) << added.out;
            ASSERT_EQ(0, Find("($Users)", key, 1, items, 1, out));
            EXPECT_EQ(c.shortName, out[0]) << c.shortName << " added, held " << held;
            ToolRun deleted = RunWriter("delete " + Hex(c.shortName));
            ASSERT_EQ(0u, deleted.exitCode) << deleted.out;
            ASSERT_EQ(0, Find("($Users)", key, 1, items, 1, out));
            EXPECT_EQ("", out[0]) << c.shortName << " deleted, held " << held;
        }
    }
}

// Commits still in the directory's log are seen by a lookup beside another
// connection that has the file open, and by one alone, the first after a
// pause, once that connection is closed and left the log as it was.
TEST_F(LookupTest, LookupsAloneOrBesideAnotherConnectionSeeCommitsInTheLog) {
    const char *fullName = "CN=Wanda Nowak-\xC5\x9Awi\xC4\x85tek/O=Acme", *shortName = "wnowak";
    const std::string key = std::string("wanda nowak-\xC5\x9Bwi\xC4\x85tek") + '\0', items = std::string("ShortName") + '\0';
    struct Step {
        std::string writer;
        const char *expected;
    } steps[] = {{"add " + Hex(fullName) + " " + Hex(shortName), shortName}, {"delete " + Hex(shortName), ""}};
    for (const Step &step : steps) {
        sqlite3 *other = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((data + "names.vdb").c_str(), &other));
        sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // Open from its first read on, so the writer's close leaves its commit in the log.
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(other, "SELECT count(*) FROM notes", nullptr, nullptr, nullptr));
        ToolRun written = RunWriter(step.writer);
        ASSERT_EQ(0u, written.exitCode) << written.out;
        std::vector<std::string> out;
        EXPECT_EQ(0, Find("($Users)", key, 1, items, 1, out));
        EXPECT_EQ(step.expected, out.empty() ? "?" : out[0]) << step.writer << ", beside";
        sqlite3 *later = nullptr; // one more reader is not kept waiting by what that lookup left
        ASSERT_EQ(SQLITE_OK, sqlite3_open((data + "names.vdb").c_str(), &later));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(later, "SELECT count(*) FROM notes", nullptr, nullptr, nullptr));
        sqlite3_close(later);
        sqlite3_close(other);
        TerminateClient(); // closes the connection that lookup kept
        ASSERT_EQ(0, InitializeClient());
        WIN32_FILE_ATTRIBUTE_DATA log;
        ASSERT_TRUE(GetFileAttributesExW(Wide(data + "names.vdb-wal").c_str(), GetFileExInfoStandard, &log));
        EXPECT_NE(0u, log.nFileSizeLow) << "the commit is in the log";
        EXPECT_EQ(0, Find("($Users)", key, 1, items, 1, out));
        EXPECT_EQ(step.expected, out.empty() ? "?" : out[0]) << step.writer << ", alone";
    }
}

DWORD WINAPI CloseAfterAMoment(void *file) {
    Sleep(50);
    CloseHandle((HANDLE)file);
    return 0;
}

// While another handle has the directory open for reading or writing, a
// lookup that would read it alone reads beside it; while one holds it
// unshared for a moment, as such a lookup does, a lookup and a write wait
// until it is free instead of failing or opening it only for reading.
TEST_F(LookupTest, LookupsAndWritesGetOnWithOtherHandlesOfTheDirectory) {
    struct Holder {
        const char *what;
        DWORD access, share;
        bool momentary;
    } holders[] = {
        {"a reader beside", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a writer beside", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"an unshared hold", GENERIC_READ | GENERIC_WRITE, 0, true},
    };
    const std::wstring names = Wide(data + "names.vdb");
    for (const Holder &h : holders) {
        for (bool write : {false, true}) {
            TerminateClient(); // the lookup is the first after a pause
            ASSERT_EQ(0, InitializeClient());
            HANDLE held = CreateFileW(names.c_str(), h.access, h.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held) << h.what;
            HANDLE release = h.momentary ? CreateThread(nullptr, 0, CloseAfterAMoment, held, 0, nullptr) : nullptr;
            if (write) {
                DbCloser db;
                EXPECT_EQ(0, OpenDatabase("names.vdb", &db.h)) << h.what;
                CVNOTEID added = db.h ? AddDocument(db.h, {"Form", "Person", "FullName",
                                                           "CN=\xD9\x84\xD9\x8A\xD9\x84\xD9\x89 \xD8\xAD\xD8\xAF\xD8\xA7\xD8\xAF/O=Acme",
                                                           "ShortName", "lhaddad"})
                                      : 0;
                EXPECT_NE(0u, added) << h.what;
                if (added) {
                    EXPECT_EQ(0, DeleteDocument(db.h, added, 0)) << h.what;
                }
            } else {
                std::vector<std::string> out;
                EXPECT_EQ(0, Find("($Users)", std::string("jmueller") + '\0', 1, std::string("$$NoteID") + '\0', 1, out))
                    << h.what;
                EXPECT_EQ(Id(mueller), out.empty() ? "?" : out[0]) << h.what;
            }
            if (release) {
                WaitForSingleObject(release, INFINITE);
                CloseHandle(release);
            } else {
                CloseHandle(held);
            }
        }
    }
}

// One lookup of jmueller on a thread of its own: its status and matches.
struct ThreadLookup {
    CVSTATUS status = 0xFFFF;
    WORD matches = 0;
};

DWORD WINAPI LookOnAThread(void *into) {
    ThreadLookup *look = (ThreadLookup *)into;
    CVHANDLE result = 0;
    look->status = LookupNames(nullptr, 0, "($Users)", 1, "jmueller", 1, "$$NoteID", &result);
    if (look->status == 0) {
        NextLookupName(LockMemory(result), nullptr, &look->matches);
        UnlockMemory(result);
        FreeMemory(result);
    }
    return 0;
}

// A lookup that reads beside another handle of the directory file waits,
// as Windows has every handle wait, while that handle holds a lock a
// writer takes: the byte that stops new readers, or the readers' range.
TEST_F(LookupTest, ALookupBesideAnotherHandleWaitsForTheWritersLocks) {
    const DWORD pendingByte = 0x40000000;
    struct Lock {
        const char *what;
        DWORD offset, bytes;
    } locks[] = {
        {"the byte that stops new readers", pendingByte, 1},
        {"the readers' range", pendingByte + 2, 510},
    };
    const std::wstring names = Wide(data + "names.vdb");
    for (const Lock &lock : locks) {
        TerminateClient(); // the lookup is the first after a pause, and would read alone
        ASSERT_EQ(0, InitializeClient());
        HANDLE writer = CreateFileW(names.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writer) << lock.what;
        OVERLAPPED at = {};
        at.Offset = lock.offset;
        ASSERT_TRUE(LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, lock.bytes, 0, &at))
            << lock.what;
        ThreadLookup look;
        HANDLE thread = CreateThread(nullptr, 0, LookOnAThread, &look, 0, nullptr);
        EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(thread, 200)) << "a lookup went past " << lock.what;
        EXPECT_TRUE(UnlockFileEx(writer, 0, lock.bytes, 0, &at)) << lock.what;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(writer);
        EXPECT_EQ(0, look.status) << lock.what;
        EXPECT_EQ(1, look.matches) << lock.what;
    }
}

// Other processes open the directory while lookups here read it alone,
// each the first after a pause: a writer that opens it for every person it
// writes, and a reader whose every lookup is the first of its client. None
// of them fails, and nothing written is lost.
TEST_F(LookupTest, OthersOpeningTheDirectoryDuringLookupsAloneNeitherFailNorLoseWrites) {
    const unsigned count = 40;
    const char *common = "Ma\xC5\x82gorzata Wi\xC5\x9Bniewska", *shortPrefix = "mwisniewska";
    StartedProgram writer = StartProgram("store_writer.exe add-each " + Hex(common) + " " + Hex(shortPrefix) + " " +
                                         std::to_string(count));
    StartedProgram reader = StartProgram("store_writer.exe look " + Hex("jmueller") + " " + std::to_string(count));
    ASSERT_TRUE(writer.process && reader.process);
    unsigned looked = 0;
    while (WaitForSingleObject(writer.process, 0) == WAIT_TIMEOUT || WaitForSingleObject(reader.process, 0) == WAIT_TIMEOUT) {
        TerminateClient();
        ASSERT_EQ(0, InitializeClient());
        std::vector<std::string> out;
        ASSERT_EQ(0, Find("($Users)", std::string("J\xC3\xB6rg M\xC3\xBCller") + '\0', 1, std::string("$$NoteID") + '\0', 1,
                          out)) << "lookup " << looked;
        ASSERT_EQ(Id(mueller), out[0]) << "lookup " << looked;
        looked++;
    }
    ToolRun wrote = FinishProgram(writer), read = FinishProgram(reader);
    EXPECT_EQ(0u, wrote.exitCode) << wrote.out;
    EXPECT_EQ(0u, read.exitCode) << read.out;
    std::string keys;
    for (unsigned i = 1; i <= count; i++) keys += shortPrefix + std::to_string(i) + '\0';
    std::vector<std::string> out;
    ASSERT_EQ(0, Find("($Users)", keys, (WORD)count, std::string("$$NoteID") + '\0', 1, out));
    ASSERT_EQ(count, out.size());
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    for (unsigned i = 0; i < count; i++) {
        EXPECT_NE("", out[i]) << shortPrefix << i + 1 << " is lost";
        if (!out[i].empty()) {
            EXPECT_EQ(0, DeleteDocument(db.h, (CVNOTEID)std::stoul(out[i]), 0));
        }
    }
}

TEST_F(LookupTest, WritesAfterLookupsOfAHeldDirectoryDoNotKeepItsLogGrowing) {
    DbCloser db;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    std::vector<std::string> out;
    ASSERT_EQ(0, Find("($Users)", std::string("Anna Berg") + '\0', 1, std::string("ShortName") + '\0', 1, out));
    EXPECT_LT(LogSizeAfterLargeWrites(db.h, data + "names.vdb-wal"), 6u << 20);
    ASSERT_EQ(0, Find("($Users)", std::string("Anna Berg") + '\0', 1, std::string("ShortName") + '\0', 1, out));
    EXPECT_EQ("aberg,aberg2", out[0]);
}

} // namespace
