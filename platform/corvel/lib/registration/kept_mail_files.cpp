// Mail files a server made for registrations of another server (the hub)
// that it does not know to be complete. A registrar that goes after its
// mail file was kept and before the hub wrote the person leaves a mail file
// nobody uses; nothing but the hub can tell that, and it is asked only when
// the registrar has not confirmed the file in a long time.
//
// Each such mail file is recorded when it is made, in a file of the
// server's data directory that nothing else opens; the registrar confirms
// it (with its next mail file request) once the person is written. A file
// still recorded after the grace age is asked about: it is taken back only
// when the hub says its registration never completed and the file is as it
// was made. Whatever is in doubt is kept.
#include "registration/registration_internal.h"
#include "net/remote.h"
#include <map>
#include <stdio.h>

namespace {

const char kRecordsFile[] = "unconfirmed-mail.db";
const char kTable[] = "CREATE TABLE IF NOT EXISTS unconfirmedmail(mark TEXT PRIMARY KEY, file TEXT NOT NULL,"
                      " canonical TEXT NOT NULL, hub TEXT NOT NULL, registration TEXT NOT NULL,"
                      " made INTEGER NOT NULL)";

// The age before the hub is asked: well above any registration's length,
// so that a live registrar, however slow, is never raced.
const long kDefaultGraceSeconds = 600;
const sqlite3_int64 kTicksPerSecond = 10000000;
// Registrations asked about in one request.
const size_t kMostAsked = 1000;

struct Recorded {
    std::string mark, file, canonical, hub, registration;
    sqlite3_int64 made = 0;
};

CVSTATUS Forget(sqlite3 *records, const std::string &mark) {
    Statement st(records, "DELETE FROM unconfirmedmail WHERE mark = ?1");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, mark);
    return SqlStatus(st.step());
}

// TRUE when the mail file has not been written to since made (no document
// added, changed or removed). A file that cannot be read counts as written.
bool AsMade(const std::string &full, sqlite3_int64 made) {
    Database *db = nullptr;
    if (OpenDatabaseFile(full, false, &db)) return false;
    bool untouched = false;
    {
        Statement notes(db->sql, "SELECT count(*), coalesce(max(modified), 0) FROM notes");
        Statement last(db->sql, "SELECT seq FROM sqlite_sequence WHERE name = 'notes'");
        if (notes.ok() && last.ok() && notes.step() == SQLITE_ROW && last.step() == SQLITE_ROW)
            untouched = notes.number(1) <= made && notes.number(0) == last.number(0);
    }
    CloseDatabaseFile(db);
    return untouched;
}

std::string Shown(const Recorded &r) { return r.file + " (" + Abbreviated(r.canonical) + ")"; }

// What the hub's answer means for one recorded mail file; the caller
// serves nothing else meanwhile.
void Settle(sqlite3 *db, const Recorded &r, WORD outcome, const std::function<void(const std::string &)> &log) {
    if (outcome == kOutcomeCompleted) {
        Forget(db, r.mark);
        return;
    }
    if (outcome != kOutcomeNeverCompleted) {
        log("kept in doubt the mail file " + Shown(r) + ": its registration on " + r.hub +
            " is still going; it is asked about again later");
        return;
    }
    std::string full;
    if (ResolveDatabasePath(r.file.c_str(), full) || !FileThere(full)) {
        Forget(db, r.mark);
        return;
    }
    if (!MadeBy(full, r.mark)) {
        log("kept the mail file " + Shown(r) + ": it is a later registration's now");
        Forget(db, r.mark);
        return;
    }
    if (!AsMade(full, r.made)) {
        log("kept the mail file " + Shown(r) + ": it was written to after it was made");
        Forget(db, r.mark);
        return;
    }
    RemoveDatabaseFiles(full);
    if (FileThere(full)) {
        log("kept in doubt the mail file " + Shown(r) + ": it could not be removed (it may be open)");
        return;
    }
    log("took back the mail file " + Shown(r) + ": its registration on " + r.hub + " never completed");
    Forget(db, r.mark);
}

struct Serving {
    CRITICAL_SECTION *cs;
    explicit Serving(CRITICAL_SECTION *c) : cs(c) { EnterCriticalSection(cs); }
    ~Serving() { LeaveCriticalSection(cs); }
};

