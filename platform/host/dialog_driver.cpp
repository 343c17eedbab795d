// Script mode's answers to the dialogs and message boxes an extension shows.
// A thread-local CBT hook notices each dialog as it is activated and posts it
// to a small window of ours; the dialog's own modal loop delivers that message
// once the dialog is ready, and the driver then prints the dialog and applies
// the answer queued for its caption, or cancels it when none is queued.
#include "host.h"
#include <commctrl.h>

#include "picture_hold.h"

namespace {

HHOOK CbtHook;
HWND DriverWindow;
std::vector<DialogAnswer> Queue;
int Errors;
const UINT WM_DRIVE_DIALOG = WM_APP + 1;
const wchar_t SeenProperty[] = L"UmHostDialogSeen";
const DWORD PressWaitMs = 10000;

// Why a dialog is driven: it opened; a button was pressed (if it is still
// open when its loop next runs, it takes the next answer); it was cancelled
// (still open then: it is ended).
enum DriveReason { Opened, Pressed, Cancelled };

void DriveLater(HWND dialog, DriveReason reason) { PostMessageW(DriverWindow, WM_DRIVE_DIALOG, (WPARAM)dialog, reason); }

std::wstring TextOf(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(window, &text[0], length + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 63);
    return name;
}

std::wstring ItemText(HWND control, bool combo, int index) {
    UINT lenMsg = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, getMsg = combo ? CB_GETLBTEXT : LB_GETTEXT;
    LRESULT length = SendMessageW(control, lenMsg, index, 0);
    if (length < 0) return std::wstring();
    std::wstring text(length + 1, L'\0');
    SendMessageW(control, getMsg, index, (LPARAM)&text[0]);
    text.resize(wcslen(text.c_str()));
    return text;
}

// "Name:" and "&Name" both match a label "Name".
std::wstring LabelKey(const std::wstring &text) {
    std::wstring key = StripMnemonic(text);
    while (!key.empty() && (key.back() == L':' || key.back() == L' ')) key.pop_back();
    return key;
}

// A report list view: its column titles and rows, cells separated by " | ".
void DescribeListView(HWND control) {
    const int kMostRows = 60;
    HWND header = (HWND)SendMessageW(control, LVM_GETHEADER, 0, 0);
    int columns = header ? (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0;
    int rows = (int)SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
    auto cell = [&](int row, int column) {
        wchar_t text[512] = {};
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 511;
        SendMessageW(control, LVM_GETITEMTEXTW, row, (LPARAM)&item);
        return std::wstring(text);
    };
    std::wstring titles;
    for (int c = 0; c < columns; ++c) {
        wchar_t text[128] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 127;
        SendMessageW(header, HDM_GETITEMW, c, (LPARAM)&item);
        titles += (c ? L" | " : L"") + std::wstring(text);
    }
    Print(L"    listview %d, %d row(s): %ls", GetDlgCtrlID(control), rows, titles.c_str());
    for (int r = 0; r < rows && r < kMostRows; ++r) {
        std::wstring line;
        for (int c = 0; c < columns; ++c) line += (c ? L" | " : L"") + cell(r, c);
        Print(L"      %ls", line.c_str());
    }
    if (rows > kMostRows) Print(L"      ...");
}

void DescribeControl(HWND control) {
    std::wstring cls = ClassOf(control), text = TextOf(control);
    int id = GetDlgCtrlID(control);
    LONG style = GetWindowLongW(control, GWL_STYLE);
    const wchar_t *off = IsWindowEnabled(control) ? L"" : L" (disabled)";
    if (SameText(cls, L"Static")) {
        if ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP || text.empty()) return;
        Print(L"    text \"%ls\"", text.c_str());
    } else if (SameText(cls, L"Button")) {
        LONG kind = style & BS_TYPEMASK;
        bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (kind == BS_GROUPBOX) Print(L"    group \"%ls\"", text.c_str());
        else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE)
            Print(L"    check %d [%lc] \"%ls\"%ls", id, checked ? L'x' : L' ', text.c_str(), off);
        else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
            Print(L"    radio %d (%lc) \"%ls\"%ls", id, checked ? L'o' : L' ', text.c_str(), off);
        else Print(L"    button %d \"%ls\"%ls", id, text.c_str(), off);
    } else if (SameText(cls, L"Edit")) {
        // Never show what a password field holds.
        if (style & ES_PASSWORD) Print(L"    edit %d (password)%ls", id, off);
        else Print(L"    edit %d \"%ls\"%ls", id, text.c_str(), off);
    } else if (SameText(cls, L"ComboBox") || SameText(cls, L"ListBox")) {
        bool combo = SameText(cls, L"ComboBox");
        int count = (int)SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        std::wstring entries;
        for (int i = 0; i < count && i < 12; ++i) {
            bool selected = combo ? SendMessageW(control, CB_GETCURSEL, 0, 0) == i
                                  : SendMessageW(control, LB_GETSEL, i, 0) > 0;
            entries += (i ? L", " : L"") + std::wstring(selected ? L"*" : L"") + ItemText(control, combo, i);
        }
        if (count > 12) entries += L", ...";
        Print(L"    %ls %d \"%ls\" [%ls]%ls", combo ? L"combo" : L"list", id, combo ? text.c_str() : L"",
              entries.c_str(), off);
    } else if (SameText(cls, WC_LISTVIEWW)) {
        DescribeListView(control);
    } else {
        Print(L"    %ls %d \"%ls\"%ls", cls.c_str(), id, text.c_str(), off);
    }
}

