// The synchronisation options dialog, opened from its real template and
// driven like an administrator would: what it shows for each stored state,
// and what the registry and the session hold after OK or Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <corvel.h>

#include "dialog_driver.h"
#include "import_hooks.h"
#include "test_environment.h"
#include "test_host.h"

#include "ext/records.h"
#include "options/synch_options.h"
#include "res/ids_synch_options.h"
#include "res/resource.h"
#include "session/session_records.h"
#include "session/settings_store.h"

namespace {

const char kCaption[] = "Enable Corvel Synchronization Options";
const char kExtensionTitle[] = "Corvel User Manager Extension";
const wchar_t kFeatures[] = L"Enabled Features";
const wchar_t kPrompting[] = L"Prompting";
const wchar_t kNameFormat[] = L"Name Format";

const int kOperationBoxes[] = {IDC_SYNCH_REGISTRATION, IDC_SYNCH_DELETION, IDC_SYNCH_SYNCHING,
                               IDC_SYNCH_COMMON_PASSWORD};

struct Stored {
    DWORD features;
    DWORD prompting;
    DWORD nameFormat;
};

// What the administrator sees: checked and enabled state of the six
// operation controls, in the order 4247, 4248, 4249, 4250, 4252, 4253.
struct Seen {
    const char *checked; // "x" checked, "." not, one letter per control
    const char *enabled;
    int promptingSelection;
    int nameFormatSelection;
    bool policyChecked;
};

const int kOperationControls[] = {IDC_SYNCH_ALL_OPERATIONS, IDC_SYNCH_SELECTED_OPERATIONS,
                                  IDC_SYNCH_REGISTRATION, IDC_SYNCH_DELETION, IDC_SYNCH_SYNCHING,
                                  IDC_SYNCH_COMMON_PASSWORD};

std::string CheckedPattern(const harness::DialogView &view) {
    std::string pattern;
    for (int id : kOperationControls)
        pattern += view.Checked(id) ? 'x' : '.';
    return pattern;
}

std::string EnabledPattern(const harness::DialogView &view) {
    std::string pattern;
    for (int id : kOperationControls)
        pattern += view.Enabled(id) ? 'x' : '.';
    return pattern;
}

class SynchOptionsTest : public ::testing::Test {
protected:
    harness::TestEnvironment environment;
    harness::TestHost host;

    void SetUp() override {
        environment.Create();
        ASSERT_EQ(InitializeClient(), 0);
        host.Create();
        extensionGlobals = ExtensionGlobals();
        extensionGlobals.resourceModule = GetModuleHandleA(NULL);
        extensionGlobals.hostWindow = host.window;
        extensionGlobals.ownerWindow = host.window;
        harness::InstallImportHooks(GetModuleHandleA(NULL));
        harness::ResetImportHooks();
        harness::InstallDialogDriver();
    }
    void TearDown() override {
        harness::UninstallDialogDriver();
        harness::ResetImportHooks();
        FreeSessionRecords();
        if (extensionGlobals.dialogFont)
            DeleteObject(extensionGlobals.dialogFont);
        extensionGlobals = ExtensionGlobals();
        host.Destroy();
        TerminateClient();
        environment.Remove();
    }

