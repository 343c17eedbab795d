#include "dialog_driver.h"
#include "utf8_text.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <deque>
#include <map>
#include <set>

namespace harness {
namespace {

const UINT runHandlerMessage = WM_APP + 0x3D1;
const wchar_t driverClass[] = L"DravuTestDialogDriver";

struct DriverState {
    HHOOK hook = nullptr;
    HWND driverWindow = nullptr;
    std::map<std::string, std::deque<DialogHandler>> handlers;
    std::set<HWND> seen;
    std::vector<ShownDialog> shown;
    HANDLE watchdog = nullptr;
    HANDLE watchdogStop = nullptr;
    DWORD timeoutMs = 0;
    DWORD threadId = 0;
};

thread_local DriverState state;

/* Every text the driver hands a test or takes from it is UTF-8; the
 * controls are read and written wide, so that no letter is changed on the
 * way whatever the Windows code page. */
std::string Utf8Of(const std::wstring &wide) { return Utf8FromWide(wide); }

std::wstring WideOf(const std::string &text) { return WideFromUtf8(text); }

std::string WindowText(HWND window)
{
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, &text[0], (int)text.size()));
    return Utf8Of(text);
}

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool IsMessageBox(HWND window)
{
    return GetDlgItem(window, MESSAGE_BOX_TEXT_ID) != nullptr;
}

