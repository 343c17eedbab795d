// The mail/ID registration options dialog. The controls edit working
// copies in the per-user block; OK checks the paths first and only then
// commits, so a refused OK leaves every committed setting as it was.
#include "options/mail_id_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/server_choosers.h"
#include "options/server_lists.h"
#include "register/file_naming.h"
#include "res/ids_mail_id_options.h"
#include "res/resource.h"
#include "session/certifier.h"
#include "session/report.h"

namespace {

// Lets the user edit the defaults for new users' mail files and ID storage. OnInit loads the
// session settings into the controls and into working fields of the user block, and OnCommand
// keeps the text, number and mail type fields in step as the controls change. The choices behind
// check boxes and radio buttons are instead read from the controls when OK is pressed. OnOk calls
// CheckPaths first, because that step can refuse, and writes the settings after it. The mail type
// ties the parts together: it decides which controls show and whether a mail file can be made
// later.
const DWORD kHelpContext = 7;
const WORD kLastMailType = 5;
// Four digits, so typing can give at most 9999.
const WORD kNumberFieldLimit = 4;
// ReadNumber's zeroed buffer is one byte larger than this, so the text it parses has room for its
// end.
const WORD kNumberTextCapacity = 29;

// Bits of registrationFlags this dialog edits.
const WORD kIdStored = 0x0001;
// OnOk sets either this bit or kCreateMailLater and clears the other, so it never commits both.
const WORD kCreateMailNow = 0x0004;
// This bit or kIdInDirectory brings kIdStored with it; OnOk derives that one, and no control edits
// it directly.
const WORD kIdInFile = 0x0040;
const WORD kIdInDirectory = 0x0200;
const WORD kCreateMailLater = 0x0800;
// Belongs to mailIdOptionFlags, not to registrationFlags. It has the same value as kIdStored, so
// the two words must not be mixed up.
const DWORD kFullTextIndex = 0x1;

// Shown only for the mail types that have a mail file on a server.
const int kMailFileControls[] = {IDC_MAIL_SERVER_BUTTON, IDC_MAIL_SERVER, IDC_MAIL_CREATE_NOW,
                                 IDC_MAIL_CREATE_LATER, IDC_MAIL_DIRECTORY_LABEL, IDC_MAIL_DIRECTORY,
                                 IDC_MAIL_QUOTA_ON, IDC_MAIL_WARNING_ON, IDC_MAIL_FULL_TEXT_INDEX,
                                 IDC_MAIL_QUOTA_UNIT, IDC_MAIL_QUOTA, IDC_MAIL_WARNING, IDC_MAIL_WARNING_UNIT,
                                 IDC_MAIL_ADVANCED_HEADING, IDC_MAIL_ADVANCED_LINE};

// The pointer is followed unchecked, so the session settings must exist before the dialog opens.
SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }

// An indeterminate box counts as not checked.
BOOL IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void SetChecked(HWND dialog, int id, BOOL on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, BOOL on) { EnableWindow(GetDlgItem(dialog, id), on); }

// A slash byte is never part of a longer character of the client set.
BOOL EndsWithSlash(const char *text) {
    // The length is tested first because an empty text has no last byte to look at.
    size_t length = strlen(text);
    return length > 0 && text[length - 1] == '/';
}

// Sets or clears all of bits and leaves the rest of flags alone: 0x0841 with 0x0040 off gives
// 0x0801. The cast is needed because the operators work on int.
WORD WithBits(WORD flags, WORD bits, BOOL on) {
    return static_cast<WORD>(on ? (flags | bits) : (flags & ~bits));
}

// Types 0, 2 and 3 show the mail file controls; 1, 4 and 5 hide them. OnOk tests the same split
// for later creation, so a new type has to be added in both places.
void UpdateMailControls(HWND dialog, WORD type) {
    // A number above the known types leaves the controls as they stand.
    if (type > kLastMailType)
        return;
    int show = (type == 1 || type == 4 || type == 5) ? SW_HIDE : SW_SHOW;
    for (int id : kMailFileControls)
        ShowWindow(GetDlgItem(dialog, id), show);
    // No empty bands where the mail file controls stood.
    CloseUpHiddenRows(dialog);
}

