// The consistency check of a data directory: what a crashed or raced
// registration could leave behind. It only reads: the files are opened
// without the access check and without taking anything back, so that it
// reports the directory as it is.
#include "registration/registration_internal.h"
#include "id/id_file.h"
#include "core/internal.h"
#include <stdio.h>
#include <map>

namespace {

struct Checker {
    CVCHECKREPORT report;
    void *argument;
    DWORD problems = 0;
    void Problem(const std::string &text) {
        problems++;
        if (report) report(text.c_str(), argument);
    }
};

std::string Key(const std::string &name) { return FoldCase(Abbreviated(name)); }

std::string First(Document &doc, const char *item) {
    Item *it = FindItem(&doc, item);
    return it && !it->values.empty() && (it->type == CV_TYPE_TEXT || it->type == CV_TYPE_TEXT_LIST) ? it->values[0]
                                                                                                    : std::string();
}

// Every document of a database whose "Form" is form.
CVSTATUS DocumentsOfForm(Database *db, const char *form, std::vector<Document> &docs) {
    docs.clear();
    std::vector<CVNOTEID> ids;
    {
        Statement st(db->sql, "SELECT id FROM notes WHERE (class & ?1) != 0 ORDER BY id");
        if (!st.ok()) return SqlStatus(st.rc);
        st.bind(1, (sqlite3_int64)CV_NOTE_CLASS_DOCUMENT);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) ids.push_back((CVNOTEID)st.number(0));
        if (rc != SQLITE_DONE) return SqlStatus(rc);
    }
    for (CVNOTEID id : ids) {
        Document doc;
        if (CVSTATUS s = LoadDocument(db, id, doc)) return s;
        if (CompareNames(First(doc, "Form").c_str(), form, TRUE) == 0) docs.push_back(std::move(doc));
    }
    return 0;
}

struct ReadOnlyFile {
    Database *db = nullptr;
    ~ReadOnlyFile() { CloseDatabaseFile(db); }
};

// Files below folder (relative names), without descending into what cannot be listed.
void ListFiles(const std::string &folder, const std::string &relative, std::vector<std::string> &files) {
    WidePath pattern(folder + relative + "*");
    WIN32_FIND_DATAW f;
    HANDLE find = pattern.ok ? FindFirstFileW(pattern.c_str(), &f) : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> folders;
    do {
        char name[MAX_PATH * 3];
        if (!WideToUtf8(f.cFileName, -1, name, sizeof name)) continue;
        std::string n = name;
        if (n == "." || n == "..") continue;
        if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(relative + n + "\\");
        else files.push_back(relative + n);
    } while (FindNextFileW(find, &f));
    FindClose(find);
    for (const std::string &sub : folders) ListFiles(folder, sub, files);
}

bool EndsWith(const std::string &text, const char *tail) {
    size_t n = strlen(tail);
    return text.size() >= n && CompareNames(text.c_str() + text.size() - n, tail, TRUE) == 0;
}

std::string BaseName(const std::string &relative) {
    size_t slash = relative.find_last_of('\\');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

} // namespace

CVAPI CVSTATUS CheckDataDirectory(const char *dataDirectory, CVCHECKREPORT report, void *argument, DWORD *problems) {
    if (problems) *problems = 0;
    if (!dataDirectory || !*dataDirectory) return CVERR_INVALID_ARGUMENT;
    std::string folder = dataDirectory;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    Checker check = {report, argument};

    ReadOnlyFile names;
    if (CVSTATUS s = OpenDatabaseFile(folder + "names.vdb", false, &names.db)) return s;
    std::vector<Document> persons;
    if (CVSTATUS s = DocumentsOfForm(names.db, "Person", persons)) return s;

    std::vector<Document> entries, requests;
    ReadOnlyFile certLog, admin;
    if (OpenDatabaseFile(folder + "certlog.vdb", false, &certLog.db) == 0) DocumentsOfForm(certLog.db, "CertLogEntry", entries);
    else check.Problem("The certification log certlog.vdb cannot be opened");
    if (OpenDatabaseFile(folder + "admin4.vdb", false, &admin.db) == 0) DocumentsOfForm(admin.db, "AdminRequest", requests);
    std::map<std::string, int> certified, mailRequested;
    for (Document &e : entries) certified[Key(First(e, "FullName"))]++;
    for (Document &r : requests)
        if (First(r, "ProxyAction") == CV_ADMINP_CREATE_MAIL_FILE) mailRequested[Key(First(r, "ProxyNameList"))]++;

    // The ID files, and the servers whose databases this directory holds.
    std::vector<std::string> files;
    ListFiles(folder, "", files);
    std::vector<std::pair<std::string, IdState>> ids;
    std::vector<std::string> localServers;
    for (const std::string &f : files) {
        std::string base = BaseName(f);
        if (base.compare(0, 4, "~reg") == 0 || base.compare(0, 4, "~new") == 0 || EndsWith(base, ".new")) {
            // The lock of a registration run that is still going.
            if (EndsWith(base, ".lock") && RegistrationLockHeld(folder + f)) continue;
            check.Problem("Temporary file " + f + " was left behind");
            continue;
        }
        if (!EndsWith(base, ".id")) continue;
        IdState id;
        if (LoadIdFile(folder + f, id) != 0) continue;
        if (id.kind == CV_ID_SERVER) localServers.push_back(Key(id.owner));
        ids.push_back({f, id});
    }

    std::map<std::string, std::vector<CVNOTEID>> byName, byShortName;
    for (Document &p : persons) {
        std::string full = First(p, "FullName"), shown = Abbreviated(full), shortName = First(p, "ShortName");
        byName[Key(full)].push_back(p.id);
        if (!shortName.empty()) byShortName[FoldCase(shortName)].push_back(p.id);
        if (!certified.count(Key(full))) check.Problem("The person " + shown + " has no certification log entry");
        std::string mailFile = First(p, "MailFile"), server = First(p, "MailServer");
        WORD system = (WORD)strtoul(First(p, "MailSystem").c_str(), nullptr, 10);
        bool local = server.empty();
        for (const std::string &s : localServers) local = local || Key(server) == s;
        if (!mailFile.empty() && local && (system == CV_MAIL_CORVEL || system == CV_MAIL_POP || system == CV_MAIL_IMAP) &&
            !FileThere(folder + mailFile) && !mailRequested.count(Key(full)))
            check.Problem("The person " + shown + " has no mail file " + mailFile + " and none is requested");
    }
    for (auto &n : byName)
        if (n.second.size() > 1) check.Problem("The name " + n.first + " belongs to " + std::to_string(n.second.size()) + " persons");
    for (auto &n : byShortName)
        if (n.second.size() > 1)
            check.Problem("The short name " + n.first + " belongs to " + std::to_string(n.second.size()) + " persons");
    for (auto &i : ids) {
        if (i.second.kind == CV_ID_PERSON && !byName.count(Key(i.second.owner)))
            check.Problem("The ID file " + i.first + " belongs to " + Abbreviated(i.second.owner) +
                          ", who is not in the directory");
        WipeId(i.second);
    }
    {
        Statement st(names.db->sql, "SELECT canonical FROM registrations ORDER BY started");
        while (st.ok() && st.step() == SQLITE_ROW)
            check.Problem("The registration of " + Abbreviated(st.text(0)) + " is unfinished");
    }
    if (problems) *problems = check.problems;
    return 0;
}
