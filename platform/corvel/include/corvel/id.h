/* Corvel client library, identities and certifiers.
 *
 * An ID file holds its owner's hierarchical name, its kind, the issuer, the
 * expiry, alternate name languages (certifiers), a public signing key, and
 * key material sealed with a key derived from the ID's password (PBKDF2 with
 * SHA-256, a salt and an iteration count of the file's own, then AES-GCM,
 * which also authenticates the clear header). The password is never stored.
 *
 * The identity in use is "KeyFileName" of corvel.ini unless a context was
 * made active (IdContextItem CV_IDITEM_MAKE_ACTIVE) for this client. When the
 * library needs an ID's password it calls the password prompt hook with a
 * CVPROMPTRECORD; the hook answers with SupplyPassword. Without a hook the
 * empty password is tried. An unlocked identity in use stays unlocked for
 * the life of the client. */
#ifndef CORVEL_ID_H
#define CORVEL_ID_H

#include "corvel/core.h"
#include "corvel/dates.h"

typedef DWORD CVIDCONTEXT;   /* an ID context; 0 = the identity in use where accepted */
typedef DWORD CVCERTCONTEXT; /* a certifier context; 0 = none */

enum {
    CVERR_NOT_AN_ID_FILE = 0x0430,  /* the file is no ID file, or it is damaged */
    CVERR_ID_LOCKED = 0x0431,       /* the ID's keys are needed but it is not unlocked */
    CVERR_NO_IDENTITY = 0x0432,     /* no identity in use ("KeyFileName" not set) */
    CVERR_NOT_A_CERTIFIER = 0x0433, /* the ID is not a certifier */
    CVERR_ID_EXPIRED = 0x0434,      /* the ID has expired */
    CVERR_BAD_ID_ITEM = 0x0435,     /* unknown ID context item */
    CVERR_NO_CA_CERTIFIER = 0x0436, /* the server holds no certifier of this name for the CA process */
    CVERR_NO_DIGEST_KEY = 0x0437,   /* corvel.ini has no valid "PasswordDigestKey" */
    CVERR_CRYPTO = 0x0438,          /* a cryptographic operation failed */
    CVERR_PROMPT_BUSY = 0x0439,     /* the record is not a pending password request */
    CVERR_ID_ITERATIONS = 0x043A,   /* key derivation count below the floor or above the cap */
    CVERR_ID_PASSWORD_TOO_SHORT = 0x043B /* an ID password shorter than the organisation allows */
};

/* Kinds of ID. */
#define CV_ID_CERTIFIER 1
#define CV_ID_SERVER 2
#define CV_ID_PERSON 3

/* The password prompt record handed to the hook: the hook (through
 * SupplyPassword) leaves the answer's status in `status`; `ownerName` holds
 * the owner of the ID whose password is asked for. */
typedef struct CVPROMPTRECORD {
    WORD status;          /* 0: password accepted */
    WORD kind;            /* CV_ID_* of the ID */
    DWORD requestMark;    /* the library's; marks a pending request */
    char idPath[MAX_PATH];/* the ID file, when it has one */
    BYTE reserved[4];
    char ownerName[257];  /* from byte 272; client character set, may be empty */
    BYTE reserved2[3];
} CVPROMPTRECORD;

#define CV_HOOK_PASSWORD_PROMPT 9
typedef CVSTATUS (*CVPROMPTHOOK)(CVPROMPTRECORD *record);

/* Installs hook `number` (only CV_HOOK_PASSWORD_PROMPT); previous (may be
 * NULL) receives the one it replaces. hook NULL removes it. */
CVAPI CVSTATUS SetPasswordPromptHook(WORD number, CVPROMPTHOOK hook, CVPROMPTHOOK *previous);
/* Tries password on the ID of a pending request: record->status becomes 0
 * or 6408 (wrong password), which is also returned. */
CVAPI CVSTATUS SupplyPassword(CVPROMPTRECORD *record, const char *password);

/* A password turned into key material (SHA-256 based) so that it need not be
 * held or passed on as text. */
typedef struct CVPASSWORDKEY {
    BYTE bytes[32];
} CVPASSWORDKEY;
CVAPI CVSTATUS DerivePasswordKey(const char *password, WORD length, CVPASSWORDKEY *key);
/* The 16-byte internet password digest: PBKDF2-SHA256 of the password with
 * the organisation's key "PasswordDigestKey" (corvel.ini) as salt. */
CVAPI CVSTATUS DigestPassword(const char *password, WORD length, BYTE *digest16);

/* ---- ID contexts ---------------------------------------------------------- */

/* Open flags. */
#define CV_IDOPEN_HEADER 0x0008 /* the clear part only (no password) */
#define CV_IDOPEN_UNLOCK 0x0020 /* also unlock it now (password through the hook) */

/* Context items of IdContextItem. */
#define CV_IDITEM_MAKE_ACTIVE 20 /* in: DWORD 1 = make the (unlocked) context the identity in use */
#define CV_IDITEM_OWNER_NAME 32  /* out: canonical owner name (context 0: the identity in use) */
#define CV_IDITEM_READ 34        /* unlock the ID (password through the hook) */
#define CV_IDITEM_KIND 35        /* out: WORD CV_ID_* */
#define CV_IDITEM_EXPIRY 36      /* out: CVTIMEDATE */
#define CV_IDITEM_ISSUER 37      /* out: canonical issuer name */
#define CV_IDITEM_FILE_PATH 49   /* in: text, the path to remember for the context */

