/* Reporting, settings and the session records, built from the extension's
 * sources into this program with the extension's string table; the program's
 * own imports are hooked, and the boxes are real and driven. */
#include <extension_module.h>

#include <string.h>

#include "core/records.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/session_records.h"
#include "session/settings_store.h"

using namespace harness;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char registrationTitle[] = "Corvel User Registration Error";
const char deletionTitle[] = "Corvel User Deletion Error";
const char synchTitle[] = "Corvel User Synch Error";
const char deleteText[] = "Delete '%s' from the Keldan Directory?";
const WORD deleteNumber = 13156;

class Services : public testing::Test {
protected:
    TestEnvironment environment;
    HMODULE program = GetModuleHandleW(nullptr);

    void SetUp() override
    {
        environment.Create();
        ResetImportHooks();
        InstallImportHooks(program);
        InstallDialogDriver();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
    }

    void TearDown() override
    {
        FreeSessionRecords();
        SetAllocationFailure(0);
        TerminateClient();
        UninstallDialogDriver();
        ResetImportHooks();
        environment.Remove();
    }

    /* Expects one box with this caption and keeps what it showed. */
    void ExpectShown(const std::string &caption, int button = IDOK)
    {
        ExpectDialog(caption, [this, button](DialogView &box) {
            shownText = box.BoxText();
            shownIcon = box.BoxIcon();
            box.Click(button);
        });
    }
    std::string shownText;
    UINT shownIcon = 0;
};

std::string Formatted(WORD number, HMODULE module, Insertions insertions = {})
{
    char text[REPORT_TEXT_CAPACITY + 16];
    memset(text, 'x', sizeof text);
    WORD length = FormatStatusText(number, module, text, REPORT_TEXT_CAPACITY, insertions);
    EXPECT_EQ(strlen(text), length);
    return text;
}

TEST_F(Services, ReportStatusFlagsChooseIconTitleBeepBoxAndLog)
{
    const struct {
        WORD flags;
        const char *title; /* nullptr: no box */
        UINT icon;
        bool beep;
        WORD eventType; /* 0: not logged */
        DWORD eventId;
    } cases[] = {
        {0, registrationTitle, MB_ICONEXCLAMATION, true, EVENTLOG_WARNING_TYPE, (DWORD)MSG_EVENT_WARNING},
        {0x0001, extensionTitle, MB_ICONEXCLAMATION, false, EVENTLOG_WARNING_TYPE, (DWORD)MSG_EVENT_WARNING},
        {0x0013, extensionTitle, MB_ICONEXCLAMATION, true, EVENTLOG_WARNING_TYPE, (DWORD)MSG_EVENT_WARNING},
        {0x0033, deletionTitle, MB_ICONEXCLAMATION, true, EVENTLOG_WARNING_TYPE, (DWORD)MSG_EVENT_WARNING},
        {0x0043, synchTitle, MB_ICONEXCLAMATION, true, EVENTLOG_WARNING_TYPE, (DWORD)MSG_EVENT_WARNING},
        {0x0111, extensionTitle, MB_ICONINFORMATION, false, EVENTLOG_INFORMATION_TYPE, (DWORD)MSG_EVENT_INFORMATION},
        {0x0212, extensionTitle, MB_ICONEXCLAMATION, true, 0, 0},
        {0x0423, registrationTitle, MB_ICONSTOP, true, EVENTLOG_ERROR_TYPE, (DWORD)MSG_EVENT_ERROR},
        {0x0802, extensionTitle, MB_ICONEXCLAMATION, true, 0, 0},
        {0x0104, nullptr, 0, false, EVENTLOG_INFORMATION_TYPE, (DWORD)MSG_EVENT_INFORMATION},
        {0x0414, nullptr, 0, false, EVENTLOG_ERROR_TYPE, (DWORD)MSG_EVENT_ERROR},
        {0x0006, nullptr, 0, false, EVENTLOG_WARNING_TYPE, (DWORD)MSG_EVENT_WARNING},
    };
    const std::string expectedText = "Delete 'Anna Berg' from the Keldan Directory?";
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        ResetImportHooks();
        shownText.clear();
        shownIcon = 0;
        if (c.title)
            ExpectShown(c.title);
        ReportStatus(nullptr, deleteNumber, c.flags, program, {"Anna Berg"});
        if (c.title) {
            EXPECT_EQ(expectedText, shownText);
            EXPECT_EQ(c.icon, shownIcon);
        }
        EXPECT_EQ(c.beep ? std::vector<UINT>{c.icon} : std::vector<UINT>{}, RecordedBeeps());
        if (c.eventType) {
            ASSERT_EQ(1u, RecordedEvents().size());
            EXPECT_EQ(c.eventType, RecordedEvents()[0].type);
            EXPECT_EQ(c.eventId, RecordedEvents()[0].eventId);
            EXPECT_EQ(expectedText, RecordedEvents()[0].text);
        } else {
            EXPECT_TRUE(RecordedEvents().empty());
        }
    }
    EXPECT_EQ(9u, ShownDialogs().size()) << "one box for each case that shows one";
}

