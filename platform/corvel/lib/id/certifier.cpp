// Certifier contexts: an unlocked certifier ID with the certification log
// and default expiry its registrations use, or a certifier that the server
// holds for the CA process.
#include "id/id_file.h"
#include <new>
#include <string.h>

namespace {

// The state behind a certifier handle. GetCertifierContext fills it from an unlocked ID file;
// GetCaCertifierContext sets caProcess and leaves id, certLog and expiration at their defaults, so
// check caProcess before using those. It lives from Register until ReleaseCertifierContext.
struct CertContext {
    IdState id;            // unlocked certifier (not for the CA process)
    bool caProcess = false;
    std::string name;      // canonical
    std::string certLog;
    CVTIMEDATE expiration = {{0, 0}};
    std::vector<std::string> languages;
};

CertContext *CertOf(CVCERTCONTEXT c) { return (CertContext *)ResolveHandle(HANDLE_CERTIFIER, c); }

// Takes ownership of c: if no handle can be given, the context is wiped and deleted here, so
// callers must not touch c afterwards.
CVSTATUS Register(CertContext *c, CVCERTCONTEXT *out) {
    *out = RegisterHandle(HANDLE_CERTIFIER, c);
    if (*out) return 0;
    WipeId(c->id);
    delete c;
    return CVERR_NO_MEMORY;
}

} // namespace

CVAPI CVSTATUS GetCertifierContext(const char *idPath, const CVPASSWORDKEY *key, const char *certLogPath,
                                   const CVTIMEDATE *expiration, char *name, CVCERTCONTEXT *context,
                                   DWORD *properties) {
    if (!context) return CVERR_INVALID_ARGUMENT;
    *context = 0;
    if (properties) *properties = 0;
    if (!idPath || !*idPath || !certLogPath || !*certLogPath) return CVERR_INVALID_ARGUMENT;
    if (CVSTATUS s = CheckPathCharacters(idPath)) return s;
    CertContext *c = new (std::nothrow) CertContext;
    if (!c) return CVERR_NO_MEMORY;
    CVSTATUS s = LoadIdFile(ResolveFilePath(idPath), c->id);
    if (s == 0 && c->id.kind != CV_ID_CERTIFIER) s = CVERR_NOT_A_CERTIFIER;
    // Kind and expiry are tested before unlocking, so nobody is asked for the password of an ID
    // that would be refused anyway.
    if (s == 0 && IsExpired(c->id)) s = CVERR_ID_EXPIRED;
    if (s == 0) s = key ? UnlockWithKey(c->id, *key) : UnlockByPrompt(c->id);
    if (s == 0) {
        // The log must be there to take the entries of the registrations.
        CVDBHANDLE log;
        s = OpenDatabase(certLogPath, &log);
        if (s == 0) CloseDatabase(log);
    }
    // There is no capacity argument for name: the caller must supply 256 bytes, and an owner of
    // 256 bytes or more fails the whole call.
    if (s == 0 && name) s = CopyWhole(name, 256, c->id.owner);
    // Every failure since the allocation ends here. The ID may already be unlocked, so its private
    // key is wiped before the delete.
    if (s) {
        WipeId(c->id);
        delete c;
        return s;
    }
    c->name = c->id.owner;
    c->certLog = certLogPath;
    c->languages = c->id.languages;
    if (expiration) c->expiration = *expiration;
    if (properties) {
        // An equals sign marks a hierarchical name in canonical form, such as "CN=Ann/O=Acme".
        if (c->name.find('=') != std::string::npos) *properties |= CV_CERT_HIERARCHICAL;
        if (!c->languages.empty()) *properties |= CV_CERT_LANGUAGES;
    }
    return Register(c, context);
}

CVAPI CVSTATUS GetCaCertifierContext(const char *certifierName, const char *serverPath, CVCERTCONTEXT *context) {
    if (!context) return CVERR_INVALID_ARGUMENT;
    *context = 0;
    if (!certifierName || !*certifierName) return CVERR_INVALID_ARGUMENT;
    std::string key = certifierName;
    key.push_back('\0');
    // Three names separated by zero bytes, the last ended by the literal's own terminator. Their
    // order sets the indexes 0, 1 and 2 used below.
    const char items[] = "IssuedTo\0CAProcess\0Languages";
    CVHANDLE result;
    if (CVSTATUS s = LookupNames(serverPath, 0, "$Certifiers", 1, key.data(), 3, items, &result)) return s;
    const void *base = LockMemory(result);
    WORD matches = 0;
    const void *entry = NextLookupName(base, nullptr, &matches);
    CertContext *c = nullptr;
    // Stops at the first match whose CAProcess text is "1"; other certifiers of that name are
    // passed over.
    for (const void *m = entry ? NextLookupMatch(base, entry, nullptr) : nullptr; m && !c;
         m = NextLookupMatch(base, entry, m)) {
        char flag[8], issued[256];
        GetLookupItemText(m, 1, 0, flag, sizeof flag);
        GetLookupItemText(m, 0, 0, issued, sizeof issued);
        if (strcmp(flag, "1") != 0) continue;
        c = new (std::nothrow) CertContext;
        if (!c) break;
        c->caProcess = true;
        c->name = issued;
        char language[256];
        for (WORD v = 0; GetLookupItemText(m, 2, v, language, sizeof language); v++) c->languages.push_back(language);
    }
    // The name and languages are already copied into c, so nothing points into the lookup result
    // once it is freed.
    UnlockMemory(result);
    FreeMemory(result);
    if (!c) return CVERR_NO_CA_CERTIFIER;
    return Register(c, context);
}

CVAPI CVSTATUS ReleaseCertifierContext(CVCERTCONTEXT context) {
    CertContext *c = (CertContext *)ReleaseHandle(HANDLE_CERTIFIER, context);
    if (!c) return CVERR_INVALID_HANDLE;
    ReleaseHeldDatabases(context); // what its registrations held open
    WipeId(c->id);
    delete c;
    return 0;
}

CVAPI CVSTATUS GetCertifierLanguage(CVCERTCONTEXT context, WORD index, char *out, WORD capacity) {
    CertContext *c = CertOf(context);
    if (!c) return CVERR_INVALID_HANDLE;
    // Callers can list the languages by counting up from 0: with two stored, 0 and 1 are found and
    // 2 ends the list.
    if (index >= c->languages.size()) return CVERR_NO_MORE_ENTRIES;
    return CopyWhole(out, capacity, c->languages[index]);
}

CVAPI CVSTATUS GetCertifierName(CVCERTCONTEXT context, char *out, WORD capacity) {
    CertContext *c = CertOf(context);
    if (!c) return CVERR_INVALID_HANDLE;
    return CopyWhole(out, capacity, c->name);
}
