/* Corvel client library, user registration, registration profiles,
 * internet addresses and administration requests.
 *
 * A registration writes, on the registration server: the person document in
 * the directory "names.vdb", the user's ID file (to a path and/or into the
 * person document), an entry in the certification log "certlog.vdb", the
 * user's membership in the groups given, and the mail file (from the mail
 * template on the mail server, now or through an administration request in
 * "admin4.vdb" that "corvel adminp" carries out).
 *
 * No half-registered user: the names are checked and taken in one write
 * transaction together with a record of what the registration will make, so
 * that of two registrations of one person in any processes one gets
 * CVERR_USER_EXISTS. The person document is written last, in one transaction
 * with the removal of that record: a reader finds the person whole or not at
 * all. When the ID, the certification log entry or the person document
 * fails, everything made is taken back (CVERR_REGISTRATION_ROLLED_BACK);
 * what cannot be is named in the error detail (CVERR_REGISTRATION_INCOMPLETE)
 * and taken back at a later open. A registration whose process ended is
 * taken back the next time the library opens that directory, so a retry
 * registers the person. Group membership and the mail file failing leaves
 * the user registered and returns CVERR_PARTIAL_REGISTRATION (0x2005) with an
 * error detail. Only files a registration made are ever removed by it.
 *
 * No password is written anywhere in the clear: the ID file is sealed with
 * the user's password, the internet password is stored as its digest text
 * "(" + 32 lowercase hex digits + ")". */
#ifndef CORVEL_REGISTRATION_H
#define CORVEL_REGISTRATION_H

#include "corvel/core.h"

/* The handle types of db.h and id.h (repeated so that this header stands alone). */
typedef DWORD CVDBHANDLE;
typedef DWORD CVNOTEHANDLE;
typedef DWORD CVCERTCONTEXT;

enum {
    CVERR_USER_EXISTS = 0x0450,            /* a person of this hierarchical name is registered */
    CVERR_SHORT_NAME_IN_USE = 0x0451,      /* another person has this short name */
    CVERR_BAD_NAME_CHARACTERS = 0x0452,    /* a name part holds a character a hierarchical name cannot hold */
    CVERR_NO_LAST_NAME = 0x0453,           /* a person needs a last name */
    CVERR_NO_MAIL_TEMPLATE = 0x0454,       /* the mail file template does not exist */
    CVERR_REGISTRATION_ROLLED_BACK = 0x0455, /* a step failed; nothing of the user was kept */
    CVERR_REGISTRATION_INCOMPLETE = 0x0456,  /* a step failed and could not be taken back (see the detail) */
    CVERR_NO_CERTIFIER = 0x0457,           /* no usable certifier context */
    CVERR_NAME_TOO_LONG = 0x0458,          /* the hierarchical name exceeds 255 bytes */
    CVERR_NO_PROFILE = 0x0459,             /* the registration profile does not exist */
    CVERR_UNKNOWN_LANGUAGE = 0x045A        /* the text names no language the client knows */
};

/* Size of the error detail buffer of the registration calls. */
#define CV_ERROR_DETAIL_SIZE 256

/* Registration option bits (the caller's registration option word). */
#define CV_REG_ID_STORED 0x0001         /* an ID is stored somewhere (0x0040 or 0x0200) */
#define CV_REG_NORTH_AMERICAN 0x0002    /* security type; kept for the caller */
#define CV_REG_MAIL_FILE_NOW 0x0004     /* create the mail file now */
#define CV_REG_ID_IN_FILE 0x0040        /* write the ID file to idFilePath */
#define CV_REG_ID_IN_DIRECTORY 0x0200   /* store the ID in the person document ("UserID") */
#define CV_REG_MAIL_FILE_LATER 0x0800   /* file an administration request to create it */
#define CV_REG_INTERNET_PASSWORD 0x1000 /* set the internet password */
#define CV_REG_MAIL_SERVER_LOCAL 0x8000 /* the mail server is the local server (informative) */

/* Mail/ID option bits. */
#define CV_MAILID_FULL_TEXT_INDEX 0x0001 /* the mail file gets the full-text index flag */
#define CV_MAILID_EXTENDED_DATA 0x0004   /* the extended data record is given */

/* Mail system codes ("MailSystem" of the person document). */
#define CV_MAIL_CORVEL 0
#define CV_MAIL_OTHER 2
#define CV_MAIL_INTERNET 4
#define CV_MAIL_POP 5
#define CV_MAIL_IMAP 6
#define CV_MAIL_NONE 99

