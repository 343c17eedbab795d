// Registration from a workstation: the person, certification log entry and
// groups on the hub server, the mail file on a second server, the ID file
// on the workstation. All or nothing as locally, whoever of the three goes
// away in the middle, and two registrars racing for one person register
// her once.
#include "server_fixture.h"
#include <algorithm>
#include <stdio.h>

namespace {

const char kUserPassword[] = "User-Pw-2718", kWebPassword[] = "Web-Pw-1618", kMailPassword[] = "Srv2-Pw-9265";

struct Person {
    const char *first, *last, *shortName;
    std::string Canonical() const { return std::string("CN=") + first + " " + last + "/O=Acme"; }
    std::string Shown() const { return std::string(first) + " " + last + "/Acme"; }
};

const Person kPeople[] = {
    {"Łucja", "Wiśniewska", "lwisniewska"},
    {"Jürgen", "Groß", "jgross"},
    {"花子", "山田", "hyamada"},
    {"ليلى", "حداد", "lhaddad"},
};

CVSTATUS AnswerByKind(CVPROMPTRECORD *record) {
    SupplyPassword(record, record->kind == CV_ID_CERTIFIER ? kCertifierPassword : kAdminPassword);
    return record->status;
}

bool FileThere(const std::string &path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names of the files in folder (not below) that begin with prefix.
std::vector<std::string> FilesStarting(const std::string &folder, const wchar_t *prefix) {
    std::vector<std::string> found;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((Wide(folder) + prefix + L"*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
        char name[MAX_PATH * 3];
        WideCharToMultiByte(CP_UTF8, 0, f.cFileName, -1, name, sizeof name, nullptr, nullptr);
        found.push_back(name);
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return found;
}

// One registration as the extension makes it from a workstation.
struct Registration {
    const char *server = "Srv1";
    const char *mailServer = "Srv2";
    std::string idFolder; // where the ID file goes
    WORD options = CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW | CV_REG_INTERNET_PASSWORD;
    CVHANDLE groups = 0;
    const char *profile = nullptr;
    char detail[CV_ERROR_DETAIL_SIZE] = "";

    std::string IdPath(const Person &p) const { return idFolder + p.shortName + ".id"; }
    static std::string MailFile(const Person &p) { return std::string("mail\\") + p.shortName + ".vdb"; }

    CVSTATUS Run(CVCERTCONTEXT certifier, const Person &p) {
        CVREGPERSON person = {};
        person.lastName = p.last;
        person.firstName = p.first;
        person.shortName = p.shortName;
        std::string file = MailFile(p), id = IdPath(p);
        CVREGMAIL mail = {};
        mail.mailSystem = CV_MAIL_CORVEL;
        mail.quotaBytes = 50u << 20;
        mail.mailServer = mailServer;
        mail.mailFilePath = file.c_str();
        CVREGEXTENDED extended = {0, kWebPassword, p.shortName};
        return RegisterNewUser(certifier, 4, server, &person, &mail, kUserPassword, groups, id.c_str(), nullptr,
                               profile, options, 0, nullptr, detail, &extended);
    }
};

// The first texts of item in the person documents the hub finds for key.
std::vector<std::string> PersonItems(const std::string &key, const char *item) {
    CVSTATUS status;
    return LookupFirstItems("Srv1", "($Users)", key, item, 1, &status);
}

// Documents of a database of the hub whose item is value.
int DocumentsWith(const char *database, const char *item, const std::string &value) {
    DbCloser log;
    if (OpenDatabase((std::string("Srv1!!") + database).c_str(), &log.h)) return -1;
    std::vector<CVNOTEID> ids;
    ForEachDocument(
        log.h, CV_NOTE_CLASS_DOCUMENT,
        [](CVNOTEID id, WORD, void *argument) {
            ((std::vector<CVNOTEID> *)argument)->push_back(id);
            return TRUE;
        },
        &ids);
    int n = 0;
    for (CVNOTEID id : ids) {
        NoteCloser note;
        char name[256] = "";
        if (OpenDocument(log.h, id, 0, &note.h) == 0 && GetTextItem(note.h, item, name, sizeof name) && value == name)
            n++;
    }
    return n;
}

// Entries of the hub's certification log for a person.
int CertLogEntries(const std::string &canonical) { return DocumentsWith("certlog.vdb", "FullName", canonical); }

std::string Members(const char *group) {
    std::string keys = std::string(group) + '\0';
    CVHANDLE result = 0;
    std::string members;
    if (LookupNames("Srv1", 0, "($RegisterGroups)", 1, keys.c_str(), 1, "Members\0", &result)) return members;
    const void *block = LockMemory(result);
    WORD count = 0;
    const void *k = NextLookupName(block, nullptr, &count);
    const void *m = k ? NextLookupMatch(block, k, nullptr) : nullptr;
    for (WORD i = 0; m; i++) {
        char text[256] = "";
        if (!GetLookupItemText(m, 0, i, text, sizeof text)) break;
        members += std::string(text) + "\n";
    }
    UnlockMemory(result);
    FreeMemory(result);
    return members;
}

} // namespace

// The hub and a mail server added with `corvel add-server`; this process a
// workstation holding the certifier ID.
class RemoteRegistrationTest : public ServerTest {
  protected:
    static std::string mailData, mailAddress, mailKey;
    static StartedProgram mailServer;

    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        mailData = folder + "mail-server\\";
        ToolRun added = RunTool("add-server \"" + data.substr(0, data.size() - 1) + "\" \"" +
                                    mailData.substr(0, mailData.size() - 1) + "\" --server Srv2",
                                {{"CORVEL_SERVER_PASSWORD", kMailPassword}});
        ASSERT_EQ(0u, added.exitCode) << added.out;
        WriteMailServerSettings(address);
        ASSERT_TRUE(StartServer(mailData, mailServer, mailAddress, mailKey, kMailPassword))
            << FinishProgram(mailServer).out;
        WriteSettings();
        ASSERT_TRUE(CopyFileW(Wide(data + "cert.id").c_str(), Wide(workstation + "cert.id").c_str(), TRUE));
        CreateDirectoryW(Wide(workstation + "ids").c_str(), nullptr);
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerByKind, nullptr);
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        AddDocument(names.h, {"Form", "Group", "ListName", "Vertrieb", "GroupType", "0"});
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
    }
    static void TearDownTestSuite() {
        if (mailServer.process) {
            RunTool("stop \"" + mailData.substr(0, mailData.size() - 1) + "\"");
            FinishProgram(mailServer);
        }
        ServerTest::TearDownTestSuite();
    }
    // Stops the hub and starts it again with a test hook variable set for
    // it (variable NULL: none); false when it does not come up.
    static bool RestartHub(const char *variable = nullptr, const char *value = nullptr) {
        RunTool("stop \"" + data.substr(0, data.size() - 1) + "\"");
        FinishProgram(server);
        if (variable) SetEnvironmentVariableA(variable, value);
        bool up = StartServer(data, server, address, serverKey);
        if (variable) SetEnvironmentVariableA(variable, nullptr);
        WriteSettings();
        return up;
    }
    static void WriteSettings() {
        WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\nSrv2/Acme=" + mailAddress + " " +
                            mailKey + "\r\n");
        WriteMailServerSettings(address);
    }
    // The mail server's own settings (read again whenever it uses one):
    // its task every second, the hub at hubAddress, and how long a mail
    // file it made waits to be confirmed before it asks the hub (0: as by default).
    static void WriteMailServerSettings(const std::string &hubAddress, int graceSeconds = 0) {
        std::string dir = mailData.substr(0, mailData.size() - 1);
        WriteFileBytes(mailData + "server.ini",
                       "[Corvel]\r\nDirectory=" + dir + "\r\nKitType=2\r\nKeyFileName=" + mailData +
                           "server.id\r\nServerKeyFileName=" + mailData + "server.id\r\nAdminInterval=1\r\n" +
                           (graceSeconds ? "UnconfirmedMailFileSeconds=" + std::to_string(graceSeconds) + "\r\n" : "") +
                           "[Servers]\r\nSrv1/Acme=" + hubAddress + " " + serverKey + "\r\n");
    }
    // Waits (at most twenty seconds) until the mail server's log, past
    // offset, holds each of the lines' texts; what it holds past offset.
    static std::string AwaitMailServerLog(size_t offset, const std::vector<std::string> &texts) {
        std::string log;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(100)) {
            log = ReadFileBytes(mailData + "server.log");
            log = log.size() > offset ? log.substr(offset) : std::string();
            bool all = true;
            for (const std::string &t : texts) all = all && log.find(t) != std::string::npos;
            if (all) break;
        }
        return log;
    }

    CVCERTCONTEXT certifier = 0;
    void SetUp() override {
        ServerTest::SetUp();
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerByKind, nullptr);
        char name[256];
        DWORD properties = 0;
        ASSERT_EQ(0, GetCertifierContext((workstation + "cert.id").c_str(), nullptr, "Srv1!!certlog.vdb", nullptr,
                                         name, &certifier, &properties));
    }
    void TearDown() override {
        if (certifier) ReleaseCertifierContext(certifier);
        ServerTest::TearDown();
    }

    // `corvel check` of a server's data directory: "" when it is consistent.
    static std::string Inconsistencies(const std::string &dataDir) {
        ToolRun run = RunTool("check \"" + dataDir.substr(0, dataDir.size() - 1) + "\"");
        return run.exitCode == 0 ? std::string() : run.out;
    }
    // What a client's registration left half made on the mail server: files
    // still under a scratch name ("" none). Its directory is no hub's, so
    // `corvel check` does not apply there.
    static std::string MailLeftovers() {
        std::string left;
        // Mail files are built in mail\~building.
        for (const char *folder : {"mail\\", "mail\\~building\\"})
            for (const std::string &f : FilesStarting(mailData + folder, L"~"))
                if (f != "~building") left += f + "\n";
        return left;
    }
    // Waits until both servers are consistent again (they take back what a
    // client left when they see its connection end).
    static bool BothConsistent() {
        return WaitForServerWrite([] { return Inconsistencies(data).empty() && MailLeftovers().empty(); });
    }
    static std::string ChildRun(const char *filter, const std::vector<std::pair<const char *, const char *>> &env,
                                DWORD *exitCode) {
        StartedProgram child = StartProgram(std::string("corvel_remote_registration_test.exe "
                                                        "--gtest_also_run_disabled_tests --gtest_filter=") +
                                                filter,
                                            env);
        ToolRun ran = FinishProgram(child);
        *exitCode = ran.exitCode;
        return ran.out;
    }
    // What a person's registration left: on the hub, the mail server (the
    // hub when the registration names none) and here.
    struct Left {
        size_t persons;
        int certLog;
        bool mailFile, idFile;
    };
    static Left WhatIsLeft(const Person &p, const Registration &r) {
        return {PersonItems(p.shortName, "FullName\0").size(), CertLogEntries(p.Canonical()),
                FileThere((*r.mailServer ? mailData : data) + Registration::MailFile(p)), FileThere(r.IdPath(p))};
    }
};

