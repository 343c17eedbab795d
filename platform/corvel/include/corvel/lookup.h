/* Corvel client library, name lookup in the directory ("names.vdb").
 *
 * Views and their keys (compared without regard to case):
 *   "($Users)" (also "$Users")  person documents: every "FullName" value as
 *       stored, abbreviated and as its common name; every "ShortName" value;
 *       "LastName"; "InternetAddress".
 *   "($RegisterGroups)"         group documents: "ListName".
 *   "$Certifiers"               certifier documents: "IssuedTo".
 *   "($Servers)"                server documents: "ServerName" (as stored,
 *       abbreviated, common name).
 * Matches of one key come in note identifier order. The pseudo-item
 * "$$NoteID" is the note identifier as decimal text.
 *
 * The result is a movable memory block: lock it, walk it with the calls
 * below, unlock and free it (FreeMemory). */
#ifndef CORVEL_LOOKUP_H
#define CORVEL_LOOKUP_H

#include "corvel/core.h"

enum {
    CVERR_UNKNOWN_VIEW = 0x0420,  /* the directory has no view of this name */
    CVERR_LOOKUP_TOO_LARGE = 0x0421 /* the result would exceed the largest block */
};

/* With the empty key, list every entry of the view. */
#define CV_LOOKUP_ALL_ENTRIES 0x0001
/* With CV_LOOKUP_ALL_ENTRIES: a key is the decimal note identifier after
 * which the listing goes on ("" from the start). One key holds at most 65535
 * matches, so a larger view is read page by page, each page after the last
 * note identifier of the one before. */
#define CV_LOOKUP_AFTER_NOTE 0x0002
/* Accepted for callers that ask every directory; one directory here. */
#define CV_LOOKUP_EXHAUSTIVE 0x0100

/* server: NULL or "" for the local directory, else a server name (the local
 * server's own name reaches the local directory; others fail as OpenDatabase
 * does). keys and items each hold keyCount / itemCount zero-terminated texts
 * one after another. A lookup on a thread that holds the directory open
 * uses that connection. *result is 0 on failure. */
CVAPI CVSTATUS LookupNames(const char *server, WORD flags, const char *view, WORD keyCount, const char *keys,
                           WORD itemCount, const char *items, CVHANDLE *result);
/* The entry of the key after previousKey (NULL: the first key) in the locked
 * result; *matchCount receives its number of matches. NULL past the last key. */
CVAPI const void *NextLookupName(const void *result, const void *previousKey, WORD *matchCount);
/* The match after previousMatch (NULL: the first) of key; NULL past the last. */
CVAPI const void *NextLookupMatch(const void *result, const void *key, const void *previousMatch);
/* Value valueIndex (from 0) of requested item itemIndex of match into out
 * (capacity, always terminated); returns the length, 0 when absent. */
CVAPI WORD GetLookupItemText(const void *match, WORD itemIndex, WORD valueIndex, char *out, WORD capacity);

#endif
