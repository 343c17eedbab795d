/* The commands of the extension menu: the session start, the checks
 * and confirmations the commands share, and the hand-over to each
 * command's handler. */
#include <umext.h>

#include "compare/compare_dialog.h"
#include "core/host_focus.h"
#include "core/records.h"
#include "groups/group_registration.h"
#include "options/deletion_options.h"
#include "options/mail_id_options.h"
#include "options/policy_options.h"
#include "options/registration_setup.h"
#include "options/synch_options.h"
#include "register/run_dialog.h"
#include "register/selected_users.h"
#include "res/resource.h"
#include "session/certifier.h"
#include "session/report.h"
#include "session/session_start.h"
#include "sync/user_synch.h"

#define PROMPTING_ALL 0

/* The number of selected users or groups, or false when the host cannot
 * count them. */
static bool CountSelection(WPARAM which, DWORD *count)
{
    *count = 0;
    return SendMessageW(extensionGlobals.hostWindow, UM_GETSELCOUNT, which, reinterpret_cast<LPARAM>(count)) != 0;
}

static void ReportCommandFailure(WORD number)
{
    ReportStatus(extensionGlobals.ownerWindow, number, 0, extensionGlobals.resourceModule);
}

/* Asks text number with the given buttons; returns the button pressed. */
static int AskConfirmation(WORD number, UINT buttons)
{
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text);
    return ShowMessageBox(extensionGlobals.ownerWindow, text, IDS_TITLE_EXTENSION, buttons | MB_ICONQUESTION, FALSE);
}

/* Commands on the selection need the focus and the number of selected
 * users first; false when either cannot be had (reported). */
static bool ReadFocusAndSelectedUsers(DWORD *users)
{
    if (ReadHostFocus() != 0)
        return false;
    if (!CountSelection(UM_SELECTION_USERS, users)) {
        ReportCommandFailure(IDS_SELECTION_UNKNOWN);
        return false;
    }
    return true;
}

static void OnSynchOptions()
{
    ShowSynchOptions();
}

/* Registers the selected users, or else the selected group. */
static void OnAddSelected()
{
    ExtensionGlobals &g = extensionGlobals;
    DWORD users = 0, groups = 0;
    if (!ReadFocusAndSelectedUsers(&users))
        return;
    if (users > 0) {
        RegisterSelectedUsers(users);
        return;
    }
    if (!CountSelection(UM_SELECTION_GROUPS, &groups)) {
        ReportCommandFailure(IDS_SELECTION_UNKNOWN);
        return;
    }
    if (groups == 0 || !(g.groupFlags & GroupHandlingArmed))
        return;
    if (g.prompting == PROMPTING_ALL && AskConfirmation(IDS_CONFIRM_REGISTER, MB_OKCANCEL) != IDOK)
        return;
    if (LoadCurrentAccount(nullptr) == 0)
        return;
    /* No second group registration starts while this one runs. */
    g.groupFlags &= ~GroupHandlingArmed;
    RegisterSelectedGroup();
    g.groupFlags |= GroupHandlingArmed;
}

static void OnSynchUsers()
{
    ExtensionGlobals &g = extensionGlobals;
    DWORD users = 0, groups = 0;
    if (!ReadFocusAndSelectedUsers(&users))
        return;
    if (users > 0) {
        if (g.prompting == PROMPTING_ALL && AskConfirmation(IDS_CONFIRM_SYNCH, MB_YESNO) != IDYES)
            return;
        SynchroniseSelectedUsers(users);
        return;
    }
    /* No answer counts as no group selected. */
    CountSelection(UM_SELECTION_GROUPS, &groups);
    ReportCommandFailure(groups > 0 ? IDS_SYNCH_GROUP_SELECTED : IDS_SELECTION_UNKNOWN);
}

static void OnRegistrationSetup()
{
    ExtensionGlobals &g = extensionGlobals;
    /* While the certifier still has to be verified (and registration is not
     * policy-based) the certifier choice comes first; the registration setup
     * dialog follows whatever its outcome. */
    if (HasStateBits(CertifierCheckDue) && !(g.enabledFeatures & PolicyRegistration))
        ChooseCertifier(g.ownerWindow);
    ShowRegistrationSetup();
}

static void OnMailIdOptions()
{
    ShowMailOptions(extensionGlobals.ownerWindow);
}

static void OnDeleteSynchOptions()
{
    ShowDeletionOptionsDialog();
}

static void OnRegisterNow()
{
    ExtensionGlobals &g = extensionGlobals;
    if (!HasStateBits(PendingRegistrations))
        return;
    ClearStateBits(Unloading);
    if (g.registrationRunWindow || ReadHostFocus() != 0)
        return;
    OpenRegistrationRunDialog();
    g.runOffered = 1;
}

static void OnPolicyOptions()
{
    ShowPolicyOptions();
}

static void OnCompareAccounts()
{
    if (ReadHostFocus() != 0)
        return;
    CompareFocusedDomain();
}

struct MenuCommand {
    DWORD command;
    void (*handler)();
};

static const MenuCommand menuCommands[] = {
    {IDM_SYNCH_OPTIONS, OnSynchOptions},
    {IDM_ADD_SELECTED, OnAddSelected},
    {IDM_SYNCH_USERS, OnSynchUsers},
    {IDM_REGISTRATION_SETUP, OnRegistrationSetup},
    {IDM_MAIL_ID_OPTIONS, OnMailIdOptions},
    {IDM_DELETE_SYNCH_OPTIONS, OnDeleteSynchOptions},
    {IDM_REGISTER_NOW, OnRegisterNow},
    {IDM_POLICY_OPTIONS, OnPolicyOptions},
    {IDM_COMPARE_ACCOUNTS, OnCompareAccounts},
};

/* command is the item's number in menu 1000, without the menu delta. */
extern "C" void WINAPI UMEMenuAction(HWND hostWindow, DWORD command)
{
    ExtensionGlobals &g = extensionGlobals;
    g.ownerWindow = hostWindow;
    if (g.sessionStartCount == 0 && StartSession() == 0)
        return;
    for (const MenuCommand &entry : menuCommands)
        if (entry.command == command) {
            entry.handler();
            return;
        }
}
