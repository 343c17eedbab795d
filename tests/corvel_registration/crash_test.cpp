// Registration as all or nothing: a registering process killed at any step
// leaves nothing a later reader sees as half done once the directory is
// opened again; the check names what is left.
#include "child_process_fixture.h"
#include <string.h>

namespace {

TEST_F(ChildProcessTest, CheckNamesEachKindOfInconsistency) {
    ASSERT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW)) << detail;
    ToolRun clean = Check();
    ASSERT_EQ(0u, clean.exitCode) << clean.out;
    EXPECT_NE(std::string::npos, clean.out.find("is consistent")) << clean.out;

    // Persons written past the registration: a second Anna, and Bo without log entry or mail file.
    for (const char *full : {"CN=Anna Berg/O=Acme", "CN=Bo Lund/O=Acme"}) {
        DbCloser names;
        NoteCloser person;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
        ASSERT_EQ(0, CreateDocument(names.h, &person.h));
        SetTextItem(person.h, "Form", "Person", CV_TEXT_TERMINATED);
        SetTextItem(person.h, "FullName", full, CV_TEXT_TERMINATED);
        SetTextItem(person.h, "ShortName", strstr(full, "Bo") ? "blund" : "aberg", CV_TEXT_TERMINATED);
        SetTextItem(person.h, "MailSystem", "0", CV_TEXT_TERMINATED);
        SetTextItem(person.h, "MailFile", strstr(full, "Bo") ? "mail\\blund.vdb" : "mail\\aberg.vdb", CV_TEXT_TERMINATED);
        ASSERT_EQ(0, UpdateDocument(person.h, 0));
    }
    std::string ghost = data + "ids\\people\\ghost.id";
    CVIDCREATE id = {};
    id.path = ghost.c_str();
    id.kind = CV_ID_PERSON;
    id.ownerName = "CN=Nobody Here/O=Acme";
    id.issuerName = "O=Acme";
    id.password = kUserPassword;
    ASSERT_EQ(0, CreateIdFile(&id));
    // (A registration sweeps what no registration owns: this one comes first.)
    ToolRun killed = RunChild(UsersFile({kUsers[0]}, "one.txt"), "now", "after-reserve");
    ASSERT_EQ(kStoppedAtStep, killed.exitCode) << killed.out;
    for (const char *temp : {"~reg0001.id.new", "mail\\~new00000001.vdb"}) {
        HANDLE f = CreateFileW(Wide(data + temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f) << temp;
        CloseHandle(f);
    }

    ToolRun found = Check();
    EXPECT_EQ(1u, found.exitCode);
    const char *expected[] = {
        "The name anna berg/acme belongs to 2 persons",
        "The short name aberg belongs to 2 persons",
        "The person Bo Lund/Acme has no certification log entry",
        "The person Bo Lund/Acme has no mail file mail\\blund.vdb",
        "The ID file ids\\people\\ghost.id belongs to Nobody Here/Acme",
        "Temporary file ~reg0001.id.new",
        "Temporary file mail\\~new00000001.vdb",
        "The registration of Łucja Żółkiewska/Acme is unfinished",
        "8 problem(s)",
    };
    for (const char *e : expected) EXPECT_NE(std::string::npos, found.out.find(e)) << e << "\n" << found.out;
}

TEST_F(ChildProcessTest, ARegistrationRemovesWhatEndedProcessesLeftAndNothingElse) {
    ToolRun killed = RunChild("--create", "1", "database-built");
    ASSERT_EQ(kStoppedAtStep, killed.exitCode) << killed.out;
    char live[40];
    snprintf(live, sizeof live, "~new%08lx00000001.vdb", GetCurrentProcessId());
    for (const char *temp : {"~reg0123abcd.id", "~reg0123abcd.id.new", (const char *)live}) {
        HANDLE f = CreateFileW(Wide(data + temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f) << temp;
        CloseHandle(f);
    }
    ToolRun before = Check();
    EXPECT_EQ(1u, before.exitCode);
    EXPECT_NE(std::string::npos, before.out.find("4 problem(s)")) << before.out;

    ASSERT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW)) << detail;
    ToolRun after = Check();
    EXPECT_NE(std::string::npos, after.out.find("1 problem(s)")) << after.out;
    EXPECT_NE(std::string::npos, after.out.find(live)) << "the file of a process still running stays\n" << after.out;
}

