// ID contexts, the identity in use, and the password prompt through which
// the library asks for an ID's password.
#include "id/id_file.h"
#include "core/internal.h"
#include <new>
#include <string.h>
#include <stdio.h>

namespace {

struct IdContext {
    WORD mode = 0;
    bool opened = false;
    IdState id;
    std::string recordedPath;
};

// A request being answered: the record the hook sees comes first, so the
// record's address leads back to the ID it is for.
struct PendingRequest {
    CVPROMPTRECORD record;
    IdState *target;
    bool accepted;
};

CRITICAL_SECTION g_lock;
struct LockInit {
    LockInit() { InitializeCriticalSection(&g_lock); }
} g_lockInit;
struct Guard {
    Guard() { EnterCriticalSection(&g_lock); }
    ~Guard() { LeaveCriticalSection(&g_lock); }
};

CVPROMPTHOOK g_hook;
std::vector<PendingRequest *> g_pending;
IdState g_active;          // the identity in use (g_active.path empty: none loaded)
bool g_activeIsOverride;    // made active by a context, not "KeyFileName"
std::string g_activeFilePath;

LONGLONG g_activeCheckedAt; // StampClock when the file's stamp was last looked at
bool g_activeSettled;       // IsSettledFileTime when it was looked at
ULONG g_activeGeneration;   // SettingsGeneration it was found with (0: look again)

IdContext *ContextOf(CVIDCONTEXT c) { return (IdContext *)ResolveHandle(HANDLE_ID_CONTEXT, c); }

bool SameFileTime(const FILETIME &a, const FILETIME &b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Brings g_active up to date with "KeyFileName"; keeps an unlocked identity
// while its file is unchanged. Caller holds the lock.
CVSTATUS LoadActive() {
    if (g_activeIsOverride) return 0;
    // The same settings name the same file: while it is settled and was
    // looked at just before, nothing needs reading.
    ULONG generation = SettingsGeneration();
    LONGLONG now = StampClock();
    if (generation && generation == g_activeGeneration && !g_active.path.empty() && g_activeSettled &&
        !StampRecheckDue(g_activeCheckedAt, now))
        return 0;
    g_activeGeneration = 0;
    std::string configured = IniText("KeyFileName");
    if (configured.empty()) {
        WipeId(g_active);
        g_active.path.clear();
        return CVERR_NO_IDENTITY;
    }
    std::string full = ResolveFilePath(configured);
    if (!g_active.path.empty() && CompareNames(full.c_str(), g_active.path.c_str(), TRUE) == 0) {
        if (g_activeSettled && !StampRecheckDue(g_activeCheckedAt, now)) {
            g_activeGeneration = generation;
            return 0;
        }
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (GetFileAttributesExW(WidePath(full).c_str(), GetFileExInfoStandard, &a) &&
            SameFileTime(a.ftLastWriteTime, g_active.written)) {
            g_activeCheckedAt = now;
            g_activeSettled = IsSettledFileTime(a.ftLastWriteTime);
            g_activeGeneration = generation;
            return 0;
        }
    }
    IdState fresh;
    CVSTATUS s = CheckPathCharacters(configured.c_str()) ? (CVSTATUS)CVERR_INVALID_PATH : LoadIdFile(full, fresh);
    g_activeSettled = s == 0 && IsSettledFileTime(fresh.written);
    g_activeCheckedAt = now;
    g_activeGeneration = s == 0 ? generation : 0;
    WipeId(g_active);
    g_active = fresh;
    WipeId(fresh);
    if (s) g_active.path.clear();
    // The setting is what is wrong: say so rather than name a file nobody asked for.
    if (s == CVERR_FILE_NOT_FOUND) s = CVERR_INI_KEY_FILE_MISSING;
    else if (s == CVERR_NOT_AN_ID_FILE || s == CVERR_INVALID_PATH) s = CVERR_INI_KEY_FILE_BAD;
    return s;
}

// Unlocks the identity in use (through the hook) and runs use() on it.
template <typename Use> CVSTATUS WithUnlockedActive(Use use) {
    IdState copy;
    {
        Guard g;
        if (CVSTATUS s = LoadActive()) return s;
        if (g_active.unlocked) return use(g_active);
        copy = g_active;
    }
    // The hook runs without the lock: it may call back into the library.
    CVSTATUS s = UnlockByPrompt(copy);
    if (s == 0) {
        Guard g;
        if (g_active.path == copy.path && !g_active.unlocked) {
            g_active.unlocked = true;
            g_active.privateKey = copy.privateKey;
            memcpy(g_active.sealingKey, copy.sealingKey, 32);
        }
        s = use(copy);
    }
    WipeId(copy);
    return s;
}

} // namespace

CVSTATUS UnlockByPrompt(IdState &id) {
    if (id.unlocked) return 0;
    CVPROMPTHOOK hook;
    {
        Guard g;
        hook = g_hook;
    }
    if (!hook) {
        CVPASSWORDKEY key;
        DerivePasswordKey("", 0, &key);
        CVSTATUS s = UnlockWithKey(id, key);
        SecureZeroMemory(&key, sizeof key);
        return s;
    }
    PendingRequest *request = new (std::nothrow) PendingRequest();
    if (!request) return CVERR_NO_MEMORY;
    request->record.status = CVERR_WRONG_PASSWORD;
    request->record.kind = id.kind;
    RandomBytes(&request->record.requestMark, sizeof request->record.requestMark);
    CopyBounded(request->record.idPath, sizeof request->record.idPath, id.path);
    CopyBounded(request->record.ownerName, sizeof request->record.ownerName, id.owner);
    request->target = &id;
    {
        Guard g;
        g_pending.push_back(request);
    }
    hook(&request->record);
    {
        Guard g;
        for (size_t i = 0; i < g_pending.size(); i++)
            if (g_pending[i] == request) g_pending.erase(g_pending.begin() + (ptrdiff_t)i);
    }
    // The status left in the record decides; an answer never supplied does not unlock.
    CVSTATUS s = request->record.status;
    if (s == 0 && !(request->accepted && id.unlocked)) s = CVERR_WRONG_PASSWORD;
    SecureZeroMemory(request, sizeof *request);
    delete request;
    return s;
}

std::string ActiveIdentityAndKey() {
    Guard g;
    if (LoadActive()) return std::string();
    return Abbreviated(g_active.owner) + '\0' + g_active.publicKey;
}

std::string ActiveIdentityName() {
    // A server acts for the client it authenticated.
    if (const std::string *acting = ActingIdentity()) return *acting;
    Guard g;
    if (LoadActive()) return std::string();
    return Abbreviated(g_active.owner);
}

CVSTATUS ActiveSealingKey(BYTE key[32], std::string &owner) {
    return WithUnlockedActive([&](IdState &id) {
        memcpy(key, id.sealingKey, 32);
        owner = id.owner;
        return (CVSTATUS)0;
    });
}

CVSTATUS ActiveSign(const BYTE digest[32], std::string &signature, std::string &owner, std::string &publicKey) {
    return WithUnlockedActive([&](IdState &id) {
        owner = id.owner;
        publicKey = id.publicKey;
        return SignDigest(id.privateKey, digest, signature);
    });
}

CVAPI CVSTATUS SetPasswordPromptHook(WORD number, CVPROMPTHOOK hook, CVPROMPTHOOK *previous) {
    if (number != CV_HOOK_PASSWORD_PROMPT) return CVERR_INVALID_ARGUMENT;
    Guard g;
    if (previous) *previous = g_hook;
    g_hook = hook;
    return 0;
}

CVAPI CVSTATUS SupplyPassword(CVPROMPTRECORD *record, const char *password) {
    if (!record) return CVERR_INVALID_ARGUMENT;
    PendingRequest *request = nullptr;
    {
        Guard g;
        for (PendingRequest *p : g_pending)
            if (&p->record == record) request = p;
    }
    if (!request) return CVERR_PROMPT_BUSY;
    CVPASSWORDKEY key;
    CVSTATUS s = DerivePasswordKey(password ? password : "", CV_TEXT_TERMINATED, &key);
    if (s == 0) s = UnlockWithKey(*request->target, key);
    SecureZeroMemory(&key, sizeof key);
    request->accepted = s == 0;
    record->status = s;
    return s;
}

CVAPI CVSTATUS CreateIdContext(WORD mode, CVIDCONTEXT *context) {
    if (!context) return CVERR_INVALID_ARGUMENT;
    IdContext *c = new (std::nothrow) IdContext;
    if (!c) return CVERR_NO_MEMORY;
    c->mode = mode;
    *context = RegisterHandle(HANDLE_ID_CONTEXT, c);
    if (*context) return 0;
    delete c;
    return CVERR_NO_MEMORY;
}

CVAPI CVSTATUS OpenIdFile(const char *path, WORD mode, WORD flags, CVIDCONTEXT *context) {
    if (!context || !path || !*path) return CVERR_INVALID_ARGUMENT;
    if (CVSTATUS s = CheckPathCharacters(path)) return s;
    bool created = false;
    if (*context == 0) {
        if (CVSTATUS s = CreateIdContext(mode, context)) return s;
        created = true;
    }
    IdContext *c = ContextOf(*context);
    if (!c) return CVERR_INVALID_HANDLE;
    CVSTATUS s = LoadIdFile(ResolveFilePath(path), c->id);
    if (s == 0 && (flags & CV_IDOPEN_UNLOCK)) s = UnlockByPrompt(c->id);
    c->opened = s == 0;
    if (s && created) {
        FreeIdContext(*context);
        *context = 0;
    }
    return s;
}

CVAPI CVSTATUS IdContextItem(CVIDCONTEXT context, WORD item, void *buffer, WORD capacity) {
    if (context == 0) {
        if (item != CV_IDITEM_OWNER_NAME) return CVERR_BAD_ID_ITEM;
        Guard g;
        if (CVSTATUS s = LoadActive()) return s;
        return CopyWhole((char *)buffer, capacity, g_active.owner);
    }
    IdContext *c = ContextOf(context);
    if (!c) return CVERR_INVALID_HANDLE;
    if (item == CV_IDITEM_FILE_PATH) {
        if (!buffer) return CVERR_INVALID_ARGUMENT;
        c->recordedPath = TextArg((const char *)buffer, capacity ? capacity : CV_TEXT_TERMINATED);
        return 0;
    }
    if (!c->opened) return CVERR_NOT_AN_ID_FILE;
    switch (item) {
    case CV_IDITEM_OWNER_NAME:
        return CopyWhole((char *)buffer, capacity, c->id.owner);
    case CV_IDITEM_ISSUER:
        return CopyWhole((char *)buffer, capacity, c->id.issuer);
    case CV_IDITEM_KIND:
        if (!buffer || capacity < sizeof(WORD)) return CVERR_BUFFER_TOO_SMALL;
        memcpy(buffer, &c->id.kind, sizeof(WORD));
        return 0;
    case CV_IDITEM_EXPIRY:
        if (!buffer || capacity < sizeof(CVTIMEDATE)) return CVERR_BUFFER_TOO_SMALL;
        memcpy(buffer, &c->id.expiry, sizeof(CVTIMEDATE));
        return 0;
    case CV_IDITEM_READ:
        return UnlockByPrompt(c->id);
    case CV_IDITEM_MAKE_ACTIVE: {
        DWORD value = 1;
        if (buffer && capacity >= sizeof(DWORD)) memcpy(&value, buffer, sizeof value);
        if (value != 1) return CVERR_INVALID_ARGUMENT;
        if (CVSTATUS s = UnlockByPrompt(c->id)) return s;
        Guard g;
        WipeId(g_active);
        g_active = c->id;
        g_activeIsOverride = true;
        g_activeFilePath = c->recordedPath.empty() ? c->id.path : c->recordedPath;
        return 0;
    }
    default:
        return CVERR_BAD_ID_ITEM;
    }
}

CVAPI void FreeIdContext(CVIDCONTEXT context) {
    IdContext *c = (IdContext *)ReleaseHandle(HANDLE_ID_CONTEXT, context);
    if (!c) return;
    WipeId(c->id);
    delete c;
}

CVAPI CVSTATUS RefreshActiveIdentity(void) {
    Guard g;
    CVSTATUS s = LoadActive();
    return s == CVERR_NO_IDENTITY ? 0 : s;
}

CVAPI void ForgetActiveIdentity(void) {
    Guard g;
    WipeId(g_active);
    g_active.path.clear();
    g_activeIsOverride = false;
    g_activeFilePath.clear();
}

CVAPI CVSTATUS QueryClientInfo(WORD item, void *buffer, WORD capacity) {
    if (item == CV_CLIENT_ID_FILE) {
        Guard g;
        if (CVSTATUS s = LoadActive()) return s;
        return CopyWhole((char *)buffer, capacity, g_activeIsOverride ? g_activeFilePath : g_active.path);
    }
    if (item == CV_CLIENT_UNLOCK) return WithUnlockedActive([](IdState &) { return (CVSTATUS)0; });
    return CVERR_BAD_ID_ITEM;
}

CVAPI DWORD QueryClientSetting(WORD setting) {
    if (setting != CV_SETTING_NORTH_AMERICAN) return 0;
    char text[16];
    if (ReadIniText("NorthAmerican", text, sizeof text) == 0) return 1;
    return ReadIniNumber("NorthAmerican") ? 1 : 0;
}

CVAPI CVSTATUS GetIdKeyFingerprint(CVIDCONTEXT context, char *out, WORD capacity) {
    std::string key;
    if (context == 0) {
        Guard g;
        if (CVSTATUS s = LoadActive()) return s;
        key = g_active.publicKey;
    } else {
        IdContext *c = ContextOf(context);
        if (!c) return CVERR_INVALID_HANDLE;
        if (!c->opened) return CVERR_NOT_AN_ID_FILE;
        key = c->id.publicKey;
    }
    BYTE digest[32];
    if (CVSTATUS s = Sha256(key.data(), (DWORD)key.size(), digest)) return s;
    if (!out || capacity < 65) return CVERR_BUFFER_TOO_SMALL;
    for (int i = 0; i < 32; i++) snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return 0;
}

CVAPI CVSTATUS DigestPassword(const char *password, WORD length, BYTE *digest16) {
    if (!digest16) return CVERR_INVALID_ARGUMENT;
    std::string hex = IniText("PasswordDigestKey");
    BYTE key[32];
    if (hex.size() != 64) return CVERR_NO_DIGEST_KEY;
    for (int i = 0; i < 32; i++) {
        unsigned v;
        if (sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return CVERR_NO_DIGEST_KEY;
        key[i] = (BYTE)v;
    }
    std::string text = TextArg(password ? password : "", length);
    CVSTATUS s = Pbkdf2(text.data(), (DWORD)text.size(), key, sizeof key, 10000, digest16, 16);
    WipeString(text);
    SecureZeroMemory(key, sizeof key);
    return s;
}
