// Store benchmarks, each product figure printed beside its references
// measured in the same run:
//   floor: one bare indexed SQLite query under Wine on the same database
//          file (prepared once, on a connection held open, each query its
//          own read transaction), and for lookups that open the directory,
//          SQLite's own open, that query and close;
//   peer:  OpenLDAP's slapd on loopback through a client that keeps its
//          connection open (scripts/run-bench runs it and hands its figures
//          over in PEER_* variables).
// Figures: person document writes (one transaction each, durable against a
// crash of the process: write-ahead log without a sync at each commit);
// LookupNames in directories of 10,000, 100,000 and 1,000,000 persons
// (each grown by a bulk load in one transaction) with the directory held
// open, opened per lookup, after pauses, and as a process's first lookup;
// one group document of 1,000 members.
//   corvel_store_bench [LARGEST]   (default 1000000)
#include "bench_organisation.h"
#include "bench_support.h"
#include "corvel.h"
#include <sqlite3.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const WORD kText = CV_TYPE_TEXT, kTextList = CV_TYPE_TEXT_LIST;

// The names of bulk person i, as the library's writes would store and key them.
struct BulkPerson {
    char full[80], abbreviated[80], common[40], shortName[16], last[16];
    explicit BulkPerson(unsigned i) {
        snprintf(full, sizeof full, "CN=Person %u Test/OU=Unit%u/O=Acme", i, i % 50);
        snprintf(abbreviated, sizeof abbreviated, "Person %u Test/Unit%u/Acme", i, i % 50);
        snprintf(common, sizeof common, "Person %u Test", i);
        snprintf(shortName, sizeof shortName, "p%u", i);
        snprintf(last, sizeof last, "Test%u", i % 5000);
    }
};

