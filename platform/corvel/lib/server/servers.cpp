// Servers: the server documents of the local directory and the local server.
#include "id/id_file.h"
#include "net/wire.h"
#include <string.h>


namespace {

// Decides which server a name means: this machine's own, one that can be looked up, or none. The
// local name is read from the server's ID file, and the other checks compare against it before
// they turn to a lookup or the network. References may carry a port in front, which is cut off
// first. Names are compared in abbreviated form, and a first name without a slash also matches the
// common name of the second.
bool SameServer(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty()) return false;
    if (CompareNames(Abbreviated(a).c_str(), Abbreviated(b).c_str(), TRUE) == 0) return true;
    // A bare common name names the server within the organisation.
    return a.find('/') == std::string::npos && CompareNames(a.c_str(), CommonName(b).c_str(), TRUE) == 0;
}

// Keeps what follows the first "!!", trimmed: "tcp!! hub" gives "hub". Null or blank input gives
// an empty string, which the callers treat as no server.
std::string ServerPart(const char *reference) {
    std::string r = reference ? reference : "";
    size_t at = r.find("!!");
    std::string s = at == std::string::npos ? r : r.substr(at + 2);
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

CVAPI CVSTATUS GetLocalServerName(char *out, WORD capacity) {
    if (IniText("KitType") != "2") return CVERR_NO_LOCAL_SERVER;
    std::string idPath = IniText("ServerKeyFileName");
    if (idPath.empty()) return CVERR_NO_LOCAL_SERVER;
    IdState id;
    CVSTATUS s = LoadIdFile(ResolveFilePath(idPath), id);
    // An ID file that loads but belongs to another kind of owner does not make this a server.
    if (s == 0 && id.kind != CV_ID_SERVER) s = CVERR_NO_LOCAL_SERVER;
    if (s == 0) s = CopyWhole(out, capacity, id.owner);
    // Errors are carried in s instead of returned at once, so that the loaded ID is wiped on
    // failure too.
    WipeId(id);
    return s;
}

CVAPI BOOL IsLocalServer(const char *name) {
    char local[256];
    std::string server = ServerPart(name);
    // If the local name cannot be read, no name counts as local.
    if (server.empty() || GetLocalServerName(local, sizeof local) != 0) return FALSE;
    return SameServer(server, local) ? TRUE : FALSE;
}

// Checks the spelling only, not whether the server exists. A forward slash is allowed, since
// hierarchical names contain it.
CVAPI BOOL IsNetworkServerName(const char *name) {
    if (!name || !*name || strlen(name) > 255) return FALSE;
    for (const char *p = name; *p; p++)
        if ((unsigned char)*p < 0x20 || strchr("\\:<>\"|?*", *p)) return FALSE;
    return TRUE;
}

CVAPI CVSTATUS LookupServer(const char *name) {
    std::string server = ServerPart(name);
    if (server.empty()) return CVERR_NOT_A_SERVER;
    if (IsLocalServer(server.c_str())) return 0;
    // The servers a client can reach: those of its settings (a workstation
    // has no directory) and of its directory.
    std::string address, key;
    // The address and key found are dropped; the caller learns only whether the lookup succeeded.
    return FindServer(server, address, key);
}

CVAPI CVSTATUS ProbeServer(const char *server) {
    std::string name = ServerPart(server);
    if (name.empty()) return CVERR_INVALID_ARGUMENT;
    if (IsLocalServer(name.c_str())) return 0;
    Message none, reply;
    // The probe sends an empty message and ignores the reply's content: the status of the call is
    // the answer.
    return RemoteServerCall(Abbreviated(name), NET_PROBE, none, reply);
}

CVAPI CVSTATUS GetServerList(const char *port, CVHANDLE *list) {
    if (!list) return CVERR_INVALID_ARGUMENT;
    *list = 0;
    CVHANDLE result;
    if (CVSTATUS s = LookupNames(nullptr, CV_LOOKUP_ALL_ENTRIES, "($Servers)", 1, "", 1, "ServerName", &result))
        return s;
    std::vector<std::string> names;
    const void *base = LockMemory(result);
    const void *entry = NextLookupName(base, nullptr, nullptr);
    for (const void *m = entry ? NextLookupMatch(base, entry, nullptr) : nullptr; m; m = NextLookupMatch(base, entry, m)) {
        char name[256];
        // The names are gathered as strings because the lookup block is freed before the list is
        // built.
        if (GetLookupItemText(m, 0, 0, name, sizeof name)) names.push_back(name);
    }
    UnlockMemory(result);
    FreeMemory(result);
    return BuildTextListBlock(names, list);
}