std::string RemoteRegistrationTest::mailData, RemoteRegistrationTest::mailAddress, RemoteRegistrationTest::mailKey;
StartedProgram RemoteRegistrationTest::mailServer;

TEST_F(RemoteRegistrationTest, PersonOnTheHubMailFileOnTheMailServerIdFileOnTheWorkstation) {
    Registration r;
    r.idFolder = workstation + "ids\\";
    CreateTextList(&r.groups);
    AddTextListEntries(&r.groups, "Vertrieb\0", 1);
    for (const Person &p : kPeople) {
        SCOPED_TRACE(p.shortName);
        ASSERT_EQ(0, r.Run(certifier, p)) << r.detail;
        EXPECT_STREQ("", r.detail);
        std::string canonical = p.Canonical();
        // The person document, on the hub only, found by its short name.
        EXPECT_EQ(std::vector<std::string>{canonical}, PersonItems(p.shortName, "FullName\0"));
        EXPECT_EQ(std::vector<std::string>{"Srv2"}, PersonItems(p.shortName, "MailServer\0"));
        EXPECT_EQ(std::vector<std::string>{Registration::MailFile(p)}, PersonItems(p.shortName, "MailFile\0"));
        std::vector<std::string> digest = PersonItems(p.shortName, "HTTPPassword\0");
        ASSERT_EQ(1u, digest.size());
        EXPECT_EQ(34u, digest[0].size());
        // The ID file here, sealed with the user's password, its key the person's.
        CVIDCONTEXT id = 0;
        ASSERT_EQ(0, OpenIdFile(r.IdPath(p).c_str(), 5, CV_IDOPEN_HEADER, &id));
        char owner[256] = "", fingerprint[80] = "";
        IdContextItem(id, CV_IDITEM_OWNER_NAME, owner, sizeof owner);
        GetIdKeyFingerprint(id, fingerprint, sizeof fingerprint);
        FreeIdContext(id);
        EXPECT_EQ(canonical, owner);
        EXPECT_EQ(std::vector<std::string>{fingerprint}, PersonItems(p.shortName, "PublicKey\0"));
        EXPECT_EQ(1, CertLogEntries(canonical));
        EXPECT_NE(std::string::npos, Members("Vertrieb").find(canonical + "\n"));
        // The mail file on the mail server, titled for its owner; none on the hub.
        EXPECT_TRUE(FileThere(mailData + Registration::MailFile(p)));
        EXPECT_FALSE(FileThere(data + Registration::MailFile(p)));
        DbCloser mail;
        ASSERT_EQ(0, OpenDatabase(("Srv2!!" + Registration::MailFile(p)).c_str(), &mail.h));
        char info[CV_DBINFO_SIZE], title[CV_DBINFO_SIZE];
        ASSERT_EQ(0, GetDatabaseInfo(mail.h, info));
        GetInfoField(info, CV_INFO_TITLE, title, sizeof title);
        EXPECT_EQ(std::string(p.first) + " " + p.last, title);
        // A namesake is refused as locally, and nothing of it is made.
        Registration again = r;
        again.idFolder = workstation;
        EXPECT_EQ(CVERR_USER_EXISTS, again.Run(certifier, p));
        EXPECT_FALSE(FileThere(again.IdPath(p)));
    }
    FreeMemory(r.groups);
    // No password in the clear anywhere a server keeps files.
    for (const std::string &file : {data + "names.vdb", data + "certlog.vdb", mailData + "server.log", data + "server.log"}) {
        std::string bytes = ReadFileBytes(file);
        EXPECT_EQ(std::string::npos, bytes.find(kUserPassword)) << file;
        EXPECT_EQ(std::string::npos, bytes.find(kWebPassword)) << file;
    }
    EXPECT_TRUE(FilesStarting(workstation + "ids\\", L"~").empty());
    EXPECT_EQ("", Inconsistencies(data));
    EXPECT_EQ("", MailLeftovers());
}

