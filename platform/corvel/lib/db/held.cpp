// Databases held open for a run of work under one owner (a certifier
// context registering many people): opening a database costs milliseconds
// under Wine and closing the last connection checkpoints its log, so a run
// opens each file once. Held per thread, since a connection's transactions
// are not to be shared between threads, and per identity, since the access
// level was read for it. What else a run makes ready once (a mail file
// image) is held the same way and let go with its databases.
#include "db/store.h"

namespace {

struct Held {
    DWORD owner;
    DWORD thread;
    std::string identity;
    std::string path; // as the caller names it; the key of an object
    CVDBHANDLE handle; // 0 for an object
    void *object;
    void (*release)(void *);
};

SRWLOCK g_heldLock = SRWLOCK_INIT;
std::vector<Held> g_held;

bool Matches(const Held &h, DWORD owner, DWORD thread, const std::string &identity, const std::string &path,
             bool object) {
    return h.owner == owner && h.thread == thread && h.identity == identity && h.path == path &&
           (h.object != nullptr) == object;
}

void LetGo(const Held &h) {
    if (h.object) h.release(h.object);
    else CloseDatabase(h.handle);
}

} // namespace

CVSTATUS HoldDatabase(DWORD owner, const std::string &path, CVDBHANDLE *out, bool *opened) {
    *out = 0;
    if (opened) *opened = false;
    DWORD thread = GetCurrentThreadId();
    std::string identity = ActiveIdentityName();
    CVDBHANDLE found = 0;
    AcquireSRWLockShared(&g_heldLock);
    for (const Held &h : g_held)
        if (Matches(h, owner, thread, identity, path, false)) found = h.handle;
    ReleaseSRWLockShared(&g_heldLock);
    if (found) {
        // The access list may have changed since the open.
        Database *db = AnyDatabaseOf(found);
        if (db && (!db->remoteServer.empty() || (RefreshAccess(db) == 0 && db->level != CV_ACCESS_NONE))) {
            *out = found;
            return 0;
        }
        AcquireSRWLockExclusive(&g_heldLock);
        for (size_t i = 0; i < g_held.size(); i++)
            if (g_held[i].handle == found) g_held.erase(g_held.begin() + (ptrdiff_t)i--);
        ReleaseSRWLockExclusive(&g_heldLock);
        CloseDatabase(found);
    }
    CVSTATUS s = OpenDatabase(path.c_str(), out);
    if (s) return s;
    AcquireSRWLockExclusive(&g_heldLock);
    g_held.push_back({owner, thread, identity, path, *out, nullptr, nullptr});
    ReleaseSRWLockExclusive(&g_heldLock);
    if (opened) *opened = true;
    return 0;
}

void *HeldObject(DWORD owner, const std::string &key) {
    DWORD thread = GetCurrentThreadId();
    std::string identity = ActiveIdentityName();
    void *found = nullptr;
    AcquireSRWLockShared(&g_heldLock);
    for (const Held &h : g_held)
        if (Matches(h, owner, thread, identity, key, true)) found = h.object;
    ReleaseSRWLockShared(&g_heldLock);
    return found;
}

void HoldObject(DWORD owner, const std::string &key, void *object, void (*release)(void *)) {
    DWORD thread = GetCurrentThreadId();
    std::string identity = ActiveIdentityName();
    std::vector<Held> replaced;
    AcquireSRWLockExclusive(&g_heldLock);
    for (size_t i = 0; i < g_held.size(); i++) {
        if (Matches(g_held[i], owner, thread, identity, key, true)) {
            replaced.push_back(g_held[i]);
            g_held.erase(g_held.begin() + (ptrdiff_t)i--);
        }
    }
    g_held.push_back({owner, thread, identity, key, 0, object, release});
    ReleaseSRWLockExclusive(&g_heldLock);
    for (const Held &h : replaced)
        if (h.object != object) LetGo(h);
}

void ReleaseHeldDatabases(DWORD owner) {
    std::vector<Held> closing;
    AcquireSRWLockExclusive(&g_heldLock);
    for (size_t i = 0; i < g_held.size();) {
        if (g_held[i].owner == owner) {
            closing.push_back(g_held[i]);
            g_held.erase(g_held.begin() + (ptrdiff_t)i);
        } else {
            i++;
        }
    }
    ReleaseSRWLockExclusive(&g_heldLock);
    // Objects first: they may use the databases held with them.
    for (const Held &h : closing)
        if (h.object) LetGo(h);
    for (const Held &h : closing)
        if (!h.object) LetGo(h);
}
