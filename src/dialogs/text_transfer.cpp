// Text transfer between controls, which speak the Windows ANSI code page,
// and the extension's buffers in the client character set.
#include "dialogs/dialog_support.h"

#include <string.h>

#include <corvel.h>

#include "ext/records.h"

namespace {

const DWORD kLargestBlock = 65406;

// A code-page buffer: the fixed stack part when it is enough (or when no
// block can be had, cutting the text), else a client memory block. Freed
// when it goes out of scope.
struct ConversionBuffer {
    char fixed[512];
    CVHANDLE block;
    char *data;
    WORD capacity;

    ConversionBuffer(WORD fixedSize, bool useFixed, DWORD blockSize) : block(0), data(fixed),
        capacity(fixedSize) {
        fixed[0] = '\0';
        if (useFixed)
            return;
        if (blockSize > 0xFFFF)
            blockSize = 0xFFFF;
        if (AllocMemory(RECORD_MEMORY_TYPE, blockSize, &block) != 0 || block == 0) {
            block = 0;
            return;
        }
        char *locked = static_cast<char *>(LockMemory(block));
        if (locked == NULL) {
            FreeMemory(block);
            block = 0;
            return;
        }
        data = locked;
        data[0] = '\0';
        capacity = static_cast<WORD>(blockSize);
    }
    ~ConversionBuffer() {
        // Passwords pass through here on their way to a scrambled field:
        // no clear copy may stay behind on the stack or in a freed block.
        SecureZeroMemory(data, capacity);
        if (block != 0) {
            UnlockMemory(block);
            FreeMemory(block);
        }
    }
    ConversionBuffer(const ConversionBuffer &) = delete;
    ConversionBuffer &operator=(const ConversionBuffer &) = delete;
};

DWORD TripleOf(DWORD count) {
    DWORD size = 3 * count;
    return size > kLargestBlock ? kLargestBlock : size;
}

// Converts length native bytes into dest, at most capacity bytes, without a
// terminator of its own inside capacity (the caller zero-filled dest). The
// library always terminates within the capacity it is given, so the text is
// staged one byte larger and then copied.
WORD ConvertIntoZeroFilled(const char *native, WORD length, char *dest, WORD capacity) {
    if (capacity == 0)
        return 0;
    DWORD stageSize = static_cast<DWORD>(capacity) + 1;
    ConversionBuffer stage(512, stageSize <= 512, stageSize);
    if (stage.capacity < stageSize) // no block: one byte short rather than nothing
        return ConvertFromNativeText(native, length, dest, capacity);
    // Exactly one byte more than capacity: the library cuts on a whole
    // character and puts its terminator in that byte.
    WORD written = ConvertFromNativeText(native, length, stage.data, static_cast<WORD>(stageSize));
    memcpy(dest, stage.data, written);
    return written;
}

WORD ReadIntoField(const char *native, int nativeLength, char *dest, WORD capacity) {
    if (nativeLength <= 0)
        return 0;
    return ConvertIntoZeroFilled(native, static_cast<WORD>(nativeLength), dest, capacity);
}

UINT ListMessage(BOOL combo, UINT comboMessage, UINT listMessage) {
    return combo ? comboMessage : listMessage;
}

} // namespace

void SetDialogItemText(HWND dialog, int controlId, const char *text) {
    size_t length = text ? strlen(text) : 0;
    ConversionBuffer buffer(384, length + 1 <= 128, TripleOf(static_cast<DWORD>(length) + 1));
    if (text)
        ConvertToNativeText(text, CV_TEXT_TERMINATED, buffer.data, buffer.capacity);
    SetDlgItemTextA(dialog, controlId, buffer.data);
}

WORD GetDialogItemText(HWND dialog, int controlId, char *dest, WORD capacity) {
    if (dest == NULL || capacity == 0)
        return 0;
    memset(dest, 0, capacity);
    ConversionBuffer buffer(384, capacity <= 128, TripleOf(capacity));
    int read = static_cast<int>(GetDlgItemTextA(dialog, controlId, buffer.data, buffer.capacity));
    return ReadIntoField(buffer.data, read, dest, capacity);
}

WORD GetComboItemText(HWND dialog, int controlId, int index, char *dest, WORD capacity) {
    if (dest == NULL || capacity == 0)
        return 0;
    memset(dest, 0, capacity);
    ConversionBuffer buffer(384, capacity <= 128, TripleOf(capacity));
    // CB_GETLBTEXT takes no capacity: an entry longer than the buffer would
    // overrun it, so such an entry is not read at all.
    LRESULT needed = SendDlgItemMessageA(dialog, controlId, CB_GETLBTEXTLEN, index, 0);
    if (needed == CB_ERR || needed >= buffer.capacity)
        return 0;
    LRESULT read = SendDlgItemMessageA(dialog, controlId, CB_GETLBTEXT, index,
                                       reinterpret_cast<LPARAM>(buffer.data));
    if (read == CB_ERR)
        return 0;
    return ReadIntoField(buffer.data, static_cast<int>(read), dest, capacity);
}

void InsertListText(HWND dialog, int controlId, const char *text, int index, BOOL combo) {
    size_t length = text ? strlen(text) : 0;
    ConversionBuffer buffer(128, length < 128, static_cast<DWORD>(length) + 1);
    if (text)
        ConvertToNativeText(text, CV_TEXT_TERMINATED, buffer.data, buffer.capacity);
    SendDlgItemMessageA(dialog, controlId, ListMessage(combo, CB_INSERTSTRING, LB_INSERTSTRING),
                        static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data));
}

