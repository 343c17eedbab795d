// The administration process: carries out the signed requests of
// "admin4.vdb" whose signer may change the directory, each once, and marks
// every request it looked at. Anyone may put documents into "admin4.vdb",
// so nothing of a request is trusted that its signature does not cover.
#include "registration/registration_internal.h"
#include "net/remote.h"
#include <stdio.h>
#include <string.h>

namespace {

// The server's record of the requests it carried out or refused, where
// ordinary users have no access: a copy of a request is refused by it.
const char kRecordFile[] = "adminp.vdb";

// Every item the process reads from a request: each must be signed.
const char *const kItemsActedOn[] = {"Form", "ProxyAction", "ProxyNameList", "ProxyDeleteMailfile",
                                     "ProxyDatabasePath", "ProxySourceServer", "ProxyServer",
                                     "ProxyMailTemplate", "ProxyQuota", "ProxyWarningThreshold",
                                     "ProxyFullTextIndex", CV_SIGNED_ID_ITEM, CV_SIGNED_TIME_ITEM};

// Databases of the server that no request may delete or make.
const char *const kSystemDatabases[] = {"names.vdb", "admin4.vdb", "certlog.vdb", kRecordFile};

// SKIPPED: another run has this very request in hand; it is left alone.
enum Outcome { DONE, REFUSED, FAILED, SKIPPED };
const char *const kOutcomeText[] = {"Done", "Refused", "Failed", ""};

// The first item the process would read that the signature does not cover
// ("" when there is none).
std::string UnsignedItemActedOn(CVNOTEHANDLE note) {
    Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, note);
    if (!doc) return "the request";
    Item *signedList = FindItem(doc, "$SignedItems");
    for (const Item &it : doc->items) {
        bool actedOn = false;
        for (const char *name : kItemsActedOn) actedOn = actedOn || CompareNames(it.name.c_str(), name, TRUE) == 0;
        if (!actedOn) continue;
        bool covered = false;
        for (size_t i = 0; signedList && !covered && i < signedList->values.size(); i++)
            covered = CompareNames(it.name.c_str(), signedList->values[i].c_str(), TRUE) == 0;
        if (!covered) return it.name;
    }
    return std::string();
}

// A database path from a request, as a path inside the server's data
// directory: relative, without "." or ".." steps, naming a database (.vdb)
// that is not one of the server's own. detail says what is wrong.
bool ConfinedDatabasePath(const std::string &path, std::string &detail) {
    detail = "The database path \"" + path + "\" of the request ";
    if (path.empty()) return detail += "is empty", false;
    if (path.find("!!") != std::string::npos || path.find(':') != std::string::npos || path[0] == '\\' ||
        path[0] == '/')
        return detail += "leads out of the server's data directory", false;
    if (CVSTATUS s = CheckPathCharacters(path.c_str())) {
        char text[256] = "";
        LoadMessageText(nullptr, s, text, sizeof text);
        return detail += std::string("cannot be used: ") + text, false;
    }
    size_t start = 0;
    for (;;) {
        size_t end = path.find_first_of("\\/", start);
        std::string step = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Windows drops trailing dots and blanks, so "..." or "x. " are not what they seem.
        if (step.empty() || step.back() == '.' || step.back() == ' ')
            return detail += "leads out of the server's data directory", false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (path.size() < 4 || CompareNames(path.substr(path.size() - 4).c_str(), ".vdb", TRUE) != 0)
        return detail += "does not name a database", false;
    for (const char *own : kSystemDatabases)
        if (CompareNames(path.c_str(), own, TRUE) == 0) return detail += "names a database of the server itself", false;
    detail.clear();
    return true;
}

// The record of requests; made on first use (for a server set up before
// it existed) with only the identity in use allowed in.
CVSTATUS OpenRecord(const std::string &server, OpenDb &record) {
    std::string path = ServerPath(server, kRecordFile);
    CVSTATUS s = OpenDatabase(path.c_str(), &record.handle);
    if (s == CVERR_FILE_NOT_FOUND) {
        if (ActiveIdentityName().empty()) return CVERR_NO_IDENTITY;
        s = CreateDatabaseFile(path.c_str(), 0, 0);
        if (s == 0) s = OpenDatabase(path.c_str(), &record.handle);
    }
    Database *db = s == 0 ? DatabaseOf(record.handle) : nullptr;
    if (s == 0 && (!db || db->level < CV_ACCESS_EDITOR)) s = CVERR_NO_WRITE_ACCESS;
    if (s == 0)
        s = Exec(db->sql, "CREATE TABLE IF NOT EXISTS requests(id TEXT PRIMARY KEY, signed TEXT, signer TEXT, "
                          "note INTEGER, outcome TEXT, detail TEXT, processed TEXT)");
    return s;
}

// What the record holds of an identity taken before.
struct Earlier {
    CVNOTEID note = 0;
    std::string outcome, detail, processed;
};

// Takes the request's identity for this run; false (with what the record
// holds of it) for an identity taken before.
CVSTATUS ClaimIdentity(CVDBHANDLE record, const std::string &id, const std::string &signedAt,
                       const std::string &signer, CVNOTEID note, bool &claimed, Earlier &earlier) {
    Database *db = DatabaseOf(record);
    if (!db) return CVERR_INVALID_HANDLE;
    Statement insert(db->sql, "INSERT OR IGNORE INTO requests(id, signed, signer, note, outcome) "
                              "VALUES(?1, ?2, ?3, ?4, '')");
    if (!insert.ok()) return SqlStatus(insert.rc);
    insert.bind(1, id);
    insert.bind(2, signedAt);
    insert.bind(3, signer);
    insert.bind(4, (sqlite3_int64)note);
    if (int rc = insert.step(); rc != SQLITE_DONE) return SqlStatus(rc);
    claimed = sqlite3_changes(db->sql) == 1;
    if (claimed) return 0;
    Statement st(db->sql, "SELECT note, outcome, detail, processed FROM requests WHERE id = ?1");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, id);
    if (int rc = st.step(); rc != SQLITE_ROW) return SqlStatus(rc) ? SqlStatus(rc) : (CVSTATUS)CVERR_DATABASE_IO;
    earlier.note = (CVNOTEID)st.number(0);
    earlier.outcome = st.text(1);
    earlier.detail = st.text(2);
    earlier.processed = st.text(3);
    return 0;
}

