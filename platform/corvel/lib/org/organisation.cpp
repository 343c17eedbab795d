// Building a new organisation: IDs, data directory, corvel.ini, the
// directory with its first documents, the system databases and templates.
// Works before InitializeClient, with absolute paths throughout.
#include "id/id_file.h"
#include "registration/registration_internal.h"
#include <stdio.h>
#include <string.h>

namespace {

struct Names {
    std::string certifier, server, admin, adminShort, data, domain;
    std::string certifierKey, serverKey, adminKey; // public key fingerprints
    DWORD leastIterations = CV_ID_DEFAULT_FLOOR;
};

// What a build made, so that a failed one takes it away again and can be
// retried: files, then folders (innermost last).
struct Made {
    std::vector<std::string> files, folders;
    void Undo() {
        for (const std::string &f : files)
            for (const char *suffix : {"", "-wal", "-shm"}) DeleteFileW(WidePath(f + suffix).c_str());
        for (size_t i = folders.size(); i-- > 0;) RemoveDirectoryW(WidePath(folders[i]).c_str());
    }
};

CVSTATUS MakeFolder(const std::string &path, Made &made) {
    WidePath wide(path);
    if (!wide.ok) return CVERR_INVALID_PATH;
    if (CreateDirectoryW(wide.c_str(), nullptr)) {
        made.folders.push_back(path);
        return 0;
    }
    return GetLastError() == ERROR_ALREADY_EXISTS ? 0 : CVERR_INVALID_PATH;
}

// Characters, not bytes, of a UTF-8 text.
size_t CharacterCount(const char *s) {
    size_t n = 0;
    for (; *s; s++)
        if (((unsigned char)*s & 0xC0) != 0x80) n++;
    return n;
}

bool ValidName(const char *s) {
    if (!s || !*s || strlen(s) > 64) return false;
    for (const char *p = s; *p; p++)
        if ((unsigned char)*p < 0x20 || strchr("/=\\!\"<>|?*:", *p)) return false;
    return true;
}

// One document with the given text items ("name", "value", ...; a value
// with "\n" becomes a text list).
CVSTATUS AddDocument(Database *db, WORD noteClass, std::initializer_list<const char *> pairs) {
    Document doc;
    doc.noteClass = noteClass;
    for (auto p = pairs.begin(); p != pairs.end() && p + 1 != pairs.end(); p += 2) {
        Item it;
        it.name = *p;
        it.flags = CV_ITEM_SUMMARY;
        std::string value = *(p + 1);
        size_t start = 0;
        bool list = value.find('\n') != std::string::npos;
        if (list && value.back() == '\n') value.pop_back(); // a one-entry list
        it.type = list ? CV_TYPE_TEXT_LIST : CV_TYPE_TEXT;
        for (;;) {
            size_t nl = value.find('\n', start);
            it.values.push_back(value.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        doc.items.push_back(it);
    }
    return StoreDocument(db, doc);
}

// A database with its title and access list: the administrator and the
// server manage it, everybody else gets defaultLevel.
CVSTATUS CreateSystemDatabase(const Names &n, const char *file, const char *title, WORD defaultLevel,
                              Database **out) {
    *out = nullptr;
    Database *db;
    if (CVSTATUS s = OpenDatabaseFile(n.data + "\\" + file, true, &db)) return s;
    char info[CV_DBINFO_SIZE] = "";
    CVSTATUS s = SetInfoField(info, CV_INFO_TITLE, title);
    if (s == 0) s = WriteDatabaseInfo(db, info);
    if (s == 0) s = WriteAccessEntry(db, n.admin, CV_ACCESS_MANAGER, CV_ACL_DELETE);
    if (s == 0) s = WriteAccessEntry(db, n.server, CV_ACCESS_MANAGER, CV_ACL_DELETE);
    if (s == 0) s = WriteAccessEntry(db, CV_ACL_DEFAULT_ENTRY, defaultLevel, 0);
    if (s) {
        CloseDatabaseFile(db);
        return s;
    }
    *out = db;
    return 0;
}

// Where `corvel serve` listens for the organisation's first server.
const std::string kServerAddress = "127.0.0.1:" + std::to_string(CV_SERVE_DEFAULT_PORT);

CVSTATUS FillDirectory(Database *db, const Names &n) {
    std::string adminFull = n.admin + (n.adminShort.empty() ? "" : "\n" + n.adminShort);
    std::string first = CommonName(n.admin), last;
    size_t blank = first.rfind(' ');
    if (blank != std::string::npos) {
        last = first.substr(blank + 1);
        first = first.substr(0, blank);
    } else {
        last = first;
        first.clear();
    }
    CVSTATUS s = AddDocument(db, CV_NOTE_CLASS_DOCUMENT,
                             {"Form", "Certifier", "Type", "Certifier", "IssuedTo", n.certifier.c_str(),
                              "CertificateType", "0", "CAProcess", "1", "PublicKey", n.certifierKey.c_str()});
    if (s == 0)
        s = AddDocument(db, CV_NOTE_CLASS_DOCUMENT,
                        {"Form", "Server", "Type", "Server", "ServerName", n.server.c_str(), "NetAddress", kServerAddress.c_str(),
                         "Domain", CommonName(n.certifier).c_str(), "InternetDomain", n.domain.c_str(),
                         "PublicKey", n.serverKey.c_str()});
    if (s == 0)
        s = AddDocument(db, CV_NOTE_CLASS_DOCUMENT,
                        {"Form", "Person", "Type", "Person", "FullName", adminFull.c_str(), "FirstName", first.c_str(),
                         "LastName", last.c_str(), "ShortName", n.adminShort.c_str(), "MailServer", n.server.c_str(),
                         "PublicKey", n.adminKey.c_str()});
    if (s == 0)
        s = AddDocument(db, CV_NOTE_CLASS_DOCUMENT,
                        {"Form", "Group", "Type", "Group", "ListName", "LocalDomainServers", "GroupType", "0",
                         "Members", (n.server + "\n").c_str()});
    if (s == 0)
        s = AddDocument(db, CV_NOTE_CLASS_DOCUMENT,
                        {"Form", "Group", "Type", "Group", "ListName", "OtherDomainServers", "GroupType", "0"});
    return s;
}

std::string HexKey() {
    BYTE key[32];
    std::string hex;
    if (RandomBytes(key, sizeof key) != 0) return hex;
    char two[3];
    for (BYTE b : key) {
        snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    SecureZeroMemory(key, sizeof key);
    return hex;
}

CVSTATUS WriteIni(const std::string &path, const Names &n, const std::string &digestKey) {
    std::string text = "[Corvel]\r\nDirectory=" + n.data + "\r\nKitType=2\r\nKeyFileName=" + n.data +
                       "\\admin.id\r\nServerKeyFileName=" + n.data + "\\server.id\r\nCertifierIDFile=" + n.data +
                       "\\cert.id\r\nPasswordDigestKey=" + digestKey + "\r\n" +
                       (n.domain.empty() ? std::string() : "InternetDomain=" + n.domain + "\r\n") +
                       "IdMinimumIterations=" + std::to_string(n.leastIterations) + "\r\n";
    HANDLE f = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? (CVSTATUS)CVERR_FILE_EXISTS : (CVSTATUS)CVERR_INI_WRITE;
    DWORD put = 0;
    BOOL ok = WriteFile(f, text.data(), (DWORD)text.size(), &put, nullptr) && put == text.size();
    CloseHandle(f);
    return ok ? 0 : CVERR_INI_WRITE;
}

// A new ID file and the fingerprint of its public key.
CVSTATUS MakeId(const CVORGOPTIONS *o, const Names &n, const char *file, WORD kind, const std::string &owner,
                const char *password, std::string &fingerprint, Made &made) {
    CVIDCREATE c = {};
    std::string path = n.data + "\\" + file;
    c.path = path.c_str();
    c.kind = kind;
    c.ownerName = owner.c_str();
    c.issuerName = n.certifier.c_str();
    c.password = password;
    c.iterations = o->iterations;
    if (GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return CVERR_FILE_EXISTS;
    CVSTATUS s = WriteIdFile(&c, n.leastIterations);
    if (s) return s;
    made.files.push_back(path);
    CVIDCONTEXT ctx = 0;
    char hex[80] = "";
    s = OpenIdFile(path.c_str(), 5, CV_IDOPEN_HEADER, &ctx);
    if (s == 0) s = GetIdKeyFingerprint(ctx, hex, sizeof hex);
    FreeIdContext(ctx);
    fingerprint = hex;
    return s;
}

CVSTATUS Build(const CVORGOPTIONS *o, Names &n, Made &made) {
    std::string folder = o->folder;
    CVSTATUS s = MakeFolder(folder, made);
    if (s == 0 && GetFileAttributesW(WidePath(folder + "\\corvel.ini").c_str()) != INVALID_FILE_ATTRIBUTES) s = CVERR_FILE_EXISTS;
    if (s == 0) s = MakeFolder(n.data, made);
    if (s == 0) s = MakeFolder(n.data + "\\mail", made);
    if (s == 0) s = MakeFolder(n.data + "\\ids", made);
    if (s == 0) s = MakeFolder(n.data + "\\ids\\people", made);
    if (s == 0) s = MakeId(o, n, "cert.id", CV_ID_CERTIFIER, n.certifier, o->certifierPassword, n.certifierKey, made);
    if (s == 0) s = MakeId(o, n, "server.id", CV_ID_SERVER, n.server, o->serverPassword, n.serverKey, made);
    if (s == 0) s = MakeId(o, n, "admin.id", CV_ID_PERSON, n.admin, o->adminPassword, n.adminKey, made);
    struct DbSpec {
        const char *file, *title;
        WORD defaultLevel;
        const char *form; // a design note for templates
    } dbs[] = {{"names.vdb", "Corvel Directory", CV_ACCESS_READER, nullptr},
               {"admin4.vdb", "Administration Requests", CV_ACCESS_AUTHOR, nullptr},
               {"adminp.vdb", "Administration Process Record", CV_ACCESS_NONE, nullptr},
               {"certlog.vdb", "Certification Log", CV_ACCESS_AUTHOR, nullptr},
               {"pubnames.vdt", "Directory Template", CV_ACCESS_READER, "Person"},
               {"mail.vdt", "Mail Template", CV_ACCESS_READER, "Memo"},
               {"NTSync45.vdt", "NT Sync Password Store", CV_ACCESS_READER, "NewUser"}};
    for (const DbSpec &d : dbs) {
        if (s) break;
        Database *db;
        s = CreateSystemDatabase(n, d.file, d.title, d.defaultLevel, &db);
        if (s) break;
        made.files.push_back(n.data + "\\" + d.file);
        if (strcmp(d.file, "names.vdb") == 0) s = FillDirectory(db, n);
        if (s == 0 && strcmp(d.file, "names.vdb") == 0) s = AddRegistrationDefaults(db, n.certifier, n.server);
        // The administrator is certified like every person registered later.
        if (s == 0 && strcmp(d.file, "certlog.vdb") == 0)
            s = AddDocument(db, CV_NOTE_CLASS_DOCUMENT,
                            {"Form", "CertLogEntry", "FullName", n.admin.c_str(), "IssuedBy", n.certifier.c_str(),
                             "IdKind", "Person", "PublicKey", n.adminKey.c_str()});
        if (s == 0 && d.form) s = AddDocument(db, CV_NOTE_CLASS_FORM, {"$TITLE", d.form, "$Flags", "D"});
        CloseDatabaseFile(db);
    }
    if (s == 0) {
        std::string key = HexKey();
        s = key.empty() ? (CVSTATUS)CVERR_CRYPTO : WriteIni(folder + "\\corvel.ini", n, key);
        WipeString(key);
    }
    return s;
}

} // namespace

CVAPI CVSTATUS CreateOrganisation(const CVORGOPTIONS *o) {
    if (!o || !o->folder || !*o->folder || !ValidName(o->organisation) || !ValidName(o->serverName) ||
        !ValidName(o->adminName) || !o->certifierPassword || !o->serverPassword || !o->adminPassword)
        return CVERR_INVALID_ARGUMENT;
    if (o->adminShortName && *o->adminShortName && !ValidName(o->adminShortName)) return CVERR_INVALID_ARGUMENT;
    if (o->internetDomain && (strlen(o->internetDomain) > 255 || strpbrk(o->internetDomain, " \t\r\n/\\@")))
        return CVERR_INVALID_ARGUMENT;
    DWORD least = o->minimumIterations ? o->minimumIterations : CV_ID_DEFAULT_FLOOR;
    if (least < CV_ID_LEAST_ITERATIONS) least = CV_ID_LEAST_ITERATIONS;
    if (least > CV_ID_MOST_ITERATIONS) least = CV_ID_MOST_ITERATIONS;
    DWORD iterations = o->iterations ? o->iterations : least > CV_ID_DEFAULT_ITERATIONS ? least : CV_ID_DEFAULT_ITERATIONS;
    if (iterations < least || iterations > CV_ID_MOST_ITERATIONS) return CVERR_ID_ITERATIONS;
    size_t shortest = o->minimumPasswordLength ? o->minimumPasswordLength : CV_ORG_DEFAULT_PASSWORD_LENGTH;
    if (CharacterCount(o->certifierPassword) < shortest || CharacterCount(o->adminPassword) < shortest ||
        (*o->serverPassword && CharacterCount(o->serverPassword) < shortest))
        return CVERR_ID_PASSWORD_TOO_SHORT;
    std::string folder = o->folder;
    if (!(folder.size() >= 3 && folder[1] == ':') || CheckPathCharacters(o->folder)) return CVERR_INVALID_PATH;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    Names n;
    n.certifier = std::string("O=") + o->organisation;
    n.server = std::string("CN=") + o->serverName + "/O=" + o->organisation;
    n.admin = std::string("CN=") + o->adminName + "/O=" + o->organisation;
    n.adminShort = o->adminShortName ? o->adminShortName : "";
    n.domain = o->internetDomain ? o->internetDomain : "";
    n.data = folder + "\\data";
    n.leastIterations = least;
    if (n.data.size() + 20 >= MAX_PATH) return CVERR_INVALID_PATH;
    CVORGOPTIONS copy = *o;
    copy.folder = folder.c_str();
    Made made;
    CVSTATUS s = Build(&copy, n, made);
    if (s) made.Undo(); // nothing half-built stays behind
    return s;
}
