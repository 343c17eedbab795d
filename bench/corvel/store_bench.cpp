// Store benchmarks: writing person documents one update each, and name
// lookups in directories of growing size (10,000 and 100,000 persons), with
// the directory held open by the caller (as the extension does) and without.
//   corvel_store_bench [persons]   (default 100000)
#include "corvel.h"
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

double Seconds() {
    static LARGE_INTEGER f = {};
    if (!f.QuadPart) QueryPerformanceFrequency(&f);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

bool AddPerson(CVDBHANDLE db, unsigned i) {
    char full[64], shortName[32], last[32];
    snprintf(full, sizeof full, "CN=Person %u Test/OU=Unit%u/O=Acme", i, i % 50);
    snprintf(shortName, sizeof shortName, "p%u", i);
    snprintf(last, sizeof last, "Test%u", i % 5000);
    CVNOTEHANDLE note;
    if (CreateDocument(db, &note)) return false;
    SetTextItem(note, "Form", "Person", CV_TEXT_TERMINATED);
    SetTextListItem(note, "FullName", full, CV_TEXT_TERMINATED);
    SetTextItem(note, "ShortName", shortName, CV_TEXT_TERMINATED);
    SetTextItem(note, "FirstName", "Person", CV_TEXT_TERMINATED);
    SetTextItem(note, "LastName", last, CV_TEXT_TERMINATED);
    SetTextItem(note, "NetUserName", shortName, CV_TEXT_TERMINATED);
    SetTextItem(note, "MailServer", "CN=Srv1/O=Acme", CV_TEXT_TERMINATED);
    bool ok = UpdateDocument(note, 0) == 0;
    CloseDocument(note);
    return ok;
}

// Mean time of one LookupNames (short name key, three items) over n random persons.
double LookupMicros(unsigned persons, unsigned n) {
    double start = Seconds();
    for (unsigned i = 0; i < n; i++) {
        char key[32];
        snprintf(key, sizeof key, "P%u", (unsigned)(RandomNumber() % persons));
        CVHANDLE result;
        if (LookupNames(nullptr, 0, "($Users)", 1, key, 3, "$$NoteID\0FullName\0NetUserName", &result)) return -1;
        WORD count = 0;
        NextLookupName(LockMemory(result), nullptr, &count);
        UnlockMemory(result);
        FreeMemory(result);
        if (count != 1) return -1;
    }
    return (Seconds() - start) / n * 1e6;
}

void RemoveTree(const std::string &path) {
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((path + "*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = f.cFileName;
            if (name == "." || name == "..") continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path + name + "\\");
            else DeleteFileA((path + name).c_str());
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

} // namespace

int main(int argc, char **argv) {
    unsigned persons = argc > 1 ? (unsigned)atoi(argv[1]) : 100000;
    char temp[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    snprintf(folder, sizeof folder, "%scvbench_%lu_%lu", temp, GetCurrentProcessId(), GetTickCount());
    CVORGOPTIONS o = {};
    o.folder = folder;
    o.organisation = "Acme";
    o.serverName = "Srv1";
    o.adminName = "Bench Admin";
    // Throwaway IDs of a benchmark folder: the passwords only need to differ.
    std::string pw = std::to_string(RandomNumber()) + std::to_string(RandomNumber());
    o.certifierPassword = o.serverPassword = o.adminPassword = pw.c_str();
    o.iterations = 1000;
    o.minimumIterations = 1000;
    if (CVSTATUS s = CreateOrganisation(&o)) return fprintf(stderr, "organisation failed: status %u\n", s), 1;
    SetEnvironmentVariableA("CORVEL_INI", (std::string(folder) + "\\corvel.ini").c_str());
    if (InitializeClient()) return fprintf(stderr, "client failed\n"), 1;
    CVDBHANDLE db;
    if (OpenDatabase("names.vdb", &db)) return fprintf(stderr, "open failed\n"), 1;

    unsigned written = 0;
    double start = Seconds(), firstTenThousand = 0;
    const unsigned checkpoint = persons < 10000 ? persons : 10000;
    double lookupAtCheckpoint = 0;
    for (unsigned i = 0; i < persons; i++) {
        if (!AddPerson(db, i)) return fprintf(stderr, "write %u failed\n", i), 1;
        if (++written == checkpoint) {
            firstTenThousand = Seconds() - start;
            printf("write: %u person documents in %.2f s = %.0f documents/s (one transaction each)\n", checkpoint,
                   firstTenThousand, checkpoint / firstTenThousand);
            lookupAtCheckpoint = LookupMicros(checkpoint, 2000);
            printf("lookup: %u persons: %.1f us per LookupNames (directory held open)\n", checkpoint,
                   lookupAtCheckpoint);
            fflush(stdout);
        }
    }
    if (persons > checkpoint) {
        double total = Seconds() - start;
        printf("write: %u person documents in %.2f s = %.0f documents/s\n", persons, total, persons / total);
        printf("lookup: %u persons: %.1f us per LookupNames (directory held open)\n", persons,
               LookupMicros(persons, 2000));
    }
    CloseDatabase(db);
    fflush(stdout);
    printf("lookup: %u persons: %.1f us per LookupNames (each opens the directory)\n", persons,
           LookupMicros(persons, 200));
    TerminateClient();
    RemoveTree(std::string(folder) + "\\");
    return 0;
}
