// Text transfer between controls, which are spoken to in UTF-16, and the
// extension's buffers in the client character set (UTF-8). The two meet
// directly: no Windows code page stands between them, so no character is
// ever replaced on the way.
#include "dialogs/dialog_support.h"

#include <string.h>

#include <corvel.h>

#include "core/records.h"

namespace {

const DWORD kLargestBlock = 65406;
const int kFixedUnits = 384;
const size_t kComparedCharacters = 127;

// A UTF-16 buffer: the fixed stack part when it is enough (or when no block
// can be had), else a client memory block. Wiped and freed when it goes out
// of scope: passwords pass through here on their way to a scrambled field,
// and no clear copy may stay behind on the stack or in a freed block.
struct WideBuffer {
    WCHAR fixed[kFixedUnits];
    CVHANDLE block;
    WCHAR *data;
    int capacity; // units

    explicit WideBuffer(DWORD wantedUnits) : block(0), data(fixed), capacity(kFixedUnits) {
        fixed[0] = L'\0';
        if (wantedUnits <= static_cast<DWORD>(kFixedUnits))
            return;
        DWORD bytes = wantedUnits * sizeof(WCHAR);
        if (bytes > kLargestBlock)
            bytes = kLargestBlock;
        if (AllocMemory(RECORD_MEMORY_TYPE, bytes, &block) != 0 || block == 0) {
            block = 0;
            return;
        }
        WCHAR *locked = static_cast<WCHAR *>(LockMemory(block));
        if (locked == NULL) {
            FreeMemory(block);
            block = 0;
            return;
        }
        data = locked;
        data[0] = L'\0';
        capacity = static_cast<int>(bytes / sizeof(WCHAR));
    }
    ~WideBuffer() {
        SecureZeroMemory(data, static_cast<size_t>(capacity) * sizeof(WCHAR));
        if (block != 0) {
            UnlockMemory(block);
            FreeMemory(block);
        }
    }
    WideBuffer(const WideBuffer &) = delete;
    WideBuffer &operator=(const WideBuffer &) = delete;
};

// Units of the one character at wide[at] (a surrogate pair stays together).
int CharacterUnits(const WCHAR *wide, int at, int units) {
    return IS_HIGH_SURROGATE(wide[at]) && at + 1 < units && IS_LOW_SURROGATE(wide[at + 1]) ? 2 : 1;
}

// Bytes the UTF-8 character starting at text takes by its first byte; a
// byte that starts none counts 1.
size_t CharacterBytes(const unsigned char *text) {
    unsigned char lead = text[0];
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Puts whole characters of wide (units long) into dest, at most capacity
// bytes, and returns the bytes written; no terminator is written. A unit
// that is no character (a lone surrogate) ends the text there.
WORD PutWholeCharacters(const WCHAR *wide, int units, char *dest, WORD capacity) {
    if (units <= 0 || capacity == 0)
        return 0;
    int whole = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, NULL, 0, NULL, NULL);
    if (whole > 0 && whole <= capacity)
        return static_cast<WORD>(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, dest,
                                                     whole, NULL, NULL));
    int written = 0;
    for (int at = 0; at < units;) {
        int step = CharacterUnits(wide, at, units);
        char bytes[8];
        int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide + at, step, bytes, sizeof bytes, NULL,
                                    NULL);
        if (n <= 0 || written + n > capacity)
            break;
        memcpy(dest + written, bytes, static_cast<size_t>(n));
        written += n;
        at += step;
    }
    return static_cast<WORD>(written);
}

// Converts the client text into buffer, terminated; when the buffer is the
// fixed one because no block could be had, only the whole characters that
// fit are taken. Returns false for a text that is not well-formed.
bool ToWide(const char *text, WideBuffer &buffer) {
    buffer.data[0] = L'\0';
    if (text == NULL || text[0] == '\0')
        return true;
    size_t length = strlen(text);
    int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), NULL, 0);
    if (needed <= 0)
        return false;
    if (needed < buffer.capacity) {
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), buffer.data, needed);
        buffer.data[needed] = L'\0';
        return true;
    }
    int written = 0;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    for (size_t at = 0; at < length;) {
        size_t step = CharacterBytes(bytes + at);
        if (step > length - at)
            break;
        WCHAR units[2];
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text + at, static_cast<int>(step), units, 2);
        if (n <= 0 || written + n > buffer.capacity - 1)
            break;
        memcpy(buffer.data + written, units, static_cast<size_t>(n) * sizeof(WCHAR));
        written += n;
        at += step;
    }
    buffer.data[written] = L'\0';
    return true;
}