CVSTATUS RecordOutcome(CVDBHANDLE record, const std::string &id, Outcome outcome, const std::string &detail,
                       const std::string &when) {
    Database *db = DatabaseOf(record);
    if (!db) return CVERR_INVALID_HANDLE;
    Statement st(db->sql, "UPDATE requests SET outcome = ?2, detail = ?3, processed = ?4 WHERE id = ?1");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, id);
    st.bind(2, std::string(kOutcomeText[outcome]));
    st.bind(3, detail);
    st.bind(4, when);
    return SqlStatus(st.step());
}

// The raw public key the request was signed with.
std::string SignerKeyOf(CVNOTEHANDLE note) {
    Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, note);
    Item *key = doc ? FindItem(doc, "$SignerKey") : nullptr;
    return key && !key->values.empty() ? key->values[0] : std::string();
}


// The signer's own entry in the directory's access list (bound parameter).
void SignerAccess(CVDBHANDLE names, const std::string &signer, WORD &level, WORD &flags) {
    level = CV_ACCESS_NONE;
    flags = 0;
    Database *db = DatabaseOf(names);
    if (!db) return;
    Statement st(db->sql, "SELECT level, flags FROM acl WHERE name = ?1");
    if (!st.ok()) return;
    st.bind(1, FoldCase(Abbreviated(signer)));
    if (st.step() == SQLITE_ROW) {
        level = (WORD)st.number(0);
        flags = (WORD)st.number(1);
    }
}

bool SameName(const std::string &a, const std::string &b) {
    return CompareNames(Abbreviated(a).c_str(), Abbreviated(b).c_str(), TRUE) == 0;
}

CVSTATUS RemoveFromGroups(const std::string &server, CVDBHANDLE names, const std::string &member,
                          std::string &detail) {
    std::vector<CVNOTEID> groups;
    if (CVSTATUS s = LookupNoteIds(server, "($RegisterGroups)", "", groups)) return s;
    for (CVNOTEID id : groups) {
        OpenNote group;
        if (CVSTATUS s = OpenDocument(names, id, 0, &group.handle)) return s;
        // The members are read whole: the others are written back as they were.
        Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, group.handle);
        Item *members = doc ? FindItem(doc, "Members") : nullptr;
        if (!members) continue;
        std::string kept;
        bool removed = false;
        for (const std::string &entry : ItemTexts(*members)) {
            if (!entry.empty() && SameName(entry, member)) removed = true;
            else if (!entry.empty()) kept += entry + '\0';
        }
        if (!removed) continue;
        CVSTATUS s = kept.empty() ? DeleteItem(group.handle, "Members")
                                  : AppendItem(group.handle, CV_ITEM_SUMMARY, "Members", CV_TYPE_TEXT_LIST,
                                               kept.data(), (DWORD)kept.size());
        if (s == 0) s = UpdateDocument(group.handle, 0);
        if (s) {
            detail = "A group could not be updated";
            return s;
        }
    }
    return 0;
}

