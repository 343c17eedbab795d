// Administration requests filed on a server from a workstation, carried
// out by the server's own task: signed ones once, forged ones refused.
#include "server_fixture.h"
#include <stdio.h>

namespace {

std::string ItemOf(CVDBHANDLE db, CVNOTEID id, const char *item) {
    NoteCloser note;
    char text[512] = "";
    if (OpenDocument(db, id, 0, &note.h) == 0) GetTextItem(note.h, item, text, sizeof text);
    return text;
}

CVNOTEID FileGroupDeletion(CVDBHANDLE requests, const char *name, const char *tamperName) {
    NoteCloser note;
    EXPECT_EQ(0, CreateDocument(requests, &note.h));
    SetTextItem(note.h, "Form", "AdminRequest", CV_TEXT_TERMINATED);
    const char *items[][2] = {{"Type", "AdminRequest"},      {"ProxyAction", CV_ADMINP_DELETE_USER},
                              {"ProxyAuthor", "Admin User/Acme"}, {"ProxyImmediateFlag", "1"},
                              {"ProxyNameList", name},       {"ProxyProcess", "Adminp"},
                              {"ProxyServer", "*"},          {"ProxySourceServer", ""}};
    for (auto &i : items) AppendItem(note.h, 0x0205, i[0], CV_TYPE_TEXT, i[1], (DWORD)strlen(i[1]));
    EXPECT_EQ(0, SignDocument(note.h, 0, 0, 0xFFFF, 0));
    if (tamperName) SetTextItem(note.h, "ProxyNameList", tamperName, CV_TEXT_TERMINATED);
    EXPECT_EQ(0, UpdateDocument(note.h, 0));
    return GetDocumentId(note.h);
}

} // namespace

TEST_F(ServerTest, DeletionRequestsFiledRemotelyAreCarriedOutByTheServerTask) {
    DbCloser names, requests;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    ASSERT_EQ(0, OpenDatabase("Srv1!!admin4.vdb", &requests.h));
    CVNOTEID group;
    {
        NoteCloser note;
        ASSERT_EQ(0, CreateDocument(names.h, &note.h));
        SetTextItem(note.h, "Form", "Group", CV_TEXT_TERMINATED);
        SetTextItem(note.h, "Type", "Group", CV_TEXT_TERMINATED);
        SetTextItem(note.h, "ListName", "Vertrieb Süd", CV_TEXT_TERMINATED);
        std::string members = std::string("CN=Ewa Żak/O=Acme") + '\0' + "CN=Jürgen Groß/O=Acme" + '\0';
        ASSERT_EQ(0, AppendItem(note.h, 0, "Members", CV_TYPE_TEXT_LIST, members.data(), (DWORD)members.size()));
        ASSERT_EQ(0, UpdateDocument(note.h, 0));
        group = GetDocumentId(note.h);
    }
    // Signed for Jürgen, then changed to name Ewa: refused, Ewa stays.
    CVNOTEID forged = FileGroupDeletion(requests.h, "CN=Jürgen Groß/O=Acme", "CN=Ewa Żak/O=Acme");
    CVNOTEID genuine = FileGroupDeletion(requests.h, "CN=Jürgen Groß/O=Acme", nullptr);
    ASSERT_TRUE(WaitForServerWrite([&] {
        return !ItemOf(requests.h, forged, "ProxyStatus").empty() && !ItemOf(requests.h, genuine, "ProxyStatus").empty();
    })) << ServerLog();
    EXPECT_EQ("Refused", ItemOf(requests.h, forged, "ProxyStatus"));
    EXPECT_EQ("Done", ItemOf(requests.h, genuine, "ProxyStatus"));
    EXPECT_EQ("CN=Ewa Żak/O=Acme", ItemOf(names.h, group, "Members"));
    // The task's rounds say so too (the two may fall into two rounds).
    std::string log = ServerLog();
    unsigned done = 0, refused = 0;
    const char kRound[] = "administration requests: ";
    for (size_t at = log.find(kRound); at != std::string::npos; at = log.find(kRound, at + 1)) {
        unsigned d = 0, r = 0, f = 0;
        if (sscanf(log.c_str() + at + sizeof kRound - 1, "%u carried out, %u refused, %u failed", &d, &r, &f) == 3) {
            done += d;
            refused += r;
        }
    }
    EXPECT_EQ(1u, done) << log;
    EXPECT_EQ(1u, refused) << log;
    // The server's administrator reads there which request was refused and why.
    EXPECT_NE(std::string::npos, log.find("administration request " + std::to_string(forged) +
                                          " (CN=Ewa Żak/O=Acme) refused: The signature of the request does not verify"))
        << log;
}