// Units a text of capacity client bytes can need: at most one per byte.
DWORD UnitsFor(DWORD bytes) {
    return bytes + 1;
}

UINT ListMessage(BOOL combo, UINT comboMessage, UINT listMessage) {
    return combo ? comboMessage : listMessage;
}

// Reads the entry at index of a list or combo box into buffer; false when
// there is none or it cannot be had whole.
bool ReadEntry(HWND dialog, int controlId, int index, BOOL combo, WideBuffer &buffer, int *units) {
    // LB_GETTEXT and CB_GETLBTEXT take no capacity: an entry longer than
    // the buffer would overrun it, so such an entry is not read at all.
    LRESULT needed = SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_GETLBTEXTLEN, LB_GETTEXTLEN),
                                         index, 0);
    if (needed < 0 || needed >= buffer.capacity)
        return false;
    LRESULT read = SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_GETLBTEXT, LB_GETTEXT), index,
                                       reinterpret_cast<LPARAM>(buffer.data));
    if (read < 0)
        return false;
    *units = static_cast<int>(read);
    return true;
}

} // namespace

BOOL WideToClientText(const WCHAR *source, char *dest, size_t capacity) {
    if (dest == NULL || capacity == 0)
        return FALSE;
    dest[0] = '\0';
    if (source == NULL || source[0] == L'\0')
        return TRUE;
    int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, source, -1, NULL, 0, NULL, NULL);
    if (needed <= 0 || static_cast<size_t>(needed) > capacity)
        return FALSE;
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, source, -1, dest, needed, NULL, NULL);
    return TRUE;
}

BOOL ClientToWideText(const char *source, WCHAR *dest, size_t capacity) {
    if (dest == NULL || capacity == 0)
        return FALSE;
    dest[0] = L'\0';
    if (source == NULL || source[0] == '\0')
        return TRUE;
    int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, -1, NULL, 0);
    if (needed <= 0 || static_cast<size_t>(needed) > capacity)
        return FALSE;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, -1, dest, needed);
    return TRUE;
}

WORD CopyWholeClientText(char *dest, size_t capacity, const char *source) {
    if (dest == NULL || capacity == 0)
        return 0;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(source ? source : "");
    size_t length = strlen(reinterpret_cast<const char *>(bytes)), copied = 0;
    while (copied < length) {
        size_t step = CharacterBytes(bytes + copied);
        if (copied + step > length || copied + step > capacity - 1)
            break;
        copied += step;
    }
    memmove(dest, bytes, copied);
    dest[copied] = '\0';
    return static_cast<WORD>(copied);
}

size_t ClientTextCharacters(const char *text) {
    size_t count = 0;
    if (text)
        for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c)
            if ((*c & 0xC0) != 0x80)
                ++count;
    return count;
}

void SetDialogItemText(HWND dialog, int controlId, const char *text) {
    size_t length = text ? strlen(text) : 0;
    WideBuffer buffer(UnitsFor(static_cast<DWORD>(length)));
    ToWide(text, buffer);
    SetDlgItemTextW(dialog, controlId, buffer.data);
}

WORD GetDialogItemText(HWND dialog, int controlId, char *dest, WORD capacity) {
    if (dest == NULL || capacity == 0)
        return 0;
    memset(dest, 0, capacity);
    // A control that holds more than capacity bytes can give at most that
    // many characters to the field, and one more tells that it is longer.
    WideBuffer buffer(UnitsFor(capacity) + 1);
    int read = GetDlgItemTextW(dialog, controlId, buffer.data, buffer.capacity);
    return PutWholeCharacters(buffer.data, read, dest, capacity);
}

WORD GetComboItemText(HWND dialog, int controlId, int index, char *dest, WORD capacity) {
    if (dest == NULL || capacity == 0)
        return 0;
    memset(dest, 0, capacity);
    LRESULT needed = SendDlgItemMessageW(dialog, controlId, CB_GETLBTEXTLEN, index, 0);
    if (needed == CB_ERR)
        return 0;
    WideBuffer buffer(static_cast<DWORD>(needed) + 1);
    int units = 0;
    if (!ReadEntry(dialog, controlId, index, TRUE, buffer, &units))
        return 0;
    return PutWholeCharacters(buffer.data, units, dest, capacity);
}

