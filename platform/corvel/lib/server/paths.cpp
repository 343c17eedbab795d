// File and network paths: "file", "server!!file", "port!!server!!file".
#include "db/store.h"
#include "core/internal.h"
#include "net/remote.h"
#include <string.h>

namespace {

// Takes apart, checks and rebuilds paths whose parts are joined by "!!", and turns relative file
// names into paths under the data directory. The parts are read from the end: the last is the
// file, the one before it the server, and a third in front the port. Opening a local database goes
// through splitting, the character check, the server check and then the data directory, and stops
// at the first that fails. A path to another server is recognised separately and yields a server
// and a file.
std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Gives at least one part, even for an empty path, so callers may use back() unchecked. Parts are
// trimmed and may be empty: "hub!! a.vdb" gives "hub" and "a.vdb", and "hub!!" gives "hub" and "".
std::vector<std::string> SplitParts(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = path.find("!!", start);
        parts.push_back(Trim(path.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) break;
        start = at + 2;
    }
    return parts;
}

// Windows takes these names, with any extension, for devices: a file of
// that name can neither be made nor found ("nul.vdb" always "exists").
bool IsDeviceName(const char *begin, const char *end) {
    const char *dot = (const char *)memchr(begin, '.', (size_t)(end - begin));
    // Cutting at the first dot and then dropping spaces makes "nul.tar.gz" and "nul .vdb" both
    // compare as "nul".
    if (dot) end = dot;
    while (end > begin && end[-1] == ' ') --end;
    size_t n = (size_t)(end - begin);
    static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : kDevices)
        if (n == strlen(device) && _strnicmp(begin, device, n) == 0) return true;
    // Only the digits 1 to 9 count here: "COM1" is a device, while "COM0" and "COM10" pass as file
    // names.
    return n == 4 && (_strnicmp(begin, "COM", 3) == 0 || _strnicmp(begin, "LPT", 3) == 0) && begin[3] >= '1' &&
           begin[3] <= '9';
}

} // namespace

std::string ResolveFilePath(const std::string &path) {
    // A drive letter or a leading slash of either kind is enough, so "C:a.vdb" and "\a.vdb" are
    // both left as they are.
    bool absolute = (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
    if (absolute || path.empty()) return path;
    std::string dir = DataDirectory();
    // Without a data directory the relative path comes back unchanged, which ResolveDatabasePath
    // detects by comparing.
    return dir.empty() ? path : dir + "\\" + path;
}

WidePath::WidePath(const std::string &path) : ok(Utf8ToWide(path.data(), (int)path.size(), text, MAX_PATH) != FALSE) {}

CVSTATUS ReachServer(const std::string &server) {
    if (server.empty() || IsLocalServer(server.c_str())) return 0;
    // A path this client resolves for itself cannot be on another server.
    CVSTATUS s = LookupServer(server.c_str());
    // Finding the server still ends in an error: success is only for an empty or local name.
    return s ? s : (CVSTATUS)CVERR_SERVER_NOT_RESPONDING;
}

bool SplitRemotePath(const char *path, std::string &server, std::string &file) {
    server.clear();
    file.clear();
    if (!path) return false;
    std::vector<std::string> parts = SplitParts(path);
    if (parts.size() < 2 || parts.size() > 3) return false;
    std::string name = parts[parts.size() - 2];
    // A local server is refused here so that its files are opened directly and not over the
    // network.
    if (name.empty() || IsLocalServer(name.c_str()) || CheckPathCharacters(parts.back().c_str()) != 0) return false;
    server = Abbreviated(name);
    file = parts.back();
    // With an empty file part the result is false although server is already filled, so go by the
    // result and not by the strings.
    return !file.empty();
}

CVSTATUS ResolveDatabasePath(const char *path, std::string &full) {
    full.clear();
    std::vector<std::string> parts = SplitParts(path);
    if (parts.size() > 3) return CVERR_INVALID_PATH;
    std::string file = parts.back();
    std::string server = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
    if (file.empty()) return CVERR_INVALID_ARGUMENT;
    if (CVSTATUS s = CheckPathCharacters(file.c_str())) return s;
    if (CVSTATUS s = ReachServer(server)) return s;
    full = ResolveFilePath(file);
    // An unchanged path is either absolute already or relative with no data directory; only the
    // second is an error. file[0] can be read because an empty file was refused above.
    if (full == file && !(file.size() >= 2 && file[1] == ':') && file[0] != '\\' && file[0] != '/')
        return CVERR_NO_SETTINGS; // a relative name needs the data directory
    return 0;
}

CVAPI CVSTATUS CheckPathCharacters(const char *path) {
    if (!path) return CVERR_INVALID_ARGUMENT;
    size_t n = strlen(path);
    if (n >= MAX_PATH) return CVERR_INVALID_PATH;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)path[i];
        if (c < 0x20 || strchr("<>\"|?*", c)) return CVERR_INVALID_PATH;
        // A colon may only follow a one-letter drive at the start: "C:\a.vdb" passes, "ab:c" and
        // "1:a" do not.
        if (c == ':' && !(i == 1 && isalpha((unsigned char)path[0]))) return CVERR_INVALID_PATH;
    }
    // Folders are tested as well as the file name, so "data\aux\a.vdb" is refused for its middle
    // part. Doubled or trailing slashes give empty parts, which pass.
    for (const char *part = path; *part;) {
        size_t length = strcspn(part, "\\/");
        if (IsDeviceName(part, part + length)) return CVERR_RESERVED_NAME;
        part += length;
        if (*part) ++part;
    }
    return 0;
}

