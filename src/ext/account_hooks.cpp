/* Entry points for the accounts the administrator creates, deletes and
 * renames in the host. Each checks that its operation is enabled, starts
 * the session when needed, checks the names and confirms as the prompting
 * setting says before it hands the account on. */
#include "core/account_names.h"

#include <string.h>

#include <umext.h>

#include "dialogs/dialog_support.h"
#include "core/host_focus.h"
#include "core/records.h"
#include "register/nt_password.h"
#include "register/preparation.h"
#include "register/registration_queue.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/session_start.h"
#include "sync/deletion.h"
#include "sync/rename.h"

#define ACCOUNT_NAME_LIMIT 100 /* characters */
#define GROUP_NAME_SIZE (4 * 256 + 1)
#define PROMPTING_ALL 0
#define PROMPTING_DELETIONS 1

/* Deletion and rename reports: warning boxes titled 13092 and 13093, beep,
 * logged. */
#define DeletionReportFlags ((WORD)0x0033)
#define RenameReportFlags ((WORD)0x0043)

static bool FeatureEnabled(WORD feature)
{
    return (extensionGlobals.enabledFeatures & (AllOperations | feature)) != 0;
}

static bool SessionReady()
{
    return extensionGlobals.sessionStartCount != 0 || StartSession() != 0;
}

static bool IsGroup(const UmeAccountRecord *account)
{
    return (account->type & UME_ACCOUNT_GROUP) != 0;
}

/* Asks text number with the name inserted; true for OK. */
static bool Confirm(WORD number, const char *name)
{
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text, {name});
    return ShowMessageBox(extensionGlobals.ownerWindow, text, IDS_TITLE_EXTENSION, MB_OKCANCEL | MB_ICONQUESTION,
                          FALSE) == IDOK;
}

/* A user still waiting in the queue follows what NT did to his account,
 * whether or not the directory is told: a deleted account leaves the queue,
 * a renamed one keeps its place under the new name (newName). */
static void FollowQueuedUser(const UmeAccountRecord *account, const WCHAR *newName)
{
    const SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!account || IsGroup(account) || !settings || settings->pendingLimit == 0)
        return;
    /* The host changed the account on the computer it shows now. */
    ReadHostFocus();
    FollowQueuedAccount(account->name, FocusComputer(), newName);
}

extern "C" void WINAPI UMECreateW(HWND hostWindow, UmeAccountRecord *account)
{
    ExtensionGlobals &g = extensionGlobals;
    g.ownerWindow = hostWindow;
    if (!account || !FeatureEnabled(Registration) || !SessionReady())
        return;
    if (IsGroup(account)) {
        /* A group created while a group registration runs is not taken for
         * a user: it is simply not registered. */
        if (!(g.groupFlags & GroupHandlingArmed))
            return;
        if (!account->name || account->name[0] == 0) {
            ShowWarning(g.ownerWindow, IDS_NO_ACCOUNT_NAME, IDS_TITLE_EXTENSION, g.resourceModule);
            return;
        }
        LoadCurrentAccount(account);
        return;
    }
    if (ReadHostFocus() != 0)
        return;
    ReadMinimumPasswordLength();
    WORD status = PrepareAccountNames(account->name, account->fullName);
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, 0, g.resourceModule);
        return;
    }
    SessionSettings *settings = g.sessionSettings;
    settings->user.registrationOptionsSnapshot = settings->registrationFlags;
    if (PrepareUserRegistration(TRUE) == 0)
        NoteUserQueued();
}

extern "C" void WINAPI UMEDeleteW(HWND hostWindow, UmeAccountRecord *account)
{
    ExtensionGlobals &g = extensionGlobals;
    g.ownerWindow = hostWindow;
    FollowQueuedUser(account, nullptr);
    if (!account || !FeatureEnabled(Deletion) || !SessionReady())
        return;
    const bool confirm = g.prompting == PROMPTING_ALL || g.prompting == PROMPTING_DELETIONS;
    if (IsGroup(account)) {
        if (!account->name || account->name[0] == 0) {
            ReportStatus(g.ownerWindow, IDS_NO_ACCOUNT_NAME, DeletionReportFlags, g.resourceModule);
            return;
        }
        char groupName[GROUP_NAME_SIZE] = {};
        if (!WideToClientText(account->name, groupName, sizeof groupName)) {
            ReportStatus(g.ownerWindow, IDS_NO_ACCOUNT_NAME, DeletionReportFlags, g.resourceModule);
            return;
        }
        if (confirm && !Confirm(IDS_CONFIRM_DELETE, groupName))
            return;
        DeleteGroupFromDirectory(groupName);
        return;
    }
    WORD status = PrepareAccountNames(account->name, account->fullName);
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, DeletionReportFlags, g.resourceModule);
        return;
    }
    if (confirm && !Confirm(IDS_CONFIRM_DELETE, g.sessionSettings->user.fullName))
        return;
    DeleteUserFromDirectory();
}

extern "C" void WINAPI UMERenameW(HWND hostWindow, UmeAccountRecord *account, LPWSTR newName)
{
    ExtensionGlobals &g = extensionGlobals;
    g.ownerWindow = hostWindow;
    FollowQueuedUser(account, newName);
    if (!account || IsGroup(account) || !FeatureEnabled(Synching) || !SessionReady())
        return;
    WORD status = PrepareAccountNames(account->name, account->fullName);
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, RenameReportFlags, g.resourceModule);
        return;
    }
    if (g.prompting == PROMPTING_ALL && !Confirm(IDS_CONFIRM_RENAME, g.sessionSettings->user.fullName))
        return;
    char newAccountName[sizeof g.sessionSettings->user.accountName] = {};
    if (!WideToClientText(newName ? newName : L"", newAccountName, sizeof newAccountName) ||
        ClientTextCharacters(newAccountName) > ACCOUNT_NAME_LIMIT) {
        ReportStatus(g.ownerWindow, IDS_NO_ACCOUNT_NAME, RenameReportFlags, g.resourceModule);
        return;
    }
    RenameNetworkAccount(newAccountName);
}
