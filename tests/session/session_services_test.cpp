/* Server resolution, the local server, identities, password scrambling and
 * account names, built from the extension's sources into this program with
 * its string table, against a real organisation. Boxes are real and driven. */
#include <extension_module.h>
#include <string.h>

#include "core/account_names.h"
#include "core/host_focus.h"
#include "core/records.h"
#include "organisation.h"
#include "session/admin_identity.h"
#include "session/password_prompt.h"
#include "session/password_scramble.h"
#include "session/servers.h"
#include "session/session_records.h"
#include "session/session_start.h"

using namespace harness;
using namespace session_tests;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char registrationTitle[] = "Corvel User Registration Error";

class SessionServices : public testing::Test {
protected:
    TestEnvironment environment;
    HMODULE program = GetModuleHandleW(nullptr);
    std::string data;

    void SetUp() override
    {
        environment.Create();
        data = BuildOrganisation(environment);
        ResetImportHooks();
        InstallImportHooks(program);
        InstallDialogDriver();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.clientCharSet = GetClientCharSet();
        extensionGlobals.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
        ASSERT_EQ(0, AllocateSessionRecords());
    }
    void TearDown() override
    {
        FreeSessionRecords();
        DeregisterEventSource(extensionGlobals.eventSource);
        TerminateClient();
        UninstallDialogDriver();
        ResetImportHooks();
        environment.Remove();
    }
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }

    /* Expects one box with this caption; returns its text through *text. */
    void ExpectShown(const std::string &caption, std::string *text)
    {
        ExpectDialog(caption, [text](DialogView &box) {
            *text = box.BoxText();
            box.Click(IDOK);
        });
    }
};

TEST_F(SessionServices, ResolveServerNamesAndPaths)
{
    struct Case {
        const char *row;
        const char *name;
        bool wantPath;
        BOOL noLocalName;
        const char *nameAfter;
        const char *pathAfter;
        DWORD isLocal;
    } cases[] = {
        {"empty name", "", true, FALSE, "Local", localServer, 1},
        {"Local", "Local", true, FALSE, "Local", localServer, 1},
        {"other case", "lOCAL", true, FALSE, "Local", localServer, 1},
        {"no path wanted", "", false, FALSE, localServer, "", 1},
        {"list entry", "CN=Srv2/O=Acme  - the branch office", true, FALSE, "CN=Srv2/O=Acme", "Srv2/Acme", 0},
        {"trailing blanks", "Srv2/Acme ", true, FALSE, "Srv2/Acme", "Srv2/Acme", 0},
        {"port", "TCPIP!!CN=Srv2/O=Acme", true, FALSE, "TCPIP!!CN=Srv2/O=Acme", "TCPIP!!Srv2/Acme", 0},
        {"no local name", "Local", true, TRUE, "", "", 1},
        {"no local name, no path", "", false, TRUE, "", "", 1},
    };
    for (const Case &c : cases) {
        char name[SERVER_NAME_SIZE] = {}, path[SERVER_PATH_SIZE] = {};
        strcpy(name, c.name);
        DWORD isLocal = 7;
        EXPECT_EQ(0, ResolveServer(name, c.wantPath ? path : nullptr, &isLocal, c.noLocalName)) << c.row;
        EXPECT_STREQ(c.nameAfter, name) << c.row;
        EXPECT_STREQ(c.pathAfter, path) << c.row;
        EXPECT_EQ(c.isLocal, isLocal) << c.row;
    }
    EXPECT_TRUE(ShownDialogs().empty());
}

TEST_F(SessionServices, WithoutServerInstallationLocalIsRefusedWithAWarning)
{
    ASSERT_EQ(0, WriteIniText("KitType", "1"));
    std::string text;
    ExpectShown(extensionTitle, &text);
    char name[SERVER_NAME_SIZE] = "Local", path[SERVER_PATH_SIZE] = {};
    DWORD isLocal = 0;
    EXPECT_EQ(13143, ResolveServer(name, path, &isLocal, FALSE));
    EXPECT_EQ("Without a local Corvel server installed, you must specify remote Corvel servers for all NT/Corvel "
              "user synchronization operations.",
              text);
    EXPECT_EQ(1u, isLocal);
    EXPECT_TRUE(RecordedEvents().empty()) << "a warning box only";
}

