// ID files: a clear header (owner, kind, issuer, expiry, languages, public
// key, key derivation parameters) and the key material sealed with AES-GCM
// under a key derived from the password; the header is the sealed part's
// additional data, so a changed header fails to unlock like a wrong password.
#include "id/id_file.h"
#include <string.h>

namespace {

// BuildIdFile writes and LoadIdFile reads the same order: magic, version, kind, iterations, salt,
// expiry, owner, issuer, languages, public key, then the sealed length and the sealed part. The
// salt thus starts at 4 + 2 + 2 + 4 = 12. Both sides must change together.
const char kMagic[4] = {'C', 'V', 'I', 'D'};
const WORD kVersion = 1;
const DWORD kLargestIdFile = 64 * 1024;
// A damaged or hostile file must not hold up an unlock for long: the cap is
// ten times the default count (about one second under Wine; bench/identity).
const DWORD kMostIterations = CV_ID_MOST_ITERATIONS;

// A bounds-checked cursor. Once a read falls short, ok stays false and later reads give 0 or empty
// text, so callers can read a run of fields and test ok once. The bytes are held by reference and
// must outlive the reader.
struct Reader {
    const std::string &b;
    size_t at = 0;
    bool ok = true;
    explicit Reader(const std::string &bytes) : b(bytes) {}
    bool take(void *out, size_t n) {
        // at never passes b.size(), so the subtraction cannot wrap.
        if (!ok || b.size() - at < n) return ok = false;
        memcpy(out, b.data() + at, n);
        at += n;
        return true;
    }
    WORD word() { WORD w = 0; take(&w, 2); return w; }
    DWORD dword() { DWORD d = 0; take(&d, 4); return d; }
    std::string text() {
        WORD n = word();
        if (!ok || b.size() - at < n) { ok = false; return std::string(); }
        std::string s = b.substr(at, n);
        at += n;
        return s;
    }
};

void PutWord(std::string &b, WORD w) { b.append((const char *)&w, 2); }
void PutDword(std::string &b, DWORD d) { b.append((const char *)&d, 4); }
// The length goes first in two bytes, low byte first on Windows: "Ann" becomes 03 00 41 6E 6E. The
// text must stay below 65,536 bytes to fit that field.
void PutText(std::string &b, const std::string &s) {
    PutWord(b, (WORD)s.size());
    b += s;
}

CVSTATUS ReadWholeFile(const std::string &path, std::string &bytes, FILETIME *written) {
    WidePath wide(path);
    if (!wide.ok) return CVERR_INVALID_PATH;
    // Others may read or delete the file meanwhile but not open it for writing, so the bytes
    // cannot change halfway through.
    HANDLE f = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? (CVSTATUS)CVERR_FILE_NOT_FOUND : (CVSTATUS)CVERR_DATABASE_IO;
    }
    CVSTATUS s = 0;
    DWORD size = GetFileSize(f, nullptr);
    // Checked before memory is set aside: 65,536 bytes pass, 65,537 do not.
    if (size == INVALID_FILE_SIZE || size > kLargestIdFile) s = CVERR_NOT_AN_ID_FILE;
    if (s == 0) {
        bytes.assign(size, '\0');
        DWORD got = 0;
        if (size && (!ReadFile(f, &bytes[0], size, &got, nullptr) || got != size)) s = CVERR_DATABASE_IO;
    }
    // Taken from the open handle, so the time belongs to the bytes just read.
    if (s == 0 && written) GetFileTime(f, nullptr, nullptr, written);
    CloseHandle(f);
    return s;
}

