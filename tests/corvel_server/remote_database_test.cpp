// Databases on a server reached over loopback: the same operations and
// statuses as locally, the server's access lists applied to who the client
// proved to be, and a server that survives messages that are no messages.
#include "server_fixture.h"
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

CVNOTEID StorePerson(CVDBHANDLE db, const std::string &fullName, const std::string &lastName,
                     const std::string &publicKey = std::string()) {
    NoteCloser note;
    EXPECT_EQ(0, CreateDocument(db, &note.h));
    SetTextItem(note.h, "Form", "Person", CV_TEXT_TERMINATED);
    SetTextItem(note.h, "Type", "Person", CV_TEXT_TERMINATED);
    SetTextListItem(note.h, "FullName", fullName.c_str(), CV_TEXT_TERMINATED);
    SetTextItem(note.h, "LastName", lastName.c_str(), CV_TEXT_TERMINATED);
    if (!publicKey.empty()) SetTextItem(note.h, "PublicKey", publicKey.c_str(), CV_TEXT_TERMINATED);
    EXPECT_EQ(0, UpdateDocument(note.h, 0));
    return GetDocumentId(note.h);
}

// Connects to the server's port and sends bytes as they are.
SOCKET RawConnection(const std::string &address) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    size_t colon = address.rfind(':');
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((u_short)atoi(address.c_str() + colon + 1));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(s, (sockaddr *)&to, sizeof to) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // Well inside the server's own time for a handshake (ten seconds): a
    // close seen within it is the server's answer to what was sent.
    DWORD wait = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&wait, sizeof wait);
    return s;
}

// True when the server closed the connection (rather than answering).
bool ClosedByServer(SOCKET s) {
    char buffer[256];
    for (int i = 0; i < 64; i++) {
        int got = recv(s, buffer, sizeof buffer, 0);
        if (got <= 0) return got == 0 || WSAGetLastError() != WSAETIMEDOUT;
    }
    return false;
}

} // namespace

TEST_F(ServerTest, DocumentsWrittenRemotelyAreOnTheServerAndFoundByLookup) {
    struct Case {
        const char *fullName, *lastName, *key;
    } cases[] = {
        {"CN=Żaneta Wójcik/O=Acme", "Wójcik", "Żaneta Wójcik"},
        {"CN=Jörg Müßig/O=Acme", "Müßig", "jörg müßig/acme"},
        {"CN=山田 花子/O=Acme", "山田", "山田"},
        {"CN=ليلى حداد/O=Acme", "حداد", "ليلى حداد"},
    };
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    WORD level = 0, flags = 0;
    ASSERT_EQ(0, GetDatabaseAccess(names.h, &level, &flags));
    EXPECT_EQ(CV_ACCESS_MANAGER, level);
    char info[CV_DBINFO_SIZE], title[CV_DBINFO_SIZE];
    ASSERT_EQ(0, GetDatabaseInfo(names.h, info));
    GetInfoField(info, CV_INFO_TITLE, title, sizeof title);
    EXPECT_STRNE("", title);
    DWORD before = 0;
    ASSERT_EQ(0, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &before));
    EXPECT_GT(before, 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fullName);
        CVNOTEID id = StorePerson(names.h, c.fullName, c.lastName);
        ASSERT_NE(0u, id);
        NoteCloser back;
        ASSERT_EQ(0, OpenDocument(names.h, id, 0, &back.h));
        char text[256];
        GetTextItem(back.h, "LastName", text, sizeof text);
        EXPECT_STREQ(c.lastName, text);
        CVSTATUS s;
        std::vector<std::string> found = LookupFirstItems("Srv1", "($Users)", c.key, "FullName\0", 1, &s);
        ASSERT_EQ(0, s);
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(c.fullName, found[0]);
        // Changed in place: the server keeps one document.
        SetTextItem(back.h, "Comment", "changed", CV_TEXT_TERMINATED);
        ASSERT_EQ(0, UpdateDocument(back.h, 0));
        EXPECT_EQ(id, GetDocumentId(back.h));
    }
    DWORD after = 0;
    ASSERT_EQ(0, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &after));
    EXPECT_EQ(before + 4, after);

    // The server's own file holds them: read it as a local database.
    DbCloser local;
    ASSERT_EQ(0, OpenDatabase((data + "names.vdb").c_str(), &local.h));
    DWORD onDisk = 0;
    ASSERT_EQ(0, CountDocuments(local.h, CV_NOTE_CLASS_DOCUMENT, &onDisk));
    EXPECT_EQ(after, onDisk);

    // Deleted remotely: gone, and a second delete says so as locally.
    CVSTATUS s;
    std::vector<std::string> ids = LookupFirstItems("Srv1", "($Users)", "Wójcik", "$$NoteID\0", 1, &s);
    ASSERT_EQ(1u, ids.size());
    CVNOTEID id = (CVNOTEID)strtoul(ids[0].c_str(), nullptr, 10);
    EXPECT_EQ(0, DeleteDocument(names.h, id, 0));
    EXPECT_EQ(CVERR_NOTE_NOT_FOUND, DeleteDocument(names.h, id, 0));
    NoteCloser gone;
    EXPECT_EQ(CVERR_NOTE_NOT_FOUND, OpenDocument(names.h, id, 0, &gone.h));
}

