// The name-components dialog: shows how a full name was split, says whether
// it had too few or too many words for the format, and lets the
// administrator correct the four fields.
#include "register/name_components_dialog.h"

#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "register/name_parsing.h"
#include "res/ids_name_components.h"
#include "res/resource.h"
#include "session/report.h"

namespace {

const size_t kMaxEditedCharacters = 79;

struct NameEdit {
    int controlId;
    char *SessionSettings::*field;
    WORD fieldSize;
};

// In the order OK reads them back.
const NameEdit kEdits[] = {
    {IDC_NAME_COMPONENTS_TITLE, &SessionSettings::nameFieldTitle, TITLE_FIELD_SIZE},
    {IDC_NAME_COMPONENTS_FIRST, &SessionSettings::nameFieldFirst, NAME_FIELD_SIZE},
    {IDC_NAME_COMPONENTS_MIDDLE, &SessionSettings::nameFieldMiddle, NAME_FIELD_SIZE},
    {IDC_NAME_COMPONENTS_LAST, &SessionSettings::nameFieldLast, NAME_FIELD_SIZE},
};

// The caption of the selected format is kept once the options dialog has
// been confirmed; before that, the caption of the format in effect.
const char *FormatCaption(SessionSettings *settings, WORD format) {
    if (settings->nameFormatCaption[0] == '\0')
        LoadMessageText(extensionGlobals.resourceModule, static_cast<WORD>(IDS_NAME_FORMAT_0 + format),
                        settings->nameFormatCaption, sizeof settings->nameFormatCaption);
    return settings->nameFormatCaption;
}

INT_PTR OnInit(HWND dialog, WORD format) {
    BeginDialogFrame(dialog);
    SessionSettings *settings = extensionGlobals.sessionSettings;
    for (const NameEdit &edit : kEdits)
        SetDialogItemText(dialog, edit.controlId, settings->*edit.field ? settings->*edit.field : "");

    WORD number = settings->tooManyNameComponents ? IDS_TOO_MANY_NAME_PARTS : IDS_TOO_FEW_NAME_PARTS;
    char message[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, extensionGlobals.resourceModule, message, sizeof message,
                     {FormatCaption(settings, format)});
    SetDialogItemText(dialog, IDC_NAME_COMPONENTS_MESSAGE, message);
    return FinishDialogFrame(dialog, IDC_DIALOG_OK);
}

void OnOk(HWND dialog) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    for (const NameEdit &edit : kEdits) {
        char *field = settings->*edit.field;
        if (field == NULL)
            continue;
        char text[NAME_FIELD_SIZE] = {};
        GetDialogItemText(dialog, edit.controlId, text, static_cast<WORD>(edit.fieldSize - 1));
        CutToCharacters(text, kMaxEditedCharacters);
        memcpy(field, text, strlen(text) + 1);
    }
    EndDialogFrame(dialog, 0, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_DIALOG_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_DIALOG_CANCEL:
    case IDCANCEL: // Escape
        EndDialogFrame(dialog, 1, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK NameComponentsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog, static_cast<WORD>(lParam));
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        EndDialogFrame(dialog, 1, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR ShowNameComponentsDialog(WORD format) {
    if (extensionGlobals.sessionSettings == NULL || format >= NAME_FORMAT_COUNT)
        return -1;
    return LaunchDialog(extensionGlobals.ownerWindow, "DlgDRAVUNameComponents", NameComponentsProc,
                        static_cast<LPARAM>(format), FALSE);
}
