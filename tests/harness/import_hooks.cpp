#include "import_hooks.h"
#include "utf8_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <map>

namespace harness {
namespace {

struct Fault {
    DWORD error;
    HKEY onlyRoot;
    std::string onlyKeyPart;
};

struct HookState {
    std::vector<EventEntry> events;
    std::vector<UINT> beeps;
    std::vector<HelpCall> help;
    int openSources = 0;
    std::string lastSourceName;
    FileDialogAnswer openAnswer, saveAnswer;
    std::map<std::string, Fault> faults;
};

HookState &State()
{
    static HookState state;
    return state;
}

const Fault *FaultFor(const char *function, HKEY root = nullptr, const char *name = nullptr)
{
    auto found = State().faults.find(function);
    if (found == State().faults.end())
        return nullptr;
    const Fault &fault = found->second;
    if (fault.onlyRoot && fault.onlyRoot != root)
        return nullptr;
    if (!fault.onlyKeyPart.empty() && (!name || !strstr(name, fault.onlyKeyPart.c_str())))
        return nullptr;
    return &fault;
}

/* The real functions, taken from the first slot patched: the harness may hook
 * its own executable, whose calls would otherwise come back to the hooks. */
std::map<std::string, void *> &Originals()
{
    static std::map<std::string, void *> originals;
    return originals;
}

template <typename Function> Function Real(const char *function)
{
    return reinterpret_cast<Function>(Originals()[function]);
}

/* A fake handle: under Wine the real source keeps nothing anyway. */
HANDLE const fakeSourceBase = reinterpret_cast<HANDLE>(0x4D000000);

/* The extension speaks UTF-16 to Windows; the records keep UTF-8, exactly. */
std::string Utf8(const WCHAR *text) { return Utf8FromWide(text); }

HANDLE WINAPI HookRegisterEventSourceW(LPCWSTR server, LPCWSTR source)
{
    if (const Fault *fault = FaultFor("RegisterEventSourceW")) {
        SetLastError(fault->error);
        return nullptr;
    }
    State().lastSourceName = Utf8(source);
    ++State().openSources;
    return fakeSourceBase;
}

BOOL WINAPI HookDeregisterEventSource(HANDLE source)
{
    EXPECT_EQ(fakeSourceBase, source) << "DeregisterEventSource with a handle it never opened";
    if (source != fakeSourceBase)
        return FALSE;
    --State().openSources;
    return TRUE;
}

BOOL WINAPI HookReportEventW(HANDLE source, WORD type, WORD category, DWORD eventId, PSID user, WORD stringCount,
                             DWORD dataSize, LPCWSTR *strings, LPVOID data)
{
    EXPECT_EQ(fakeSourceBase, source) << "ReportEventW on a source that is not open";
    EXPECT_EQ(1, stringCount) << "every entry is one insertion";
    EXPECT_EQ(0u, category);
    EXPECT_EQ(0u, dataSize);
    State().events.push_back({type, eventId, stringCount > 0 && strings ? Utf8(strings[0]) : std::string()});
    return TRUE;
}

BOOL WINAPI HookMessageBeep(UINT type)
{
    State().beeps.push_back(type);
    return TRUE;
}

BOOL WINAPI HookWinHelpW(HWND window, LPCWSTR file, UINT command, ULONG_PTR data)
{
    State().help.push_back({Utf8(file), command, data});
    return TRUE;
}

std::wstring WideOf(const std::string &text) { return WideFromUtf8(text); }

/* The test answers on a record whose texts are UTF-8; what it chose goes
 * back into the wide record, the file offset counted in UTF-16 units. */
BOOL AnswerFileDialog(const FileDialogAnswer &answer, OPENFILENAMEW *record, const char *which)
{
    if (!answer) {
        ADD_FAILURE() << which << " was opened but the test gave no answer";
        return FALSE;
    }
    const std::string title = Utf8(record->lpstrTitle), folder = Utf8(record->lpstrInitialDir);
    std::vector<char> file(4 * record->nMaxFile + 1, '\0');
    const std::string start = Utf8(record->lpstrFile);
    memcpy(file.data(), start.c_str(), std::min(start.size(), file.size() - 1));
    OPENFILENAMEA view = {};
    view.lStructSize = sizeof view;
    view.hwndOwner = record->hwndOwner;
    view.lpstrTitle = record->lpstrTitle ? title.c_str() : nullptr;
    view.lpstrInitialDir = record->lpstrInitialDir ? folder.c_str() : nullptr;
    view.lpstrFile = file.data();
    view.nMaxFile = (DWORD)file.size();
    view.Flags = record->Flags;
    if (!answer(&view))
        return FALSE;
    const std::wstring chosen = WideOf(file.data());
    if (chosen.size() >= record->nMaxFile) {
        ADD_FAILURE() << which << ": the answer does not fit the record";
        return FALSE;
    }
    wcscpy(record->lpstrFile, chosen.c_str());
    record->nFileOffset = (WORD)WideOf(std::string(file.data(), std::min<size_t>(view.nFileOffset, strlen(file.data())))).size();
    return TRUE;
}

BOOL WINAPI HookGetOpenFileNameW(OPENFILENAMEW *record)
{
    return AnswerFileDialog(State().openAnswer, record, "GetOpenFileNameW");
}

BOOL WINAPI HookGetSaveFileNameW(OPENFILENAMEW *record)
{
    return AnswerFileDialog(State().saveAnswer, record, "GetSaveFileNameW");
}

/* Fault hooks: fail when asked, else the real call. */
LONG WINAPI HookRegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                                REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                LPDWORD disposition)
{
    if (const Fault *fault = FaultFor("RegCreateKeyExW", root, Utf8(subKey).c_str()))
        return (LONG)fault->error;
    return Real<decltype(&RegCreateKeyExW)>("RegCreateKeyExW")(root, subKey, reserved, className, options, access, security, result, disposition);
}

LONG WINAPI HookRegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (const Fault *fault = FaultFor("RegQueryValueExW", nullptr, Utf8(name).c_str()))
        return (LONG)fault->error;
    return Real<decltype(&RegQueryValueExW)>("RegQueryValueExW")(key, name, reserved, type, data, size);
}

