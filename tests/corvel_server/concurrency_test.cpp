// Two workstations writing into one server at the same moment: the server
// carries out one request at a time, so nothing is lost and nothing is
// written twice.
#include "server_fixture.h"

namespace {

// Runs this test program twice as child processes, each adding kWrites person documents to
// names.vdb on Srv1, and judges the outcome from the parent. Each child takes its tag from
// CORVEL_TEST_WRITER, and WriterName builds the same names on both sides. The parent counts
// documents before starting the children and again after both have ended, then looks up a sample
// of the names.
const unsigned kWrites = 40;

CVSTATUS AnswerAdmin(CVPROMPTRECORD *record) {
    SupplyPassword(record, kAdminPassword);
    return record->status;
}

std::string WriterName(const std::string &tag, unsigned i) { return "CN=" + tag + " " + std::to_string(i) + "/O=Acme"; }

} // namespace

// Not a test of its own: the writing process the test below starts twice.
TEST(ServerWriterProcess, DISABLED_WritePersons) {
    std::string tag = Variable(L"CORVEL_TEST_WRITER");
    ASSERT_FALSE(tag.empty());
    ASSERT_EQ(0, InitializeClient());
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerAdmin, nullptr);
    {
        // The inner scope ends names before TerminateClient runs below.
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        for (unsigned i = 0; i < kWrites; i++) {
            NoteCloser note;
            ASSERT_EQ(0, CreateDocument(names.h, &note.h));
            SetTextItem(note.h, "Form", "Person", CV_TEXT_TERMINATED);
            SetTextListItem(note.h, "FullName", WriterName(tag, i).c_str(), CV_TEXT_TERMINATED);
            ASSERT_EQ(0, UpdateDocument(note.h, 0)) << i;
        }
    }
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
    TerminateClient();
}

TEST_F(ServerTest, TwoClientsWritingAtOnceLoseNothing) {
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    DWORD before = 0;
    ASSERT_EQ(0, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &before));
    const char *tags[] = {"Łucja Writer", "Jürgen Writer"};
    StartedProgram writers[2];
    // Both are started before either is waited for; waiting inside this loop would run them one
    // after the other.
    for (int w = 0; w < 2; w++)
        writers[w] = StartProgram("corvel_server_test.exe --gtest_also_run_disabled_tests "
                                  "--gtest_filter=ServerWriterProcess.DISABLED_WritePersons",
                                  {{"CORVEL_TEST_WRITER", tags[w]}});
    for (int w = 0; w < 2; w++) {
        ToolRun ran = FinishProgram(writers[w]);
        // A failed assertion in the child makes its exit code nonzero, and its output then
        // explains why.
        EXPECT_EQ(0u, ran.exitCode) << ran.out;
    }
    DWORD after = 0;
    ASSERT_EQ(0, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &after));
    // With kWrites at 40, exactly 80 more than before: fewer means a lost write, more a repeated
    // one.
    EXPECT_EQ(before + 2 * kWrites, after);
    for (const char *tag : tags) {
        // Steps through 0, 13, 26 and 39, so the first and last writes are both sampled.
        for (unsigned i = 0; i < kWrites; i += 13) {
            std::string key = WriterName(tag, i) + '\0';
            CVHANDLE result = 0;
            ASSERT_EQ(0, LookupNames("Srv1", 0, "($Users)", 1, key.c_str(), 1, "FullName\0", &result));
            WORD count = 0;
            const void *block = LockMemory(result);
            NextLookupName(block, nullptr, &count);
            UnlockMemory(result);
            FreeMemory(result);
            // The tags differ, so a full name matches one document unless its write was lost or
            // repeated.
            EXPECT_EQ(1, count) << key;
        }
    }
    EXPECT_NE(std::string::npos, ServerLog().find("authenticated as Admin User/Acme"));
}