TEST_F(RemoteRegistrationTest, MailFileOnTheRegistrationServerAndIdOnlyInTheDirectory) {
    const Person p = {"Zoë", "Øster", "zoster"};
    Registration r;
    r.mailServer = ""; // the registration server's
    r.options = CV_REG_ID_STORED | CV_REG_ID_IN_DIRECTORY | CV_REG_MAIL_FILE_NOW;
    ASSERT_EQ(0, r.Run(certifier, p)) << r.detail;
    EXPECT_TRUE(FileThere(data + Registration::MailFile(p)));
    EXPECT_FALSE(FileThere(mailData + Registration::MailFile(p)));
    EXPECT_EQ(std::vector<std::string>{"CN=Srv1/O=Acme"}, PersonItems(p.shortName, "MailServer\0"));
    EXPECT_EQ(1u, PersonItems(p.shortName, "UserID\0").size());
    EXPECT_EQ("", Inconsistencies(data));
}

TEST_F(RemoteRegistrationTest, ByPolicyTheHubsSettingsDecideAndThePersonComesBackOpenToComplete) {
    CVREGPERSON zofia = {};
    zofia.lastName = "Grzegorzewska";
    zofia.firstName = "Zofia";
    zofia.shortName = "zgrzeg";
    zofia.password = kUserPassword;
    CVNOTEHANDLE person = 0;
    ASSERT_EQ(0, RegisterUserByPolicy(certifier, "O=Acme", nullptr, "Srv1", &zofia, 8, nullptr, &person));
    ASSERT_NE(0u, person);
    EXPECT_EQ(0, SetTextItem(person, "NetUserName", "zgrzeg", CV_TEXT_TERMINATED));
    EXPECT_EQ(0, UpdateDocument(person, 0));
    EXPECT_EQ(0, CloseDocument(person));
    EXPECT_EQ(std::vector<std::string>{"zgrzeg"}, PersonItems("zgrzeg", "NetUserName\0"));
    // The policy's folders: the ID's on this workstation, the mail file's on the hub.
    EXPECT_TRUE(FileThere(workstation + "ids\\people\\zgrzeg.id"));
    EXPECT_TRUE(FileThere(data + "mail\\zgrzeg.vdb"));
    EXPECT_EQ("", Inconsistencies(data));
}

