/* The real dravu.dll in a test host window: load, menu, settings, event
 * source, and the failures the administrator or the event log would see. */
#include <extension_module.h>

#include <set>

#include "core/records.h"
#include "res/resource.h"

using namespace harness;

namespace {

const char loadedText[] = "Corvel User Manager extension dll successfully loaded from User Manager.";
const char settingsNotReadText[] =
    "Corvel User Manager Extension settings could not be retrieved from the Windows NT registry.";

std::string Narrow(const WCHAR *text)
{
    char buffer[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

std::set<std::string> ExportedNames(HMODULE module)
{
    BYTE *base = reinterpret_cast<BYTE *>(module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto *exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY *>(base + directory.VirtualAddress);
    auto *names = reinterpret_cast<DWORD *>(base + exports->AddressOfNames);
    std::set<std::string> result;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        result.insert(reinterpret_cast<const char *>(base + names[i]));
    return result;
}

/* Which of the eight commands are grayed, as "12345678" with '-' for grayed. */
std::string MenuPicture(HMENU menu, DWORD delta)
{
    std::string picture;
    for (UINT command = 1; command <= 8; ++command)
        picture += IsMenuItemGrayed(menu, delta + command) ? '-' : char('0' + command);
    return picture;
}

void StoreFeatures(DWORD features)
{
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", features);
}

class EntryPoints : public ExtensionTest {};

/* The host's nine entry points and the comparison's command (rundll32). */
TEST_F(EntryPoints, ExportsExactlyTheNineEntryPointsAndTheComparisonCommandUndecorated)
{
    extension.Load();
    const std::set<std::string> expected = {"UMECreateW",        "UMEDeleteW",    "UMEGetExtendedErrorStringW",
                                            "UMEInitializeMenu", "UMELoadMenuW",  "UMEMenuAction",
                                            "UMERefresh",        "UMERenameW",    "UMEUnloadMenu",
                                            "CompareAccountsW"};
    EXPECT_EQ(expected, ExportedNames(extension.module));
}

TEST_F(EntryPoints, LoadMenuFillsTheRecordAndAnswersTheHostVersion)
{
    const struct {
        DWORD announced, written;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {0x7FFFFFFF, 1}};
    for (const auto &c : cases) {
        UmeLoadMenuRecord record;
        ASSERT_EQ(0, LoadExtensionMenu(c.announced, 40, &record)) << "version " << c.announced;
        EXPECT_EQ(c.written, record.version) << "version " << c.announced;
        EXPECT_EQ("&Corvel", Narrow(record.menuName));
        EXPECT_EQ("dravu.hlp", Narrow(record.helpFileName)) << "the library itself is no .mui module";
        EXPECT_NE(nullptr, record.menu);
        EXPECT_EQ(40u, record.menuDelta);
        extension.Unload();
    }
}

TEST_F(EntryPoints, NullHostWindowKeepsTheWindowGivenBefore)
{
    ASSERT_EQ(0, LoadExtensionMenu());
    UmeLoadMenuRecord record = {};
    record.version = 1;
    ASSERT_EQ(0, extension.UMELoadMenuW(nullptr, &record));
    DestroyMenu(record.menu);
    host.received.clear();
    extension.UMEInitializeMenu();
    EXPECT_EQ(std::vector<UINT>{UM_GETSELCOUNT}, host.received) << "the host window must still be asked";
}

/* The comparison only reads, so no feature governs it: it is there when a
 * session can start, and grayed when the client has no settings. */
TEST_F(EntryPoints, CompareItemIsEnabledWhenASessionCanStart)
{
    for (bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "settings" : "no settings");
        StoreFeatures(0);
        if (!settings) {
            SetEnvironment("CORVEL_INI", (environment.root + "missing.ini").c_str());
            ExpectBox("Corvel initialization Failure", IDOK);
        }
        ASSERT_EQ(0, LoadExtensionMenu(1, 300));
        extension.UMEInitializeMenu();
        EXPECT_EQ(!settings, IsMenuItemGrayed(menu, menuDelta + 9));
        EXPECT_EQ("1-------", MenuPicture(menu, menuDelta)) << "the specified items as before";
        extension.UMEUnloadMenu();
        extension.Unload();
        DestroyMenu(menu);
        menu = nullptr;
    }
}

TEST_F(EntryPoints, MenuEnablingFollowsFeaturesPolicyAndSelectedGroup)
{
    const struct {
        const char *name;
        DWORD features;
        bool groupSelected;
        bool groupCountUnanswered;
        const char *expected;
    } cases[] = {
        {"nothing stored", 0, false, false, "1-------"},
        {"all operations", AllOperations, false, false, "123456--"},
        {"all operations, group selected", AllOperations, true, false, "12-456--"},
        {"all operations beat the selected bits", AllOperations | SelectedOperations, false, false, "123456--"},
        {"registration", SelectedOperations | Registration, false, false, "12-45---"},
        {"deletion", SelectedOperations | Deletion, false, false, "1----6--"},
        {"synching", SelectedOperations | Synching, false, false, "1-3--6--"},
        {"synching, group selected", Synching, true, false, "1----6--"},
        {"synching, host cannot count groups", Synching, false, true, "1-3--6--"},
        {"policy mode", PolicyRegistration, false, false, "1------8"},
        {"policy mode with registration", Registration | PolicyRegistration, false, false, "12-----8"},
        {"policy mode with all operations", AllOperations | PolicyRegistration, true, false, "12---6-8"},
        {"unused bit 0x80", 0x80, false, false, "1-------"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        environment.Remove();
        environment.Create();
        StoreFeatures(c.features);
        host.selectedGroups.clear();
        if (c.groupSelected)
            host.selectedGroups.push_back({L"Sales", UME_ACCOUNT_GLOBAL_GROUP, L"", L""});
        host.unanswered.clear();
        if (c.groupCountUnanswered)
            host.CannotAnswer(UM_GETSELCOUNT);
        ASSERT_EQ(0, LoadExtensionMenu(1, 300));
        extension.UMEInitializeMenu();
        EXPECT_EQ(c.expected, MenuPicture(menu, menuDelta));
        extension.UMEUnloadMenu();
        extension.Unload();
        DestroyMenu(menu);
        menu = nullptr;
    }
}

TEST_F(EntryPoints, EveryItemIsAvailableBeforeTheFirstInitialization)
{
    ASSERT_EQ(0, LoadExtensionMenu(1, 7));
    EXPECT_EQ("12345678", MenuPicture(menu, menuDelta));
}

TEST_F(EntryPoints, StoredSettingsAreReadAsTheRegistryHoldsThem)
{
    const struct {
        const char *name;
        void (*store)();
        const char *expected;
    } cases[] = {
        {"only the features value", [] { StoreFeatures(Deletion); }, "1----6--"},
        {"a value above 65535 keeps its low 16 bits", [] { StoreFeatures(0x00FF0000 | Synching); }, "1-3--6--"},
        {"a binary value of 4 bytes is taken",
         [] {
             const DWORD value = Synching;
             WriteRegistryBinary(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", &value, sizeof value);
         },
         "1-3--6--"},
        {"a value of 8 bytes ends the reading",
         [] {
             const DWORD value[2] = {AllOperations, 0};
             WriteRegistryBinary(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", value, sizeof value);
         },
         "1-------"},
        {"an unreadable second value keeps the first",
         [] {
             StoreFeatures(Deletion);
             const DWORD value[2] = {1, 1};
             WriteRegistryBinary(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", value, sizeof value);
         },
         "1----6--"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        environment.Remove();
        environment.Create();
        c.store();
        ResetImportHooks();
        ASSERT_EQ(0, LoadExtensionMenu());
        extension.UMEInitializeMenu();
        EXPECT_EQ(c.expected, MenuPicture(menu, menuDelta));
        EXPECT_TRUE(RecordedEvents().empty()) << "no event source is registered, nothing may be logged";
        extension.Unload();
        DestroyMenu(menu);
        menu = nullptr;
    }
}

TEST_F(EntryPoints, SettingsKeyCreatedDuringLoadIsLeftEmpty)
{
    ASSERT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, settingsKeyMachine));
    ASSERT_EQ(0, LoadExtensionMenu());
    EXPECT_EQ(0, RegistryValueCount(HKEY_LOCAL_MACHINE, settingsKeyMachine));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, settingsKeyUser));
}

TEST_F(EntryPoints, UserKeyIsUsedWhenTheMachineKeyCannotBeOpened)
{
    RegisterAddOnPath(extension.Path());
    StoreFeatures(AllOperations);
    WriteRegistryDword(HKEY_CURRENT_USER, settingsKeyUser, L"Enabled Features", Deletion);
    extension.Load();
    FailImport("RegCreateKeyExW", ERROR_ACCESS_DENIED, HKEY_LOCAL_MACHINE, "Corvel UME Settings");
    ASSERT_EQ(0, LoadExtensionMenu());
    extension.UMEInitializeMenu();
    EXPECT_EQ("1----6--", MenuPicture(menu, menuDelta));
    ASSERT_EQ(1u, RecordedEvents().size()) << "only the load notice is logged";
    EXPECT_EQ(loadedText, RecordedEvents()[0].text);
}

TEST_F(EntryPoints, UnreadableSettingsAreLoggedAsAnError)
{
    const struct {
        const char *name;
        bool hostAnswers;
        bool keysFail;
    } cases[] = {{"host cannot answer the options message", false, false},
                 {"neither settings key can be opened", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        environment.Remove();
        environment.Create();
        RegisterAddOnPath(extension.Path());
        StoreFeatures(AllOperations);
        host.unanswered.clear();
        if (!c.hostAnswers)
            host.CannotAnswer(UM_GETOPTIONS);
        ResetImportHooks();
        extension.Load();
        if (c.keysFail)
            FailImport("RegCreateKeyExW", ERROR_ACCESS_DENIED, nullptr, "Corvel UME Settings");
        ASSERT_EQ(0, LoadExtensionMenu());
        extension.UMEInitializeMenu();
        EXPECT_EQ("1-------", MenuPicture(menu, menuDelta)) << "the settings keep their zero values";
        ASSERT_EQ(2u, RecordedEvents().size());
        EXPECT_EQ(EVENTLOG_INFORMATION_TYPE, RecordedEvents()[0].type);
        EXPECT_EQ((DWORD)MSG_EVENT_ERROR, RecordedEvents()[1].eventId);
        EXPECT_EQ(EVENTLOG_ERROR_TYPE, RecordedEvents()[1].type);
        EXPECT_EQ(settingsNotReadText, RecordedEvents()[1].text);
        extension.UMEUnloadMenu();
        extension.Unload();
        DestroyMenu(menu);
        menu = nullptr;
    }
}

TEST_F(EntryPoints, HostThatSaysNotToReadLeavesTheSettingsZero)
{
    RegisterAddOnPath(extension.Path());
    StoreFeatures(AllOperations);
    host.readSettings = 0;
    ASSERT_EQ(0, LoadExtensionMenu());
    extension.UMEInitializeMenu();
    EXPECT_EQ("1-------", MenuPicture(menu, menuDelta));
    ASSERT_EQ(1u, RecordedEvents().size()) << "not reading is no failure";
}

TEST_F(EntryPoints, EventSourceIsRegisteredAndTheLoadLogged)
{
    RegisterAddOnPath(extension.Path());
    ASSERT_EQ(0, LoadExtensionMenu());
    std::wstring messageFile;
    DWORD type = 0, types = 0;
    ASSERT_TRUE(ReadRegistryText(HKEY_LOCAL_MACHINE, eventSourceKey, L"EventMessageFile", &messageFile, &type));
    EXPECT_EQ(extension.Path(), Narrow(messageFile.c_str()));
    EXPECT_EQ((DWORD)REG_EXPAND_SZ, type);
    ASSERT_TRUE(ReadRegistryDword(HKEY_LOCAL_MACHINE, eventSourceKey, L"TypesSupported", &types));
    EXPECT_EQ(7u, types);

    EXPECT_EQ("DRAVUEvent", LastEventSourceName());
    ASSERT_EQ(1u, RecordedEvents().size());
    EXPECT_EQ((DWORD)MSG_EVENT_INFORMATION, RecordedEvents()[0].eventId);
    EXPECT_EQ(EVENTLOG_INFORMATION_TYPE, RecordedEvents()[0].type);
    EXPECT_EQ(loadedText, RecordedEvents()[0].text);

    extension.UMEUnloadMenu();
    EXPECT_EQ(0, OpenEventSourceCount()) << "the unload closes the event source";
}

TEST_F(EntryPoints, NoEventSourceWithoutTheRegisteredPathOrWhenItCannotBeWritten)
{
    const struct {
        const char *name;
        bool registered;
        const char *failingValue;
    } cases[] = {{"no \"dravu\" value", false, nullptr},
                 {"message file cannot be written", true, "EventMessageFile"},
                 {"types cannot be written", true, "TypesSupported"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        environment.Remove();
        environment.Create();
        if (c.registered)
            RegisterAddOnPath(extension.Path());
        ResetImportHooks();
        extension.Load();
        if (c.failingValue)
            FailImport("RegSetValueExW", ERROR_ACCESS_DENIED, nullptr, c.failingValue);
        ASSERT_EQ(0, LoadExtensionMenu());
        EXPECT_EQ(0, OpenEventSourceCount());
        EXPECT_TRUE(RecordedEvents().empty());
        std::wstring messageFile;
        DWORD type;
        EXPECT_EQ(c.failingValue && std::string(c.failingValue) == "TypesSupported",
                  ReadRegistryText(HKEY_LOCAL_MACHINE, eventSourceKey, L"EventMessageFile", &messageFile, &type));
        extension.UMEUnloadMenu();
        extension.Unload();
        DestroyMenu(menu);
        menu = nullptr;
    }
}

TEST_F(EntryPoints, MenuThatCannotBeLoadedGivesTheExtendedError)
{
    RegisterAddOnPath(extension.Path());
    extension.Load();
    FailImport("LoadMenuW", ERROR_RESOURCE_NAME_NOT_FOUND);
    FailImport("LoadMenuA", ERROR_RESOURCE_NAME_NOT_FOUND);
    UmeLoadMenuRecord record = {};
    record.version = 1;
    EXPECT_EQ(1208, extension.UMELoadMenuW(host.window, &record));
    EXPECT_EQ(nullptr, record.menu);
    EXPECT_EQ("Could not load the Corvel extension dll for User Manager. Corvel users cannot be added or deleted",
              Narrow(extension.UMEGetExtendedErrorStringW()));
    EXPECT_TRUE(host.received.empty()) << "nothing else is done";
    EXPECT_EQ(0, OpenEventSourceCount());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, eventSourceKey));
}

TEST_F(EntryPoints, ClientLibraryThatCannotStartIsShownAtAttach)
{
    const struct {
        const char *name;
        const char *ini; /* nullptr: no corvel.ini at all */
    } cases[] = {{"no corvel.ini", nullptr},
                 {"data directory missing", "[Corvel]\r\nDirectory=C:\\no\\such\\folder\r\n"},
                 {"no data directory named", "[Corvel]\r\nKitType=1\r\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        environment.Remove();
        environment.Create();
        if (c.ini)
            environment.WriteFile("corvel.ini", c.ini);
        else
            DeleteFileA(environment.iniPath.c_str());
        std::string text;
        UINT icon = 0;
        ExpectDialog("Corvel initialization Failure", [&](DialogView &box) {
            text = box.BoxText();
            icon = box.BoxIcon();
            EXPECT_EQ(nullptr, GetWindow(box.window, GW_OWNER)) << "the box has no owner window";
            box.Click(IDOK);
        });
        extension.Load();
        EXPECT_EQ("Corvel initialization from User Manager failed.  Corvel users cannot be added or deleted from "
                  "User Manager.",
                  text);
        EXPECT_EQ((UINT)MB_ICONSTOP, icon);
        ASSERT_NE(nullptr, extension.module) << "the attach still succeeds";
        UmeLoadMenuRecord record;
        EXPECT_EQ(0, LoadExtensionMenu(1, 100, &record)) << "the menu still loads";
        extension.Unload();
        DestroyMenu(menu);
        menu = nullptr;
    }
}

TEST_F(EntryPoints, ReloadStartsWithFreshGlobals)
{
    StoreFeatures(AllOperations);
    ASSERT_EQ(0, LoadExtensionMenu());
    extension.UMEInitializeMenu();
    ASSERT_EQ("123456--", MenuPicture(menu, menuDelta));
    extension.UMEUnloadMenu();
    extension.Unload();
    DestroyMenu(menu);
    menu = nullptr;

    host.readSettings = 0;
    ASSERT_EQ(0, LoadExtensionMenu());
    extension.UMEInitializeMenu();
    EXPECT_EQ("1-------", MenuPicture(menu, menuDelta));
}

} // namespace

namespace {

/* A language resource file for dravu.dll as the client library looks for
 * it: <folder of the DLL>\<Language of corvel.ini>\dravu.dll.mui. */
class LanguageModule : public ExtensionTest {
protected:
    std::string language = "x-test" + std::to_string(GetCurrentProcessId());
    std::string folder = BinaryFolder() + language + "\\";

    void UseLanguageFile(const std::string *copyOf, const std::string &garbage = "")
    {
        environment.WriteFile("corvel.ini",
                              "[Corvel]\r\nDirectory=" + environment.dataDirectory + "\r\nLanguage=" + language + "\r\n");
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string file = folder + "dravu.dll.mui";
        if (copyOf) {
            ASSERT_TRUE(CopyFileA(copyOf->c_str(), file.c_str(), FALSE));
        } else {
            HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written;
            WriteFile(handle, garbage.data(), (DWORD)garbage.size(), &written, nullptr);
            CloseHandle(handle);
        }
    }

    void TearDown() override
    {
        ExtensionTest::TearDown();
        DeleteFileA((folder + "dravu.dll.mui").c_str());
        RemoveDirectoryA(folder.c_str());
    }
};

TEST_F(LanguageModule, UnloadableLanguageFileIsReportedAndTheOwnResourcesUsed)
{
    UseLanguageFile(nullptr, "this is no module");
    std::string text;
    UINT icon = 0;
    ExpectDialog("Corvel User Manager Extension", [&](DialogView &box) {
        text = box.BoxText();
        icon = box.BoxIcon();
        box.Click(IDOK);
    });
    UmeLoadMenuRecord record;
    ASSERT_EQ(0, LoadExtensionMenu(1, 100, &record));
    EXPECT_EQ("User interface language not found; proceeding with the default language.", text);
    EXPECT_EQ((UINT)MB_ICONEXCLAMATION, icon);
    EXPECT_EQ("dravu.hlp", Narrow(record.helpFileName));
    EXPECT_EQ("&Corvel", Narrow(record.menuName));
}

TEST_F(LanguageModule, HelpFileIsLookedForBesideTheLanguageFile)
{
    const std::string self = extension.Path();
    UseLanguageFile(&self);
    UmeLoadMenuRecord record;
    ASSERT_EQ(0, LoadExtensionMenu(1, 100, &record));
    EXPECT_EQ(folder + "dravu.hlp", Narrow(record.helpFileName));
    EXPECT_EQ("&Corvel", Narrow(record.menuName)) << "texts come from the language file";
    extension.UMEUnloadMenu();
    extension.Unload();
    EXPECT_TRUE(DeleteFileA((folder + "dravu.dll.mui").c_str())) << "the language file is released at detach";
}

} // namespace

namespace {

TEST_F(EntryPoints, LoadsIntoAFullOrganisation)
{
    environment.BuildOrganisation();
    RegisterAddOnPath(extension.Path());
    ASSERT_EQ(0, LoadExtensionMenu());
    ASSERT_EQ(1u, RecordedEvents().size()) << "the client library starts without a box";
    EXPECT_EQ(loadedText, RecordedEvents()[0].text);
}

} // namespace
