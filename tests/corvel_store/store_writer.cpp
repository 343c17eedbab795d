// Changes the directory from a process of its own, so that tests can check
// what a process holding the directory open sees of other processes' commits.
//   store_writer add FULLNAME SHORTNAME   a person document
//   store_writer delete SHORTNAME         every person with that short name
//   store_writer add-each COMMONNAME SHORTNAME COUNT
//                                         COUNT persons CN=COMMONNAME n/O=Acme,
//                                         SHORTNAMEn, n from 1 to COUNT, each
//                                         written through a database opened for it
//   store_writer look SHORTNAME COUNT     COUNT lookups of a person that must
//                                         be found, each the first of a client
// Names come as hexadecimal UTF-8, so that no code page changes them on the
// way. Exit code 0 on success, else the status (1 for bad arguments, 2 for
// a person not found).
#include "corvel.h"
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

std::string FromHex(const char *hex) {
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        out.push_back((char)strtoul(pair, nullptr, 16));
    }
    return out;
}

CVSTATUS Add(CVDBHANDLE db, const char *fullName, const char *shortName) {
    CVNOTEHANDLE note;
    CVSTATUS s = CreateDocument(db, &note);
    if (s) return s;
    s = SetTextItem(note, "Form", "Person", CV_TEXT_TERMINATED);
    if (s == 0) s = SetTextListItem(note, "FullName", fullName, CV_TEXT_TERMINATED);
    if (s == 0) s = SetTextItem(note, "ShortName", shortName, CV_TEXT_TERMINATED);
    if (s == 0) s = UpdateDocument(note, 0);
    CloseDocument(note);
    return s;
}

CVSTATUS Delete(CVDBHANDLE db, const char *shortName) {
    CVHANDLE result;
    CVSTATUS s = LookupNames(nullptr, 0, "($Users)", 1, shortName, 1, "$$NoteID", &result);
    if (s) return s;
    const void *base = LockMemory(result);
    const void *key = NextLookupName(base, nullptr, nullptr);
    for (const void *m = NextLookupMatch(base, key, nullptr); s == 0 && m; m = NextLookupMatch(base, key, m)) {
        char id[16];
        GetLookupItemText(m, 0, 0, id, sizeof id);
        s = DeleteDocument(db, (CVNOTEID)strtoul(id, nullptr, 10), 0);
    }
    UnlockMemory(result);
    FreeMemory(result);
    return s;
}

// Every lookup of a client started anew: each is the first after a pause.
CVSTATUS Look(const char *shortName, unsigned count) {
    CVSTATUS s = 0;
    for (unsigned i = 0; s == 0 && i < count; i++) {
        TerminateClient();
        if ((s = InitializeClient()) != 0) break;
        CVHANDLE result;
        if ((s = LookupNames(nullptr, 0, "($Users)", 1, shortName, 1, "$$NoteID", &result)) != 0) break;
        WORD matches = 0;
        NextLookupName(LockMemory(result), nullptr, &matches);
        UnlockMemory(result);
        FreeMemory(result);
        if (matches != 1) s = 2;
    }
    return s;
}

} // namespace

int main(int argc, char **argv) {
    bool add = argc == 4 && strcmp(argv[1], "add") == 0, remove = argc == 3 && strcmp(argv[1], "delete") == 0;
    bool addEach = argc == 5 && strcmp(argv[1], "add-each") == 0, look = argc == 4 && strcmp(argv[1], "look") == 0;
    if (!add && !remove && !addEach && !look) return 1;
    if (CVSTATUS s = InitializeClient()) return s;
    CVSTATUS s = 0;
    if (look) s = Look(FromHex(argv[2]).c_str(), (unsigned)atoi(argv[3]));
    for (unsigned i = 1; addEach && s == 0 && i <= (unsigned)atoi(argv[4]); i++) {
        CVDBHANDLE db;
        if ((s = OpenDatabase("names.vdb", &db)) != 0) break;
        std::string n = std::to_string(i);
        s = Add(db, ("CN=" + FromHex(argv[2]) + " " + n + "/O=Acme").c_str(), (FromHex(argv[3]) + n).c_str());
        CloseDatabase(db);
    }
    if (add || remove) {
        CVDBHANDLE db;
        s = OpenDatabase("names.vdb", &db);
        if (s == 0) {
            s = add ? Add(db, FromHex(argv[2]).c_str(), FromHex(argv[3]).c_str()) : Delete(db, FromHex(argv[2]).c_str());
            CloseDatabase(db);
        }
    }
    TerminateClient();
    return s;
}
