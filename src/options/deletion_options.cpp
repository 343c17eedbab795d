// The deletion and synch options dialog.
#include "options/deletion_options.h"

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/server_lists.h"
#include "res/ids_other_options.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/servers.h"

namespace {

const DWORD kHelpContext = 9;
const WORD kNameCapacity = 257;

struct ServerBox {
    int id;
    LONG DialogListCache::*index;
    DWORD DialogListCache::*closed;
};

const ServerBox kDeletionBox = {IDC_OTHER_DELETION_SERVER, &DialogListCache::deletionServerIndex,
                                &DialogListCache::deletionListClosed};
const ServerBox kSynchBox = {IDC_OTHER_SYNCH_SERVER, &DialogListCache::synchServerIndex,
                             &DialogListCache::synchListClosed};

char *StoredServer(int boxId) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    return boxId == IDC_OTHER_DELETION_SERVER ? settings.deletionServer : settings.synchServer;
}

void SelectEntry(HWND dialog, int boxId, int index) {
    SendDlgItemMessageW(dialog, boxId, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CheckMailFileOption(HWND dialog) {
    int checked = IDC_OTHER_KEEP_MAIL_FILE;
    if (HasStateBits(DeleteMailFileOnly))
        checked = IDC_OTHER_DELETE_MAIL_FILE;
    else if (HasStateBits(DeleteMailFileAndReplicas))
        checked = IDC_OTHER_DELETE_REPLICAS;
    CheckRadioButton(dialog, IDC_OTHER_KEEP_MAIL_FILE, IDC_OTHER_DELETE_REPLICAS, checked);
}

// Shows the stored server: its entry when the list has it, else its name as
// typed text (index -1); an empty one is "Local", entry 0.
void ShowStoredServer(HWND dialog, const ServerBox &box, BOOL listFilled) {
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    LONG &index = cache.*box.index;
    cache.*box.closed = 0;
    const char *stored = StoredServer(box.id);
    if (stored[0] != '\0') {
        char abbreviated[SERVER_NAME_SIZE] = {};
        AbbreviateName(0, "", stored, abbreviated, sizeof abbreviated, NULL);
        int found = listFilled ? FindListText(dialog, box.id, abbreviated, NULL, TRUE, TRUE) : -1;
        index = found;
        if (found < 0) {
            // No entry is chosen, so the box and the tracked index agree.
            SelectEntry(dialog, box.id, -1);
            SetDialogItemText(dialog, box.id, abbreviated);
        }
        return;
    }
    index = 0;
    char local[64];
    LoadMessageText(extensionGlobals.resourceModule, IDS_LOCAL, local, sizeof local);
    // An unread list already holds "Local" from the fill or the copy.
    if (FindListText(dialog, box.id, local, NULL, FALSE, TRUE) != 0)
        InsertListText(dialog, box.id, local, 0, TRUE);
    SelectEntry(dialog, box.id, 0);
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    CheckMailFileOption(dialog);
    BOOL filled = FillServerCombo(dialog, IDC_OTHER_DELETION_SERVER, ServerListAddLocal | ServerListCombo);
    CopyComboEntries(dialog, IDC_OTHER_SYNCH_SERVER, IDC_OTHER_DELETION_SERVER, TRUE);
    ShowStoredServer(dialog, kDeletionBox, filled);
    ShowStoredServer(dialog, kSynchBox, filled);
    return FinishDialogFrame(dialog, IDC_OTHER_OK);
}

void OnServerBox(HWND dialog, const ServerBox &box, WORD notifyCode) {
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    LONG &index = cache.*box.index;
    if (notifyCode == CBN_DROPDOWN) {
        // Typed text has no entry: the list opens on "Local".
        if (index < 0)
            index = 0;
        SelectEntry(dialog, box.id, index);
        return;
    }
    TrackComboSelection(dialog, box.id, notifyCode, &index, &(cache.*box.closed));
}

WORD ChosenMailFileBits(HWND dialog) {
    if (IsDlgButtonChecked(dialog, IDC_OTHER_DELETE_MAIL_FILE) == BST_CHECKED)
        return DeleteMailFileOnly;
    if (IsDlgButtonChecked(dialog, IDC_OTHER_DELETE_REPLICAS) == BST_CHECKED)
        return DeleteMailFileAndReplicas;
    return 0;
}

void OnOk(HWND dialog) {
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    DWORD deletionLocal = 0, synchLocal = 0;
    if (!ReadServerChoice(dialog, IDC_OTHER_DELETION_SERVER, StoredServer(IDC_OTHER_DELETION_SERVER),
                          &cache.deletionServerIndex, &deletionLocal))
        return;
    WORD bits = ChosenMailFileBits(dialog);
    ClearStateBits(static_cast<WORD>((DeleteMailFileOnly | DeleteMailFileAndReplicas) & ~bits));
    if (bits)
        SetStateBits(bits);
    if (!ReadServerChoice(dialog, IDC_OTHER_SYNCH_SERVER, StoredServer(IDC_OTHER_SYNCH_SERVER),
                          &cache.synchServerIndex, &synchLocal))
        return;
    if (!deletionLocal || !synchLocal)
        WarnIfNoAdminPassword(dialog);
    EndDialogFrame(dialog, IDOK, TRUE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_OTHER_DELETION_SERVER:
        OnServerBox(dialog, kDeletionBox, command.notifyCode);
        return TRUE;
    case IDC_OTHER_SYNCH_SERVER:
        OnServerBox(dialog, kSynchBox, command.notifyCode);
        return TRUE;
    case IDC_OTHER_KEEP_MAIL_FILE:
    case IDC_OTHER_DELETE_MAIL_FILE:
    case IDC_OTHER_DELETE_REPLICAS:
        if (IsButtonClick(command))
            CheckRadioButton(dialog, IDC_OTHER_KEEP_MAIL_FILE, IDC_OTHER_DELETE_REPLICAS, command.controlId);
        return TRUE;
    case IDC_OTHER_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_OTHER_CANCEL:
    case IDCANCEL:
        EndDialogFrame(dialog, IDOK, TRUE);
        return TRUE;
    case IDC_OTHER_HELP:
        if (IsButtonClick(command))
            ShowHelpTopic(dialog, kHelpContext);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK DeletionOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        EndDialogFrame(dialog, IDOK, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void CopyComboEntries(HWND dialog, int targetId, int sourceId, BOOL combo) {
    if (combo)
        SendDlgItemMessageW(dialog, targetId, CB_RESETCONTENT, 0, 0);
    LRESULT count = SendDlgItemMessageW(dialog, sourceId, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[kNameCapacity];
        GetListText(dialog, sourceId, static_cast<int>(i), text, kNameCapacity - 2, NULL, combo);
        if (FindListText(dialog, targetId, text, NULL, FALSE, combo) < 0)
            AddListText(dialog, targetId, text, NULL, combo);
    }
}

int ReadServerChoice(HWND dialog, int boxId, char *field, LONG *trackedIndex, DWORD *isLocal) {
    DialogListCache &cache = *extensionGlobals.dialogListCache;
    cache.workText[0] = '\0';
    // Entry 0 is "Local": its text stays empty, which the check takes as
    // the local server.
    if (*trackedIndex != 0)
        ReadTrackedChoice(dialog, boxId, *trackedIndex, cache.workText);
    if (cache.workText[0] == '\0')
        SelectEntry(dialog, boxId, 0);
    char path[SERVER_PATH_SIZE] = {};
    *isLocal = 0;
    if (!CheckServerAvailable(dialog, cache.workText, path, isLocal, TRUE, NULL)) {
        // What is shown is what the next OK checks.
        SelectEntry(dialog, boxId, 0);
        *trackedIndex = 0;
        return 0;
    }
    CopyWholeClientText(field, kNameCapacity, path);
    return 1;
}

void ShowDeletionOptionsDialog() {
    if (extensionGlobals.sessionSettings == NULL || extensionGlobals.dialogListCache == NULL)
        return;
    LaunchDialog(extensionGlobals.ownerWindow, "DlgOtherOptions", DeletionOptionsProc, 0, FALSE);
}