// Writes the bytes to a file made with this disposition and flushes them;
// a file it made and could not fill is removed.
CVSTATUS WriteFlushed(const WidePath &path, DWORD disposition, const std::string &bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_EXISTS ? (CVSTATUS)CVERR_FILE_EXISTS
                                      : e == ERROR_PATH_NOT_FOUND ? (CVSTATUS)CVERR_INVALID_PATH : (CVSTATUS)CVERR_DATABASE_IO;
    }
    DWORD put = 0;
    BOOL ok = WriteFile(f, bytes.data(), (DWORD)bytes.size(), &put, nullptr) && put == bytes.size() && FlushFileBuffers(f);
    // Must precede DeleteFileW: the file was opened without sharing, so it cannot be deleted while
    // this handle is open.
    CloseHandle(f);
    if (!ok) {
        DeleteFileW(path.c_str());
        return CVERR_DATABASE_IO;
    }
    TestStopPoint("id-written");
    return 0;
}

CVSTATUS WriteWholeFile(const std::string &path, const std::string &bytes) {
    // Written beside the target and moved over it, so a failure never leaves half an ID file.
    WidePath target(path), temp(path + ".new");
    if (!target.ok || !temp.ok) return CVERR_INVALID_PATH;
    // The temporary file sits in the target's directory, so the move is a rename and not a copy.
    // CREATE_ALWAYS overwrites one left from an earlier run.
    CVSTATUS s = WriteFlushed(temp, CREATE_ALWAYS, bytes);
    if (s == CVERR_INVALID_PATH) return s;
    if (s || !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return CVERR_DATABASE_IO;
    }
    return 0;
}

} // namespace

// Writes in place, without a temporary file. With mustBeNew an existing file is left alone and
// gives CVERR_FILE_EXISTS.
CVSTATUS WriteFileFlushed(const std::string &path, bool mustBeNew, const std::string &bytes) {
    WidePath wide(path);
    return wide.ok ? WriteFlushed(wide, mustBeNew ? CREATE_NEW : CREATE_ALWAYS, bytes) : (CVSTATUS)CVERR_INVALID_PATH;
}

namespace {

// The second of two steps: DerivePasswordKey hashes the password without any file data, and this
// file's salt and iteration count enter here. One CVPASSWORDKEY can therefore be tried on several
// files.
CVSTATUS KeyEncryptionKey(const IdState &id, const CVPASSWORDKEY &key, BYTE out[32]) {
    return Pbkdf2(key.bytes, sizeof key.bytes, id.salt, sizeof id.salt, id.iterations, out, 32);
}

} // namespace

CVSTATUS LoadIdFile(const std::string &fullPath, IdState &id) {
    // Also empties the languages, which are appended to below.
    WipeId(id);
    std::string bytes;
    if (CVSTATUS s = ReadWholeFile(fullPath, bytes, &id.written)) return s;
    Reader r(bytes);
    char magic[4];
    if (!r.take(magic, 4) || memcmp(magic, kMagic, 4) != 0 || r.word() != kVersion) return CVERR_NOT_AN_ID_FILE;
    id.path = fullPath;
    id.kind = r.word();
    id.iterations = r.dword();
    r.take(id.salt, sizeof id.salt);
    r.take(&id.expiry, sizeof id.expiry);
    id.owner = r.text();
    id.issuer = r.text();
    WORD languages = r.word();
    for (WORD i = 0; r.ok && i < languages; i++) id.languages.push_back(r.text());
    id.publicKey = r.text();
    // Taken before the sealed length is read: the header must be exactly the bytes BuildIdFile
    // passed as additional data, or no password unlocks the file.
    size_t headerEnd = r.at;
    DWORD sealedLength = r.dword();
    // The rest must match the stated length exactly, so extra bytes are refused like missing ones.
    // The iteration count is limited here, before Pbkdf2 can spend time on it.
    if (!r.ok || bytes.size() - r.at != sealedLength || id.owner.empty() || id.iterations == 0 ||
        id.iterations > kMostIterations ||
        id.kind < CV_ID_CERTIFIER || id.kind > CV_ID_PERSON)
        return CVERR_NOT_AN_ID_FILE;
    id.header = bytes.substr(0, headerEnd);
    id.sealed = bytes.substr(r.at);
    return 0;
}

