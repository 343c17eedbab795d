/* The real dravu.dll, loaded into the test process with its import hooks,
 * and the gtest fixture that puts a test host window, the dialog driver and
 * a fresh environment around it. */
#ifndef HARNESS_EXTENSION_MODULE_H
#define HARNESS_EXTENSION_MODULE_H

#include <windows.h>
#include <umext.h>
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "import_hooks.h"
#include "test_environment.h"
#include "test_host.h"

namespace harness {

struct ExtensionModule {
    HMODULE module = nullptr;
    PFN_UMELoadMenuW UMELoadMenuW = nullptr;
    PFN_UMEGetExtendedErrorStringW UMEGetExtendedErrorStringW = nullptr;
    PFN_UMEUnloadMenu UMEUnloadMenu = nullptr;
    PFN_UMEInitializeMenu UMEInitializeMenu = nullptr;
    PFN_UMEMenuAction UMEMenuAction = nullptr;
    PFN_UMERefresh UMERefresh = nullptr;
    PFN_UMECreateW UMECreateW = nullptr;
    PFN_UMEDeleteW UMEDeleteW = nullptr;
    PFN_UMERenameW UMERenameW = nullptr;

    /* Loads dravu.dll from the test's folder (process attach runs now, with
     * the environment as it is) and hooks its imports. */
    void Load();
    /* Unloads it; the next Load starts with fresh globals. */
    void Unload();
    std::string Path() const;
};

/* The fixture of the extension's tests: environment, driver, host window,
 * cleared hook records. The extension itself is loaded by the test (after it
 * has prepared the environment) and unloaded at the end. */
class ExtensionTest : public testing::Test {
protected:
    TestEnvironment environment;
    TestHost host;
    ExtensionModule extension;

    void SetUp() override;
    void TearDown() override;

    /* Loads the extension and calls UMELoadMenuW as the host does (record of
     * the given version and menu delta); the menu gets the delta added.
     * Returns UMELoadMenuW's result; record receives the filled record. */
    LONG LoadExtensionMenu(DWORD version = 1, DWORD delta = 100, UmeLoadMenuRecord *record = nullptr, bool withWindow = true);
    /* Queues the organisation's administrator password as the answer to
     * the prompt of the session that the first command or event starts. */
    void ExpectSessionPassword();
    DWORD menuDelta = 0;
    HMENU menu = nullptr;
};

/* The extension's library path as registered for the host. */
void RegisterAddOnPath(const std::string &path);

} // namespace harness

#endif
