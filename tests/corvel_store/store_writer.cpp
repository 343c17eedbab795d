// Changes the directory from a process of its own, so that tests can check
// what a process holding the directory open sees of other processes' commits.
//   store_writer add FULLNAME SHORTNAME   a person document
//   store_writer delete SHORTNAME         every person with that short name
// Names come as hexadecimal UTF-8, so that no code page changes them on the
// way. Exit code 0 on success, else the status (1 for bad arguments).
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

} // namespace

int main(int argc, char **argv) {
    bool add = argc == 4 && strcmp(argv[1], "add") == 0, remove = argc == 3 && strcmp(argv[1], "delete") == 0;
    if (!add && !remove) return 1;
    if (CVSTATUS s = InitializeClient()) return s;
    CVDBHANDLE db;
    CVSTATUS s = OpenDatabase("names.vdb", &db);
    if (s == 0) {
        s = add ? Add(db, FromHex(argv[2]).c_str(), FromHex(argv[3]).c_str()) : Delete(db, FromHex(argv[2]).c_str());
        CloseDatabase(db);
    }
    TerminateClient();
    return s;
}