void DescribeDialog(HWND dialog) {
    Print(L"  dialog \"%ls\" opened", TextOf(dialog).c_str());
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        // The style bit, not IsWindowVisible: a modal dialog is shown only
        // when its loop first goes idle, after we are asked to describe it.
        if (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) DescribeControl(child);
}

// A control by id, by the label just before it, or by its own text.
HWND FindControl(HWND dialog, const std::wstring &name) {
    if (IsDigits(name)) return GetDlgItem(dialog, _wtoi(name.c_str()));
    std::wstring key = LabelKey(name);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!SameText(LabelKey(TextOf(child)), key)) continue;
        if (SameText(ClassOf(child), L"Static")) {
            HWND next = GetWindow(child, GW_HWNDNEXT);
            if (next) return next;
        }
        return child;
    }
    return nullptr;
}

HWND FindButton(HWND dialog, const std::wstring &name) {
    if (IsDigits(name)) return GetDlgItem(dialog, _wtoi(name.c_str()));
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (SameText(ClassOf(child), L"Button") && SameText(LabelKey(TextOf(child)), LabelKey(name))) return child;
    return nullptr;
}

// A button that a running operation keeps disabled (a run dialog's OK) is
// pressed once it is enabled; the dialog's messages go on meanwhile.
void WaitUntilEnabled(HWND control) {
    DWORD start = GetTickCount();
    // The control's own style bit: the dialog itself is shown only once its
    // loop goes idle.
    while (IsWindow(control) && !(IsWindowEnabled(control) && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE)) &&
           GetTickCount() - start < PressWaitMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void Notify(HWND dialog, HWND control, WORD code) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), (LPARAM)control);
}

// Replaces an edit's text the way typing does: all of it selected, then one
// character message per key (a backspace clears it for an empty text).
void TypeKeys(HWND edit, const std::wstring &text) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

