/* The administrator's workstation: the real dravu.dll in the test host on a
 * client without a Corvel server of its own ("KitType" 1, no directory),
 * and the organisation on two servers that run as `corvel serve` on free
 * loopback ports for each test: the hub Hub/Acme (directory, requests,
 * certification log) and the mail server Mail/Acme. The workstation's
 * corvel.ini names both in its [Servers] section. */
#ifndef HARNESS_WORKSTATION_FIXTURE_H
#define HARNESS_WORKSTATION_FIXTURE_H

#include "../preparation/preparation_fixture.h"
#include "../corvel_store/tool_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "res/ids_choose_mail_server.h"
#include "res/ids_choose_reg_server.h"
#include "res/ids_mail_id_options.h"
#include "res/ids_other_options.h"
#include "res/ids_registration_setup.h"
#include "res/ids_synch_options.h"

namespace {

const char hubName[] = "Hub/Acme";
const char mailServerName[] = "Mail/Acme";
const char explicitPolicy[] = "/\u6771\u4eac"; /* an explicit policy of the hub's */
const char setupCaption[] = "Corvel Registration Setup";
const char mailOptionsCaption[] = "Corvel Mail/ID Registration Options";
const char deletionOptionsCaption[] = "Corvel Deletion and User Synch Options";
const DWORD registrationSetupCommand = 4;
const DWORD mailOptionsCommand = 5;
const DWORD deletionOptionsCommand = 6;

/* A served data directory. */
struct Served {
    std::string data; /* with a trailing backslash */
    std::string password;
    StartedProgram program;
    std::string address, key;
};

/* A new NT user and what the administrator types for her. */
struct Person {
    NtUser user;
    const char *fullName; /* UTF-8 */
    const char *password;
};

const Person polish = {{L"lnowak", L"\u0141ucja Nowak", "lnowak"}, "\u0141ucja Nowak", "Nowak-pw-1"};
const Person german = {{L"jgross", L"J\u00fcrgen Gro\u00df", "jgross"}, "J\u00fcrgen Gro\u00df", "Gross-pw-1"};
const Person japanese = {{L"hyamada", L"\u5c71\u7530 \u82b1\u5b50", "hyamada"}, "\u5c71\u7530 \u82b1\u5b50",
                         "Yamada-pw-1"};
const Person arabic = {{L"ahassan", L"\u0639\u0644\u064a \u062d\u0633\u0646", "ahassan"},
                       "\u0639\u0644\u064a \u062d\u0633\u0646", "Hassan-pw-1"};

/* What the option dialogs showed once their servers were chosen. */
struct ServersSeen {
    std::vector<std::string> profiles, groups;
    std::string registrationServer, mailServer;
};

class Workstation : public Preparation {
protected:
    Served hub, mail;
    std::string workstation; /* the client's folder, with a trailing backslash */

    Workstation();
    void SetUp() override;
    void TearDown() override;

    /* Starts or stops one server; Start leaves the workstation's settings
     * naming it where it listens now. */
    bool Start(Served &server);
    void Stop(Served &server);
    /* The status text of the client library, as the extension shows it. */
    static std::string ClientText(WORD status);

