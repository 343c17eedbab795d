// Text lists in movable memory: 16-bit count, 16-bit lengths, then the
// entries without terminators (the same layout as the server list).
#include "db/store.h"
#include <string.h>

namespace {

// Reads the list's entries; false for a block that does not hold a list.
bool ReadList(CVHANDLE list, std::vector<std::string> &entries) {
    entries.clear();
    DWORD size = MemorySize(list);
    const BYTE *p = (const BYTE *)LockMemory(list);
    if (!p) return false;
    bool ok = size >= 2;
    WORD count = 0;
    if (ok) memcpy(&count, p, 2);
    // The entries begin after the length table: a list of 3 has its first entry at byte 2 + 2 * 3
    // = 8.
    DWORD at = 2 + 2u * count;
    ok = ok && at <= size;
    for (WORD i = 0; ok && i < count; i++) {
        WORD n;
        memcpy(&n, p + 2 + 2u * i, 2);
        // Checked before the copy, so a length that runs past the block ends the read; entries
        // read before it stay in the vector, and callers go by the result.
        if (at + n > size) ok = false;
        else entries.push_back(std::string((const char *)p + at, n));
        at += n;
    }
    UnlockMemory(list);
    return ok;
}

} // namespace

// The count and each length must fit 16 bits, or the build fails before anything is allocated; out
// stays 0 on every failure.
CVSTATUS BuildTextListBlock(const std::vector<std::string> &entries, CVHANDLE *out) {
    *out = 0;
    if (entries.size() > 0xFFFF) return CVERR_LOOKUP_TOO_LARGE;
    // For "ab" and "cde" this comes to 2 + 4 + 5 = 11 bytes.
    DWORD size = 2 + 2 * (DWORD)entries.size();
    for (auto &e : entries) {
        if (e.size() > 0xFFFF) return CVERR_ITEM_TOO_LARGE;
        size += (DWORD)e.size();
    }
    CVHANDLE h;
    if (CVSTATUS s = AllocMemory(0x2003, size, &h)) return s;
    BYTE *p = (BYTE *)LockMemory(h);
    if (!p) {
        FreeMemory(h);
        return CVERR_NO_MEMORY;
    }
    WORD count = (WORD)entries.size();
    memcpy(p, &count, 2);
    DWORD at = 2 + 2u * count;
    for (WORD i = 0; i < count; i++) {
        WORD n = (WORD)entries[i].size();
        memcpy(p + 2 + 2u * i, &n, 2);
        memcpy(p + at, entries[i].data(), n);
        at += n;
    }
    UnlockMemory(h);
    *out = h;
    return 0;
}

CVAPI CVSTATUS CreateTextList(CVHANDLE *list) {
    if (!list) return CVERR_INVALID_ARGUMENT;
    return BuildTextListBlock({}, list);
}

// Takes count terminated strings laid end to end: "ab", 0, "c", 0 with count 2 adds "ab" and "c".
// The list is rebuilt in a new block, so a copy of the old handle is no longer valid after
// success.
CVAPI CVSTATUS AddTextListEntries(CVHANDLE *list, const char *entries, WORD count) {
    if (!list || (!entries && count)) return CVERR_INVALID_ARGUMENT;
    std::vector<std::string> all;
    if (!ReadList(*list, all)) return CVERR_INVALID_HANDLE;
    const char *p = entries;
    for (WORD i = 0; i < count; i++) {
        size_t n = strlen(p);
        all.push_back(std::string(p, n));
        p += n + 1;
    }
    CVHANDLE grown;
    // Built before the old block is freed, so on failure the caller still has the list unchanged.
    if (CVSTATUS s = BuildTextListBlock(all, &grown)) return s;
    FreeMemory(*list);
    *list = grown;
    return 0;
}

// 0 stands both for an empty list and for a block that cannot be read.
CVAPI WORD CountListEntries(CVHANDLE list) {
    std::vector<std::string> all;
    return ReadList(list, all) ? (WORD)all.size() : 0;
}

// The index counts from 0. Each call reads the whole list again, so walking a long one this way
// costs the square of its length.
CVAPI WORD GetListEntry(CVHANDLE list, WORD index, char *out, WORD capacity) {
    if (!out || !capacity) return 0;
    out[0] = 0;
    std::vector<std::string> all;
    if (!ReadList(list, all) || index >= all.size()) return 0;
    return CopyBounded(out, capacity, all[index]);
}