TEST_F(Services, StatusTextsIgnoreTheTwoHighBits)
{
    const struct {
        WORD number;
        HMODULE module;
    } cases[] = {{CVERR_FILE_NOT_FOUND, nullptr}, {CVERR_WRONG_PASSWORD, nullptr}, {deleteNumber, program}};
    for (const auto &c : cases) {
        const std::string plain = Formatted(c.number, c.module);
        EXPECT_NE('#', plain[0]) << c.number << " has a text";
        for (WORD high : {0x4000, 0x8000, 0xC000})
            EXPECT_EQ(plain, Formatted(c.number | high, c.module)) << c.number << " with 0x" << std::hex << high;
    }
}

TEST_F(Services, NumbersWithoutTextShowTheirCode)
{
    const struct {
        WORD number;
        const char *expected;
    } cases[] = {{0x0103, "#01:03"}, {0xC000 | 0x3FFF, "#3f:ff"}, {0x40AB, "#00:ab"}, {0x1A0F, "#1a:0f"}};
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, Formatted(c.number, program)) << std::hex << c.number;

    ExpectShown(registrationTitle);
    ReportStatus(nullptr, 0x0103, 0, program);
    EXPECT_EQ("#01:03", shownText);
}

TEST_F(Services, InsertionsFillTheTextInOrderAndAreCut)
{
    const std::string longName(REPORT_TEXT_CAPACITY + 50, 'n');
    EXPECT_EQ("Delete 'Anna' from the Keldan Directory?", Formatted(deleteNumber, program, {"Anna"}));
    EXPECT_EQ("Delete '' from the Keldan Directory?", Formatted(deleteNumber, program));
    EXPECT_EQ("Delete '' from the Keldan Directory?", Formatted(deleteNumber, program, {nullptr}));
    EXPECT_EQ("Delete '%s %d' from the Keldan Directory?", Formatted(deleteNumber, program, {"%s %d"}))
        << "an insertion is never formatted again";
    const std::string cut = Formatted(deleteNumber, program, {longName.c_str()});
    EXPECT_EQ(REPORT_TEXT_CAPACITY - 1u, cut.size());
    EXPECT_EQ("Delete '" + longName.substr(0, REPORT_TEXT_CAPACITY - 9), cut);
    // Four 100-character names of two-byte letters fit whole; a text cut at
    // the capacity ends on a whole character.
    std::string polish;
    for (int i = 0; i < 100; ++i)
        polish += "\xC5\xBC"; // "ż"
    EXPECT_EQ("Delete '" + polish + "' from the Keldan Directory?", Formatted(deleteNumber, program, {polish.c_str()}));
    std::string manyPolish;
    for (int i = 0; i < REPORT_TEXT_CAPACITY; ++i)
        manyPolish += "\xC5\xBC";
    const std::string polishCut = Formatted(deleteNumber, program, {manyPolish.c_str()});
    EXPECT_EQ("Delete '" + manyPolish.substr(0, REPORT_TEXT_CAPACITY - 10), polishCut)
        << "half a letter is never left at the end";

    char small[10];
    EXPECT_EQ(9, FormatStatusText(deleteNumber, program, small, sizeof small, {"Anna"}));
    EXPECT_STREQ("Delete 'A", small);
}

