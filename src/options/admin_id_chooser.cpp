// The administration ID chooser: an ID file and its password, tried by
// switching the identity in use. The typed password is held scrambled from
// the first keystroke and never shown or logged.
#include "options/server_choosers.h"

#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/server_lists.h"
#include "res/ids_choose_admin_id.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/certifier.h"
#include "session/password_scramble.h"
#include "session/report.h"

namespace {

const WORD kMissingIdFlags = 0x0013; // warning titled 13090, beep, logged
const WORD kPathCapacity = 256;

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    SendDlgItemMessageW(dialog, IDC_ADMIN_ID_PASSWORD, EM_LIMITTEXT, PASSWORD_MAX_LENGTH, 0);
    ShowIdPath(dialog, IDC_ADMIN_ID_PATH, settings.adminIdFile);
    SetDialogItemText(dialog, IDC_ADMIN_ID_PASSWORD, "");
    // A password typed in an earlier opening is not an answer now.
    WipePassword(settings.typedAdminPassword, sizeof settings.typedAdminPassword);
    CopyField(settings.adminIdCandidate, settings.adminIdFile);
    return FinishDialogFrame(dialog, IDC_ADMIN_ID_PASSWORD);
}

void ReadTypedPassword(HWND dialog) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    // The whole field goes, so no byte of the earlier scrambled form stays
    // behind the new text.
    WipePassword(settings.typedAdminPassword, sizeof settings.typedAdminPassword);
    GetDialogItemText(dialog, IDC_ADMIN_ID_PASSWORD, settings.typedAdminPassword, PASSWORD_MAX_BYTES);
    if (settings.typedAdminPassword[0] != '\0')
        ScramblePassword(settings.typedAdminPassword);
}

void OnBrowse(HWND dialog) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    if (BrowseIdFile(dialog, settings.adminIdCandidate, BrowseAdminId))
        SetDialogItemText(dialog, IDC_ADMIN_ID_PATH, settings.adminIdCandidate);
}

void OnOk(HWND dialog) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    if (settings.adminIdCandidate[0] == '\0') {
        ReportStatus(dialog, IDS_NO_ADMIN_ID_FILE, kMissingIdFlags, extensionGlobals.resourceModule);
        return;
    }
    // The switch's password prompt is answered from adminPassword.
    char savedPassword[sizeof settings.adminPassword];
    memcpy(savedPassword, settings.adminPassword, sizeof savedPassword);
    memcpy(settings.adminPassword, settings.typedAdminPassword, sizeof settings.adminPassword);
    WORD status = SwitchAdminId(dialog, settings.adminIdCandidate);
    if (status != 0)
        memcpy(settings.adminPassword, savedPassword, sizeof savedPassword);
    WipePassword(savedPassword, sizeof savedPassword);
    if (status != 0)
        return; // shown by the switch; the administrator may try again
    WipePassword(settings.typedAdminPassword, sizeof settings.typedAdminPassword);
    CopyField(settings.adminIdFile, settings.adminIdCandidate);
    EndDialogFrame(dialog, IDOK, FALSE);
}

void OnClose(HWND dialog) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    WipePassword(settings.typedAdminPassword, sizeof settings.typedAdminPassword);
    EndDialogFrame(dialog, IDOK, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    switch (command.controlId) {
    case IDC_ADMIN_ID_PATH:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_ADMIN_ID_PATH, settings.adminIdCandidate, kPathCapacity);
        return TRUE;
    case IDC_ADMIN_ID_PASSWORD:
        if (command.notifyCode == EN_CHANGE)
            ReadTypedPassword(dialog);
        return TRUE;
    case IDC_ADMIN_ID_BROWSE:
        if (IsButtonClick(command))
            OnBrowse(dialog);
        return TRUE;
    case IDC_ADMIN_ID_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_ADMIN_ID_CANCEL:
    case IDCANCEL:
        OnClose(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK AdminIdChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        OnClose(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void ChooseAdminId(HWND ownerDialog) {
    if (extensionGlobals.sessionSettings == NULL)
        return;
    LaunchDialog(ownerDialog, "DlgChooseAdminId", AdminIdChooserProc, 0, TRUE);
}