TEST_F(ServerTest, LookupsOfAClientDoNotKeepTheServersLogGrowingUnderWrites) {
    // Written by the client that looked up, on its connection, or in the
    // server's file by another program while that connection is idle.
    struct Case {
        const char *what;
        bool remote;
    } cases[] = {{"written by the client that looked up", true}, {"written beside an idle client", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CVSTATUS s;
        EXPECT_EQ(1u, LookupFirstItems("Srv1", "($Users)", "Admin User", "FullName\0", 1, &s).size());
        ASSERT_EQ(0, s);
        DbCloser names;
        if (c.remote) {
            ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        } else {
            Sleep(400);
            ASSERT_EQ(0, OpenDatabase((data + "names.vdb").c_str(), &names.h));
        }
        EXPECT_LT(LogSizeAfterLargeWrites(names.h, data + "names.vdb-wal"), 6u << 20);
    }
}

TEST_F(ServerTest, StatusesOfMissingFilesAndPathsAreTheLocalOnes) {
    struct Case {
        const char *path;
        CVSTATUS status;
    } cases[] = {
        {"Srv1!!nothere.vdb", CVERR_FILE_NOT_FOUND},
        {"Srv1!!server.id", CVERR_NOT_A_DATABASE},
        // Nothing outside the server's data directory.
        {"Srv1!!..\\corvel.ini", CVERR_INVALID_PATH},
        {"Srv1!!C:\\windows\\win.ini", CVERR_INVALID_PATH},
    };
    for (const Case &c : cases) {
        DbCloser db;
        EXPECT_EQ(c.status, OpenDatabase(c.path, &db.h)) << c.path;
        EXPECT_EQ(0u, db.h);
    }
    EXPECT_EQ(0, ProbeServer("Srv1/Acme"));
    EXPECT_EQ(0, ProbeServer("Srv1"));
}

TEST_F(ServerTest, AccessListsApplyToTheAuthenticatedName) {
    // A database the administrator creates remotely is hers alone.
    ASSERT_EQ(0, CreateDatabaseFile("Srv1!!private.vdb", 0, 0));
    EXPECT_EQ(CVERR_FILE_EXISTS, CreateDatabaseFile("Srv1!!private.vdb", 0, 0));
    std::string idPath = MakePersonId("zofia.id", "CN=Zofia Łęcka/O=Acme", "Zofia-Pw-8123");
    std::string fingerprint = IdKeyFingerprint(idPath);
    ASSERT_NE("", fingerprint);
    {
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        StorePerson(names.h, "CN=Zofia Łęcka/O=Acme", "Łęcka", fingerprint);
    }
    ASSERT_EQ(0, UseIdentity(idPath, "Zofia-Pw-8123"));
    DbCloser mine;
    EXPECT_EQ(CVERR_NO_ACCESS, OpenDatabase("Srv1!!private.vdb", &mine.h));
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    WORD level = 0, flags = 0;
    GetDatabaseAccess(names.h, &level, &flags);
    EXPECT_LT(level, CV_ACCESS_EDITOR);
    NoteCloser note;
    ASSERT_EQ(0, CreateDocument(names.h, &note.h));
    SetTextItem(note.h, "Form", "Person", CV_TEXT_TERMINATED);
    // Refused by the server whatever this client believes of its access.
    EXPECT_NE(0, UpdateDocument(note.h, 0));
    EXPECT_NE(std::string::npos, ServerLog().find("authenticated as Zofia Łęcka/Acme"));
}

TEST_F(ServerTest, UnknownOrForgedIdentitiesAreRefused) {
    struct Case {
        const char *file, *owner;
    } cases[] = {
        {"stranger.id", "CN=Kenji Sato/O=Acme"},      // not in the directory
        {"forged.id", "CN=Admin User/O=Acme"},        // a directory name, another key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner);
        std::string path = MakePersonId(c.file, c.owner, "Some-Pw-4711");
        ASSERT_EQ(0, UseIdentity(path, "Some-Pw-4711"));
        DbCloser db;
        EXPECT_EQ(CVERR_NO_ACCESS, OpenDatabase("Srv1!!names.vdb", &db.h));
        EXPECT_EQ(0u, db.h);
        CVSTATUS s;
        LookupFirstItems("Srv1", "($Users)", "Admin User", "FullName\0", 1, &s);
        EXPECT_EQ(CVERR_NO_ACCESS, s);
    }
    std::string log = ServerLog();
    EXPECT_NE(std::string::npos, log.find("unknown name or key: Kenji Sato/Acme"));
    EXPECT_NE(std::string::npos, log.find("unknown name or key: Admin User/Acme"));
}

TEST_F(ServerTest, ServersThatDoNotAnswerAndUnknownNames) {
    // A port nobody listens on: taken and given back.
    std::string dead = SilentAddress();
    WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\nSrv9/Acme=" + dead + " " + serverKey +
                        "\r\nSrv8/Acme=" + address + " 00" + serverKey.substr(2) + "\r\n");
    EXPECT_EQ(CVERR_SERVER_NOT_RESPONDING, ProbeServer("Srv9/Acme"));
    DbCloser db;
    EXPECT_EQ(CVERR_SERVER_NOT_RESPONDING, OpenDatabase("Srv9!!names.vdb", &db.h));
    // A server that is not the one named (its key is not the one expected).
    EXPECT_EQ(CVERR_NETWORK, ProbeServer("Srv8/Acme"));
    // No such server anywhere this client knows of: the lookup's status,
    // and the lookup itself finds the servers of the settings.
    EXPECT_EQ(CVERR_NOT_A_SERVER, ProbeServer("Nowhere/Acme"));
    EXPECT_EQ(CVERR_NOT_A_SERVER, LookupServer("Nowhere/Acme"));
    EXPECT_EQ(0, LookupServer("Srv9/Acme"));
    EXPECT_EQ(0, ProbeServer("Srv1/Acme"));
    WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\n");
}