void AddListText(HWND dialog, int controlId, const char *text, int *indexOut, BOOL combo) {
    size_t length = text ? strlen(text) : 0;
    ConversionBuffer buffer(128, length < 128, static_cast<DWORD>(length) + 1);
    if (text)
        ConvertToNativeText(text, CV_TEXT_TERMINATED, buffer.data, buffer.capacity);
    LRESULT index = SendDlgItemMessageA(dialog, controlId,
                                        ListMessage(combo, CB_ADDSTRING, LB_ADDSTRING), 0,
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
    ConversionBuffer buffer(512, capacity < 512, static_cast<DWORD>(capacity) + 1);
    // LB_GETTEXT and CB_GETLBTEXT take no capacity: refuse an entry that
    // would not fit rather than let it overrun the buffer.
    LRESULT needed = SendDlgItemMessageA(dialog, controlId,
                                         ListMessage(combo, CB_GETLBTEXTLEN, LB_GETTEXTLEN), index, 0);
    if (needed < 0 || needed >= buffer.capacity)
        return;
    LRESULT read = SendDlgItemMessageA(dialog, controlId,
                                       ListMessage(combo, CB_GETLBTEXT, LB_GETTEXT), index,
                                       reinterpret_cast<LPARAM>(buffer.data));
    if (read <= 0)
        return;
    // dest holds capacity + 1 bytes, so the library may terminate behind
    // capacity bytes of text.
    WORD written = ConvertFromNativeText(buffer.data, static_cast<WORD>(read), dest,
                                         static_cast<WORD>(capacity + 1 > 0xFFFF ? 0xFFFF : capacity + 1));
    dest[written] = '\0';
    if (lengthOut)
        *lengthOut = written;
}

WORD WideToClientText(const WCHAR *source, char *dest, WORD capacity) {
    if (dest == NULL || capacity == 0)
        return 0;
    dest[0] = '\0';
    if (source == NULL)
        return 0;
    ConversionBuffer buffer(128, capacity < 128, static_cast<DWORD>(capacity) + 1);
    int converted = WideCharToMultiByte(GetACP(), 0, source, -1, buffer.data, buffer.capacity, NULL,
                                        NULL);
    if (converted <= 0) {
        // Too long for the buffer: keep what fits, terminated.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return 0;
        buffer.data[buffer.capacity - 1] = '\0';
    }
    return ConvertFromNativeText(buffer.data, CV_TEXT_TERMINATED, dest, capacity);
}

WORD ClientToWideText(const char *source, WCHAR *dest, WORD capacity) {
    if (dest == NULL || capacity == 0)
        return 0;
    dest[0] = L'\0';
    if (source == NULL)
        return 0;
    ConversionBuffer buffer(128, capacity < 128, static_cast<DWORD>(capacity) + 1);
    ConvertToNativeText(source, CV_TEXT_TERMINATED, buffer.data, buffer.capacity);
    int converted = MultiByteToWideChar(GetACP(), 0, buffer.data, -1, dest, capacity);
    if (converted <= 0) {
        // Longer than the destination: keep what fits, terminated.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return 0;
        dest[capacity - 1] = L'\0';
        return static_cast<WORD>(lstrlenW(dest));
    }
    return static_cast<WORD>(converted - 1);
}

int FindListText(HWND dialog, int controlId, const char *text, int *indexOut, BOOL select,
                 BOOL combo) {
    int result = -1;
    if (text == NULL)
        text = "";
    size_t wantedLength = strlen(text);
    ConversionBuffer buffer(128, wantedLength < 128, static_cast<DWORD>(wantedLength) + 1);
    ConvertToNativeText(text, CV_TEXT_TERMINATED, buffer.data, buffer.capacity);

    UINT find = ListMessage(combo, CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT);
    LRESULT first = SendDlgItemMessageA(dialog, controlId, find, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(buffer.data));
    if (first >= 0) {
        LRESULT count = SendDlgItemMessageA(dialog, controlId,
                                            ListMessage(combo, CB_GETCOUNT, LB_GETCOUNT), 0, 0);
        LRESULT candidate = first;
        for (;;) {
            char entry[128];
            WORD entryLength = 0;
            GetListText(dialog, controlId, static_cast<int>(candidate), entry, 127, &entryLength, combo);
            if (entryLength == wantedLength &&
                CompareText(text, entryLength, entry, entryLength, 3) == 0) {
                result = static_cast<int>(candidate);
                break;
            }
            if (candidate >= count - 1)
                break;
            LRESULT next = SendDlgItemMessageA(dialog, controlId, find, static_cast<WPARAM>(candidate),
                                               reinterpret_cast<LPARAM>(buffer.data));
            // The search wraps: meeting the first candidate again (or an
            // earlier entry) means every candidate was tried.
            if (next < 0 || next == first || next <= candidate)
                break;
            candidate = next;
        }
    }
    if (result >= 0 && select)
        SendDlgItemMessageA(dialog, controlId, ListMessage(combo, CB_SETCURSEL, LB_SETCURSEL),
                            static_cast<WPARAM>(result), 0);
    if (indexOut)
        *indexOut = result;
    return result;
}
