// Movable memory: blocks named by 32-bit handles from a table, so that a
// stale or made-up handle is refused instead of touching freed memory. A
// handle is the slot number plus one in its low 20 bits (so it is never 0)
// and the slot's reuse count in its high 12 bits (so a freed handle does not
// come back with the slot's next block).
#include "core/internal.h"

#include <string.h>

namespace {

struct MemorySlot {
    void *block;   // NULL when the slot is free
    DWORD size;
    WORD type;
    WORD generation;  // 1..0xFFF
    DWORD lockCount;
    DWORD nextFree;  // index of the next free slot + 1; 0 = none
};

const DWORD kIndexBits = 20;
const DWORD kMaxSlots = (1u << kIndexBits) - 1;
const DWORD kIndexMask = (1u << kIndexBits) - 1;

SRWLOCK g_memoryLock = SRWLOCK_INIT;
MemorySlot *g_slots = nullptr;
DWORD g_slotCount = 0, g_slotCapacity = 0;
DWORD g_firstFree = 0;        // index + 1 of a free slot; 0 = none
DWORD g_failCountdown = 0;    // the allocation that makes this 0 fails
HANDLE g_heap = NULL;

HANDLE Heap() {
    if (!g_heap) g_heap = HeapCreate(0, 0, 0);
    return g_heap ? g_heap : GetProcessHeap();
}

// The slot of a live handle, or NULL. Call with the lock held.
MemorySlot *FindSlot(CVHANDLE handle) {
    DWORD index = (handle & kIndexMask);
    if (index == 0 || index > g_slotCount) return nullptr;
    MemorySlot *slot = &g_slots[index - 1];
    if (!slot->block || slot->generation != (handle >> kIndexBits)) return nullptr;
    return slot;
}

// A free slot's index, growing the table when needed; kMaxSlots on failure.
DWORD TakeSlot() {
    if (g_firstFree) {
        DWORD index = g_firstFree - 1;
        g_firstFree = g_slots[index].nextFree;
        return index;
    }
    if (g_slotCount == g_slotCapacity) {
        if (g_slotCapacity >= kMaxSlots) return kMaxSlots;
        DWORD grown = g_slotCapacity ? g_slotCapacity * 2 : 256;
        if (grown > kMaxSlots) grown = kMaxSlots;
        SIZE_T bytes = (SIZE_T)grown * sizeof(MemorySlot);
        MemorySlot *table = g_slots ? (MemorySlot *)HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, g_slots, bytes)
                                    : (MemorySlot *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
        if (!table) return kMaxSlots;
        g_slots = table;
        g_slotCapacity = grown;
    }
    g_slots[g_slotCount].generation = 0;
    return g_slotCount++;
}

void ReleaseSlot(DWORD index) {
    MemorySlot *slot = &g_slots[index];
    slot->block = nullptr;
    slot->size = 0;
    slot->lockCount = 0;
    slot->nextFree = g_firstFree;
    g_firstFree = index + 1;
}

}  // namespace

CVAPI CVSTATUS AllocMemory(WORD type, DWORD size, CVHANDLE *handle) {
    if (!handle) return CVERR_INVALID_ARGUMENT;
    *handle = 0;
    ExclusiveLock lock(&g_memoryLock);
    if (g_failCountdown && --g_failCountdown == 0) return CVERR_NO_MEMORY;
    if (size > 0x7FFFFFFF) return CVERR_NO_MEMORY;
    DWORD index = TakeSlot();
    if (index == kMaxSlots) return CVERR_NO_MEMORY;
    // A block of 0 bytes still has an address.
    void *block = HeapAlloc(Heap(), HEAP_ZERO_MEMORY, size ? size : 1);
    if (!block) {
        ReleaseSlot(index);
        return CVERR_NO_MEMORY;
    }
    MemorySlot *slot = &g_slots[index];
    slot->block = block;
    slot->size = size;
    slot->type = type;
    slot->lockCount = 0;
    slot->generation = (WORD)(slot->generation % 0xFFF + 1);
    *handle = ((CVHANDLE)slot->generation << kIndexBits) | (index + 1);
    return CVERR_NOERROR;
}

CVAPI void *LockMemory(CVHANDLE handle) {
    ExclusiveLock lock(&g_memoryLock);
    MemorySlot *slot = FindSlot(handle);
    if (!slot) return nullptr;
    ++slot->lockCount;
    return slot->block;
}

CVAPI BOOL UnlockMemory(CVHANDLE handle) {
    ExclusiveLock lock(&g_memoryLock);
    MemorySlot *slot = FindSlot(handle);
    if (!slot || slot->lockCount == 0) return FALSE;
    --slot->lockCount;
    return TRUE;
}

CVAPI void FreeMemory(CVHANDLE handle) {
    ExclusiveLock lock(&g_memoryLock);
    MemorySlot *slot = FindSlot(handle);
    // Records stay locked for their whole life, so a locked block may be freed.
    if (!slot) return;
    HeapFree(Heap(), 0, slot->block);
    ReleaseSlot((DWORD)(slot - g_slots));
}

CVAPI DWORD MemorySize(CVHANDLE handle) {
    ExclusiveLock lock(&g_memoryLock);
    MemorySlot *slot = FindSlot(handle);
    return slot ? slot->size : 0;
}

CVAPI void SetAllocationFailure(DWORD n) {
    ExclusiveLock lock(&g_memoryLock);
    g_failCountdown = n;
}
