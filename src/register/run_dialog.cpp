// The registration run dialog. Begin starts the run on a thread of its own
// so that the dialog keeps answering Stop; the run thread writes the texts
// and the progress bar through window calls, which Windows carries out on
// this dialog's thread, and posts the end of the run.
#include "register/run_dialog.h"

#include <commctrl.h>
#include <stdio.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "register/registration_run.h"
#include "res/ids_register.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/password_prompt.h"
#include "session/report.h"

namespace {

const DWORD kRunStackSize = 0x40000;
const WORD kDefaultProgressHeight = 16;
const int kProgressStepsPerUser = 10;
// A box the run thread asks this dialog to show (lParam: the BoxRequest).
const UINT kShowBoxMessage = WM_APP + 1;
// The run thread is done; the dialog finishes the run on its own thread.
const UINT kRunEndedMessage = WM_APP + 2;

struct BoxRequest {
    const char *text;
    WORD titleNumber;
    UINT style;
};

void ShowControl(HWND dialog, int id, BOOL shown) {
    HWND control = GetDlgItem(dialog, id);
    EnableWindow(control, shown);
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void ShowTextNumber(HWND dialog, int id, WORD number, Insertions insertions = {}) {
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text, insertions);
    SetDialogItemText(dialog, id, text);
}

INT_PTR OnInit(HWND dialog) {
    ExtensionGlobals &g = extensionGlobals;
    BeginDialogFrame(dialog);
    char count[8];
    snprintf(count, sizeof count, "%u", g.sessionSettings ? g.sessionSettings->pendingLimit : 0u);
    ShowTextNumber(dialog, IDC_REGISTER_STATUS,
                   HasStateBits(Unloading) ? IDS_PENDING_QUESTION_UNLOADING : IDS_PENDING_QUESTION, {count});
    SetDialogItemText(dialog, IDC_REGISTER_ERROR, "");
    ShowControl(dialog, IDC_REGISTER_OK, FALSE);
    ShowControl(dialog, IDC_REGISTER_STOP, FALSE);
    g.registrationRunWindow = dialog;
    return FinishDialogFrame(dialog, IDC_REGISTER_BEGIN);
}

// Centred along the bottom of the client area, half its width.
void CreateProgressBar(HWND dialog) {
    ExtensionGlobals &g = extensionGlobals;
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    RECT client;
    GetClientRect(dialog, &client);
    int height = GetSystemMetrics(SM_CYSMCAPTION);
    if (height == 0)
        height = kDefaultProgressHeight;
    const int width = client.right / 2;
    g.progressBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, client.right / 4,
                                    client.bottom - height, width, height, dialog, NULL,
                                    reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), NULL);
    if (g.progressBar == NULL)
        return;
    const WORD users = g.sessionSettings ? g.sessionSettings->pendingLimit : 0;
    SendMessageW(g.progressBar, PBM_SETRANGE32, 0, kProgressStepsPerUser * users);
    SendMessageW(g.progressBar, PBM_SETSTEP, 1, 0);
}

void DestroyProgressBar() {
    ExtensionGlobals &g = extensionGlobals;
    if (g.progressBar != NULL)
        DestroyWindow(g.progressBar);
    g.progressBar = NULL;
}

// OK stands alone after a run: centred in the row it shares with Stop.
void CentreOkButton(HWND dialog) {
    HWND ok = GetDlgItem(dialog, IDC_REGISTER_OK);
    RECT button, client;
    GetWindowRect(ok, &button);
    MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&button), 2);
    GetClientRect(dialog, &client);
    const int width = button.right - button.left;
    SetWindowPos(ok, NULL, (client.right - width) / 2, button.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Stop goes, OK comes, and the dialog may close again.
void OnRunEnded(HWND dialog) {
    ExtensionGlobals &g = extensionGlobals;
    ShowControl(dialog, IDC_REGISTER_STOP, FALSE);
    CentreOkButton(dialog);
    g.runDialogCursor = g.arrowCursor ? g.arrowCursor : LoadCursor(NULL, IDC_ARROW);
    ClearStateBits(RunInProgress);
    ShowControl(dialog, IDC_REGISTER_OK, TRUE);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_REGISTER_OK)), TRUE);
}

