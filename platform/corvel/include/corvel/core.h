/* Corvel client library, core family: lifetime, threads, movable memory,
 * texts in the client character set (UTF-8), client settings (corvel.ini),
 * status texts and the packed command helpers of ncorvelws.dll. */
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
    CVERR_NO_SETTINGS = 0x010B,       /* corvel.ini or its data directory cannot be found */
    CVERR_INI_WRITE = 0x010C,         /* corvel.ini could not be written */
    CVERR_THREAD = 0x010D,            /* a thread could not be started */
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

/* Counted: each successful call is balanced by one TerminateClient. Fails
 * with CVERR_NO_SETTINGS when no corvel.ini or data directory is found. */
CVAPI CVSTATUS InitializeClient(void);
CVAPI void TerminateClient(void);

/* Looks for a language resource file for the module at modulePath (option 1:
 * by the user's UI language). Writes its path into out (capacity bytes) and
 * returns 0, or CVERR_FILE_NOT_FOUND when there is none. */
CVAPI CVSTATUS FindLanguageResourceModule(const char *modulePath, char *out, WORD capacity, WORD options);

typedef DWORD (__stdcall *CVTHREADPROC)(void *argument);
/* Starts routine on a new thread with the given stack size. */
CVAPI CVSTATUS StartThread(CVTHREADPROC routine, DWORD stackSize, void *argument, DWORD flags);

/* ---- Movable memory ---------------------------------------------------- */

/* Allocates size bytes, zero-filled, of the given type (0x2003 for the
 * extension's records). *handle is 0 on failure (CVERR_NO_MEMORY). */
CVAPI CVSTATUS AllocMemory(WORD type, DWORD size, CVHANDLE *handle);
/* Returns the block's address, valid until the matching UnlockMemory;
 * locks nest. NULL for a bad handle. */
CVAPI void *LockMemory(CVHANDLE handle);
CVAPI BOOL UnlockMemory(CVHANDLE handle);
CVAPI void FreeMemory(CVHANDLE handle);
CVAPI DWORD MemorySize(CVHANDLE handle);
/* Test setting: the n-th allocation from now fails (1 = the next one);
 * 0 turns it off. Also read from the environment variable
 * CORVEL_FAIL_ALLOCATION at InitializeClient. */
CVAPI void SetAllocationFailure(DWORD n);

/* ---- Texts --------------------------------------------------------------- */

/* Loads text number (low 14 bits) from the string table of module, or the
 * library's own status texts when module is NULL, into buffer (capacity
 * bytes, always terminated). Returns its length; 0 when there is no text. */
CVAPI WORD LoadMessageText(HMODULE module, WORD number, char *buffer, WORD capacity);
/* The segment-th (from 1) "|"-separated part of a string table text. */
CVAPI WORD LoadStringSegment(HMODULE module, WORD number, WORD segment, WORD reserved, char *out, WORD capacity);

#define CV_TEXT_TERMINATED 0xFFFF
/* Client set (UTF-8) to the Windows ANSI code page, and back. sourceLength
 * may be CV_TEXT_TERMINATED. The output is always terminated within
 * capacity; the return value is the length written without terminator. */
CVAPI WORD ConvertToNativeText(const char *source, WORD sourceLength, char *dest, WORD capacity);
CVAPI WORD ConvertFromNativeText(const char *source, WORD sourceLength, char *dest, WORD capacity);

typedef const void *CVCHARSET;
CVAPI CVCHARSET GetClientCharSet(void);
/* Number of bytes of the one character at text (at most remaining). */
CVAPI WORD NextCharacter(CVCHARSET charSet, const char *text, WORD remaining);

/* 0 when equal; ignoreCase compares without regard to case. */
CVAPI int CompareNames(const char *a, const char *b, BOOL ignoreCase);
#define CV_COMPARE_IGNORE_CASE 0x0001
#define CV_COMPARE_IGNORE_ACCENT 0x0002
/* 0 when equal (options CV_COMPARE_*), else <0 or >0 as for ordering. */
CVAPI int CompareText(const char *a, WORD aLength, const char *b, WORD bLength, WORD options);
/* Canonical hierarchical name ("CN=Anna Berg/OU=Sales/O=Acme") to its
 * abbreviated form ("Anna Berg/Sales/Acme"); a name already abbreviated or
 * flat is copied. outLength may be NULL. */
CVAPI CVSTATUS AbbreviateName(DWORD flags, const char *templateName, const char *name, char *out, WORD capacity, WORD *outLength);
CVAPI DWORD RandomNumber(void);

/* ---- Client settings (corvel.ini) ---------------------------------------- */

/* Reads variable name; returns its length, 0 when absent. */
CVAPI WORD ReadIniText(const char *name, char *out, WORD capacity);
/* Returns the variable as a number, 0 when absent or not a number. */
CVAPI long ReadIniNumber(const char *name);
/* Writes (creates or replaces) a variable; an empty value removes it. */
CVAPI CVSTATUS WriteIniText(const char *name, const char *value);
/* The data directory, without a trailing backslash; returns its length. */
CVAPI WORD GetDataDirectory(char *out, WORD capacity);

/* ---- Packed commands (ncorvelws.dll) ------------------------------------ */

/* A WM_COMMAND parameter with bit 31 set is packed: these give its control id
 * and notification code. */
CVWSAPI WORD LookupCommandMsgID(WPARAM packed);
CVWSAPI WORD LookupCommandMsgNotify(WPARAM packed);
/* For tests and tools: packs a control id and notification code. */
CVWSAPI WPARAM PackCommandMsg(WORD controlId, WORD notifyCode);

#endif
