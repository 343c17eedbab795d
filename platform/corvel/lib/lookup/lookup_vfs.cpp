// A thin layer over SQLite's Windows file layer for the connections a
// lookup opens itself, which only read: every call goes to the layer below
// except the ones whose answer is already known here for certain, each a
// round trip to the Wine server saved.
//
// Unlocks: SQLite, lowering a lock, unlocks every byte range the level it
// leaves could hold, and Windows answers ERROR_NOT_LOCKED for the ranges
// not held. The lock calls on the handles of these files are recorded, and
// an unlock of a range the handle does not hold gets that answer here. A
// byte range lock belongs to its handle, so nothing outside can change it.
//
// A database file opened unshared: a lookup that would read the file alone
// opens it without sharing. Windows refuses that open while anyone else has
// the file open to read or write it, and refuses anyone else's while it is
// open, so no other SQLite connection can hold or take a lock on it: every
// lock and unlock on its handle is answered here as Windows answers them
// for a single handle.
// When the open is refused the file is opened at once with SQLite's own
// sharing, beside the others. An open of SQLite's that finds a file so
// held is tried again until it is free (see kSharingWaitMs).
//
// The log of a connection that holds the database alone: while the
// database file is locked exclusively, no other connection has it open
// (each holds a shared lock on it while open), so none can write the log.
// A log that is then missing or empty is answered as an empty file without
// being opened (or made), and opened at the first call an empty file does
// not answer. SQLite keeps such a connection's lock until it is closed:
// its log's index is in its own memory, so it cannot share the file.
#include "lookup/lookup_vfs.h"
#include "db/store.h"
#include <string.h>

