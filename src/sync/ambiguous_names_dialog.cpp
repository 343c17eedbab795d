// The choice among several person documents that may belong to one NT user:
// the candidates' abbreviated names in candidate order, so that a list
// index is a candidate index.
#include <windows.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_ambig_names.h"
#include "sync/person_lookup.h"

namespace {

// Neither end code may be -1, because ShowAmbiguousNamesDialog reads that value as a dialog that
// could not be launched.
const INT_PTR kChosen = 0;
const INT_PTR kCancelled = 1;

// The choice has to outlive the dialog, so it is kept in dialogListCache, where ChooseCandidate
// reads it after the box has closed. Without a cache nothing is stored and StoredChoice gives -1,
// so OK then ends as a cancel.
void StoreChoice(LONG index) {
    if (extensionGlobals.dialogListCache)
        extensionGlobals.dialogListCache->chosenCandidate = index;
}

LONG StoredChoice() {
    return extensionGlobals.dialogListCache ? extensionGlobals.dialogListCache->chosenCandidate : -1;
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    const ExtensionGlobals &g = extensionGlobals;
    const PerUserBlock *user = g.sessionSettings ? &g.sessionSettings->user : nullptr;
    if (user)
        SetDialogItemText(dialog, IDC_AMBIG_ACCOUNT, user->fullName[0] ? user->fullName : user->accountName);
    const PersonCandidate *candidates = static_cast<const PersonCandidate *>(g.candidateList);
    for (WORD i = 0; candidates && i < g.candidateCount; ++i)
        AddListText(dialog, IDC_AMBIG_CANDIDATES, candidates[i].name, nullptr, FALSE);
    // Clears what an earlier dialog may have left in the shared cache; nothing counts as chosen
    // until a line is selected.
    StoreChoice(-1);
    EnableWindow(GetDlgItem(dialog, IDC_DIALOG_OK), FALSE);
    return FinishDialogFrame(dialog, IDC_AMBIG_CANDIDATES);
}

// Turns LB_ERR into -1, the cache's value for no choice. OK is enabled by the first real selection
// and is not disabled again here, which is why OnCommand tests the stored choice once more.
void OnSelectionChange(HWND dialog) {
    LRESULT selected = SendDlgItemMessageW(dialog, IDC_AMBIG_CANDIDATES, LB_GETCURSEL, 0, 0);
    LONG index = selected == LB_ERR ? -1 : static_cast<LONG>(selected);
    StoreChoice(index);
    if (index != -1)
        EnableWindow(GetDlgItem(dialog, IDC_DIALOG_OK), TRUE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_AMBIG_CANDIDATES:
        if (command.notifyCode == LBN_SELCHANGE)
            OnSelectionChange(dialog);
        return TRUE;
    case IDC_DIALOG_OK:
    case IDOK: // Enter reaches here even while OK is disabled
        EndDialogFrame(dialog, StoredChoice() != -1 ? kChosen : kCancelled, FALSE);
        return TRUE;
    case IDC_DIALOG_CANCEL:
    case IDCANCEL:
        EndDialogFrame(dialog, kCancelled, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK AmbiguousNamesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        EndDialogFrame(dialog, kCancelled, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

DWORD ShowAmbiguousNamesDialog() {
    INT_PTR result = LaunchDialog(extensionGlobals.ownerWindow, "DlgAmbigNames", AmbiguousNamesProc, 0, FALSE);
    if (result == -1) {
        // The error is read before another call can replace it. A zero here would tell the caller
        // that a candidate was chosen, so a resource error takes its place.
        DWORD error = GetLastError();
        return error ? error : ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    return result == kChosen ? 0 : 1;
}
