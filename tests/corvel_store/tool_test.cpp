// corvel.exe init and dump, run as the administrator would.
#include "store_fixture.h"
#include "tool_run.h"
#include <stdio.h>

namespace {

class ToolTest : public StoreTest {};

// Follows one organisation from a refused init through a successful one to the dump of its
// directory. The later steps use what the second init made, hence the ASSERT on its exit code.
TEST_F(ToolTest, InitNeedsPasswordsAndDumpShowsTheDirectory) {
    std::string target = folder + "fromtool";
    // Only one of the three passwords is given. Exit code 2 stands for a command line that cannot
    // be used, 1 for a command that was understood but failed.
    ToolRun refused = RunTool("init \"" + target + "\" --admin-password a");
    EXPECT_EQ(2u, refused.exitCode) << refused.out;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + "\\corvel.ini").c_str()));

    // The other two passwords come through the environment here. 1000 iterations pass only because
    // the floor is lowered to 1000 in the same command.
    ToolRun made = RunTool("init \"" + target + "\" --org Globex --server Hub --iterations 1000 --minimum-iterations 1000 --admin-password Tool-Adm-1",
                       {{"CORVEL_CERTIFIER_PASSWORD", "Tool-Cert-2"}, {"CORVEL_SERVER_PASSWORD", "Tool-Srv-3"}});
    ASSERT_EQ(0u, made.exitCode) << made.out;
    // All three passwords are given this time, so a missing one cannot be the reason for the
    // refusal.
    ToolRun again = RunTool("init \"" + target + "\" --admin-password Again-Adm-1 --certifier-password Again-Cert-2 "
                            "--server-password Again-Srv-3");
    EXPECT_EQ(1u, again.exitCode) << "an existing organisation is never overwritten";

    // The database is named without a path; CORVEL_INI leads the tool to the new organisation. The
    // temporary string behind c_str() lives until the whole statement ends, so it outlasts
    // RunTool.
    ToolRun dump = RunTool("dump names.vdb", {{"CORVEL_INI", (target + "\\corvel.ini").c_str()}});
    ASSERT_EQ(0u, dump.exitCode) << dump.out;
    for (const char *expected : {"\"Corvel Directory\"", "\"CN=Hub/O=Globex\"", "\"O=Globex\"", "\"CN=Admin User/O=Globex\"",
                                 "\"LocalDomainServers\""})
        EXPECT_NE(std::string::npos, dump.out.find(expected)) << expected << "\n" << dump.out;
    // None of the passwords given to init may stand in the settings file as plain text.
    for (const char *secret : {"Tool-Adm-1", "Tool-Cert-2", "Tool-Srv-3"})
        EXPECT_EQ(std::string::npos, ReadFileBytes(target + "\\corvel.ini").find(secret));
    ToolRun missing = RunTool("dump nothere.vdb", {{"CORVEL_INI", (target + "\\corvel.ini").c_str()}});
    EXPECT_EQ(1u, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.out.find("status 259")) << missing.out;
}

// Weak IDs are refused before anything is made, with a message that says
// what is allowed.
TEST_F(ToolTest, InitRefusesWeakKeyDerivationAndShortPasswords) {
    // The passwords that are not under test, long enough to be accepted, so that each case is
    // refused for the one thing its name tells.
    const std::string strong = " --certifier-password Tool-Cert-2 --server-password Tool-Srv-3";
    // The options follow the folder on the command line, and says is a piece of the expected
    // message. The numbers sit right at the limits: 1999 against a floor lowered to 2000, 500001
    // against the cap of 500000, and "Zertif7" with 7 characters where 8 are needed. A value that
    // is no number counts as wrong usage and gives 2 instead of 1.
    const struct Case {
        const char *what;
        std::string options;
        DWORD exitCode;
        const char *says;
    } cases[] = {
        {"one iteration", " --iterations 1 --admin-password Tool-Adm-1" + strong, 1, "between the floor (10000"},
        {"below a lowered floor", " --minimum-iterations 2000 --iterations 1999 --admin-password Tool-Adm-1" + strong,
         1, "--iterations must lie between the floor (2000"},
        {"above the cap", " --iterations 500001 --admin-password Tool-Adm-1" + strong, 1, "500000"},
        {"no number", " --iterations many --admin-password Tool-Adm-1" + strong, 2, "usage"},
        {"a one-character password", " --iterations 10000 --admin-password x" + strong, 1, "at least 8 characters"},
        {"seven characters for the certifier",
         " --iterations 10000 --admin-password Tool-Adm-1 --certifier-password Zertif7 --server-password Tool-Srv-3", 1,
         "shorter than the organisation allows"},
    };
    // All cases share this folder, and so does the init that succeeds at the end. It would fail if
    // a refused one had left an organisation behind.
    std::string target = folder + "weak";
    for (const Case &c : cases) {
        ToolRun run = RunTool("init \"" + target + "\"" + c.options);
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.out;
        EXPECT_NE(std::string::npos, run.out.find(c.says)) << c.what << "\n" << run.out;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + "\\data\\cert.id").c_str())) << c.what;
    }
    // An empty server password (a server that starts unattended) is not too short.
    ToolRun made = RunTool("init \"" + target + "\" --iterations 10000 --admin-password Tool-Adm-1 "
                           "--certifier-password Tool-Cert-2 --server-password \"\"");
    EXPECT_EQ(0u, made.exitCode) << made.out;
}

