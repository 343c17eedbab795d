// A stand-in extension for the host's own tests: it records every call it
// receives, and the host's answers to its messages, as event log entries, so
// the host's transcript shows them. FAKEEXT_FAIL=1 makes its menu fail.
#include <windows.h>
#include <stdio.h>
#include <string>
#include "umext.h"

namespace {

// Exports the UME functions a host calls and logs what arrives through Log, which writes to the
// Windows event log. UMELoadMenuW has to run first: it opens the event source, builds the popup
// menu and stores the menu, delta and window in globals that the later calls use, and
// UMEUnloadMenu releases the menu and the source. UMEMenuAction carries out the chosen command,
// either by questioning the host in ReportHostAnswers or by opening a box or the FAKEFORM dialog.
// FormProc serves every use of that dialog, and the creation parameter selects its variant.
HMODULE Self;
HWND HostWindow;
HMENU Menu;
// What the host adds to each command number to get the menu item's id; taken from the load record
// and needed later to address an item by id.
DWORD Delta;
HANDLE Source;
// Static storage, because UMEGetExtendedErrorStringW returns a pointer to it that has to stay
// valid after the call.
WCHAR ErrorText[64];

// Formats as UTF-8, cuts at 1023 bytes, and reports the text as the single string of an event with
// id 1. The transcript shows that id as "0x00000001: ", a prefix the tests use to pick out the
// extension's own entries.
void Log(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WCHAR wide[1024];
    // UTF-8 text never needs more UTF-16 units than it has bytes, so 1024 is enough for any text
    // from the buffer above; a failed conversion logs an empty string.
    if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 1024)) wide[0] = 0;
    const WCHAR *strings[] = {wide};
    ReportEventW(Source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
}

std::string Narrow(const WCHAR *text) {
    if (!text) return "(null)";
    char buffer[512];
    // A text that needs more than 512 bytes with its terminator makes the conversion fail and
    // comes back empty, not shortened.
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr)) buffer[0] = 0;
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::string Describe(const UmeAccountRecord &a) {
    char text[1024];
    // The strings Narrow returns live until the end of this whole statement, so their c_str()
    // pointers are still valid while snprintf reads them.
    snprintf(text, sizeof text, "%s type=0x%lx full=%s comment=%s", Narrow(a.name).c_str(), a.type,
             Narrow(a.fullName).c_str(), Narrow(a.comment).c_str());
    return text;
}

// Sends each query message and logs the outcome under the number that --no-answer takes for the
// same message. A zero result from SendMessageW counts as "not answered" and is logged as "none".
void ReportHostAnswers(HWND host) {
    for (WPARAM which = 0; which < 2; ++which) {
        // A start value no test expects: a host that claims success without writing the count
        // would show up as 57005 instead of a believable 0.
        DWORD count = 0xDEAD;
        LRESULT ok = SendMessageW(host, UM_GETSELCOUNT, which, (LPARAM)&count);
        if (ok) Log("2024 %s: %lu", which ? "groups" : "users", count);
        else Log("2024 %s: none", which ? "groups" : "users");
    }
    // Goes on past a refused index. With two users selected, 0 and 1 give records and 2 gives
    // "none", so the log also shows where the selection ends.
    for (WPARAM i = 0; i < 3; ++i) {
        UmeAccountRecord a = {};
        if (SendMessageW(host, UM_GETUSERSEL, i, (LPARAM)&a)) Log("2026 #%u: %s", (unsigned)i, Describe(a).c_str());
        else Log("2026 #%u: none", (unsigned)i);
    }
    UmeAccountRecord g = {};
    if (SendMessageW(host, UM_GETGROUPSEL, 0, (LPARAM)&g)) Log("2028: %s", Describe(g).c_str());
    else Log("2028: none");
    UmeFocusRecord0 f0 = {};
    // The record carries the request as well as the answer, so the flag has to be set before the
    // message is sent.
    f0.wantDcName = 1;
    if (SendMessageW(host, UM_GETCURFOCUS, 0, (LPARAM)&f0))
        Log("2030: focus=%s dc=%s", Narrow(f0.focusName).c_str(), Narrow(f0.dcName).c_str());
    else Log("2030: none");
    UmeFocusRecord1 f1 = {};
    f1.wantDcName = 1;
    if (SendMessageW(host, UM_GETCURFOCUS2, 0, (LPARAM)&f1))
        Log("2034: focus=%s dc=%s", Narrow(f1.focusName).c_str(), Narrow(f1.dcName).c_str());
    else Log("2034: none");
}

// Counts EN_CHANGE from edit 4097. Like the server counters, it is shared by all FAKEFORM windows
// and starts again at 0 whenever one of them is initialised.
int FormChanges;
// What the server box told the form: edit updates and changes, and the
// list selection as the last change found it.
int ServerUpdates, ServerChanges;
LRESULT ServerSelection;
HWND Progress; // the modeless window of command 6
const UINT_PTR EnableOkTimer = 1;