// The records of this server; create: made when there are none yet.
sqlite3 *OpenRecords(bool create) {
    std::string path = DataDirectory() + "\\" + kRecordsFile;
    if (!create && !FileThere(path)) return nullptr;
    sqlite3 *records = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (!WidePath(path).ok || sqlite3_open_v2(path.c_str(), &records, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(records);
        return nullptr;
    }
    sqlite3_busy_timeout(records, 10000);
    // A record lost in a crash leaves a mail file kept, never one removed:
    // no commit need wait for the disk.
    if (Exec(records, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL") || Exec(records, kTable)) {
        sqlite3_close(records);
        return nullptr;
    }
    return records;
}

struct Records {
    sqlite3 *db = OpenRecords(false);
    ~Records() { sqlite3_close(db); }
};

} // namespace

CVSTATUS RecordMailFiles(sqlite3 *&records, const std::string &mark, const std::string &file,
                         const std::string &canonical, const std::string &hub, const std::string &registration,
                         const std::vector<std::string> &confirmed) {
    if (!records && !(records = OpenRecords(!mark.empty()))) return mark.empty() ? 0 : (CVSTATUS)CVERR_DATABASE_IO;
    WriteTransaction write(records);
    CVSTATUS s = write.Begin();
    for (size_t i = 0; s == 0 && i < confirmed.size(); i++) s = Forget(records, confirmed[i]);
    if (s == 0 && !mark.empty()) {
        Statement st(records, "INSERT OR REPLACE INTO unconfirmedmail(mark, file, canonical, hub, registration, made)"
                              " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (!st.ok()) return SqlStatus(st.rc);
        st.bind(1, mark);
        st.bind(2, file);
        st.bind(3, canonical);
        st.bind(4, hub);
        st.bind(5, registration);
        st.bind(6, Now());
        s = SqlStatus(st.step());
    }
    return s ? s : write.Commit();
}

void TakeBackUnconfirmedMailFiles(CRITICAL_SECTION *serving, const std::function<void(const std::string &)> &log) {
    long grace = ReadIniNumber("UnconfirmedMailFileSeconds");
    if (grace <= 0) grace = kDefaultGraceSeconds;
    // The records old enough, by hub.
    std::map<std::string, std::vector<Recorded>> byHub;
    Records open;
    if (!open.db) return; // nothing was ever recorded here
    {
        Serving one(serving);
        Statement st(open.db, "SELECT mark, file, canonical, hub, registration, made FROM unconfirmedmail"
                              " WHERE made <= ?1 ORDER BY made");
        if (!st.ok()) return;
        st.bind(1, Now() - (sqlite3_int64)grace * kTicksPerSecond);
        std::string Recorded::*const columns[] = {&Recorded::mark, &Recorded::file, &Recorded::canonical,
                                                  &Recorded::hub, &Recorded::registration};
        while (st.step() == SQLITE_ROW) {
            Recorded r;
            int column = 0;
            for (auto text : columns) r.*text = st.text(column++);
            r.made = st.number(column);
            std::vector<Recorded> &of = byHub[FoldCase(r.hub)];
            if (of.size() < kMostAsked) of.push_back(r);
        }
    }
    for (auto &hub : byHub) {
        std::vector<Recorded> &records = hub.second;
        std::vector<std::string> ids;
        for (const Recorded &r : records) ids.push_back(r.registration);
        // Asked while the clients are served: a hub that does not answer
        // keeps nobody waiting but this task.
        std::vector<WORD> outcomes;
        CVSTATUS s = RemoteRegistrationOutcomes(records[0].hub, ids, outcomes);
        if (s == 0 && outcomes.size() != ids.size()) s = CVERR_NETWORK;
        if (s) {
            char line[512];
            snprintf(line, sizeof line,
                     "kept in doubt %u mail file(s) made for registrations on %s: it cannot be asked now (%s); "
                     "asked again later",
                     (unsigned)records.size(), records[0].hub.c_str(), StatusText(s).c_str());
            log(line);
            continue;
        }
        Serving one(serving);
        for (size_t i = 0; i < records.size(); i++) Settle(open.db, records[i], outcomes[i], log);
    }
}