/* Texts are in the client character set; NULL and "" both mean "none". */
typedef struct CVREGPERSON {
    const char *lastName;
    const char *firstName;
    const char *middleName;
    const char *orgUnit;          /* placed under the certifier: CN=.../OU=<orgUnit>/<certifier> */
    const char *shortName;        /* the account name */
    const char *alternateName;
    const char *alternateOrgUnit;
    const char *alternateLanguage; /* in the client's form (ConvertLanguageName) */
    const char *internetAddress;   /* RegisterUserByPolicy only; RegisterNewUser takes its own argument */
    const char *password;          /* RegisterUserByPolicy only */
} CVREGPERSON;

typedef struct CVREGMAIL {
    WORD mailSystem;               /* CV_MAIL_* */
    DWORD quotaBytes;              /* 0 = none */
    DWORD warningBytes;            /* 0 = none */
    const char *mailServer;        /* "" = the local server */
    const char *mailFilePath;      /* relative to the mail server's data directory */
    const char *forwardingAddress;
} CVREGMAIL;

typedef struct CVREGEXTENDED {
    CVHANDLE fullNameList;         /* text list of further full names; 0 = none */
    const char *internetPassword;  /* stored as its digest text */
    const char *networkAccountName;/* "NetUserName" */
} CVREGEXTENDED;

/* Called with a text at each step of a registration (at most ten). */
typedef void (*CVPROGRESSPROC)(const char *text);

/* Classic registration. version: 4. registrationServer: "" = local.
 * A registration server or mail server that is another server does its
 * part (names, certification log, groups, person; the mail file) for the
 * authenticated caller; the ID is made, and its file written, here, and no
 * password crosses (the internet password goes as its digest). If that
 * server goes before it answers the person's write and cannot be asked
 * again, the status is its network status and the detail says where the
 * new ID and the mail file were kept.
 * groupList: a text list of group names (each must exist; none is created),
 * or 0. errorDetail: CV_ERROR_DETAIL_SIZE bytes, emptied first, filled with
 * a readable detail whenever the status is not 0. extended may be NULL.
 * Returns 0, CVERR_PARTIAL_REGISTRATION, or a status that says nothing of
 * the user was kept (see the top of this header). */
CVAPI CVSTATUS RegisterNewUser(CVCERTCONTEXT certifier, WORD version, const char *registrationServer,
                               const CVREGPERSON *person, const CVREGMAIL *mail, const char *password,
                               CVHANDLE groupList, const char *idFilePath, const char *internetAddress,
                               const char *profileName, WORD registrationOptions, DWORD mailIdOptions,
                               CVPROGRESSPROC progress, char *errorDetail, const CVREGEXTENDED *extended);

/* Registration by policy: the registration settings of policyName, or else
 * of the organisational policy that applies to the certifier, decide mail
 * server, mail template, ID storage and internet domain. version: 8. On
 * success *person (may be NULL) receives the person document, open for the
 * caller to complete, update and close; it is 0 when the caller did not ask. */
CVAPI CVSTATUS RegisterUserByPolicy(CVCERTCONTEXT certifier, const char *certifierName, const char *policyName,
                                    const char *registrationServer, const CVREGPERSON *data, WORD version,
                                    CVPROGRESSPROC progress, CVNOTEHANDLE *person);

/* Nonzero when path is on a removable drive (A: or B:) that has no
 * diskette in it (or is not ready), so the caller must ask for one. */
CVAPI WORD CheckIdDiskette(const char *path);

/* Turns a language text ("German", "de", "de_ch", "German (Switzerland)")
 * into the client's form: a language tag, the language in lowercase and the
 * region in capitals ("de-CH"), at most 31 characters. CVERR_UNKNOWN_LANGUAGE
 * for a text that names no language (out is then empty). */
CVAPI CVSTATUS ConvertLanguageName(const char *language, char *out, WORD capacity);

/* The registration profiles on a server ("" = local): *noteIds receives a
 * movable block of a DWORD count followed by the note identifiers, *directory
 * the open directory (the caller closes it and frees the block). An empty
 * directory gives count 0. */
CVAPI CVSTATUS FindRegistrationProfiles(const char *server, CVHANDLE *noteIds, CVDBHANDLE *directory);

/* "InternetDomain" of corvel.ini, else the organisation of the identity in
 * use in lowercase + ".com". */