namespace {

// ---- Lock records ---------------------------------------------------------

// The ranges one handle holds locked; SQLite holds at most three at once.
const int kRanges = 8;
struct HeldRanges {
    HANDLE file = nullptr;      // NULL: a free record
    const char *name = nullptr; // the database's name as SQLite gave it
    bool unshared = false;      // opened without sharing: its locks are answered here
    bool lost = false;          // more than fit: not answered here
    int count = 0;
    ULONGLONG offset[kRanges] = {}, bytes[kRanges] = {};
    bool exclusive[kRanges] = {};
};

// SQLite's lock bytes: its readers lock this range shared, a connection
// holding the file alone, exclusively.
const DWORD kSharedFirst = 0x40000002, kSharedSize = 510;

const int kRecords = 32; // handles recorded at once; more go unrecorded
SRWLOCK g_recordsLock = SRWLOCK_INIT;
HeldRanges g_records[kRecords];
LONG g_recorded = 0; // records in use, so that other files pay nothing

typedef BOOL(WINAPI *LockFileExCall)(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED);
typedef BOOL(WINAPI *UnlockFileExCall)(HANDLE, DWORD, DWORD, DWORD, LPOVERLAPPED);
typedef HANDLE(WINAPI *CreateFileWCall)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
LockFileExCall g_lockFileEx = nullptr;
UnlockFileExCall g_unlockFileEx = nullptr;
CreateFileWCall g_createFileW = nullptr;

// Called with g_recordsLock held.
HeldRanges *RecordOf(HANDLE file) {
    if (!file) return nullptr; // a free record's
    for (HeldRanges &r : g_records)
        if (r.file == file) return &r;
    return nullptr;
}

bool Recording() { return InterlockedCompareExchange(&g_recorded, 0, 0) != 0; }

ULONGLONG OffsetOf(const OVERLAPPED *at) { return ((ULONGLONG)at->OffsetHigh << 32) | at->Offset; }

// Whether the range overlaps one the handle holds (an empty range overlaps none).
bool OverlapsHeld(const HeldRanges &r, ULONGLONG offset, ULONGLONG bytes) {
    for (int i = 0; i < r.count; i++)
        if (bytes && r.bytes[i] && offset < r.offset[i] + r.bytes[i] && r.offset[i] < offset + bytes) return true;
    return false;
}

void AddHeld(HeldRanges &r, ULONGLONG offset, ULONGLONG bytes, bool exclusive) {
    if (r.count == kRanges) {
        r.lost = true;
        return;
    }
    r.offset[r.count] = offset;
    r.bytes[r.count] = bytes;
    r.exclusive[r.count] = exclusive;
    r.count++;
}

// Windows unlocks a range only as it was locked, one lock at a time.
bool RemoveHeld(HeldRanges &r, ULONGLONG offset, ULONGLONG bytes) {
    for (int i = 0; i < r.count; i++) {
        if (r.offset[i] != offset || r.bytes[i] != bytes) continue;
        r.count--;
        r.offset[i] = r.offset[r.count];
        r.bytes[i] = r.bytes[r.count];
        r.exclusive[i] = r.exclusive[r.count];
        return true;
    }
    return false;
}

// A lock on an unshared handle, as Windows answers it with no other handle
// open: a shared lock may overlap the handle's own locks, an exclusive one
// none. SQLite never waits for a lock, and holds at most three at once:
// a lock that would wait, or one more than the record holds, is refused.
BOOL LockUnshared(HeldRanges &r, ULONGLONG offset, ULONGLONG bytes, bool exclusive) {
    if (r.count == kRanges || (exclusive && OverlapsHeld(r, offset, bytes))) {
        SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    }
    AddHeld(r, offset, bytes, exclusive);
    return TRUE;
}

BOOL WINAPI RecordingLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD lowBytes, DWORD highBytes,
                                LPOVERLAPPED at) {
    if (!at || !Recording()) return g_lockFileEx(file, flags, reserved, lowBytes, highBytes, at);
    ULONGLONG offset = OffsetOf(at), bytes = ((ULONGLONG)highBytes << 32) | lowBytes;
    bool exclusive = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0;
    AcquireSRWLockExclusive(&g_recordsLock);
    HeldRanges *r = RecordOf(file);
    if (r && r->unshared) {
        BOOL done = LockUnshared(*r, offset, bytes, exclusive);
        ReleaseSRWLockExclusive(&g_recordsLock);
        return done;
    }
    ReleaseSRWLockExclusive(&g_recordsLock);
    BOOL done = g_lockFileEx(file, flags, reserved, lowBytes, highBytes, at);
    if (!done) return done;
    AcquireSRWLockExclusive(&g_recordsLock);
    if ((r = RecordOf(file)) != nullptr) AddHeld(*r, offset, bytes, exclusive);
    ReleaseSRWLockExclusive(&g_recordsLock);
    return done;
}

BOOL WINAPI RecordingUnlockFileEx(HANDLE file, DWORD reserved, DWORD lowBytes, DWORD highBytes, LPOVERLAPPED at) {
    if (at && Recording()) {
        bool held = true, unshared = false;
        AcquireSRWLockExclusive(&g_recordsLock);
        HeldRanges *r = RecordOf(file);
        if (r && !r->lost) {
            held = RemoveHeld(*r, OffsetOf(at), ((ULONGLONG)highBytes << 32) | lowBytes);
            unshared = r->unshared;
        }
        ReleaseSRWLockExclusive(&g_recordsLock);
        if (!held) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (unshared) return TRUE;
    }
    return g_unlockFileEx(file, reserved, lowBytes, highBytes, at);
}

// A handle just opened, which holds no lock yet.
void StartRecording(HANDLE file, const char *name, bool unshared) {
    AcquireSRWLockExclusive(&g_recordsLock);
    for (HeldRanges &r : g_records) {
        if (r.file) continue;
        r = HeldRanges();
        r.file = file;
        r.name = name;
        r.unshared = unshared;
        InterlockedIncrement(&g_recorded);
        break;
    }
    ReleaseSRWLockExclusive(&g_recordsLock);
}

// Before the handle is closed (a handle value is used again after).
void StopRecording(HANDLE file) {
    AcquireSRWLockExclusive(&g_recordsLock);
    if (HeldRanges *r = RecordOf(file)) {
        *r = HeldRanges();
        InterlockedDecrement(&g_recorded);
    }
    ReleaseSRWLockExclusive(&g_recordsLock);
}