// The run thread. Its last act is to post the end of the run: once the
// dialog can close, the host may unload this library, so the thread must
// have nothing left to run in it.
DWORD __stdcall RunStep(void *) {
    HWND dialog = extensionGlobals.registrationRunWindow;
    SetStateBits(RunInProgress);
    RunRegistration();
    if (!PostMessageW(dialog, kRunEndedMessage, 0, 0))
        SendMessageW(dialog, kRunEndedMessage, 0, 0);
    return 0;
}

void OnBegin(HWND dialog) {
    UnlockAdminIdentity(FALSE);
    ShowTextNumber(dialog, IDC_REGISTER_STATUS, IDS_RUN_STARTING);
    ShowControl(dialog, IDC_REGISTER_CANCEL, FALSE);
    ShowControl(dialog, IDC_REGISTER_BEGIN, FALSE);
    ShowControl(dialog, IDC_REGISTER_STOP, TRUE);
    CreateProgressBar(dialog);
    // RunInProgress is set here as well as by the thread, so that a close
    // coming before the thread runs is refused too. A Stop pressed as the
    // previous run was ending must not stop this one.
    ClearStateBits(StopRequested);
    SetStateBits(RunInProgress);
    WORD status = StartThread(RunStep, kRunStackSize, NULL, 0);
    if (status == 0)
        return;
    // Nothing was registered: the queue stays as it was.
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(status, NULL, text, sizeof text);
    SetDialogItemText(dialog, IDC_REGISTER_ERROR, text);
    OnRunEnded(dialog);
}

void OnStop() {
    ExtensionGlobals &g = extensionGlobals;
    SetStateBits(StopRequested);
    g.runDialogCursor = g.waitCursor ? g.waitCursor : LoadCursor(NULL, IDC_WAIT);
    SetCursor(g.runDialogCursor);
}

// Cancel, OK and closing the window; refused while the run goes on.
void OnClose(HWND dialog) {
    if (HasStateBits(RunInProgress))
        return;
    DestroyProgressBar();
    EndDialogFrame(dialog, 1, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_REGISTER_BEGIN:
        if (IsButtonClick(command) && !HasStateBits(RunInProgress))
            OnBegin(dialog);
        return TRUE;
    case IDC_REGISTER_STOP:
        if (IsButtonClick(command))
            OnStop();
        return TRUE;
    case IDC_REGISTER_CANCEL:
    case IDC_REGISTER_OK:
    case IDCANCEL: // Escape
        OnClose(dialog);
        return TRUE;
    case IDOK: // Enter with the OK button hidden: only closes after the run
        if (IsWindowVisible(GetDlgItem(dialog, IDC_REGISTER_OK)))
            OnClose(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR ShowRequestedBox(HWND dialog, const BoxRequest *request) {
    int answer = ShowMessageBox(dialog, request->text, request->titleNumber, request->style, FALSE);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
    return TRUE;
}

INT_PTR CALLBACK RunDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_SETCURSOR:
        SetCursor(extensionGlobals.runDialogCursor);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        OnClose(dialog);
        return TRUE;
    case kRunEndedMessage:
        OnRunEnded(dialog);
        return TRUE;
    case kShowBoxMessage:
        return ShowRequestedBox(dialog, reinterpret_cast<const BoxRequest *>(lParam));
    default:
        return FALSE;
    }
}

} // namespace

int AskOverRunDialog(const char *text, WORD titleNumber, UINT style) {
    HWND dialog = extensionGlobals.registrationRunWindow;
    if (dialog == NULL)
        return ShowMessageBox(NULL, text, titleNumber, style, FALSE);
    BoxRequest request = {text, titleNumber, style};
    return static_cast<int>(SendMessageW(dialog, kShowBoxMessage, 0, reinterpret_cast<LPARAM>(&request)));
}

INT_PTR OpenRegistrationRunDialog() {
    ExtensionGlobals &g = extensionGlobals;
    g.runDialogCursor = g.arrowCursor ? g.arrowCursor : LoadCursor(NULL, IDC_ARROW);
    INT_PTR result;
    {
        PromptHookScope hook(PasswordPromptHook);
        result = LaunchDialog(g.ownerWindow, "DlgRegister", RunDialogProc, 0, FALSE);
        if (result == -1)
            result = static_cast<INT_PTR>(GetLastError());
    }
    g.registrationRunWindow = NULL;
    return result;
}