CVSTATUS UnlockWithKey(IdState &id, const CVPASSWORDKEY &key) {
    // An ID that is already unlocked succeeds without the key being looked at.
    if (id.unlocked) return 0;
    BYTE kek[32];
    CVSTATUS s = KeyEncryptionKey(id, key, kek);
    std::string plain;
    // GCM cannot tell a wrong key from altered bytes, so both become one status.
    if (s == 0) s = OpenSealed(kek, id.sealed, id.header, plain) ? CVERR_WRONG_PASSWORD : 0;
    SecureZeroMemory(kek, sizeof kek);
    if (s) return s;
    Reader r(plain);
    std::string priv = r.text();
    if (!r.take(id.sealingKey, sizeof id.sealingKey) || priv.empty()) s = CVERR_NOT_AN_ID_FILE;
    else {
        id.privateKey = priv;
        id.unlocked = true;
    }
    WipeString(priv);
    WipeString(plain);
    return s;
}

// Path, kind, expiry, salt, iterations and public key are left as they were; a successful
// LoadIdFile replaces them.
void WipeId(IdState &id) {
    WipeString(id.privateKey);
    SecureZeroMemory(id.sealingKey, sizeof id.sealingKey);
    id.unlocked = false;
    id.languages.clear();
    id.owner.clear();
    id.issuer.clear();
    id.sealed.clear();
    id.header.clear();
}

bool IsExpired(const IdState &id) {
    // Zero in both halves means the ID does not expire.
    if (id.expiry.innards[0] == 0 && id.expiry.innards[1] == 0) return false;
    CVTIMEDATE now;
    CurrentTimeDate(&now);
    ULONGLONG a = ((ULONGLONG)id.expiry.innards[1] << 32) | id.expiry.innards[0];
    ULONGLONG b = ((ULONGLONG)now.innards[1] << 32) | now.innards[0];
    // The high half decides first: expiry {5, 2} against now {1, 3} is earlier although 5 is more
    // than 1. Equal times do not count as expired.
    return a < b;
}

namespace {

DWORD IterationFloor() {
    long floor = ReadIniNumber("IdMinimumIterations");
    // Zero or less selects the default floor; other settings are held between the least and the
    // most allowed count.
    if (floor <= 0) return CV_ID_DEFAULT_FLOOR;
    if ((DWORD)floor < CV_ID_LEAST_ITERATIONS) return CV_ID_LEAST_ITERATIONS;
    return (DWORD)floor < kMostIterations ? (DWORD)floor : kMostIterations;
}

} // namespace

CVAPI CVSTATUS DerivePasswordKey(const char *password, WORD length, CVPASSWORDKEY *key) {
    if (!key) return CVERR_INVALID_ARGUMENT;
    // The label and zero byte are part of the hash input; changing them would make the passwords
    // of existing ID files fail.
    std::string material = std::string("Corvel password key") + '\0' + TextArg(password ? password : "", length);
    CVSTATUS s = Sha256(material.data(), (DWORD)material.size(), key->bytes);
    WipeString(material);
    return s;
}

