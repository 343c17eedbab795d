// The server lists and the three choosers, from their real templates, over
// a real organisation with servers added to its directory.
#include <extension_module.h>

#include "combo_actions.h"

#include <corvel.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "options/server_choosers.h"
#include "options/server_lists.h"
#include "res/ids_choose_admin_id.h"
#include "res/ids_choose_mail_server.h"
#include "res/ids_choose_reg_server.h"
#include "session/password_scramble.h"
#include "session/session_records.h"

using namespace harness;
using namespace server_tests;

namespace {

const char kRegCaption[] = "Choose Registration Server";
const char kMailCaption[] = "Choose Mail Server";
const char kAdminCaption[] = "Choose Corvel Administration ID";
const char kExtensionTitle[] = "Corvel User Manager Extension";
const char kRegistrationTitle[] = "Corvel User Registration Error";

// Srv2 twice and once already abbreviated: one entry. None of them answers.
const char *const kAddedServers[] = {"CN=Srv2/O=Acme", "CN=Srv3/OU=East/O=Acme", "CN=Srv2/O=Acme", "Srv2/Acme"};
const std::vector<std::string> kShownServers = {"Local", "Srv1/Acme", "Srv2/Acme", "Srv3/East/Acme"};

std::string Revealed(const char *field) {
    char plain[PASSWORD_FIELD_SIZE] = {};
    RevealPassword(field, plain);
    std::string result = plain;
    WipePassword(plain, sizeof plain);
    return result;
}

class Servers : public testing::Test {
protected:
    TestEnvironment environment;
    TestHost host;
    HMODULE program = GetModuleHandleW(nullptr);

