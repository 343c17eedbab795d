// Menu command 4 of the real dravu.dll: while the certifier still has to be
// verified the certifier dialog comes first, except in policy mode; the
// registration setup dialog follows either way.
#include <extension_module.h>

#include <corvel.h>

using namespace harness;

namespace {

const DWORD kRegistrationSetupCommand = 4;

class CertifierMenu : public ExtensionTest {
protected:
    // The setup dialog that follows; without an identity in use its group
    // list cannot be read, which it reports.
    void ExpectSetupDialog()
    {
        ExpectBox("Corvel User Manager Extension", IDOK);
        ExpectDialog("Corvel Registration Setup", [](DialogView &dialog) {
            EXPECT_TRUE(dialog.WaitEnabled(4118)) << "the profile list never came";
            dialog.Click(4118);
        });
    }
    // A server installation with a certifier path and no identity: the
    // session starts without a prompt.
    void SetUp() override
    {
        ExtensionTest::SetUp();
        ASSERT_EQ(0, WriteIniText("KitType", "2"));
        ASSERT_EQ(0, WriteIniText("CertifierIDFile", (environment.dataDirectory + "\\cert.id").c_str()));
    }
    void Load(DWORD features)
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", features);
        ASSERT_EQ(0, LoadExtensionMenu());
    }
};

TEST_F(CertifierMenu, CertifierComesFirstUntilVerified)
{
    Load(0x01);
    std::string shownPath, failure;
    ExpectDialog("Choose Corvel Certifier ID", [&](DialogView &dialog) {
        shownPath = dialog.Text(4143);
        dialog.Click(4146);
    });
    ExpectDialog("Corvel User Registration Error", [&](DialogView &box) {
        failure = box.BoxText();
        box.Click(IDOK);
    });
    ExpectSetupDialog();
    extension.UMEMenuAction(host.window, kRegistrationSetupCommand);
    EXPECT_EQ(environment.dataDirectory + "\\cert.id", shownPath) << "CertifierIDFile of corvel.ini";
    EXPECT_EQ("Certification failed.  Corvel users cannot be registered or modified until a valid cert ID and "
              "password are supplied.",
              failure);
    extension.UMEUnloadMenu();
}

TEST_F(CertifierMenu, PolicyModeSkipsTheCertifier)
{
    Load(0x01 | 0x40);
    ExpectSetupDialog();
    extension.UMEMenuAction(host.window, kRegistrationSetupCommand);
    for (const ShownDialog &shown : ShownDialogs())
        EXPECT_NE("Choose Corvel Certifier ID", shown.caption);
    extension.UMEUnloadMenu();
}

} // namespace
