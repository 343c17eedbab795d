// Buffers handed to callers: one block per call from NetApiBufferAllocate,
// fixed records first, then the strings and SIDs they point to, so that one
// NetApiBufferFree releases everything.
#pragma once

#include <windows.h>
#include <lm.h>

#include <string>

// Bytes a string takes in a packed buffer (with its terminator).
inline DWORD PackedSize(const std::wstring &text) {
    return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
}

// Writes strings and SIDs after the fixed records of a packed buffer. The
// caller sized the buffer from PackedSize, so writes never pass `end`.
struct PackCursor {
    BYTE *next;
    BYTE *end;
};
LPWSTR PackString(PackCursor *cursor, const std::wstring &text);
PSID PackSid(PackCursor *cursor, const BYTE *sid, DWORD size);

// Allocates a buffer of `size` bytes (zeroed) for *bufptr; 0 or
// ERROR_NOT_ENOUGH_MEMORY.
NET_API_STATUS AllocatePacked(DWORD size, LPBYTE *bufptr);

// Whether an entry of `size` bytes joins a page that already holds `count`
// entries of `used` bytes, for the caller's preferred maximum length: entries
// join while they fit, but the first always does, so a reading loop always
// progresses.
bool EntryJoinsPage(DWORD used, DWORD count, DWORD size, DWORD prefmaxlen);
