/* The library's lifetime: process attach and detach, and the entry points
 * with which the host sets the extension up and tears it down. */
#include <string.h>

#include <umext.h>

#include "dialogs/dialog_support.h"
#include "core/host_focus.h"
#include "core/records.h"
#include "groups/group_registration.h"
#include "options/list_fetch.h"
#include "register/run_dialog.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/session_records.h"
#include "session/settings_store.h"

/* The attach-time InitializeClient is counted by the library like any
 * other, so the detach gives it back. */
static bool attachInitializedClient;

/* Client text to a wide field of capacity characters, cut on a whole
 * character when it is longer than the host's field. */
static void ClientToWideField(const char *text, WCHAR *field, size_t capacity)
{
    if (ClientToWideText(text, field, capacity))
        return;
    /* No character takes more units than bytes: capacity bytes fit. */
    char cut[4 * UME_HELP_FILE_CHARS];
    CopyWholeClientText(cut, capacity < sizeof cut ? capacity : sizeof cut, text);
    ClientToWideText(cut, field, capacity);
}

static void UseLanguageModule(HMODULE module)
{
    WCHAR widePath[MAX_PATH + 1] = {}, wideLanguagePath[MAX_PATH] = {};
    char modulePath[4 * MAX_PATH + 1] = {}, languagePath[4 * MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(module, widePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !WideToClientText(widePath, modulePath, sizeof modulePath))
        return;
    if (FindLanguageResourceModule(modulePath, languagePath, sizeof languagePath - 1, 1) != 0 ||
        languagePath[0] == 0)
        return;
    /* Only the module's resources are used; its code never runs. */
    HMODULE language = nullptr;
    if (ClientToWideText(languagePath, wideLanguagePath, MAX_PATH))
        language = LoadLibraryExW(wideLanguagePath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (language)
        extensionGlobals.resourceModule = language;
    else
        ReportStatus(nullptr, IDS_LANGUAGE_NOT_FOUND, ReportAlsoLog, extensionGlobals.resourceModule);
}

static void ProcessAttach(HMODULE module)
{
    extensionGlobals.resourceModule = module;
    if (InitializeClient() != 0) {
        ShowClientFailure(nullptr, module);
        return;
    }
    attachInitializedClient = true;
    UseLanguageModule(module);
}

static void ProcessDetach(HMODULE module, bool processEnding)
{
    ExtensionGlobals &g = extensionGlobals;
    if (g.sessionStartCount != 0) {
        --g.sessionStartCount;
        TerminateClient();
    }
    if (attachInitializedClient) {
        attachInitializedClient = false;
        TerminateClient();
    }
    if (g.resourceModule && g.resourceModule != module) {
        /* At process end the system unmaps everything itself. */
        if (!processEnding)
            FreeLibrary(g.resourceModule);
        g.resourceModule = nullptr;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        ProcessAttach(instance);
    else if (reason == DLL_PROCESS_DETACH)
        ProcessDetach(instance, reserved != nullptr);
    return TRUE;
}

static void OpenEventSourceAtLoad()
{
    ExtensionGlobals &g = extensionGlobals;
    if (RegisterEventLogSource() != 0 || g.eventSource)
        return;
    g.eventSource = RegisterEventSourceW(nullptr, EVENT_SOURCE_NAME_W);
    char text[256] = {};
    LoadMessageText(g.resourceModule, IDS_LOADED, text, sizeof text);
    LogEvent(MSG_EVENT_INFORMATION, text);
}

static void ReadSettingsAtLoad()
{
    ExtensionGlobals &g = extensionGlobals;
    UmeHostOptionsRecord options = {};
    bool answered = SendMessageW(g.hostWindow, UM_GETOPTIONS, 0, reinterpret_cast<LPARAM>(&options)) != 0;
    /* When the host says not to read them, the settings stay 0. */
    if (answered && (options.readSettings == 0 || LoadSettings()))
        return;
    char text[256] = {};
    LoadMessageText(g.resourceModule, IDS_SETTINGS_NOT_READ, text, sizeof text);
    LogEvent(MSG_EVENT_ERROR, text);
}

extern "C" LONG WINAPI UMELoadMenuW(HWND hostWindow, UmeLoadMenuRecord *record)
{
    ExtensionGlobals &g = extensionGlobals;
    if (!record)
        return UME_ERROR_EXTENDED;
    if (hostWindow) {
        g.hostWindow = hostWindow;
        g.ownerWindow = hostWindow;
    }
    g.hostUsesVersion1 = 1;
    if (record->version > 1)
        record->version = 1;
    else if (record->version == 0)
        g.hostUsesVersion1 = 0;

    char menuName[51] = {};
    LoadMessageText(g.resourceModule, IDS_MENU_NAME, menuName, 50);
    ClientToWideField(menuName, record->menuName, UME_MENU_NAME_CHARS);
    char helpFile[4 * UME_HELP_FILE_CHARS] = {};
    BuildHelpFilePath(helpFile, sizeof helpFile);
    ClientToWideField(helpFile, record->helpFileName, UME_HELP_FILE_CHARS);
    g.menuDelta = record->menuDelta;

    record->menu = LoadMenuW(g.resourceModule, MAKEINTRESOURCEW(IDR_CORVEL_MENU));
    if (!record->menu)
        return UME_ERROR_EXTENDED;
    g.extensionMenu = record->menu;

    OpenEventSourceAtLoad();
    ReadSettingsAtLoad();
    return 0;
}

extern "C" LPWSTR WINAPI UMEGetExtendedErrorStringW(void)
{
    ClientToWideField("Could not load the Corvel extension dll for User Manager. Corvel users cannot be added or deleted",
                      extensionGlobals.loadErrorText, 256);
    return extensionGlobals.loadErrorText;
}

/* How long the unload waits for a list fetch that has lost its dialog. */
static const DWORD kListFetchWaitMs = 30000;

extern "C" void WINAPI UMEUnloadMenu(void)
{
    ExtensionGlobals &g = extensionGlobals;
    /* The last chance to register the users still waiting. */
    if (HasStateBits(PendingRegistrations) && g.sessionStartCount != 0) {
        SetStateBits(Unloading);
        OpenRegistrationRunDialog();
    }
    if (SessionSettings *session = g.sessionSettings) {
        if (session->user.certifierContext) {
            session->verifiedCertifierContext = 0;
            ReleaseCertifierContext(session->user.certifierContext);
            session->user.certifierContext = 0;
        }
    }
    /* A list fetch whose dialog went with the host's window still reads
     * the directory and clears the fetch's fields when it ends. */
    WaitForListFetchEnd(kListFetchWaitMs);
    FreeSessionRecords();
    ReleaseCurrentAccount();
    if (g.eventSource) {
        DeregisterEventSource(g.eventSource);
        g.eventSource = nullptr;
    }
    if (g.sessionStartCount != 0) {
        --g.sessionStartCount;
        TerminateClient();
    }
}

extern "C" void WINAPI UMERefresh(HWND hostWindow)
{
    ExtensionGlobals &g = extensionGlobals;
    g.ownerWindow = hostWindow;
    /* A group created in the host since the last refresh is registered now. */
    const CurrentAccount *group = g.currentAccount;
    if (group && (group->isGlobalGroup || group->isLocalGroup) && (g.groupFlags & GroupHandlingArmed)) {
        if (ReadHostFocus() != 0)
            return;
        g.groupFlags &= ~GroupHandlingArmed;
        RegisterSelectedGroup();
        g.groupFlags |= GroupHandlingArmed;
    }
    /* Users queued since the last offer are offered once. */
    if (HasStateBits(PendingRegistrations) && g.runOffered == 0) {
        ClearStateBits(Unloading);
        if (g.registrationRunWindow == nullptr && ReadHostFocus() == 0) {
            OpenRegistrationRunDialog();
            g.runOffered = 1;
        }
    }
}