TEST_F(SessionServices, LocalServerNameFromTheServerIdOnceAndNotFromAUserId)
{
    char name[257] = {};
    EXPECT_EQ(0, DetectLocalServer(name));
    EXPECT_STREQ(localServer, name);

    /* A server ID that does not open, and the identity in use is a person. */
    ASSERT_EQ(0, WriteIniText("ServerKeyFileName", (data + "\\missing.id").c_str()));
    std::string text;
    ExpectShown(extensionTitle, &text);
    char server[SERVER_NAME_SIZE] = {}, path[SERVER_PATH_SIZE] = {};
    DWORD isLocal = 0;
    EXPECT_EQ(13165, ResolveServer(server, path, &isLocal, FALSE));
    EXPECT_EQ("A local server name for the mail server could not be retrieved from the corvel.ini file.  Add the "
              "ServerKeyFilename variable to the corvel.ini file if it doesn't exist.",
              text);
    ASSERT_EQ(1u, RecordedEvents().size());
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, RecordedEvents()[0].type);
    EXPECT_STREQ("", Settings().localServerName);

    /* Without any ID the name stays empty and nothing is reported. */
    ASSERT_EQ(0, WriteIniText("KeyFileName", ""));
    EXPECT_EQ(0, DetectLocalServer(name));
    EXPECT_STREQ("", name);
}

TEST_F(SessionServices, LocalServerIsDetectedOnceAndReused)
{
    char name[SERVER_NAME_SIZE] = {}, path[SERVER_PATH_SIZE] = {};
    DWORD isLocal = 0;
    ASSERT_EQ(0, ResolveServer(name, path, &isLocal, FALSE));
    ASSERT_EQ(0, WriteIniText("ServerKeyFileName", (data + "\\missing.id").c_str()));
    name[0] = 0;
    EXPECT_EQ(0, ResolveServer(name, path, &isLocal, FALSE)) << "the detected name is kept for the session";
    EXPECT_STREQ(localServer, path);
}

TEST_F(SessionServices, WithoutAKnownLocalNameEmptyAndLocalBothAddressTheLocalDatabases)
{
    ASSERT_EQ(0, WriteIniText("ServerKeyFileName", ""));
    ASSERT_EQ(0, WriteIniText("KeyFileName", ""));
    for (const char *given : {"", "Local", "LOCAL"}) {
        char name[SERVER_NAME_SIZE] = {}, path[SERVER_PATH_SIZE] = "stale";
        strcpy(name, given);
        DWORD isLocal = 0;
        EXPECT_EQ(0, ResolveServer(name, path, &isLocal, FALSE)) << given;
        EXPECT_STREQ("Local", name) << given;
        EXPECT_STREQ("", path) << given;
        EXPECT_EQ(1u, isLocal) << given;
    }
    EXPECT_TRUE(ShownDialogs().empty());
}

TEST_F(SessionServices, CheckServerAvailableAsksOnlyRemoteServers)
{
    char name[SERVER_NAME_SIZE] = "Local", path[SERVER_PATH_SIZE] = {};
    DWORD isLocal = 0;
    WORD status = 0;
    EXPECT_EQ(1, CheckServerAvailable(nullptr, name, path, &isLocal, FALSE, &status));
    EXPECT_EQ(1u, isLocal);

    char expected[256] = {};
    LoadMessageText(nullptr, CVERR_SERVER_NOT_RESPONDING, expected, sizeof expected);
    std::string text;
    ExpectShown(registrationTitle, &text);
    strcpy(name, "Srv2/Acme  - branch");
    EXPECT_EQ(0, CheckServerAvailable(nullptr, name, path, &isLocal, FALSE, &status));
    EXPECT_EQ(0u, isLocal);
    EXPECT_NE(0, status);
    char client[256] = {};
    LoadMessageText(nullptr, status & CV_STATUS_MASK, client, sizeof client);
    EXPECT_EQ(std::string("The selected Corvel server is currently unavailable.  Corvel returned this error: ") + client,
              text);
}

