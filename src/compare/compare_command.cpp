#include "compare/compare_command.h"

#include <string.h>
#include <wchar.h>

#include <lm.h>

#include "compare/account_comparison.h"
#include "compare/report_csv.h"
#include "dialogs/dialog_support.h"

namespace {

typedef NET_API_STATUS(WINAPI *GetDcNameCall)(LPCWSTR, LPCWSTR, LPBYTE *);

/* The text of option name ("/domain:") in the command line, quotes removed. */
bool OptionValue(const WCHAR *commandLine, const WCHAR *name, WCHAR *value, size_t capacity)
{
    value[0] = 0;
    size_t nameLength = wcslen(name);
    for (const WCHAR *p = commandLine; p && *p;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        bool quoted = *p == L'"';
        if (quoted)
            ++p;
        const WCHAR *start = p;
        while (*p && (quoted ? *p != L'"' : (*p != L' ' && *p != L'\t')))
            ++p;
        size_t length = (size_t)(p - start);
        if (*p == L'"')
            ++p;
        if (length >= nameLength && _wcsnicmp(start, name, nameLength) == 0) {
            size_t valueLength = length - nameLength;
            if (valueLength >= capacity)
                return false;
            wmemcpy(value, start + nameLength, valueLength);
            value[valueLength] = 0;
            /* A quoted value: /out:"C:\a b.csv" */
            if (valueLength >= 2 && value[0] == L'"') {
                wmemmove(value, value + 1, valueLength - 1);
                value[valueLength - 2] = 0;
            }
            return value[0] != 0;
        }
    }
    return false;
}

/* The primary controller of the domain, as Windows names it; a name that
 * is no domain is taken as the computer itself. */
void DomainController(const WCHAR *domain, WCHAR *server, size_t capacity)
{
    HMODULE netapi = GetModuleHandleW(L"netapi32.dll");
    GetDcNameCall getDcName = netapi ? (GetDcNameCall)(void *)GetProcAddress(netapi, "NetGetDCName") : nullptr;
    LPBYTE name = nullptr;
    if (getDcName && getDcName(nullptr, domain, &name) == NERR_Success && name) {
        wcsncpy(server, reinterpret_cast<const WCHAR *>(name), capacity - 1);
        server[capacity - 1] = 0;
        NetApiBufferFree(name);
        return;
    }
    server[0] = 0;
    if (domain[0] == L'\\')
        wcsncat(server, domain, capacity - 1);
    else if (wcslen(domain) + 3 <= capacity)
        swprintf(server, capacity, L"\\\\%ls", domain);
}

} // namespace

int RunCompareCommand(const WCHAR *commandLine)
{
    WCHAR domain[260], out[MAX_PATH], server[257];
    if (!OptionValue(commandLine, L"/domain:", domain, 260) || !OptionValue(commandLine, L"/out:", out, MAX_PATH))
        return ExitFailed;
    CompareRequest request = {};
    DomainController(domain, request.ntServer, sizeof request.ntServer / sizeof(WCHAR));
    if (OptionValue(commandLine, L"/server:", server, 257) &&
        !WideToClientText(server, request.directoryServer, sizeof request.directoryServer))
        return ExitFailed;
    CompareReport report;
    CompareAccounts(request, report, nullptr, nullptr);
    if (!WriteReportCsv(report, request.ntServer, out) || report.status != CompareDone)
        return ExitFailed;
    return report.differences.empty() ? ExitNothingDiffers : ExitSomethingDiffers;
}

/* rundll32's entry (on NT it takes the wide one): the comparison's exit
 * status becomes the process's, so a scheduled task sees what it found. */
extern "C" void CALLBACK CompareAccountsW(HWND, HINSTANCE, LPWSTR commandLine, int)
{
    ExitProcess((UINT)RunCompareCommand(commandLine));
}
