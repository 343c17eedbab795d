#include "session/session_start.h"

#include <corvel.h>

#include "core/host_focus.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/report.h"
#include "session/servers.h"
#include "session/session_records.h"
#include "session/settings_store.h"

#define DEFAULT_REGISTRATION_FLAGS 0x020D
#define REGISTRATION_FLAG_NORTH_AMERICAN 0x0002

static void ShowWaitCursor()
{
    ExtensionGlobals &g = extensionGlobals;
    g.arrowCursor = LoadCursor(nullptr, IDC_ARROW);
    g.waitCursor = LoadCursor(nullptr, IDC_WAIT);
    g.previousCursor = g.waitCursor ? SetCursor(g.waitCursor) : nullptr;
}

static void RestoreCursor()
{
    ExtensionGlobals &g = extensionGlobals;
    SetCursor(g.previousCursor ? g.previousCursor : g.arrowCursor);
}

static void SetSessionDefaults(SessionSettings *settings)
{
    settings->mailType = 0;
    settings->registrationFlags = DEFAULT_REGISTRATION_FLAGS;
    settings->internetOptions |= UseCommonPassword;
    settings->policyMode = (extensionGlobals.enabledFeatures & PolicyRegistration) ? 1 : 0;
    /* Stands until the policy options have been set. */
    settings->user.policyBlockMessage = IDS_POLICY_NOT_SET;
    settings->policyMessageId = IDS_POLICY_NOT_SET;
}

static void ReadCertifierPath(SessionSettings *settings)
{
    if (ReadIniText("CertifierIDFile", settings->certifierIdFile, sizeof settings->certifierIdFile) == 0) {
        settings->certifierIdFile[0] = 0;
        ReportStatus(extensionGlobals.ownerWindow, IDS_NO_CERTIFIER_IN_INI, SessionWarningFlags,
                     extensionGlobals.resourceModule);
    }
}

/* Opened before the first warning of the start, so that its warnings reach
 * the event log even when the load could not open the source. */
static void OpenEventSource()
{
    ExtensionGlobals &g = extensionGlobals;
    if (!g.eventSource)
        g.eventSource = RegisterEventSourceW(nullptr, EVENT_SOURCE_NAME_W);
}

static void LogSessionStarted()
{
    ExtensionGlobals &g = extensionGlobals;
    char text[256] = {};
    LoadMessageText(g.resourceModule, IDS_SESSION_STARTED, text, sizeof text);
    LogEvent(MSG_EVENT_INFORMATION, text);
}

int StartSession()
{
    ExtensionGlobals &g = extensionGlobals;
    ShowWaitCursor();
    if (InitializeClient() != 0) {
        ShowClientFailure(extensionGlobals.ownerWindow, extensionGlobals.resourceModule);
        RestoreCursor();
        return 0;
    }
    g.clientCharSet = GetClientCharSet();
    OpenEventSource();
    if (!LocalServerInstalled())
        ReportStatus(g.ownerWindow, IDS_NO_LOCAL_SERVER, SessionWarningFlags, g.resourceModule);

    WORD status = AllocateSessionRecords();
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, SessionWarningFlags, nullptr);
        /* Nothing of a session that did not start is kept for the next try. */
        FreeSessionRecords();
        TerminateClient();
        RestoreCursor();
        return 0;
    }
    SetStateBits(CertifierCheckDue | PromptForUserInfo);
    g.groupFlags |= GroupHandlingArmed;
    SessionSettings *settings = g.sessionSettings;
    SetSessionDefaults(settings);
    ReadCertifierPath(settings);
    LogSessionStarted();
    ReadHostFocus();
    UnlockAdminIdentity(TRUE);
    if (QueryClientSetting(CV_SETTING_NORTH_AMERICAN) == 1)
        settings->registrationFlags |= REGISTRATION_FLAG_NORTH_AMERICAN;
    RestoreCursor();
    ++g.sessionStartCount;
    return 1;
}
