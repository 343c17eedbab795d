// The synchronisation options dialog from its real template, with the
// extension's code in the test program so that the session's fields (policy
// mode, certifier check, name format caption) and the frame can be seen.
// The stored states through the real DLL: synch_options_menu_test.cpp.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <corvel.h>

#include "dialog_driver.h"
#include "import_hooks.h"
#include "test_environment.h"
#include "test_host.h"

#include "core/records.h"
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

struct Stored {
    DWORD features;
    DWORD prompting;
    DWORD nameFormat;
};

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

TEST_F(SynchOptionsTest, ControlsCarryTheirKindsAndTexts) {
    struct Control {
        int id;
        const char *className;
        DWORD kind; // BS_TYPEMASK for buttons, the drop-down kind for combo boxes
        const char *text;
    } controls[] = {
        {IDC_SYNCH_ALL_OPERATIONS, "Button", BS_AUTORADIOBUTTON, "Enable &all synchronization operations"},
        {IDC_SYNCH_SELECTED_OPERATIONS, "Button", BS_AUTORADIOBUTTON,
         "Select synchronization operations to &enable:"},
        {IDC_SYNCH_REGISTRATION, "Button", BS_AUTOCHECKBOX, "&User/Group registration"},
        {IDC_SYNCH_DELETION, "Button", BS_AUTOCHECKBOX, "User/Group &deletion"},
        {IDC_SYNCH_SYNCHING, "Button", BS_AUTOCHECKBOX, "User &synching"},
        {IDC_SYNCH_COMMON_PASSWORD, "Button", BS_AUTOCHECKBOX, "Set &common password on user synching"},
        {IDC_SYNCH_PROMPTING, "ComboBox", CBS_DROPDOWNLIST, NULL}, // shows its selection
        {IDC_SYNCH_NAME_FORMAT, "ComboBox", CBS_DROPDOWNLIST, NULL},
        {IDC_SYNCH_POLICY_MODE, "Button", BS_AUTOCHECKBOX, "Use P&olicy-based registration"},
        {IDC_DIALOG_OK, "Button", BS_DEFPUSHBUTTON, "OK"},
        {IDC_DIALOG_CANCEL, "Button", BS_PUSHBUTTON, "Cancel"},
        {IDC_DIALOG_HELP, "Button", BS_PUSHBUTTON, "&Help"},
    };
    std::vector<std::string> problems;
    std::string labels;
    Open([&](harness::DialogView &view) {
        for (const Control &c : controls) {
            HWND control = GetDlgItem(view.window, c.id);
            char className[32] = "";
            GetClassNameA(control, className, sizeof className);
            DWORD style = (DWORD)GetWindowLongA(control, GWL_STYLE);
            DWORD kind = strcmp(c.className, "Button") == 0 ? (style & BS_TYPEMASK) : (style & 3);
            if (lstrcmpiA(className, c.className) != 0 || kind != c.kind ||
                (c.text && view.Text(c.id) != c.text))
                problems.push_back(std::to_string(c.id) + ": " + className + " kind " + std::to_string(kind) +
                                   " \"" + view.Text(c.id) + "\"");
        }
        for (HWND child = GetWindow(view.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgCtrlID(child) == -1 || GetDlgCtrlID(child) == 0xFFFF) {
                char text[128];
                GetWindowTextA(child, text, sizeof text);
                labels += std::string(text) + "|";
            }
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_EQ(labels, "&Prompt to confirm/cancel synchronization operations:|Name &format for full name parsing:|");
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
    HANDLE source = RegisterEventSourceW(NULL, L"DRAVUEvent");
    extensionGlobals.eventSource = source;
    harness::FailImport("RegSetValueExW", ERROR_ACCESS_DENIED);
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
