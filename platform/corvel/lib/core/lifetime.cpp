// The client's lifetime (counted initialisation), language resource files
// and worker threads.
#include "core/internal.h"

#include <shlwapi.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Held across all of InitializeClient and TerminateClient, so checking the settings and changing
// the count are one step. IsClientInitialized reads the count without this lock, which is why
// changes to it are interlocked.
SRWLOCK g_lifetimeLock = SRWLOCK_INIT;
LONG g_initializeCount = 0;

bool FileExists(const WCHAR *path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads the test setting CORVEL_FAIL_ALLOCATION; a value restarts the count.
void ApplyAllocationFailureSetting() {
    char text[16];
    DWORD length = GetEnvironmentVariableA("CORVEL_FAIL_ALLOCATION", text, sizeof text);
    // The call returns 0 for an unset variable and the size it needs when the buffer is too small,
    // so at most 15 characters are accepted.
    if (length == 0 || length >= sizeof text) return;
    char *end;
    unsigned long n = strtoul(text, &end, 10);
    // Text after the digits makes the value ignored. With "5" the fifth AllocMemory from here
    // fails; "0" switches the countdown off.
    if (*end == 0) SetAllocationFailure((DWORD)n);
}

// A language name is a tag such as "de" or "pt-BR": it must never lead out
// of the module's folder.
bool IsLanguageName(const char *name) {
    if (!*name) return false;
    for (const char *p = name; *p; ++p) {
        // Dots, slashes, backslashes and colons are not in the set, so "..\x" and "C:" are
        // refused.
        bool allowed = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                       *p == '_';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

HMODULE CorvelModule(void) {
    static HMODULE module = NULL;
    if (!module) {
        HMODULE found = NULL;
        // An address inside the module finds it whatever its file is called. The reference count
        // stays as it is, so no FreeLibrary is owed.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (LPCWSTR)(void *)&CorvelModule, &found);
        module = found;
    }
    return module;
}

BOOL IsClientInitialized(void) {
    // Exchanging 0 for 0 never changes the count; it serves as an atomic read.
    return InterlockedCompareExchange(&g_initializeCount, 0, 0) > 0;
}

CVAPI CVSTATUS InitializeClient(void) {
    ExclusiveLock lock(&g_lifetimeLock);
    WCHAR directory[MAX_PATH];
    // A failure leaves the count alone, so it must not be paired with a TerminateClient.
    if (CVSTATUS s = CheckClientSettings(directory, MAX_PATH)) return s;
    ApplyAllocationFailureSetting();
    InterlockedIncrement(&g_initializeCount);
    return CVERR_NOERROR;
}

CVAPI void TerminateClient(void) {
    ExclusiveLock lock(&g_lifetimeLock);
    // Surplus calls stop at 0. After two initialisations only the second call closes the spare
    // database.
    if (g_initializeCount > 0 && InterlockedDecrement(&g_initializeCount) == 0) CloseSpareDatabase();
}

CVAPI CVSTATUS FindLanguageResourceModule(const char *modulePath, char *out, WORD capacity, WORD options) {
    if (out && capacity) out[0] = 0;
    if (!modulePath || !out || capacity == 0 || options != 1) return CVERR_INVALID_ARGUMENT;
    char language[64];
    if (ReadIniText("Language", language, sizeof language) == 0 || !IsLanguageName(language))
        return CVERR_FILE_NOT_FOUND;
    WCHAR module[MAX_PATH], languageWide[64], candidate[MAX_PATH];
    if (!Utf8ToWide(modulePath, -1, module, MAX_PATH) || !Utf8ToWide(language, -1, languageWide, 64))
        return CVERR_FILE_NOT_FOUND;
    // <module folder>\<language>\<module file name>.mui
    const WCHAR *fileName = PathFindFileNameW(module);
    if (!*fileName) return CVERR_FILE_NOT_FOUND;
    lstrcpynW(candidate, module, MAX_PATH);
    PathRemoveFileSpecW(candidate);
    // Measured first because lstrcatW checks no bounds. "C:\app", "de" and "app.dll" need
    // 6+1+2+1+7+4 = 21 characters, terminator not counted.
    int needed = lstrlenW(candidate) + 1 + lstrlenW(languageWide) + 1 + lstrlenW(fileName) + 4;
    if (needed >= MAX_PATH) return CVERR_FILE_NOT_FOUND;
    // A bare file name leaves no folder, and the candidate stays relative.
    if (candidate[0]) lstrcatW(candidate, L"\\");
    lstrcatW(candidate, languageWide);
    lstrcatW(candidate, L"\\");
    lstrcatW(candidate, fileName);
    lstrcatW(candidate, L".mui");
    if (!FileExists(candidate)) return CVERR_FILE_NOT_FOUND;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, candidate, -1, NULL, 0, NULL, NULL);
    // The count includes the terminator, so bytes equal to capacity still fits; otherwise out
    // stays empty.
    if (bytes <= 0 || bytes > capacity) return CVERR_BUFFER_TOO_SMALL;
    WideToUtf8(candidate, -1, out, capacity);
    return CVERR_NOERROR;
}

CVAPI CVSTATUS StartThread(CVTHREADPROC routine, DWORD stackSize, void *argument, DWORD flags) {
    if (!routine) return CVERR_INVALID_ARGUMENT;
    // The size is the stack's reservation, as a thread of a large worker
    // needs the address space rather than committed pages.
    HANDLE thread = CreateThread(NULL, stackSize, (LPTHREAD_START_ROUTINE)routine, argument,
                                 stackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, NULL);
    if (!thread) return CVERR_THREAD;
    // Closing the handle does not end the thread.
    CloseHandle(thread);
    return CVERR_NOERROR;
}
