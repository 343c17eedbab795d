// Synchronisation of the selected NT users with their person documents.
#include "sync/user_synch.h"

#include <stdio.h>
#include <umext.h>

#include "dialogs/dialog_support.h"
#include "core/account_names.h"
#include "core/host_focus.h"
#include "core/records.h"
#include "register/generated_password.h"
#include "register/nt_password.h"
#include "res/ids_synch_passwords.h"
#include "res/resource.h"
#include "session/password_scramble.h"
#include "session/report.h"
#include "sync/directory_change.h"
#include "sync/person_lookup.h"

namespace {

const WORD kPasswordLength = 14;
const WORD kDigestCapacity = 64;
const WORD kClientTextSize = 256;

const WORD kNoAccessFlags = ReportError | ReportLogOnly | 0x0010;  // 0x414
const WORD kSummaryFlags = ReportInformation | 0x0010 | ReportAlsoLog; // 0x111
const WORD kSucceededFlags = ReportInformation | 0x0010;           // with the report mode
const WORD kFailedFlags = ReportError | 0x0010 | ReportBeep;       // with the report mode
const WORD kNtPasswordFailureFlags = ReportError | 0x0010 | ReportLogOnly | ReportBeep; // 0x416
const WORD kMismatchFlags = ReportError | 0x0010 | ReportBeep | ReportAlsoLog;        // 0x413

SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }

void ClearPasswordFields() {
    SecureZeroMemory(Settings().user.userPassword, sizeof Settings().user.userPassword);
    SecureZeroMemory(Settings().passwordConfirmation, sizeof Settings().passwordConfirmation);
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    // The prompt marks a mnemonic: an '&' in the name shows as itself.
    char label[REPORT_TEXT_CAPACITY];
    char name[2 * sizeof Settings().user.accountName];
    DoubleAmpersands(Settings().user.accountName, name, sizeof name);
    FormatStatusText(IDS_COMMON_PASSWORD_LABEL, extensionGlobals.resourceModule, label, sizeof label, {name});
    SetDialogItemText(dialog, IDC_SYNCH_PASSWORD_LABEL, label);
    SendDlgItemMessageW(dialog, IDC_SYNCH_PASSWORD, EM_LIMITTEXT, kPasswordLength, 0);
    SendDlgItemMessageW(dialog, IDC_SYNCH_CONFIRMATION, EM_LIMITTEXT, kPasswordLength, 0);
    return FinishDialogFrame(dialog, IDC_SYNCH_PASSWORD);
}

void OnOk(HWND dialog) {
    SessionSettings &settings = Settings();
    if (strcmp(settings.user.userPassword, settings.passwordConfirmation) != 0) {
        ReportStatus(dialog, IDS_CONFIRMATION_MISMATCH, kMismatchFlags, extensionGlobals.resourceModule);
        // The field is emptied with its stored copy, so what the dialog
        // shows is what OK compares.
        SetDlgItemTextW(dialog, IDC_SYNCH_CONFIRMATION, L"");
        SecureZeroMemory(settings.passwordConfirmation, sizeof settings.passwordConfirmation);
        SetFocus(GetDlgItem(dialog, IDC_SYNCH_CONFIRMATION));
        return;
    }
    SecureZeroMemory(settings.passwordConfirmation, sizeof settings.passwordConfirmation);
    EndDialogFrame(dialog, 0, FALSE);
}