TEST_F(RemoteRegistrationTest, AMailFileForLaterIsRequestedOnTheHubAndTakenBackWithAFailedRegistration) {
    Registration r;
    r.options = CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_LATER;
    // The ID cannot be written (its folder is a file) after the request was
    // filed: the request goes with the rest.
    const Person p = {"Hanna", "Kowalewska", "hkowalewska"};
    r.idFolder = workstation + "admin.id\\";
    EXPECT_NE(0, r.Run(certifier, p));
    EXPECT_EQ(0, DocumentsWith("admin4.vdb", "ProxyNameList", p.Canonical()));
    EXPECT_TRUE(PersonItems(p.shortName, "FullName\0").empty());
    r.idFolder = workstation + "ids\\";
    const Person q = {"Ingrid", "Köhler", "ikohler"};
    ASSERT_EQ(0, r.Run(certifier, q)) << r.detail;
    EXPECT_EQ(1, DocumentsWith("admin4.vdb", "ProxyNameList", q.Canonical()));
    EXPECT_EQ(std::vector<std::string>{q.Canonical()}, PersonItems(q.shortName, "FullName\0"));
    EXPECT_TRUE(FileThere(r.IdPath(q)));
    EXPECT_EQ("", Inconsistencies(data));
}

TEST_F(RemoteRegistrationTest, ServersUnknownOrSilentAreRefusedNamedWithTheirStatusAndNothingMade) {
    WriteClientSettings("Srv1/Acme=" + address + " " + serverKey + "\r\nSrv2/Acme=" + mailAddress + " " + mailKey +
                        "\r\nSrv9/Acme=" + SilentAddress() + " " + serverKey + "\r\n");
    struct Case {
        const char *server, *mailServer;
        CVSTATUS status;
        const char *named; // the server the detail names
    } cases[] = {
        {"Nowhere/Acme", "Srv2", CVERR_NOT_A_SERVER, "Nowhere"},
        {"Srv1", "Nowhere/Acme", CVERR_NOT_A_SERVER, "Nowhere"},
        {"Srv9", "Srv2", CVERR_SERVER_NOT_RESPONDING, "Srv9"},
        {"Srv1", "Srv9", CVERR_SERVER_NOT_RESPONDING, "Srv9"},
    };
    const Person p = {"Mirosław", "Ząbek", "mzabek"};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.mailServer);
        Registration r;
        r.server = c.server;
        r.mailServer = c.mailServer;
        r.idFolder = workstation + "ids\\";
        EXPECT_EQ(c.status, r.Run(certifier, p));
        EXPECT_NE(std::string::npos, std::string(r.detail).find(c.named)) << r.detail;
        // Shown as "status text: detail": the detail does not say the status again.
        char text[256] = "";
        LoadMessageText(nullptr, c.status, text, sizeof text);
        EXPECT_EQ(std::string::npos, std::string(r.detail).find(text)) << r.detail;
        Left left = WhatIsLeft(p, r);
        EXPECT_EQ(0u, left.persons);
        EXPECT_EQ(0, left.certLog);
        EXPECT_FALSE(left.mailFile);
        EXPECT_FALSE(left.idFile);
    }
    WriteSettings();
    EXPECT_TRUE(BothConsistent());
    // The names were given back: the person registers now.
    Registration r;
    r.idFolder = workstation + "ids\\";
    EXPECT_EQ(0, r.Run(certifier, p)) << r.detail;
}

TEST_F(RemoteRegistrationTest, AMailServerWithoutTheTemplateRefusesAndNoIdIsLeftOnTheWorkstation) {
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerByKind, nullptr);
    {
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        AddDocument(names.h, {"Form", "Profile", "ProfileName", "Ohne Vorlage", "MailTemplate", "fehlt.vdt"});
    }
    const Person p = {"Zofia", "Żółkiewska", "zzolkiewska"};
    Registration r;
    r.idFolder = workstation + "ids\\";
    r.profile = "Ohne Vorlage";
    std::vector<std::string> before = FilesStarting(r.idFolder, L"~reg");
    EXPECT_EQ(CVERR_NO_MAIL_TEMPLATE, r.Run(certifier, p)) << r.detail;
    EXPECT_NE(std::string::npos, std::string(r.detail).find("fehlt.vdt")) << r.detail;
    Left left = WhatIsLeft(p, r);
    EXPECT_EQ(0u, left.persons);
    EXPECT_EQ(0, left.certLog);
    EXPECT_FALSE(left.mailFile);
    EXPECT_FALSE(left.idFile);
    EXPECT_EQ(before, FilesStarting(r.idFolder, L"~reg"));
    EXPECT_TRUE(BothConsistent()) << Inconsistencies(data) << MailLeftovers();
    // The names were given back: with the template she registers.
    r.profile = nullptr;
    EXPECT_EQ(0, r.Run(certifier, p)) << r.detail;
}

