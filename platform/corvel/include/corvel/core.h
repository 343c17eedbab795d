/* Corvel client library, core family: lifetime, threads, movable memory,
 * texts in the client character set (UTF-8), client settings (corvel.ini),
 * status texts and the packed command helpers of ncorvelws.dll.
 *
 * Every text and path passed to or from the library is in the client
 * character set; capacities are bytes and include the terminator, and a
 * result is never cut inside a character. */
#ifndef CORVEL_CORE_H
#define CORVEL_CORE_H

#include <windows.h>

#ifdef __cplusplus
#define CORVEL_EXTERN_C extern "C"
#else
#define CORVEL_EXTERN_C
#endif

#if defined(CORVEL_BUILDING_LIBRARY)
#define CVAPI CORVEL_EXTERN_C __declspec(dllexport)
#else
#define CVAPI CORVEL_EXTERN_C __declspec(dllimport)
#endif
#if defined(CORVEL_BUILDING_WS)
#define CVWSAPI CORVEL_EXTERN_C __declspec(dllexport)
#else
#define CVWSAPI CORVEL_EXTERN_C __declspec(dllimport)
#endif

/* A status: 0 = success. The library may set the two high bits; only the
 * low 14 bits select the text (mask with CV_STATUS_MASK). */
typedef WORD CVSTATUS;
/* A movable memory block; 0 = none. */
typedef DWORD CVHANDLE;

#define CV_STATUS_MASK 0x3FFF

/* Status numbers that callers rely on. Every status has a text
 * (LoadMessageText with no module). */
enum {
    CVERR_NOERROR = 0,
    CVERR_FILE_NOT_FOUND = 259,       /* file does not exist */
    CVERR_NO_MEMORY = 0x0107,         /* memory could not be allocated */
    CVERR_INVALID_ARGUMENT = 0x0108,  /* a null or malformed argument */
    CVERR_BUFFER_TOO_SMALL = 0x0109,  /* the result does not fit the caller's buffer */
    CVERR_NOT_INITIALIZED = 0x010A,   /* InitializeClient has not succeeded */
    CVERR_NO_SETTINGS = 0x010B,       /* corvel.ini does not exist */
    CVERR_INI_WRITE = 0x010C,         /* corvel.ini could not be written */
    CVERR_THREAD = 0x010D,            /* a thread could not be started */
    CVERR_INI_UNREADABLE = 0x010E,    /* corvel.ini exists but cannot be read */
    CVERR_INI_EMPTY = 0x010F,         /* corvel.ini holds no settings at all */
    CVERR_INI_NO_SECTION = 0x0110,    /* corvel.ini has no [Corvel] section */
    CVERR_INI_NO_DIRECTORY = 0x0111,  /* corvel.ini names no data directory (Directory=) */
    CVERR_INI_PATH_TOO_LONG = 0x0112, /* the path of corvel.ini or of its data directory is too long */
    CVERR_INI_DIRECTORY_MISSING = 0x0113,    /* Directory= names no existing folder */
    CVERR_INI_DIRECTORY_NOT_FOLDER = 0x0114, /* Directory= names a file */
    CVERR_INI_KEY_FILE_MISSING = 0x0115,     /* KeyFileName= names no existing file */
    CVERR_INI_KEY_FILE_BAD = 0x0116,         /* KeyFileName= names no usable ID file */
    CVERR_NO_POLICY_SETTINGS = 549,   /* no policy settings apply (not an error to report) */
    CVERR_NO_ACCESS = 582,            /* no access to the database */
    CVERR_NO_WRITE_ACCESS = 587,      /* not allowed to write to the database */
    CVERR_NO_DELETE_ACCESS = 6424,    /* not allowed to delete from the database */
    CVERR_WRONG_PASSWORD = 6408,      /* the password is wrong */
    CVERR_SERVER_NOT_RESPONDING = 6452,
    CVERR_NETWORK = 6453,
    CVERR_NOT_A_DATABASE = 5975,
    CVERR_PARTIAL_REGISTRATION = 0x2005, /* user registered, but part of the work failed */
    CVERR_NT_PASSWORD_TOO_SHORT = 8234,
    CVERR_NT_ACCESS_DENIED = 8235,
    CVERR_NT_NO_PDC = 8236,
    CVERR_NT_NO_SUCH_USER = 8238,
    CVERR_NT_OTHER = 8239,
    CVTEXT_ADMIN_REQUEST_COMMENT = 33366 /* text: comment of an administration request */
};