// A client that cannot start names the settings file and what is wrong with it.
TEST_F(ToolTest, UnusableSettingsAreNamedWithWhatIsWrong) {
    // An empty ini writes a file without content, which is a different case from nullptr, where no
    // file is written at all.
    const struct Case {
        const char *command, *ini; // ini: nullptr for none
        const char *says;
    } cases[] = {
        {"dump names.vdb", "", "is empty"},
        {"dump names.vdb", "[Corvel]\r\nDirectory=nowhere\r\n", "Directory= in corvel.ini names does not exist"},
        {"adminp", "[Other]\r\n", "has no [Corvel] section"},
        {"adminp", nullptr, "corvel.ini does not exist"},
    };
    // The tool gets exactly this path and must repeat it in its message, so the same string serves
    // for both.
    std::string ini = folder + "broken\\corvel.ini";
    CreateDirectoryA((folder + "broken").c_str(), nullptr);
    for (const Case &c : cases) {
        // Removes the previous case's file; otherwise the case without a file would find the one
        // before it.
        DeleteFileA(ini.c_str());
        if (c.ini) WriteFileBytes(ini, c.ini);
        ToolRun run = RunTool(c.command, {{"CORVEL_INI", ini.c_str()}});
        EXPECT_EQ(1u, run.exitCode) << c.command << "\n" << run.out;
        EXPECT_NE(std::string::npos, run.out.find("the settings file is " + ini)) << run.out;
        EXPECT_NE(std::string::npos, run.out.find(c.says)) << run.out;
    }
}

// Folder names and passwords in any script reach the tool unchanged.
TEST_F(ToolTest, InitAndDumpTakeNamesAndPasswordsInAnyScript) {
    // The name mixes German, Polish and Japanese letters, so a detour through any one-byte code
    // page would lose some of them.
    std::string target = folder + "Zürich Łódź 山田";
    ToolRun made = RunTool("init \"" + target + "\" --iterations 1000 --minimum-iterations 1000",
                           {{"CORVEL_CERTIFIER_PASSWORD", "Zertifikat-ö-1"}, {"CORVEL_SERVER_PASSWORD", "Server-ł-2"},
                            {"CORVEL_ADMIN_PASSWORD", "管理者-Pw-3"}});
    ASSERT_EQ(0u, made.exitCode) << made.out;
    // The wide call is used because the ANSI one would read these UTF-8 bytes in the process's
    // code page.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Wide(target + "\\corvel.ini").c_str()));
    ToolRun dump = RunTool("dump names.vdb", {{"CORVEL_INI", (target + "\\corvel.ini").c_str()}});
    EXPECT_EQ(0u, dump.exitCode) << dump.out;
    EXPECT_NE(std::string::npos, dump.out.find("\"Corvel Directory\"")) << dump.out;

    // The administrator ID opens with the password as typed, in UTF-8.
    g_prompt.answer = "管理者-Pw-3";
    // The ID was made with a password from the environment and is opened with one from the prompt,
    // so both ways must deliver the same bytes.
    CVIDCONTEXT context = 0;
    EXPECT_EQ(0, OpenIdFile((target + "\\data\\admin.id").c_str(), 2, CV_IDOPEN_UNLOCK, &context));
    FreeIdContext(context);
}

} // namespace

namespace {

// A build that fails half way takes away what it made, so it can be run again.
TEST_F(ToolTest, FailedBuildLeavesNothingHalfMade) {
    std::string target = folder + "retry";
    CreateDirectoryA(target.c_str(), nullptr);
    CreateDirectoryA((target + "\\data").c_str(), nullptr);
    // This file has a name the build needs for itself, so the build stops there with
    // CVERR_FILE_EXISTS.
    std::string obstacle = target + "\\data\\admin4.vdb";
    WriteFileBytes(obstacle, "not ours");
    CVORGOPTIONS o = {};
    o.folder = target.c_str();
    o.organisation = "Initech";
    o.serverName = "Box";
    o.adminName = "Bill Lumbergh";
    o.certifierPassword = o.serverPassword = o.adminPassword = "Retry-Pw-1";
    o.iterations = 1000;
    o.minimumIterations = 1000;
    // The files checked next must be gone after the failure, whether the build had reached them or
    // not.
    EXPECT_EQ(CVERR_FILE_EXISTS, CreateOrganisation(&o));
    for (const char *left : {"\\data\\cert.id", "\\data\\admin.id", "\\data\\names.vdb", "\\corvel.ini", "\\data\\mail"})
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + left).c_str())) << left;
    EXPECT_EQ("not ours", ReadFileBytes(obstacle)); // what was there stays
    DeleteFileA(obstacle.c_str());
    // The same options succeed once the obstacle is removed, so nothing else from the first
    // attempt stood in the way.
    ASSERT_EQ(0, CreateOrganisation(&o));
    // The slash separates the parts of a name, as in "CN=Hub/O=Globex", so it cannot be part of an
    // organisation's name. The folder already holds an organisation by now, yet the error reported
    // is the one about the name.
    o.organisation = "Bad/Name";
    EXPECT_EQ(CVERR_INVALID_ARGUMENT, CreateOrganisation(&o));
}

} // namespace
