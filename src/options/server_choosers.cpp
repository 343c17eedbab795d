// The registration server and mail server choosers: one procedure, driven
// by a description of the chooser it runs.
#include "options/server_choosers.h"

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/server_lists.h"
#include "res/ids_choose_mail_server.h"
#include "res/ids_choose_reg_server.h"
#include "session/servers.h"

namespace {

struct ServerChooser {
    const char *templateName;
    int comboId, okId, cancelId;
    char *(*workingPath)(SessionSettings &);
    LONG DialogListCache::*index;
    DWORD DialogListCache::*closedUp;
    DWORD DialogListCache::*checked;
    bool mailServer;
};

char *RegistrationServerPath(SessionSettings &settings) {
    return settings.user.registrationServerPath;
}

char *MailServerPath(SessionSettings &settings) {
    return settings.user.mailServerPath;
}

const ServerChooser kRegistrationChooser = {
    "DlgChooseRegServer", IDC_REG_SERVER_COMBO, IDC_REG_SERVER_OK, IDC_REG_SERVER_CANCEL,
    RegistrationServerPath, &DialogListCache::regServerIndex, &DialogListCache::regServerClosedUp,
    &DialogListCache::registrationServerChecked, false};

const ServerChooser kMailChooser = {
    "DlgChooseMailServer", IDC_MAIL_SERVER_COMBO, IDC_MAIL_SERVER_OK, IDC_MAIL_SERVER_CANCEL,
    MailServerPath, &DialogListCache::mailServerIndex, &DialogListCache::mailServerClosedUp,
    &DialogListCache::mailServerChecked, true};

const ServerChooser *ChooserOf(HWND dialog) {
    return reinterpret_cast<const ServerChooser *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool LocalEntryDropped(const ServerChooser &chooser) {
    return chooser.mailServer && extensionGlobals.mailServerFallback != 0;
}

INT_PTR OnInit(HWND dialog, const ServerChooser &chooser) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&chooser));
    BeginDialogFrame(dialog);
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    FillServerCombo(dialog, chooser.comboId, ServerListAddLocal | ServerListCombo);
    // Asked for because the local server's name is unknown: "Local" is no
    // answer then.
    if (LocalEntryDropped(chooser)) {
        SendDlgItemMessageW(dialog, chooser.comboId, CB_DELETESTRING, 0, 0);
        SendDlgItemMessageW(dialog, chooser.comboId, CB_SETCURSEL, 0, 0);
    }
    cache.workText[0] = '\0';
    const char *path = chooser.workingPath(settings);
    LONG &index = cache.*chooser.index;
    cache.*chooser.closedUp = 0;
    index = 0;
    if (path[0] != '\0') {
        char abbreviated[sizeof cache.workText] = {};
        AbbreviateName(0, "", path, abbreviated, sizeof abbreviated, NULL);
        int found = FindListText(dialog, chooser.comboId, abbreviated, NULL, TRUE, TRUE);
        if (found >= 0) {
            index = found;
        } else {
            // A server that is not in the list is shown as typed text, and
            // counts as what is shown.
            SendDlgItemMessageW(dialog, chooser.comboId, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SetDialogItemText(dialog, chooser.comboId, path);
            index = -1;
        }
    }
    return FinishDialogFrame(dialog, chooser.okId);
}

void OnOk(HWND dialog, const ServerChooser &chooser) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    LONG &index = cache.*chooser.index;
    ReadTrackedChoice(dialog, chooser.comboId, index, cache.workText);
    if (cache.workText[0] == '\0')
        index = 0;
    BOOL localStaysLocal = !LocalEntryDropped(chooser);
    char path[SERVER_PATH_SIZE] = {};
    DWORD isLocal = 0;
    int usable = CheckServerAvailable(dialog, cache.workText, path, &isLocal, localStaysLocal, NULL);
    cache.*chooser.checked = usable ? 1 : 0;
    if (!usable)
        return; // the check has shown why
    char *working = chooser.workingPath(settings);
    CopyWholeClientText(working, sizeof settings.user.registrationServerPath, cache.workText);
    EndDialogFrame(dialog, IDOK, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    const ServerChooser *chooser = ChooserOf(dialog);
    if (chooser == NULL)
        return FALSE;
    DialogCommand command = DecodeCommand(parameter);
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    if (command.controlId == chooser->comboId) {
        TrackComboSelection(dialog, chooser->comboId, command.notifyCode, &(cache.*chooser->index),
                            &(cache.*chooser->closedUp));
        return TRUE;
    }
    if (command.controlId == chooser->okId || command.controlId == IDOK) {
        OnOk(dialog, *chooser);
        return TRUE;
    }
    if (command.controlId == chooser->cancelId || command.controlId == IDCANCEL) {
        EndDialogFrame(dialog, IDOK, FALSE);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK ServerChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog, *reinterpret_cast<const ServerChooser *>(lParam));
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        EndDialogFrame(dialog, IDOK, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

void RunChooser(HWND owner, const ServerChooser &chooser, BOOL ownerIsDialog) {
    if (extensionGlobals.sessionSettings == NULL || extensionGlobals.dialogListCache == NULL)
        return;
    LaunchDialog(owner, chooser.templateName, ServerChooserProc, reinterpret_cast<LPARAM>(&chooser),
                 ownerIsDialog);
}

} // namespace

void ChooseRegistrationServer(HWND ownerDialog) {
    RunChooser(ownerDialog, kRegistrationChooser, TRUE);
}

void ChooseMailServer(HWND owner) {
    // Registration preparation opens it over the host's window, before any
    // dialog of ours may have made the shared font.
    RunChooser(owner, kMailChooser, FALSE);
}