TEST_F(Services, LongMessagesAreShownWhole)
{
    const struct {
        size_t length;
        bool allocationFails;
        size_t shown;
    } cases[] = {{127, false, 127}, {200, false, 200}, {600, false, 600}, {200, true, 200}, {600, true, 383}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters" << (c.allocationFails ? ", no memory" : ""));
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        ExpectShown(extensionTitle);
        SetAllocationFailure(c.allocationFails ? 1 : 0);
        EXPECT_EQ(IDOK, ShowMessageBox(nullptr, text.c_str(), IDS_TITLE_EXTENSION, MB_OK, FALSE));
        SetAllocationFailure(0);
        EXPECT_EQ(text.substr(0, c.shown), shownText);
    }
}

TEST_F(Services, MessageBoxTitleAndBeepFollowTheArguments)
{
    const struct {
        WORD titleNumber;
        const char *title;
        UINT style;
        UINT sound;
    } cases[] = {{13094, extensionTitle, MB_ICONQUESTION, MB_ICONQUESTION},
                 {13089, extensionTitle, MB_ICONSTOP, MB_ICONHAND},
                 {IDS_TITLE_REGISTRATION, registrationTitle, MB_ICONEXCLAMATION, MB_ICONEXCLAMATION},
                 {IDS_TITLE_DELETION, deletionTitle, MB_OK, MB_ICONASTERISK},
                 {IDS_TITLE_SYNCH, synchTitle, MB_ICONINFORMATION, MB_ICONASTERISK}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.titleNumber);
        ResetImportHooks();
        ExpectShown(c.title);
        ShowMessageBox(nullptr, "Text", c.titleNumber, c.style, TRUE);
        EXPECT_EQ(std::vector<UINT>{c.sound}, RecordedBeeps());
    }
    ResetImportHooks();
    ExpectShown(extensionTitle);
    ShowMessageBox(nullptr, "Text", 0, MB_ICONSTOP, FALSE);
    EXPECT_TRUE(RecordedBeeps().empty());
}

TEST_F(Services, ShowMessageBoxReturnsTheButtonPressed)
{
    const int buttons[] = {IDYES, IDNO};
    for (int button : buttons) {
        ExpectShown(extensionTitle, button);
        EXPECT_EQ(button, ShowMessageBox(nullptr, "Continue?", IDS_TITLE_EXTENSION, MB_YESNO | MB_ICONQUESTION,
                                         FALSE));
    }
}

TEST_F(Services, ShowWarningBeepsAndLogsNothing)
{
    ExpectShown(deletionTitle);
    EXPECT_EQ(IDOK, ShowWarning(nullptr, deleteNumber, IDS_TITLE_DELETION, program, {"Anna"}));
    EXPECT_EQ("Delete 'Anna' from the Keldan Directory?", shownText);
    EXPECT_EQ((UINT)MB_ICONEXCLAMATION, shownIcon);
    EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, RecordedBeeps());
    EXPECT_TRUE(RecordedEvents().empty());
}

TEST_F(Services, LogEventTypesConversionAndLimits)
{
    LogEvent(0x12345678, "unknown");
    LogEvent(MSG_EVENT_WARNING, "J\xC3\xB6rg");
    LogEvent(MSG_EVENT_ERROR, std::string(700, 'e').c_str());
    ASSERT_EQ(3u, RecordedEvents().size());
    EXPECT_EQ(EVENTLOG_INFORMATION_TYPE, RecordedEvents()[0].type);
    EXPECT_EQ((DWORD)MSG_EVENT_INFORMATION, RecordedEvents()[0].eventId);
    EXPECT_EQ("J\xC3\xB6rg", RecordedEvents()[1].text) << "the entry keeps every letter, whatever the code page";
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, RecordedEvents()[2].type);
    EXPECT_EQ(700u, RecordedEvents()[2].text.size()) << "the entry is the whole text";

    ResetImportHooks();
    extensionGlobals.eventSource = nullptr;
    LogEvent(MSG_EVENT_ERROR, "dropped");
    ExpectShown(registrationTitle);
    ReportStatus(nullptr, deleteNumber, 0, program);
    EXPECT_TRUE(RecordedEvents().empty()) << "without a source nothing is written, the box still shows";
}

