// Internal: databases on another Corvel server, as the store's handles
// see them. A remote database is a Database record without a connection of
// its own; each operation on it is one request to its server.
#ifndef CORVEL_NET_REMOTE_H
#define CORVEL_NET_REMOTE_H

#include "db/store.h"
#include <functional>
#include <string.h>

// Operations a client asks of a server.
enum NetOp : WORD {
    NET_PROBE = 1, NET_OPEN, NET_CLOSE, NET_CREATE, NET_GET_INFO, NET_SET_INFO, NET_SET_ACCESS, NET_COUNT,
    NET_LIST, NET_LOAD, NET_STORE, NET_DELETE_NOTE, NET_LOOKUP, NET_COPY_TEMPLATE, NET_COPY_ENTRIES, NET_RUN_ADMIN,
    NET_DELETE_DATABASE,
    // A registration: names taken, finished or dropped; a mail file made, kept or dropped;
    // a registration's own mail file made; how registrations ended, asked by a mail server.
    NET_REG_RESERVE = 64, NET_REG_FINISH, NET_REG_DROP, NET_REG_MAIL, NET_REG_KEEP_MAIL, NET_REG_DROP_MAIL,
    NET_REG_RESERVED_MAIL, NET_REG_OUTCOMES
};

// A message being built or read. Reading past the end sets bad and yields
// zeros, so a short or malformed message is found by one check at the end.
struct Message {
    std::string bytes;
    size_t at = 0;
    bool bad = false;
    void PutWord(WORD v) { bytes.append((const char *)&v, 2); }
    void PutDword(DWORD v) { bytes.append((const char *)&v, 4); }
    void PutText(const std::string &s) {
        PutDword((DWORD)s.size());
        bytes += s;
    }
    void PutRaw(const void *p, size_t n) { bytes.append((const char *)p, n); }
    bool Take(void *out, size_t n) {
        if (bad || bytes.size() - at < n) {
            bad = true;
            memset(out, 0, n);
            return false;
        }
        memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    }
    WORD Word() { WORD v; Take(&v, 2); return v; }
    DWORD Dword() { DWORD v; Take(&v, 4); return v; }
    std::string Text() {
        DWORD n = Dword();
        if (bad || bytes.size() - at < n) {
            bad = true;
            return std::string();
        }
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
    bool Done() const { return !bad && at == bytes.size(); }
    void Clear() {
        bytes.clear();
        at = 0;
        bad = false;
    }
};

// A document whole, as it crosses the connection.
void PutDocument(Message &m, const Document &doc);
bool TakeDocument(Message &m, Document &doc);

// The server and file of a path on a server other than this one; false
// for a local path.
bool SplitRemotePath(const char *path, std::string &server, std::string &file);
// TRUE when a and b name one server: equal abbreviated, or a bare common
// name for the server of that name in the organisation.
bool SameServerName(const std::string &a, const std::string &b);

// Sends op with the database's server handle first, then args; the reply's
// status word is taken already.
CVSTATUS RemoteDatabaseCall(Database *db, NetOp op, const Message &args, Message &reply);
// The same for a request that names no database. connection: NULL, or
// the number of the connection the request went on, in and out: a request
// about what the server holds for one connection (a handle, a
// registration) goes on that one or fails as broken (6453) once it has
// gone; 0 in: any connection. meanwhile (may be empty) runs once the
// request is sent, before its answer is awaited, so that the caller works
// while the server does; it must ask nothing of that server.
CVSTATUS RemoteServerCall(const std::string &server, NetOp op, const Message &args, Message &reply,
                          DWORD *connection = nullptr, const std::function<void()> &meanwhile = nullptr);
// Opens file on server: a handle of this client for the server's database.
CVSTATUS RemoteOpen(const std::string &server, const std::string &file, CVDBHANDLE *out);
CVSTATUS RemoteCreate(const std::string &server, const std::string &file, WORD databaseClass, DWORD flags);
// The server's lookup result as a block of this client.
CVSTATUS RemoteLookup(const std::string &server, WORD flags, const char *view, WORD keyCount, const char *keys,
                      WORD itemCount, const char *items, CVHANDLE *result);
CVSTATUS RemoteLoadDocument(Database *db, CVNOTEID id, Document &doc);
CVSTATUS RemoteStoreDocument(Database *db, Document &doc);
// Copies between two databases of which at least one is remote (a
// template's documents and its access list into a new database).
CVSTATUS RemoteCopyEntries(Database *from, Database *to, WORD classMask, DWORD options, const CVTIMEDATE *since);
CVSTATUS RemoteCopyTemplate(Database *from, Database *to);
// Deletes a database of the server, whose manager the identity in use must
// be there; CVERR_FILE_NOT_FOUND when there is none.
CVSTATUS RemoteDeleteDatabase(const std::string &server, const std::string &file);
// Has the server carry out its administration requests now (for a client
// that manages its admin4.vdb).
CVSTATUS RemoteAdminRequests(const std::string &server, DWORD *done, DWORD *refused, DWORD *failed);
// Carries out this server's own administration requests; note, when given,
// gets a line for each request refused or failed, naming it and the reason.
CVSTATUS ProcessLocalAdminRequests(const std::string &where, DWORD *done, DWORD *refused, DWORD *failed,
                                   const std::function<void(const std::string &)> &note = nullptr);

#endif