    void SetUp() override {
        environment.Create();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        host.Create();
        ResetImportHooks();
        InstallImportHooks(program);
        InstallDialogDriver();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.clientCharSet = GetClientCharSet();
        extensionGlobals.ownerWindow = host.window;
        ASSERT_EQ(0, AllocateSessionRecords());
        AddServers(std::vector<std::string>(std::begin(kAddedServers), std::end(kAddedServers)));
    }
    void AddServers(const std::vector<std::string> &names) {
        CVDBHANDLE db = 0;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
        for (const std::string &name : names) {
            CVNOTEHANDLE note = 0;
            EXPECT_EQ(0, CreateDocument(db, &note));
            EXPECT_EQ(0, SetTextItem(note, "Form", "Server", CV_TEXT_TERMINATED));
            EXPECT_EQ(0, SetTextItem(note, "ServerName", name.c_str(), CV_TEXT_TERMINATED));
            EXPECT_EQ(0, UpdateDocument(note, 0));
            CloseDocument(note);
        }
        CloseDatabase(db);
    }
    void TearDown() override {
        FreeSessionRecords();
        TerminateClient();
        UninstallDialogDriver();
        ResetImportHooks();
        host.Destroy();
        environment.Remove();
    }
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
    DialogListCache &Cache() { return *extensionGlobals.dialogListCache; }
    void ExpectShown(const char *title, std::string *text) {
        ExpectDialog(title, [text](DialogView &box) {
            *text = box.BoxText();
            box.Click(IDOK);
        });
    }
    std::string AdminIdPath() const { return environment.dataDirectory + "\\admin.id"; }
};

// Whether the stack below the caller, which calls made before have left
// behind, still holds text.
__attribute__((noinline)) bool DeadStackHolds(const std::string &text) {
    const char *high = static_cast<const char *>(__builtin_frame_address(0)) - 512;
    MEMORY_BASIC_INFORMATION region = {};
    VirtualQuery(high, &region, sizeof region);
    const char *low = static_cast<const char *>(region.BaseAddress);
    for (MEMORY_BASIC_INFORMATION below = {};
         VirtualQuery(low - 1, &below, sizeof below) && below.State == MEM_COMMIT && !(below.Protect & PAGE_GUARD);)
        low = static_cast<const char *>(below.BaseAddress);
    for (const char *p = low; p + text.size() <= high; ++p)
        if (memcmp(p, text.data(), text.size()) == 0)
            return true;
    return false;
}

TEST_F(Servers, TheRegistrationChooserListsEachServerOnceAndStoresWhatIsChosen) {
    typedef void (*Action)(DialogView &);
    struct Case {
        const char *name;
        const char *working; // registrationServerPath before
        int selection;       // shown
        const char *shownText;
        Action action;
        const char *stored;
        LONG index; // regServerIndex after OK
    } cases[] = {
        {"empty: Local, stored as the local server", "", 0, "Local", nullptr, "", 0},
        {"Local by name", "Local", 0, "Local", nullptr, "", 0},
        {"a listed server, canonical", "CN=Srv1/O=Acme", 1, "Srv1/Acme", nullptr, "Srv1/Acme", 1},
        {"chosen from the list", "", 0, "Local",
         [](DialogView &view) { ChooseFromList(view, IDC_REG_SERVER_COMBO, 1); }, "Srv1/Acme", 1},
        {"typed after choosing: the typed text counts", "", 0, "Local",
         [](DialogView &view) {
             ChooseFromList(view, IDC_REG_SERVER_COMBO, 3);
             TypeInto(view, IDC_REG_SERVER_COMBO, "Srv1/Acme");
         },
         "Srv1/Acme", -1},
        {"a server that is not listed is shown and counts as shown", "Srv1", -1, "Srv1", nullptr, "Srv1", -1},
        {"typed text emptied: Local", "Srv1/Acme", 1, "Srv1/Acme",
         [](DialogView &view) { TypeInto(view, IDC_REG_SERVER_COMBO, ""); }, "", 0},
    };
    for (const Case &c : cases) {
        CopyField(Settings().user.registrationServerPath, c.working);
        Cache().registrationServerChecked = 0;
        std::vector<std::string> items;
        int selection = -2;
        std::string text;
        HWND focus = nullptr, ok = nullptr;
        ExpectDialog(kRegCaption, [&](DialogView &view) {
            items = view.ListItems(IDC_REG_SERVER_COMBO);
            selection = view.Selection(IDC_REG_SERVER_COMBO);
            text = view.Text(IDC_REG_SERVER_COMBO);
            focus = GetFocus();
            ok = GetDlgItem(view.window, IDC_REG_SERVER_OK);
            if (c.action)
                c.action(view);
            view.Click(IDC_REG_SERVER_OK);
        });
        ChooseRegistrationServer(host.window);
        EXPECT_EQ(kShownServers, items) << c.name;
        EXPECT_EQ(c.selection, selection) << c.name;
        EXPECT_EQ(c.shownText, text) << c.name;
        EXPECT_EQ(ok, focus) << c.name;
        EXPECT_STREQ(c.stored, Settings().user.registrationServerPath) << c.name;
        EXPECT_EQ(c.index, Cache().regServerIndex) << c.name;
        EXPECT_EQ(1u, Cache().registrationServerChecked) << c.name;
    }
    EXPECT_TRUE(ShownDialogs().size() == sizeof cases / sizeof cases[0]) << "no warnings";
}

TEST_F(Servers, AServerThatDoesNotAnswerOrIsUnknownKeepsTheChooserOpenAndStoresNothing) {
    struct Case {
        const char *name;
        int listIndex; // -1: type the text
        const char *typed;
        WORD status;
    } cases[] = {
        {"listed, not answering", 2, "", CVERR_SERVER_NOT_RESPONDING},
        {"typed, unknown", -1, "Srv9/Acme", CVERR_NOT_A_SERVER},
    };
    for (const Case &c : cases) {
        CopyField(Settings().user.registrationServerPath, "Srv1/Acme");
        std::string warning;
        ExpectDialog(kRegCaption, [&](DialogView &view) {
            if (c.listIndex >= 0)
                ChooseFromList(view, IDC_REG_SERVER_COMBO, c.listIndex);
            else
                TypeInto(view, IDC_REG_SERVER_COMBO, c.typed);
            ExpectShown(kRegistrationTitle, &warning);
            view.Click(IDC_REG_SERVER_OK);
            EXPECT_EQ(0u, Cache().registrationServerChecked) << c.name;
            view.Click(IDC_REG_SERVER_CANCEL);
        });
        ChooseRegistrationServer(host.window);
        EXPECT_EQ("The selected Corvel server is currently unavailable.  Corvel returned this error: " +
                      ClientText(c.status),
                  warning)
            << c.name;
        EXPECT_STREQ("Srv1/Acme", Settings().user.registrationServerPath) << c.name;
    }
}

TEST_F(Servers, AnUnreadableListLeavesLocalAndTheChoiceOfTypingAName) {
    SetAllocationFailure(1); // the server list
    std::string warning;
    std::vector<std::string> items;
    int selection = -2;
    ExpectShown(kExtensionTitle, &warning);
    ExpectDialog(kRegCaption, [&](DialogView &view) {
        items = view.ListItems(IDC_REG_SERVER_COMBO);
        selection = view.Selection(IDC_REG_SERVER_COMBO);
        TypeInto(view, IDC_REG_SERVER_COMBO, "Srv1/Acme");
        view.Click(IDC_REG_SERVER_OK);
    });
    ChooseRegistrationServer(host.window);
    EXPECT_EQ("A list of Corvel servers could not be retrieved and Corvel returned this error: '" +
                  ClientText(CVERR_NO_MEMORY) + ".'  Corvel servers may still be available for Corvel/User "
                  "Manager synchronization.",
              warning);
    EXPECT_EQ(std::vector<std::string>{"Local"}, items);
    EXPECT_EQ(0, selection);
    EXPECT_STREQ("Srv1/Acme", Settings().user.registrationServerPath);
    EXPECT_EQ(0u, extensionGlobals.serverListHandle);
}

TEST_F(Servers, TheMailChooserDropsLocalWhileTheLocalServerNameIsUnknown) {
    struct Case {
        const char *name;
        DWORD fallback;
        std::vector<std::string> items;
        const char *stored; // after OK on the first entry
    } cases[] = {
        {"normal: Local first, stored empty", 0, kShownServers, ""},
        {"fallback: the first server", 1, {"Srv1/Acme", "Srv2/Acme", "Srv3/East/Acme"}, "Srv1/Acme"},
    };
    for (const Case &c : cases) {
        extensionGlobals.mailServerFallback = c.fallback;
        CopyField(Settings().user.mailServerPath, "Srv9/Acme");
        std::vector<std::string> items;
        ExpectDialog(kMailCaption, [&](DialogView &view) {
            items = view.ListItems(IDC_MAIL_SERVER_COMBO);
            EXPECT_EQ("Srv9/Acme", view.Text(IDC_MAIL_SERVER_COMBO)) << c.name;
            ChooseFromList(view, IDC_MAIL_SERVER_COMBO, 0);
            view.Click(IDC_MAIL_SERVER_OK);
        });
        ChooseMailServer(host.window);
        EXPECT_EQ(c.items, items) << c.name;
        EXPECT_STREQ(c.stored, Settings().user.mailServerPath) << c.name;
        EXPECT_EQ(1u, Cache().mailServerChecked) << c.name;
    }
    extensionGlobals.mailServerFallback = 0;
    CopyField(Settings().user.mailServerPath, "Srv3/East/Acme");
    ExpectDialog(kMailCaption, [](DialogView &view) {
        ChooseFromList(view, IDC_MAIL_SERVER_COMBO, 1);
        view.Click(IDC_MAIL_SERVER_CANCEL);
    });
    ChooseMailServer(host.window);
    EXPECT_STREQ("Srv3/East/Acme", Settings().user.mailServerPath) << "Cancel stores nothing";
}

TEST_F(Servers, TheAdministrationIdChooserSwitchesOnlyWithTheRightPassword) {
    CopyField(Settings().adminIdFile, "C:\\elsewhere\\old.id");
    StorePassword(Settings().adminPassword, "earlier-pw");
    const std::string password = environment.organisation.adminPassword;
    std::string shownPath, wrongText, emptyText;
    bool scrambled = false;
    ExpectDialog(kAdminCaption, [&](DialogView &view) {
        shownPath = view.Text(IDC_ADMIN_ID_PATH);
        EXPECT_EQ(GetDlgItem(view.window, IDC_ADMIN_ID_PASSWORD), GetFocus());
        EXPECT_EQ("", view.Text(IDC_ADMIN_ID_PASSWORD));

        // Browsing shows the file chosen.
        std::string title;
        AnswerOpenFileName([&](OPENFILENAMEA *dialog) {
            title = dialog->lpstrTitle ? dialog->lpstrTitle : "";
            lstrcpynA(dialog->lpstrFile, (environment.dataDirectory + "\\server.id").c_str(), dialog->nMaxFile);
            return TRUE;
        });
        view.Click(IDC_ADMIN_ID_BROWSE);
        EXPECT_EQ(kAdminCaption, title);
        EXPECT_EQ(environment.dataDirectory + "\\server.id", view.Text(IDC_ADMIN_ID_PATH));

        // No path: refused before any switch.
        view.Type(IDC_ADMIN_ID_PATH, "");
        ExpectShown(kExtensionTitle, &emptyText);
        view.Click(IDC_ADMIN_ID_OK);

        // The wrong password: the switch refuses and the earlier one is back.
        view.Type(IDC_ADMIN_ID_PATH, AdminIdPath());
        view.Type(IDC_ADMIN_ID_PASSWORD, "wrong-pw");
        ExpectShown(kExtensionTitle, &wrongText);
        view.Click(IDC_ADMIN_ID_OK);
        EXPECT_EQ("earlier-pw", Revealed(Settings().adminPassword));
        EXPECT_STREQ("C:\\elsewhere\\old.id", Settings().adminIdFile);

        view.Type(IDC_ADMIN_ID_PASSWORD, password);
        const std::string field(Settings().typedAdminPassword, sizeof Settings().typedAdminPassword);
        scrambled = field.find(password) == std::string::npos && Revealed(Settings().typedAdminPassword) == password;
        view.Click(IDC_ADMIN_ID_OK);
    });
    ChooseAdminId(host.window);
    EXPECT_EQ("C:\\elsewhere\\old.id", shownPath);
    EXPECT_EQ("You specified no administration ID file or one which does not exist.", emptyText);
    EXPECT_EQ(ClientText(CVERR_WRONG_PASSWORD), wrongText);
    EXPECT_TRUE(scrambled) << "the typed password is held scrambled only";
    EXPECT_EQ(AdminIdPath(), Settings().adminIdFile);
    EXPECT_EQ(password, Revealed(Settings().adminPassword));
    EXPECT_EQ(0, Settings().typedAdminPassword[0]) << "no copy of the password is left behind";
    for (const EventEntry &entry : RecordedEvents())
        EXPECT_EQ(std::string::npos, entry.text.find(password)) << entry.text;
}

TEST_F(Servers, CancellingTheAdministrationIdChooserKeepsIdAndPassword) {
    StorePassword(Settings().adminPassword, "earlier-pw");
    std::string shownPath;
    ExpectDialog(kAdminCaption, [&](DialogView &view) {
        shownPath = view.Text(IDC_ADMIN_ID_PATH);
        view.Type(IDC_ADMIN_ID_PATH, environment.dataDirectory + "\\server.id");
        view.Type(IDC_ADMIN_ID_PASSWORD, "some-pw");
        view.Click(IDC_ADMIN_ID_CANCEL);
    });
    ChooseAdminId(host.window);
    char inUse[256] = {};
    ASSERT_EQ(0, QueryClientInfo(CV_CLIENT_ID_FILE, inUse, sizeof inUse));
    EXPECT_EQ(inUse, shownPath) << "an empty adminIdFile starts from the ID in use";
    EXPECT_STREQ(inUse, Settings().adminIdFile) << "and keeps it";
    EXPECT_EQ("earlier-pw", Revealed(Settings().adminPassword));
    EXPECT_EQ(0, Settings().typedAdminPassword[0]);
}

TEST_F(Servers, TheTypedAdministrationPasswordLeavesNoClearCopyOnTheStack) {
    // Built at run time, so that the program's own data holds no copy.
    const std::string password = std::string("Only-") + "In-The-Edit-Control-7";
    ExpectDialog(kAdminCaption, [&](DialogView &view) {
        view.Type(IDC_ADMIN_ID_PASSWORD, password);
        EXPECT_FALSE(DeadStackHolds(password)) << "reading the field left the password in the clear";
        view.Click(IDC_ADMIN_ID_CANCEL);
    });
    ChooseAdminId(host.window);
}

TEST_F(Servers, SetupFieldsShowServersAndIdOwnersAndKeepTheDefaultsTheyRead) {
    // A window with the setup dialogs' fields is all the helpers need.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    const int kRegistrationField = 4098, kMailField = 4127, kOwnerField = 4100, kPathField = 4101;
    for (int id : {kRegistrationField, kMailField, kOwnerField, kPathField})
        CreateWindowExA(0, "STATIC", "old", WS_CHILD, 0, 0, 10, 10, parent, reinterpret_cast<HMENU>(id), nullptr,
                        nullptr);
    auto text = [parent](int id) {
        char buffer[300] = {};
        GetDlgItemTextA(parent, id, buffer, sizeof buffer);
        return std::string(buffer);
    };

    ShowRegistrationServer(parent, "");
    EXPECT_EQ("Local", text(kRegistrationField));
    ShowRegistrationServer(parent, "CN=Srv3/OU=East/O=Acme");
    EXPECT_EQ("Srv3/East/Acme", text(kRegistrationField));
    ShowMailServer(parent, "Srv2/Acme");
    EXPECT_EQ("Srv2/Acme", text(kMailField));

    char certifierIni[256] = {}, keyFileIni[256] = {}, inUse[256] = {};
    ReadIniText("CertifierIDFile", certifierIni, sizeof certifierIni);
    ReadIniText("KeyFileName", keyFileIni, sizeof keyFileIni);
    ASSERT_EQ(0, QueryClientInfo(CV_CLIENT_ID_FILE, inUse, sizeof inUse));
    struct Case {
        const char *name;
        const char *field; // before
        BOOL isCertifier;
        const char *fieldAfter;
        const char *owner;
    } cases[] = {
        {"certifier from corvel.ini", "", TRUE, certifierIni, "Acme"},
        {"identity from corvel.ini", "", FALSE, keyFileIni, "Admin User/Acme"},
        {"a file that does not open shows nothing", "C:\\nowhere\\x.id", FALSE, "C:\\nowhere\\x.id", ""},
    };
    for (const Case &c : cases) {
        char field[257] = {};
        CopyField(field, c.field);
        ShowIdOwner(parent, kOwnerField, field, c.isCertifier);
        EXPECT_STREQ(c.fieldAfter, field) << c.name;
        EXPECT_EQ(c.owner, text(kOwnerField)) << c.name;
    }
    char certifierField[256] = {};
    ShowCertifierIdPath(parent, kPathField, certifierField);
    EXPECT_STREQ(certifierIni, certifierField);
    EXPECT_EQ(certifierIni, text(kPathField));
    char idField[257] = {};
    ShowIdPath(parent, kPathField, idField);
    EXPECT_STREQ(inUse, idField);
    EXPECT_EQ(inUse, text(kPathField));
    DestroyWindow(parent);
}

TEST_F(Servers, ListBoxesAndLongListsGetEveryServer) {
    std::vector<std::string> more;
    for (int i = 0; i < 256; ++i)
        more.push_back("CN=Branch" + std::to_string(i) + "/O=Acme");
    AddServers(more);
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    const int kList = 4200, kCombo = 4201;
    CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 10, 10, parent, reinterpret_cast<HMENU>(kList), nullptr,
                    nullptr);
    CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 10, 100, parent,
                    reinterpret_cast<HMENU>(kCombo), nullptr, nullptr);
    SendDlgItemMessageA(parent, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));

    EXPECT_EQ(1, FillServerCombo(parent, kList, ServerListAddLocal));
    EXPECT_EQ(1, FillServerCombo(parent, kCombo, ServerListCombo));
    DialogView view = {parent};
    std::vector<std::string> listed = view.ListItems(kList);
    ASSERT_EQ(260u, listed.size()) << "Local, the three servers of the fixture, 256 branches: the whole 16-bit count";
    EXPECT_EQ("Local", listed[0]);
    EXPECT_EQ("Branch255/Acme", listed.back());
    EXPECT_EQ(0, view.Selection(kList));
    std::vector<std::string> combo = view.ListItems(kCombo);
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()), combo) << "no Local without the option";
    EXPECT_EQ(0, view.Selection(kCombo));
    DestroyWindow(parent);
}

} // namespace