// The position in the box serves as the mail type number from here on, so the string ids have to
// be consecutive and in the order of the types.
void FillMailTypes(HWND dialog, WORD type) {
    int count = 0;
    for (WORD number = IDS_MAIL_TYPE_CORVEL; number <= IDS_MAIL_TYPE_NONE; ++number) {
        char text[REPORT_TEXT_CAPACITY] = {};
        if (LoadMessageText(extensionGlobals.resourceModule, number, text, sizeof text) == 0)
            continue;
        InsertListText(dialog, IDC_MAIL_TYPE, text, count++, TRUE);
    }
    // A stored type past the end falls back to the last entry: with six entries, 9 becomes 5. An
    // empty box keeps the number as it is.
    WORD selected = type;
    if (count > 0 && selected >= count)
        selected = static_cast<WORD>(count - 1);
    SendDlgItemMessageW(dialog, IDC_MAIL_TYPE, CB_SETCURSEL, selected, 0);
    // The working type starts as the one shown, so an untouched box commits it.
    Settings().user.mailTypeIndex = selected;
    UpdateMailControls(dialog, selected);
}

// Zero means the option is off: the box is cleared and the field disabled. OnOk commits 0 for a
// cleared box, so showing and committing agree.
void ShowNumber(HWND dialog, int checkId, int editId, DWORD value) {
    char text[16] = {};
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    // The limit holds for typing only; a longer value from the settings is still shown in full.
    SendDlgItemMessageW(dialog, editId, EM_LIMITTEXT, kNumberFieldLimit, 0);
    SetDialogItemText(dialog, editId, text);
    SetChecked(dialog, checkId, value != 0);
    Enable(dialog, editId, value != 0);
}

DWORD ReadNumber(HWND dialog, int editId) {
    char text[kNumberTextCapacity + 1] = {};
    GetDialogItemText(dialog, editId, text, kNumberTextCapacity);
    // Empty text gives 0 and "12a" gives 12, since reading stops where the digits end.
    return static_cast<DWORD>(strtoul(text, NULL, 10));
}

// Reads the working snapshot, so OnInit has to fill registrationOptionsSnapshot before this call.
void UpdateIdControls(HWND dialog) {
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    SetChecked(dialog, IDC_MAIL_ID_IN_FILE, (user.registrationOptionsSnapshot & kIdInFile) != 0);
    // The default goes into the session field itself, because the working copy below and the
    // fallback in CheckPaths are both taken from there.
    if (!settings.idFileDirectory[0])
        DefaultIdDirectory(NULL, settings.idFileDirectory, sizeof settings.idFileDirectory);
    CopyField(user.idFilePath, settings.idFileDirectory);
    SetDialogItemText(dialog, IDC_MAIL_ID_PATH, user.idFilePath);
    SetChecked(dialog, IDC_MAIL_ID_IN_DIRECTORY, (user.registrationOptionsSnapshot & kIdInDirectory) != 0);
    // The path can be picked only while the ID goes to a file; a click on the check box keeps this
    // in step afterwards.
    Enable(dialog, IDC_MAIL_ID_PATH_BUTTON, (settings.registrationFlags & kIdInFile) != 0);
}

// Session values are copied to working fields as well as shown, because OnOk commits the working
// fields even when the user never touches a control.
INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    ShowMailServer(dialog, settings.mailServer);
    CopyField(user.mailServerPath, settings.mailServer);
    FillMailTypes(dialog, settings.mailType);
    if (!settings.mailFileName[0])
        LoadMessageText(extensionGlobals.resourceModule, IDS_DEFAULT_MAIL_DIRECTORY, settings.mailFileName,
                        sizeof settings.mailFileName);
    // Setting the text copies it into the working field through EN_CHANGE.
    SetDialogItemText(dialog, IDC_MAIL_DIRECTORY, settings.mailFileName);
    CopyField(user.mailFilePath, settings.mailFileName);
    // "Later" is the fallback: it is chosen whenever the create-now bit is clear, whatever
    // kCreateMailLater holds.
    CheckRadioButton(dialog, IDC_MAIL_CREATE_NOW, IDC_MAIL_CREATE_LATER,
                     (settings.registrationFlags & kCreateMailNow) ? IDC_MAIL_CREATE_NOW : IDC_MAIL_CREATE_LATER);
    user.mailQuotaMb = settings.defaultMailQuotaMb;
    ShowNumber(dialog, IDC_MAIL_QUOTA_ON, IDC_MAIL_QUOTA, user.mailQuotaMb);
    user.mailWarningMb = settings.defaultMailWarningMb;
    ShowNumber(dialog, IDC_MAIL_WARNING_ON, IDC_MAIL_WARNING, user.mailWarningMb);
    SetChecked(dialog, IDC_MAIL_FULL_TEXT_INDEX, (settings.defaultMailIdOptions & kFullTextIndex) != 0);
    user.registrationOptionsSnapshot = settings.registrationFlags;
    user.mailIdOptionFlags = settings.defaultMailIdOptions;
    user.userFlags = settings.internetOptions;
    UpdateIdControls(dialog);
    return FinishDialogFrame(dialog, IDC_MAIL_OK);
}

