// The registration option dialogs from their real templates, with the
// extension's code and string table in the test program, over a real
// organisation: the fixture, documents added to its directory, and the wait
// for the lists that the list-fetch thread reads.
#ifndef TESTS_REGISTRATION_OPTIONS_FIXTURE_H
#define TESTS_REGISTRATION_OPTIONS_FIXTURE_H

#include <extension_module.h>

#include <corvel.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/records.h"
#include "session/password_scramble.h"
#include "session/session_records.h"

namespace options_tests {

const char kExtensionTitle[] = "Corvel User Manager Extension";
const char kRegistrationTitle[] = "Corvel User Registration Error";
const DWORD kMenuDelta = 100;

class OptionsTest : public testing::Test {
protected:
    harness::TestEnvironment environment;
    harness::TestHost host;
    HMODULE program = GetModuleHandleW(nullptr);
    HMENU menu = nullptr;
    harness::Organisation organisation; // set before SetUp for another one

    void SetUp() override {
        environment.Create();
        environment.BuildOrganisation(organisation);
        ForgetActiveIdentity();
        host.Create();
        harness::ResetImportHooks();
        harness::InstallImportHooks(program);
        harness::InstallDialogDriver();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.clientCharSet = GetClientCharSet();
        extensionGlobals.ownerWindow = host.window;
        extensionGlobals.hostWindow = host.window;
        // Through the hooked import, which records what is logged.
        extensionGlobals.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
        // The extension menu as the host holds it, command n at delta + n.
        menu = CreatePopupMenu();
        for (UINT command = 1; command <= 8; ++command)
            AppendMenuA(menu, MF_STRING, kMenuDelta + command, "command");
        extensionGlobals.extensionMenu = menu;
        extensionGlobals.menuDelta = kMenuDelta;
        ASSERT_EQ(0, AllocateSessionRecords());
        StorePassword(Settings().adminPassword, environment.organisation.adminPassword.c_str());
    }
    void TearDown() override {
        FreeSessionRecords();
        TerminateClient();
        if (extensionGlobals.eventSource)
            DeregisterEventSource(extensionGlobals.eventSource);
        harness::UninstallDialogDriver();
        harness::ResetImportHooks();
        if (extensionGlobals.dialogFont)
            DeleteObject(extensionGlobals.dialogFont);
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        DestroyMenu(menu);
        host.Destroy();
        environment.Remove();
    }
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
    DialogListCache &Cache() { return *extensionGlobals.dialogListCache; }

    // A document of name/value pairs in the organisation's directory.
    void AddDocument(std::initializer_list<const char *> items) {
        CVDBHANDLE db = 0;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
        CVNOTEHANDLE note = 0;
        ASSERT_EQ(0, CreateDocument(db, &note));
        std::vector<const char *> pairs(items);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            EXPECT_EQ(0, SetTextItem(note, pairs[i], pairs[i + 1], CV_TEXT_TERMINATED)) << pairs[i];
        EXPECT_EQ(0, UpdateDocument(note, 0));
        CloseDocument(note);
        CloseDatabase(db);
    }
    // Deletes every document of this form from the directory.
    void RemoveDocuments(const char *form) {
        CVDBHANDLE db = 0;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
        std::vector<CVNOTEID> ids;
        ForEachDocument(db, CV_NOTE_CLASS_DOCUMENT,
                        [](CVNOTEID id, WORD, void *argument) -> BOOL {
                            static_cast<std::vector<CVNOTEID> *>(argument)->push_back(id);
                            return TRUE;
                        },
                        &ids);
        for (CVNOTEID id : ids) {
            CVNOTEHANDLE note = 0;
            if (OpenDocument(db, id, 0, &note) != 0)
                continue;
            char text[64] = {};
            GetTextItem(note, "Form", text, sizeof text);
            CloseDocument(note);
            if (strcmp(text, form) == 0) {
                EXPECT_EQ(0, DeleteDocument(db, id, 0));
            }
        }
        CloseDatabase(db);
    }
    // Expects a box with this title; its text lands in *text.
    static void ExpectShown(const char *title, std::string *text, int button = IDOK) {
        harness::ExpectDialog(title, [text, button](harness::DialogView &box) {
            *text = box.BoxText();
            box.Click(button);
        });
    }
    // Lets the dialog's thread work until the list fetch has ended, as an
    // administrator waits for the boxes to fill. False when it never ends.
    static bool WaitForLists() {
        for (int round = 0; round < 400; ++round) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (!(extensionGlobals.stateFlags & ListFetchRunning))
                return true;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
        }
        return false;
    }
    std::string ClientText(WORD status) {
        char text[256] = {};
        LoadMessageText(nullptr, status, text, sizeof text);
        return text;
    }
};

} // namespace options_tests

#endif
