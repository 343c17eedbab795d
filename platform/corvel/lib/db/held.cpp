// Databases held open for a run of work under one owner (a certifier
// context registering many people): opening a database costs milliseconds
// under Wine and closing the last connection checkpoints its log, so a run
// opens each file once. Held per thread, since a connection's transactions
// are not to be shared between threads, and per identity, since the access
// level was read for it.
#include "db/store.h"

namespace {

struct Held {
    DWORD owner;
    DWORD thread;
    std::string identity;
    std::string path; // as the caller names it
    CVDBHANDLE handle;
};

SRWLOCK g_heldLock = SRWLOCK_INIT;
std::vector<Held> g_held;

} // namespace

CVSTATUS HoldDatabase(DWORD owner, const std::string &path, CVDBHANDLE *out) {
    *out = 0;
    DWORD thread = GetCurrentThreadId();
    std::string identity = ActiveIdentityName();
    CVDBHANDLE found = 0;
    AcquireSRWLockShared(&g_heldLock);
    for (const Held &h : g_held)
        if (h.owner == owner && h.thread == thread && h.identity == identity && h.path == path) found = h.handle;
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
    g_held.push_back({owner, thread, identity, path, *out});
    ReleaseSRWLockExclusive(&g_heldLock);
    return 0;
}

void ReleaseHeldDatabases(DWORD owner) {
    std::vector<CVDBHANDLE> closing;
    AcquireSRWLockExclusive(&g_heldLock);
    for (size_t i = 0; i < g_held.size();) {
        if (g_held[i].owner == owner) {
            closing.push_back(g_held[i].handle);
            g_held.erase(g_held.begin() + (ptrdiff_t)i);
        } else {
            i++;
        }
    }
    ReleaseSRWLockExclusive(&g_heldLock);
    for (CVDBHANDLE h : closing) CloseDatabase(h);
}