TEST_F(RemoteRegistrationTest, AReaderOfTheDirectoryIsRefusedBeforeAnythingIsMade) {
    std::string ewa = MakePersonId("ewa.id", "CN=Ewa Kowalczyk/O=Acme", "Ewa-Pw-5309");
    CVNOTEID ewaNote = 0;
    {
        std::string fingerprint = IdKeyFingerprint(ewa);
        ASSERT_NE("", fingerprint);
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
        ewaNote = AddDocument(names.h, {"Form", "Person", "FullName", "CN=Ewa Kowalczyk/O=Acme", "PublicKey", fingerprint.c_str()});
        ASSERT_EQ(0, SetAccessEntry(names.h, "Ewa Kowalczyk/Acme", CV_ACCESS_READER, 0));
    }
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, ScriptedPromptHook, nullptr);
    ASSERT_EQ(0, UseIdentity(ewa, "Ewa-Pw-5309"));
    const Person p = {"Bartłomiej", "Źródło", "bzrodlo"};
    Registration r;
    r.idFolder = workstation + "ids\\";
    EXPECT_EQ(CVERR_REGISTRATION_ROLLED_BACK, r.Run(certifier, p));
    EXPECT_NE(std::string::npos, std::string(r.detail).find("nothing of")) << r.detail;
    ForgetActiveIdentity();
    Left left = WhatIsLeft(p, r);
    EXPECT_EQ(0u, left.persons);
    EXPECT_EQ(0, left.certLog);
    EXPECT_FALSE(left.mailFile);
    EXPECT_FALSE(left.idFile);
    // Ewa was made for this test only.
    DbCloser names;
    ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
    EXPECT_EQ(0, DeleteDocument(names.h, ewaNote, 0));
    DeleteFileW(Wide(ewa).c_str());
    EXPECT_EQ("", Inconsistencies(data));
}

// Not a test of its own: a registrar process the tests below start. It
// registers the people of CORVEL_TEST_PEOPLE ("first last short;...") on
// the hub with mail files there, and prints a line per person.
TEST(RemoteRegistrarProcess, DISABLED_Register) {
    ASSERT_EQ(0, InitializeClient());
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerByKind, nullptr);
    std::string workstation = Variable(L"CORVEL_TEST_WORKSTATION"), list = Variable(L"CORVEL_TEST_PEOPLE");
    std::string mailServer = Variable(L"CORVEL_TEST_MAIL_SERVER");
    CVCERTCONTEXT certifier = 0;
    char name[256];
    DWORD properties = 0;
    ASSERT_EQ(0, GetCertifierContext((workstation + "cert.id").c_str(), nullptr, "Srv1!!certlog.vdb", nullptr, name,
                                     &certifier, &properties));
    std::vector<std::string> fields;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find_first_of(" ;", at);
        if (end == std::string::npos) end = list.size();
        fields.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i + 2 < fields.size(); i += 3) {
        Person p = {fields[i].c_str(), fields[i + 1].c_str(), fields[i + 2].c_str()};
        Registration r;
        r.mailServer = mailServer.c_str();
        r.idFolder = workstation + "ids\\";
        CVSTATUS s = r.Run(certifier, p);
        printf("registered %s: %u\n", p.shortName, (unsigned)s);
        fflush(stdout);
    }
    ReleaseCertifierContext(certifier);
    TerminateClient();
}

TEST_F(RemoteRegistrationTest, TwoRegistrarsRacingForTheSamePeopleRegisterEachOnce) {
    const Person people[] = {{"Agnieszka", "Łęcka", "alecka"}, {"Björn", "Weiß", "bweiss"},
                             {"太郎", "佐藤", "tsato"},       {"خالد", "منصور", "kmansour"},
                             {"Grażyna", "Żuk", "gzuk"},       {"Dörte", "Kühn", "dkuhn"}};
    std::string list;
    for (const Person &p : people) list += std::string(p.first) + " " + p.last + " " + p.shortName + ";";
    StartedProgram children[2];
    for (StartedProgram &child : children)
        child = StartProgram("corvel_remote_registration_test.exe --gtest_also_run_disabled_tests "
                             "--gtest_filter=RemoteRegistrarProcess.DISABLED_Register",
                             {{"CORVEL_TEST_WORKSTATION", workstation.c_str()},
                              {"CORVEL_TEST_PEOPLE", list.c_str()},
                              {"CORVEL_TEST_MAIL_SERVER", ""}});
    std::string out;
    for (StartedProgram &child : children) {
        ToolRun ran = FinishProgram(child);
        EXPECT_EQ(0u, ran.exitCode) << ran.out;
        for (char c : ran.out)
            if (c != '\r') out += c;
    }
    Registration r;
    r.idFolder = workstation + "ids\\";
    for (const Person &p : people) {
        SCOPED_TRACE(p.shortName);
        // One registrar registered her, the other was told she is.
        std::string mine = std::string("registered ") + p.shortName + ": ";
        EXPECT_NE(std::string::npos, out.find(mine + "0\n")) << out;
        EXPECT_NE(std::string::npos, out.find(mine + std::to_string(CVERR_USER_EXISTS) + "\n")) << out;
        Left left = WhatIsLeft(p, r);
        EXPECT_EQ(1u, left.persons);
        EXPECT_EQ(1, left.certLog);
        EXPECT_TRUE(FileThere(data + Registration::MailFile(p)));
        EXPECT_TRUE(left.idFile);
    }
    EXPECT_EQ("", Inconsistencies(data));
}