TEST_F(SessionServices, StartSessionSetsTheDefaultsOfANewSession)
{
    FreeSessionRecords();
    TestHost host;
    host.Create();
    extensionGlobals.hostWindow = extensionGlobals.ownerWindow = host.window;
    extensionGlobals.hostUsesVersion1 = 1;
    extensionGlobals.enabledFeatures = AllOperations | PolicyRegistration;
    ExpectDialog("Enter Corvel Password", [](DialogView &dialog) {
        dialog.Type(4178, adminPassword);
        dialog.Click(4180);
    });
    ASSERT_EQ(1, StartSession());
    const SessionSettings &settings = Settings();
    EXPECT_TRUE(HasStateBits(CertifierCheckDue | PromptForUserInfo));
    EXPECT_TRUE(extensionGlobals.groupFlags & GroupHandlingArmed);
    EXPECT_EQ(0, settings.mailType);
    EXPECT_EQ(0x020D | 0x0002, settings.registrationFlags) << "North American security by default";
    EXPECT_TRUE(settings.internetOptions & UseCommonPassword);
    EXPECT_EQ(1, settings.policyMode);
    EXPECT_EQ(13202, settings.user.policyBlockMessage);
    EXPECT_EQ(13202, settings.policyMessageId);
    char certifier[256] = {};
    ReadIniText("CertifierIDFile", certifier, sizeof certifier);
    EXPECT_STREQ(certifier, settings.certifierIdFile);
    EXPECT_NE(0, settings.adminPassword[0]) << "the identity was unlocked with the password typed";
    EXPECT_EQ(1u, extensionGlobals.sessionStartCount);
    EXPECT_EQ(1u, ShownDialogs().size()) << "the prompt only";
    TerminateClient(); /* the session's own start of the client */
    host.Destroy();
}

TEST_F(SessionServices, HostFocusOfBothInterfaceVersions)
{
    TestHost host;
    host.Create();
    extensionGlobals.hostWindow = extensionGlobals.ownerWindow = host.window;
    struct Case {
        const char *row;
        DWORD version;
        const WCHAR *dcName;
        UINT message;
        DWORD isLocal;
    } cases[] = {
        {"version 1, domain controller", 1, L"\\\\PDC1", UM_GETCURFOCUS2, 0},
        {"version 1, local computer", 1, L"", UM_GETCURFOCUS2, 1},
        {"version 0, domain controller", 0, L"\\\\PDC0", UM_GETCURFOCUS, 0},
        {"version 0, no domain controller", 0, L"", UM_GETCURFOCUS, 1},
    };
    for (const Case &c : cases) {
        extensionGlobals.hostUsesVersion1 = c.version;
        wcscpy(extensionGlobals.focusDcName, L"stale");
        host.dcName = c.dcName;
        host.received.clear();
        EXPECT_EQ(0, ReadHostFocus()) << c.row;
        EXPECT_STREQ(c.dcName, extensionGlobals.focusDcName) << c.row;
        EXPECT_EQ(c.isLocal, extensionGlobals.focusIsLocal) << c.row;
        EXPECT_EQ(std::vector<UINT>{c.message}, host.received) << c.row;
    }
    EXPECT_TRUE(ShownDialogs().empty());
    host.Destroy();
}

TEST_F(SessionServices, ScrambledPasswordsRoundTripAndNeverShowThePassword)
{
    std::string polish; // 64 characters, 128 bytes: the edit takes them all
    for (int i = 0; i < 64; ++i)
        polish += "\xC5\xBC";
    const std::string passwords[] = {"a", "Admin-pw1", std::string(64, 'x'), "Ünïcode-pässwörd", polish};
    for (const std::string &password : passwords) {
        char field[PASSWORD_FIELD_SIZE] = {};
        memcpy(field, password.c_str(), password.size());
        ScramblePassword(field);
        EXPECT_EQ(8 + password.size(), (BYTE)field[0]) << password;
        EXPECT_EQ(0, field[8 + password.size()]) << "terminated within the field: " << password;
        for (size_t i = 1; i < 8; ++i)
            EXPECT_TRUE(field[i] >= '0' && field[i] <= '9') << password;
        // A scramble may leave one letter as it was, so a one-letter password
        // turns up by chance in a few runs in a hundred; from four letters on
        // a match means the password is there.
        if (password.size() >= 4) {
            EXPECT_EQ(std::string::npos, std::string(field, sizeof field).find(password)) << password;
        }

        char other[PASSWORD_FIELD_SIZE] = {};
        StorePassword(other, password.c_str());
        char plain[PASSWORD_FIELD_SIZE];
        RevealPassword(other, plain);
        EXPECT_EQ(password, plain);
        UnscramblePassword(field);
        EXPECT_EQ(password, field);
    }
    char empty[PASSWORD_FIELD_SIZE] = {};
    ScramblePassword(empty);
    EXPECT_EQ(0, empty[0]);
    UnscramblePassword(empty);
    EXPECT_EQ(0, empty[0]);
}

