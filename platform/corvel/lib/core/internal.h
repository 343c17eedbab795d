/* What the families of ncorvel.dll share beyond corvel/core.h. Texts are in
 * the client character set (UTF-8) unless a name says Wide. */
#ifndef CORVEL_CORE_INTERNAL_H
#define CORVEL_CORE_INTERNAL_H

#include "corvel/core.h"

#include <stddef.h>

/* The module handle of ncorvel.dll (its resources, its folder). */
HMODULE CorvelModule(void);

/* TRUE while InitializeClient has succeeded more often than TerminateClient
 * was called. Operations that need the client return CVERR_NOT_INITIALIZED
 * otherwise. */
BOOL IsClientInitialized(void);

/* Full path of corvel.ini (CORVEL_INI, else beside ncorvel.dll), resolved
 * anew on each call (once while the thread holds a SettingsPin). FALSE when
 * it does not fit; the file may not exist. */
BOOL GetIniFilePath(WCHAR *out, DWORD capacity);
BOOL FindIniFilePath(WCHAR *out, DWORD capacity);

/* Files that the library keeps what it read of (corvel.ini, the ID in use)
 * are looked at again only when needed: every file call costs tens of
 * microseconds under Wine.
 * A settled file was written 2 s or more before it was read, so any later
 * write gives it another write time (the clock's coarsest step is shorter);
 * a file written just before has to be read again on every use. */
bool IsSettledFileTime(const FILETIME &written);
/* A settled file's stamps are looked at again after a millisecond: what
 * another process writes is seen within that time (what this process
 * writes, at once). StampClock is the performance counter. */
LONGLONG StampClock();
bool StampRecheckDue(LONGLONG checkedAt, LONGLONG now);

/* Counts the contents of corvel.ini read so far: the same number means the
 * same settings, so what was worked out from them still holds. 0 when the
 * file cannot be read. */
ULONG SettingsGeneration(void);

/* While one is alive on a thread, that thread finds corvel.ini and looks at
 * its stamps once: one operation sees one set of settings, and pays for
 * looking them up once. */
struct SettingsPin {
    SettingsPin();
    ~SettingsPin();
    SettingsPin(const SettingsPin &) = delete;
    SettingsPin &operator=(const SettingsPin &) = delete;
};

/* Closes the connection that a lookup kept open for the next one, so that
 * nothing of this process holds the directory file. */
void CloseSpareDatabase(void);

/* The data directory as a full path without trailing backslash (a drive
 * root keeps its backslash); FALSE when corvel.ini names none or it does not
 * fit. Existence is not checked. */
BOOL GetDataDirectoryWide(WCHAR *out, DWORD capacity);

/* What InitializeClient needs of corvel.ini: it can be read, holds a
 * [Corvel] section whose Directory names an existing folder (into
 * directory). 0, or the status that says what is wrong: CVERR_NO_SETTINGS
 * (no file), CVERR_INI_UNREADABLE, CVERR_INI_EMPTY, CVERR_INI_NO_SECTION,
 * CVERR_INI_NO_DIRECTORY, CVERR_INI_PATH_TOO_LONG,
 * CVERR_INI_DIRECTORY_MISSING, CVERR_INI_DIRECTORY_NOT_FOLDER. */
CVSTATUS CheckClientSettings(WCHAR *directory, DWORD capacity);

/* Bytes of a text given with a length (CV_TEXT_TERMINATED: up to its
 * terminator); a zero byte within the length ends it early. */
size_t ClientTextLength(const char *text, WORD length);

/* Letters with a second small form beside the one their capital lowers to
 * (the Greek final sigma, the long s, ...) become that one, in place: the
 * system's case tables leave some of them alone, so "ΠΑΠΆΣ" would not find
 * "Παπάς" without regard to case. */
void FoldSecondSmallForms(WCHAR *text, int length);

inline bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }
/* Moves begin forward and end back over blanks (spaces and tabs). */
void TrimBlanks(const char **begin, const char **end);

/* Copies at most capacity - 1 bytes of source (length bytes, or up to its
 * terminator when length is (size_t)-1) without splitting a UTF-8 character,
 * and terminates. Returns the bytes copied; capacity 0 writes nothing. */
WORD CopyTextBounded(char *dest, WORD capacity, const char *source, size_t length);

/* UTF-8 (length bytes, or to the terminator when length is -1) to UTF-16
 * into out (capacity characters, terminated). FALSE when it does not fit, is
 * not well-formed UTF-8 or the arguments are bad; out is then empty. */
BOOL Utf8ToWide(const char *text, int length, WCHAR *out, int capacity);
/* UTF-16 (units, or to the terminator when units is -1) to UTF-8 into out
 * (capacity bytes, terminated, never split). Returns the bytes written; cut
 * when the text does not fit. */
WORD WideToUtf8(const WCHAR *text, int units, char *out, WORD capacity);

/* The library's own text for number (a status or a text number), or NULL. */
const char *FindStatusText(WORD number);

/* A lock around a shared SRWLOCK for the scope of a block. */
struct ExclusiveLock {
    explicit ExclusiveLock(SRWLOCK *lock) : held(lock) { AcquireSRWLockExclusive(held); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(held); }
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;
    SRWLOCK *held;
};

/* A handle closed at the end of its scope. */
struct HandleCloser {
    explicit HandleCloser(HANDLE h) : handle(h) {}
    ~HandleCloser() {
        if (handle != NULL && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    HandleCloser(const HandleCloser &) = delete;
    HandleCloser &operator=(const HandleCloser &) = delete;
    HANDLE handle;
};

#endif