TEST_F(RemoteRegistrationTest, ARegistrarKilledInTheMiddleLeavesThePersonWholeOrNothingOnTheServers) {
    struct Case {
        const char *step; // where the registrar ends, as if killed
        Person person;
        bool registered; // the person was written before
        bool mailFile;   // her mail file stays
        const char *mailServer = "Srv2"; // "": the hub makes it as part of the registration
    } cases[] = {
        {"after-reserve", {"Władysław", "Łoś", "wlos"}, false, false},
        {"after-mail", {"Günther", "Öhm", "gohm"}, false, false},
        {"after-id", {"ياسمين", "نجار", "ynajjar"}, false, false},
        // Kept before her person is written: the next registration of her takes it.
        {"after-mail-kept", {"美咲", "中村", "mnakamura"}, false, true},
        {"after-person", {"Ryszard", "Śliwa", "rsliwa"}, true, true},
        {"after-mail", {"健太", "大野", "kono"}, false, false, ""},
    };
    for (const Case &c : cases) {
        const Person &p = c.person;
        SCOPED_TRACE(std::string(c.step) + " " + c.mailServer);
        Registration r;
        r.idFolder = workstation + "ids\\";
        r.mailServer = c.mailServer;
        std::vector<std::string> before = FilesStarting(r.idFolder, L"~reg");
        std::string list = std::string(p.first) + " " + p.last + " " + p.shortName;
        DWORD exitCode = 0;
        std::string out = ChildRun("RemoteRegistrarProcess.DISABLED_Register",
                                   {{"CORVEL_TEST_WORKSTATION", workstation.c_str()},
                                    {"CORVEL_TEST_PEOPLE", list.c_str()},
                                    {"CORVEL_TEST_MAIL_SERVER", c.mailServer},
                                    {"CORVEL_TEST_STOP_AT", c.step}},
                                   &exitCode);
        ASSERT_EQ(86u, exitCode) << out;
        // The servers take back what the registrar held when its connections end.
        EXPECT_TRUE(BothConsistent()) << Inconsistencies(data) << MailLeftovers();
        Left left = WhatIsLeft(p, r);
        EXPECT_EQ(c.registered ? 1u : 0u, left.persons);
        EXPECT_EQ(c.registered ? 1 : 0, left.certLog);
        EXPECT_EQ(c.mailFile, left.mailFile);
        EXPECT_FALSE(left.idFile);
        // The next run registers her unless she is, and of the scratch ID
        // the killed one left keeps only that of a person written.
        out = ChildRun("RemoteRegistrarProcess.DISABLED_Register",
                       {{"CORVEL_TEST_WORKSTATION", workstation.c_str()},
                        {"CORVEL_TEST_PEOPLE", list.c_str()},
                        {"CORVEL_TEST_MAIL_SERVER", c.mailServer}},
                       &exitCode);
        EXPECT_EQ(0u, exitCode) << out;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        CVSTATUS expected = c.registered ? CVERR_USER_EXISTS : 0;
        EXPECT_NE(std::string::npos, out.find("registered " + std::string(p.shortName) + ": " +
                                              std::to_string(expected) + "\n"))
            << out;
        left = WhatIsLeft(p, r);
        EXPECT_EQ(1u, left.persons);
        EXPECT_EQ(1, left.certLog);
        EXPECT_TRUE(left.mailFile);
        EXPECT_EQ(!c.registered, left.idFile);
        std::vector<std::string> added;
        for (const std::string &f : FilesStarting(r.idFolder, L"~reg"))
            if (std::find(before.begin(), before.end(), f) == before.end()) added.push_back(f);
        EXPECT_EQ(c.registered ? 1u : 0u, added.size());
    }
}

