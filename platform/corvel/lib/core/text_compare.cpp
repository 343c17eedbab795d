// Comparisons of client texts: ordinal over Unicode, optionally without
// regard to case (simple case folding of every script, not only ASCII) or
// to accents (a precomposed letter equals its base letter).
#include "core/internal.h"

#include <string.h>

namespace {

// A text as UTF-16, on the stack when short.
struct WideText {
    WCHAR local[256];
    // Points at local or at a heap block that this object owns. A memberwise copy would share that
    // pointer, so the functions here pass a WideText by reference or pointer.
    WCHAR *data = local;
    int length = 0;
    ~WideText() {
        if (data != local) HeapFree(GetProcessHeap(), 0, data);
    }
    // Measures, makes room, then converts. With flags 0, malformed UTF-8 is replaced by U+FFFD
    // instead of failing the call.
    bool Assign(const char *text, size_t bytes) {
        length = 0;
        // MultiByteToWideChar treats a zero length as an error, so an empty text is answered
        // before it.
        if (bytes == 0) return true;
        int units = MultiByteToWideChar(CP_UTF8, 0, text, (int)bytes, NULL, 0);
        if (units <= 0 || !Reserve(units)) return false;
        length = MultiByteToWideChar(CP_UTF8, 0, text, (int)bytes, data, units);
        return true;
    }
    // Makes room without keeping the contents: a new block starts unfilled, so callers write the
    // text afterwards.
    bool Reserve(int units) {
        if (units <= (int)(sizeof local / sizeof local[0]) && data == local) return true;
        WCHAR *block = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)units * sizeof(WCHAR));
        if (!block) return false;
        if (data != local) HeapFree(GetProcessHeap(), 0, data);
        data = block;
        return true;
    }
};

// Decomposing U+00E9 gives the letter e followed by U+0301, which falls in the first of these
// ranges.
bool IsCombiningMark(WCHAR c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Decomposes the text and drops the combining marks, in place.
bool RemoveAccents(WideText *text) {
    if (text->length == 0) return true;
    int units = FoldStringW(MAP_COMPOSITE, text->data, text->length, NULL, 0);
    if (units <= 0) return false;
    WideText folded;
    if (!folded.Reserve(units)) return false;
    folded.length = FoldStringW(MAP_COMPOSITE, text->data, text->length, folded.data, units);
    // Decomposed text can be longer than the original, so more room may be needed. Losing the old
    // contents does no harm here, as the loop reads from folded.
    if (!text->Reserve(folded.length)) return false;
    int kept = 0;
    for (int i = 0; i < folded.length; ++i) {
        if (!IsCombiningMark(folded.data[i])) text->data[kept++] = folded.data[i];
    }
    text->length = kept;
    return true;
}

int Ordinal(WideText &a, WideText &b, bool ignoreCase) {
    if (ignoreCase) {
        FoldSecondSmallForms(a.data, a.length);
        FoldSecondSmallForms(b.data, b.length);
    }
    // A text can also be empty here because it held nothing but marks. The empty one sorts first,
    // and the result is a length difference, so callers may rely on its sign only.
    if (a.length == 0 || b.length == 0) return a.length - b.length;
    int result = CompareStringOrdinal(a.data, a.length, b.data, b.length, ignoreCase ? TRUE : FALSE);
    return result == CSTR_EQUAL ? 0 : (result == CSTR_LESS_THAN ? -1 : 1);
}

int CompareBytes(const char *a, size_t aLength, const char *b, size_t bLength) {
    // UTF-8 byte order is code point order.
    size_t shorter = aLength < bLength ? aLength : bLength;
    int result = shorter ? memcmp(a, b, shorter) : 0;
    if (result != 0) return result < 0 ? -1 : 1;
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

bool IsAscii(const char *text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] >= 0x80) return false;
    return true;
}

// Without regard to case, texts of ASCII letters only compare as their
// upper-case forms do: what the UTF-16 comparison gives, without converting.
int CompareAsciiIgnoringCase(const char *a, size_t aLength, const char *b, size_t bLength) {
    size_t shorter = aLength < bLength ? aLength : bLength;
    for (size_t i = 0; i < shorter; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        // Folding to upper case decides where the characters between Z and a sort: b becomes 0x42
        // and comes before the underscore, 0x5F, while as 0x62 it would come after it.
        if (x >= 'a' && x <= 'z') x = (unsigned char)(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = (unsigned char)(y - 'a' + 'A');
        if (x != y) return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

int Compare(const char *a, size_t aLength, const char *b, size_t bLength, WORD options) {
    if (!(options & (CV_COMPARE_IGNORE_CASE | CV_COMPARE_IGNORE_ACCENT))) return CompareBytes(a, aLength, b, bLength);
    if (IsAscii(a, aLength) && IsAscii(b, bLength)) {
        // ASCII holds no accented letters, so ignoring accents alone leaves nothing to fold.
        if (!(options & CV_COMPARE_IGNORE_CASE)) return CompareBytes(a, aLength, b, bLength);
        return CompareAsciiIgnoringCase(a, aLength, b, bLength);
    }
    WideText wideA, wideB;
    // Without memory for the conversion the texts are still ordered, but by their exact bytes, so
    // a and A then differ.
    if (!wideA.Assign(a, aLength) || !wideB.Assign(b, bLength)) return CompareBytes(a, aLength, b, bLength);
    // Accents are removed before Ordinal folds case, so the folding sees the base letters.
    if ((options & CV_COMPARE_IGNORE_ACCENT) && (!RemoveAccents(&wideA) || !RemoveAccents(&wideB)))
        return CompareBytes(a, aLength, b, bLength);
    return Ordinal(wideA, wideB, (options & CV_COMPARE_IGNORE_CASE) != 0);
}

}  // namespace

// Works in place, one unit for one, so the length never changes. The final sigma U+03C2 becomes
// U+03C3, and the two then compare equal without regard to case. A null text is left alone.
void FoldSecondSmallForms(WCHAR *text, int length) {
    // The simple case folding of these letters: second small form, usual one.
    static const WCHAR kForms[][2] = {
        {0x00B5, 0x03BC}, {0x017F, 0x0073}, {0x0345, 0x03B9}, {0x03C2, 0x03C3}, {0x03D0, 0x03B2},
        {0x03D1, 0x03B8}, {0x03D5, 0x03C6}, {0x03D6, 0x03C0}, {0x03F0, 0x03BA}, {0x03F1, 0x03C1},
        {0x03F5, 0x03B5}, {0x1E9B, 0x1E61}, {0x1FBE, 0x03B9},
    };
    for (int i = 0; text && i < length; i++) {
        for (const WCHAR *form : kForms) {
            if (text[i] == form[0]) {
                text[i] = form[1];
                break;
            }
        }
    }
}

CVAPI int CompareNames(const char *a, const char *b, BOOL ignoreCase) {
    const char *left = a ? a : "";
    const char *right = b ? b : "";
    return Compare(left, strlen(left), right, strlen(right), ignoreCase ? CV_COMPARE_IGNORE_CASE : 0);
}

CVAPI int CompareText(const char *a, WORD aLength, const char *b, WORD bLength, WORD options) {
    const char *left = a ? a : "";
    const char *right = b ? b : "";
    // A null text counts as empty, and a zero byte within the given length ends the text there.
    return Compare(left, ClientTextLength(a, aLength), right, ClientTextLength(b, bLength), options);
}