// The checks of OK, before anything is committed. False keeps the dialog.
BOOL CheckPaths(HWND dialog) {
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    // An empty directory passes unchecked, as OnOk then leaves the committed one alone.
    if (user.mailFilePath[0] && CheckPathCharacters(user.mailFilePath) != 0) {
        ReportStatus(dialog, IDS_BAD_MAIL_PATH_CHARACTERS, 0, extensionGlobals.resourceModule);
        return FALSE;
    }
    BOOL inFile = IsChecked(dialog, IDC_MAIL_ID_IN_FILE);
    // The bit is taken from the check box here, since a click only switches the path button. OnOk
    // builds its flags on this snapshot, so this has to run first.
    user.registrationOptionsSnapshot = WithBits(user.registrationOptionsSnapshot, kIdInFile, inFile);
    // A nonzero result refuses OK. The shown path and the working copy both go back to the
    // session's directory, so they stay equal.
    if (inFile && SetIdFileDirectory(dialog) != 0) {
        SetDialogItemText(dialog, IDC_MAIL_ID_PATH, settings.idFileDirectory);
        CopyField(user.idFilePath, settings.idFileDirectory);
        return FALSE;
    }
    return TRUE;
}

void OnOk(HWND dialog) {
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    if (!CheckPaths(dialog))
        return;
    WORD type = user.mailTypeIndex;
    // These types add the bit; the others leave it as it was, and nothing here clears it.
    if (type == 1 || type == 2 || type == 3)
        user.userFlags |= SetInternetPassword;
    CopyField(settings.mailServer, user.mailServerPath);
    if (user.mailFilePath[0]) {
        CopyField(settings.mailFileName, user.mailFilePath);
        // The box names a directory: each user's file goes inside it, not
        // beside it under a name that starts with it.
        if (!EndsWithSlash(settings.mailFileName))
            EndWithBackslash(settings.mailFileName, sizeof settings.mailFileName);
    }
    // Only mail types with a mail file can have it made in the background.
    BOOL later = IsChecked(dialog, IDC_MAIL_CREATE_LATER) && (type == 0 || type == 2 || type == 3);
    // Example: type 1, "later" chosen, ID in a file, snapshot 0x0840. Type 1 makes later false, so
    // 0x0800 goes and 0x0004 comes: 0x0044. With the directory box clear, the file bit alone adds
    // kIdStored: 0x0045.
    WORD flags = WithBits(user.registrationOptionsSnapshot, kCreateMailLater, later);
    flags = WithBits(flags, kCreateMailNow, !later);
    flags = WithBits(flags, kIdInDirectory, IsChecked(dialog, IDC_MAIL_ID_IN_DIRECTORY));
    // Derived last, once both storage bits are final.
    flags = WithBits(flags, kIdStored, (flags & (kIdInDirectory | kIdInFile)) != 0);
    user.registrationOptionsSnapshot = flags;
    if (IsChecked(dialog, IDC_MAIL_FULL_TEXT_INDEX))
        user.mailIdOptionFlags |= kFullTextIndex;
    else
        user.mailIdOptionFlags &= ~kFullTextIndex;

    settings.mailType = type;
    settings.registrationFlags = user.registrationOptionsSnapshot;
    settings.defaultMailIdOptions = user.mailIdOptionFlags;
    settings.internetOptions = user.userFlags;
    // The check box outranks the number: a field that still reads 50 beside a cleared box commits
    // 0.
    settings.defaultMailQuotaMb = IsChecked(dialog, IDC_MAIL_QUOTA_ON) ? user.mailQuotaMb : 0;
    settings.defaultMailWarningMb = IsChecked(dialog, IDC_MAIL_WARNING_ON) ? user.mailWarningMb : 0;
    extensionGlobals.enabledFeatures |= Registration;
    EndDialogFrame(dialog, IDOK, TRUE);
}