void InsertListText(HWND dialog, int controlId, const char *text, int index, BOOL combo) {
    WideBuffer buffer(UnitsFor(text ? static_cast<DWORD>(strlen(text)) : 0));
    ToWide(text, buffer);
    SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_INSERTSTRING, LB_INSERTSTRING),
                        static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data));
}

void AddListText(HWND dialog, int controlId, const char *text, int *indexOut, BOOL combo) {
    WideBuffer buffer(UnitsFor(text ? static_cast<DWORD>(strlen(text)) : 0));
    ToWide(text, buffer);
    LRESULT index = SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_ADDSTRING, LB_ADDSTRING), 0,
                                        reinterpret_cast<LPARAM>(buffer.data));
    if (indexOut)
        *indexOut = static_cast<int>(index);
}

void GetListText(HWND dialog, int controlId, int index, char *dest, WORD capacity, WORD *lengthOut,
                 BOOL combo) {
    if (lengthOut)
        *lengthOut = 0;
    if (dest == NULL)
        return;
    dest[0] = '\0';
    LRESULT needed = SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_GETLBTEXTLEN, LB_GETTEXTLEN),
                                         index, 0);
    if (needed < 0)
        return;
    WideBuffer buffer(static_cast<DWORD>(needed) + 1);
    int units = 0;
    if (!ReadEntry(dialog, controlId, index, combo, buffer, &units))
        return;
    // dest holds capacity + 1 bytes: the terminator goes behind the text.
    WORD written = PutWholeCharacters(buffer.data, units, dest, capacity);
    dest[written] = '\0';
    if (lengthOut)
        *lengthOut = written;
}

int FindListText(HWND dialog, int controlId, const char *text, int *indexOut, BOOL select,
                 BOOL combo) {
    int result = -1;
    if (text == NULL)
        text = "";
    size_t wantedLength = strlen(text);
    WideBuffer wanted(UnitsFor(static_cast<DWORD>(wantedLength)));
    ToWide(text, wanted);

    UINT find = ListMessage(combo, CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT);
    LRESULT first = SendDlgItemMessageW(dialog, controlId, find, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(wanted.data));
    if (first >= 0) {
        LRESULT count = SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_GETCOUNT, LB_GETCOUNT), 0, 0);
        LRESULT candidate = first;
        for (;;) {
            // An entry is compared by its first 127 characters (in any
            // script): a longer one is never the text wanted.
            char entry[4 * kComparedCharacters + 1];
            WORD entryLength = 0;
            GetListText(dialog, controlId, static_cast<int>(candidate), entry, sizeof entry - 1, &entryLength,
                        combo);
            if (entryLength == wantedLength && ClientTextCharacters(entry) <= kComparedCharacters &&
                CompareText(text, entryLength, entry, entryLength, 3) == 0) {
                result = static_cast<int>(candidate);
                break;
            }
            if (candidate >= count - 1)
                break;
            LRESULT next = SendDlgItemMessageW(dialog, controlId, find, static_cast<WPARAM>(candidate),
                                               reinterpret_cast<LPARAM>(wanted.data));
            // The search wraps: meeting the first candidate again (or an
            // earlier entry) means every candidate was tried.
            if (next < 0 || next == first || next <= candidate)
                break;
            candidate = next;
        }
    }
    if (result >= 0 && select)
        SendDlgItemMessageW(dialog, controlId, ListMessage(combo, CB_SETCURSEL, LB_SETCURSEL),
                            static_cast<WPARAM>(result), 0);
    if (indexOut)
        *indexOut = result;
    return result;
}

int SelectListText(HWND dialog, int controlId, const char *text, BOOL combo) {
    WideBuffer wanted(UnitsFor(text ? static_cast<DWORD>(strlen(text)) : 0));
    ToWide(text, wanted);
    return static_cast<int>(SendDlgItemMessageW(dialog, controlId,
                                                ListMessage(combo, CB_SELECTSTRING, LB_SELECTSTRING),
                                                static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.data)));
}