LONG WINAPI HookRegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    if (const Fault *fault = FaultFor("RegSetValueExW", nullptr, Utf8(name).c_str()))
        return (LONG)fault->error;
    return Real<decltype(&RegSetValueExW)>("RegSetValueExW")(key, name, reserved, type, data, size);
}

HMENU WINAPI HookLoadMenuA(HINSTANCE module, LPCSTR name)
{
    if (const Fault *fault = FaultFor("LoadMenuA")) {
        SetLastError(fault->error);
        return nullptr;
    }
    return Real<decltype(&LoadMenuA)>("LoadMenuA")(module, name);
}

HMENU WINAPI HookLoadMenuW(HINSTANCE module, LPCWSTR name)
{
    if (const Fault *fault = FaultFor("LoadMenuW")) {
        SetLastError(fault->error);
        return nullptr;
    }
    return Real<decltype(&LoadMenuW)>("LoadMenuW")(module, name);
}

HMODULE WINAPI HookLoadLibraryA(LPCSTR name)
{
    if (const Fault *fault = FaultFor("LoadLibraryA")) {
        SetLastError(fault->error);
        return nullptr;
    }
    return Real<decltype(&LoadLibraryA)>("LoadLibraryA")(name);
}

HMODULE WINAPI HookLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags)
{
    if (const Fault *fault = FaultFor("LoadLibraryExA")) {
        SetLastError(fault->error);
        return nullptr;
    }
    return Real<decltype(&LoadLibraryExA)>("LoadLibraryExA")(name, file, flags);
}

struct Hook {
    const char *function;
    void *replacement;
};

const Hook hooks[] = {
    {"RegisterEventSourceW", reinterpret_cast<void *>(&HookRegisterEventSourceW)},
    {"DeregisterEventSource", reinterpret_cast<void *>(&HookDeregisterEventSource)},
    {"ReportEventW", reinterpret_cast<void *>(&HookReportEventW)},
    {"MessageBeep", reinterpret_cast<void *>(&HookMessageBeep)},
    {"WinHelpW", reinterpret_cast<void *>(&HookWinHelpW)},
    {"GetOpenFileNameW", reinterpret_cast<void *>(&HookGetOpenFileNameW)},
    {"GetSaveFileNameW", reinterpret_cast<void *>(&HookGetSaveFileNameW)},
    {"RegCreateKeyExW", reinterpret_cast<void *>(&HookRegCreateKeyExW)},
    {"RegQueryValueExW", reinterpret_cast<void *>(&HookRegQueryValueExW)},
    {"RegSetValueExW", reinterpret_cast<void *>(&HookRegSetValueExW)},
    {"LoadMenuA", reinterpret_cast<void *>(&HookLoadMenuA)},
    {"LoadMenuW", reinterpret_cast<void *>(&HookLoadMenuW)},
    {"LoadLibraryA", reinterpret_cast<void *>(&HookLoadLibraryA)},
    {"LoadLibraryExA", reinterpret_cast<void *>(&HookLoadLibraryExA)},
};

void *ReplacementFor(const char *function)
{
    for (const Hook &hook : hooks)
        if (strcmp(hook.function, function) == 0)
            return hook.replacement;
    return nullptr;
}

void PatchSlot(const char *function, void **slot, void *replacement)
{
    if (*slot == replacement)
        return;
    if (!Originals()[function])
        Originals()[function] = *slot;
    DWORD previous;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) {
        *slot = replacement;
        VirtualProtect(slot, sizeof *slot, previous, &previous);
    }
}

} // namespace

void InstallImportHooks(HMODULE module)
{
    BYTE *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return;
    for (auto *import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress); import->Name;
         ++import) {
        if (import->OriginalFirstThunk == 0)
            continue; /* without the name table the functions cannot be told apart */
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            const char *function = reinterpret_cast<const char *>(byName->Name);
            if (void *replacement = ReplacementFor(function))
                PatchSlot(function, reinterpret_cast<void **>(&slots->u1.Function), replacement);
        }
    }
}

void ResetImportHooks()
{
    State() = HookState();
}

const std::vector<EventEntry> &RecordedEvents() { return State().events; }
bool EventLogged(const std::string &text)
{
    for (const EventEntry &entry : State().events)
        if (entry.text == text)
            return true;
    return false;
}
const std::vector<UINT> &RecordedBeeps() { return State().beeps; }
const std::vector<HelpCall> &RecordedHelp() { return State().help; }
int OpenEventSourceCount() { return State().openSources; }
std::string LastEventSourceName() { return State().lastSourceName; }
void AnswerOpenFileName(FileDialogAnswer answer) { State().openAnswer = std::move(answer); }
void AnswerSaveFileName(FileDialogAnswer answer) { State().saveAnswer = std::move(answer); }

void FailImport(const char *function, DWORD error, HKEY onlyRoot, const char *onlyKeyPart)
{
    EXPECT_NE(nullptr, ReplacementFor(function)) << function << " has no fault hook";
    State().faults[function] = {error, onlyRoot, onlyKeyPart ? onlyKeyPart : ""};
}

} // namespace harness