TEST_F(SessionServices, AccountNamesAndTheirLimits)
{
    const std::wstring hundred(100, L'n'), hundredOne(101, L'n');
    const std::string hundredNarrow(100, 'n');
    /* Limits count characters: 59 of 117 bytes, 100 of four bytes each. */
    std::wstring polish59 = std::wstring(29, L'\u0141') + L" " + std::wstring(29, L'\u017B'), faces100,
                 polish101(101, L'\u017C');
    std::string polish59Text = " ", faces100Text;
    for (int i = 0; i < 29; ++i)
        polish59Text = "\xC5\x81" + polish59Text + "\xC5\xBB";
    for (int i = 0; i < 100; ++i) {
        faces100 += L"\U0001F600";
        faces100Text += "\xF0\x9F\x98\x80";
    }
    struct Case {
        const char *row;
        const WCHAR *account;
        const WCHAR *fullName;
        WORD status;
        const char *fullNameAfter;
        const char *lastNameAfter;
    } cases[] = {
        {"full name", L"aberg", L"Anna Berg", 0, "Anna Berg", ""},
        {"no full name", L"aberg", L"", 0, "aberg", "aberg"},
        {"null full name", L"aberg", nullptr, 0, "aberg", "aberg"},
        {"no account name", L"", L"Anna Berg", 13094, "", ""},
        {"100 characters", L"aberg", hundred.c_str(), 0, hundredNarrow.c_str(), ""},
        {"101 characters", L"aberg", hundredOne.c_str(), 13167, "", ""},
        {"59 characters of 117 bytes", L"aberg", polish59.c_str(), 0, polish59Text.c_str(), ""},
        {"100 characters of 400 bytes", L"aberg", faces100.c_str(), 0, faces100Text.c_str(), ""},
        {"101 two-byte characters", L"aberg", polish101.c_str(), 13167, "", ""},
        {"a full name that is no text", L"aberg", L"Anna \xD800", 13167, "", ""},
        {"an account name that is no text", L"a\xDC00", L"Anna Berg", 13094, "", ""},
    };
    for (const Case &c : cases) {
        /* Whatever the account before left behind is cleared. */
        strcpy(Settings().user.firstName, "Old");
        StorePassword(Settings().user.userPassword, "old-password");
        EXPECT_EQ(c.status, PrepareAccountNames(c.account, c.fullName)) << c.row;
        EXPECT_STREQ(c.fullNameAfter, Settings().user.fullName) << c.row;
        EXPECT_STREQ(c.lastNameAfter, Settings().user.lastName) << c.row;
        EXPECT_STREQ("", Settings().user.firstName) << c.row;
        EXPECT_EQ(0, Settings().user.userPassword[0]) << c.row;
        if (c.status != 13094) {
            EXPECT_STREQ("aberg", Settings().user.accountName) << c.row;
            EXPECT_STREQ(L"aberg", Settings().user.wideAccountName) << c.row;
        } else {
            EXPECT_STREQ(L"", Settings().user.wideAccountName) << c.row;
        }
    }
}

