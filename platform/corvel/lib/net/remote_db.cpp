// Remote databases on the client: each operation on a database of another
// server is one request to it, answered with the status the same
// operation has locally.
#include "net/remote.h"
#include "net/wire.h"
#include <new>

namespace {

// Entries packed each zero-terminated: the bytes of count of them.
std::string PackedEntries(const char *entries, WORD count) {
    std::string out;
    const char *p = entries;
    for (WORD i = 0; p && i < count; i++) {
        size_t n = strlen(p);
        out.append(p, n + 1);
        p += n + 1;
    }
    return out;
}

Database *NewRemote(const std::string &server, DWORD handle, DWORD connection) {
    Database *db = new (std::nothrow) Database;
    if (!db) return nullptr;
    db->remoteServer = server;
    db->remoteHandle = handle;
    db->remoteConnection = connection;
    return db;
}

} // namespace

CVSTATUS RemoteServerCall(const std::string &server, NetOp op, const Message &args, Message &reply,
                          DWORD *connection, const std::function<void()> &meanwhile) {
    Message request;
    request.PutWord(op);
    request.bytes += args.bytes;
    return CallServer(server, request, reply, connection, meanwhile);
}

CVSTATUS RemoteDatabaseCall(Database *db, NetOp op, const Message &args, Message &reply) {
    Message request;
    request.PutDword(db->remoteHandle);
    request.bytes += args.bytes;
    return RemoteServerCall(db->remoteServer, op, request, reply, &db->remoteConnection);
}

CVSTATUS RemoteOpen(const std::string &server, const std::string &file, CVDBHANDLE *out) {
    *out = 0;
    Message args, reply;
    args.PutText(file);
    DWORD connection = 0;
    if (CVSTATUS s = RemoteServerCall(server, NET_OPEN, args, reply, &connection)) return s;
    DWORD handle = reply.Dword();
    WORD level = reply.Word(), flags = reply.Word();
    if (!reply.Done()) return CVERR_NETWORK;
    Database *db = NewRemote(server, handle, connection);
    if (!db) return CVERR_NO_MEMORY;
    db->level = level;
    db->aclFlags = flags;
    db->identity = ActiveIdentityName();
    db->path = server + "!!" + file;
    *out = RegisterHandle(HANDLE_DATABASE, db);
    if (*out) return 0;
    Message close, ignored;
    RemoteDatabaseCall(db, NET_CLOSE, close, ignored);
    delete db;
    return CVERR_NO_MEMORY;
}

CVSTATUS RemoteCreate(const std::string &server, const std::string &file, WORD databaseClass, DWORD flags) {
    Message args, reply;
    args.PutText(file);
    args.PutWord(databaseClass);
    args.PutDword(flags);
    return RemoteServerCall(server, NET_CREATE, args, reply);
}

CVSTATUS RemoteLookup(const std::string &server, WORD flags, const char *view, WORD keyCount, const char *keys,
                      WORD itemCount, const char *items, CVHANDLE *result) {
    Message args, reply;
    args.PutWord(flags);
    args.PutText(view);
    args.PutWord(keyCount);
    args.PutText(PackedEntries(keys, keyCount));
    args.PutWord(itemCount);
    args.PutText(PackedEntries(items, itemCount));
    CVSTATUS s = RemoteServerCall(server, NET_LOOKUP, args, reply);
    // The block is the rest of the reply, copied once into the caller's
    // memory; the reply is wiped, as the block may hold unsealed values.
    DWORD size = s == 0 ? reply.Dword() : 0;
    if (s == 0 && (reply.bad || size == 0 || reply.bytes.size() - reply.at != size)) s = CVERR_NETWORK;
    CVHANDLE h = 0;
    if (s == 0) s = AllocMemory(0x2003, size, &h);
    void *p = s == 0 ? LockMemory(h) : nullptr;
    if (s == 0 && !p) {
        FreeMemory(h);
        s = CVERR_NO_MEMORY;
    }
    if (p) {
        memcpy(p, reply.bytes.data() + reply.at, size);
        UnlockMemory(h);
        *result = h;
    }
    WipeString(reply.bytes);
    return s;
}

CVSTATUS RemoteLoadDocument(Database *db, CVNOTEID id, Document &doc) {
    Message args, reply;
    args.PutDword(id);
    if (CVSTATUS s = RemoteDatabaseCall(db, NET_LOAD, args, reply)) return s;
    CVDBHANDLE handle = doc.db;
    if (!TakeDocument(reply, doc) || !reply.Done()) return CVERR_NETWORK;
    doc.db = handle;
    return 0;
}

CVSTATUS RemoteStoreDocument(Database *db, Document &doc) {
    Message args, reply;
    PutDocument(args, doc);
    CVSTATUS s = RemoteDatabaseCall(db, NET_STORE, args, reply);
    WipeString(args.bytes);
    if (s) return s;
    CVNOTEID id = reply.Dword();
    if (!reply.Done()) return CVERR_NETWORK;
    doc.id = id;
    return 0;
}

CVSTATUS RemoteCopyEntries(Database *from, Database *to, WORD classMask, DWORD options, const CVTIMEDATE *since) {
    // Both on one server: it copies them itself.
    if (from->remoteServer.empty() || to->remoteServer.empty() ||
        CompareNames(from->remoteServer.c_str(), to->remoteServer.c_str(), TRUE) != 0)
        return CVERR_INVALID_ARGUMENT;
    Message args, reply;
    args.PutDword(to->remoteHandle);
    args.PutWord(classMask);
    args.PutDword(options);
    args.PutDword(since ? since->innards[0] : 0);
    args.PutDword(since ? since->innards[1] : 0);
    return RemoteDatabaseCall(from, NET_COPY_ENTRIES, args, reply);
}

CVSTATUS RemoteCopyTemplate(Database *from, Database *to) {
    if (from->remoteServer.empty() || to->remoteServer.empty() ||
        CompareNames(from->remoteServer.c_str(), to->remoteServer.c_str(), TRUE) != 0)
        return CVERR_INVALID_ARGUMENT;
    Message args, reply;
    args.PutDword(to->remoteHandle);
    return RemoteDatabaseCall(from, NET_COPY_TEMPLATE, args, reply);
}

CVSTATUS RemoteDeleteDatabase(const std::string &server, const std::string &file) {
    Message args, reply;
    args.PutText(file);
    return RemoteServerCall(server, NET_DELETE_DATABASE, args, reply);
}

CVSTATUS RemoteAdminRequests(const std::string &server, DWORD *done, DWORD *refused, DWORD *failed) {
    Message none, reply;
    if (CVSTATUS s = RemoteServerCall(server, NET_RUN_ADMIN, none, reply)) return s;
    DWORD d = reply.Dword(), r = reply.Dword(), f = reply.Dword();
    if (!reply.Done()) return CVERR_NETWORK;
    if (done) *done = d;
    if (refused) *refused = r;
    if (failed) *failed = f;
    return 0;
}
