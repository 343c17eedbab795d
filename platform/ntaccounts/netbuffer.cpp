#include "netbuffer.h"

#include <cstring>

NET_API_STATUS NET_API_FUNCTION NetApiBufferAllocate(DWORD ByteCount, LPVOID *Buffer) {
    if (!Buffer) return ERROR_INVALID_PARAMETER;
    *Buffer = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, ByteCount ? ByteCount : 1);
    return *Buffer ? static_cast<NET_API_STATUS>(NERR_Success) : static_cast<NET_API_STATUS>(ERROR_NOT_ENOUGH_MEMORY);
}

NET_API_STATUS NET_API_FUNCTION NetApiBufferFree(LPVOID Buffer) {
    if (Buffer) HeapFree(GetProcessHeap(), 0, Buffer);
    return NERR_Success;
}

NET_API_STATUS NET_API_FUNCTION NetApiBufferReallocate(LPVOID OldBuffer, DWORD NewByteCount, LPVOID *NewBuffer) {
    if (!NewBuffer) return ERROR_INVALID_PARAMETER;
    if (!OldBuffer) return NetApiBufferAllocate(NewByteCount, NewBuffer);
    if (NewByteCount == 0) {
        NetApiBufferFree(OldBuffer);
        *NewBuffer = nullptr;
        return NERR_Success;
    }
    LPVOID grown = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, OldBuffer, NewByteCount);
    if (!grown) return ERROR_NOT_ENOUGH_MEMORY;
    *NewBuffer = grown;
    return NERR_Success;
}

NET_API_STATUS NET_API_FUNCTION NetApiBufferSize(LPVOID Buffer, LPDWORD ByteCount) {
    if (!Buffer || !ByteCount) return ERROR_INVALID_PARAMETER;
    SIZE_T size = HeapSize(GetProcessHeap(), 0, Buffer);
    if (size == static_cast<SIZE_T>(-1)) return ERROR_INVALID_PARAMETER;
    *ByteCount = static_cast<DWORD>(size);
    return NERR_Success;
}

LPWSTR PackString(PackCursor *cursor, const std::wstring &text) {
    DWORD size = PackedSize(text);
    if (cursor->next + size > cursor->end) return nullptr;
    LPWSTR target = reinterpret_cast<LPWSTR>(cursor->next);
    std::memcpy(target, text.c_str(), size);
    cursor->next += size;
    return target;
}

PSID PackSid(PackCursor *cursor, const BYTE *sid, DWORD size) {
    // SIDs hold DWORDs: keep them aligned even after odd-length strings.
    while (reinterpret_cast<UINT_PTR>(cursor->next) % sizeof(DWORD)) ++cursor->next;
    if (cursor->next + size > cursor->end) return nullptr;
    std::memcpy(cursor->next, sid, size);
    PSID target = cursor->next;
    cursor->next += size;
    return target;
}

NET_API_STATUS AllocatePacked(DWORD size, LPBYTE *bufptr) {
    LPVOID buffer = nullptr;
    NET_API_STATUS status = NetApiBufferAllocate(size, &buffer);
    *bufptr = static_cast<LPBYTE>(buffer);
    return status;
}

bool EntryJoinsPage(DWORD used, DWORD count, DWORD size, DWORD prefmaxlen) {
    return prefmaxlen == MAX_PREFERRED_LENGTH || count == 0 || used + size <= prefmaxlen;
}
