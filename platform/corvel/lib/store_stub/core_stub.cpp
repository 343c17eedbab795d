// TEMPORARY: minimal core family so the store builds before the core lands.
// Delete this file once lib/core/ is merged.
#include "corvel/core.h"
#include <stdio.h>
#include <string.h>
#include <stdlib.h>

// Gives the library a small client core: settings from an ini file, memory blocks behind handles,
// and helpers for names. InitializeClient fills g_ini, which the settings functions use
// afterwards, so it has to run first; until then ReadIniText yields empty text. Allocations share
// the countdown in g_failAt, which can make one chosen AllocMemory call fail.
static char g_ini[MAX_PATH];
static LONG g_failAt;
static LONG g_initCount;

CVAPI CVSTATUS InitializeClient(void) {
    DWORD n = GetEnvironmentVariableA("CORVEL_INI", g_ini, sizeof g_ini);
    // On success n is the length without the terminator; when the path does not fit, n is the size
    // needed, which the second test catches.
    if (n == 0 || n >= sizeof g_ini) return CVERR_NO_SETTINGS;
    if (GetFileAttributesA(g_ini) == INVALID_FILE_ATTRIBUTES) return CVERR_NO_SETTINGS;
    char e[32];
    if (GetEnvironmentVariableA("CORVEL_FAIL_ALLOCATION", e, sizeof e)) g_failAt = atoi(e);
    InterlockedIncrement(&g_initCount);
    return 0;
}
CVAPI void TerminateClient(void) { InterlockedDecrement(&g_initCount); }

struct Block { DWORD size; LONG locks; };
CVAPI CVSTATUS AllocMemory(WORD, DWORD size, CVHANDLE *handle) {
    *handle = 0;
    // At 3, two calls succeed and the third fails; the counter then rests at 0, which turns the
    // failure off.
    if (g_failAt > 0 && InterlockedDecrement(&g_failAt) == 0) return CVERR_NO_MEMORY;
    Block *b = (Block *)calloc(1, sizeof(Block) + size + 8);
    if (!b) return CVERR_NO_MEMORY;
    b->size = size;
    *handle = (CVHANDLE)(UINT_PTR)b;
    return 0;
}
// The caller's bytes begin just after the Block header, hence b + 1.
CVAPI void *LockMemory(CVHANDLE h) { if (!h) return NULL; Block *b = (Block *)(UINT_PTR)h; b->locks++; return b + 1; }
CVAPI BOOL UnlockMemory(CVHANDLE h) { if (!h) return FALSE; ((Block *)(UINT_PTR)h)->locks--; return TRUE; }
CVAPI void FreeMemory(CVHANDLE h) { if (h) free((Block *)(UINT_PTR)h); }
CVAPI DWORD MemorySize(CVHANDLE h) { return h ? ((Block *)(UINT_PTR)h)->size : 0; }
CVAPI void SetAllocationFailure(DWORD n) { g_failAt = (LONG)n; }

CVAPI WORD ReadIniText(const char *name, char *out, WORD capacity) {
    if (capacity) out[0] = 0;
    if (!g_ini[0] || !capacity) return 0;
    return (WORD)GetPrivateProfileStringA("Corvel", name, "", out, capacity, g_ini);
}
CVAPI long ReadIniNumber(const char *name) { char b[32]; if (!ReadIniText(name, b, sizeof b)) return 0; return atol(b); }
CVAPI CVSTATUS WriteIniText(const char *name, const char *value) {
    // A NULL value makes Windows delete the key, so storing empty text removes the entry.
    return WritePrivateProfileStringA("Corvel", name, value && *value ? value : NULL, g_ini) ? 0 : CVERR_INI_WRITE;
}
CVAPI WORD GetDataDirectory(char *out, WORD capacity) {
    WORD n = ReadIniText("Directory", out, capacity);
    while (n && (out[n - 1] == '\\')) out[--n] = 0;
    return n;
}
CVAPI int CompareNames(const char *a, const char *b, BOOL ignoreCase) {
    if (!ignoreCase) return strcmp(a, b);
    wchar_t wa[600], wb[600];
    MultiByteToWideChar(CP_UTF8, 0, a, -1, wa, 600); MultiByteToWideChar(CP_UTF8, 0, b, -1, wb, 600);
    // CompareStringW answers 1, 2 or 3; taking 2 away gives the signs strcmp uses.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wa, -1, wb, -1) - 2;
}
CVAPI CVSTATUS AbbreviateName(DWORD, const char *, const char *name, char *out, WORD capacity, WORD *outLength) {
    char buf[1024]; size_t o = 0; const char *p = name;
    while (*p && o + 1 < sizeof buf) {
        const char *eq = strchr(p, '='), *sl = strchr(p, '/');
        // Drops a label of at most two characters if its = comes before the next slash:
        // "CN=Srv1/O=Acme" becomes "Srv1/Acme".
        if (eq && (!sl || eq < sl) && eq - p <= 2) p = eq + 1;
        while (*p && *p != '/' && o + 1 < sizeof buf) buf[o++] = *p++;
        if (*p == '/') buf[o++] = *p++;
    }
    buf[o] = 0;
    if (o >= capacity) { if (capacity) out[0] = 0; return CVERR_BUFFER_TOO_SMALL; }
    memcpy(out, buf, o + 1);
    if (outLength) *outLength = (WORD)o;
    return 0;
}
CVAPI DWORD RandomNumber(void) { return (DWORD)rand(); }
CVAPI WORD LoadMessageText(HMODULE, WORD number, char *buffer, WORD capacity) {
    return (WORD)snprintf(buffer, capacity, "status %u", number & CV_STATUS_MASK);
}