    /* The session's start on a workstation: the warning that every server
     * must be named, then the administrator's password. */
    void ExpectWorkstationSession();
    /* Registration setup, mail/ID options and deletion options, from the
     * session's start, naming the hub and the mail server as an
     * administrator does (typed: a workstation has no list of servers). */
    void ChooseServers(ServersSeen *seen = nullptr);
    /* Items of the documents that key finds in view of the hub's directory,
     * read over the network. */
    std::vector<std::string> HubValues(const char *view, const char *key, const char *item);
    /* From the session's start: the servers chosen, then people created in
     * NT one after another and queued with their passwords. */
    template <size_t n> void QueueAfterChoosingServers(const Person (&people)[n]);
    /* True when the person is registered whole: person document on the hub
     * naming the mail server and file, the mail file there, the ID file,
     * the certification log entry. False when none of the hub's parts or
     * the ID file is there (a mail file may be, kept for a registration
     * the registrar could not tell the end of); anything between fails the
     * test. */
    bool RegisteredWhole(const Person &person);

private:
    void WriteWorkstationSettings();
    void SeedHub();
    static void WriteText(const std::string &path, const std::string &text);

protected:
    static std::string ReadText(const std::string &path);
};

inline std::string Workstation::ReadText(const std::string &path)
{
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

inline void Workstation::WriteText(const std::string &path, const std::string &text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

inline Workstation::Workstation()
{
    organisationOptions.serverName = "Hub";
    organisationOptions.serverPassword = "Hub-server-pw1";
    organisationOptions.adminName = "Ada Admin";
    mail.password = "Mail-server-pw1";
}

inline void Workstation::SetUp()
{
    Preparation::SetUp();
    if (HasFatalFailure())
        return;
    SeedHub();
    TerminateClient();
    hub.data = environment.dataDirectory + "\\";
    hub.password = organisationOptions.serverPassword;
    mail.data = environment.root + "mail\\";
    /* Both servers carry out their requests every second, and make IDs
     * with the organisation's few key-derivation rounds. */
    const std::string rounds = std::to_string(organisationOptions.iterations);
    ToolRun added = RunTool("add-server \"" + environment.dataDirectory + "\" \"" +
                                mail.data.substr(0, mail.data.size() - 1) + "\" --server Mail",
                            {{"CORVEL_SERVER_PASSWORD", mail.password.c_str()}});
    ASSERT_EQ(0u, added.exitCode) << added.out;
    for (const Served *server : {&hub, &mail}) {
        const std::string dir = server->data.substr(0, server->data.size() - 1);
        WriteText(server->data + "server.ini",
                   "[Corvel]\r\nDirectory=" + dir + "\r\nKitType=2\r\nKeyFileName=" + dir +
                       "\\server.id\r\nServerKeyFileName=" + dir + "\\server.id\r\nAdminInterval=1\r\n"
                       "IdMinimumIterations=" + rounds + "\r\n");
    }
    workstation = environment.root + "workstation\\";
    CreateDirectoryA(workstation.c_str(), nullptr);
    CreateDirectoryA((workstation + "ids").c_str(), nullptr);
    CreateDirectoryA((workstation + "ids\\people").c_str(), nullptr);
    for (const char *file : {"admin.id", "cert.id", "NTSync45.vdt"})
        ASSERT_TRUE(CopyFileA((hub.data + file).c_str(), (workstation + file).c_str(), TRUE)) << file;
    ASSERT_TRUE(Start(hub));
    ASSERT_TRUE(Start(mail));
    SetEnvironment("CORVEL_INI", (workstation + "corvel.ini").c_str());
    ForgetActiveIdentity();
    ASSERT_EQ(0, InitializeClient());
}

inline void Workstation::TearDown()
{
    Stop(hub);
    Stop(mail);
    Preparation::TearDown();
}

inline bool Workstation::Start(Served &server)
{
    bool up = StartCorvelServer(server.data, server.password.c_str(), server.program, server.address, server.key);
    EXPECT_TRUE(up) << server.data << ": " << FinishProgram(server.program).out;
    WriteWorkstationSettings();
    return up;
}

inline void Workstation::Stop(Served &server)
{
    if (!server.program.process)
        return;
    RunTool("stop \"" + server.data.substr(0, server.data.size() - 1) + "\"");
    FinishProgram(server.program);
}

inline void Workstation::WriteWorkstationSettings()
{
    char digestKey[129] = {};
    GetPrivateProfileStringA("Corvel", "PasswordDigestKey", "", digestKey, sizeof digestKey,
                             environment.iniPath.c_str());
    const std::string folder = workstation.substr(0, workstation.size() - 1);
    WriteText(workstation + "corvel.ini",
               "[Corvel]\r\nDirectory=" + folder + "\r\nKitType=1\r\nKeyFileName=" + workstation +
                   "admin.id\r\nCertifierIDFile=" + workstation + "cert.id\r\nPasswordDigestKey=" + digestKey +
                   "\r\nIdMinimumIterations=" + std::to_string(organisationOptions.iterations) +
                   "\r\n[Servers]\r\n" + hubName + "=" + hub.address + " " + hub.key + "\r\n" + mailServerName +
                   "=" + mail.address + " " + mail.key + "\r\n");
}

/* Groups of the hub's directory, named in Polish and German, and an
 * explicit policy named in Japanese, written before it is served. */
inline void Workstation::SeedHub()
{
    CVDBHANDLE names = 0;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &names));
    for (const char *group : {"Ksi\u0119gowo\u015b\u0107", "Vertrieb S\u00fcd"}) {
        CVNOTEHANDLE note = 0;
        ASSERT_EQ(0, CreateDocument(names, &note));
        EXPECT_EQ(0, SetTextItem(note, "Form", "Group", CV_TEXT_TERMINATED));
        EXPECT_EQ(0, SetTextItem(note, "Type", "Group", CV_TEXT_TERMINATED));
        EXPECT_EQ(0, SetTextItem(note, "ListName", group, CV_TEXT_TERMINATED));
        EXPECT_EQ(0, UpdateDocument(note, 0));
        CloseDocument(note);
    }
    CloseDatabase(names);
    EXPECT_EQ(0, CreateDefaultPolicy(explicitPolicy, "", explicitPolicy, "\u6771\u4eac Registration", 0));
}

inline std::string Workstation::ClientText(WORD status)
{
    char text[256] = {};
    LoadMessageText(nullptr, status, text, sizeof text);
    return text;
}

inline void Workstation::ExpectWorkstationSession()
{
    ExpectBox(extensionTitle, IDOK);
    ExpectSessionPassword();
}

inline void Workstation::ChooseServers(ServersSeen *seen)
{
    ServersSeen local;
    ServersSeen &shown = seen ? *seen : local;
    /* The certifier is asked for first, while the registration server is
     * still "Local", which has no certification log here: the check fails,
     * its password is kept, and the setup goes on (its group list of the
     * local directory fails as well). */
    ExpectWorkstationSession();
    const std::string certifierPassword = environment.organisation.certifierPassword;
    ExpectDialog(certifierCaption, [certifierPassword](DialogView &chooser) {
        ExpectBox(extensionTitle, IDOK);
        chooser.Type(IDC_CERTIFIER_PASSWORD, certifierPassword);
        chooser.Click(IDC_CERTIFIER_OK);
        chooser.Click(IDC_CERTIFIER_CANCEL);
    });
    ExpectBox(registrationTitle, IDOK);
    ExpectBox(extensionTitle, IDOK);
    ExpectDialog(setupCaption, [&shown](DialogView &setup) {
        /* No directory, so no list of servers: the name is typed. */
        ExpectBox(extensionTitle, IDOK);
        ExpectDialog("Choose Registration Server", [](DialogView &chooser) {
            chooser.Type(IDC_REG_SERVER_COMBO, hubName);
            chooser.Click(IDC_REG_SERVER_OK);
        });
        setup.Click(IDC_SETUP_SERVER_BUTTON);
        ASSERT_TRUE(setup.WaitEnabled(IDC_DIALOG_OK)) << "the hub's lists never came";
        shown.registrationServer = setup.Text(IDC_SETUP_SERVER);
        shown.profiles = setup.ListItems(IDC_SETUP_PROFILE);
        shown.groups = setup.ListItems(IDC_SETUP_GROUP);
        setup.Click(IDC_DIALOG_OK);
    });
    extension.UMEMenuAction(host.window, registrationSetupCommand);

    ExpectDialog(mailOptionsCaption, [&shown](DialogView &options) {
        ExpectBox(extensionTitle, IDOK);
        ExpectDialog("Choose Mail Server", [](DialogView &chooser) {
            chooser.Type(IDC_MAIL_SERVER_COMBO, mailServerName);
            chooser.Click(IDC_MAIL_SERVER_OK);
        });
        options.Click(IDC_MAIL_SERVER_BUTTON);
        shown.mailServer = options.Text(IDC_MAIL_SERVER);
        options.Check(IDC_MAIL_ID_IN_FILE, true);
        options.Click(IDC_MAIL_OK);
    });
    extension.UMEMenuAction(host.window, mailOptionsCommand);

    ExpectBox(extensionTitle, IDOK);
    ExpectDialog(deletionOptionsCaption, [](DialogView &options) {
        options.Type(IDC_OTHER_DELETION_SERVER, hubName);
        options.Type(IDC_OTHER_SYNCH_SERVER, hubName);
        options.Click(IDC_OTHER_OK);
    });
    extension.UMEMenuAction(host.window, deletionOptionsCommand);
}

inline std::vector<std::string> Workstation::HubValues(const char *view, const char *key, const char *item)
{
    std::vector<std::string> values;
    std::string keys = std::string(key) + '\0';
    std::string items = std::string(item) + '\0';
    CVHANDLE result = 0;
    if (LookupNames(hubName, 0, view, 1, keys.c_str(), 1, items.c_str(), &result) != 0)
        return values;
    const void *base = LockMemory(result);
    const void *entry = NextLookupName(base, nullptr, nullptr);
    for (const void *m = entry ? NextLookupMatch(base, entry, nullptr) : nullptr; m;
         m = NextLookupMatch(base, entry, m)) {
        char text[512] = {};
        if (GetLookupItemText(m, 0, 0, text, sizeof text))
            values.push_back(text);
    }
    UnlockMemory(result);
    FreeMemory(result);
    return values;
}

template <size_t n> void Workstation::QueueAfterChoosingServers(const Person (&people)[n])
{
    for (const Person &person : people)
        AddNtUser(person.user);
    Load();
    ChooseServers();
    for (const Person &person : people) {
        ExpectNewUser(person.password);
        Create(person.user);
    }
    pending = true;
}

inline bool Workstation::RegisteredWhole(const Person &person)
{
    const std::string account = person.user.shortName, mailFile = "mail\\" + account + ".vdb";
    const std::string canonical = "CN=" + std::string(person.fullName) + "/O=Acme";
    const std::vector<std::string> certified = DocumentTexts(std::string(hubName) + "!!certlog.vdb", {"FullName"}, "");
    struct Part {
        const char *what;
        bool there;
    };
    const Part parts[] = {
        {"person document", !HubValues("($Users)", person.fullName, "FullName").empty()},
        {"mail server named", HubValues("($Users)", person.fullName, "MailServer") ==
                                  std::vector<std::string>{mailServerName}},
        {"mail file named", HubValues("($Users)", person.fullName, "MailFile") == std::vector<std::string>{mailFile}},
        {"ID file", FileExists(workstation + "ids\\people\\" + account + ".id")},
        {"certification", std::find(certified.begin(), certified.end(), canonical) != certified.end()},
    };
    std::string found, missing;
    for (const Part &part : parts)
        (part.there ? found : missing) += std::string(" ") + part.what;
    EXPECT_TRUE(found.empty() || missing.empty())
        << person.fullName << " is registered by half: has" << found << ", lacks" << missing;
    if (missing.empty()) {
        EXPECT_TRUE(FileExists(mail.data + mailFile)) << person.fullName << " has no mail file";
    }
    return missing.empty();
}

} // namespace

#endif