// A run that holds the directory open meanwhile still takes back a
// registration that ended in another process once it needs that person's
// names or ID file: at the step after the ID was written, both are held.
TEST_F(ChildProcessTest, ARunRegistersAPersonWhoseRegistrationEndedElsewhereDuringIt) {
    const User anna = {"Berg", "Anna", "aberg"}, &lucja = kUsers[0];
    ASSERT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW)) << detail;
    ToolRun killed = RunChild(UsersFile({lucja}, "one.txt"), "now", "after-id");
    ASSERT_EQ(kStoppedAtStep, killed.exitCode) << killed.out;
    std::string mail = std::string("mail\\") + lucja.shortName + ".vdb";
    EXPECT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW, mail.c_str(), lucja.last,
                              lucja.first, lucja.shortName))
        << detail;
    EXPECT_STREQ("", detail);
    EXPECT_EQ(1u, Find("($Users)", lucja.shortName).size());
    EXPECT_EQ(1u, Find("($Users)", anna.shortName).size());
    ToolRun clean = Check();
    EXPECT_EQ(0u, clean.exitCode) << clean.out;
}

TEST_F(ChildProcessTest, KilledAtAnyStepLeavesNothingHalfDoneAndTheRetryRegisters) {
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
        bool isLater = cases[i].mode == std::string("later");
        (isLater ? later : now).push_back(kUsers[i]);
        ToolRun run = RunChild(UsersFile({kUsers[i]}, "one.txt"), cases[i].mode, cases[i].step);
        EXPECT_EQ(kStoppedAtStep, run.exitCode) << run.out;
        ToolRun before = Check();
        EXPECT_EQ(cases[i].leftovers ? 1u : 0u, before.exitCode) << before.out;
    }

    Reopen();
    ToolRun after = Check();
    EXPECT_EQ(0u, after.exitCode) << after.out;
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(cases[i].leftovers ? 0u : 1u, Find("($Users)", kUsers[i].shortName).size()) << cases[i].step;

    // The retry registers everyone taken back and finds the one registered whole.
    std::map<std::string, unsigned> retried = Statuses(RunChild(UsersFile(now, "now.txt"), "now").out);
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
    EXPECT_EQ(n, GetTextListCount(group.h, "Members")) << "each person once in the group";
    ToolRun clean = Check();
    EXPECT_EQ(0u, clean.exitCode) << clean.out;
}

// A lookup never reads what a killed registration left in the directory,
// also when it comes a moment after the lookup before it.
TEST_F(ChildProcessTest, ALookupTakesBackWhatAKilledRegistrationLeft) {
    const User &killed = kUsers[20];
    auto salesMembers = [] {
        std::string all;
        CVHANDLE result = 0;
        EXPECT_EQ(0, LookupNames("", 0, "($RegisterGroups)", 1, "Sales", 1, "Members", &result));
        const void *block = LockMemory(result);
        const void *key = NextLookupName(block, nullptr, nullptr);
        for (const void *m = NextLookupMatch(block, key, nullptr); m; m = NextLookupMatch(block, key, m)) {
            char member[256];
            for (WORD v = 0; GetLookupItemText(m, 0, v, member, sizeof member); v++) all += std::string(member) + "\n";
        }
        UnlockMemory(result);
        FreeMemory(result);
        return all;
    };
    StartedProgram child = StartChild(UsersFile({killed}, "killed.txt"), "now", "after-groups");
    while (WaitForSingleObject(child.process, 50) == WAIT_TIMEOUT) salesMembers();
    ToolRun run = FinishProgram(child);
    ASSERT_EQ(kStoppedAtStep, run.exitCode) << run.out;
    std::string members = salesMembers();
    EXPECT_EQ(std::string::npos, members.find(killed.last)) << members;
}

} // namespace
