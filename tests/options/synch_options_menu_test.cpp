// The synchronisation options through the real dravu.dll in the test host:
// menu command 1 opens the dialog for each stored state; what the
// administrator sees, what the registry holds after OK, and the menu
// enabling that follows at once.
#include <extension_module.h>

#include <corvel.h>

#include <string>

#include "res/ids_synch_options.h"

using namespace harness;

namespace {

const char kCaption[] = "Enable Corvel Synchronization Options";
const DWORD kSynchOptionsCommand = 1;

const int kOperationControls[] = {IDC_SYNCH_ALL_OPERATIONS, IDC_SYNCH_SELECTED_OPERATIONS,
                                  IDC_SYNCH_REGISTRATION, IDC_SYNCH_DELETION, IDC_SYNCH_SYNCHING,
                                  IDC_SYNCH_COMMON_PASSWORD};

// One letter per control of kOperationControls: 'x' when the property holds.
std::string Pattern(const DialogView &view, bool (DialogView::*property)(int) const) {
    std::string pattern;
    for (int id : kOperationControls)
        pattern += (view.*property)(id) ? 'x' : '.';
    return pattern;
}

std::string MenuPicture(HMENU menu, DWORD delta) {
    std::string picture;
    for (UINT command = 1; command <= 8; ++command)
        picture += IsMenuItemGrayed(menu, delta + command) ? '-' : char('0' + command);
    return picture;
}

struct Stored {
    DWORD features, prompting, nameFormat;
};

class SynchOptionsMenu : public ExtensionTest {
protected:
    // A server installation with a certifier path and no identity: the
    // session starts without a prompt.
    void SetUp() override {
        ExtensionTest::SetUp();
        ASSERT_EQ(0, WriteIniText("KitType", "2"));
        ASSERT_EQ(0, WriteIniText("CertifierIDFile", (environment.dataDirectory + "\\cert.id").c_str()));
    }
    void Reload(const Stored &stored) {
        if (extension.module) {
            extension.UMEUnloadMenu();
            extension.Unload();
            DestroyMenu(menu);
            menu = nullptr;
        }
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", stored.features);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", stored.prompting);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Name Format", stored.nameFormat);
        ASSERT_EQ(0, LoadExtensionMenu());
    }
    Stored Saved() {
        Stored saved = {0xDEAD, 0xDEAD, 0xDEAD};
        ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", &saved.features);
        ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", &saved.prompting);
        ReadRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Name Format", &saved.nameFormat);
        return saved;
    }
};

