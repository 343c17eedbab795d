// umhost.exe: the User Manager host stand-in. Loads the extensions named under
// UMAddOns (or --extension), shows the account lists of the focus computer and
// the extensions' menus, or runs a script and prints its transcript.
#include "host.h"
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

HostState Host;

namespace {

const wchar_t *const Usage[] = {
    L"usage: umhost [--script FILE] [--extension PATH]... [--version N] [--no-read-settings]",
    L"              [--no-answer MESSAGE[,MESSAGE...]] [--timeout SECONDS]",
};

bool ParseNoAnswer(const std::wstring &list, unsigned &bits) {
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(L',', start);
        std::wstring item = list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        unsigned bit = NoAnswerBit(item);
        if (!bit) return false;
        bits |= bit;
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return true;
}

} // namespace

int main() {
    // Lines end in "\n" alone, as the transcript's readers expect.
    _setmode(_fileno(stdout), _O_BINARY);
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring script;
    unsigned timeout = 60;
    for (int i = 1; argv && i < argc; ++i) {
        std::wstring arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == L"--script" && hasValue && argv[i + 1][0]) script = argv[++i];
        else if (arg == L"--extension" && hasValue) Host.extensionPaths.push_back(argv[++i]);
        else if (arg == L"--version" && hasValue && IsDigits(argv[i + 1]))
            Host.options.version = (DWORD)_wtoi(argv[++i]);
        else if (arg == L"--no-read-settings") Host.options.readSettings = false;
        else if (arg == L"--no-answer" && hasValue && ParseNoAnswer(argv[i + 1], Host.options.noAnswer)) ++i;
        else if (arg == L"--timeout" && hasValue && _wtoi(argv[i + 1]) > 0 && _wtoi(argv[i + 1]) <= 86400)
            timeout = _wtoi(argv[++i]);
        else {
            for (const wchar_t *line : Usage) Print(L"%ls", line);
            LocalFree(argv);
            return 2;
        }
    }
    LocalFree(argv);

    Host.scriptMode = !script.empty();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!CreateHostWindow(instance, !Host.scriptMode)) {
        Print(L"error: the host window cannot be created (error %lu)", GetLastError());
        return 2;
    }
    int status = 0;
    if (Host.scriptMode) {
        InstallDialogDriver();
        SetFocusTo(L"", L"");
        status = RunScript(script, timeout);
        RemoveDialogDriver();
        DestroyWindow(Host.window);
    } else {
        LoadExtensions();
        SetFocusTo(L"", L"");
        RunMessageLoop();
    }
    return status;
}
