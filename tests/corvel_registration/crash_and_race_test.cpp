// Registration as all or nothing: a registering process killed at any step
// leaves nothing a later reader sees as half done once the directory is
// opened again, and two processes registering the same people register each
// exactly once.
#include "registration_fixture.h"
#include "tool_run.h"
#include "wide_text.h"
#include <map>
#include <stdio.h>

namespace {

// The exit code of a process the library stopped at CORVEL_TEST_STOP_AT.
const DWORD kStoppedAtStep = 86;

// shortName is the key the tests use to match a child's output line to a person, so it must be
// unique, free of spaces and at most 63 bytes long for Statuses to read it back.
struct User {
    const char *last, *first, *shortName;
};

// Names in several scripts; the short names make the file names.
const User kUsers[] = {
    {"Żółkiewska", "Łucja", "lzolk"},    {"Wiśniewski", "Bartłomiej", "bwisn"}, {"Müller-Weiß", "Jörg", "jmuel"},
    {"Schröder", "Käthe", "kschr"},      {"山田", "太郎", "tyama"},            {"佐藤", "花子", "hsato"},
    {"العلي", "محمد", "malal"},          {"حداد", "فاطمة", "fhadd"},           {"Grzegorczyk", "Ścibor", "sgrze"},
    {"Öztürk", "Ümit", "uoztu"},         {"鈴木", "一郎", "isuzu"},            {"الخطيب", "ليلى", "lkhat"},
    {"Kowalczyk", "Zdzisław", "zkowa"},  {"Große", "Björn", "bgros"},          {"高橋", "美咲", "mtaka"},
    {"منصور", "يوسف", "ymans"},          {"Dąbrowska", "Jadwiga", "jdabr"},    {"Weißmüller", "Jürgen", "jweis"},
    {"田中", "健", "ktana"},              {"الحسن", "عمر", "ohass"},            {"Sęk", "Michał", "msek"},
    {"Fröhlich", "Günter", "gfroh"},     {"伊藤", "さくら", "sitou"},          {"ناصر", "سارة", "snass"},
};

// Adds to the registration fixture what is needed to run corvel_register_child as a separate
// process, to read the statuses it prints, and to run the consistency check on the data directory.
class CrashAndRaceTest : public RegistrationTest {
  protected:
    // Writes one line per user, with last name, first name and short name separated by tabs, and
    // returns the full path for the child's command line. An existing file is replaced, so the
    // same name can be used again in a loop.
    std::string UsersFile(const std::vector<User> &users, const char *name) {
        std::string path = folder + name, text;
        for (const User &u : users) text += std::string(u.last) + "\t" + u.first + "\t" + u.shortName + "\n";
        HANDLE f = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(f, text.data(), (DWORD)text.size(), &put, nullptr);
        // The file was opened with share mode 0, so it must be closed before a child process can
        // read it.
        CloseHandle(f);
        return path;
    }
    // Returns without waiting for the child, which lets a test have two running at once. A null
    // stopAt leaves the variable out of env, and the child is then not asked to stop at a step.
    StartedProgram StartChild(const std::string &users, const char *mode, const char *stopAt) {
        std::vector<std::pair<const char *, const char *>> env;
        if (stopAt) env.push_back({"CORVEL_TEST_STOP_AT", stopAt});
        return StartProgram("corvel_register_child.exe \"" + users + "\" " + mode, env);
    }
    ToolRun RunChild(const std::string &users, const char *mode, const char *stopAt = nullptr) {
        StartedProgram child = StartChild(users, mode, stopAt);
        return FinishProgram(child);
    }
    // data ends in a backslash. It is cut off because a backslash right before the closing quote
    // would escape that quote when the command line is split into arguments.
    ToolRun Check() { return RunTool("check \"" + data.substr(0, data.size() - 1) + "\""); }
    // What opening the directory again does: any open of it by the library.
    void Reopen() {
        DbCloser names;
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
    }
    // "name status" of each line a child printed (column 1 or, with second, column 2).
    static std::map<std::string, unsigned> Statuses(const std::string &out, bool second = false) {
        // Lines with too few columns are skipped, so other output from the child does no harm, and
        // a repeated name keeps its last status. From "race1.vdb 0 5" the default gives 0 and
        // second gives 5.
        std::map<std::string, unsigned> statuses;
        for (size_t at = 0; at < out.size();) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            char name[64];
            unsigned status[2] = {0, 0};
            // The width 63 leaves room for the terminator in name[64]. The result counts the
            // fields read, so a status column that is absent is noticed instead of being taken as
            // 0.
            int n = sscanf(out.substr(at, end - at).c_str(), "%63s %u %u", name, &status[0], &status[1]);
            if (n >= (second ? 3 : 2)) statuses[name] = status[second ? 1 : 0];
            at = end + 1;
        }
        return statuses;
    }
};