// A mail file on another server is deleted by that server at this one's
// asking: its access list must make this server the file's manager.
CVSTATUS DeleteRemoteMailFile(const std::string &server, const std::string &file, std::string &detail) {
    CVSTATUS s = RemoteDeleteDatabase(server, file), code = s & CV_STATUS_MASK;
    if (s == 0 || code == CVERR_FILE_NOT_FOUND) return 0; // gone already
    if (code == CVERR_SERVER_NOT_RESPONDING || code == CVERR_NETWORK)
        detail = "The mail server " + server + " does not answer";
    else if (code == CVERR_NO_ACCESS)
        detail = "The mail server " + server + " does not let this server delete " + file;
    else detail = "The mail file " + file + " could not be deleted on " + server;
    return s;
}

CVSTATUS DeleteMailFile(const std::string &server, const std::string &file, std::string &detail) {
    std::string remote, remoteFile;
    if (SplitRemotePath(ServerPath(server, file).c_str(), remote, remoteFile))
        return DeleteRemoteMailFile(remote, remoteFile, detail);
    std::string full;
    if (CVSTATUS s = ResolveDatabasePath(ServerPath(server, file).c_str(), full)) {
        detail = "The mail file " + file + " cannot be reached";
        return s;
    }
    if (!DeleteFileW(WidePath(full).c_str())) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0; // gone already
        detail = "The mail file " + file + " could not be deleted";
        return CVERR_DATABASE_IO;
    }
    DeleteFileW(WidePath(full + "-wal").c_str());
    DeleteFileW(WidePath(full + "-shm").c_str());
    return 0;
}

// What a trusted request asks for.
Outcome Act(const std::string &server, CVDBHANDLE names, CVNOTEHANDLE request, const std::string &action,
            std::string &detail) {
    bool deletes = action == CV_ADMINP_DELETE_USER;
    std::string name = ItemText(request, "ProxyNameList");
    if (name.empty()) {
        detail = "The request names nobody";
        return FAILED;
    }
    CVSTATUS s = 0;
    if (deletes) {
        s = RemoveFromGroups(server, names, name, detail);
        std::string mode = ItemText(request, "ProxyDeleteMailfile");
        if (s == 0 && (mode == "1" || mode == "2")) {
            std::string file = ItemText(request, "ProxyDatabasePath");
            if (file.empty()) {
                detail = "The request has no mail file to delete";
                return FAILED;
            }
            if (!ConfinedDatabasePath(file, detail)) return REFUSED;
            s = DeleteMailFile(ItemText(request, "ProxySourceServer"), file, detail);
        }
    } else if (action == CV_ADMINP_CREATE_MAIL_FILE) {
        if (!ConfinedDatabasePath(ItemText(request, "ProxyDatabasePath"), detail)) return REFUSED;
        s = CreateMailFile(ItemText(request, "ProxyServer"), ItemText(request, "ProxyDatabasePath"),
                           ItemText(request, "ProxyMailTemplate"), name,
                           strtoul(ItemText(request, "ProxyQuota").c_str(), nullptr, 10),
                           strtoul(ItemText(request, "ProxyWarningThreshold").c_str(), nullptr, 10),
                           ItemText(request, "ProxyFullTextIndex") == "1", detail);
    } else {
        detail = "The action " + action + " is not one this process carries out";
        return FAILED;
    }
    if (s && detail.empty()) detail = "The request failed";
    return s ? FAILED : DONE;
}