TEST_F(ServerTest, MessagesThatAreNoMessagesDropOnlyTheirConnection) {
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    struct Case {
        std::string bytes;
        const char *logged;
    } cases[] = {
        {std::string("\xff\xff\xff\xff", 4), "message longer than the largest allowed"},
        // Before the handshake, no frame is let grow past a greeting's size.
        {std::string("\x00\x00\x10\x00", 4) + std::string(64, 'x'), "message longer than the largest allowed"},
        {std::string("\x0b\x00\x00\x00hello world", 15), "malformed greeting"},
        {std::string("\x64\x00\x00\x00only ten b", 14), "malformed message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        SOCKET s = RawConnection(address);
        ASSERT_NE(INVALID_SOCKET, s);
        send(s, c.bytes.data(), (int)c.bytes.size(), 0);
        if (c.bytes.size() == 14) shutdown(s, SD_SEND); // cut short
        EXPECT_TRUE(ClosedByServer(s));
        closesocket(s);
        // Everyone else is still served, on the connection they had.
        DWORD count = 0;
        EXPECT_EQ(0, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &count));
        EXPECT_GT(count, 0u);
    }
    std::string log = ServerLog();
    for (const Case &c : cases) EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
}

// A suite of its own, with a server of its own to stop (started again for
// the next test).
class ServerStopTest : public ServerTest {
  protected:
    static bool ServerRunning() {
        if (!server.process && !StartServer(data, server, address, serverKey)) return false;
        WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\n");
        return true;
    }
};