// Cancel and WM_CLOSE end here. The mail server is the one working copy set back; OnInit loads the
// working fields from the settings at each opening.
void Close(HWND dialog) {
    SessionSettings &settings = Settings();
    CopyField(settings.user.mailServerPath, settings.mailServer);
    EndDialogFrame(dialog, IDCANCEL, TRUE);
}

void OnBrowseIdPath(HWND dialog) {
    PerUserBlock &user = Settings().user;
    if (BrowseIdFile(dialog, user.idFilePath, BrowseUserIdFolder))
        SetDialogItemText(dialog, IDC_MAIL_ID_PATH, user.idFilePath);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    PerUserBlock &user = Settings().user;
    switch (command.controlId) {
    case IDC_MAIL_SERVER_BUTTON:
        if (IsButtonClick(command)) {
            ChooseMailServer(dialog);
            // Shown again from the working field whether or not another server was chosen.
            ShowMailServer(dialog, user.mailServerPath);
        }
        return TRUE;
    case IDC_MAIL_TYPE:
        if (command.notifyCode == CBN_SELCHANGE) {
            // CB_ERR is negative, so a box without a selection leaves the working type alone.
            LRESULT index = SendDlgItemMessageW(dialog, IDC_MAIL_TYPE, CB_GETCURSEL, 0, 0);
            if (index >= 0) {
                user.mailTypeIndex = static_cast<WORD>(index);
                UpdateMailControls(dialog, user.mailTypeIndex);
            }
        }
        return TRUE;
    case IDC_MAIL_DIRECTORY:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_MAIL_DIRECTORY, user.mailFilePath, sizeof user.mailFilePath - 1);
        return TRUE;
    case IDC_MAIL_CREATE_NOW:
    case IDC_MAIL_CREATE_LATER:
        if (IsButtonClick(command))
            CheckRadioButton(dialog, IDC_MAIL_CREATE_NOW, IDC_MAIL_CREATE_LATER, command.controlId);
        return TRUE;
    case IDC_MAIL_ID_IN_FILE:
        if (IsButtonClick(command))
            Enable(dialog, IDC_MAIL_ID_PATH_BUTTON, IsChecked(dialog, IDC_MAIL_ID_IN_FILE));
        return TRUE;
    case IDC_MAIL_ID_PATH_BUTTON:
        if (IsButtonClick(command))
            OnBrowseIdPath(dialog);
        return TRUE;
    // Only the field is switched. Its number stays, so checking the box again brings the same
    // value back.
    case IDC_MAIL_QUOTA_ON:
        if (IsButtonClick(command))
            Enable(dialog, IDC_MAIL_QUOTA, IsChecked(dialog, IDC_MAIL_QUOTA_ON));
        return TRUE;
    case IDC_MAIL_WARNING_ON:
        if (IsButtonClick(command))
            Enable(dialog, IDC_MAIL_WARNING, IsChecked(dialog, IDC_MAIL_WARNING_ON));
        return TRUE;
    case IDC_MAIL_QUOTA:
        if (command.notifyCode == EN_CHANGE)
            user.mailQuotaMb = ReadNumber(dialog, IDC_MAIL_QUOTA);
        return TRUE;
    case IDC_MAIL_WARNING:
        if (command.notifyCode == EN_CHANGE)
            user.mailWarningMb = ReadNumber(dialog, IDC_MAIL_WARNING);
        return TRUE;
    case IDC_MAIL_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    // IDCANCEL is what Windows sends for the Esc key, so the key and the button take the same way
    // out.
    case IDC_MAIL_CANCEL:
    case IDCANCEL:
        Close(dialog);
        return TRUE;
    case IDC_MAIL_HELP:
        ShowHelpTopic(dialog, kHelpContext);
        return TRUE;
    default:
        return FALSE;
    }
}

// FALSE for unknown ids and messages leaves them to the default dialog handling.
INT_PTR CALLBACK MailOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        Close(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// No result of the dialog is looked at, which is why the address is cleared after Cancel too.
void ShowMailOptions(HWND owner) {
    LaunchDialog(owner, "DlgMailOptions", MailOptionsProc, 0, FALSE);
    // The address depends on the mail type: the next user's is built anew.
    extensionGlobals.sessionSettings->user.internetAddress[0] = 0;
}