TEST_F(RemoteRegistrationTest, AConnectionLostInThePersonsWriteIsSettledByAskingTheHubAgain) {
    struct Case {
        const char *drop; // where the hub drops the registrar's connection
        Person person;
        bool registered;
    } cases[] = {
        {"before-finish", {"Małgorzata", "Dąbrowska", "mdabrowska"}, false},
        {"after-finish", {"Jörg", "Schäfer", "jschafer"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drop);
        const Person &p = c.person;
        ASSERT_TRUE(RestartHub("CORVEL_TEST_DROP_AT", c.drop));
        Registration r;
        r.idFolder = workstation + "ids\\";
        std::vector<std::string> before = FilesStarting(r.idFolder, L"~reg");
        CVSTATUS s = r.Run(certifier, p);
        EXPECT_EQ(c.registered ? 0 : CVERR_NETWORK, s) << r.detail;
        // Whole, her ID in its place and her mail file kept; or nothing.
        EXPECT_TRUE(BothConsistent()) << Inconsistencies(data) << MailLeftovers();
        Left left = WhatIsLeft(p, r);
        EXPECT_EQ(c.registered ? 1u : 0u, left.persons);
        EXPECT_EQ(c.registered ? 1 : 0, left.certLog);
        EXPECT_EQ(c.registered, left.mailFile);
        EXPECT_EQ(c.registered, left.idFile);
        EXPECT_EQ(before, FilesStarting(r.idFolder, L"~reg"));
    }
    ASSERT_TRUE(RestartHub());
}

TEST_F(RemoteRegistrationTest, AHubThatStopsInTheMiddleLeavesThePersonWholeOrAbsentAndLosesNothingMadeForHer) {
    struct Case {
        const char *stop; // where the hub ends, as if killed
        Person person;
        size_t persons; // what a reader finds of her afterwards
    } cases[] = {
        {"before-person-commit", {"Krzysztof", "Błaszczyk", "kblaszczyk"}, 0},
        {"after-person", {"Jürgen", "Möller", "jmoller"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop);
        const Person &p = c.person;
        ASSERT_TRUE(RestartHub("CORVEL_TEST_STOP_AT", c.stop));
        Registration r;
        r.idFolder = workstation + "ids\\";
        std::vector<std::string> before = FilesStarting(r.idFolder, L"~reg");
        CVSTATUS s = r.Run(certifier, p);
        EXPECT_TRUE(s == CVERR_NETWORK || s == CVERR_SERVER_NOT_RESPONDING) << s << " " << r.detail;
        EXPECT_EQ(86u, FinishProgram(server).exitCode);
        ASSERT_TRUE(StartServer(data, server, address, serverKey));
        WriteSettings();
        // She is there whole or not at all; the mail file and the new ID
        // are kept, and the report says where the ID is.
        Left left = WhatIsLeft(p, r);
        EXPECT_EQ(c.persons, left.persons);
        EXPECT_EQ((int)c.persons, left.certLog);
        EXPECT_TRUE(left.mailFile);
        std::vector<std::string> kept;
        for (const std::string &f : FilesStarting(r.idFolder, L"~reg"))
            if (std::find(before.begin(), before.end(), f) == before.end()) kept.push_back(f);
        ASSERT_EQ(1u, kept.size());
        EXPECT_NE(std::string::npos, std::string(r.detail).find(kept[0])) << r.detail;
        EXPECT_TRUE(BothConsistent()) << Inconsistencies(data) << MailLeftovers();
        DeleteFileW(Wide(r.idFolder + kept[0]).c_str());
    }
    // Who is not registered registers now, with the mail file kept for her.
    Registration r;
    r.idFolder = workstation + "ids\\";
    EXPECT_EQ(0, r.Run(certifier, cases[0].person)) << r.detail;
    Left left = WhatIsLeft(cases[0].person, r);
    EXPECT_EQ(1u, left.persons);
    EXPECT_TRUE(left.mailFile);
    EXPECT_TRUE(left.idFile);
    // A mail file of another at the path is not taken.
    const Person other = {"Tomasz", "Wiśniowski", "twisniowski"};
    Registration namesake = r;
    namesake.idFolder = workstation;
    std::string theirs = mailData + Registration::MailFile(other);
    ASSERT_TRUE(CopyFileW(Wide(mailData + Registration::MailFile(cases[0].person)).c_str(), Wide(theirs).c_str(), TRUE));
    EXPECT_EQ(CVERR_PARTIAL_REGISTRATION, namesake.Run(certifier, other)) << namesake.detail;
    EXPECT_NE(std::string::npos, std::string(namesake.detail).find("already exists")) << namesake.detail;
}

TEST_F(RemoteRegistrationTest, AMailFileOfARegistrationThatNeverCompletedIsTakenBackByItsServerAndNoOtherIs) {
    struct Case {
        const char *step; // where the registrar ends, as if killed
        Person person;
        const char *then; // "retry": registered again at once; "delete": her person deleted, the mail file
                          // kept; "deliver": a document put in her mail file; "": nothing
        const char *logged; // what the mail server says of the file ("" nothing)
    } cases[] = {
        // The hub wrote her: kept, whether she is still there or not.
        {"after-person", {"Bożena", "Kędzierska", "bkedzierska"}, "", ""},
        {"after-person", {"سلمى", "عطار", "sattar"}, "delete", ""},
        {"after-mail-kept", {"Jürgen", "Bäcker", "jbacker"}, "retry", "it is a later registration's now"},
        {"after-mail-kept", {"由美", "高橋", "ytakahashi"}, "deliver", "it was written to after it was made"},
        // Nobody's: taken back.
        {"after-mail-kept", {"Wojciech", "Żółkiewski", "wzolkiewski"}, "", "never completed"},
    };
    std::string logStart = ReadFileBytes(mailData + "server.log");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.person.shortName);
        const Person &p = c.person;
        std::string list = std::string(p.first) + " " + p.last + " " + p.shortName;
        std::vector<std::pair<const char *, const char *>> env = {{"CORVEL_TEST_WORKSTATION", workstation.c_str()},
                                                                   {"CORVEL_TEST_PEOPLE", list.c_str()},
                                                                   {"CORVEL_TEST_MAIL_SERVER", "Srv2"},
                                                                   {"CORVEL_TEST_STOP_AT", c.step}};
        DWORD exitCode = 0;
        std::string out = ChildRun("RemoteRegistrarProcess.DISABLED_Register", env, &exitCode);
        ASSERT_EQ(86u, exitCode) << out;
        std::string then = c.then;
        if (then == "retry") {
            env.pop_back();
            out = ChildRun("RemoteRegistrarProcess.DISABLED_Register", env, &exitCode);
            EXPECT_NE(std::string::npos, out.find(std::string("registered ") + p.shortName + ": 0")) << out;
        } else if (then == "delete") {
            std::string key = p.Canonical() + '\0';
            CVHANDLE result = 0;
            ASSERT_EQ(0, LookupNames("Srv1", 0, "($Users)", 1, key.c_str(), 1, "$$NoteID\0", &result));
            const void *block = LockMemory(result);
            WORD count = 0;
            const void *k = NextLookupName(block, nullptr, &count);
            const void *m = k ? NextLookupMatch(block, k, nullptr) : nullptr;
            char note[16] = "";
            if (m) GetLookupItemText(m, 0, 0, note, sizeof note);
            UnlockMemory(result);
            FreeMemory(result);
            DbCloser names;
            ASSERT_EQ(0, OpenDatabase("Srv1!!names.vdb", &names.h));
            ASSERT_EQ(0, DeleteDocument(names.h, (CVNOTEID)strtoul(note, nullptr, 10), 0)) << note;
        } else if (then == "deliver") {
            DbCloser mail;
            ASSERT_EQ(0, OpenDatabase(("Srv2!!" + Registration::MailFile(p)).c_str(), &mail.h));
            AddDocument(mail.h, {"Form", "Memo", "Subject", "Willkommen"});
        }
        EXPECT_TRUE(FileThere(mailData + Registration::MailFile(p)));
    }
    // Asked while the hub cannot be reached: all kept, asked again later.
    size_t offset = logStart.size();
    WriteMailServerSettings(SilentAddress(), 1);
    std::string log = AwaitMailServerLog(offset, {"made for registrations on Srv1: it cannot be asked now"});
    EXPECT_NE(std::string::npos, log.find("made for registrations on Srv1: it cannot be asked now")) << log;
    for (const Case &c : cases) EXPECT_TRUE(FileThere(mailData + Registration::MailFile(c.person)));
    // Settled in the order they were made: the last is taken back last.
    offset += log.size();
    WriteMailServerSettings(address, 1);
    std::string last = Registration::MailFile(cases[4].person);
    log = AwaitMailServerLog(offset, {"took back the mail file " + last});
    WriteSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.person.shortName);
        std::string file = Registration::MailFile(c.person);
        std::string logged = c.logged;
        EXPECT_EQ(logged != "never completed", FileThere(mailData + file));
        size_t line = log.find(file + " (" + c.person.Shown() + ")");
        EXPECT_EQ(logged.empty(), line == std::string::npos) << log;
        if (line != std::string::npos) {
            std::string said = log.substr(line, log.find('\n', line) - line);
            EXPECT_NE(std::string::npos, said.find(logged)) << said;
        }
    }
    // Nothing secret is said.
    std::string whole = ReadFileBytes(mailData + "server.log");
    for (const char *secret : {kUserPassword, kWebPassword, kMailPassword})
        EXPECT_EQ(std::string::npos, whole.find(secret));
}