/* ---- Lifetime ---------------------------------------------------------- */

/* Counted: each successful call is balanced by one TerminateClient (extra
 * calls do nothing). Fails, and is not counted, with a status that says
 * what is wrong with corvel.ini: CVERR_NO_SETTINGS (missing),
 * CVERR_INI_UNREADABLE, CVERR_INI_EMPTY, CVERR_INI_NO_SECTION,
 * CVERR_INI_NO_DIRECTORY, CVERR_INI_PATH_TOO_LONG,
 * CVERR_INI_DIRECTORY_MISSING or CVERR_INI_DIRECTORY_NOT_FOLDER. corvel.ini
 * is the file CORVEL_INI names, else the one beside ncorvel.dll. */
CVAPI CVSTATUS InitializeClient(void);
CVAPI void TerminateClient(void);

/* Looks for a language resource file for the module at modulePath (option 1,
 * the only one: by the corvel.ini variable Language, e.g. "de"): the file
 * <module folder>\<Language>\<module file name>.mui. Writes its path into out
 * and returns 0 when that file exists (whether it is a loadable library is
 * for the caller to find out); CVERR_FILE_NOT_FOUND when no language is set
 * or there is no such file; CVERR_BUFFER_TOO_SMALL when the path does not
 * fit (out is then empty). */
CVAPI CVSTATUS FindLanguageResourceModule(const char *modulePath, char *out, WORD capacity, WORD options);

typedef DWORD (__stdcall *CVTHREADPROC)(void *argument);
/* Starts routine on a new thread whose stack reserves stackSize bytes (0: the
 * default). flags is reserved (0). CVERR_THREAD when no thread starts. */
CVAPI CVSTATUS StartThread(CVTHREADPROC routine, DWORD stackSize, void *argument, DWORD flags);

/* ---- Movable memory ---------------------------------------------------- */

/* Allocates size bytes, zero-filled, of the given type (0x2003 for the
 * extension's records). *handle is 0 on failure (CVERR_NO_MEMORY). Handles
 * are never 0; a freed handle is refused by every call below (no crash).
 * All memory calls may come from any thread. */
CVAPI CVSTATUS AllocMemory(WORD type, DWORD size, CVHANDLE *handle);
/* Returns the block's address, valid until the matching UnlockMemory;
 * locks nest. NULL for a bad handle. */
CVAPI void *LockMemory(CVHANDLE handle);
/* FALSE for a bad handle or a block that is not locked. */
CVAPI BOOL UnlockMemory(CVHANDLE handle);
/* Frees the block, locked or not; a bad handle is ignored. */
CVAPI void FreeMemory(CVHANDLE handle);
/* The size asked for; 0 for a bad handle. */
CVAPI DWORD MemorySize(CVHANDLE handle);
/* Test setting: the n-th allocation from now fails, once (1 = the next one);
 * 0 turns it off. Each InitializeClient that finds the environment variable
 * CORVEL_FAIL_ALLOCATION set starts the count anew with its value. */
CVAPI void SetAllocationFailure(DWORD n);

/* ---- Texts --------------------------------------------------------------- */

/* Loads text number from the string table of module, or the library's own
 * texts (one for every status, and CVTEXT_ADMIN_REQUEST_COMMENT) when module
 * is NULL, into buffer (always terminated). A number without a text that
 * carries the two high flag bits loads the text of its low 14 bits. Returns
 * the length; 0 (and an empty buffer) when there is no text. */
CVAPI WORD LoadMessageText(HMODULE module, WORD number, char *buffer, WORD capacity);
/* The segment-th (from 1) "|"-separated part of a text loaded as by
 * LoadMessageText; reserved is 0. Returns its length, 0 when there is none. */
CVAPI WORD LoadStringSegment(HMODULE module, WORD number, WORD segment, WORD reserved, char *out, WORD capacity);

#define CV_TEXT_TERMINATED 0xFFFF
/* Client set (UTF-8) to the Windows ANSI code page, and back. sourceLength
 * may be CV_TEXT_TERMINATED; a zero byte within it ends the source early.
 * The output is always terminated within capacity and holds whole
 * characters only; a character the code page lacks becomes "?". Returns the
 * length written without terminator (0 and nothing written for capacity 0). */