TEST_F(CrashAndRaceTest, KilledAtAnyStepLeavesNothingHalfDoneAndTheRetryRegisters) {
    const struct {
        const char *step, *mode;
        bool leftovers; // what the kill leaves, before the directory is opened again
    } cases[] = {
        {"after-reserve", "now", true},
        {"id-written", "now", true},
        {"after-id", "now", true},
        {"after-certlog", "now", true},
        {"after-groups", "now", true},
        {"mail-built", "now", true},
        {"after-mail", "now", true},
        {"before-person-commit", "now", true},
        {"after-person", "now", false}, // she was registered whole
        {"id-written", "later", true},
        {"after-mail", "later", true},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    // One process per step, each registering its own user; each next one
    // opens the directory again and so takes back what the one before left.
    std::vector<User> now, later;
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(std::string(cases[i].step) + " " + cases[i].mode);
        // The std::string makes this a comparison of contents; two const char pointers would be
        // compared by address.
        bool isLater = cases[i].mode == std::string("later");
        (isLater ? later : now).push_back(kUsers[i]);
        ToolRun run = RunChild(UsersFile({kUsers[i]}, "one.txt"), cases[i].mode, cases[i].step);
        EXPECT_EQ(kStoppedAtStep, run.exitCode) << run.out;
        // The check has to come before the directory is opened again, since opening it takes back
        // the leftovers this looks for. Exit code 1 means that problems were found.
        ToolRun before = Check();
        EXPECT_EQ(cases[i].leftovers ? 1u : 0u, before.exitCode) << before.out;
    }

    // Each child took back what the one before it left, but no child follows the last case, so
    // this open has to do it.
    Reopen();
    ToolRun after = Check();
    EXPECT_EQ(0u, after.exitCode) << after.out;
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(cases[i].leftovers ? 0u : 1u, Find("($Users)", kUsers[i].shortName).size()) << cases[i].step;

    // The retry registers everyone taken back and finds the one registered whole.
    std::map<std::string, unsigned> retried = Statuses(RunChild(UsersFile(now, "now.txt"), "now").out);
    // insert does not overwrite, but the two lists share no user, so nothing is lost: each case
    // put its user in either now or later.
    for (auto &s : Statuses(RunChild(UsersFile(later, "later.txt"), "later").out)) retried.insert(s);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(std::string(cases[i].step) + " " + cases[i].mode);
        EXPECT_EQ(cases[i].leftovers ? 0u : (unsigned)CVERR_USER_EXISTS, retried[kUsers[i].shortName]);
        EXPECT_EQ(1u, Find("($Users)", kUsers[i].shortName).size());
    }
    std::vector<CVNOTEID> sales = Find("($RegisterGroups)", "Sales");
    ASSERT_EQ(1u, sales.size());
    DbCloser names;
    NoteCloser group;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
    ASSERT_EQ(0, OpenDocument(names.h, sales[0], 0, &group.h));
    // All 11 users are members by now: the one registered whole before the retry and the ten that
    // were taken back. A membership that survived its killed run and was added again would make
    // the count larger.
    EXPECT_EQ(n, GetTextListCount(group.h, "Members")) << "each person once in the group";
    ToolRun clean = Check();
    EXPECT_EQ(0u, clean.exitCode) << clean.out;
}