TEST_F(RemoteRegistrationTest, TheHubsTaskDeletesAMailFileOnTheMailServer) {
    Registration r;
    r.idFolder = workstation + "ids\\";
    const Person p = {"陽菜", "佐藤", "hsato"};
    ASSERT_EQ(0, r.Run(certifier, p)) << r.detail;
    std::string hubSettings = ReadFileBytes(data + "server.ini");
    ASSERT_TRUE(FileThere(mailData + Registration::MailFile(p)));
    // A database the administrator made there, of which the hub is an
    // editor, even with delete, but not the manager.
    ASSERT_EQ(0, CreateDatabaseFile("Srv2!!mail\\ewa.vdb", 0, 0));
    {
        DbCloser other;
        ASSERT_EQ(0, OpenDatabase("Srv2!!mail\\ewa.vdb", &other.h));
        ASSERT_EQ(0, SetAccessEntry(other.h, "Srv1/Acme", CV_ACCESS_EDITOR, CV_ACL_DELETE));
    }
    // The hub reaches the mail server as a client: first a mail server that
    // does not answer, then the mail server itself.
    struct Case {
        std::string mailServerAddress, file;
        const char *status, *error;
        bool mailFileStays;
    } cases[] = {{SilentAddress(), Registration::MailFile(p), "Failed", "The mail server Srv2 does not answer", true},
                 {mailAddress, "mail\\ewa.vdb", "Failed", "The mail server Srv2 does not let this server delete mail\\ewa.vdb", true},
                 {mailAddress, Registration::MailFile(p), "Done", "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + " " + c.status);
        const std::string &file = c.file;
        WriteFileBytes(data + "server.ini",
                       hubSettings + "[Servers]\r\nSrv2/Acme=" + c.mailServerAddress + " " + mailKey + "\r\n");
        DbCloser requests;
        ASSERT_EQ(0, OpenDatabase("Srv1!!admin4.vdb", &requests.h));
        NoteCloser note;
        ASSERT_EQ(0, CreateDocument(requests.h, &note.h));
        std::string name = p.Canonical();
        const char *items[][2] = {{"Form", "AdminRequest"},         {"Type", "AdminRequest"},
                                  {"ProxyAction", CV_ADMINP_DELETE_USER}, {"ProxyAuthor", "Admin User/Acme"},
                                  {"ProxyNameList", name.c_str()},    {"ProxyProcess", "Adminp"},
                                  {"ProxyServer", "*"},               {"ProxyDeleteMailfile", "1"},
                                  {"ProxyDatabasePath", file.c_str()}, {"ProxySourceServer", "Srv2"}};
        for (auto &i : items) AppendItem(note.h, 0x0205, i[0], CV_TYPE_TEXT, i[1], (DWORD)strlen(i[1]));
        ASSERT_EQ(0, SignDocument(note.h, 0, 0, 0xFFFF, 0));
        ASSERT_EQ(0, UpdateDocument(note.h, 0));
        CVNOTEID id = GetDocumentId(note.h);
        auto item = [&](const char *name) {
            NoteCloser request;
            char text[512] = "";
            if (OpenDocument(requests.h, id, 0, &request.h) == 0) GetTextItem(request.h, name, text, sizeof text);
            return std::string(text);
        };
        ASSERT_TRUE(WaitForServerWrite([&] { return !item("ProxyStatus").empty(); })) << ServerLog();
        EXPECT_EQ(c.status, item("ProxyStatus"));
        EXPECT_EQ(c.error, item("ProxyError"));
        EXPECT_EQ(c.mailFileStays, FileThere(mailData + file));
        if (*c.error) {
            EXPECT_NE(std::string::npos, ServerLog().find(" (" + name + ") failed: " + c.error)) << ServerLog();
        }
    }
    WriteFileBytes(data + "server.ini", hubSettings);
}