CVAPI WORD ConvertToNativeText(const char *source, WORD sourceLength, char *dest, WORD capacity);
CVAPI WORD ConvertFromNativeText(const char *source, WORD sourceLength, char *dest, WORD capacity);

typedef const void *CVCHARSET;
CVAPI CVCHARSET GetClientCharSet(void);
/* Number of bytes of the one character at text (at most remaining, 0 when
 * nothing remains); a byte that starts no well-formed character counts 1. */
CVAPI WORD NextCharacter(CVCHARSET charSet, const char *text, WORD remaining);

/* 0 when equal, else <0 or >0 as for ordering (by code point); ignoreCase
 * compares without regard to case in every script. NULL reads as "". */
CVAPI int CompareNames(const char *a, const char *b, BOOL ignoreCase);
#define CV_COMPARE_IGNORE_CASE 0x0001
#define CV_COMPARE_IGNORE_ACCENT 0x0002
/* 0 when equal (options CV_COMPARE_*; ignoring accents, a precomposed letter
 * equals its base letter), else <0 or >0 as for ordering. Lengths may be
 * CV_TEXT_TERMINATED. */
CVAPI int CompareText(const char *a, WORD aLength, const char *b, WORD bLength, WORD options);
/* Canonical hierarchical name ("CN=Anna Berg/OU=Sales/O=Acme/C=DE") to its
 * abbreviated form ("Anna Berg/Sales/Acme/DE"): the labels CN, OU, O and C
 * go, any other label stays ("G=Anna"). A name not wholly canonical (already
 * abbreviated, flat) is copied. name and out may be the same buffer. flags
 * and templateName are reserved (0, ""). CVERR_BUFFER_TOO_SMALL when the
 * result was cut to fit. outLength may be NULL. */
CVAPI CVSTATUS AbbreviateName(DWORD flags, const char *templateName, const char *name, char *out, WORD capacity, WORD *outLength);
/* From the system's cryptographic random number generator. */
CVAPI DWORD RandomNumber(void);

/* ---- Client settings (corvel.ini) ---------------------------------------- */

/* corvel.ini is read anew on every call, so changes to it show at once; the
 * variables live in its section [Corvel] (names without regard to case, the
 * first entry counts). None of these calls needs InitializeClient except
 * GetDataDirectory. */

/* Reads variable name (blanks around it and one pair of enclosing quotes
 * removed); returns its length, 0 when absent or empty. */
CVAPI WORD ReadIniText(const char *name, char *out, WORD capacity);
/* Returns the variable as a decimal number, 0 when absent, not wholly a
 * number or out of range. */
CVAPI long ReadIniNumber(const char *name);
/* Writes (creates or replaces) a variable; an empty or NULL value removes it.
 * Every other line stays as it was; the file is replaced whole at once, and
 * created when missing. CVERR_INVALID_ARGUMENT for an empty name, a name
 * holding "=" or a line break, or a value holding a line break; CVERR_INI_WRITE
 * when the file cannot be read or written (it is then unchanged). */
CVAPI CVSTATUS WriteIniText(const char *name, const char *value);
/* The data directory as a full path, without a trailing backslash; returns
 * its length. 0 (and an empty out) when the client is not initialised or
 * the path does not fit whole. */
CVAPI WORD GetDataDirectory(char *out, WORD capacity);
/* The full path of the corvel.ini the client reads (CORVEL_INI, else beside
 * the library), whether it exists or not, so that a failure can name it;
 * returns its length, 0 (and an empty out) when it does not fit whole. */
CVAPI WORD GetSettingsFilePath(char *out, WORD capacity);

/* ---- Packed commands (ncorvelws.dll) ------------------------------------ */

/* A WM_COMMAND parameter with bit 31 set is packed: these give its control id
 * (bits 16-30) and notification code (bits 0-15). A plain parameter gives
 * its low and high word. */
CVWSAPI WORD LookupCommandMsgID(WPARAM packed);
CVWSAPI WORD LookupCommandMsgNotify(WPARAM packed);
/* For tests and tools: packs a control id (15 bits) and notification code. */
CVWSAPI WPARAM PackCommandMsg(WORD controlId, WORD notifyCode);

#endif