TEST_F(SessionServices, QueuedUserCountStopsAtTheQueueLimit)
{
    SessionSettings &settings = Settings();
    settings.pendingLimit = 2;
    settings.pendingCount = 1;
    extensionGlobals.runOffered = 1;
    NoteUserQueued();
    EXPECT_EQ(2, settings.pendingCount);
    EXPECT_TRUE(HasStateBits(PendingRegistrations));
    EXPECT_EQ(0u, extensionGlobals.runOffered);

    ClearStateBits(PendingRegistrations);
    extensionGlobals.runOffered = 1;
    NoteUserQueued();
    EXPECT_EQ(2, settings.pendingCount) << "at the limit the count stays";
    EXPECT_TRUE(HasStateBits(PendingRegistrations));
    EXPECT_EQ(0u, extensionGlobals.runOffered);
}

TEST_F(SessionServices, OwnerNamesOfIdFiles)
{
    char name[257] = "unchanged";
    ReadIdOwnerName(name, sizeof name, (data + "\\missing.id").c_str(), FALSE);
    EXPECT_STREQ("unchanged", name) << "a file that does not open";
    ReadIdOwnerName(name, sizeof name, "", TRUE);
    EXPECT_STREQ("unchanged", name);
    ReadIdOwnerName(name, sizeof name, (data + "\\server.id").c_str(), TRUE);
    EXPECT_STREQ("CN=Srv1/O=Acme", name);
    ReadIdOwnerName(name, sizeof name, "", FALSE);
    EXPECT_STREQ("CN=Admin User/O=Acme", name) << "the identity in use";
}

TEST_F(SessionServices, CertifierPathIsRememberedOnlyWhenNoneIsSet)
{
    EXPECT_EQ(0, RememberCertifierPath("C:\\other\\cert.id"));
    ASSERT_EQ(0, WriteIniText("CertifierIDFile", ""));
    EXPECT_EQ(0, RememberCertifierPath(""));
    EXPECT_EQ(1, RememberCertifierPath("C:\\other\\cert.id"));
    char path[256] = {};
    ReadIniText("CertifierIDFile", path, sizeof path);
    EXPECT_STREQ("C:\\other\\cert.id", path);
}

TEST_F(SessionServices, SwitchAdminIdKeepsKeyFileNameWhateverHappens)
{
    char before[256] = {};
    ReadIniText("KeyFileName", before, sizeof before);

    /* The server ID with the administrator's password: refused, shown. */
    StorePassword(Settings().adminPassword, adminPassword);
    std::string text;
    ExpectShown(extensionTitle, &text);
    EXPECT_NE(0, SwitchAdminId(nullptr, (data + "\\server.id").c_str()));
    EXPECT_EQ(0, Settings().adminPassword[0]) << "a refused password is forgotten";
    char after[256] = {};
    ReadIniText("KeyFileName", after, sizeof after);
    EXPECT_STREQ(before, after);

    /* The administrator's own ID with its password: the switch succeeds. */
    StorePassword(Settings().adminPassword, adminPassword);
    EXPECT_EQ(0, SwitchAdminId(nullptr, (data + "\\admin.id").c_str()));
    ReadIniText("KeyFileName", after, sizeof after);
    EXPECT_STREQ(before, after);
    EXPECT_NE(0, Settings().adminPassword[0]);

    /* A path longer than the usual 256 bytes comes back whole, not cut. */
    const std::string longPath = data + "\\" + std::string(300, 'k') + ".id";
    ASSERT_EQ(0, WriteIniText("KeyFileName", longPath.c_str()));
    SwitchAdminId(nullptr, (data + "\\admin.id").c_str());
    char whole[400] = {};
    ReadIniText("KeyFileName", whole, sizeof whole);
    EXPECT_EQ(longPath, whole);
}

} // namespace

namespace {

TEST_F(SessionServices, AStoredAdministrationPasswordIsUsedAndForgottenWhenRefused)
{
    /* Accepted: no prompt at all. */
    StorePassword(Settings().adminPassword, adminPassword);
    {
        PromptHookScope hook(PasswordPromptHook);
        EXPECT_EQ(0, QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0));
    }
    EXPECT_TRUE(ShownDialogs().empty());
    EXPECT_NE(0, Settings().adminPassword[0]);