CVAPI CVSTATUS GetDefaultInternetDomain(char *out, WORD capacity);

/* ---- Internet addresses ---------------------------------------------------
 * A name record of CV_ADDRESS_SLOTS (text, length) slots: slot 1 last name,
 * slot 2 first name, slot 3 middle name, slot 12 the domain; the others are
 * kept empty. The format options give the format index and the separator.
 *
 * Formats 0-8: FirstName LastName, FirstName MI LastName, FI LastName,
 * FI MI LastName, LastName FirstName, LastName FirstName MI, LastName FI,
 * LastName FI MI, FirstName LI (MI, FI, LI: the first letter of the middle,
 * first, last name as the address holds it). Empty components are left out
 * with their separator.
 *
 * Rules: the separator goes between components (none when it is empty);
 * the address is ASCII: letters keep their case, a letter with diacritics
 * becomes its base letter ("Żółć" gives "Zolc"), a Latin letter without one
 * its usual spelling ("Ł" "L", "Ø" "O", "ß" "ss", "Æ" "AE", "Þ" "TH"), and
 * letters of other scripts are left out; besides letters and digits only
 * ! # $ % & ' * + - / = ? ^ _ ` { | } ~ and "." stay; blanks and everything
 * else are dropped; a point is never first, last, or next to another point. "@" and the domain follow when a domain is given
 * (the domain loses a leading "@"). An empty local part gives an empty
 * address. *capacity is in: the buffer size, out: the length written. */
#define CV_ADDRESS_SLOTS 13
#define CV_ADDRESS_LAST 1
#define CV_ADDRESS_FIRST 2
#define CV_ADDRESS_MIDDLE 3
#define CV_ADDRESS_DOMAIN 12
typedef struct CVADDRESSPART {
    const char *text;
    WORD length;
} CVADDRESSPART;
typedef struct CVADDRESSFORMAT {
    WORD formatIndex;
    const char *separator;
    WORD separatorLength;
} CVADDRESSFORMAT;
CVAPI CVSTATUS FormatInternetAddress(const CVADDRESSPART *names, const CVADDRESSFORMAT *format, DWORD reserved,
                                     char *out, WORD *capacity);

/* ---- Administration requests ---------------------------------------------
 * A request is a document in "admin4.vdb": "Form" "AdminRequest",
 * "ProxyAction" (the action number as text), "ProxyNameList", further Proxy*
 * items, signed by the identity in use. "corvel adminp" carries out the
 * requests whose signature verifies and whose signer may edit the directory
 * (and delete from it, for deletions), each signed identity
 * (CV_SIGNED_ID_ITEM) once: it keeps every identity it carried out or
 * refused in "adminp.vdb" and refuses copies. A request is also refused
 * when an item the process reads is not signed, or when its database path
 * is not a ".vdb" inside the data directory other than the server's own
 * databases. Refused requests are marked ("ProxyStatus" "Refused",
 * "ProxyError"). */
#define CV_ADMINP_DELETE_USER "17"
#define CV_ADMINP_CREATE_MAIL_FILE "24"

/* Fills a new request from the document it concerns: "ProxyOriginatingAuthor"
 * (the identity in use), "ProxyOriginatingTimeDate" and "ProxySourceNoteID".
 * flags: 0. source may be 0. */
CVAPI CVSTATUS PrepareRequestFromDocument(CVDBHANDLE requestDb, CVNOTEHANDLE request, WORD flags,
                                          CVNOTEHANDLE source);

/* Processes the pending requests of the server's "admin4.vdb" ("" = local)
 * as the identity in use. The counts (each may be NULL) receive the requests
 * done, refused and failed. */
CVAPI CVSTATUS ProcessAdminRequests(const char *server, DWORD *done, DWORD *refused, DWORD *failed);

/* ---- Consistency of a data directory -------------------------------------- */

/* Receives one readable sentence per problem found. */
typedef void (*CVCHECKREPORT)(const char *problem, void *argument);
/* Checks the data directory at the full path given, reading only: persons
 * without a certification log entry, or without the mail file they should
 * have (made, or requested), ID files of persons not in the directory,
 * temporary files left behind, full or short names held by more than one
 * person, and registrations left unfinished. *problems receives the count.
 * A status when the directory cannot be read at all. */
CVAPI CVSTATUS CheckDataDirectory(const char *dataDirectory, CVCHECKREPORT report, void *argument, DWORD *problems);

#endif