CVAPI CVSTATUS CreateIdContext(WORD mode, CVIDCONTEXT *context);
/* Opens an ID file into *context, creating one when *context is 0. Modes
 * are accepted as the callers pass them (2, 5, 9, 10); flags as above.
 * 259 missing file, CVERR_NOT_AN_ID_FILE, 6408 wrong password. */
CVAPI CVSTATUS OpenIdFile(const char *path, WORD mode, WORD flags, CVIDCONTEXT *context);
/* See CV_IDITEM_*; buffer/capacity by item. */
CVAPI CVSTATUS IdContextItem(CVIDCONTEXT context, WORD item, void *buffer, WORD capacity);
CVAPI void FreeIdContext(CVIDCONTEXT context);
/* Re-reads the identity in use from "KeyFileName" unless a context was made
 * active; drops the unlocked keys of an identity no longer in use. */
CVAPI CVSTATUS RefreshActiveIdentity(void);
/* Drops the identity in use and its unlocked keys, including one made
 * active by a context ("KeyFileName" is read afresh on next use). */
CVAPI void ForgetActiveIdentity(void);

/* Client information items of QueryClientInfo. */
#define CV_CLIENT_ID_FILE 5  /* out: path of the ID file in use */
#define CV_CLIENT_UNLOCK 7   /* no buffer: unlock the identity in use (password through the hook) */
CVAPI CVSTATUS QueryClientInfo(WORD item, void *buffer, WORD capacity);
/* Client setting 12: 1 for the North American security type
 * ("NorthAmerican" in corvel.ini, default 1), else 0. Unknown settings: 0. */
#define CV_SETTING_NORTH_AMERICAN 12
CVAPI DWORD QueryClientSetting(WORD setting);

/* ---- Writing ID files (used by the organisation builder and registration) */

typedef struct CVIDCREATE {
    const char *path;       /* file to write (an existing one is replaced) */
    WORD kind;              /* CV_ID_* */
    const char *ownerName;  /* canonical */
    const char *issuerName; /* canonical; NULL or "" for a self-issued certifier */
    const char *password;   /* may be empty, never NULL */
    CVTIMEDATE expiry;      /* zero: ten years from now */
    const char *languages;  /* certifiers: alternate languages, zero-terminated each, ended by an empty one; may be NULL */
    DWORD iterations;       /* 0: the library's default (CV_ID_DEFAULT_ITERATIONS, or the floor when higher) */
} CVIDCREATE;
/* The key derivation count of an ID lies between the floor, "IdMinimumIterations"
 * of corvel.ini (CV_ID_DEFAULT_FLOOR when unset, never below
 * CV_ID_LEAST_ITERATIONS), and CV_ID_MOST_ITERATIONS; CreateIdFile refuses
 * other counts with CVERR_ID_ITERATIONS. A file with more is no ID file
 * (CVERR_NOT_AN_ID_FILE), so a damaged count cannot stall an unlock. */
#define CV_ID_DEFAULT_ITERATIONS 50000
#define CV_ID_DEFAULT_FLOOR 10000
#define CV_ID_LEAST_ITERATIONS 1000
#define CV_ID_MOST_ITERATIONS 500000
CVAPI CVSTATUS CreateIdFile(const CVIDCREATE *options);
/* The ID's public signing key as 64 hex digits of its SHA-256 fingerprint
 * (no password needed); out at least 65 bytes. */
CVAPI CVSTATUS GetIdKeyFingerprint(CVIDCONTEXT context, char *out, WORD capacity);

/* ---- Certifiers -------------------------------------------------------------- */

/* Certifier property word. */
#define CV_CERT_HIERARCHICAL 0x0001   /* issues hierarchical names */
#define CV_CERT_LANGUAGES 0x0002      /* has alternate name languages */
#define CV_CERT_CA_PROCESS 0x0004     /* held by a server for the CA process */

/* Opens and unlocks a certifier ID (with key, or through the prompt hook
 * when key is NULL) and checks that the certification log opens. name
 * receives the certifier's canonical name (256 bytes). expiration is the
 * default expiry of the certificates it will issue. */
CVAPI CVSTATUS GetCertifierContext(const char *idPath, const CVPASSWORDKEY *key, const char *certLogPath,
                                   const CVTIMEDATE *expiration, char *name, CVCERTCONTEXT *context,
                                   DWORD *properties);
/* A certifier that the server (serverPath: "" or a server name) holds for
 * the CA process: a "$Certifiers" document of that name with "CAProcess" "1". */
CVAPI CVSTATUS GetCaCertifierContext(const char *certifierName, const char *serverPath, CVCERTCONTEXT *context);
CVAPI CVSTATUS ReleaseCertifierContext(CVCERTCONTEXT context);
/* The index-th (from 0) alternate language; CVERR_NO_MORE_ENTRIES past the end. */
CVAPI CVSTATUS GetCertifierLanguage(CVCERTCONTEXT context, WORD index, char *out, WORD capacity);
/* Name, kind and properties of a context (for registration). */
CVAPI CVSTATUS GetCertifierName(CVCERTCONTEXT context, char *out, WORD capacity);

#endif
