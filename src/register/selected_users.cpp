/* Menu command 2 for selected NT users: the mode choice, each user's
 * preparation, and the offer of the queue. */
#include "register/selected_users.h"

#include <stdio.h>

#include <umext.h>

#include "dialogs/dialog_support.h"
#include "core/account_names.h"
#include "core/host_focus.h"
#include "core/records.h"
#include "register/nt_password.h"
#include "register/password_store.h"
#include "register/preparation.h"
#include "register/run_dialog.h"
#include "res/ids_selected_users.h"
#include "res/resource.h"
#include "session/report.h"

#define SELECTED_USERS_HELP_TOPIC 11
#define PROMPTING_ALL 0

/* ---- Mode choice ------------------------------------------------------------ */

static INT_PTR OnModeInit(HWND dialog)
{
    BeginDialogFrame(dialog);
    SetStateBits(PromptForUserInfo);
    CheckRadioButton(dialog, IDC_SELUSERS_AUTOMATIC, IDC_SELUSERS_PROMPT, IDC_SELUSERS_PROMPT);
    return FinishDialogFrame(dialog, IDC_SELUSERS_OK);
}

static void OnModeOk(HWND dialog)
{
    if (IsDlgButtonChecked(dialog, IDC_SELUSERS_AUTOMATIC) == BST_CHECKED)
        ClearStateBits(PromptForUserInfo);
    else
        SetStateBits(PromptForUserInfo);
    /* In memory only: the registry learns it with the next save. */
    extensionGlobals.enabledFeatures |= Registration;
    EndDialogFrame(dialog, 0, TRUE);
}

static INT_PTR CALLBACK RegistrationModeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnModeInit(dialog);
    case WM_COMMAND: {
        DialogCommand command = DecodeCommand(wParam);
        switch (command.controlId) {
        case IDC_SELUSERS_AUTOMATIC:
        case IDC_SELUSERS_PROMPT:
            if (IsButtonClick(command))
                CheckRadioButton(dialog, IDC_SELUSERS_AUTOMATIC, IDC_SELUSERS_PROMPT, command.controlId);
            return TRUE;
        case IDC_SELUSERS_OK:
        case IDOK:
            OnModeOk(dialog);
            return TRUE;
        case IDC_SELUSERS_CANCEL:
        case IDCANCEL:
            EndDialogFrame(dialog, 1, TRUE);
            return TRUE;
        case IDC_SELUSERS_HELP:
            ShowHelpTopic(dialog, SELECTED_USERS_HELP_TOPIC);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_CLOSE:
        EndDialogFrame(dialog, 1, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

DWORD ChooseRegistrationMode()
{
    INT_PTR result =
        LaunchDialog(extensionGlobals.ownerWindow, "DlgSelectedUsers", RegistrationModeProc, 0, FALSE);
    if (result == -1) {
        DWORD error = GetLastError();
        return error ? error : ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    return static_cast<DWORD>(result);
}

/* ---- The command ------------------------------------------------------------ */

static int Ask(WORD number, WORD titleNumber, UINT buttons, BOOL beep, Insertions insertions = {})
{
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text, insertions);
    return ShowMessageBox(extensionGlobals.ownerWindow, text, titleNumber, buttons | MB_ICONQUESTION, beep);
}

/* Everything before the first user: confirmation, mode and what the mode
 * needs. False when the command ends here. */
static bool BeginRegistration(DWORD count)
{
    ExtensionGlobals &g = extensionGlobals;
    SessionSettings *settings = g.sessionSettings;
    settings->user.registrationOptionsSnapshot = settings->registrationFlags;
    if (g.prompting == PROMPTING_ALL && Ask(IDS_CONFIRM_REGISTER, IDS_TITLE_EXTENSION, MB_OKCANCEL, FALSE) != IDOK)
        return false;
    if (count >= 2 && ChooseRegistrationMode() != 0)
        return false;
    if (HasStateBits(PromptForUserInfo)) {
        ReadMinimumPasswordLength();
        return true;
    }
    WORD status = EnsurePasswordStore();
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, 0, nullptr);
        return false;
    }
    return true;
}

/* After a user: go on, or end the command without a run dialog. */
enum UserOutcome { NextUser, EndCommand };

static UserOutcome RegisterOneUser(DWORD index, DWORD count)
{
    WORD status = PrepareSelectedUser(index);
    if (status == IDS_NAME_INFO_UNAVAILABLE)
        return EndCommand;
    if (status != 0)
        return NextUser;
    status = PrepareUserRegistration(FALSE);
    if (status == 0) {
        NoteUserQueued();
        return NextUser;
    }
    if (status != PREPARATION_CANCELLED)
        return EndCommand;
    if (index + 1 == count)
        return NextUser;
    char remaining[12];
    snprintf(remaining, sizeof remaining, "%lu", static_cast<unsigned long>(count - index - 1));
    if (Ask(IDS_CANCEL_REMAINING, IDS_TITLE_REGISTRATION, MB_YESNO, TRUE, {remaining}) == IDYES)
        return EndCommand;
    return NextUser;
}

void RegisterSelectedUsers(DWORD count)
{
    ExtensionGlobals &g = extensionGlobals;
    if (count > 0 && g.sessionSettings && BeginRegistration(count)) {
        UserOutcome outcome = NextUser;
        for (DWORD i = 0; i < count && outcome == NextUser; ++i)
            outcome = RegisterOneUser(i, count);
        /* A stop, or a failure other than a cancel, opens no run dialog:
         * users queued before are offered by the refresh or command 7. */
        if (outcome == NextUser && HasStateBits(PendingRegistrations)) {
            ClearStateBits(Unloading);
            OpenRegistrationRunDialog();
            SetStateBits(PromptForUserInfo);
            g.runOffered = 1;
            return;
        }
    }
    SetStateBits(PromptForUserInfo);
}