TEST_F(SynchOptionsMenu, EachStoredStateIsShownAndOkStoresTheChosenBits) {
    typedef void (*Action)(DialogView &);
    struct Case {
        const char *name;
        Stored stored;
        const char *checked; // 4247, 4248, 4249, 4250, 4252, 4253
        const char *enabled;
        int promptingSelection, nameFormatSelection;
        bool policyChecked;
        Action action; // before OK; may be null
        Stored saved;
        const char *menuAfter;
    } cases[] = {
        {"all operations: boxes off and their bits kept", {0xB5, 1, 10}, "x.....", "xx....", 1, 10, false,
         nullptr, {0xB5, 1, 10}, "123456--"},
        {"nothing stored", {0, 0, 0}, ".x....", "xxxxx.", 0, 0, false, nullptr, {0x02, 0, 0}, "1-------"},
        {"registration and synching with common password", {0x36, 2, 15}, ".xx.xx", "xxxxxx", 2, 15, false,
         nullptr, {0x36, 2, 15}, "123456--"},
        {"common password stored without synching is dropped", {0x2A, 0, 3}, ".x.x..", "xxxxx.", 0, 3, false,
         nullptr, {0x0A, 0, 3}, "1----6--"},
        {"from all to selected with no box checked", {0x0D, 0, 0}, "x.....", "xx....", 0, 0, false,
         [](DialogView &view) { view.Check(IDC_SYNCH_SELECTED_OPERATIONS, true); }, {0x02, 0, 0}, "1-------"},
        {"clearing synching clears the common password", {0x32, 0, 0}, ".x..xx", "xxxxxx", 0, 0, false,
         [](DialogView &view) { view.Check(IDC_SYNCH_SYNCHING, false); }, {0x02, 0, 0}, "1-------"},
        {"choosing all keeps the operation bits", {0x16, 0, 0}, ".xx.x.", "xxxxxx", 0, 0, false,
         [](DialogView &view) { view.Check(IDC_SYNCH_ALL_OPERATIONS, true); }, {0x15, 0, 0}, "123456--"},
        {"new prompting and name format", {0x02, 0, 0}, ".x....", "xxxxx.", 0, 0, false,
         [](DialogView &view) {
             view.Select(IDC_SYNCH_PROMPTING, 2);
             view.Select(IDC_SYNCH_NAME_FORMAT, 14);
         },
         {0x02, 2, 14}, "1-------"},
        {"values outside the lists are kept", {0x82, 7, 20}, ".x....", "xxxxx.", -1, -1, false, nullptr,
         {0x82, 7, 20}, "1-------"},
        {"policy mode stays on", {0x46, 0, 0}, ".xx...", "xxxxx.", 0, 0, true, nullptr, {0x46, 0, 0},
         "12-----8"},
        {"policy mode turned on", {0x06, 0, 0}, ".xx...", "xxxxx.", 0, 0, false,
         [](DialogView &view) { view.Check(IDC_SYNCH_POLICY_MODE, true); }, {0x46, 0, 0}, "12-----8"},
        {"policy mode turned off", {0x46, 0, 0}, ".xx...", "xxxxx.", 0, 0, true,
         [](DialogView &view) { view.Check(IDC_SYNCH_POLICY_MODE, false); }, {0x06, 0, 0}, "12-45---"},
    };
    for (const Case &c : cases) {
        Reload(c.stored);
        std::string checked, enabled;
        int prompting = -2, nameFormat = -2;
        bool policy = false;
        ExpectDialog(kCaption, [&](DialogView &view) {
            checked = Pattern(view, &DialogView::Checked);
            enabled = Pattern(view, &DialogView::Enabled);
            prompting = view.Selection(IDC_SYNCH_PROMPTING);
            nameFormat = view.Selection(IDC_SYNCH_NAME_FORMAT);
            policy = view.Checked(IDC_SYNCH_POLICY_MODE);
            if (c.action)
                c.action(view);
            view.Click(IDC_DIALOG_OK);
        });
        extension.UMEMenuAction(host.window, kSynchOptionsCommand);
        EXPECT_EQ(checked, c.checked) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(prompting, c.promptingSelection) << c.name;
        EXPECT_EQ(nameFormat, c.nameFormatSelection) << c.name;
        EXPECT_EQ(policy, c.policyChecked) << c.name;
        Stored saved = Saved();
        EXPECT_EQ(saved.features, c.saved.features) << c.name;
        EXPECT_EQ(saved.prompting, c.saved.prompting) << c.name;
        EXPECT_EQ(saved.nameFormat, c.saved.nameFormat) << c.name;
        extension.UMEInitializeMenu();
        EXPECT_EQ(MenuPicture(menu, menuDelta), c.menuAfter) << c.name << ": the new settings act at once";
    }
}

TEST_F(SynchOptionsMenu, CancelLeavesRegistryAndMenuAsTheyWere) {
    Reload({0x06, 1, 2});
    ExpectDialog(kCaption, [](DialogView &view) {
        view.Check(IDC_SYNCH_ALL_OPERATIONS, true);
        view.Check(IDC_SYNCH_POLICY_MODE, true);
        view.Select(IDC_SYNCH_PROMPTING, 2);
        view.Click(IDC_DIALOG_CANCEL);
    });
    extension.UMEMenuAction(host.window, kSynchOptionsCommand);
    Stored saved = Saved();
    EXPECT_EQ(saved.features, 0x06u);
    EXPECT_EQ(saved.prompting, 1u);
    EXPECT_EQ(saved.nameFormat, 2u);
    extension.UMEInitializeMenu();
    EXPECT_EQ(MenuPicture(menu, menuDelta), "12-45---");
}

TEST_F(SynchOptionsMenu, RegistryThatCannotBeWrittenIsReportedAndTheChoiceStillActs) {
    Reload({0x02, 0, 0});
    FailImport("RegSetValueExW", ERROR_ACCESS_DENIED);
    ExpectDialog(kCaption, [](DialogView &view) {
        view.Check(IDC_SYNCH_REGISTRATION, true);
        view.Click(IDC_DIALOG_OK);
    });
    std::string text;
    ExpectDialog("Corvel User Manager Extension", [&](DialogView &box) {
        text = box.BoxText();
        box.Click(IDOK);
    });
    extension.UMEMenuAction(host.window, kSynchOptionsCommand);
    EXPECT_EQ(text, "Corvel User Manager Extension settings could not be saved to the Windows NT registry.");
    EXPECT_EQ(Saved().features, 0x02u) << "nothing reached the registry";
    extension.UMEInitializeMenu();
    EXPECT_EQ(MenuPicture(menu, menuDelta), "12-45---") << "registration acts for the rest of the run";
}

} // namespace