// Whether a database file of this layer, by SQLite's name for it, is
// locked exclusively by its handle, as by a connection that holds it alone.
bool HeldAlone(const char *name) {
    bool alone = false;
    AcquireSRWLockExclusive(&g_recordsLock);
    for (HeldRanges &r : g_records) {
        if (!r.file || r.name != name || r.lost) continue;
        for (int i = 0; i < r.count; i++)
            if (r.offset[i] == kSharedFirst && r.bytes[i] == kSharedSize && r.exclusive[i]) alone = true;
    }
    ReleaseSRWLockExclusive(&g_recordsLock);
    return alone;
}

// ---- Opening a database file unshared ---------------------------------------

// Of this thread: whether the database file a connection of the layer opens
// now is asked for unshared (UnsharedOpening), whether SQLite's next open
// is that file's, the handle it got so, and whether the connection has it.
struct UnsharedAsk {
    bool wanted = false;
    bool asking = false;
    HANDLE got = nullptr;
    bool opened = false;
};
thread_local UnsharedAsk t_unshared;

// An open that finds the file held without sharing is tried again, a
// millisecond apart, until this long has passed: an alone read holds it
// for about a millisecond, longer on a busy machine. SQLite, refused, opens
// a file it would write read-only at once, and its own retries of that
// open sleep 25 ms first.
const ULONGLONG kSharingWaitMs = 250;

HANDLE WINAPI UnsharingCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model) {
    if (t_unshared.asking) {
        t_unshared.asking = false;
        HANDLE h = g_createFileW(name, access, 0, security, disposition, flags, model);
        if (h != INVALID_HANDLE_VALUE) {
            t_unshared.got = h;
            return h;
        }
    }
    HANDLE h = g_createFileW(name, access, share, security, disposition, flags, model);
    for (ULONGLONG start = GetTickCount64();
         h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION && GetTickCount64() - start < kSharingWaitMs;) {
        Sleep(1);
        h = g_createFileW(name, access, share, security, disposition, flags, model);
    }
    return h;
}

// ---- The file layer ---------------------------------------------------------

// The layer's file: the one below follows it.
struct alignas(8) LookupFile {
    sqlite3_file base;
    sqlite3_file *below;
    HANDLE recorded; // the handle whose locks are recorded, or NULL
    // A log not opened yet: how to open it.
    sqlite3_vfs *vfs;
    sqlite3_filename logName;
    int logFlags;
};

sqlite3_vfs *Below(sqlite3_vfs *vfs) { return (sqlite3_vfs *)vfs->pAppData; }
sqlite3_file *Below(sqlite3_file *file) { return ((LookupFile *)file)->below; }