    /* Refused: the client's text, then the prompt, whose answer is kept
     * scrambled. */
    ForgetActiveIdentity();
    StorePassword(Settings().adminPassword, "stale-password");
    char wrong[256] = {};
    LoadMessageText(nullptr, CVERR_WRONG_PASSWORD, wrong, sizeof wrong);
    std::string text;
    ExpectShown(extensionTitle, &text);
    ExpectDialog("Enter Corvel Password", [](DialogView &dialog) {
        dialog.Type(4178, adminPassword);
        dialog.Click(4180);
    });
    {
        PromptHookScope hook(PasswordPromptHook);
        EXPECT_EQ(0, QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0));
    }
    EXPECT_EQ(wrong, text);
    char plain[PASSWORD_FIELD_SIZE];
    RevealPassword(Settings().adminPassword, plain);
    EXPECT_STREQ(adminPassword, plain);
    EXPECT_EQ(std::string::npos, std::string(Settings().adminPassword, PASSWORD_FIELD_SIZE).find(adminPassword));
    ASSERT_EQ(1u, RecordedEvents().size());
    EXPECT_EQ(wrong, RecordedEvents()[0].text);

    /* The hook is put back after the call. */
    CVPROMPTHOOK current = nullptr;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, &current);
    EXPECT_EQ(nullptr, current);
}

} // namespace

namespace {

/* Two threads each in a prompt scope of their own, interleaved so that each
 * prompts while the other's scope is open: each prompt is answered by its own
 * thread's hook, and the hook from before is back once both have ended. */
struct ScopeSide {
    const char *idFile;
    CVPROMPTHOOK hook;
    HANDLE waitBeforeScope, openedScope, waitBeforePrompt, closedScope;
    WORD status;
};

struct HookCalls {
    LONG count;
    LONG thread;
};
HookCalls certifierHookCalls, serverHookCalls, hookBeforeCalls;

CVSTATUS Answer(HookCalls &calls, CVPROMPTRECORD *record, const char *password)
{
    InterlockedIncrement(&calls.count);
    InterlockedExchange(&calls.thread, static_cast<LONG>(GetCurrentThreadId()));
    return SupplyPassword(record, password);
}
CVSTATUS CertifierAnswer(CVPROMPTRECORD *record) { return Answer(certifierHookCalls, record, "Cert-pw1"); }
CVSTATUS ServerAnswer(CVPROMPTRECORD *record) { return Answer(serverHookCalls, record, "Server-pw1"); }
CVSTATUS HookBefore(CVPROMPTRECORD *record) { return Answer(hookBeforeCalls, record, ""); }

DWORD WINAPI RunScopeSide(void *argument)
{
    ScopeSide &side = *static_cast<ScopeSide *>(argument);
    if (side.waitBeforeScope)
        WaitForSingleObject(side.waitBeforeScope, 10000);
    {
        PromptHookScope scope(side.hook);
        SetEvent(side.openedScope);
        WaitForSingleObject(side.waitBeforePrompt, 10000);
        CVIDCONTEXT context = 0;
        side.status = OpenIdFile(side.idFile, 2, CV_IDOPEN_UNLOCK, &context);
        FreeIdContext(context);
    }
    if (side.closedScope)
        SetEvent(side.closedScope);
    return 0;
}

TEST_F(SessionServices, PromptScopesOnTwoThreadsAnswerEachThreadsOwnPrompt)
{
    certifierHookCalls = serverHookCalls = hookBeforeCalls = {};
    ASSERT_EQ(0, SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, HookBefore, nullptr));
    HANDLE firstOpened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE secondOpened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE firstClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::string certifierId = data + "\\cert.id", serverId = data + "\\server.id";
    /* The first prompts inside both scopes, the second after the first's has ended. */
    ScopeSide sides[2] = {
        {certifierId.c_str(), CertifierAnswer, nullptr, firstOpened, secondOpened, firstClosed, 0xFFFF},
        {serverId.c_str(), ServerAnswer, firstOpened, secondOpened, firstClosed, nullptr, 0xFFFF},
    };
    HANDLE threads[2];
    DWORD threadIds[2];
    for (int i = 0; i < 2; i++)
        threads[i] = CreateThread(nullptr, 0, RunScopeSide, &sides[i], 0, &threadIds[i]);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 30000));
    for (HANDLE handle : {threads[0], threads[1], firstOpened, secondOpened, firstClosed})
        CloseHandle(handle);

    EXPECT_EQ(0, sides[0].status) << "the certifier's password was given";
    EXPECT_EQ(0, sides[1].status) << "the server's password was given";
    EXPECT_EQ(1, certifierHookCalls.count);
    EXPECT_EQ(static_cast<LONG>(threadIds[0]), certifierHookCalls.thread);
    EXPECT_EQ(1, serverHookCalls.count);
    EXPECT_EQ(static_cast<LONG>(threadIds[1]), serverHookCalls.thread);
    EXPECT_EQ(0, hookBeforeCalls.count);
    CVPROMPTHOOK current = nullptr;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, &current);
    EXPECT_EQ(reinterpret_cast<void *>(HookBefore), reinterpret_cast<void *>(current));
}

} // namespace

