// The extension's event log entries. Under Wine the system event log keeps
// nothing, so the host patches the extension's imports of the three event log
// calls and records (and, in script mode, prints) every entry itself.
#include "host.h"
#include <commctrl.h>

namespace {

// Handles given out by the hooked RegisterEventSourceW (and A): index + 1 into this
// table, so a handle from elsewhere is recognised and refused.
// The extension's threads log too (a registration run): the tables are
// shared under this lock.
std::vector<std::wstring> Sources;
SRWLOCK Lock = SRWLOCK_INIT;
const UINT_PTR HandleBase = 0x4C000000;

struct Locked {
    Locked() { AcquireSRWLockExclusive(&Lock); }
    ~Locked() { ReleaseSRWLockExclusive(&Lock); }
};

std::wstring SourceOf(HANDLE handle) {
    Locked locked;
    UINT_PTR n = (UINT_PTR)handle - HandleBase;
    if (n == 0 || n > Sources.size()) return std::wstring();
    return Sources[n - 1];
}

const wchar_t *TypeName(WORD type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return L"error";
    case EVENTLOG_WARNING_TYPE: return L"warning";
    case EVENTLOG_INFORMATION_TYPE: return L"information";
    case EVENTLOG_AUDIT_SUCCESS: return L"audit success";
    case EVENTLOG_AUDIT_FAILURE: return L"audit failure";
    default: return L"event";
    }
}

void AddToEventLogWindow(const EventLogEntry &entry);

HANDLE WINAPI HookRegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
    if (!source || !*source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring name = source;
    Locked locked;
    Sources.push_back(name);
    return (HANDLE)(HandleBase + Sources.size());
}

// An extension that speaks ANSI passes texts of the ANSI code page: taken
// as such, then recorded like the wide ones.
std::wstring FromAnsi(LPCSTR text) {
    int size = text ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) : 0;
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    return wide;
}

HANDLE WINAPI HookRegisterEventSourceA(LPCSTR server, LPCSTR source) {
    std::wstring name = FromAnsi(source);
    return HookRegisterEventSourceW(nullptr, name.c_str());
}

BOOL WINAPI HookDeregisterEventSource(HANDLE handle) {
    if (SourceOf(handle).empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI HookReportEventW(HANDLE handle, WORD type, WORD category, DWORD eventId, PSID sid, WORD stringCount,
                             DWORD dataSize, LPCWSTR *strings, LPVOID data) {
    std::wstring source = SourceOf(handle);
    if (source.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    EventLogEntry entry;
    entry.source = source;
    entry.type = type;
    entry.eventId = eventId;
    for (WORD i = 0; i < stringCount && strings; ++i) {
        if (!strings[i]) continue;
        if (i) entry.text += L" | ";
        entry.text += strings[i];
    }
    {
        Locked locked;
        Host.eventLog.push_back(entry);
    }
    Print(L"event log: %ls %ls 0x%08lX: %ls", entry.source.c_str(), TypeName(type), eventId, entry.text.c_str());
    AddToEventLogWindow(entry);
    return TRUE;
}

BOOL WINAPI HookReportEventA(HANDLE handle, WORD type, WORD category, DWORD eventId, PSID sid, WORD stringCount,
                             DWORD dataSize, LPCSTR *strings, LPVOID data) {
    std::vector<std::wstring> wide;
    for (WORD i = 0; i < stringCount && strings; ++i) wide.push_back(FromAnsi(strings[i]));
    std::vector<LPCWSTR> pointers;
    for (WORD i = 0; i < stringCount && strings; ++i) pointers.push_back(strings[i] ? wide[i].c_str() : nullptr);
    return HookReportEventW(handle, type, category, eventId, sid, stringCount, dataSize,
                            pointers.empty() ? nullptr : pointers.data(), data);
}

struct ImportHook {
    const char *name;
    void *replacement;
};
const ImportHook Hooks[] = {
    {"RegisterEventSourceW", (void *)HookRegisterEventSourceW},
    {"ReportEventW", (void *)HookReportEventW},
    {"RegisterEventSourceA", (void *)HookRegisterEventSourceA},
    {"ReportEventA", (void *)HookReportEventA},
    {"DeregisterEventSource", (void *)HookDeregisterEventSource},
};

bool PatchSlot(void **slot, void *replacement) {
    DWORD old;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

void AddToEventLogWindow(const EventLogEntry &entry) {
    if (!Host.eventLogWindow) return;
    HWND list = GetDlgItem(Host.eventLogWindow, 1);
    std::wstring line = std::wstring(TypeName(entry.type)) + L"  " + entry.source + L"  " + entry.text;
    SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)line.c_str());
}

LRESULT CALLBACK EventLogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        MoveWindow(GetDlgItem(window, 1), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_DESTROY:
        Host.eventLogWindow = nullptr;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// Patches every import of the three calls in the module's import table, by
// name; returns how many slots were patched.
int HookEventLogImports(HMODULE module) {
    BYTE *base = (BYTE *)module;
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)base;
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return 0;
    int patched = 0;
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
        HMODULE from = GetModuleHandleA((const char *)(base + d->Name));
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        IMAGE_THUNK_DATA *names = d->OriginalFirstThunk ? (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk) : nullptr;
        for (int i = 0; slots[i].u1.Function; ++i) {
            for (const ImportHook &hook : Hooks) {
                bool match = false;
                if (names && !IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
                    IMAGE_IMPORT_BY_NAME *byName = (IMAGE_IMPORT_BY_NAME *)(base + names[i].u1.AddressOfData);
                    match = lstrcmpA((const char *)byName->Name, hook.name) == 0;
                } else if (from) {
                    // Bound imports without a name table: compare addresses.
                    match = (void *)slots[i].u1.Function == (void *)GetProcAddress(from, hook.name);
                }
                if (match && PatchSlot((void **)&slots[i].u1.Function, hook.replacement)) ++patched;
            }
        }
    }
    return patched;
}

std::vector<EventLogEntry> RecordedEvents() {
    Locked locked;
    return Host.eventLog;
}

// A plain window listing the recorded entries (Accounts > Event Log).
void ShowEventLogWindow() {
    if (Host.eventLogWindow) {
        SetForegroundWindow(Host.eventLogWindow);
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = EventLogWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"UmHostEventLog";
    RegisterClassW(&wc);
    Host.eventLogWindow = CreateWindowExW(0, wc.lpszClassName, L"Event Log", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                          CW_USEDEFAULT, 640, 300, Host.window, nullptr, instance, nullptr);
    if (!Host.eventLogWindow) return;
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 640, 300,
                                Host.eventLogWindow, (HMENU)1, instance, nullptr);
    SendMessageW(list, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
    for (const EventLogEntry &entry : RecordedEvents()) AddToEventLogWindow(entry);
    ShowWindow(Host.eventLogWindow, SW_SHOW);
}