TEST_F(ServerTest, AddedMailServerServesItsOwnDataDirectory) {
    std::string mailData = folder + "mail-server\\";
    // A workstation has the directory open on the hub meanwhile: what is
    // committed may still be only in its log, and the copy must have it.
    DbCloser held;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &held.h));
    ToolRun added = RunTool("add-server \"" + data.substr(0, data.size() - 1) + "\" \"" +
                                mailData.substr(0, mailData.size() - 1) + "\" --server Srv2",
                            {{"CORVEL_SERVER_PASSWORD", "Srv2-Pw-3141"}});
    ASSERT_EQ(0u, added.exitCode) << added.out;
    CloseDatabase(held.h);
    held.h = 0;
    // Its server document is in the organisation's directory.
    std::string keys = std::string("Srv2/Acme") + '\0';
    CVHANDLE result = 0;
    ASSERT_EQ(0, LookupNames("Srv1", 0, "($Servers)", 1, keys.c_str(), 1, "NetAddress\0", &result));
    WORD count = 0;
    NextLookupName(LockMemory(result), nullptr, &count);
    UnlockMemory(result);
    FreeMemory(result);
    EXPECT_EQ(1, count);

    StartedProgram mailServer;
    std::string mailAddress, mailKey;
    ASSERT_TRUE(StartServer(mailData, mailServer, mailAddress, mailKey, "Srv2-Pw-3141")) << FinishProgram(mailServer).out;
    WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\nSrv2/Acme=" + mailAddress + " " + mailKey +
                        "\r\n");
    EXPECT_EQ(0, CreateDatabaseFile("Srv2!!mail\\ewa.vdb", 0, 0));
    DbCloser mailFile, elsewhere;
    EXPECT_EQ(0, OpenDatabase("Srv2!!mail\\ewa.vdb", &mailFile.h));
    EXPECT_EQ(CVERR_FILE_NOT_FOUND, OpenDatabase("Srv1!!mail\\ewa.vdb", &elsewhere.h));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Wide(mailData + "mail\\ewa.vdb").c_str()));
    CloseDatabase(mailFile.h);
    mailFile.h = 0;
    // Its copy of the directory has what was committed before the copy,
    // its own server document among it.
    result = 0;
    ASSERT_EQ(0, LookupNames("Srv2", 0, "($Servers)", 1, keys.c_str(), 1, "NetAddress\0", &result));
    count = 0;
    NextLookupName(LockMemory(result), nullptr, &count);
    UnlockMemory(result);
    FreeMemory(result);
    EXPECT_EQ(1, count);
    RunTool("stop \"" + mailData.substr(0, mailData.size() - 1) + "\"");
    EXPECT_EQ(0u, FinishProgram(mailServer).exitCode);
    WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\n");
}

// A server whose task does not run: requests wait for `corvel adminp SERVER`.
class AdminpAgainstServerTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        adminInterval = 0;
        ServerTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ServerTest::TearDownTestSuite();
        adminInterval = 1;
    }
};

TEST_F(AdminpAgainstServerTest, AdminpOfAWorkstationHasTheServerCarryOutItsRequests) {
    CVNOTEID genuine;
    {
        DbCloser requests;
        ASSERT_EQ(0, OpenDatabase("Srv1!!admin4.vdb", &requests.h));
        genuine = FileGroupDeletion(requests.h, "CN=Jürgen Groß/O=Acme", nullptr);
        EXPECT_EQ("", ItemOf(requests.h, genuine, "ProxyStatus"));
    }
    ToolRun run = RunTool("adminp Srv1", {{"CORVEL_PASSWORD", kAdminPassword}});
    EXPECT_EQ(0u, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("1 request(s) carried out, 0 refused, 0 failed")) << run.out;
    DbCloser requests;
    ASSERT_EQ(0, OpenDatabase("Srv1!!admin4.vdb", &requests.h));
    EXPECT_EQ("Done", ItemOf(requests.h, genuine, "ProxyStatus"));
    // Nobody but a manager of the requests has them carried out.
    std::string zofia = MakePersonId("zofia2.id", "CN=Zofia Nowak/O=Acme", "Zofia-Pw-8123");
    std::string fingerprint = IdKeyFingerprint(zofia);
    ASSERT_NE("", fingerprint);
    {
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        NoteCloser note;
        ASSERT_EQ(0, CreateDocument(names.h, &note.h));
        SetTextItem(note.h, "Form", "Person", CV_TEXT_TERMINATED);
        SetTextListItem(note.h, "FullName", "CN=Zofia Nowak/O=Acme", CV_TEXT_TERMINATED);
        SetTextItem(note.h, "PublicKey", fingerprint.c_str(), CV_TEXT_TERMINATED);
        ASSERT_EQ(0, UpdateDocument(note.h, 0));
    }
    ASSERT_EQ(0, UseIdentity(zofia, "Zofia-Pw-8123"));
    DWORD done = 0, refused = 0, failed = 0;
    EXPECT_EQ(CVERR_NO_ACCESS, ProcessAdminRequests("Srv1", &done, &refused, &failed));
}