Outcome Carry(const std::string &server, CVDBHANDLE names, CVDBHANDLE record, CVNOTEHANDLE request,
              const std::string &when, std::string &detail) {
    char signer[256] = "";
    if (VerifyDocumentSignature(request, signer, sizeof signer) != 0) {
        detail = "The signature of the request does not verify";
        return REFUSED;
    }
    if (!DirectoryKnowsKey(server, signer, KeyFingerprint(SignerKeyOf(request)))) {
        detail = std::string("The signer ") + Abbreviated(signer) + " is not known to the directory by this key";
        return REFUSED;
    }
    std::string action = ItemText(request, "ProxyAction");
    WORD level = 0, flags = 0;
    SignerAccess(names, signer, level, flags);
    bool deletes = action == CV_ADMINP_DELETE_USER;
    if (level < CV_ACCESS_EDITOR || (deletes && !(flags & CV_ACL_DELETE))) {
        detail = std::string("The signer ") + Abbreviated(signer) + " may not change the directory";
        return REFUSED;
    }
    // From here the signer is trusted: the request's identity is its own.
    std::string id = ItemText(request, CV_SIGNED_ID_ITEM);
    if (id.empty()) {
        detail = "The request carries no signed identity";
        return REFUSED;
    }
    bool claimed = false;
    Earlier earlier;
    if (ClaimIdentity(record, id, ItemText(request, CV_SIGNED_TIME_ITEM), Abbreviated(signer), GetDocumentId(request),
                      claimed, earlier)) {
        detail = "The record of carried out requests cannot be written";
        return FAILED;
    }
    if (!claimed && earlier.note == GetDocumentId(request)) {
        // The same request, not a copy: another run is at it, or one ended
        // before it could mark the request.
        for (Outcome known : {DONE, REFUSED, FAILED})
            if (earlier.outcome == kOutcomeText[known]) {
                detail = earlier.detail;
                return known;
            }
        return SKIPPED;
    }
    if (!claimed) {
        detail = "The request is a copy of one looked at before (" + earlier.outcome + " " + earlier.processed + ")";
        return REFUSED;
    }
    Outcome outcome = REFUSED;
    std::string unsignedItem = UnsignedItemActedOn(request);
    if (!unsignedItem.empty()) detail = "The item " + unsignedItem + " of the request is not signed";
    else outcome = Act(server, names, request, action, detail);
    RecordOutcome(record, id, outcome, detail, when);
    return outcome;
}

} // namespace

CVAPI CVSTATUS ProcessAdminRequests(const char *server, DWORD *done, DWORD *refused, DWORD *failed) {
    std::string where = server ? server : "", remote, file;
    // Another server carries out its own requests, as itself.
    if (SplitRemotePath(ServerPath(where, "admin4.vdb").c_str(), remote, file))
        return RemoteAdminRequests(remote, done, refused, failed);
    return ProcessLocalAdminRequests(where, done, refused, failed);
}

CVSTATUS ProcessLocalAdminRequests(const std::string &where, DWORD *done, DWORD *refused, DWORD *failed,
                                   const std::function<void(const std::string &)> &note) {
    DWORD counts[3] = {0, 0, 0};
    OpenDb requests, names, record;
    CVSTATUS s = OpenDatabase(ServerPath(where, "admin4.vdb").c_str(), &requests.handle);
    if (s == 0) s = OpenDatabase(ServerPath(where, "names.vdb").c_str(), &names.handle);
    if (s == 0) s = OpenRecord(where, record);
    std::vector<CVNOTEID> ids;
    if (s == 0) s = FindDocumentsByForm(requests.handle, "AdminRequest", ids);
    for (size_t i = 0; s == 0 && i < ids.size(); i++) {
        OpenNote request;
        if (OpenDocument(requests.handle, ids[i], 0, &request.handle)) continue;
        if (!ItemText(request.handle, "ProxyStatus").empty()) continue; // looked at before
        std::string detail;
        CVTIMEDATE now;
        CurrentTimeDate(&now);
        char when[32] = "";
        TimeDateToText(&now, when, sizeof when, nullptr);
        Outcome outcome = Carry(where, names.handle, record.handle, request.handle, when, detail);
        if (outcome == SKIPPED) continue;
        if (note && (outcome == REFUSED || outcome == FAILED))
            note("administration request " + std::to_string(ids[i]) + " (" + ItemText(request.handle, "ProxyNameList") +
                 ") " + (outcome == REFUSED ? "refused: " : "failed: ") + detail);
        s = SetTextItem(request.handle, "ProxyStatus", kOutcomeText[outcome], CV_TEXT_TERMINATED);
        if (s == 0) s = SetTextItem(request.handle, "ProxyError", detail.c_str(), (WORD)detail.size());
        if (s == 0) s = SetTextItem(request.handle, "ProxyProcessed", when, CV_TEXT_TERMINATED);
        if (s == 0) s = UpdateDocument(request.handle, 0);
        counts[outcome]++;
    }
    if (done) *done = counts[DONE];
    if (refused) *refused = counts[REFUSED];
    if (failed) *failed = counts[FAILED];
    return s;
}