TEST_F(Services, HelpFileLiesBesideAMuiResourceModule)
{
    const std::string folder = environment.root + "en-US\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string mui = folder + "dravu.dll.mui";
    ASSERT_TRUE(CopyFileA((BinaryFolder() + "dravu.dll").c_str(), mui.c_str(), FALSE));
    HMODULE language = LoadLibraryExA(mui.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, language);

    const struct {
        const char *name;
        HMODULE module;
        WORD capacity;
        std::string expected;
    } cases[] = {{"the program itself", program, 260, "dravu.hlp"},
                 {"a .mui module", language, 260, folder + "dravu.hlp"},
                 {"a .mui module, folder too long", language, (WORD)(folder.size() + 9), "dravu.hlp"},
                 {"a .mui module, just fits", language, (WORD)(folder.size() + 10), folder + "dravu.hlp"}};
    for (const auto &c : cases) {
        extensionGlobals.resourceModule = c.module;
        char path[300];
        memset(path, 'x', sizeof path);
        BuildHelpFilePath(path, c.capacity);
        EXPECT_EQ(c.expected, path) << c.name;
    }
    FreeLibrary(language);
}

TEST_F(Services, SettingsRoundTripKeepsSixteenBits)
{
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", 0x12345);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", 0x10002);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Name Format", 15);
    ASSERT_EQ(1, LoadSettings());
    EXPECT_EQ(0x2345, extensionGlobals.enabledFeatures);
    EXPECT_EQ(2, extensionGlobals.prompting);
    EXPECT_EQ(15, extensionGlobals.nameFormat);
    ASSERT_EQ(1, SaveSettings());
    DWORD value = 0;
    ASSERT_TRUE(ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", &value));
    EXPECT_EQ(0x2345u, value);
    ASSERT_TRUE(ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", &value));
    EXPECT_EQ(2u, value);
}

TEST_F(Services, SettingsOfAnyTypeAreReadFromTheBytesTheyHold)
{
    /* Whatever the registry returns is taken, zero-extended; only a value
     * longer than a number ends the reading. */
    const BYTE one[] = {0x07}, two[] = {0x34, 0x12}, five[] = {1, 2, 3, 4, 5};
    const struct {
        const char *name;
        const wchar_t *text;  /* stored as REG_SZ when set */
        const BYTE *bytes;    /* else stored as REG_BINARY, or a DWORD when null */
        DWORD size;
        WORD features;        /* enabledFeatures afterwards */
        bool laterRead;       /* "Prompting" and "Name Format" were read too */
    } cases[] = {
        {"the text \"5\"", L"5", nullptr, 0, 0x35, true},
        {"one binary byte", nullptr, one, sizeof one, 0x07, true},
        {"two binary bytes", nullptr, two, sizeof two, 0x1234, true},
        {"no bytes at all", nullptr, one, 0, 0, true},
        {"a DWORD", nullptr, nullptr, 0, 0x1E, true},
        {"five bytes", nullptr, five, sizeof five, 0xBEEF, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CleanExtensionRegistry();
        if (c.text)
            WriteRegistryText(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", c.text);
        else if (c.bytes)
            WriteRegistryBinary(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", c.bytes, c.size);
        else
            WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", 0x1E);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", 2);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Name Format", 7);
        extensionGlobals.enabledFeatures = 0xBEEF;
        extensionGlobals.prompting = 0;
        extensionGlobals.nameFormat = 0;
        ASSERT_EQ(1, LoadSettings());
        EXPECT_EQ(c.features, extensionGlobals.enabledFeatures);
        EXPECT_EQ(c.laterRead ? 2 : 0, extensionGlobals.prompting);
        EXPECT_EQ(c.laterRead ? 7 : 0, extensionGlobals.nameFormat);
    }
}

TEST_F(Services, SettingsGoToTheUserKeyWithoutMachineRights)
{
    FailImport("RegCreateKeyExW", ERROR_ACCESS_DENIED, HKEY_LOCAL_MACHINE);
    WriteRegistryDword(HKEY_CURRENT_USER, settingsKeyUser, L"Prompting", 1);
    ASSERT_EQ(1, LoadSettings());
    EXPECT_EQ(0, extensionGlobals.enabledFeatures) << "a missing first value ends the reading";
    EXPECT_EQ(0, extensionGlobals.prompting);
    extensionGlobals.enabledFeatures = Deletion;
    extensionGlobals.nameFormat = 3;
    ASSERT_EQ(1, SaveSettings());
    DWORD value = 0;
    ASSERT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, settingsKeyUser, L"Enabled Features", &value));
    EXPECT_EQ((DWORD)Deletion, value);
    ASSERT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, settingsKeyUser, L"Name Format", &value));
    EXPECT_EQ(3u, value);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, settingsKeyMachine));
}