CVAPI CVSTATUS SplitNetName(const char *name, char *port, WORD portCapacity, char *server, WORD serverCapacity) {
    if (!name || !port || !server || !portCapacity || !serverCapacity) return CVERR_INVALID_ARGUMENT;
    std::string n = name;
    // Only the first "!!" divides: "tcp!!hub" gives port "tcp" and server "hub". Without one, the
    // whole name is the server and the port is empty.
    size_t at = n.find("!!");
    std::string p = at == std::string::npos ? std::string() : Trim(n.substr(0, at));
    std::string s = at == std::string::npos ? Trim(n) : Trim(n.substr(at + 2));
    if (CVSTATUS st = CopyWhole(port, portCapacity, p)) return st;
    return CopyWhole(server, serverCapacity, s);
}

CVAPI CVSTATUS BuildNetPath(const char *first, const char *second, char *out, WORD capacity) {
    if (!out || !capacity) return CVERR_INVALID_ARGUMENT;
    std::string a = Trim(first ? first : ""), b = Trim(second ? second : "");
    // The separator is put in only when both sides have text, so a missing first or second part
    // leaves no stray "!!".
    std::string path = a.empty() ? b : b.empty() ? a : a + "!!" + b;
    return CopyWhole(out, capacity, path);
}

CVAPI CVSTATUS BuildFullPath(const char *directory, const char *name, char *out, WORD capacity) {
    if (!name || !out || !capacity) return CVERR_INVALID_ARGUMENT;
    // Only the name is checked; the directory is joined as the caller gave it.
    if (CVSTATUS s = CheckPathCharacters(name)) return s;
    std::string n = name, d = directory ? directory : "";
    bool absolute = (n.size() >= 2 && n[1] == ':') || (!n.empty() && (n[0] == '\\' || n[0] == '/'));
    std::string full;
    if (absolute || d.empty()) full = n;
    else full = d + (d.back() == '\\' || d.back() == '/' ? "" : "\\") + n;
    return CopyWhole(out, capacity, full);
}

CVAPI CVSTATUS PrepareNetworkPath(char *path, WORD capacity) {
    if (!path || !capacity) return CVERR_INVALID_ARGUMENT;
    // The parts are copies, so the caller's buffer can be both the input and the output.
    std::vector<std::string> parts = SplitParts(TextArg(path, capacity));
    if (parts.size() > 3) return CVERR_INVALID_PATH;
    if (CVSTATUS s = CheckPathCharacters(parts.back().c_str())) return s;
    std::string tidy;
    for (size_t i = 0; i < parts.size(); i++) {
        std::string part = parts[i];
        // Only the part before the last is a server name: in "tcp!!hub!!a.vdb" that is index 1 of
        // 3. A lone file has no such part.
        if (i + 2 == parts.size()) part = Abbreviated(part); // the server
        tidy += (i ? "!!" : "") + part;
    }
    return CopyWhole(path, capacity, tidy);
}

CVAPI CVSTATUS FindFile(const char *path) {
    if (!path || !*path) return CVERR_INVALID_ARGUMENT;
    if (CVSTATUS s = CheckPathCharacters(path)) return s;
    std::string full = ResolveFilePath(path);
    DWORD a = GetFileAttributesW(WidePath(full).c_str());
    // A folder of that name counts as not found.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : CVERR_FILE_NOT_FOUND;
}

CVAPI CVSTATUS GetLocalDirectoryPath(char *out, WORD capacity) {
    std::string dir = DataDirectory();
    if (dir.empty()) return CVERR_NO_SETTINGS;
    return CopyWhole(out, capacity, dir + "\\names.vdb");
}
