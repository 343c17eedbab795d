// Handles of the store: an index into one table plus a generation, so that
// a stale or made-up handle is refused instead of followed.
#include "db/store.h"

namespace {

const DWORD kSlots = 4096; // index bits: 12
struct Slot {
    HandleKind kind;
    DWORD generation;
    void *object;
};
Slot g_slots[kSlots];
SRWLOCK g_lock = SRWLOCK_INIT;

// The low 12 bits hold the index plus one, so no handle is 0, the value that reports failure.
// Index 4 in generation 2 gives 8192 + 5 = 8197.
DWORD MakeHandle(DWORD index, DWORD generation) { return ((generation & 0xFFFFF) << 12) | (index + 1); }

Slot *SlotOf(HandleKind kind, DWORD handle) {
    DWORD index = (handle & 0xFFF);
    if (index == 0 || index > kSlots) return nullptr;
    Slot *s = &g_slots[index - 1];
    if (!s->object || s->kind != kind || MakeHandle(index - 1, s->generation) != handle) return nullptr;
    return s;
}

} // namespace

DWORD RegisterHandle(HandleKind kind, void *object) {
    AcquireSRWLockExclusive(&g_lock);
    DWORD handle = 0;
    // The last slot stays unused: its index plus one is 4096, which does not fit in 12 bits.
    for (DWORD i = 0; i < kSlots - 1; i++) {
        if (!g_slots[i].object) {
            g_slots[i].kind = kind;
            // Changes with each reuse, so handles to the slot's former object stop matching in
            // SlotOf.
            g_slots[i].generation++;
            g_slots[i].object = object;
            handle = MakeHandle(i, g_slots[i].generation);
            break;
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
    return handle;
}

// The lock covers only the lookup; the caller must see to it that the object is not released while
// in use.
void *ResolveHandle(HandleKind kind, DWORD handle) {
    AcquireSRWLockShared(&g_lock);
    Slot *s = SlotOf(kind, handle);
    void *object = s ? s->object : nullptr;
    ReleaseSRWLockShared(&g_lock);
    return object;
}

void *ReleaseHandle(HandleKind kind, DWORD handle) {
    AcquireSRWLockExclusive(&g_lock);
    Slot *s = SlotOf(kind, handle);
    void *object = nullptr;
    if (s) {
        object = s->object;
        s->object = nullptr;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return object;
}
