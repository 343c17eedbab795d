/* Enabling of the extension menu before the host shows it. */
#include <umext.h>

#include "core/records.h"
#include "res/resource.h"

/* Items are addressed by command: the host has added menuDelta to each. */
static void SetItem(UINT item, bool enabled)
{
    EnableMenuItem(extensionGlobals.extensionMenu, extensionGlobals.menuDelta + item,
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

static bool HostHasSelectedGroup()
{
    DWORD count = 0;
    return SendMessageW(extensionGlobals.hostWindow, UM_GETSELCOUNT, UM_SELECTION_GROUPS,
                        reinterpret_cast<LPARAM>(&count)) != 0 &&
           count > 0;
}

/* A session can start when the client library can: its settings and data
 * directory are there. */
static bool SessionCanStart()
{
    if (extensionGlobals.sessionStartCount != 0)
        return true;
    if (InitializeClient() != 0)
        return false;
    TerminateClient();
    return true;
}

extern "C" void WINAPI UMEInitializeMenu(void)
{
    const ExtensionGlobals &g = extensionGlobals;
    const WORD features = g.enabledFeatures;
    const SessionSettings *session = g.sessionSettings;
    const bool policyMode = session ? session->policyMode != 0 : (features & PolicyRegistration) != 0;
    const bool all = (features & AllOperations) != 0;

    if (!policyMode)
        SetItem(IDM_POLICY_OPTIONS, false);
    SetItem(IDM_SYNCH_USERS, all || (features & Synching));
    if (!all && !(features & Registration)) {
        SetItem(IDM_ADD_SELECTED, false);
        SetItem(IDM_REGISTRATION_SETUP, false);
        SetItem(IDM_MAIL_ID_OPTIONS, false);
        SetItem(IDM_REGISTER_NOW, false);
    } else {
        SetItem(IDM_ADD_SELECTED, true);
        SetItem(IDM_REGISTRATION_SETUP, true);
        SetItem(IDM_REGISTER_NOW, HasStateBits(PendingRegistrations));
        /* Without a session the item keeps whatever state it has. */
        if (session)
            SetItem(IDM_MAIL_ID_OPTIONS, !(session->internetOptions & InternetRegistrationOnly));
    }
    SetItem(IDM_DELETE_SYNCH_OPTIONS, all || (features & (Deletion | Synching)));
    if (HostHasSelectedGroup())
        SetItem(IDM_SYNCH_USERS, false);
    /* The comparison only reads: it needs no feature, only a session. */
    SetItem(IDM_COMPARE_ACCOUNTS, SessionCanStart());
    if (policyMode) {
        SetItem(IDM_POLICY_OPTIONS, true);
        SetItem(IDM_REGISTRATION_SETUP, false);
        SetItem(IDM_MAIL_ID_OPTIONS, false);
    }
}
