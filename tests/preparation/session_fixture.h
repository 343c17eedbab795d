/* The extension's code in the test program with a session's records: a
 * fresh environment, the client, the test host window as owner, the dialog
 * driver, the import hooks and the event source. */
#ifndef PREPARATION_SESSION_FIXTURE_H
#define PREPARATION_SESSION_FIXTURE_H

#include <gtest/gtest.h>

#include <corvel.h>

#include "dialog_driver.h"
#include "import_hooks.h"
#include "test_environment.h"
#include "test_host.h"

#include "core/records.h"
#include "session/session_records.h"

class SessionFixture : public testing::Test {
protected:
    harness::TestEnvironment environment;
    harness::TestHost host;

    /* Before the client starts: a test that needs an organisation builds it. */
    virtual void PrepareEnvironment() {}
    void SetUp() override
    {
        environment.Create();
        PrepareEnvironment();
        ASSERT_EQ(0, InitializeClient());
        host.Create();
        extensionGlobals = ExtensionGlobals();
        extensionGlobals.resourceModule = GetModuleHandleA(nullptr);
        extensionGlobals.hostWindow = extensionGlobals.ownerWindow = host.window;
        harness::InstallImportHooks(GetModuleHandleA(nullptr));
        harness::ResetImportHooks();
        harness::InstallDialogDriver();
        extensionGlobals.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
        ASSERT_EQ(0, AllocateSessionRecords());
    }
    void TearDown() override
    {
        harness::UninstallDialogDriver();
        if (extensionGlobals.eventSource)
            DeregisterEventSource(extensionGlobals.eventSource);
        harness::ResetImportHooks();
        FreeSessionRecords();
        if (extensionGlobals.dialogFont)
            DeleteObject(extensionGlobals.dialogFont);
        extensionGlobals = ExtensionGlobals();
        host.Destroy();
        TerminateClient();
        environment.Remove();
    }
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
};

#endif
