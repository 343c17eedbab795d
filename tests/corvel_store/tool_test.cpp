// corvel.exe init and dump, run as the administrator would.
#include "store_fixture.h"
#include <stdio.h>

namespace {

// Runs corvel.exe (beside the test) with arguments and environment additions.
ToolRun RunTool(const std::string &arguments, const std::vector<std::pair<const char *, const char *>> &env = {}) {
    return RunProgram("corvel.exe", arguments, env);
}

class ToolTest : public StoreTest {};

TEST_F(ToolTest, InitNeedsPasswordsAndDumpShowsTheDirectory) {
    std::string target = folder + "fromtool";
    ToolRun refused = RunTool("init \"" + target + "\" --admin-password a");
    EXPECT_EQ(2u, refused.exitCode) << refused.out;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + "\\corvel.ini").c_str()));

    ToolRun made = RunTool("init \"" + target + "\" --org Globex --server Hub --iterations 1000 --admin-password Tool-Adm-1",
                       {{"CORVEL_CERTIFIER_PASSWORD", "Tool-Cert-2"}, {"CORVEL_SERVER_PASSWORD", "Tool-Srv-3"}});
    ASSERT_EQ(0u, made.exitCode) << made.out;
    ToolRun again = RunTool("init \"" + target + "\" --admin-password a --certifier-password b --server-password c");
    EXPECT_EQ(1u, again.exitCode) << "an existing organisation is never overwritten";

    ToolRun dump = RunTool("dump names.vdb", {{"CORVEL_INI", (target + "\\corvel.ini").c_str()}});
    ASSERT_EQ(0u, dump.exitCode) << dump.out;
    for (const char *expected : {"\"Corvel Directory\"", "\"CN=Hub/O=Globex\"", "\"O=Globex\"", "\"CN=Admin User/O=Globex\"",
                                 "\"LocalDomainServers\""})
        EXPECT_NE(std::string::npos, dump.out.find(expected)) << expected << "\n" << dump.out;
    for (const char *secret : {"Tool-Adm-1", "Tool-Cert-2", "Tool-Srv-3"})
        EXPECT_EQ(std::string::npos, ReadFileBytes(target + "\\corvel.ini").find(secret));
    ToolRun missing = RunTool("dump nothere.vdb", {{"CORVEL_INI", (target + "\\corvel.ini").c_str()}});
    EXPECT_EQ(1u, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.out.find("status 259")) << missing.out;
}

} // namespace

namespace {

// A build that fails half way takes away what it made, so it can be run again.
TEST_F(ToolTest, FailedBuildLeavesNothingHalfMade) {
    std::string target = folder + "retry";
    CreateDirectoryA(target.c_str(), nullptr);
    CreateDirectoryA((target + "\\data").c_str(), nullptr);
    std::string obstacle = target + "\\data\\admin4.vdb";
    WriteFileBytes(obstacle, "not ours");
    CVORGOPTIONS o = {};
    o.folder = target.c_str();
    o.organisation = "Initech";
    o.serverName = "Box";
    o.adminName = "Bill Lumbergh";
    o.certifierPassword = o.serverPassword = o.adminPassword = "Retry-Pw-1";
    o.iterations = 1000;
    EXPECT_EQ(CVERR_FILE_EXISTS, CreateOrganisation(&o));
    for (const char *left : {"\\data\\cert.id", "\\data\\admin.id", "\\data\\names.vdb", "\\corvel.ini", "\\data\\mail"})
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((target + left).c_str())) << left;
    EXPECT_EQ("not ours", ReadFileBytes(obstacle)); // what was there stays
    DeleteFileA(obstacle.c_str());
    ASSERT_EQ(0, CreateOrganisation(&o));
    o.organisation = "Bad/Name";
    EXPECT_EQ(CVERR_INVALID_ARGUMENT, CreateOrganisation(&o));
}

} // namespace