    // The settings as the host's load reads them from the registry.
    void Store(const Stored &stored) {
        harness::WriteRegistryDword(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine, kFeatures, stored.features);
        harness::WriteRegistryDword(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine, kPrompting, stored.prompting);
        harness::WriteRegistryDword(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine, kNameFormat,
                                    stored.nameFormat);
        ASSERT_EQ(LoadSettings(), 1);
    }
    Stored Saved() {
        Stored saved = {0xDEAD, 0xDEAD, 0xDEAD};
        harness::ReadRegistryDword(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine, kFeatures, &saved.features);
        harness::ReadRegistryDword(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine, kPrompting, &saved.prompting);
        harness::ReadRegistryDword(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine, kNameFormat,
                                   &saved.nameFormat);
        return saved;
    }
    void StartSession() {
        ASSERT_EQ(AllocateSessionRecords(), 0);
    }
    // Opens the dialog; handler works it and closes it.
    void Open(harness::DialogHandler handler) {
        harness::ExpectDialog(kCaption, handler);
        ShowSynchOptions();
    }
    void OpenAndPressOk(bool checkPolicy) {
        Open([checkPolicy](harness::DialogView &view) {
            view.Check(IDC_SYNCH_POLICY_MODE, checkPolicy);
            view.Click(IDC_DIALOG_OK);
        });
    }
};

TEST_F(SynchOptionsTest, EachStoredStateIsShownAndOkStoresTheChosenBits) {
    typedef void (*Action)(harness::DialogView &);
    struct Case {
        const char *name;
        Stored stored;
        Seen seen;
        Action action; // before OK; may be null
        Stored saved;
    } cases[] = {
        {"all operations: boxes off and their bits kept", {0xB5, 1, 10},
         {"x.....", "xx....", 1, 10, false}, nullptr, {0xB5, 1, 10}},
        {"nothing stored", {0, 0, 0}, {".x....", "xxxxx.", 0, 0, false}, nullptr, {0x02, 0, 0}},
        {"selected registration and synching with common password", {0x36, 2, 15},
         {".xx.xx", "xxxxxx", 2, 15, false}, nullptr, {0x36, 2, 15}},
        {"common password stored without synching is not shown", {0x2A, 0, 3},
         {".x.x..", "xxxxx.", 0, 3, false}, nullptr, {0x0A, 0, 3}},
        {"switching from all to selected with no box checked", {0x0D, 0, 0},
         {"x.....", "xx....", 0, 0, false},
         [](harness::DialogView &view) { view.Check(IDC_SYNCH_SELECTED_OPERATIONS, true); }, {0x02, 0, 0}},
        {"clearing synching clears the common password", {0x32, 0, 0},
         {".x..xx", "xxxxxx", 0, 0, false},
         [](harness::DialogView &view) { view.Check(IDC_SYNCH_SYNCHING, false); }, {0x02, 0, 0}},
        {"choosing all keeps the operation bits", {0x16, 0, 0},
         {".xx.x.", "xxxxxx", 0, 0, false},
         [](harness::DialogView &view) { view.Check(IDC_SYNCH_ALL_OPERATIONS, true); }, {0x15, 0, 0}},
        {"new prompting and name format", {0x02, 0, 0}, {".x....", "xxxxx.", 0, 0, false},
         [](harness::DialogView &view) {
             view.Select(IDC_SYNCH_PROMPTING, 2);
             view.Select(IDC_SYNCH_NAME_FORMAT, 14);
         },
         {0x02, 2, 14}},
        {"values outside the lists are kept", {0x82, 7, 20}, {".x....", "xxxxx.", -1, -1, false}, nullptr,
         {0x82, 7, 20}},
        {"policy bit without a session", {0x42, 0, 0}, {".x....", "xxxxx.", 0, 0, true}, nullptr,
         {0x42, 0, 0}},
    };
    for (const Case &c : cases) {
        Store(c.stored);
        std::string checked, enabled;
        int prompting = -2, nameFormat = -2;
        bool policy = false;
        Open([&](harness::DialogView &view) {
            checked = CheckedPattern(view);
            enabled = EnabledPattern(view);
            prompting = view.Selection(IDC_SYNCH_PROMPTING);
            nameFormat = view.Selection(IDC_SYNCH_NAME_FORMAT);
            policy = view.Checked(IDC_SYNCH_POLICY_MODE);
            if (c.action)
                c.action(view);
            view.Click(IDC_DIALOG_OK);
        });
        EXPECT_EQ(checked, c.seen.checked) << c.name;
        EXPECT_EQ(enabled, c.seen.enabled) << c.name;
        EXPECT_EQ(prompting, c.seen.promptingSelection) << c.name;
        EXPECT_EQ(nameFormat, c.seen.nameFormatSelection) << c.name;
        EXPECT_EQ(policy, c.seen.policyChecked) << c.name;
        Stored saved = Saved();
        EXPECT_EQ(saved.features, c.saved.features) << c.name;
        EXPECT_EQ(saved.prompting, c.saved.prompting) << c.name;
        EXPECT_EQ(saved.nameFormat, c.saved.nameFormat) << c.name;
        EXPECT_EQ(extensionGlobals.enabledFeatures, c.saved.features) << c.name << ": in memory";
    }
    EXPECT_TRUE(harness::RecordedEvents().empty());
}

TEST_F(SynchOptionsTest, ListsHoldTheirTextsInOrderAndCommonPasswordFollowsSynching) {
    Store({0x02, 0, 0});
    StartSession();
    std::vector<std::string> prompting, formats;
    bool enabledAfterCheck = false, enabledAfterClear = true;
    Open([&](harness::DialogView &view) {
        prompting = view.ListItems(IDC_SYNCH_PROMPTING);
        formats = view.ListItems(IDC_SYNCH_NAME_FORMAT);
        view.Check(IDC_SYNCH_SYNCHING, true);
        enabledAfterCheck = view.Enabled(IDC_SYNCH_COMMON_PASSWORD);
        view.Check(IDC_SYNCH_COMMON_PASSWORD, true);
        view.Check(IDC_SYNCH_SYNCHING, false);
        enabledAfterClear = view.Enabled(IDC_SYNCH_COMMON_PASSWORD);
        view.Select(IDC_SYNCH_NAME_FORMAT, 15);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ(prompting, (std::vector<std::string>{"Prompt for all operations",
                                                   "Prompt only for user/group deletions",
                                                   "Do NOT prompt for any operations"}));
    ASSERT_EQ(formats.size(), 16u);
    EXPECT_EQ(formats[0], "Firstname Lastname");
    EXPECT_EQ(formats[10], "Lastname, Firstname");
    EXPECT_EQ(formats[15], "Lastname1 Lastname2, Title Firstname");
    EXPECT_TRUE(enabledAfterCheck);
    EXPECT_FALSE(enabledAfterClear);
    EXPECT_STREQ(extensionGlobals.sessionSettings->nameFormatCaption, "Lastname1 Lastname2, Title Firstname");
    EXPECT_EQ(Saved().features, 0x02u);
}

TEST_F(SynchOptionsTest, CancelEscapeAndCloseStoreNothing) {
    for (int ending : {IDC_DIALOG_CANCEL, IDCANCEL}) {
        harness::CleanExtensionRegistry();
        extensionGlobals.enabledFeatures = 0x02;
        extensionGlobals.prompting = 1;
        extensionGlobals.nameFormat = 4;
        Open([ending](harness::DialogView &view) {
            view.Check(IDC_SYNCH_ALL_OPERATIONS, true);
            view.Check(IDC_SYNCH_POLICY_MODE, true);
            view.Select(IDC_SYNCH_PROMPTING, 2);
            view.Select(IDC_SYNCH_NAME_FORMAT, 9);
            view.Click(ending);
        });
        EXPECT_FALSE(harness::RegistryKeyExists(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine)) << ending;
        EXPECT_EQ(extensionGlobals.enabledFeatures, 0x02) << ending;
        EXPECT_EQ(extensionGlobals.prompting, 1) << ending;
        EXPECT_EQ(extensionGlobals.nameFormat, 4) << ending;
        EXPECT_FALSE(HasStateBits(CertifierCheckDue)) << ending;
    }
    Open([](harness::DialogView &view) { SendMessageA(view.window, WM_CLOSE, 0, 0); });
    EXPECT_FALSE(harness::RegistryKeyExists(HKEY_LOCAL_MACHINE, harness::settingsKeyMachine));
}

TEST_F(SynchOptionsTest, PolicySwitchMakesTheCertifierCheckDueEachTime) {
    StartSession();
    Store({0x02, 0, 0});
    extensionGlobals.sessionSettings->policyMode = 0;

    OpenAndPressOk(false);
    EXPECT_FALSE(HasStateBits(CertifierCheckDue)) << "no change, nothing due";

    OpenAndPressOk(true);
    EXPECT_TRUE(HasStateBits(CertifierCheckDue)) << "turned on";
    EXPECT_EQ(extensionGlobals.sessionSettings->policyMode, 1u);
    EXPECT_EQ(Saved().features, 0x42u);

    ClearStateBits(CertifierCheckDue); // as a successful verification does
    bool shownChecked = false;
    Open([&](harness::DialogView &view) {
        shownChecked = view.Checked(IDC_SYNCH_POLICY_MODE);
        view.Check(IDC_SYNCH_POLICY_MODE, false);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_TRUE(shownChecked);
    EXPECT_TRUE(HasStateBits(CertifierCheckDue)) << "turned off";
    EXPECT_EQ(extensionGlobals.sessionSettings->policyMode, 0u);
    EXPECT_EQ(Saved().features, 0x02u);
}

TEST_F(SynchOptionsTest, SessionPolicyModeWinsOverTheStoredBit) {
    StartSession();
    Store({0x42, 0, 0});
    extensionGlobals.sessionSettings->policyMode = 0; // session says off
    bool shownChecked = true;
    Open([&](harness::DialogView &view) {
        shownChecked = view.Checked(IDC_SYNCH_POLICY_MODE);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_FALSE(shownChecked);
    EXPECT_FALSE(HasStateBits(CertifierCheckDue));
    EXPECT_EQ(Saved().features, 0x02u) << "the stored bit follows the session";
}

TEST_F(SynchOptionsTest, FailedSaveWarnsLogsAndKeepsTheChoiceInMemory) {
    Store({0x02, 0, 0});
    HANDLE source = RegisterEventSourceA(NULL, "DRAVUEvent");
    extensionGlobals.eventSource = source;
    harness::FailImport("RegSetValueExA", ERROR_ACCESS_DENIED);
    std::string boxText;
    UINT icon = 0;
    harness::ExpectDialog(kExtensionTitle, [&](harness::DialogView &box) {
        boxText = box.BoxText();
        icon = box.BoxIcon();
        box.Click(IDOK);
    });
    Open([](harness::DialogView &view) {
        view.Check(IDC_SYNCH_REGISTRATION, true);
        view.Select(IDC_SYNCH_PROMPTING, 2);
        view.Click(IDC_DIALOG_OK);
    });
    const char expected[] =
        "Corvel User Manager Extension settings could not be saved to the Windows NT registry.";
    EXPECT_EQ(boxText, expected);
    EXPECT_EQ(icon, (UINT)MB_ICONEXCLAMATION);
    EXPECT_TRUE(harness::RecordedBeeps().empty()) << "no beep";
    ASSERT_EQ(harness::RecordedEvents().size(), 1u);
    EXPECT_EQ(harness::RecordedEvents()[0].type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(harness::RecordedEvents()[0].text, expected);
    EXPECT_EQ(extensionGlobals.enabledFeatures, 0x06);
    EXPECT_EQ(extensionGlobals.prompting, 2);
    DeregisterEventSource(source);
    extensionGlobals.eventSource = NULL;
}

TEST_F(SynchOptionsTest, HelpOpensContextNineteenAndIsClosedWithTheDialog) {
    Open([](harness::DialogView &view) {
        view.Click(IDC_DIALOG_HELP);
        view.Click(IDC_DIALOG_OK);
    });
    ASSERT_EQ(harness::RecordedHelp().size(), 2u);
    EXPECT_EQ(harness::RecordedHelp()[0].command, (UINT)HELP_CONTEXT);
    EXPECT_EQ(harness::RecordedHelp()[0].data, 19u);
    EXPECT_EQ(harness::RecordedHelp()[0].file, "dravu.hlp");
    EXPECT_EQ(harness::RecordedHelp()[1].command, (UINT)HELP_QUIT);
    EXPECT_FALSE(HasStateBits(HelpShown));

    harness::ResetImportHooks();
    Open([](harness::DialogView &view) { view.Click(IDC_DIALOG_CANCEL); });
    EXPECT_TRUE(harness::RecordedHelp().empty()) << "no help was open, so none is closed";
}

TEST_F(SynchOptionsTest, DialogUsesTheSharedFontAndSitsOverItsOwner) {
    HFONT used = NULL;
    RECT dialog = {}, owner = {};
    MoveWindow(host.window, 100, 80, 600, 450, FALSE);
    Open([&](harness::DialogView &view) {
        used = (HFONT)SendDlgItemMessageA(view.window, IDC_DIALOG_OK, WM_GETFONT, 0, 0);
        GetWindowRect(view.window, &dialog);
        view.Click(IDC_DIALOG_CANCEL);
    });
    ASSERT_NE(extensionGlobals.dialogFont, (HFONT)NULL);
    EXPECT_EQ(used, extensionGlobals.dialogFont);
    GetWindowRect(host.window, &owner);
    EXPECT_NEAR((dialog.left + dialog.right) / 2, (owner.left + owner.right) / 2, 1);
    EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
}

} // namespace
