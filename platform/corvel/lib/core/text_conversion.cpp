// The client character set (UTF-8) and its conversions to the Windows ANSI
// code page, always through UTF-16 so that any code page works.
#include "core/internal.h"

#include <string.h>

namespace {

struct ClientCharSet {
    char name[8];
    UINT codePage;
};
const ClientCharSet kClientCharSet = {"UTF-8", CP_UTF8};

// Bytes of the well-formed UTF-8 sequence at text (at most remaining), or 1
// for a byte that does not start one.
WORD Utf8SequenceLength(const unsigned char *text, size_t remaining) {
    if (remaining == 0) return 0;
    unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    WORD length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 1;
    }
    if (remaining < length) return 1;
    if (text[1] < low || text[1] > high) return 1;
    for (WORD i = 2; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 1;
    }
    return length;
}

// A UTF-16 buffer on the stack for short texts, on the heap for long ones.
struct WideBuffer {
    WCHAR local[512];
    WCHAR *data = local;
    int capacity = 512;
    bool Reserve(int needed) {
        if (needed <= capacity) return true;
        WCHAR *block = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)needed * sizeof(WCHAR));
        if (!block) return false;
        data = block;
        capacity = needed;
        return true;
    }
    ~WideBuffer() {
        if (data != local) HeapFree(GetProcessHeap(), 0, data);
    }
};

// source (length bytes in codePage) to UTF-16 in buffer; returns units.
int ToWide(UINT codePage, const char *source, size_t length, WideBuffer *buffer) {
    if (length == 0) return 0;
    int units = MultiByteToWideChar(codePage, 0, source, (int)length, NULL, 0);
    if (units <= 0 || !buffer->Reserve(units)) return 0;
    return MultiByteToWideChar(codePage, 0, source, (int)length, buffer->data, units);
}

// UTF-16 units to codePage into dest, whole characters only, at most
// capacity - 1 bytes, terminated. Returns the bytes written.
WORD FromWide(UINT codePage, const WCHAR *wide, int units, char *dest, WORD capacity) {
    int room = capacity - 1;
    int whole = units > 0 ? WideCharToMultiByte(codePage, 0, wide, units, NULL, 0, NULL, NULL) : 0;
    if (whole <= room) {
        if (whole > 0) WideCharToMultiByte(codePage, 0, wide, units, dest, whole, NULL, NULL);
        dest[whole] = 0;
        return (WORD)whole;
    }
    // Too long: take one character (a surrogate pair stays together) at a
    // time until the next one would not fit.
    int written = 0;
    for (int i = 0; i < units;) {
        int step = (IS_HIGH_SURROGATE(wide[i]) && i + 1 < units && IS_LOW_SURROGATE(wide[i + 1])) ? 2 : 1;
        char bytes[16];
        int n = WideCharToMultiByte(codePage, 0, wide + i, step, bytes, sizeof bytes, NULL, NULL);
        if (n <= 0 || written + n > room) break;
        memcpy(dest + written, bytes, (size_t)n);
        written += n;
        i += step;
    }
    dest[written] = 0;
    return (WORD)written;
}

WORD Convert(UINT fromPage, UINT toPage, const char *source, WORD sourceLength, char *dest, WORD capacity) {
    if (!dest || capacity == 0) return 0;
    dest[0] = 0;
    if (!source) return 0;
    WideBuffer wide;
    int units = ToWide(fromPage, source, ClientTextLength(source, sourceLength), &wide);
    return FromWide(toPage, wide.data, units, dest, capacity);
}

}  // namespace

size_t ClientTextLength(const char *text, WORD length) {
    if (!text) return 0;
    if (length == CV_TEXT_TERMINATED) return strlen(text);
    const void *zero = memchr(text, 0, length);
    return zero ? (size_t)((const char *)zero - text) : length;
}

void TrimBlanks(const char **begin, const char **end) {
    while (*begin < *end && IsBlankByte(**begin)) ++*begin;
    while (*end > *begin && IsBlankByte((*end)[-1])) --*end;
}

WORD CopyTextBounded(char *dest, WORD capacity, const char *source, size_t length) {
    if (!dest || capacity == 0) return 0;
    if (!source) {
        dest[0] = 0;
        return 0;
    }
    if (length == (size_t)-1) length = strlen(source);
    const unsigned char *text = (const unsigned char *)source;
    size_t taken = 0;
    while (taken < length) {
        WORD step = Utf8SequenceLength(text + taken, length - taken);
        if (taken + step > (size_t)(capacity - 1)) break;
        taken += step;
    }
    memmove(dest, source, taken);
    dest[taken] = 0;
    return (WORD)taken;
}

BOOL Utf8ToWide(const char *text, int length, WCHAR *out, int capacity) {
    if (!out || capacity <= 0) return FALSE;
    out[0] = 0;
    if (!text) return FALSE;
    if (length < 0) length = (int)strlen(text);
    if (length == 0) return TRUE;
    // Bytes that are not UTF-8 fail instead of becoming U+FFFD: a path or
    // name changed on the way would name another file.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, NULL, 0);
    if (units <= 0 || units >= capacity) return FALSE;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, out, units);
    out[units] = 0;
    return TRUE;
}

WORD WideToUtf8(const WCHAR *text, int units, char *out, WORD capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    if (!text) return 0;
    return FromWide(CP_UTF8, text, units < 0 ? lstrlenW(text) : units, out, capacity);
}

CVAPI WORD ConvertToNativeText(const char *source, WORD sourceLength, char *dest, WORD capacity) {
    return Convert(CP_UTF8, CP_ACP, source, sourceLength, dest, capacity);
}

CVAPI WORD ConvertFromNativeText(const char *source, WORD sourceLength, char *dest, WORD capacity) {
    return Convert(CP_ACP, CP_UTF8, source, sourceLength, dest, capacity);
}

CVAPI CVCHARSET GetClientCharSet(void) {
    return &kClientCharSet;
}

CVAPI WORD NextCharacter(CVCHARSET charSet, const char *text, WORD remaining) {
    // The client set is always UTF-8; charSet only names it.
    if (!text) return 0;
    return Utf8SequenceLength((const unsigned char *)text, remaining);
}
