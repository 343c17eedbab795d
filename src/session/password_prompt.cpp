#include "session/password_prompt.h"

#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_admin_password.h"
#include "res/resource.h"
#include "session/password_scramble.h"
#include "session/report.h"
#include "session/session_start.h"

/* The client library holds one hook for the process but calls it on the
 * thread that needs the password. Scopes on several threads at once therefore
 * share one installed dispatcher, put in by the first scope and taken out by
 * the last, and each thread's prompt goes to its own innermost scope's hook. */
static SRWLOCK hookLock = SRWLOCK_INIT;
static unsigned openScopes;          /* under hookLock */
static CVPROMPTHOOK hookBeforeScopes; /* under hookLock; put back by the last scope */
static thread_local CVPROMPTHOOK threadHook;

static CVSTATUS DispatchPrompt(CVPROMPTRECORD *record)
{
    CVPROMPTHOOK hook = threadHook;
    if (!hook) {
        AcquireSRWLockExclusive(&hookLock);
        hook = hookBeforeScopes;
        ReleaseSRWLockExclusive(&hookLock);
    }
    /* As the library does without a hook: the empty password is tried. */
    return hook ? hook(record) : SupplyPassword(record, "");
}

PromptHookScope::PromptHookScope(CVPROMPTHOOK hook)
{
    AcquireSRWLockExclusive(&hookLock);
    installed = openScopes > 0 ||
                SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, DispatchPrompt, &hookBeforeScopes) == 0;
    if (installed)
        openScopes++;
    ReleaseSRWLockExclusive(&hookLock);
    if (installed) {
        previous = threadHook;
        threadHook = hook;
    }
}

PromptHookScope::~PromptHookScope()
{
    if (!installed)
        return;
    threadHook = previous;
    AcquireSRWLockExclusive(&hookLock);
    if (--openScopes == 0)
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, hookBeforeScopes, nullptr);
    ReleaseSRWLockExclusive(&hookLock);
}

static char *AdminPasswordField()
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    return settings ? settings->adminPassword : nullptr;
}

/* Answers the record with the scrambled password in field, unscrambled only
 * for the call. */
static CVSTATUS AnswerWith(CVPROMPTRECORD *record, const char *field)
{
    char plain[PASSWORD_FIELD_SIZE] = {};
    if (field)
        RevealPassword(field, plain);
    CVSTATUS status = SupplyPassword(record, plain);
    WipePassword(plain, sizeof plain);
    return status;
}

static void ForgetAdminPassword()
{
    if (char *field = AdminPasswordField())
        WipePassword(field, PASSWORD_FIELD_SIZE);
}

CVSTATUS StoredPasswordHook(CVPROMPTRECORD *record)
{
    CVSTATUS status = AnswerWith(record, AdminPasswordField());
    if (status != 0) {
        ForgetAdminPassword();
        return status;
    }
    return 0;
}

/* ---- The dialog "Enter Corvel Password" ------------------------------------ */

/* The record is answered at most once per Cancel or close; OK may answer it
 * again after a refusal, as the administrator retries. Prompts on other
 * threads may be open meanwhile: each dialog keeps the record it was opened
 * for, and the flag is its thread's. */
static thread_local bool promptAnswered;

static CVPROMPTRECORD *PromptRecord(HWND dialog)
{
    return reinterpret_cast<CVPROMPTRECORD *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

static INT_PTR OnInit(HWND dialog, LPARAM record)
{
    SetWindowLongPtrW(dialog, DWLP_USER, record);
    BeginDialogFrame(dialog);
    char label[REPORT_TEXT_CAPACITY];
    FormatStatusText(IDS_CORVEL_PASSWORD_LABEL, extensionGlobals.resourceModule, label, sizeof label,
                     {extensionGlobals.promptUserName});
    SetDialogItemText(dialog, IDC_ADMIN_PASSWORD_LABEL, label);
    SendDlgItemMessageW(dialog, IDC_ADMIN_PASSWORD_EDIT, EM_LIMITTEXT, PASSWORD_MAX_LENGTH, 0);
    SetDialogItemText(dialog, IDC_ADMIN_PASSWORD_EDIT, "");
    return FinishDialogFrame(dialog, IDC_ADMIN_PASSWORD_EDIT);
}

/* Every change goes straight into adminPassword, scrambled. */
static void OnPasswordChange(HWND dialog)
{
    char *field = AdminPasswordField();
    if (!field)
        return;
    char typed[PASSWORD_FIELD_SIZE] = {};
    GetDialogItemText(dialog, IDC_ADMIN_PASSWORD_EDIT, typed, PASSWORD_MAX_BYTES);
    StorePassword(field, typed);
    WipePassword(typed, sizeof typed);
}

static void OnOk(HWND dialog)
{
    CVPROMPTRECORD *record = PromptRecord(dialog);
    CVSTATUS status = AnswerWith(record, AdminPasswordField());
    promptAnswered = true;
    if (status == 0) {
        EndDialogFrame(dialog, IDOK, FALSE);
        return;
    }
    ShowWarning(dialog, status, IDS_TITLE_EXTENSION, nullptr);
    ForgetAdminPassword();
    SetDialogItemText(dialog, IDC_ADMIN_PASSWORD_EDIT, "");
    SetFocus(GetDlgItem(dialog, IDC_ADMIN_PASSWORD_EDIT));
}

/* Cancel and close answer once with whatever was typed, possibly nothing,
 * so the client library is never left waiting. */
static void OnCancel(HWND dialog)
{
    if (AnswerWith(PromptRecord(dialog), AdminPasswordField()) != 0)
        ForgetAdminPassword();
    promptAnswered = true;
    EndDialogFrame(dialog, IDCANCEL, FALSE);
}

static INT_PTR CALLBACK AdminPasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog, lParam);
    case WM_COMMAND: {
        DialogCommand command = DecodeCommand(wParam);
        switch (command.controlId) {
        case IDC_ADMIN_PASSWORD_EDIT:
            if (command.hasNotification && command.notifyCode == EN_CHANGE)
                OnPasswordChange(dialog);
            return TRUE;
        case IDC_ADMIN_PASSWORD_OK:
        case IDOK:
            if (IsButtonClick(command))
                OnOk(dialog);
            return TRUE;
        case IDC_ADMIN_PASSWORD_CANCEL:
        case IDCANCEL:
            if (IsButtonClick(command))
                OnCancel(dialog);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        OnCancel(dialog);
        return TRUE;
    }
    return FALSE;
}

CVSTATUS PasswordPromptHook(CVPROMPTRECORD *record)
{
    ExtensionGlobals &g = extensionGlobals;
    if (!record)
        return CVERR_INVALID_ARGUMENT;
    const char *field = AdminPasswordField();
    if (field && field[0]) {
        CVSTATUS status = StoredPasswordHook(record);
        if (status == 0)
            return 0;
        ReportStatus(g.ownerWindow, status, SessionWarningFlags, nullptr);
    }
    if (record->ownerName[0])
        AbbreviateName(0, "", record->ownerName, g.promptUserName, sizeof g.promptUserName, nullptr);

    void *previousRecord = g.currentPromptRecord;
    g.currentPromptRecord = record;
    promptAnswered = false;
    INT_PTR result = LaunchDialog(g.ownerWindow, "DlgAdminPassword", AdminPasswordProc,
                                  reinterpret_cast<LPARAM>(record), FALSE);
    /* A dialog that could not be created still answers the request once. */
    if (result == -1 && !promptAnswered)
        AnswerWith(record, nullptr);
    g.currentPromptRecord = previousRecord;
    return record->status;
}
