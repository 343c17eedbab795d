// Numbered texts from a module's string table (UTF-16 in the resource,
// handed out in the client character set) or from the library's own texts.
#include "core/internal.h"

#include <string.h>

namespace {

// The text of number as UTF-16 in the module's string table, read in place.
int FindModuleString(HMODULE module, WORD number, const WCHAR **text) {
    *text = nullptr;
    // With no buffer LoadStringW hands out the resource itself, whatever its length.
    int length = LoadStringW(module, number, (LPWSTR)(void *)text, 0);
    if (length <= 0 && number > CV_STATUS_MASK) length = LoadStringW(module, number & CV_STATUS_MASK, (LPWSTR)(void *)text, 0);
    return length > 0 && *text ? length : 0;
}

// The client-set text of number in a heap block (terminated), or NULL.
char *LoadWholeText(HMODULE module, WORD number, size_t *length) {
    *length = 0;
    if (!module) {
        const char *text = FindStatusText(number);
        if (!text) return nullptr;
        *length = strlen(text);
        char *copy = (char *)HeapAlloc(GetProcessHeap(), 0, *length + 1);
        if (copy) memcpy(copy, text, *length + 1);
        return copy;
    }
    const WCHAR *wide;
    int units = FindModuleString(module, number, &wide);
    if (units == 0) return nullptr;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, NULL, 0, NULL, NULL);
    char *text = bytes > 0 ? (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)bytes + 1) : nullptr;
    if (!text) return nullptr;
    WideCharToMultiByte(CP_UTF8, 0, wide, units, text, bytes, NULL, NULL);
    text[bytes] = 0;
    *length = (size_t)bytes;
    return text;
}

}  // namespace

CVAPI WORD LoadMessageText(HMODULE module, WORD number, char *buffer, WORD capacity) {
    if (!buffer || capacity == 0) return 0;
    buffer[0] = 0;
    if (!module) return CopyTextBounded(buffer, capacity, FindStatusText(number), (size_t)-1);
    const WCHAR *wide;
    int units = FindModuleString(module, number, &wide);
    if (units == 0) return 0;
    return WideToUtf8(wide, units, buffer, capacity);
}

CVAPI WORD LoadStringSegment(HMODULE module, WORD number, WORD segment, WORD reserved, char *out, WORD capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    if (segment == 0) return 0;
    size_t length;
    char *text = LoadWholeText(module, number, &length);
    if (!text) return 0;
    // Segments are numbered from 1 and separated by "|".
    const char *begin = text, *end = text + length;
    for (WORD n = 1; n < segment && begin; ++n) {
        const char *bar = (const char *)memchr(begin, '|', (size_t)(end - begin));
        begin = bar ? bar + 1 : nullptr;
    }
    WORD written = 0;
    if (begin) {
        const char *bar = (const char *)memchr(begin, '|', (size_t)(end - begin));
        written = CopyTextBounded(out, capacity, begin, (size_t)((bar ? bar : end) - begin));
    }
    HeapFree(GetProcessHeap(), 0, text);
    return written;
}
