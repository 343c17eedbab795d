#include "extension_module.h"

#include "dialog_driver.h"
#include "res/ids_admin_password.h"

namespace harness {

std::string ExtensionModule::Path() const { return BinaryFolder() + "dravu.dll"; }

template <typename Function> static void Resolve(HMODULE module, const char *name, Function *function)
{
    *function = reinterpret_cast<Function>(GetProcAddress(module, name));
    EXPECT_NE(nullptr, *function) << "dravu.dll does not export " << name;
}

void ExtensionModule::Load()
{
    ASSERT_EQ(nullptr, module) << "dravu.dll is loaded already";
    /* The client library stays loaded between the tests' loads of the
     * extension, which halves their cost; the extension balances every
     * InitializeClient it makes, so no count is carried over. */
    static HMODULE pinnedClient = LoadLibraryA((BinaryFolder() + "ncorvel.dll").c_str());
    (void)pinnedClient;
    module = LoadLibraryA(Path().c_str());
    ASSERT_NE(nullptr, module) << "cannot load " << Path() << ": error " << GetLastError();
    InstallImportHooks(module);
    Resolve(module, "UMELoadMenuW", &UMELoadMenuW);
    Resolve(module, "UMEGetExtendedErrorStringW", &UMEGetExtendedErrorStringW);
    Resolve(module, "UMEUnloadMenu", &UMEUnloadMenu);
    Resolve(module, "UMEInitializeMenu", &UMEInitializeMenu);
    Resolve(module, "UMEMenuAction", &UMEMenuAction);
    Resolve(module, "UMERefresh", &UMERefresh);
    Resolve(module, "UMECreateW", &UMECreateW);
    Resolve(module, "UMEDeleteW", &UMEDeleteW);
    Resolve(module, "UMERenameW", &UMERenameW);
}

void ExtensionModule::Unload()
{
    if (module)
        FreeLibrary(module);
    *this = ExtensionModule();
}

void RegisterAddOnPath(const std::string &path)
{
    WriteRegistryText(HKEY_LOCAL_MACHINE, addOnsKey, L"dravu", std::wstring(path.begin(), path.end()));
}

void ExtensionTest::SetUp()
{
    environment.Create();
    ResetImportHooks();
    InstallDialogDriver();
    host.Create();
}

void ExtensionTest::TearDown()
{
    extension.Unload();
    if (menu)
        DestroyMenu(menu);
    menu = nullptr;
    host.Destroy();
    UninstallDialogDriver();
    ResetImportHooks();
    environment.Remove();
}

LONG ExtensionTest::LoadExtensionMenu(DWORD version, DWORD delta, UmeLoadMenuRecord *out, bool withWindow)
{
    if (!extension.module)
        extension.Load();
    if (!extension.UMELoadMenuW)
        return -1;
    UmeLoadMenuRecord record = {};
    record.version = version;
    record.menuDelta = delta;
    LONG result = extension.UMELoadMenuW(withWindow ? host.window : nullptr, &record);
    if (result == 0 && record.menu) {
        AddMenuDelta(record.menu, delta);
        menu = record.menu;
        menuDelta = delta;
    }
    if (out)
        *out = record;
    return result;
}

void ExtensionTest::ExpectSessionPassword()
{
    const std::string password = environment.organisation.adminPassword;
    ExpectDialog("Enter Corvel Password", [password](DialogView &dialog) {
        dialog.Type(IDC_ADMIN_PASSWORD_EDIT, password);
        dialog.Click(IDC_ADMIN_PASSWORD_OK);
    });
}

} // namespace harness