TEST_F(CrashAndRaceTest, TwoProcessesRegisteringTheSameUsersRegisterEachOnce) {
    std::vector<User> all(std::begin(kUsers), std::end(kUsers));
    std::string users = UsersFile(all, "all.txt");
    // Both children are started before either is waited for, so that their registrations overlap.
    StartedProgram first = StartChild(users, "now", nullptr), second = StartChild(users, "now", nullptr);
    ToolRun a = FinishProgram(first), b = FinishProgram(second);
    ASSERT_EQ(0u, a.exitCode) << a.out;
    ASSERT_EQ(0u, b.exitCode) << b.out;
    std::map<std::string, unsigned> fromA = Statuses(a.out), fromB = Statuses(b.out);
    for (const User &u : all) {
        SCOPED_TRACE(u.shortName);
        unsigned sa = fromA[u.shortName], sb = fromB[u.shortName];
        // Exactly one of the two must have succeeded. 0 and CVERR_USER_EXISTS pass, while two
        // zeros (registered twice) or two errors (registered by neither) fail.
        EXPECT_TRUE((sa == 0) != (sb == 0)) << "statuses " << sa << " and " << sb;
        for (unsigned s : {sa, sb}) EXPECT_TRUE(s == 0 || s == CVERR_USER_EXISTS) << s;
        EXPECT_EQ(1u, Find("($Users)", u.shortName).size());
        // The view is also searched by full name, first name before last, because a duplicate
        // could show under either key.
        EXPECT_EQ(1u, Find("($Users)", (std::string(u.first) + " " + u.last).c_str()).size());
    }
    ToolRun check = Check();
    EXPECT_EQ(0u, check.exitCode) << check.out;
}

TEST_F(CrashAndRaceTest, TwoProcessesCreatingTheSameDatabasesMakeEachOnceAndWhole) {
    // The command line below spells this count out as 20, so the two must change together.
    const int kDatabases = 20;
    // Both wait for one signal, so that they create the same files at the same moments.
    char event[64];
    // The process id keeps the event and semaphore names apart from those of another test run on
    // the same machine.
    snprintf(event, sizeof event, "CorvelCreateRace%lu", GetCurrentProcessId());
    // Manual reset (TRUE) lets one SetEvent release both children; an auto-reset event would let
    // just one through. It starts unsignalled, so a child that is early has to wait.
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, event);
    HANDLE ready = CreateSemaphoreA(nullptr, 0, 2, (std::string(event) + "Ready").c_str());
    std::string command = "corvel_register_child.exe --create 20 " + std::string(event);
    StartedProgram first = StartProgram(command), second = StartProgram(command);
    // Takes one count of the semaphore per child, waiting up to 20 seconds for each. A timeout is
    // recorded without ending the test, so SetEvent still runs and no child is left waiting for
    // it.
    for (int i = 0; i < 2; i++) EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 20000));
    SetEvent(start);
    ToolRun a = FinishProgram(first), b = FinishProgram(second);
    CloseHandle(ready);
    CloseHandle(start);
    ASSERT_EQ(0u, a.exitCode) << a.out;
    ASSERT_EQ(0u, b.exitCode) << b.out;
    std::map<std::string, unsigned> fromA = Statuses(a.out), fromB = Statuses(b.out);
    std::map<std::string, unsigned> openedA = Statuses(a.out, true), openedB = Statuses(b.out, true);
    for (int i = 1; i <= kDatabases; i++) {
        std::string name = "race" + std::to_string(i) + ".vdb";
        SCOPED_TRACE(name);
        // A name that a child never printed becomes 0xFFFF, which fails the test below. Plain
        // indexing would add it to the map as 0 and make it look like success.
        unsigned sa = fromA.count(name) ? fromA[name] : 0xFFFF, sb = fromB.count(name) ? fromB[name] : 0xFFFF;
        EXPECT_TRUE((sa == 0 && sb == CVERR_FILE_EXISTS) || (sa == CVERR_FILE_EXISTS && sb == 0))
            << "statuses " << sa << " and " << sb;
        // The second column is the status of opening the database, and the OR is 0 only if both
        // processes could open it, including the one that lost the race to create it.
        EXPECT_EQ(0u, openedA[name] | openedB[name]) << "the one that found it made could not open it";
        // Declared inside the loop, so each database is closed again before the next one and
        // before the final check.
        DbCloser db;
        EXPECT_EQ(0, OpenDatabase(name.c_str(), &db.h));
        WORD level = 0;
        GetDatabaseAccess(db.h, &level, nullptr);
        EXPECT_EQ(CV_ACCESS_MANAGER, level);
    }
    ToolRun check = Check();
    EXPECT_EQ(0u, check.exitCode) << check.out;
}

} // namespace