int FileClose(sqlite3_file *file) {
    LookupFile *f = (LookupFile *)file;
    if (f->recorded) StopRecording(f->recorded);
    return f->below->pMethods->xClose(f->below);
}
int FileRead(sqlite3_file *file, void *to, int bytes, sqlite3_int64 at) {
    return Below(file)->pMethods->xRead(Below(file), to, bytes, at);
}
int FileWrite(sqlite3_file *file, const void *from, int bytes, sqlite3_int64 at) {
    return Below(file)->pMethods->xWrite(Below(file), from, bytes, at);
}
int FileTruncate(sqlite3_file *file, sqlite3_int64 size) { return Below(file)->pMethods->xTruncate(Below(file), size); }
int FileSync(sqlite3_file *file, int flags) { return Below(file)->pMethods->xSync(Below(file), flags); }
int FileSize(sqlite3_file *file, sqlite3_int64 *size) { return Below(file)->pMethods->xFileSize(Below(file), size); }
int FileLock(sqlite3_file *file, int level) { return Below(file)->pMethods->xLock(Below(file), level); }
int FileUnlock(sqlite3_file *file, int level) { return Below(file)->pMethods->xUnlock(Below(file), level); }
int FileCheckReservedLock(sqlite3_file *file, int *out) {
    return Below(file)->pMethods->xCheckReservedLock(Below(file), out);
}
int FileControl(sqlite3_file *file, int op, void *arg) {
    return Below(file)->pMethods->xFileControl(Below(file), op, arg);
}
int FileSectorSize(sqlite3_file *file) { return Below(file)->pMethods->xSectorSize(Below(file)); }
int FileDeviceCharacteristics(sqlite3_file *file) {
    return Below(file)->pMethods->xDeviceCharacteristics(Below(file));
}
int FileShmMap(sqlite3_file *file, int region, int bytes, int extend, void volatile **out) {
    return Below(file)->pMethods->xShmMap(Below(file), region, bytes, extend, out);
}
int FileShmLock(sqlite3_file *file, int offset, int n, int flags) {
    return Below(file)->pMethods->xShmLock(Below(file), offset, n, flags);
}
void FileShmBarrier(sqlite3_file *file) { Below(file)->pMethods->xShmBarrier(Below(file)); }
int FileShmUnmap(sqlite3_file *file, int deleteFlag) {
    return Below(file)->pMethods->xShmUnmap(Below(file), deleteFlag);
}
int FileFetch(sqlite3_file *file, sqlite3_int64 at, int bytes, void **out) {
    return Below(file)->pMethods->xFetch(Below(file), at, bytes, out);
}
int FileUnfetch(sqlite3_file *file, sqlite3_int64 at, void *p) {
    return Below(file)->pMethods->xUnfetch(Below(file), at, p);
}

const sqlite3_io_methods kFileMethods = {
    3, FileClose, FileRead, FileWrite, FileTruncate, FileSync, FileSize, FileLock, FileUnlock,
    FileCheckReservedLock, FileControl, FileSectorSize, FileDeviceCharacteristics, FileShmMap, FileShmLock,
    FileShmBarrier, FileShmUnmap, FileFetch, FileUnfetch,
};

// ---- A log not opened yet: an empty file until it is opened ----------------
// SQLite asks a database's log for nothing but its size and its contents
// while it only reads; the rest opens it first. The log has no index in
// shared memory in this case, nor is it mapped: version 1 of the calls.

int OpenLogNow(sqlite3_file *file) {
    LookupFile *f = (LookupFile *)file;
    int rc = Below(f->vfs)->xOpen(Below(f->vfs), f->logName, f->below, f->logFlags, nullptr);
    if (f->below->pMethods) f->base.pMethods = &kFileMethods;
    return f->below->pMethods || rc ? rc : SQLITE_CANTOPEN;
}

int UnopenedClose(sqlite3_file *) { return SQLITE_OK; }
int UnopenedRead(sqlite3_file *, void *to, int bytes, sqlite3_int64) {
    memset(to, 0, (size_t)bytes); // as a read past the end is answered
    return SQLITE_IOERR_SHORT_READ;
}
int UnopenedSize(sqlite3_file *, sqlite3_int64 *size) {
    *size = 0;
    return SQLITE_OK;
}
// The call, once the log is opened.
template <typename... Args>
int OpenedThen(int (*call)(sqlite3_file *, Args...), sqlite3_file *file, Args... args) {
    int rc = OpenLogNow(file);
    return rc ? rc : call(file, args...);
}
int UnopenedWrite(sqlite3_file *file, const void *from, int bytes, sqlite3_int64 at) {
    return OpenedThen(FileWrite, file, from, bytes, at);
}
int UnopenedTruncate(sqlite3_file *file, sqlite3_int64 size) { return OpenedThen(FileTruncate, file, size); }
int UnopenedSync(sqlite3_file *file, int flags) { return OpenedThen(FileSync, file, flags); }
int UnopenedLock(sqlite3_file *file, int level) { return OpenedThen(FileLock, file, level); }
int UnopenedUnlock(sqlite3_file *file, int level) { return OpenedThen(FileUnlock, file, level); }
int UnopenedCheckReservedLock(sqlite3_file *file, int *out) { return OpenedThen(FileCheckReservedLock, file, out); }
int UnopenedControl(sqlite3_file *file, int op, void *arg) { return OpenedThen(FileControl, file, op, arg); }
int UnopenedSectorSize(sqlite3_file *file) { return OpenLogNow(file) ? 4096 : FileSectorSize(file); }
int UnopenedDeviceCharacteristics(sqlite3_file *file) {
    return OpenLogNow(file) ? 0 : FileDeviceCharacteristics(file);
}