// A run thread that asks something of its own before the run can end.
DWORD WINAPI RunThread(void *dialog) {
    int answer = MessageBoxA(nullptr, "Go on from the run thread?", "Fake Thread Box", MB_OKCANCEL);
    Log("thread box: %s", answer == IDOK ? "ok" : "cancel");
    // Enabled only after the box is answered and logged, so the form's OK cannot be pressed
    // earlier and "thread box" precedes "form ok" in the log.
    EnableWindow(GetDlgItem((HWND)dialog, IDOK), TRUE);
    return 0;
}

// The creation parameter arrives as lParam of WM_INITDIALOG: 0 is the plain form, 1 the progress
// window, 2 a run whose OK is enabled by a timer, 3 a run whose OK is enabled by RunThread. The
// closing button logs the state of all controls.
INT_PTR CALLBACK FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(dialog, 4099);
        for (const char *entry : {"alpha", "beta", "gamma"}) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)entry);
        FormChanges = 0;
        ServerUpdates = ServerChanges = 0;
        // Differs from CB_ERR (-1), which means that no list entry is selected, so "no change seen
        // yet" cannot be mistaken for it.
        ServerSelection = -2;
        for (const char *entry : {"Local", "Srv1/Acme"}) SendDlgItemMessageA(dialog, 4101, CB_ADDSTRING, 0, (LPARAM)entry);
        // Selecting by message sends no edit notifications, so the counters stay 0 until something
        // is typed.
        SendDlgItemMessageA(dialog, 4101, CB_SETCURSEL, 1, 0);
        if (lParam == 1) SetWindowTextA(dialog, "Fake Progress");
        if (lParam == 2 || lParam == 3) { // OK comes later, as when a run ends
            SetWindowTextA(dialog, "Fake Run");
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
            if (lParam == 2) SetTimer(dialog, EnableOkTimer, 300, nullptr);
            else CloseHandle(CreateThread(nullptr, 0, RunThread, dialog, 0, nullptr));
        }
        return TRUE;
    }
    case WM_TIMER:
        // A window timer repeats until it is killed; one tick is all that is wanted.
        KillTimer(dialog, EnableOkTimer);
        EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == 4097 && HIWORD(wParam) == EN_CHANGE) ++FormChanges;
        if (LOWORD(wParam) == 4101 && HIWORD(wParam) == CBN_EDITUPDATE) ++ServerUpdates;
        if (LOWORD(wParam) == 4101 && HIWORD(wParam) == CBN_EDITCHANGE) {
            ++ServerChanges;
            // Read during the notification, because the test wants to know whether the box had
            // already left its list entry when it announced the change.
            ServerSelection = SendDlgItemMessageA(dialog, 4101, CB_GETCURSEL, 0, 0);
        }
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            char name[128] = {}, password[128] = {}, entry[32] = "(none)";
            GetDlgItemTextA(dialog, 4097, name, sizeof name);
            GetDlgItemTextA(dialog, 4100, password, sizeof password);
            LRESULT sel = SendDlgItemMessageA(dialog, 4099, LB_GETCURSEL, 0, 0);
            // LB_GETTEXT takes no buffer size, so entries added to the list must stay below 32
            // bytes. With nothing selected, sel is -1 and "(none)" stays.
            if (sel >= 0) SendDlgItemMessageA(dialog, 4099, LB_GETTEXT, sel, (LPARAM)entry);
            Log("form %s: name=%s changes=%d enabled=%d entry=%s password length=%u",
                LOWORD(wParam) == IDOK ? "ok" : "cancel", name, FormChanges,
                IsDlgButtonChecked(dialog, 4098) == BST_CHECKED, entry, (unsigned)strlen(password));
            // The log gets only the length. SecureZeroMemory is used since a plain memset of a
            // buffer that is not read again may be optimised away.
            SecureZeroMemory(password, sizeof password);
            char server[64] = {};
            GetDlgItemTextA(dialog, 4101, server, sizeof server);
            if (ServerChanges)
                Log("server box: text=%s updates=%d changes=%d selection at the last change=%ld", server, ServerUpdates,
                    ServerChanges, (long)ServerSelection);
            EndDialog(dialog, LOWORD(wParam));
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Kept so that the dialog functions look for FAKEFORM in this DLL's resources and not in those
    // of the host program.
    if (reason == DLL_PROCESS_ATTACH) Self = instance;
    return TRUE;
}