std::string Lower(const char *text) {
    std::string s = text;
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

std::string ListValue(const char *entry) {
    WORD n = (WORD)strlen(entry);
    return std::string((const char *)&n, 2) + entry;
}

bool Run(sqlite3 *sql, const char *text) { return sqlite3_exec(sql, text, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Adds persons [from, to) to the directory file in one transaction, in the
// library's schema; the library must not hold the file open.
bool BulkLoad(const std::string &path, unsigned from, unsigned to) {
    sqlite3 *sql = nullptr;
    if (sqlite3_open_v2(path.c_str(), &sql, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt *note = nullptr, *item = nullptr, *key = nullptr;
    bool ok = Run(sql, "PRAGMA cache_size=-131072") && Run(sql, "BEGIN IMMEDIATE") &&
              sqlite3_prepare_v2(sql, "INSERT INTO notes(class, modified) VALUES(1, ?1)", -1, &note, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(sql, "INSERT INTO items(note, seq, name, type, flags, value) VALUES(?1, ?2, ?3, ?4, 4, ?5)",
                                 -1, &item, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(sql, "INSERT OR IGNORE INTO viewkeys(view, key, note) VALUES('($Users)', ?1, ?2)", -1,
                                 &key, nullptr) == SQLITE_OK;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    for (unsigned i = from; ok && i < to; i++) {
        BulkPerson p(i);
        sqlite3_bind_int64(note, 1, (sqlite3_int64)(((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime));
        ok = sqlite3_step(note) == SQLITE_DONE;
        sqlite3_reset(note);
        sqlite3_int64 id = sqlite3_last_insert_rowid(sql);
        const struct {
            const char *name;
            WORD type;
            std::string value;
        } items[] = {{"Form", kText, "Person"},       {"FullName", kTextList, ListValue(p.full)},
                     {"ShortName", kText, p.shortName}, {"FirstName", kText, "Person"},
                     {"LastName", kText, p.last},       {"NetUserName", kText, p.shortName},
                     {"MailServer", kText, "CN=Srv1/O=Acme"}};
        for (unsigned s = 0; ok && s < sizeof items / sizeof items[0]; s++) {
            sqlite3_bind_int64(item, 1, id);
            sqlite3_bind_int(item, 2, (int)s);
            sqlite3_bind_text(item, 3, items[s].name, -1, SQLITE_STATIC);
            sqlite3_bind_int(item, 4, items[s].type);
            sqlite3_bind_blob(item, 5, items[s].value.data(), (int)items[s].value.size(), SQLITE_TRANSIENT);
            ok = sqlite3_step(item) == SQLITE_DONE;
            sqlite3_reset(item);
        }
        for (const char *k : {p.full, p.abbreviated, p.common, p.shortName, p.last}) {
            std::string folded = Lower(k);
            sqlite3_bind_text(key, 1, folded.data(), (int)folded.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(key, 2, id);
            ok = ok && sqlite3_step(key) == SQLITE_DONE;
            sqlite3_reset(key);
        }
    }
    sqlite3_finalize(note);
    sqlite3_finalize(item);
    sqlite3_finalize(key);
    ok = ok && Run(sql, "COMMIT") && Run(sql, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(sql);
    return ok;
}

// One LookupNames of a random person by short name (three items) in the
// directory of server (this one's when NULL); checks that exactly that
// person came back.
bool LookupOne(unsigned persons, const char *server = nullptr) {
    unsigned who = (unsigned)(((ULONGLONG)RandomNumber() << 16 ^ RandomNumber()) % persons);
    char key[16], expected[80], got[80];
    snprintf(key, sizeof key, "P%u", who);
    snprintf(expected, sizeof expected, "CN=Person %u Test/OU=Unit%u/O=Acme", who, who % 50);
    CVHANDLE result;
    if (LookupNames(server, 0, "($Users)", 1, key, 3, "$$NoteID\0FullName\0NetUserName", &result)) return false;
    const void *base = LockMemory(result);
    WORD count = 0;
    const void *k = NextLookupName(base, nullptr, &count);
    const void *m = count == 1 ? NextLookupMatch(base, k, nullptr) : nullptr;
    bool ok = m && GetLookupItemText(m, 1, 0, got, sizeof got) && strcmp(got, expected) == 0;
    UnlockMemory(result);
    FreeMemory(result);
    return ok;
}

// Timings in microseconds of n calls of one().
template <typename One> bool Time(unsigned n, std::vector<double> &micros, One one) {
    micros.clear();
    for (unsigned i = 0; i < n; i++) {
        double start = Seconds();
        if (!one()) return false;
        micros.push_back((Seconds() - start) * 1e6);
    }
    return true;
}

// The floor: the bare indexed query a plain SQLite client would make.
struct Floor {
    sqlite3 *sql = nullptr;
    sqlite3_stmt *query = nullptr;
    explicit Floor(const std::string &path) {
        if (sqlite3_open_v2(path.c_str(), &sql, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_prepare_v2(sql,
                               "SELECT i.name, i.value FROM viewkeys v JOIN items i ON i.note = v.note "
                               "WHERE v.view = '($Users)' AND v.key = ?1 AND i.name IN ('FullName', 'NetUserName')",
                               -1, &query, nullptr);
    }
    ~Floor() {
        sqlite3_finalize(query);
        sqlite3_close(sql);
    }
    bool one(unsigned persons) {
        char key[16];
        snprintf(key, sizeof key, "p%u", (unsigned)(((ULONGLONG)RandomNumber() << 16 ^ RandomNumber()) % persons));
        sqlite3_bind_text(query, 1, key, -1, SQLITE_TRANSIENT);
        int rows = 0, rc;
        while ((rc = sqlite3_step(query)) == SQLITE_ROW) rows++;
        sqlite3_reset(query);
        return rc == SQLITE_DONE && rows == 2;
    }
};

bool AddPerson(CVDBHANDLE db, unsigned i) {
    char full[64], shortName[32];
    snprintf(full, sizeof full, "CN=Written %u Person/OU=New/O=Acme", i);
    snprintf(shortName, sizeof shortName, "w%u", i);
    CVNOTEHANDLE note;
    if (CreateDocument(db, &note)) return false;
    SetTextItem(note, "Form", "Person", CV_TEXT_TERMINATED);
    SetTextListItem(note, "FullName", full, CV_TEXT_TERMINATED);
    SetTextItem(note, "ShortName", shortName, CV_TEXT_TERMINATED);
    SetTextItem(note, "FirstName", "Written", CV_TEXT_TERMINATED);
    SetTextItem(note, "LastName", "Person", CV_TEXT_TERMINATED);
    SetTextItem(note, "NetUserName", shortName, CV_TEXT_TERMINATED);
    SetTextItem(note, "MailServer", "CN=Srv1/O=Acme", CV_TEXT_TERMINATED);
    bool ok = UpdateDocument(note, 0) == 0;
    CloseDocument(note);
    return ok;
}

// The benchmark's IDs share one throwaway password.
std::string g_password;
CVSTATUS SupplyBenchPassword(CVPROMPTRECORD *record) { return SupplyPassword(record, g_password.c_str()); }

// The same lookups and writes through a server on loopback: `corvel serve`
// for the data directory, this process a workstation of it.
bool MeasureRemote(const std::string &orgFolder, const std::string &password, unsigned persons, double localMedian,
                   double localRate) {
    std::string data = orgFolder + "\\data", ws = orgFolder + "\\workstation";
    CreateDirectoryA(ws.c_str(), nullptr);
    CopyFileA((data + "\\admin.id").c_str(), (ws + "\\admin.id").c_str(), FALSE);
    double started = Seconds();
    std::string address, key;
    HANDLE server = StartCorvelServer(data, password, false, address, key);
    if (!server) return false;
    double startup = Seconds() - started;
    FILE *ini = fopen((ws + "\\corvel.ini").c_str(), "wb");
    bool ok = ini != nullptr;
    if (ini) {
        fprintf(ini, "[Corvel]\r\nDirectory=%s\r\nKitType=1\r\nKeyFileName=%s\\admin.id\r\n"
                     "IdMinimumIterations=1000\r\n[Servers]\r\nSrv1/Acme=%s %s\r\n",
                ws.c_str(), ws.c_str(), address.c_str(), key.c_str());
        fclose(ini);
    }
    // As for the local figures: settings and a directory in use are
    // older than the library's 2 s of distrust of fresh file stamps
    // (the server's settings and the directory were just written).
    Sleep(2100);
    TerminateClient();
    SetEnvironmentVariableA("CORVEL_INI", (ws + "\\corvel.ini").c_str());
    ok = ok && InitializeClient() == 0;
    // The handshake signs with the administrator's ID.
    g_password = password;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, SupplyBenchPassword, nullptr);
    std::vector<double> micros;
    if (ok) {
        printf("server: corvel serve listening %.0f ms after it was started (startup and %u-person directory)\n",
               startup * 1e3, persons);
        Time(500, micros, [&] { return LookupOne(persons, "Srv1"); });
        // Lookups and empty requests taken in turn, so that both see the
        // same state of the machine (a round trip here drifts by a third
        // within seconds).
        std::vector<double> lookup, probe, above;
        for (int i = 0; ok && i < 5000; i++) {
            double start = Seconds();
            ok = LookupOne(persons, "Srv1");
            double middle = Seconds();
            ok = ok && ProbeServer("Srv1") == 0;
            lookup.push_back((middle - start) * 1e6);
            probe.push_back((Seconds() - middle) * 1e6);
            above.push_back(lookup.back() - probe.back());
        }
        if (ok) {
            double median = Percentile(lookup, 0.5), p99 = Percentile(lookup, 0.99);
            printf("lookup, %u persons, remote over loopback (authenticated, sealed): median %.1f us, p99 %.1f us "
                   "-> remote/local %s\n",
                   persons, median, p99, Ratio(median, localMedian).c_str());
            printf("    of which the round trip alone (ProbeServer, an empty request, taken in turn): median %.1f us;"
                   " the lookup above it: median %.1f us\n",
                   Percentile(probe, 0.5), Percentile(above, 0.5));
        }
    }
    if (ok) {
        CVDBHANDLE db;
        ok = OpenDatabase("Srv1!!names.vdb", &db) == 0;
        const unsigned writes = 1000;
        double start = Seconds();
        for (unsigned i = 0; ok && i < writes; i++) ok = AddPerson(db, 100000 + i);
        double rate = writes / (Seconds() - start);
        if (ok) CloseDatabase(db);
        if (ok)
            printf("write: %u person documents remote over loopback: %.0f documents/s -> remote/local %s\n", writes,
                   rate, Ratio(rate, localRate).c_str());
    }
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
    StopCorvelServer(server, data);
    fflush(stdout);
    return ok;
}

struct LookupFigures {
    unsigned persons = 0;
    double median = 0, p99 = 0, openMedian = 0, floorMedian = 0, floorP99 = 0, floorOpenMedian = 0;
    // After a pause: lookups one at a time, two at a time (the first and
    // the one right after it, or 20 ms after it), and one at a time while
    // another connection has the directory open.
    double coldSingle = 0, coldFirst = 0, coldSecond = 0, coldLaterFirst = 0, coldLater = 0, coldBeside = 0;
    double processFirst = 0; // the first lookup of a process of its own
};

// Runs this program again as "--first-lookup PERSONS", which times the first
// lookup of a fresh process (the client initialised, nothing read yet) and
// prints it in microseconds; false when that fails.
bool TimeFirstLookupOfAProcess(unsigned persons, double &micros) {
    HANDLE read = nullptr;
    HANDLE process = StartThisProgram(L"--first-lookup " + std::to_wstring(persons), &read);
    char out[64] = "";
    DWORD got = 0, n = 0;
    while (process && got < sizeof out - 1 && ReadFile(read, out + got, (DWORD)(sizeof out - 1 - got), &n, nullptr) && n)
        got += n;
    out[got] = 0;
    DWORD code = 1;
    if (process) {
        CloseHandle(read);
        WaitForSingleObject(process, 60000);
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
    }
    micros = atof(out);
    return code == 0 && micros > 0;
}

bool MeasureLookups(const std::string &directory, unsigned persons, LookupFigures &f) {
    std::vector<double> micros;
    f.persons = persons;
    {
        CVDBHANDLE db;
        if (OpenDatabase("names.vdb", &db)) return false;
        Time(2000, micros, [&] { return LookupOne(persons); }); // warm the cache
        bool ok = Time(20000, micros, [&] { return LookupOne(persons); });
        CloseDatabase(db);
        if (!ok) return false;
        f.median = Percentile(micros, 0.5);
        f.p99 = Percentile(micros, 0.99);
    }
    if (!Time(300, micros, [&] { return LookupOne(persons); })) return false;
    f.openMedian = Percentile(micros, 0.5);
    // Each after a pause longer than the library keeps a lookup's
    // connection for the next one (a quarter of a second): lookups one at
    // a time, two at a time, and one at a time while another connection
    // has the file open (the floor's, like another process's).
    auto timedOne = [&](std::vector<double> &out) {
        double start = Seconds();
        if (!LookupOne(persons)) return false;
        out.push_back((Seconds() - start) * 1e6);
        return true;
    };
    auto singles = [&](std::vector<double> &out) {
        out.clear();
        for (int i = 0; i < 12; i++) {
            Sleep(400);
            if (!timedOne(out)) return false;
        }
        return true;
    };
    if (!singles(micros)) return false;
    f.coldSingle = Percentile(micros, 0.5);
    // Two at a time: the second at once, or after a user's moment.
    std::vector<double> first, second;
    for (DWORD gapMs : {0, 20}) {
        first.clear();
        second.clear();
        for (int i = 0; i < 12; i++) {
            Sleep(400);
            if (!timedOne(first)) return false;
            if (gapMs) Sleep(gapMs);
            if (!timedOne(second)) return false;
        }
        (gapMs ? f.coldLaterFirst : f.coldFirst) = Percentile(first, 0.5);
        (gapMs ? f.coldLater : f.coldSecond) = Percentile(second, 0.5);
    }
    {
        Floor other(directory);
        if (!other.query || !other.one(persons) || !singles(micros)) return false;
        f.coldBeside = Percentile(micros, 0.5);
    }
    micros.assign(7, 0.0);
    for (double &m : micros) {
        Sleep(400); // so that this process's kept connection is closed
        if (!TimeFirstLookupOfAProcess(persons, m)) return false;
    }
    f.processFirst = Percentile(micros, 0.5);
    // The floor of a lookup that opens the file: SQLite's own open, the bare query, close.
    if (!Time(300, micros, [&] {
            Floor fresh(directory);
            return fresh.query && fresh.one(persons);
        }))
        return false;
    f.floorOpenMedian = Percentile(micros, 0.5);
    Floor floor(directory);
    if (!floor.query) return false;
    Time(2000, micros, [&] { return floor.one(persons); });
    if (!Time(20000, micros, [&] { return floor.one(persons); })) return false;
    f.floorMedian = Percentile(micros, 0.5);
    f.floorP99 = Percentile(micros, 0.99);
    return true;
}

void PrintLookups(const LookupFigures &f) {
    double peer = PeerFigure("PEER_LOOKUP_US"), peerP99 = PeerFigure("PEER_LOOKUP_P99_US"),
           peerOpen = PeerFigure("PEER_OPEN_LOOKUP_US");
    bool peerSize = f.persons == (unsigned)PeerFigure("PEER_PERSONS");
    printf("lookup, %u persons, directory held open: median %.1f us, p99 %.1f us\n", f.persons, f.median, f.p99);
    printf("    floor (bare indexed SQLite query): median %.1f us, p99 %.1f us -> product/floor %s, p99 %s\n",
           f.floorMedian, f.floorP99, Ratio(f.median, f.floorMedian).c_str(), Ratio(f.p99, f.floorP99).c_str());
    if (peerSize)
        printf("    peer (slapd, connection kept): median %.1f us, p99 %.1f us -> product/peer %s, p99 %s\n", peer, peerP99,
               Ratio(f.median, peer).c_str(), Ratio(f.p99, peerP99).c_str());
    printf("lookup, %u persons, directory opened per lookup: median %.1f us | floor (SQLite open, bare query, close) "
           "%.1f us -> product/floor %s",
           f.persons, f.openMedian, f.floorOpenMedian, Ratio(f.openMedian, f.floorOpenMedian).c_str());
    if (peerSize) printf(", peer (new connection each) %.1f us -> product/peer %s", peerOpen, Ratio(f.openMedian, peerOpen).c_str());
    printf("\n    after a pause of 400 ms, once the connection kept for the next lookup is closed: lookups one at "
           "a time median %.1f us; two at a time, the first %.1f us and the one right after it %.1f us, or the "
           "first %.1f us and one 20 ms after it %.1f us; one at a time while another connection has the "
           "directory open %.1f us\n"
           "    the first lookup of a process of its own (client initialised before): median %.1f us\n",
           f.coldSingle, f.coldFirst, f.coldSecond, f.coldLaterFirst, f.coldLater, f.coldBeside, f.processFirst);
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--first-lookup") == 0) {
        // The directory and corvel.ini are the parent's (CORVEL_INI is inherited).
        if (InitializeClient()) return 1;
        double start = Seconds();
        bool ok = LookupOne((unsigned)atoi(argv[2]));
        double micros = (Seconds() - start) * 1e6;
        TerminateClient();
        if (!ok) return 1;
        printf("%.1f\n", micros);
        return 0;
    }
    unsigned largest = argc > 1 ? (unsigned)atoi(argv[1]) : 1000000;
    if (PeerFigure("PEER_LOOKUP_US") < 0) {
        char reason[512] = "";
        GetEnvironmentVariableA("PEER_MISSING", reason, sizeof reason);
        printf("peer: not measured in this run (%s); figures are given beside the floor only\n",
               reason[0] ? reason : "scripts/run-bench runs slapd");
    }
    WorkFolder folder("cvstorebench");
    std::string orgFolder = folder.path + "\\org";
    std::string pw;
    if (!StartBenchOrganisation(orgFolder, &pw)) return 1;
    // The library trusts the stamps of corvel.ini and the ID in use once
    // they are 2 s old (a file written just before is read on every use);
    // a directory in use has settings older than that.
    Sleep(2100);
    const std::string directory = orgFolder + "\\data\\names.vdb";

    std::vector<LookupFigures> sizes;
    unsigned loaded = 0;
    double localWriteRate = 0;
    for (unsigned persons : {10000u, 100000u, 1000000u}) {
        if (persons > largest) break;
        double start = Seconds();
        if (!BulkLoad(directory, loaded, persons)) return fprintf(stderr, "bulk load to %u failed\n", persons), 1;
        printf("setup: directory grown to %u persons in %.1f s (bulk load, one transaction)\n", persons, Seconds() - start);
        loaded = persons;
        LookupFigures f;
        if (!MeasureLookups(directory, persons, f)) return fprintf(stderr, "lookups at %u persons failed\n", persons), 1;
        PrintLookups(f);
        sizes.push_back(f);

        if (persons == 100000 || (persons == largest && persons < 100000)) {
            CVDBHANDLE db;
            if (OpenDatabase("names.vdb", &db)) return fprintf(stderr, "open failed\n"), 1;
            const unsigned writes = 3000;
            start = Seconds();
            for (unsigned i = 0; i < writes; i++)
                if (!AddPerson(db, i)) return fprintf(stderr, "write %u failed\n", i), 1;
            double rate = writes / (Seconds() - start);
            localWriteRate = rate;
            double peerAdds = PeerFigure("PEER_ADDS_PER_S");
            printf("write: %u person documents, one transaction each, into %u persons: %.0f documents/s "
                   "(durable against a crash of the process, not of the machine)\n",
                   writes, persons, rate);
            if (peerAdds > 0)
                printf("    peer (slapd, durable add, synced to disk): %.0f adds/s -> product/peer %s\n", peerAdds,
                       Ratio(rate, peerAdds).c_str());

            CVNOTEHANDLE group;
            if (CreateDocument(db, &group)) return 1;
            SetTextItem(group, "Form", "Group", CV_TEXT_TERMINATED);
            SetTextItem(group, "ListName", "Bench Group", CV_TEXT_TERMINATED);
            start = Seconds();
            for (unsigned i = 0; i < 1000; i++) {
                BulkPerson p(i);
                AppendTextListEntry(group, "Members", p.full, CV_TEXT_TERMINATED, FALSE);
            }
            bool stored = UpdateDocument(group, 0) == 0;
            double ms = (Seconds() - start) * 1e3;
            CloseDocument(group);
            CloseDatabase(db);
            if (!stored) return fprintf(stderr, "group write failed\n"), 1;
            double peerModify = PeerFigure("PEER_MODIFY_1000_MS");
            printf("group: one group document of 1,000 members built and written: %.2f ms", ms);
            if (peerModify > 0) printf(" | peer (slapd, one modify adding 1,000 members) %.2f ms -> product/peer %s",
                                       peerModify, Ratio(ms, peerModify).c_str());
            printf("\n");
            fflush(stdout);
            // The remote figures beside the local ones of the same size.
            if (!MeasureRemote(orgFolder, pw, persons, f.median, localWriteRate))
                return fprintf(stderr, "remote figures failed\n"), 1;
            TerminateClient();
            SetEnvironmentVariableA("CORVEL_INI", (orgFolder + "\\corvel.ini").c_str());
            if (InitializeClient()) return fprintf(stderr, "client failed\n"), 1;
        }
    }
    if (sizes.size() >= 2) {
        const LookupFigures &a = sizes.front(), &b = sizes.back();
        double n = (double)b.persons / a.persons;
        double nlogn = n * log((double)b.persons) / log((double)a.persons);
        printf("growth: %u -> %u persons (x%.0f): held lookup median x%.2f, opened per lookup x%.2f "
               "(linear would be x%.0f, n log n x%.0f)\n",
               a.persons, b.persons, n, b.median / a.median, b.openMedian / a.openMedian, n, nlogn);
    }
    TerminateClient();
    return 0;
}