void OnCancel(HWND dialog) {
    ClearPasswordFields();
    EndDialogFrame(dialog, 1, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    SessionSettings &settings = Settings();
    switch (command.controlId) {
    case IDC_SYNCH_PASSWORD:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_SYNCH_PASSWORD, settings.user.userPassword,
                              sizeof settings.user.userPassword - 1);
        return TRUE;
    case IDC_SYNCH_CONFIRMATION:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_SYNCH_CONFIRMATION, settings.passwordConfirmation,
                              sizeof settings.passwordConfirmation - 1);
        return TRUE;
    case IDC_DIALOG_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_DIALOG_CANCEL:
    case IDCANCEL:
        OnCancel(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK SynchPasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        OnCancel(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// The person can be saved by the identity in use: checked before NT's
// password changes, so that NT and Corvel do not part over a refused save.
WORD CheckPersonWritable(CVDBHANDLE directory) {
    WORD level = 0, flags = 0;
    WORD status = GetDatabaseAccess(directory, &level, &flags);
    if (status == 0 && level < CV_ACCESS_EDITOR)
        status = CVERR_NO_WRITE_ACCESS;
    return status;
}

// Name information, then the common password; returns the current status.
// *ntChanged tells whether NT's password was changed.
WORD WriteItems(CVDBHANDLE directory, CVNOTEHANDLE note, BOOL synchronisePassword, bool *cancelled,
                bool *ntChanged) {
    PerUserBlock &user = Settings().user;
    WORD status = SetTextItem(note, "NetUserName", user.accountName, CV_TEXT_TERMINATED);
    AppendTextListEntry(note, "FullName", user.fullName, CV_TEXT_TERMINATED, FALSE);
    if (!synchronisePassword)
        return status;
    if (ShowSynchPasswordDialog() != 0) {
        *cancelled = true;
        return status;
    }
    // Everything Corvel can refuse comes before NT's change.
    char digest[kDigestCapacity + 1] = {};
    if (status == 0)
        status = HashInternetPassword(user.userPassword, static_cast<WORD>(strlen(user.userPassword)), digest,
                                      kDigestCapacity);
    if (status == 0)
        status = SetTextItem(note, "HTTPPassword", digest, CV_TEXT_TERMINATED);
    SecureZeroMemory(digest, sizeof digest);
    if (status == 0)
        status = CheckPersonWritable(directory);
    if (status != 0)
        return status;
    status = SetNtPassword(user.wideAccountName);
    if (status != 0) {
        ReportStatusNaming(extensionGlobals.ownerWindow, status, kNtPasswordFailureFlags, nullptr, user.accountName);
        return status;
    }
    *ntChanged = true;
    return 0;
}

// ntChanged: NT took the new password although the person was not saved.
void ReportOutcome(WORD status, WORD reportMode, bool ntChanged) {
    const ExtensionGlobals &g = extensionGlobals;
    const char *account = Settings().user.accountName;
    if (status == 0) {
        ReportStatus(g.ownerWindow, IDS_USER_SYNCHED, kSucceededFlags | reportMode, g.resourceModule, {account});
        return;
    }
    char reason[kClientTextSize] = {};
    LoadMessageText(nullptr, status, reason, sizeof reason);
    ReportStatus(g.ownerWindow, ntChanged ? IDS_NT_PASSWORD_SET_NOT_SAVED : IDS_SYNCH_FAILED,
                 kFailedFlags | reportMode, g.resourceModule, {account, reason});
}

// True when the directory could not be opened (reported).
bool ReportOpenFailure(WORD status) {
    const ExtensionGlobals &g = extensionGlobals;
    if (status == 0)
        return false;
    if (IsNoAccessStatus(status))
        ReportStatus(g.ownerWindow, IDS_NO_DIRECTORY_ACCESS, kNoAccessFlags, g.resourceModule);
    else
        ShowWarning(g.ownerWindow, status, IDS_TITLE_EXTENSION, nullptr);
    return true;
}

bool AskCancelPasswordSynch(DWORD remaining) {
    char number[12], text[REPORT_TEXT_CAPACITY];
    snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(remaining));
    FormatStatusText(IDS_CANCEL_PASSWORD_SYNCH, extensionGlobals.resourceModule, text, sizeof text, {number});
    return ShowMessageBox(extensionGlobals.ownerWindow, text, IDS_TITLE_EXTENSION, MB_YESNO | MB_ICONQUESTION,
                          TRUE) == IDYES;
}

void ReportSummary(WORD processed, WORD errors) {
    char succeeded[12], failed[12];
    snprintf(succeeded, sizeof succeeded, "%u", static_cast<unsigned>(processed - errors));
    snprintf(failed, sizeof failed, "%u", static_cast<unsigned>(errors));
    ReportStatus(extensionGlobals.ownerWindow, IDS_SYNCH_SUMMARY, kSummaryFlags, extensionGlobals.resourceModule,
                 {succeeded, failed});
}

} // namespace

DWORD ShowSynchPasswordDialog() {
    INT_PTR result = LaunchDialog(extensionGlobals.ownerWindow, "DlgSynchPasswords", SynchPasswordProc, 0, FALSE);
    if (result == -1)
        return GetLastError();
    return static_cast<DWORD>(result);
}

WORD WriteSynchronisedPerson(CVDBHANDLE directory, CVNOTEID noteId, BOOL synchronisePassword, WORD reportMode) {
    CVNOTEHANDLE note = 0;
    bool ntChanged = false;
    WORD status = OpenDocument(directory, noteId, 0, &note);
    if (status == 0) {
        bool cancelled = false;
        status = WriteItems(directory, note, synchronisePassword, &cancelled, &ntChanged);
        if (cancelled || status == 0)
            status = UpdateDocument(note, 0);
        CloseDocument(note);
        // Without the password the names still count, but only once saved.
        if (cancelled && status == 0)
            return IDS_CANCEL_PASSWORD_SYNCH;
    }
    // The password has been handed to NT and to the digest; no copy of it
    // stays in memory for the rest of the session.
    WipePassword(Settings().user.userPassword, sizeof Settings().user.userPassword);
    ReportOutcome(status, reportMode, ntChanged && status != 0);
    return status;
}

WORD SynchroniseAccount(CVDBHANDLE directory, BOOL synchronisePassword, WORD reportMode) {
    CVNOTEID noteId = 0;
    WORD status = FindPersonForSynch(reportMode, &noteId);
    if (status != 0)
        return status;
    if (noteId == 0)
        return IDS_SYNCH_PERSON_NOT_FOUND; // reported by the lookup
    return WriteSynchronisedPerson(directory, noteId, synchronisePassword, reportMode);
}

void SynchroniseSelectedUsers(DWORD count) {
    ExtensionGlobals &g = extensionGlobals;
    if (!g.sessionSettings)
        return;
    WORD processed = 0, errors = 0;
    {
        DirectoryChangeScope scope(Settings().registrationServer);
        if (ReportOpenFailure(scope.openStatus)) {
            SetStateBits(PromptForUserInfo);
            return;
        }
        BOOL synchronisePassword = (g.enabledFeatures & (AllOperations | CommonPassword)) != 0;
        for (DWORD i = 0; i < count; ++i) {
            ++processed;
            if (WORD prepared = PrepareSelectedUser(i)) {
                ++errors;
                if (prepared == IDS_NAME_INFO_UNAVAILABLE)
                    break;
                continue;
            }
            WORD reportMode = count == 1 || synchronisePassword ? SYNCH_REPORT_SHOWN : SYNCH_REPORT_LOGGED;
            WORD status = SynchroniseAccount(scope.directory, synchronisePassword, reportMode);
            if (status == IDS_CANCEL_PASSWORD_SYNCH) {
                if (i + 1 < count && AskCancelPasswordSynch(count - i - 1))
                    synchronisePassword = FALSE;
            } else if (status != 0) {
                ++errors;
            }
        }
        if (count > 1)
            ReportSummary(processed, errors);
    }
    SetStateBits(PromptForUserInfo);
}