TEST_F(ServerStopTest, StopClosesEverythingAndClientsSeeTheServerGone) {
    ASSERT_TRUE(ServerRunning());
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    ToolRun stop = RunTool("stop \"" + data.substr(0, data.size() - 1) + "\"");
    EXPECT_EQ(0u, stop.exitCode) << stop.out;
    ToolRun ran = FinishProgram(server);
    EXPECT_EQ(0u, ran.exitCode) << ran.out;
    EXPECT_NE(std::string::npos, ran.out.find("stopped; every database closed")) << ran.out;
    EXPECT_NE(std::string::npos, ServerLog().find("stopped; every database closed"));
    // The connection went in the call; a new one finds nobody.
    DWORD count = 0;
    CVSTATUS first = CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &count);
    EXPECT_EQ(CVERR_NETWORK, first);
    EXPECT_EQ(CVERR_SERVER_NOT_RESPONDING, ProbeServer("Srv1"));
    EXPECT_EQ(1u, RunTool("stop \"" + data.substr(0, data.size() - 1) + "\"").exitCode);
}

TEST_F(ServerStopTest, AfterARestartNewRequestsReachTheServerAndOldHandlesReportTheBrokenConnection) {
    ASSERT_TRUE(ServerRunning());
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    RunTool("stop \"" + data.substr(0, data.size() - 1) + "\"");
    FinishProgram(server);
    ASSERT_TRUE(ServerRunning());
    // The idle connection the server ended is not the new server's.
    EXPECT_EQ(0, ProbeServer("Srv1"));
    DWORD count = 0;
    EXPECT_EQ(CVERR_NETWORK, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &count));
    DbCloser again;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &again.h));
    EXPECT_EQ(0, CountDocuments(again.h, CV_NOTE_CLASS_DOCUMENT, &count));
}

TEST_F(ServerStopTest, AServerKilledLosesNothingCommittedAndServesAgainWhenRestarted) {
    ASSERT_TRUE(ServerRunning());
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    CVNOTEID id = StorePerson(names.h, "CN=Małgorzata Kępa/O=Acme", "Kępa");
    ASSERT_NE(0u, id);
    ASSERT_TRUE(TerminateProcess(server.process, 9));
    FinishProgram(server);
    DWORD count = 0;
    EXPECT_EQ(CVERR_NETWORK, CountDocuments(names.h, CV_NOTE_CLASS_DOCUMENT, &count));
    EXPECT_EQ(CVERR_SERVER_NOT_RESPONDING, ProbeServer("Srv1"));
    ASSERT_TRUE(ServerRunning());
    DbCloser again;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &again.h));
    NoteCloser note;
    ASSERT_EQ(0, OpenDocument(again.h, id, 0, &note.h));
    char text[64] = "";
    GetTextItem(note.h, "LastName", text, sizeof text);
    EXPECT_STREQ("Kępa", text);
}