const sqlite3_io_methods kUnopenedLogMethods = {
    1, UnopenedClose, UnopenedRead, UnopenedWrite, UnopenedTruncate, UnopenedSync, UnopenedSize, UnopenedLock,
    UnopenedUnlock, UnopenedCheckReservedLock, UnopenedControl, UnopenedSectorSize, UnopenedDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Whether the log of the database held alone can be left unopened: it is
// missing or empty (and the layer below would make it if missing).
bool LogCanWait(sqlite3_filename name, int flags) {
    if (!(flags & SQLITE_OPEN_WAL) || !(flags & SQLITE_OPEN_CREATE) || !(flags & SQLITE_OPEN_READWRITE)) return false;
    if (!HeldAlone(sqlite3_filename_database(name))) return false;
    WidePath wide(name);
    if (!wide.ok) return false;
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &a)) return GetLastError() == ERROR_FILE_NOT_FOUND;
    return !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && a.nFileSizeHigh == 0 && a.nFileSizeLow == 0;
}

int VfsOpen(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
    LookupFile *f = (LookupFile *)file;
    memset(f, 0, sizeof *f);
    f->below = (sqlite3_file *)(f + 1);
    if (LogCanWait(name, flags)) {
        f->vfs = vfs;
        f->logName = name;
        f->logFlags = flags;
        f->base.pMethods = &kUnopenedLogMethods;
        if (outFlags) *outFlags = SQLITE_OPEN_READWRITE;
        return SQLITE_OK;
    }
    bool database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    t_unshared.asking = database && t_unshared.wanted;
    t_unshared.got = nullptr;
    int rc = Below(vfs)->xOpen(Below(vfs), name, f->below, flags, outFlags);
    HANDLE unshared = t_unshared.got;
    t_unshared.asking = false;
    t_unshared.got = nullptr;
    // A file the layer below opened, also in failing, is closed through it.
    if (!f->below->pMethods) return rc;
    f->base.pMethods = &kFileMethods;
    HANDLE handle = nullptr;
    // Only the database file's locks are recorded: the log is never
    // locked, and its index locks through a handle of its own.
    if (rc == SQLITE_OK && database &&
        f->below->pMethods->xFileControl(f->below, SQLITE_FCNTL_WIN32_GET_HANDLE, &handle) == SQLITE_OK && handle) {
        f->recorded = handle;
        StartRecording(handle, name, handle == unshared);
    }
    if (database && t_unshared.wanted) t_unshared.opened = rc == SQLITE_OK && unshared && handle == unshared;
    return rc;
}

int VfsDelete(sqlite3_vfs *vfs, const char *name, int sync) { return Below(vfs)->xDelete(Below(vfs), name, sync); }
int VfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
    return Below(vfs)->xAccess(Below(vfs), name, flags, out);
}
int VfsFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
    return Below(vfs)->xFullPathname(Below(vfs), name, size, out);
}
void *VfsDlOpen(sqlite3_vfs *vfs, const char *name) { return Below(vfs)->xDlOpen(Below(vfs), name); }
void VfsDlError(sqlite3_vfs *vfs, int size, char *out) { Below(vfs)->xDlError(Below(vfs), size, out); }
void (*VfsDlSym(sqlite3_vfs *vfs, void *library, const char *name))(void) {
    return Below(vfs)->xDlSym(Below(vfs), library, name);
}
void VfsDlClose(sqlite3_vfs *vfs, void *library) { Below(vfs)->xDlClose(Below(vfs), library); }
int VfsRandomness(sqlite3_vfs *vfs, int bytes, char *out) { return Below(vfs)->xRandomness(Below(vfs), bytes, out); }
int VfsSleep(sqlite3_vfs *vfs, int micros) { return Below(vfs)->xSleep(Below(vfs), micros); }
int VfsCurrentTime(sqlite3_vfs *vfs, double *out) { return Below(vfs)->xCurrentTime(Below(vfs), out); }
int VfsGetLastError(sqlite3_vfs *vfs, int size, char *out) { return Below(vfs)->xGetLastError(Below(vfs), size, out); }
int VfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
    return Below(vfs)->xCurrentTimeInt64(Below(vfs), out);
}