namespace {

// The bytes of a new ID file, and its public key.
CVSTATUS BuildIdFile(const CVIDCREATE *o, DWORD leastIterations, std::string &bytes, std::string &publicKey) {
    // 255 bytes plus a terminator just fill the 256-byte name buffer that GetCertifierContext
    // expects.
    if (!o || !o->path || !*o->path || !o->ownerName || !*o->ownerName || !o->password ||
        o->kind < CV_ID_CERTIFIER || o->kind > CV_ID_PERSON || strlen(o->ownerName) > 255)
        return CVERR_INVALID_ARGUMENT;
    // The default never falls below a floor set higher than it.
    DWORD iterations = o->iterations ? o->iterations
                                     : (leastIterations > CV_ID_DEFAULT_ITERATIONS ? leastIterations
                                                                                   : CV_ID_DEFAULT_ITERATIONS);
    // An explicit count below the floor is refused, not raised to it.
    if (iterations < leastIterations || iterations > kMostIterations) return CVERR_ID_ITERATIONS;
    if (CVSTATUS s = CheckPathCharacters(o->path)) return s;
    IdState id;
    id.kind = o->kind;
    id.owner = o->ownerName;
    id.issuer = o->issuerName && *o->issuerName ? o->issuerName : o->ownerName;
    id.iterations = iterations;
    id.expiry = o->expiry;
    // IsExpired would read zero as no expiry, so a date counted from now is put in its place.
    if (id.expiry.innards[0] == 0 && id.expiry.innards[1] == 0) {
        CurrentTimeDate(&id.expiry);
        AdjustTimeDate(&id.expiry, 0, 0, 0, 0, 0, 0, 10);
    }
    // The list ends with an empty string: "en\0de\0\0" gives two languages.
    for (const char *l = o->languages; l && *l; l += strlen(l) + 1) id.languages.push_back(l);
    std::string privateKey;
    // From here failures are carried in s without an early return, so the wiping below runs on
    // each outcome.
    CVSTATUS s = CreateSigningKey(privateKey, id.publicKey);
    if (s == 0) s = RandomBytes(id.salt, sizeof id.salt);
    if (s == 0) s = RandomBytes(id.sealingKey, sizeof id.sealingKey);
    bytes.assign(kMagic, 4);
    PutWord(bytes, kVersion);
    PutWord(bytes, id.kind);
    PutDword(bytes, id.iterations);
    bytes.append((const char *)id.salt, sizeof id.salt);
    bytes.append((const char *)&id.expiry, sizeof id.expiry);
    PutText(bytes, id.owner);
    PutText(bytes, id.issuer);
    PutWord(bytes, (WORD)id.languages.size());
    for (auto &l : id.languages) PutText(bytes, l);
    PutText(bytes, id.publicKey);
    std::string plain;
    PutText(plain, privateKey);
    plain.append((const char *)id.sealingKey, sizeof id.sealingKey);
    CVPASSWORDKEY pk;
    BYTE kek[32];
    std::string sealed;
    if (s == 0) s = DerivePasswordKey(o->password, CV_TEXT_TERMINATED, &pk);
    if (s == 0) s = KeyEncryptionKey(id, pk, kek);
    // At this point bytes holds exactly the header, which becomes the additional data. Anything
    // appended earlier would have to be part of what LoadIdFile keeps as header.
    if (s == 0) s = SealBytes(kek, plain, bytes, sealed);
    SecureZeroMemory(&pk, sizeof pk);
    SecureZeroMemory(kek, sizeof kek);
    WipeString(plain);
    WipeString(privateKey);
    publicKey = id.publicKey;
    WipeId(id);
    if (s) return s;
    PutDword(bytes, (DWORD)sealed.size());
    bytes += sealed;
    return 0;
}

} // namespace

CVAPI CVSTATUS CreateIdFile(const CVIDCREATE *o) { return WriteIdFile(o, IterationFloor()); }

CVSTATUS WriteIdFile(const CVIDCREATE *o, DWORD leastIterations) {
    std::string bytes, publicKey;
    CVSTATUS s = BuildIdFile(o, leastIterations, bytes, publicKey);
    // Testing s first also guards o->path, since BuildIdFile refuses a null o.
    return s ? s : WriteWholeFile(ResolveFilePath(o->path), bytes);
}

// Once the build succeeds, bytes and publicKey are filled even if the write then fails.
CVSTATUS CreateNewIdFile(const CVIDCREATE *o, std::string &bytes, std::string &publicKey) {
    CVSTATUS s = BuildIdFile(o, IterationFloor(), bytes, publicKey);
    // In place: a file a crash leaves half written is the caller's to remove.
    return s ? s : WriteFileFlushed(ResolveFilePath(o->path), true, bytes);
}