__declspec(dllexport) LONG WINAPI UMELoadMenuW(HWND host, UmeLoadMenuRecord *record) {
    // Opened before the failure switch is read, so that a load that is made to fail still leaves
    // its "load:" entry.
    Source = RegisterEventSourceW(nullptr, L"FakeExt");
    Log("load: version=%lu delta=0x%lx window=%s", record->version, record->menuDelta, host ? "yes" : "no");
    char fail[8] = {};
    if (GetEnvironmentVariableA("FAKEEXT_FAIL", fail, sizeof fail) && fail[0] == '1') return UME_ERROR_EXTENDED;
    HostWindow = host;
    // Writes back the highest version supported here: an offered 2 becomes 1, while 0 and 1 stay
    // as they are.
    if (record->version > 1) record->version = 1;
    Delta = record->menuDelta;
    Menu = CreatePopupMenu();
    // Its own command numbers: the host adds the delta.
    AppendMenuW(Menu, MF_STRING, 1, L"&Report Host Answers");
    AppendMenuW(Menu, MF_STRING, 2, L"&Ask Question");
    AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(Menu, MF_STRING, 3, L"&Fill Form...");
    AppendMenuW(Menu, MF_STRING, 4, L"Always &Grayed");
    AppendMenuW(Menu, MF_STRING, 5, L"&Wait");
    AppendMenuW(Menu, MF_STRING, 6, L"Show &Progress");
    AppendMenuW(Menu, MF_STRING, 7, L"R&un");
    AppendMenuW(Menu, MF_STRING, 8, L"Run with a &Thread");
    record->menu = Menu;
    lstrcpynW(record->menuName, L"&Fake", UME_MENU_NAME_CHARS);
    lstrcpynW(record->helpFileName, L"fake.hlp", UME_HELP_FILE_CHARS);
    // The 7s are markers: "read settings=7" in the log would mean the host reported success
    // without filling in the record.
    UmeHostOptionsRecord options = {7, 7, 7};
    if (SendMessageW(host, UM_GETOPTIONS, 0, (LPARAM)&options)) Log("2031: read settings=%lu", options.readSettings);
    else Log("2031: none");
    return 0;
}

__declspec(dllexport) LPWSTR WINAPI UMEGetExtendedErrorStringW(void) {
    lstrcpynW(ErrorText, L"the fake menu failed", 64);
    return ErrorText;
}

__declspec(dllexport) void WINAPI UMEInitializeMenu(void) {
    // By now the items carry the host's ids, so with a delta of 0x1000 the item is found as
    // 0x1004.
    EnableMenuItem(Menu, Delta + 4, MF_BYCOMMAND | MF_GRAYED);
    Log("initialize menu");
}

__declspec(dllexport) void WINAPI UMEUnloadMenu(void) {
    // Has to come before the event source is closed below, or the entry would have nowhere to go.
    Log("unload");
    if (Progress) DestroyWindow(Progress);
    DestroyMenu(Menu);
    DeregisterEventSource(Source);
}

// The command is compared with the extension's own numbers, so it has to arrive without the delta.
__declspec(dllexport) void WINAPI UMEMenuAction(HWND host, DWORD command) {
    Log("action %lu", command);
    if (command == 1) ReportHostAnswers(host);
    if (command == 2) {
        int answer = MessageBoxA(host, "Proceed with the fake operation?", "Fake Question", MB_YESNO | MB_ICONQUESTION);
        Log("question: %s", answer == IDYES ? "yes" : answer == IDNO ? "no" : "other");
    }
    if (command == 3) DialogBoxParamA(Self, "FAKEFORM", host, FormProc, 0);
    // Blocks the calling thread for ten seconds, long enough to outlast the one-second limit of
    // the watchdog test.
    if (command == 5) Sleep(10000); // a command that hangs
    if (command == 6 && !Progress) {
        // Returns at once, unlike DialogBoxParamA, so the command ends while the window stays
        // open.
        Progress = CreateDialogParamA(Self, "FAKEFORM", host, FormProc, 1);
        ShowWindow(Progress, SW_SHOW);
    }
    if (command == 7) DialogBoxParamA(Self, "FAKEFORM", host, FormProc, 2);
    if (command == 8) DialogBoxParamA(Self, "FAKEFORM", host, FormProc, 3);

}

__declspec(dllexport) void WINAPI UMERefresh(HWND host) { Log("refresh"); }

__declspec(dllexport) void WINAPI UMECreateW(HWND host, UmeAccountRecord *account) {
    Log("create %s", Describe(*account).c_str());
}

__declspec(dllexport) void WINAPI UMEDeleteW(HWND host, UmeAccountRecord *account) {
    Log("delete %s", Describe(*account).c_str());
}

// The record still holds the old name, and the new one comes separately: "rename carl ... to
// carl2".
__declspec(dllexport) void WINAPI UMERenameW(HWND host, UmeAccountRecord *account, LPWSTR newName) {
    Log("rename %s to %s", Describe(*account).c_str(), Narrow(newName).c_str());
}

} // extern "C"
