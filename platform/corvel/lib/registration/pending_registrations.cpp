// Registrations in progress. Before a registration makes anything it
// records, in the directory and in the same transaction that checks its
// names are free, what it is going to make: the names it takes, the ID
// file, the mail file, and later each group it joins and each log it writes
// to. The person document is written last, in one transaction with the
// removal of that record, so the person appears whole or not at all. A
// record whose registration is gone (its process ended) is taken back the
// next time the library opens that directory: everything it lists that the
// registration made is removed, and the names are free again.
//
// A registration is alive while its process holds its lock file open
// without sharing; a process that ends, however it ends, lets go of it.
#include "registration/registration_internal.h"
#include "core/internal.h"
#include "id/id_file.h"
#include <new>
#include <functional>
#include <set>
#include <stdio.h>
#include <string.h>

namespace {

const char kTable[] =
    "CREATE TABLE IF NOT EXISTS registrations(id TEXT PRIMARY KEY, fullname TEXT NOT NULL UNIQUE,"
    " shortname TEXT UNIQUE, idkey TEXT UNIQUE, canonical TEXT NOT NULL, certlog TEXT NOT NULL,"
    " requests TEXT NOT NULL, idfile TEXT NOT NULL, scratch TEXT NOT NULL, mailfile TEXT NOT NULL,"
    " made INTEGER NOT NULL DEFAULT 0, groups TEXT NOT NULL DEFAULT '', started INTEGER NOT NULL)";

// A registration's id is 2 * kRunKeyBytes hex digits: those of its run's
// lock, then its own.
const DWORD kRunKeyBytes = 8;

// Keeps recovery from starting again inside the opens recovery itself makes.
thread_local bool t_recovering = false;

void RemoveFile(const std::string &path) {
    WidePath w(path);
    if (w.ok) DeleteFileW(w.c_str());
}

std::string LockIn(const std::string &folder, const std::string &id) { return folder + "~reg" + id + ".lock"; }

std::string LockPath(const std::string &directory, const std::string &id) { return LockIn(FolderOf(directory), id); }

// The lock of a registration, held without sharing. create: a new one for a
// registration starting; else an existing one taken over by recovery
// (made anew when its owner's end removed it). INVALID_HANDLE_VALUE when
// another process holds it.
HANDLE TakeLock(const std::string &path, bool create) {
    WidePath w(path);
    if (!w.ok) return INVALID_HANDLE_VALUE;
    return CreateFileW(w.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, create ? CREATE_NEW : OPEN_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

CVSTATUS Run(Database *db, const char *text, std::initializer_list<std::string> values) {
    Statement st(db->sql, text);
    if (!st.ok()) return SqlStatus(st.rc);
    int i = 1;
    for (const std::string &v : values) st.bind(i++, v);
    return SqlStatus(st.step());
}

// TRUE when a row of the registrations table has this value in column.
bool Reserved(Database *db, const char *query, const std::string &value) {
    Statement st(db->sql, query);
    if (!st.ok()) return false;
    st.bind(1, value);
    return st.step() == SQLITE_ROW;
}

// TRUE when a person of the directory has `item` equal to value (case
// ignored; hierarchical names also by their abbreviated form).
CVSTATUS PersonHas(Database *db, const std::string &key, const char *item, const std::string &value, bool &taken) {
    taken = false;
    std::vector<CVNOTEID> notes;
    if (CVSTATUS s = ViewMatches(db, "($Users)", key, notes)) return s;
    for (CVNOTEID id : notes) {
        Document doc;
        if (CVSTATUS s = LoadDocument(db, id, doc)) return s;
        Item *it = FindItem(&doc, item);
        for (size_t v = 0; it && v < it->values.size() && !taken; v++)
            taken = CompareNames(it->values[v].c_str(), value.c_str(), TRUE) == 0 ||
                    CompareNames(Abbreviated(it->values[v]).c_str(), Abbreviated(value).c_str(), TRUE) == 0;
        if (taken) break;
    }
    return 0;
}

CVSTATUS CheckAndReserve(Database *db, RegistrationJob &job, PendingRegistration &p) {
    std::string shown = Abbreviated(p.canonical), fullKey = FoldCase(shown);
    CVSTATUS s = Exec(db->sql, kTable);
    bool taken = false;
    if (s == 0) s = PersonHas(db, shown, "FullName", p.canonical, taken);
    if (s) return s;
    if (taken || Reserved(db, "SELECT 1 FROM registrations WHERE fullname = ?1", fullKey)) {
        SetDetail(job.errorDetail, "A person named " + shown + (taken ? " is already registered" : " is being registered"));
        return CVERR_USER_EXISTS;
    }
    if (!job.shortName.empty()) {
        if ((s = PersonHas(db, job.shortName, "ShortName", job.shortName, taken)) != 0) return s;
        if (taken || Reserved(db, "SELECT 1 FROM registrations WHERE shortname = ?1", FoldCase(job.shortName))) {
            SetDetail(job.errorDetail, "The short name " + job.shortName + " is already in use");
            return CVERR_SHORT_NAME_IN_USE;
        }
    }
    // A file at the ID's path is found when the ID is placed there: looking
    // for a name that is not there costs a search of the whole folder.
    if (!p.idFile.empty() && Reserved(db, "SELECT 1 FROM registrations WHERE idkey = ?1", FoldCase(p.idFile))) {
        SetDetail(job.errorDetail, "The ID file " + job.idFilePath + " is being written for another registration");
        return CVERR_FILE_EXISTS;
    }
    Statement st(db->sql, "INSERT INTO registrations(id, fullname, shortname, idkey, canonical, certlog, requests,"
                          " idfile, scratch, mailfile, started, made)"
                          " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, p.id);
    st.bind(2, fullKey);
    if (!job.shortName.empty()) st.bind(3, FoldCase(job.shortName));
    if (!p.idFile.empty()) st.bind(4, FoldCase(p.idFile));
    st.bind(5, p.canonical);
    st.bind(6, p.certLog);
    st.bind(7, p.requests);
    st.bind(8, p.idFile);
    st.bind(9, p.scratchId);
    st.bind(10, p.mailFile);
    st.bind(11, Now());
    st.bind(12, (sqlite3_int64)p.made);
    int rc = st.step();
    // The unique columns hold even against a writer that skipped the checks above.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        SetDetail(job.errorDetail, "A person named " + shown + " is being registered");
        return CVERR_USER_EXISTS;
    }
    return SqlStatus(rc);
}

CVSTATUS LoadPending(Database *db, const std::string &id, PendingRegistration &p, std::vector<CVNOTEID> &groups) {
    Statement st(db->sql, "SELECT canonical, certlog, requests, idfile, scratch, mailfile, made, groups"
                          " FROM registrations WHERE id = ?1");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, id);
    int rc = st.step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? (CVSTATUS)CVERR_NOTE_NOT_FOUND : SqlStatus(rc);
    p.id = id;
    p.canonical = st.text(0);
    p.certLog = st.text(1);
    p.requests = st.text(2);
    p.idFile = st.text(3);
    p.scratchId = st.text(4);
    p.mailFile = st.text(5);
    p.made = (DWORD)st.number(6);
    groups.clear();
    std::string list = st.text(7);
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(' ', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) groups.push_back((CVNOTEID)strtoul(list.substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
    }
    return 0;
}

// Documents of a database whose `item` is value; the scan is for rare
// recoveries, so it may read every document.
CVSTATUS RemoveDocumentsMarked(const std::string &database, const char *item, const std::string &value) {
    OpenDb db;
    CVSTATUS s = OpenDatabase(database.c_str(), &db.handle);
    if ((s & CV_STATUS_MASK) == CVERR_FILE_NOT_FOUND) return 0;
    std::vector<CVNOTEID> marked;
    Database *open = s == 0 ? DatabaseOf(db.handle) : nullptr;
    if (open) {
        Statement st(open->sql, "SELECT note FROM items WHERE name = ?1 AND value = ?2");
        st.bind(1, std::string(item));
        st.bindBlob(2, value);
        int rc;
        while (st.ok() && (rc = st.step()) == SQLITE_ROW) marked.push_back((CVNOTEID)st.number(0));
        if (!st.ok()) s = SqlStatus(st.rc);
    }
    for (CVNOTEID id : marked) {
        CVSTATUS d = DeleteDocument(db.handle, id, 0);
        if (d && d != CVERR_NOTE_NOT_FOUND && s == 0) s = d;
    }
    return s;
}

} // namespace

std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ScratchIdPath(const std::string &folder, const std::string &id) { return folder + "~reg" + id + ".id"; }

bool MadeBy(const std::string &full, const std::string &id) {
    Database *db = nullptr;
    if (OpenDatabaseFile(full, false, &db)) return false;
    bool ours;
    {
        Statement st(db->sql, "SELECT 1 FROM items WHERE name = ?1 AND value = ?2");
        st.bind(1, std::string(kRegistrationMark));
        st.bindBlob(2, id);
        ours = st.ok() && st.step() == SQLITE_ROW;
    }
    CloseDatabaseFile(db);
    return ours;
}

bool TakeOverMailFile(const std::string &full, const std::string &owner, const std::string &id) {
    Database *db = nullptr;
    if (OpenDatabaseFile(full, false, &db)) return false;
    bool taken = false;
    {
        Statement owned(db->sql, "SELECT 1 FROM acl WHERE name = ?1 AND level = ?2");
        owned.bind(1, FoldCase(Abbreviated(owner)));
        owned.bind(2, (sqlite3_int64)CV_ACCESS_MANAGER);
        if (owned.ok() && owned.step() == SQLITE_ROW) {
            Statement mark(db->sql, "UPDATE items SET value = ?1 WHERE name = ?2");
            mark.bindBlob(1, id);
            mark.bind(2, std::string(kRegistrationMark));
            taken = mark.ok() && mark.step() == SQLITE_DONE && sqlite3_changes(db->sql) > 0;
        }
    }
    CloseDatabaseFile(db);
    return taken;
}

namespace {

// TRUE when the files hold the same bytes (and both can be read).
bool SameContent(const std::string &a, const std::string &b) {
    std::string first, second;
    return ReadWholeFile(a, first) && ReadWholeFile(b, second) && first == second;
}

// TRUE when the ID file at path belongs to owner.
bool IdOwnedBy(const std::string &path, const std::string &owner) {
    IdState id;
    bool ours = LoadIdFile(path, id) == 0 && CompareNames(id.owner.c_str(), owner.c_str(), TRUE) == 0;
    WipeId(id);
    return ours;
}

CVSTATUS RemoveMember(CVDBHANDLE names, CVNOTEID group, const std::string &member) {
    OpenNote note;
    CVSTATUS s = OpenDocument(names, group, 0, &note.handle);
    if (s == CVERR_NOTE_NOT_FOUND) return 0;
    Document *doc = s == 0 ? (Document *)ResolveHandle(HANDLE_DOCUMENT, note.handle) : nullptr;
    Item *members = doc ? FindItem(doc, "Members") : nullptr;
    if (!members) return s;
    size_t before = members->values.size();
    for (size_t i = members->values.size(); i-- > 0;)
        if (CompareNames(members->values[i].c_str(), member.c_str(), TRUE) == 0)
            members->values.erase(members->values.begin() + (ptrdiff_t)i);
    return members->values.size() == before ? 0 : UpdateDocument(note.handle, 0);
}

// Registrations this process could not take back (its identity may lack
// the rights): not tried again at every open; another client will.
SRWLOCK g_givenUpLock = SRWLOCK_INIT;
std::vector<std::string> g_givenUp;

bool GivenUp(const std::string &id) {
    AcquireSRWLockShared(&g_givenUpLock);
    bool found = false;
    for (const std::string &g : g_givenUp) found = found || g == id;
    ReleaseSRWLockShared(&g_givenUpLock);
    return found;
}

void RecoverOne(const std::string &directory, const std::string &id, bool evenGivenUp) {
    if (!evenGivenUp && GivenUp(id)) return;
    // Its registration is still running, or another process is taking it
    // back, while its own lock or its run's is held.
    HANDLE lock = TakeLock(LockPath(directory, id), false);
    if (lock == INVALID_HANDLE_VALUE) return;
    HANDLE runLock = TakeLock(LockPath(directory, id.substr(0, 2 * kRunKeyBytes)), false);
    if (runLock == INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
        return;
    }
    OpenDb names;
    PendingRegistration p;
    std::vector<CVNOTEID> groups;
    CVSTATUS s = OpenDatabase(directory.c_str(), &names.handle);
    if (s == 0) s = LoadPending(DatabaseOf(names.handle), id, p, groups);
    if (s == 0) {
        std::string detail;
        s = UndoRegistration(names.handle, p, detail);
    }
    CloseHandle(runLock);
    CloseHandle(lock);
    if (s && s != CVERR_NOTE_NOT_FOUND) {
        AcquireSRWLockExclusive(&g_givenUpLock);
        g_givenUp.push_back(id);
        ReleaseSRWLockExclusive(&g_givenUpLock);
    }
}

} // namespace

const char kRegistrationMark[] = "$RegistrationId";

bool FileThere(const std::string &path) {
    WidePath w(path);
    return w.ok && GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadWholeFile(const std::string &path, std::string &bytes) {
    WidePath w(path);
    HANDLE f = w.ok ? CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                    : INVALID_HANDLE_VALUE;
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    bytes.assign(size == INVALID_FILE_SIZE ? 0 : size, '\0');
    BOOL ok = size != INVALID_FILE_SIZE && (size == 0 || ReadFile(f, &bytes[0], size, &got, nullptr)) && got == size;
    CloseHandle(f);
    return ok != FALSE;
}

namespace {

CVSTATUS ExistsOr(CVSTATUS other) {
    DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return CVERR_FILE_EXISTS;
    return e == ERROR_PATH_NOT_FOUND ? (CVSTATUS)CVERR_INVALID_PATH : other;
}

// Where no second name can be linked (another volume, a diskette): a copy
// written beside the target and moved to its name, never over a file.
CVSTATUS PlaceCopy(const std::string &from, const std::string &to) {
    std::string bytes;
    if (!ReadWholeFile(from, bytes)) return CVERR_DATABASE_IO;
    WidePath target(to), temp(to + ".new");
    if (!target.ok || !temp.ok) return CVERR_INVALID_PATH;
    CVSTATUS s = WriteFileFlushed(to + ".new", false, bytes);
    if (s == 0 && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) s = ExistsOr(CVERR_DATABASE_IO);
    if (s) DeleteFileW(temp.c_str());
    return s;
}

} // namespace

CVSTATUS PlaceNewFile(const std::string &from, const std::string &to) {
    WidePath source(from), target(to);
    if (!source.ok || !target.ok) return CVERR_INVALID_PATH;
    // A second name for the file written whole: one step that fails on a
    // name that is taken, and nothing half written ever carries the name.
    if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return 0;
    CVSTATUS s = ExistsOr(0);
    return s ? s : PlaceCopy(from, to);
}

bool RegistrationLockHeld(const std::string &path) {
    WidePath w(path);
    if (!w.ok) return false;
    HANDLE f = CreateFileW(w.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return f == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string RandomHex(DWORD bytes, CVSTATUS &s) {
    BYTE random[32];
    if (bytes > sizeof random) bytes = sizeof random;
    s = RandomBytes(random, bytes);
    char hex[2 * sizeof random + 1] = "";
    for (DWORD i = 0; s == 0 && i < bytes; i++) snprintf(hex + 2 * i, 3, "%02x", random[i]);
    return hex;
}

namespace {

// The lock a run's registrations share: one file for the run instead of
// one made and removed for each person.
struct RunLock {
    std::string key;
    HANDLE lock;
};

void FreeRunLock(void *object) {
    RunLock *run = (RunLock *)object;
    CloseHandle(run->lock);
    delete run;
}

// The run's key, its lock taken at the first call; "" when it cannot be had.
std::string RunLockKey(DWORD run, const std::string &directory) {
    std::string name = "registration lock " + directory;
    if (RunLock *held = (RunLock *)HeldObject(run, name)) return held->key;
    CVSTATUS s;
    std::string key = RandomHex(kRunKeyBytes, s);
    HANDLE lock = s == 0 ? TakeLock(LockPath(directory, key), true) : INVALID_HANDLE_VALUE;
    if (lock == INVALID_HANDLE_VALUE) return std::string();
    RunLock *made = new (std::nothrow) RunLock{key, lock};
    if (!made) {
        CloseHandle(lock);
        return std::string();
    }
    HoldObject(run, name, made, FreeRunLock);
    return key;
}

} // namespace

CVSTATUS BeginRegistration(RegistrationJob &job, CVDBHANDLE names, PendingRegistration &p) {
    Database *db = DatabaseOf(names);
    if (!db) return CVERR_INVALID_HANDLE;
    // The id: the run's key and a number of its own, so that a take-back
    // finds the lock of either; else wholly its own, under a lock of its own.
    std::string runKey = p.run ? RunLockKey(p.run, db->path) : std::string();
    bool shared = !runKey.empty();
    CVSTATUS s;
    std::string own = RandomHex(kRunKeyBytes, s);
    if (s == 0 && !shared) runKey = RandomHex(kRunKeyBytes, s);
    if (s) return s;
    p.id = runKey + own;
    p.directory = db->path;
    if (p.wantsScratchId) p.scratchId = ScratchIdPath(FolderOf(db->path), p.id);
    if (!shared && (p.lock = TakeLock(LockPath(db->path, p.id), true)) == INVALID_HANDLE_VALUE) {
        SetDetail(job.errorDetail, "The registration cannot be recorded beside the directory");
        return CVERR_DATABASE_IO;
    }
    // The names are checked and taken in one write transaction: two
    // registrations of the same person, in any processes, cannot both pass.
    WriteTransaction write(db->sql);
    s = write.Begin();
    if (s == 0) s = CheckAndReserve(db, job, p);
    if (s == 0) s = write.Commit();
    if (s) EndRegistration(p);
    return s;
}

namespace {

CVSTATUS UpdateRecord(CVDBHANDLE names, const PendingRegistration &p, const char *sql, DWORD value, const char *suffix) {
    Database *db = DatabaseOf(names);
    if (!db) return CVERR_INVALID_HANDLE;
    char text[16];
    snprintf(text, sizeof text, "%lu%s", (unsigned long)value, suffix);
    return Run(db, sql, {p.id, text});
}

} // namespace

CVSTATUS NoteRegistrationStep(CVDBHANDLE names, const PendingRegistration &p, DWORD step) {
    return UpdateRecord(names, p, "UPDATE registrations SET made = made | CAST(?2 AS INTEGER) WHERE id = ?1", step, "");
}

CVSTATUS NoteGroupJoined(CVDBHANDLE names, const PendingRegistration &p, CVNOTEID group) {
    return UpdateRecord(names, p, "UPDATE registrations SET groups = groups || ?2 WHERE id = ?1", group, " ");
}

CVSTATUS ForgetRegistration(CVDBHANDLE names, const PendingRegistration &p) {
    Database *db = DatabaseOf(names);
    if (!db) return CVERR_INVALID_HANDLE;
    return Run(db, "DELETE FROM registrations WHERE id = ?1", {p.id});
}

void EndRegistration(PendingRegistration &p) {
    if (p.lock != INVALID_HANDLE_VALUE) CloseHandle(p.lock);
    p.lock = INVALID_HANDLE_VALUE;
}

std::string MailBuildingPath(const std::string &mailFile, const std::string &id) {
    // A folder of its own: under Wine, making a file in a folder of
    // thousands of mail files costs a search through all their names.
    return FolderOf(mailFile) + "~building\\~reg" + id + ".vdb";
}

CVSTATUS UndoRegistration(CVDBHANDLE names, PendingRegistration &p, std::string &detail) {
    Database *db = DatabaseOf(names);
    if (!db) return CVERR_INVALID_HANDLE;
    std::vector<CVNOTEID> groups;
    PendingRegistration stored;
    CVSTATUS s = LoadPending(db, p.id, stored, groups);
    if (s == CVERR_NOTE_NOT_FOUND) return 0;
    if (s) return s;
    CVSTATUS failed = 0;
    auto step = [&failed, &detail](CVSTATUS r, const char *what) {
        if (r == 0 || failed) return;
        failed = r;
        detail = what;
    };
    if (stored.made & kMadeMailRequest)
        step(RemoveDocumentsMarked(stored.requests, "ProxyRegistration", p.id), "the mail file request");
    if (!stored.mailFile.empty()) {
        RemoveDatabaseFiles(MailBuildingPath(stored.mailFile, p.id));
        RemoveDatabaseFiles(FolderOf(stored.mailFile) + "~reg" + p.id + ".vdb"); // where it was built before
        if (FileThere(stored.mailFile) && MadeBy(stored.mailFile, p.id)) RemoveDatabaseFiles(stored.mailFile);
        if (FileThere(stored.mailFile) && MadeBy(stored.mailFile, p.id)) step(CVERR_DATABASE_IO, "the mail file");
    }
    for (CVNOTEID g : groups) step(RemoveMember(names, g, stored.canonical), "a group membership");
    if (stored.made & kMadeCertLogEntry)
        step(RemoveDocumentsMarked(stored.certLog, "RegistrationId", p.id), "the certification log entry");
    if (!stored.idFile.empty()) {
        // The ID file is this registration's when it is the twin of the
        // scratch file it was made in (an earlier ID of the same person may
        // be there); records of IDs written in place go by the owner.
        bool ours = stored.scratchId.empty() ? FileThere(stored.idFile) && IdOwnedBy(stored.idFile, stored.canonical)
                                             : SameContent(stored.idFile, stored.scratchId);
        if (ours) RemoveFile(stored.idFile);
        RemoveFile(stored.idFile + ".new");
    }
    if (!stored.scratchId.empty()) {
        RemoveFile(stored.scratchId);
        RemoveFile(stored.scratchId + ".new");
    }
    // Kept while anything it lists may still stand, so that a later open tries again.
    if (failed == 0) step(ForgetRegistration(names, p), "the record of the registration");
    return failed;
}

namespace {

void Recover(Database *directory, bool evenGivenUp) {
    if (t_recovering || !directory) return;
    const std::string &path = directory->path;
    static const char kName[] = "names.vdb";
    if (path.size() < sizeof kName - 1 ||
        CompareNames(path.c_str() + path.size() - (sizeof kName - 1), kName, TRUE) != 0)
        return;
    std::vector<std::string> ids;
    {
        // No table: no registration was ever recorded here.
        Statement st(directory->sql, "SELECT id FROM registrations ORDER BY started");
        while (st.ok() && st.step() == SQLITE_ROW) ids.push_back(st.text(0));
    }
    if (ids.empty()) return;
    t_recovering = true;
    for (const std::string &id : ids) RecoverOne(path, id, evenGivenUp);
    t_recovering = false;
}

} // namespace

void RecoverUnfinishedRegistrations(Database *directory) { Recover(directory, false); }

void TakeBackUnfinishedRegistrations(CVDBHANDLE names) { Recover(DatabaseOf(names), true); }

namespace {

// Names of the files in folder that match pattern.
std::vector<std::string> FilesMatching(const std::string &folder, const char *pattern) {
    std::vector<std::string> files;
    WidePath wide(folder + pattern);
    WIN32_FIND_DATAW f;
    HANDLE find = wide.ok ? FindFirstFileW(wide.c_str(), &f) : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        char name[MAX_PATH * 3];
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && WideToUtf8(f.cFileName, -1, name, sizeof name))
            files.push_back(name);
    } while (FindNextFileW(find, &f));
    FindClose(find);
    return files;
}

// FALSE only when no process of this id runs.
bool ProcessRuns(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

} // namespace

namespace {

// Removes the ~reg<id> files of folder whose registration neither runs nor
// is recorded in db (NULL: no directory beside them) and that keep, when
// given, does not claim; and databases left half made by ended processes.
void SweepFolder(const std::string &folder, Database *db, const std::function<bool(const std::string &)> &keep) {
    for (const std::string &name : FilesMatching(folder, "~reg*")) {
        // ~reg<id>.lock, ~reg<id>.id and ~reg<id>.id.new: the id is the part up to the first dot.
        size_t dot = name.find('.');
        std::string id = name.substr(4, dot == std::string::npos ? std::string::npos : dot - 4);
        if (db && Reserved(db, "SELECT 1 FROM registrations WHERE id = ?1", id)) continue;
        HANDLE lock = TakeLock(LockIn(folder, id), false);
        if (lock == INVALID_HANDLE_VALUE) continue; // a registration starting right now
        bool isLock = name.size() >= 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
        if (!isLock && !(keep && keep(folder + name))) RemoveFile(folder + name);
        CloseHandle(lock);
    }
    // A database being made is named ~new<process id><random>.vdb until it is whole.
    for (const std::string &name : FilesMatching(folder, "~new*")) {
        DWORD maker = name.size() > 12 ? (DWORD)strtoul(name.substr(4, 8).c_str(), nullptr, 16) : 0;
        if (maker && !ProcessRuns(maker)) RemoveFile(folder + name);
    }
}

} // namespace

void SweepRegistrationLeftovers(CVDBHANDLE names) {
    Database *db = DatabaseOf(names);
    if (db) SweepFolder(FolderOf(db->path), db, nullptr);
}

void SweepScratchLeftovers(const std::string &folder, const std::function<bool(const std::string &)> &keep) {
    // A directory beside them records which of its registrations still stand.
    std::string directory = folder + "names.vdb";
    Database *db = nullptr;
    if (!FileThere(directory) || OpenDatabaseFile(directory, false, &db)) db = nullptr;
    SweepFolder(folder, db, keep);
    if (db) CloseDatabaseFile(db);
}

HANDLE LockScratchFiles(const std::string &folder, const std::string &id) { return TakeLock(LockIn(folder, id), true); }

CVSTATUS RegistrationOutcomes(CVDBHANDLE directory, CVDBHANDLE certLog, const std::vector<std::string> &ids,
                              std::vector<WORD> &outcomes) {
    outcomes.assign(ids.size(), kOutcomeUnknown);
    Database *names = DatabaseOf(directory), *log = DatabaseOf(certLog);
    CVSTATUS s = names && log ? Exec(names->sql, kTable) : (CVSTATUS)CVERR_INVALID_HANDLE;
    std::vector<WORD> found(ids.size(), kOutcomeNeverCompleted);
    if (s == 0) {
        Statement running(names->sql, "SELECT 1 FROM registrations WHERE id = ?1");
        for (size_t i = 0; s == 0 && i < ids.size(); i++) {
            running.reset();
            running.bind(1, ids[i]);
            int rc = running.ok() ? running.step() : running.rc;
            if (rc == SQLITE_ROW) found[i] = kOutcomeRunning;
            else if (rc != SQLITE_DONE) s = SqlStatus(rc);
        }
    }
    if (s == 0) {
        // A completed registration's certification log entry names it:
        // taking a registration back removes the entry, and its record goes
        // only once all it made is taken back or its person is written. One
        // pass over the log for all the ids.
        std::set<std::string> asked(ids.begin(), ids.end()), completed;
        Statement entries(log->sql, "SELECT value FROM items WHERE name = 'RegistrationId'");
        int rc = entries.ok() ? SQLITE_ROW : entries.rc;
        while (rc == SQLITE_ROW && (rc = entries.step()) == SQLITE_ROW)
            if (asked.count(entries.text(0))) completed.insert(entries.text(0));
        if (rc != SQLITE_DONE) s = SqlStatus(rc);
        for (size_t i = 0; i < ids.size(); i++)
            if (found[i] == kOutcomeNeverCompleted && completed.count(ids[i])) found[i] = kOutcomeCompleted;
    }
    if (s == 0) outcomes.swap(found);
    return s;
}
