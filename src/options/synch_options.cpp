// The synchronisation options dialog: which account operations reach
// Corvel, when to confirm, how full names split, and policy-based
// registration. Its OK is the one place the stored settings are written.
#include "options/synch_options.h"

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_synch_options.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/settings_store.h"

namespace {

const DWORD kHelpContext = 19;
const WORD kSaveFailureFlags = 0x0211; // warning box titled 13090, logged, no beep

// Entry position = value of `prompting`.
const WORD kPromptingTexts[] = {IDS_PROMPT_ALL, IDS_PROMPT_DELETIONS, IDS_PROMPT_NEVER};
// Entry position = value of `nameFormat`.
const WORD kFirstNameFormatText = IDS_NAME_FORMAT_0;
const int kNameFormatCount = 16;
const WORD kEntryTextCapacity = 80; // at most 79 characters

BOOL IsChecked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void SetChecked(HWND dialog, int id, BOOL checked) {
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND dialog, int id, BOOL enabled) {
    EnableWindow(GetDlgItem(dialog, id), enabled);
}

BOOL PolicyModeIsOn() {
    if (extensionGlobals.sessionSettings != NULL)
        return extensionGlobals.sessionSettings->policyMode != 0;
    return (extensionGlobals.enabledFeatures & PolicyRegistration) != 0;
}

void FillList(HWND dialog, int id, const WORD *texts, int count, WORD firstText, int selected) {
    for (int i = 0; i < count; ++i) {
        char text[kEntryTextCapacity];
        WORD number = texts ? texts[i] : static_cast<WORD>(firstText + i);
        LoadMessageText(extensionGlobals.resourceModule, number, text, sizeof text);
        AddListText(dialog, id, text, NULL, TRUE);
    }
    // A stored value outside the list leaves it without a selection.
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The four operation boxes follow the pair of radio buttons; the common
// password box also follows the synching box.
void ApplyEnabling(HWND dialog) {
    BOOL selected = IsChecked(dialog, IDC_SYNCH_SELECTED_OPERATIONS);
    Enable(dialog, IDC_SYNCH_REGISTRATION, selected);
    Enable(dialog, IDC_SYNCH_DELETION, selected);
    Enable(dialog, IDC_SYNCH_SYNCHING, selected);
    Enable(dialog, IDC_SYNCH_COMMON_PASSWORD, selected && IsChecked(dialog, IDC_SYNCH_SYNCHING));
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    FillList(dialog, IDC_SYNCH_PROMPTING, kPromptingTexts, 3, 0, extensionGlobals.prompting);
    FillList(dialog, IDC_SYNCH_NAME_FORMAT, NULL, kNameFormatCount, kFirstNameFormatText,
             extensionGlobals.nameFormat);
    SetChecked(dialog, IDC_SYNCH_POLICY_MODE, PolicyModeIsOn());

    WORD features = extensionGlobals.enabledFeatures;
    if (features & AllOperations) {
        CheckRadioButton(dialog, IDC_SYNCH_ALL_OPERATIONS, IDC_SYNCH_SELECTED_OPERATIONS,
                         IDC_SYNCH_ALL_OPERATIONS);
    } else {
        CheckRadioButton(dialog, IDC_SYNCH_ALL_OPERATIONS, IDC_SYNCH_SELECTED_OPERATIONS,
                         IDC_SYNCH_SELECTED_OPERATIONS);
        SetChecked(dialog, IDC_SYNCH_REGISTRATION, (features & Registration) != 0);
        SetChecked(dialog, IDC_SYNCH_DELETION, (features & Deletion) != 0);
        SetChecked(dialog, IDC_SYNCH_SYNCHING, (features & Synching) != 0);
        SetChecked(dialog, IDC_SYNCH_COMMON_PASSWORD,
                   (features & Synching) != 0 && (features & CommonPassword) != 0);
    }
    ApplyEnabling(dialog);
    return FinishDialogFrame(dialog, IDC_DIALOG_OK);
}

WORD ChosenFeatures(HWND dialog, WORD features) {
    if (IsChecked(dialog, IDC_SYNCH_ALL_OPERATIONS)) {
        // The operation bits stay as they were, for a later switch back.
        return static_cast<WORD>((features | AllOperations) & ~SelectedOperations);
    }
    features = static_cast<WORD>((features & ~AllOperations) | SelectedOperations);
    features = static_cast<WORD>(features & ~(Registration | Deletion | Synching | CommonPassword));
    if (IsChecked(dialog, IDC_SYNCH_REGISTRATION))
        features |= Registration;
    if (IsChecked(dialog, IDC_SYNCH_DELETION))
        features |= Deletion;
    if (IsChecked(dialog, IDC_SYNCH_SYNCHING)) {
        features |= Synching;
        if (IsChecked(dialog, IDC_SYNCH_COMMON_PASSWORD))
            features |= CommonPassword;
    }
    return features;
}

// A change of policy mode makes the certifier check due again.
void StorePolicyMode(BOOL wanted) {
    if (wanted != PolicyModeIsOn())
        SetStateBits(CertifierCheckDue);
    if (wanted)
        extensionGlobals.enabledFeatures |= PolicyRegistration;
    else
        extensionGlobals.enabledFeatures = static_cast<WORD>(extensionGlobals.enabledFeatures & ~PolicyRegistration);
    if (extensionGlobals.sessionSettings != NULL)
        extensionGlobals.sessionSettings->policyMode = wanted ? 1 : 0;
}

// A list without a selection (its stored value lay outside it) keeps the
// stored value: the administrator chose nothing there.
void StoreNameFormat(HWND dialog) {
    LRESULT selected = SendDlgItemMessageW(dialog, IDC_SYNCH_NAME_FORMAT, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return;
    extensionGlobals.nameFormat = static_cast<WORD>(selected);
    if (extensionGlobals.sessionSettings != NULL) {
        SessionSettings *settings = extensionGlobals.sessionSettings;
        GetListText(dialog, IDC_SYNCH_NAME_FORMAT, static_cast<int>(selected),
                    settings->nameFormatCaption, sizeof settings->nameFormatCaption - 1, NULL, TRUE);
    }
}

void StorePrompting(HWND dialog) {
    LRESULT selected = SendDlgItemMessageW(dialog, IDC_SYNCH_PROMPTING, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR)
        extensionGlobals.prompting = static_cast<WORD>(selected);
}

void OnOk(HWND dialog) {
    extensionGlobals.enabledFeatures = ChosenFeatures(dialog, extensionGlobals.enabledFeatures);
    StorePolicyMode(IsChecked(dialog, IDC_SYNCH_POLICY_MODE));
    StoreNameFormat(dialog);
    StorePrompting(dialog);
    if (!SaveSettings())
        ReportStatus(dialog, IDS_SETTINGS_NOT_SAVED, kSaveFailureFlags, extensionGlobals.resourceModule);
    EndDialogFrame(dialog, IDOK, TRUE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_SYNCH_ALL_OPERATIONS:
    case IDC_SYNCH_SELECTED_OPERATIONS:
        if (IsButtonClick(command)) {
            CheckRadioButton(dialog, IDC_SYNCH_ALL_OPERATIONS, IDC_SYNCH_SELECTED_OPERATIONS,
                             command.controlId);
            ApplyEnabling(dialog);
        }
        return TRUE;
    case IDC_SYNCH_SYNCHING:
        if (IsButtonClick(command))
            ApplyEnabling(dialog);
        return TRUE;
    case IDC_DIALOG_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_DIALOG_CANCEL:
    case IDCANCEL: // Escape
        EndDialogFrame(dialog, IDCANCEL, TRUE);
        return TRUE;
    case IDC_DIALOG_HELP:
        ShowHelpTopic(dialog, kHelpContext);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK SynchOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        EndDialogFrame(dialog, IDCANCEL, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void ShowSynchOptions() {
    LaunchDialog(extensionGlobals.ownerWindow, "DlgCorvelSynchOptions", SynchOptionsProc, 0, FALSE);
}