// Applies one action as a user would: the control gets the change and the
// dialog the notification the change sends. Returns an error text or "".
std::wstring Apply(HWND dialog, const DialogAction &action, bool &closed) {
    if (action.kind == DialogAction::Hold) {
        static const wchar_t *said[] = {L"no picture taker", L"picture taken", L"no picture taken in time",
                                        L"hold file could not be written"};
        if (action.control.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
            return L"hold: \"" + action.control + L"\" cannot name a picture";
        PictureHoldResult result = HoldForPicture(dialog, action.control);
        Print(L"  held for picture %ls: %ls", action.control.c_str(), said[result]);
        return result == PictureHoldTimedOut || result == PictureHoldFailed ? L"hold: " + std::wstring(said[result])
                                                                            : L"";
    }
    bool button = action.kind == DialogAction::Press || action.kind == DialogAction::Show;
    HWND control = button ? FindButton(dialog, action.control) : FindControl(dialog, action.control);
    if (!control) return L"no control \"" + action.control + L"\"";
    if (button) WaitUntilEnabled(control);
    if (!IsWindowEnabled(control)) return L"control \"" + action.control + L"\" is disabled";
    std::wstring cls = ClassOf(control);
    LONG style = GetWindowLongW(control, GWL_STYLE);
    switch (action.kind) {
    case DialogAction::Type:
        if (SameText(cls, L"Edit")) {
            SendMessageW(control, EM_SETSEL, 0, -1);
            SendMessageW(control, EM_REPLACESEL, TRUE, (LPARAM)action.value.c_str()); // sends EN_CHANGE
            Print(L"  typed %ls into %ls", (style & ES_PASSWORD) ? L"(a password)" : (L"\"" + action.value + L"\"").c_str(),
                  action.control.c_str());
        } else if (SameText(cls, L"ComboBox")) {
            // Into the box's edit field, key by key: the box then leaves
            // its list entry and tells the dialog of each update and change,
            // as it does for a keyboard. A drop-down list has no edit field.
            HWND edit = FindWindowExW(control, nullptr, L"Edit", nullptr);
            if (!edit) return L"control \"" + action.control + L"\" is a list: use select";
            TypeKeys(edit, action.value);
            Print(L"  typed \"%ls\" into %ls", action.value.c_str(), action.control.c_str());
        } else {
            return L"control \"" + action.control + L"\" takes no typing";
        }
        return L"";
    case DialogAction::Check:
    case DialogAction::Uncheck: {
        if (!SameText(cls, L"Button")) return L"control \"" + action.control + L"\" cannot be checked";
        LONG kind = style & BS_TYPEMASK;
        bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
        bool want = action.kind == DialogAction::Check;
        if (radio && !want) return L"a radio button is unchecked by checking another";
        if (radio && kind == BS_AUTORADIOBUTTON) {
            for (HWND other = GetNextDlgGroupItem(dialog, control, FALSE); other && other != control;
                 other = GetNextDlgGroupItem(dialog, other, FALSE))
                if ((GetWindowLongW(other, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        if (kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON)
            SendMessageW(control, BM_SETCHECK, want ? BST_CHECKED : BST_UNCHECKED, 0);
        Notify(dialog, control, BN_CLICKED);
        Print(L"  %ls %ls", want ? L"checked" : L"unchecked", action.control.c_str());
        return L"";
    }
    case DialogAction::Select: {
        bool combo = SameText(cls, L"ComboBox");
        if (!combo && !SameText(cls, L"ListBox")) return L"control \"" + action.control + L"\" has no entries";
        LRESULT index = SendMessageW(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, (WPARAM)-1,
                                     (LPARAM)action.value.c_str());
        if (index < 0) return L"no entry \"" + action.value + L"\" in " + action.control;
        if (combo) {
            SendMessageW(control, CB_SETCURSEL, index, 0);
            Notify(dialog, control, CBN_SELCHANGE);
        } else {
            if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) SendMessageW(control, LB_SETSEL, TRUE, index);
            else SendMessageW(control, LB_SETCURSEL, index, 0);
            if (style & LBS_NOTIFY) Notify(dialog, control, LBN_SELCHANGE);
        }
        Print(L"  selected \"%ls\" in %ls", action.value.c_str(), action.control.c_str());
        return L"";
    }
    case DialogAction::Show:
        // Once the button is enabled (the dialog's work done), as it is now.
        Print(L"  dialog \"%ls\" now", TextOf(dialog).c_str());
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) DescribeControl(child);
        return L"";
    case DialogAction::Hold:
        return L"";
    case DialogAction::Press:
        Print(L"  pressed \"%ls\"", StripMnemonic(TextOf(control)).c_str());
        Notify(dialog, control, BN_CLICKED);
        DriveLater(dialog, Pressed);
        closed = true;
        return L"";
    }
    return L"";
}

// What a person would do to get rid of a dialog: Cancel, else No, else OK
// (by their usual ids or by their texts), else ask it to close.
void Cancel(HWND dialog) {
    static const struct { int id; const wchar_t *text; } order[] = {{IDCANCEL, L"Cancel"}, {IDNO, L"No"}, {IDOK, L"OK"}};
    for (const auto &choice : order) {
        HWND button = GetDlgItem(dialog, choice.id);
        if (!button || !IsWindowEnabled(button) || !SameText(ClassOf(button), L"Button"))
            button = FindButton(dialog, choice.text);
        if (button && IsWindowEnabled(button)) {
            Print(L"  cancelled: pressed \"%ls\"", StripMnemonic(TextOf(button)).c_str());
            Notify(dialog, button, BN_CLICKED);
            DriveLater(dialog, Cancelled);
            return;
        }
    }
    // No button to press: ask the dialog itself to close.
    Print(L"  cancelled: closed");
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    DriveLater(dialog, Cancelled);
}

// A dialog that has closed is destroyed by the time its loop has run, so a
// window that is still there after a press is still open.
bool ClosedOnItsThread(HWND dialog);

void DriveDialog(HWND dialog, DriveReason reason) {
    if (!IsWindow(dialog)) return;
    if (reason != Opened && ClosedOnItsThread(dialog)) return;
    std::wstring caption = TextOf(dialog);
    if (reason == Cancelled) {
        // Never forced: it may be waiting for work of its own (a run thread).
        ++Errors;
        Print(L"  error: dialog \"%ls\" would not close", caption.c_str());
        return;
    }
    if (reason == Pressed) Print(L"  dialog \"%ls\" still open", caption.c_str());
    else DescribeDialog(dialog);
    // A modeless window (a progress window) leaves its owner enabled: it
    // needs no answer, but may have one.
    HWND owner = GetWindow(dialog, GW_OWNER);
    bool modeless = reason == Opened && owner && IsWindowEnabled(owner);
    DialogAnswer answer;
    bool found = false;
    for (DialogAnswer &queued : Queue) {
        if (!queued.used && SameText(queued.caption, caption)) {
            queued.used = true;
            answer = queued;
            found = true;
            break;
        }
    }
    if (!found && modeless) {
        Print(L"  (modeless: left open)");
        return;
    }
    if (!found) {
        ++Errors;
        Print(L"  error: no answer for dialog \"%ls\"", caption.c_str());
        Cancel(dialog);
        return;
    }
    for (const DialogAction &action : answer.actions) {
        bool closed = false;
        std::wstring error = Apply(dialog, action, closed);
        if (!error.empty()) {
            ++Errors;
            Print(L"  error: line %d: %ls", action.line, error.c_str());
            if (IsWindow(dialog)) Cancel(dialog);
            return;
        }
        if (closed) return;
    }
}

LRESULT CALLBACK DriverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRIVE_DIALOG) {
        DriveDialog((HWND)wParam, (DriveReason)lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = (HWND)wParam;
        if (SameText(ClassOf(window), L"#32770") && !GetPropW(window, SeenProperty)) {
            SetPropW(window, SeenProperty, (HANDLE)1);
            PostMessageW(DriverWindow, WM_DRIVE_DIALOG, (WPARAM)window, Opened);
        }
    }
    if (code == HCBT_DESTROYWND) RemovePropW((HWND)wParam, SeenProperty);
    return CallNextHookEx(CbtHook, code, wParam, lParam);
}

DWORD DriverThread;

// A dialog of another thread closes on that thread's time: give it a moment
// to go before calling it still open. Those dialogs were visible when found,
// so hidden means ended.
bool ClosedOnItsThread(HWND dialog) {
    if (GetWindowThreadProcessId(dialog, nullptr) == DriverThread) return false;
    DWORD start = GetTickCount();
    while (IsWindow(dialog) && IsWindowVisible(dialog) && GetTickCount() - start < 1000) Sleep(20);
    return !IsWindow(dialog) || !IsWindowVisible(dialog);
}

BOOL CALLBACK CheckWindow(HWND window, LPARAM) {
    DWORD process = 0;
    DWORD thread = GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && thread != DriverThread && IsWindowVisible(window) &&
        SameText(ClassOf(window), L"#32770") && !GetPropW(window, SeenProperty)) {
        SetPropW(window, SeenProperty, (HANDLE)1);
        DriveLater(window, Opened);
    }
    return TRUE;
}

} // namespace

void FindOtherThreadsDialogs() {
    if (DriverWindow) EnumWindows(CheckWindow, 0);
}

void InstallDialogDriver() {
    DriverThread = GetCurrentThreadId();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DriverWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"UmHostDialogDriver";
    RegisterClassW(&wc);
    DriverWindow = CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   wc.hInstance, nullptr);
    CbtHook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

void RemoveDialogDriver() {
    if (CbtHook) UnhookWindowsHookEx(CbtHook);
    CbtHook = nullptr;
    if (DriverWindow) DestroyWindow(DriverWindow);
    DriverWindow = nullptr;
}

void QueueDialogAnswer(const DialogAnswer &answer) { Queue.push_back(answer); }

std::vector<DialogAnswer> TakeUnusedAnswers() {
    std::vector<DialogAnswer> unused;
    for (const DialogAnswer &answer : Queue)
        if (!answer.used) unused.push_back(answer);
    Queue.clear();
    return unused;
}

int DialogDriverErrors() { return Errors; }