const char kName[] = "corvel-lookup";
// The sizes, the layer below and the library calls are filled in at set-up.
sqlite3_vfs g_vfs = {
    2, 0, 0, nullptr, kName, nullptr, VfsOpen, VfsDelete, VfsAccess, VfsFullPathname, nullptr, nullptr, nullptr,
    nullptr, VfsRandomness, VfsSleep, VfsCurrentTime, VfsGetLastError, VfsCurrentTimeInt64, nullptr, nullptr, nullptr,
};
INIT_ONCE g_setUp = INIT_ONCE_STATIC_INIT;
bool g_ready = false;

BOOL CALLBACK SetUp(INIT_ONCE *, void *, void **) {
    if (sqlite3_initialize() != SQLITE_OK) return TRUE;
    sqlite3_vfs *below = sqlite3_vfs_find(nullptr);
    // The layer forwards the calls of SQLite's own Windows files, and knows their locking.
    if (!below || strcmp(below->zName, "win32") != 0 || below->iVersion < 3) return TRUE;
    g_lockFileEx = (LockFileExCall)below->xGetSystemCall(below, "LockFileEx");
    g_unlockFileEx = (UnlockFileExCall)below->xGetSystemCall(below, "UnlockFileEx");
    g_createFileW = (CreateFileWCall)below->xGetSystemCall(below, "CreateFileW");
    if (!g_lockFileEx || !g_unlockFileEx || !g_createFileW) return TRUE;
    // Every file of the process then locks through the records, which
    // pass on at once the calls for handles not recorded, and opens
    // through the unsharing open, which passes on the others' sharing.
    struct Replaced {
        const char *name;
        sqlite3_syscall_ptr by, was;
    } calls[] = {{"LockFileEx", (sqlite3_syscall_ptr)RecordingLockFileEx, (sqlite3_syscall_ptr)g_lockFileEx},
                 {"UnlockFileEx", (sqlite3_syscall_ptr)RecordingUnlockFileEx, (sqlite3_syscall_ptr)g_unlockFileEx},
                 {"CreateFileW", (sqlite3_syscall_ptr)UnsharingCreateFileW, (sqlite3_syscall_ptr)g_createFileW}};
    for (int i = 0; i < 3; i++) {
        if (below->xSetSystemCall(below, calls[i].name, calls[i].by) == SQLITE_OK) continue;
        while (i-- > 0) below->xSetSystemCall(below, calls[i].name, calls[i].was);
        return TRUE;
    }
    g_vfs.szOsFile = (int)sizeof(LookupFile) + below->szOsFile;
    g_vfs.mxPathname = below->mxPathname;
    g_vfs.pAppData = below;
    if (below->xDlOpen) { // not built in when extensions cannot be loaded
        g_vfs.xDlOpen = VfsDlOpen;
        g_vfs.xDlError = VfsDlError;
        g_vfs.xDlSym = VfsDlSym;
        g_vfs.xDlClose = VfsDlClose;
    }
    g_ready = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    return TRUE;
}

} // namespace

UnsharedOpening::UnsharedOpening(bool wanted) {
    t_unshared.wanted = wanted;
    t_unshared.opened = false;
}

UnsharedOpening::~UnsharedOpening() {
    t_unshared.wanted = false;
    t_unshared.opened = false;
}

bool UnsharedOpening::Opened() const { return t_unshared.opened; }

const char *LookupVfsName() {
    InitOnceExecuteOnce(&g_setUp, SetUp, nullptr, nullptr);
    return g_ready ? kName : nullptr;
}
