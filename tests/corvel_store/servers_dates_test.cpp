// Servers, network paths and dates.
#include "store_fixture.h"
#include <string.h>

namespace {

class ServersTest : public StoreTest {
  protected:
    static void SetUpTestSuite() {
        StoreTest::SetUpTestSuite();
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
        AddDocument(db.h, {"Form", "Server", "ServerName", "CN=Srv2/O=Acme", "NetAddress", "srv2.acme.example"});
        AddDocument(db.h, {"Form", "Server", "ServerName", "CN=Srv2/O=Acme"}); // a duplicate document
    }
};

TEST_F(ServersTest, LocalAndRemoteServers) {
    struct Case {
        const char *name;
        BOOL local;
        CVSTATUS lookup, probe;
    } cases[] = {
        {"CN=Srv1/O=Acme", TRUE, 0, 0},
        {"srv1/acme", TRUE, 0, 0},
        {"Srv1", TRUE, 0, 0},
        {"TCPIP!!Srv1/Acme", TRUE, 0, 0},
        {"Srv2/Acme", FALSE, 0, CVERR_SERVER_NOT_RESPONDING},
        {"Srv9/Acme", FALSE, CVERR_NOT_A_SERVER, CVERR_NOT_A_SERVER},
        {"Admin User/Acme", FALSE, CVERR_NOT_A_SERVER, CVERR_NOT_A_SERVER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.local, IsLocalServer(c.name)) << c.name;
        EXPECT_EQ(c.lookup, LookupServer(c.name)) << c.name;
        EXPECT_EQ(c.probe, ProbeServer(c.name)) << c.name;
    }
    char name[64];
    ASSERT_EQ(0, GetLocalServerName(name, sizeof name));
    EXPECT_STREQ("CN=Srv1/O=Acme", name);
    // Without a server installation there is no local server.
    ASSERT_EQ(0, WriteIniText("KitType", "1"));
    EXPECT_EQ(CVERR_NO_LOCAL_SERVER, GetLocalServerName(name, sizeof name));
    EXPECT_FALSE(IsLocalServer("Srv1/Acme"));
    ASSERT_EQ(0, WriteIniText("KitType", "2"));
}

TEST_F(ServersTest, ServerListHasTheCallersLayout) {
    CVHANDLE list = 0;
    ASSERT_EQ(0, GetServerList(nullptr, &list));
    const BYTE *p = (const BYTE *)LockMemory(list);
    ASSERT_NE(nullptr, p);
    WORD count;
    memcpy(&count, p, 2);
    ASSERT_EQ(3, count);
    std::string names;
    DWORD at = 2 + 2u * count;
    for (WORD i = 0; i < count; i++) {
        WORD n;
        memcpy(&n, p + 2 + 2 * i, 2);
        names += std::string((const char *)p + at, n) + ";";
        at += n;
    }
    EXPECT_EQ(at, MemorySize(list)); // names without terminators
    EXPECT_EQ("CN=Srv1/O=Acme;CN=Srv2/O=Acme;CN=Srv2/O=Acme;", names);
    UnlockMemory(list);
    FreeMemory(list);

    SetAllocationFailure(1);
    list = 5;
    EXPECT_EQ(CVERR_NO_MEMORY, GetServerList(nullptr, &list));
    EXPECT_EQ(0u, list);
}

TEST_F(ServersTest, PathHelpers) {
    char port[32], server[260], out[64];
    struct Split {
        const char *name, *port, *server;
    } splits[] = {
        {"Srv1/Acme", "", "Srv1/Acme"},
        {"TCPIP!!Srv1/Acme", "TCPIP", "Srv1/Acme"},
        {"  Srv1/Acme  ", "", "Srv1/Acme"},
    };
    for (const Split &s : splits) {
        ASSERT_EQ(0, SplitNetName(s.name, port, sizeof port, server, sizeof server)) << s.name;
        EXPECT_STREQ(s.port, port) << s.name;
        EXPECT_STREQ(s.server, server) << s.name;
    }
    struct Build {
        const char *a, *b, *path;
    } builds[] = {{"Srv1/Acme", "names.vdb", "Srv1/Acme!!names.vdb"}, {"", "Srv1/Acme", "Srv1/Acme"},
                  {"TCPIP", "Srv1/Acme", "TCPIP!!Srv1/Acme"}};
    for (const Build &b : builds) {
        ASSERT_EQ(0, BuildNetPath(b.a, b.b, out, sizeof out));
        EXPECT_STREQ(b.path, out);
    }
    EXPECT_EQ(CVERR_BUFFER_TOO_SMALL, BuildNetPath("Srv1/Acme", "names.vdb", out, 10));
    EXPECT_STREQ("", out);
    ASSERT_EQ(0, BuildFullPath("C:\\data", "mail\\jdoe.vdb", out, sizeof out));
    EXPECT_STREQ("C:\\data\\mail\\jdoe.vdb", out);
    ASSERT_EQ(0, BuildFullPath("C:\\data\\", "D:\\x.vdb", out, sizeof out));
    EXPECT_STREQ("D:\\x.vdb", out);
    strcpy(out, " CN=Srv1/O=Acme !!names.vdb");
    ASSERT_EQ(0, PrepareNetworkPath(out, sizeof out));
    EXPECT_STREQ("Srv1/Acme!!names.vdb", out);

    for (const char *bad : {"a<b", "a>b", "a|b", "a?b", "a*b", "a\"b", "ab:c", "a\tb"})
        EXPECT_EQ(CVERR_INVALID_PATH, CheckPathCharacters(bad)) << bad;
    // Device names, in any case, with an extension or in a folder step, are reserved.
    for (const char *device : {"NUL", "nul.vdb", "mail\\con.vdb", "aux", "COM1.vdb", "lpt9", "Prn.id", "mail\\nul .vdb",
                               "C:\\data\\AUX\\x.vdb", "conin$"})
        EXPECT_EQ(CVERR_RESERVED_NAME, CheckPathCharacters(device)) << device;
    for (const char *good : {"C:\\ids\\jdoe.id", "mail\\J\xC3\xB6rg.vdb", "\\\\host\\share\\x", "mail\\console.vdb",
                             "com10.vdb", "lpt0", "nulla.vdb", "mail\\connor.vdb"})
        EXPECT_EQ(0, CheckPathCharacters(good)) << good;
    char text[256] = "";
    LoadMessageText(nullptr, CVERR_RESERVED_NAME, text, sizeof text);
    EXPECT_NE(nullptr, strstr(text, "reserved")) << text;
    EXPECT_TRUE(IsNetworkServerName("Srv1/Acme"));
    EXPECT_FALSE(IsNetworkServerName(""));
    EXPECT_FALSE(IsNetworkServerName("C:\\data"));

    EXPECT_EQ(0, FindFile("names.vdb"));
    EXPECT_EQ(0, FindFile((data + "names.vdb").c_str()));
    EXPECT_EQ(CVERR_FILE_NOT_FOUND, FindFile("mail\\nobody.vdb"));
    EXPECT_EQ(CVERR_FILE_NOT_FOUND, FindFile("mail")); // a folder is no file
    ASSERT_EQ(0, GetLocalDirectoryPath(server, sizeof server));
    EXPECT_EQ(data + "names.vdb", server);
}

TEST(DatesTest, TextFormAndItsErrors) {
    struct Case {
        const char *text;
        bool ok;
        const char *shown; // the text form it comes back as
    } cases[] = {
        {"2024-02-29 13:45:10", true, "2024-02-29 13:45:10"},
        {"  2030-12-31  ", true, "2030-12-31 00:00:00"},
        {"2030-01-02 07:08", true, "2030-01-02 07:08:00"},
        {"2023-02-29", false, ""},
        {"2024-13-01", false, ""},
        {"2024-01-01 24:00:00", false, ""},
        {"2024-01-01 10:00:00 extra", false, ""},
        {"1/2/2024", false, ""},
        {"", false, ""},
        {"tomorrow", false, ""},
        {"2024-1-1", false, ""},
    };
    for (const Case &c : cases) {
        CVTIMEDATE td = {{0, 0}};
        CVSTATUS s = TextToTimeDate(c.text, CV_TEXT_TERMINATED, &td);
        EXPECT_EQ(c.ok ? 0 : CVERR_BAD_TIME_TEXT, s) << c.text;
        if (!c.ok) continue;
        char out[24];
        WORD n = 0;
        ASSERT_EQ(0, TimeDateToText(&td, out, sizeof out, &n));
        EXPECT_STREQ(c.shown, out);
        EXPECT_EQ(CV_TIME_TEXT_LENGTH, n);
    }
    CVTIMEDATE td;
    ASSERT_EQ(0, TextToTimeDate("2024-05-06 junk", 10, &td)); // the length counts
    char small[10];
    EXPECT_EQ(CVERR_BUFFER_TOO_SMALL, TimeDateToText(&td, small, sizeof small, nullptr));
    CVTIMEDATE none = {{0, 0}};
    char out[24];
    EXPECT_EQ(CVERR_BAD_TIME_VALUE, TimeDateToText(&none, out, sizeof out, nullptr));
}

TEST(DatesTest, AdjustingByYearsKeepsTheCalendarDay) {
    struct Case {
        const char *from;
        int days, months, years;
        const char *to;
    } cases[] = {
        {"2024-02-29 10:00:00", 0, 0, 2, "2026-02-28 10:00:00"},
        {"2025-06-15 10:00:00", 0, 0, 2, "2027-06-15 10:00:00"},
        {"2025-01-31 00:00:00", 0, 1, 0, "2025-02-28 00:00:00"},
        {"2025-12-31 23:00:00", 1, 0, 0, "2026-01-01 23:00:00"},
        {"2025-03-10 00:00:00", 0, -3, 0, "2024-12-10 00:00:00"},
    };
    for (const Case &c : cases) {
        CVTIMEDATE td;
        ASSERT_EQ(0, TextToTimeDate(c.from, CV_TEXT_TERMINATED, &td));
        ASSERT_EQ(0, AdjustTimeDate(&td, 0, 0, 0, 0, c.days, c.months, c.years)) << c.from;
        char out[24];
        TimeDateToText(&td, out, sizeof out, nullptr);
        EXPECT_STREQ(c.to, out) << c.from;
    }
    CVTIMEDATE td;
    ASSERT_EQ(0, TextToTimeDate("9998-06-01", CV_TEXT_TERMINATED, &td));
    EXPECT_EQ(CVERR_BAD_TIME_VALUE, AdjustTimeDate(&td, 0, 0, 0, 0, 0, 0, 2));
    CVTIMEDATE now;
    CurrentTimeDate(&now);
    EXPECT_NE(0u, now.innards[1]);
}

} // namespace
