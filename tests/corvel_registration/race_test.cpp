// Two processes at once: registering the same people registers each
// exactly once; creating the same databases makes each once and whole.
#include "child_process_fixture.h"

namespace {

// Starts two child processes on the same work and checks from their printed statuses that one
// succeeded and the other was told the thing exists. Both children are started before either is
// waited for, since otherwise they would run one after the other. The directory or the databases
// are then inspected from this process, and Check looks over the result at the end.
TEST_F(ChildProcessTest, TwoProcessesRegisteringTheSameUsersRegisterEachOnce) {
    std::vector<User> all(std::begin(kUsers), std::end(kUsers));
    std::string users = UsersFile(all, "all.txt");
    StartedProgram first = StartChild(users, "now", nullptr), second = StartChild(users, "now", nullptr);
    ToolRun a = FinishProgram(first), b = FinishProgram(second);
    ASSERT_EQ(0u, a.exitCode) << a.out;
    ASSERT_EQ(0u, b.exitCode) << b.out;
    std::map<std::string, unsigned> fromA = Statuses(a.out), fromB = Statuses(b.out);
    for (const User &u : all) {
        SCOPED_TRACE(u.shortName);
        unsigned sa = fromA[u.shortName], sb = fromB[u.shortName];
        // Exactly one of the two may report 0; the loop below allows the other nothing but
        // CVERR_USER_EXISTS.
        EXPECT_TRUE((sa == 0) != (sb == 0)) << "statuses " << sa << " and " << sb;
        for (unsigned s : {sa, sb}) EXPECT_TRUE(s == 0 || s == CVERR_USER_EXISTS) << s;
        EXPECT_EQ(1u, Find("($Users)", u.shortName).size());
        EXPECT_EQ(1u, Find("($Users)", (std::string(u.first) + " " + u.last).c_str()).size());
    }
    ToolRun check = Check();
    EXPECT_EQ(0u, check.exitCode) << check.out;
}

TEST_F(ChildProcessTest, TwoProcessesCreatingTheSameDatabasesMakeEachOnceAndWhole) {
    const int kDatabases = 20;
    // Both wait for one signal, so that they create the same files at the same moments.
    char event[64];
    snprintf(event, sizeof event, "CorvelCreateRace%lu", GetCurrentProcessId());
    // A manual-reset event lets one SetEvent release both children. Event and semaphore must exist
    // before the children start, because these open them by name and do not create them.
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, event);
    HANDLE ready = CreateSemaphoreA(nullptr, 0, 2, (std::string(event) + "Ready").c_str());
    std::string command = "corvel_register_child.exe --create 20 " + std::string(event);
    StartedProgram first = StartProgram(command), second = StartProgram(command);
    // Each child releases the semaphore once, so two waits mean both have got that far.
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
        // A name missing from the output becomes 0xFFFF, because the map's default of 0 would read
        // as success.
        unsigned sa = fromA.count(name) ? fromA[name] : 0xFFFF, sb = fromB.count(name) ? fromB[name] : 0xFFFF;
        EXPECT_TRUE((sa == 0 && sb == CVERR_FILE_EXISTS) || (sa == CVERR_FILE_EXISTS && sb == 0))
            << "statuses " << sa << " and " << sb;
        EXPECT_EQ(0u, openedA[name] | openedB[name]) << "the one that found it made could not open it";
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