std::string StripMnemonic(const std::string &text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

void RunHandler(HWND dialog)
{
    if (!IsWindow(dialog))
        return;
    DialogView view{dialog};
    ShownDialog record{view.Caption(), IsMessageBox(dialog) ? view.BoxText() : std::string(),
                       IsMessageBox(dialog) ? view.BoxIcon() : 0u, false};
    auto found = state.handlers.find(record.caption);
    if (found == state.handlers.end() || found->second.empty()) {
        state.shown.push_back(record);
        ADD_FAILURE() << "unexpected dialog \"" << record.caption << "\": " << view.Describe();
        EndDialog(dialog, IDCANCEL);
        return;
    }
    DialogHandler handler = std::move(found->second.front());
    found->second.pop_front();
    record.expected = true;
    state.shown.push_back(record);
    handler(view);
}

LRESULT CALLBACK DriverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == runHandlerMessage) {
        RunHandler(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        /* A dialog is activated again whenever a box it opened closes; it
         * is handed to its handler only the first time. */
        if (ClassOf(window) == "#32770" && state.seen.insert(window).second)
            PostMessageW(state.driverWindow, runHandlerMessage, wParam, 0);
    } else if (code == HCBT_DESTROYWND) {
        /* Window handles are reused: a later dialog may get this one. */
        state.seen.erase(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(state.hook, code, wParam, lParam);
}

BOOL CALLBACK DescribeOpenWindow(HWND window, LPARAM lParam)
{
    if (IsWindowVisible(window) || ClassOf(window) == "#32770") {
        auto *text = reinterpret_cast<std::string *>(lParam);
        *text += " [" + ClassOf(window) + " \"" + WindowText(window) + "\"";
        if (ClassOf(window) == "#32770")
            *text += ": " + DialogView{window}.Describe();
        *text += "]";
    }
    return TRUE;
}

DWORD WINAPI Watchdog(void *argument)
{
    DriverState *driver = static_cast<DriverState *>(argument);
    if (WaitForSingleObject(driver->watchdogStop, driver->timeoutMs) != WAIT_TIMEOUT)
        return 0;
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string open;
    EnumThreadWindows(driver->threadId, DescribeOpenWindow, reinterpret_cast<LPARAM>(&open));
    fprintf(stderr, "\nwatchdog: %s.%s still runs after %lu ms; open windows:%s\n",
            test ? test->test_suite_name() : "?", test ? test->name() : "?", (unsigned long)driver->timeoutMs,
            open.empty() ? " none" : open.c_str());
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

} // namespace

std::string DialogView::Caption() const { return WindowText(window); }

std::string DialogView::Text(int id) const
{
    HWND control = GetDlgItem(window, id);
    return control ? WindowText(control) : std::string();
}

UINT DialogView::BoxIcon() const
{
    /* Message boxes show the shared system icons. */
    HWND iconControl = nullptr;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            iconControl = child;
    if (!iconControl)
        return 0;
    HICON icon = reinterpret_cast<HICON>(SendMessageW(iconControl, STM_GETICON, 0, 0));
    const struct {
        LPCSTR id;
        UINT style;
    } icons[] = {{IDI_HAND, MB_ICONSTOP},
                 {IDI_QUESTION, MB_ICONQUESTION},
                 {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                 {IDI_ASTERISK, MB_ICONINFORMATION}};
    for (const auto &known : icons)
        if (icon && icon == LoadIconA(nullptr, known.id))
            return known.style;
    return 0;
}

bool DialogView::Exists(int id) const { return GetDlgItem(window, id) != nullptr; }
bool DialogView::Checked(int id) const { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
bool DialogView::Enabled(int id) const { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }
bool DialogView::WaitEnabled(int id) const
{
    for (int round = 0; round < 400 && !Enabled(id); ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (!Enabled(id))
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
    }
    return Enabled(id);
}
bool DialogView::Visible(int id) const
{
    return (GetWindowLongW(GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

std::vector<std::string> DialogView::ListItems(int id) const
{
    HWND control = GetDlgItem(window, id);
    const bool combo = ClassOf(control) == "ComboBox";
    const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    std::vector<std::string> items;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
        std::vector<WCHAR> buffer(length > 0 ? length + 1 : 1);
        SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
        items.push_back(Utf8Of(buffer.data()));
    }
    return items;
}

int DialogView::Selection(int id) const
{
    HWND control = GetDlgItem(window, id);
    return (int)SendMessageW(control, ClassOf(control) == "ComboBox" ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
}

std::string DialogView::Describe() const
{
    std::string text = "\"" + Caption() + "\"";
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string childText = WindowText(child);
        if (!childText.empty())
            text += " | " + std::to_string(GetDlgCtrlID(child)) + ": " + childText;
    }
    return text;
}

void DialogView::Type(int id, const std::string &text) const
{
    HWND edit = GetDlgItem(window, id);
    ASSERT_NE(nullptr, edit) << "no control " << id << " in " << Describe();
    /* A combo box is typed into through its edit, which tells the dialog
     * with CBN_EDITCHANGE. */
    if (ClassOf(edit) == "ComboBox")
        edit = FindWindowExW(edit, nullptr, L"Edit", nullptr);
    ASSERT_NE(nullptr, edit) << "combo box " << id << " has no edit in " << Describe();
    const std::wstring wide = WideOf(text);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void DialogView::Check(int id, bool checked) const
{
    HWND button = GetDlgItem(window, id);
    ASSERT_NE(nullptr, button) << "no control " << id << " in " << Describe();
    SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void DialogView::Select(int id, int index) const
{
    HWND control = GetDlgItem(window, id);
    ASSERT_NE(nullptr, control) << "no control " << id << " in " << Describe();
    const bool combo = ClassOf(control) == "ComboBox";
    SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, index, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
}

void DialogView::Click(int id) const
{
    HWND button = GetDlgItem(window, id);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void DialogView::ClickText(const std::string &text) const
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Button" && StripMnemonic(WindowText(child)) == text) {
            Click(GetDlgCtrlID(child));
            return;
        }
    ADD_FAILURE() << "no button \"" << text << "\" in " << Describe();
}

void InstallDialogDriver(DWORD timeoutMs)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DriverWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = driverClass;
    RegisterClassW(&windowClass); /* fails harmlessly when already registered */
    state = DriverState();
    state.driverWindow = CreateWindowExW(0, driverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    state.hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, state.hook);
    state.threadId = GetCurrentThreadId();
    state.timeoutMs = timeoutMs;
    state.watchdogStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state.watchdog = CreateThread(nullptr, 0, Watchdog, &state, 0, nullptr);
}

void UninstallDialogDriver()
{
    if (state.watchdog) {
        SetEvent(state.watchdogStop);
        WaitForSingleObject(state.watchdog, INFINITE);
        CloseHandle(state.watchdog);
        CloseHandle(state.watchdogStop);
    }
    if (state.hook)
        UnhookWindowsHookEx(state.hook);
    if (state.driverWindow)
        DestroyWindow(state.driverWindow);
    for (const auto &entry : state.handlers)
        if (!entry.second.empty())
            ADD_FAILURE() << "expected dialog \"" << entry.first << "\" was never shown";
    state = DriverState();
}

void ExpectDialog(const std::string &caption, DialogHandler handler)
{
    state.handlers[caption].push_back(std::move(handler));
}

void ExpectBox(const std::string &caption, int button)
{
    ExpectDialog(caption, [button](DialogView &box) { box.Click(button); });
}

const std::vector<ShownDialog> &ShownDialogs() { return state.shown; }

std::string ShownSince(size_t first)
{
    std::string lines;
    for (size_t i = first; i < state.shown.size(); ++i)
        lines += state.shown[i].caption + (state.shown[i].text.empty() ? "" : ": " + state.shown[i].text) + "\n";
    return lines;
}

} // namespace harness