namespace {

/* Two prompt dialogs open at once, each on its own thread, answered in the
 * order they were opened: each answers its own thread's prompt. */
struct DialogSide {
    const char *idFile;
    const char *password;
    HANDLE waitBeforePrompt, opened, waitBeforeAnswer, answered;
    HHOOK hook;
    HWND dialog;
    bool handled, refused;
    WORD status;
};
thread_local DialogSide *dialogSide;

void CALLBACK AnswerOpenDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    DialogSide &side = *dialogSide;
    SetEvent(side.opened);
    WaitForSingleObject(side.waitBeforeAnswer, 10000);
    DialogView view{side.dialog};
    view.Type(4178, side.password);
    view.Click(4180);
    /* A refused answer leaves the dialog open: give up so the thread ends. */
    if (side.refused)
        view.Click(IDCANCEL);
    SetEvent(side.answered);
}

LRESULT CALLBACK WatchSideDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    DialogSide &side = *dialogSide;
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (!side.handled) {
            side.handled = true;
            side.dialog = window;
            SetTimer(nullptr, 0, 0, AnswerOpenDialog);
        } else if (window != side.dialog) {
            side.refused = true;
            PostMessageW(window, WM_COMMAND, IDOK, 0); /* the refusal's box */
        }
    }
    return CallNextHookEx(side.hook, code, wParam, lParam);
}

DWORD WINAPI PromptInDialog(void *argument)
{
    DialogSide &side = *static_cast<DialogSide *>(argument);
    dialogSide = &side;
    side.hook = SetWindowsHookExW(WH_CBT, WatchSideDialogs, nullptr, GetCurrentThreadId());
    if (side.waitBeforePrompt)
        WaitForSingleObject(side.waitBeforePrompt, 10000);
    {
        PromptHookScope scope(PasswordPromptHook);
        CVIDCONTEXT context = 0;
        side.status = OpenIdFile(side.idFile, 2, CV_IDOPEN_UNLOCK, &context);
        FreeIdContext(context);
    }
    UnhookWindowsHookEx(side.hook);
    /* Lets the partner go on should this side never have been asked. */
    SetEvent(side.opened);
    SetEvent(side.answered);
    return 0;
}

TEST_F(SessionServices, PromptDialogsOpenOnTwoThreadsEachAnswerTheirOwnPrompt)
{
    HANDLE events[4];
    for (HANDLE &event : events)
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::string certifierId = data + "\\cert.id", serverId = data + "\\server.id";
    /* The second prompt opens while the first is open; the first answers first. */
    DialogSide sides[2] = {
        {certifierId.c_str(), "Cert-pw1", nullptr, events[0], events[1], events[2], nullptr, nullptr, false, false, 0xFFFF},
        {serverId.c_str(), "Server-pw1", events[0], events[1], events[2], events[3], nullptr, nullptr, false, false, 0xFFFF},
    };
    HANDLE threads[2];
    for (int i = 0; i < 2; i++)
        threads[i] = CreateThread(nullptr, 0, PromptInDialog, &sides[i], 0, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 30000));
    for (HANDLE handle : threads)
        CloseHandle(handle);
    for (HANDLE event : events)
        CloseHandle(event);
    EXPECT_EQ(0, sides[0].status) << "the certifier's password answered the certifier's prompt";
    EXPECT_EQ(0, sides[1].status) << "the server's password answered the server's prompt";
}

} // namespace
