// The server side of a request: the client's operation carried out with
// the library's own calls, acting for the authenticated client, so that
// each database's access list applies to who the client proved to be.
#include "net/wire.h"
#include "registration/registration_internal.h"
#include <new>

struct ServedConnection {
    std::vector<CVDBHANDLE> handles; // the databases this client opened
    CVDBHANDLE directory = 0;        // held for the client's lookups (opening it costs milliseconds)
    RegistrationHolds *registrations = nullptr; // taken back when the connection ends unfinished
};

namespace {

thread_local std::string t_acting;
thread_local bool t_isActing = false;

bool Owns(ServedConnection *c, CVDBHANDLE h) {
    for (CVDBHANDLE mine : c->handles)
        if (mine == h) return true;
    return false;
}

} // namespace

bool ConfinedPath(const std::string &file) {
    if (file.empty() || file[0] == '\\' || file[0] == '/' || file.find(':') != std::string::npos ||
        file.find("!!") != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = file.find_first_of("\\/", start);
        std::string step = file.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (step == ".." || step == "." || step.empty()) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

namespace {

// Entries packed each zero-terminated: exactly count of them.
bool WellPacked(const std::string &entries, WORD count) {
    size_t terminators = 0;
    for (char ch : entries) terminators += ch == 0;
    return terminators == count && (count == 0 || entries.back() == 0);
}

BOOL CollectNote(CVNOTEID id, WORD noteClass, void *argument) {
    Message *m = (Message *)argument;
    m->PutDword(id);
    m->PutWord(noteClass);
    return TRUE;
}

// Deletes a database for the client, who must be its manager; a handle
// still open to it (the client's own too) keeps it, and that fails.
CVSTATUS DeleteForClient(const std::string &file) {
    CVDBHANDLE db = 0;
    WORD level = 0;
    CVSTATUS s = OpenDatabase(file.c_str(), &db);
    if (s == 0) s = GetDatabaseAccess(db, &level, nullptr);
    if (db) CloseDatabase(db);
    if (s == 0 && level < CV_ACCESS_MANAGER) s = CVERR_NO_ACCESS;
    std::string full;
    if (s == 0) s = ResolveDatabasePath(file.c_str(), full);
    if (s) return s;
    RemoveDatabaseFiles(full);
    return GetFileAttributesW(WidePath(full).c_str()) == INVALID_FILE_ATTRIBUTES ? 0 : (CVSTATUS)CVERR_DATABASE_IO;
}

} // namespace

void SetActingIdentity(const std::string &name) {
    t_acting = name;
    t_isActing = !name.empty();
}

const std::string *ActingIdentity() { return t_isActing ? &t_acting : nullptr; }

ServedConnection *NewServedConnection() {
    ServedConnection *c = new (std::nothrow) ServedConnection;
    // On the thread that serves the connection, as the client: its lookups
    // borrow this one. A client without access is told so at its lookup.
    if (c && OpenDatabase("names.vdb", &c->directory)) c->directory = 0;
    return c;
}

void LetGoOfDirectory(ServedConnection *c) {
    Database *db = c && c->directory ? AnyDatabaseOf(c->directory) : nullptr;
    if (db) ReaderLetGo(db->reader);
}

void EndServedConnection(ServedConnection *c) {
    if (!c) return;
    EndRegistrationHolds(c->registrations);
    for (CVDBHANDLE h : c->handles) CloseDatabase(h);
    if (c->directory) CloseDatabase(c->directory);
    delete c;
}

// False for a request that is no request of ours: the caller drops the
// connection. Otherwise reply holds the status and any results.
bool ServeOne(ServedConnection *c, Message &q, Message &reply) {
    WORD op = q.Word();
    CVSTATUS s = 0;
    // The results follow the status word, which is filled in at the end:
    // the reply is then these bytes, not a copy of them.
    Message out;
    out.PutWord(0);
    // The lookups' snapshot is kept only while lookups follow one another.
    if (op != NET_LOOKUP) LetGoOfDirectory(c);
    // Every operation on a database names one this client opened.
    bool onDatabase = op != NET_PROBE && op != NET_OPEN && op != NET_CREATE && op != NET_LOOKUP && op != NET_RUN_ADMIN &&
                      op != NET_DELETE_DATABASE && op < NET_REG_RESERVE;
    CVDBHANDLE h = onDatabase ? q.Dword() : 0;
    if (onDatabase && !q.bad && !Owns(c, h)) s = CVERR_INVALID_HANDLE;
    switch (op) {
    case NET_PROBE:
        if (!q.Done()) return false;
        break;
    case NET_OPEN: {
        std::string file = q.Text();
        if (!q.Done()) return false;
        CVDBHANDLE opened = 0;
        s = ConfinedPath(file) ? OpenDatabase(file.c_str(), &opened) : (CVSTATUS)CVERR_INVALID_PATH;
        WORD level = 0, flags = 0;
        if (s == 0) {
            GetDatabaseAccess(opened, &level, &flags);
            c->handles.push_back(opened);
        }
        out.PutDword(opened);
        out.PutWord(level);
        out.PutWord(flags);
        break;
    }
    case NET_CREATE: {
        std::string file = q.Text();
        WORD databaseClass = q.Word();
        DWORD flags = q.Dword();
        if (!q.Done()) return false;
        s = ConfinedPath(file) ? CreateDatabaseFile(file.c_str(), databaseClass, flags) : (CVSTATUS)CVERR_INVALID_PATH;
        break;
    }
    case NET_CLOSE:
        if (!q.Done()) return false;
        if (s == 0) {
            s = CloseDatabase(h);
            for (size_t i = 0; i < c->handles.size(); i++)
                if (c->handles[i] == h) c->handles.erase(c->handles.begin() + (ptrdiff_t)i--);
        }
        break;
    case NET_GET_INFO: {
        if (!q.Done()) return false;
        char info[CV_DBINFO_SIZE] = "";
        if (s == 0) s = GetDatabaseInfo(h, info);
        out.PutText(std::string(info, strnlen(info, CV_DBINFO_SIZE)));
        break;
    }
    case NET_SET_INFO: {
        std::string text = q.Text();
        if (!q.Done()) return false;
        char info[CV_DBINFO_SIZE] = "";
        memcpy(info, text.data(), text.size() < CV_DBINFO_SIZE ? text.size() : CV_DBINFO_SIZE - 1);
        if (s == 0) s = SetDatabaseInfo(h, info);
        break;
    }
    case NET_SET_ACCESS: {
        std::string name = q.Text();
        WORD level = q.Word(), flags = q.Word();
        if (!q.Done()) return false;
        if (s == 0) s = SetAccessEntry(h, name.c_str(), level, flags);
        break;
    }
    case NET_COUNT: {
        WORD mask = q.Word();
        if (!q.Done()) return false;
        DWORD count = 0;
        if (s == 0) s = CountDocuments(h, mask, &count);
        out.PutDword(count);
        break;
    }
    case NET_LIST: {
        WORD mask = q.Word();
        if (!q.Done()) return false;
        Message notes;
        if (s == 0) s = ForEachDocument(h, mask, CollectNote, &notes);
        out.PutDword((DWORD)(notes.bytes.size() / 6));
        out.bytes += notes.bytes;
        break;
    }
    case NET_LOAD: {
        CVNOTEID id = q.Dword();
        if (!q.Done()) return false;
        CVNOTEHANDLE note = 0;
        if (s == 0) s = OpenDocument(h, id, 0, &note);
        if (s == 0) {
            Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, note);
            if (doc) PutDocument(out, *doc);
            else s = CVERR_INVALID_HANDLE;
            CloseDocument(note);
        }
        break;
    }
    case NET_STORE: {
        Document *doc = new (std::nothrow) Document;
        if (!doc) return false;
        bool ok = TakeDocument(q, *doc) && q.Done();
        if (!ok) {
            delete doc;
            return false;
        }
        doc->db = h;
        CVNOTEHANDLE note = s == 0 ? RegisterHandle(HANDLE_DOCUMENT, doc) : 0;
        if (!note) {
            delete doc;
            if (s == 0) s = CVERR_NO_MEMORY;
        } else {
            s = UpdateDocument(note, 0);
            out.PutDword(GetDocumentId(note));
            CloseDocument(note);
        }
        break;
    }
    case NET_DELETE_NOTE: {
        CVNOTEID id = q.Dword();
        WORD flags = q.Word();
        if (!q.Done()) return false;
        if (s == 0) s = DeleteDocument(h, id, flags);
        break;
    }
    case NET_LOOKUP: {
        WORD flags = q.Word();
        std::string view = q.Text();
        WORD keyCount = q.Word();
        std::string keys = q.Text();
        WORD itemCount = q.Word();
        std::string items = q.Text();
        if (!q.Done() || !WellPacked(keys, keyCount) || !WellPacked(items, itemCount)) return false;
        CVHANDLE result = 0;
        s = LookupNames(nullptr, flags, view.c_str(), keyCount, keys.data(), itemCount, items.data(), &result);
        if (s == 0) {
            // Straight into the reply: the block may hold unsealed values.
            const void *block = LockMemory(result);
            DWORD size = block ? MemorySize(result) : 0;
            out.PutDword(size);
            out.PutRaw(block, size);
            if (block) {
                SecureZeroMemory((void *)block, size);
                UnlockMemory(result);
            }
            FreeMemory(result);
        }
        break;
    }
    case NET_COPY_TEMPLATE:
    case NET_COPY_ENTRIES: {
        CVDBHANDLE to = q.Dword();
        WORD mask = op == NET_COPY_ENTRIES ? q.Word() : 0;
        DWORD options = op == NET_COPY_ENTRIES ? q.Dword() : 0;
        CVTIMEDATE since = {{0, 0}};
        if (op == NET_COPY_ENTRIES) {
            since.innards[0] = q.Dword();
            since.innards[1] = q.Dword();
        }
        if (!q.Done()) return false;
        if (s == 0 && !Owns(c, to)) s = CVERR_INVALID_HANDLE;
        if (s == 0)
            s = op == NET_COPY_TEMPLATE ? CopyTemplateData(h, to, 0, 0)
                                        : CopyDatabaseEntries(h, to, mask, options,
                                                              since.innards[0] || since.innards[1] ? &since : nullptr);
        break;
    }
    case NET_RUN_ADMIN: {
        if (!q.Done()) return false;
        // Only a manager of the requests has them carried out, and the
        // server does it as itself, as its own task would.
        CVDBHANDLE requests = 0;
        WORD level = 0;
        s = OpenDatabase("admin4.vdb", &requests);
        if (s == 0) GetDatabaseAccess(requests, &level, nullptr);
        if (requests) CloseDatabase(requests);
        if (s == 0 && level < CV_ACCESS_MANAGER) s = CVERR_NO_ACCESS;
        DWORD done = 0, refused = 0, failed = 0;
        if (s == 0) {
            const std::string *acting = ActingIdentity();
            std::string client = acting ? *acting : std::string();
            SetActingIdentity(std::string());
            s = ProcessAdminRequests("", &done, &refused, &failed);
            SetActingIdentity(client);
        }
        out.PutDword(done);
        out.PutDword(refused);
        out.PutDword(failed);
        break;
    }
    case NET_DELETE_DATABASE: {
        std::string file = q.Text();
        if (!q.Done()) return false;
        s = ConfinedPath(file) ? DeleteForClient(file) : (CVSTATUS)CVERR_INVALID_PATH;
        break;
    }
    case NET_REG_RESERVE:
    case NET_REG_FINISH:
    case NET_REG_DROP:
    case NET_REG_MAIL:
    case NET_REG_KEEP_MAIL:
    case NET_REG_DROP_MAIL:
    case NET_REG_RESERVED_MAIL:
    case NET_REG_OUTCOMES:
        if (!ServeRegistration(c->registrations, op, q, out)) return false;
        break;
    default:
        return false;
    }
    if (s == 0) {
        reply.bytes.swap(out.bytes);
    } else {
        reply.PutWord(s);
        WipeString(out.bytes);
    }
    return true;
}