TEST_F(Services, SettingsFailuresAreReported)
{
    FailImport("RegSetValueExW", ERROR_ACCESS_DENIED, nullptr, "Prompting");
    extensionGlobals.enabledFeatures = AllOperations;
    EXPECT_EQ(0, SaveSettings()) << "a failed write fails the save";
    DWORD value = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", &value));
    EXPECT_FALSE(ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Name Format", &value))
        << "writing stops at the first failure";

    FailImport("RegCreateKeyExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(0, LoadSettings());
    EXPECT_EQ(0, SaveSettings());
}

TEST_F(Services, SessionRecordsAreAllocatedClearedAndFreedWithTheQueue)
{
    ExtensionGlobals &g = extensionGlobals;
    ASSERT_EQ(0, AllocateSessionRecords());
    ASSERT_NE(nullptr, g.sessionSettings);
    ASSERT_NE(nullptr, g.dialogListCache);
    EXPECT_EQ((DWORD)sizeof(SessionSettings), MemorySize(g.sessionSettingsHandle));
    EXPECT_EQ(0, g.sessionSettings->registrationFlags);

    CVHANDLE nodes[3] = {};
    for (int i = 2; i >= 0; --i) {
        ASSERT_EQ(0, AllocMemory(RECORD_MEMORY_TYPE, sizeof(PendingQueueNode), &nodes[i]));
        auto *node = static_cast<PendingQueueNode *>(LockMemory(nodes[i]));
        node->next = g.sessionSettings->pendingQueueHead;
        UnlockMemory(nodes[i]);
        g.sessionSettings->pendingQueueHead = nodes[i];
        ++g.sessionSettings->pendingLimit;
    }
    FreeSessionRecords();
    EXPECT_EQ(nullptr, g.sessionSettings);
    EXPECT_EQ(0u, g.sessionSettingsHandle);
    EXPECT_EQ(nullptr, g.dialogListCache);
    EXPECT_EQ(0u, g.dialogListCacheHandle);
    for (CVHANDLE node : nodes)
        EXPECT_EQ(nullptr, LockMemory(node)) << "queue node " << node << " was not freed";
}

TEST_F(Services, FailedAllocationKeepsWhatWasAllocatedForTheFree)
{
    ExtensionGlobals &g = extensionGlobals;
    SetAllocationFailure(2);
    EXPECT_EQ(CVERR_NO_MEMORY, AllocateSessionRecords() & CV_STATUS_MASK);
    EXPECT_NE(nullptr, g.sessionSettings);
    EXPECT_EQ(0u, g.dialogListCacheHandle);
    EXPECT_EQ(nullptr, g.dialogListCache);
    CVHANDLE settings = g.sessionSettingsHandle;
    FreeSessionRecords();
    EXPECT_EQ(nullptr, g.sessionSettings);
    EXPECT_EQ(nullptr, LockMemory(settings));
}

} // namespace
