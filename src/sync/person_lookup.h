/* Finding the one person document of the Keldan Directory that belongs to
 * an NT account: the directory's path, the lookups in "($Users)" with their
 * tie-breaks, and the administrator's choice among several candidates. The
 * account's names come from the per-user block of SessionSettings. */
#ifndef DRAVU_SYNC_PERSON_LOOKUP_H
#define DRAVU_SYNC_PERSON_LOOKUP_H

#include <windows.h>
#include <stddef.h>

#include <corvel.h>

/* One entry of the candidate list shown in the choice dialog. */
struct PersonCandidate {
    char noteIdText[20]; /* note identifier as decimal text */
    char name[256];      /* abbreviated first "FullName" value */
};
static_assert(sizeof(PersonCandidate) == 276, "a candidate entry is 276 bytes");
static_assert(offsetof(PersonCandidate, name) == 20, "the name follows the note identifier");

/* The list's size is a 16-bit byte count. */
#define MAX_PERSON_CANDIDATES 237
#define DIRECTORY_PATH_SIZE 256
#define NOTE_ID_TEXT_SIZE 20

/* The names of the NT account a lookup is for (never null; "" for none). */
struct AccountNames {
    const char *accountName;
    const char *fullName; /* the NT full name, or the account name when NT has none */
    const char *lastName; /* the account name when NT has no full name, else "" */
    const char *firstName;
};

/* What a lookup result says about one account, decided without asking
 * anybody: the person taken, a choice to offer among the matches of one
 * key, or nobody. */
enum PersonMatchKind { PersonTaken, PersonChoice, PersonNotFound, PersonRanOut };
struct PersonMatch {
    PersonMatchKind kind;
    const void *match; /* PersonTaken: the person */
    const void *key;   /* PersonChoice: the key whose matches are offered */
    WORD count;        /* PersonChoice: how many */
    /* PersonChoice over a single person that is not certainly this account:
     * it carries another NT account, or only its last name matched. */
    bool doubtful;
};

/* A lookup result, locked while it is walked and freed at the end. */
struct LookupResult {
    CVHANDLE handle = 0;
    const void *block = nullptr;
    LookupResult() = default;
    LookupResult(const LookupResult &) = delete;
    LookupResult &operator=(const LookupResult &) = delete;
    ~LookupResult();
};

/* Items of the deletion/rename lookup, by index. */
enum DeletionItem : WORD { DelNoteId = 0, DelNetUserName = 1, DelShortName = 2, DelFirstName = 3, DelFullName = 4 };
/* Items of the synchronisation lookup, by index. */
enum SynchItem : WORD { SynNetUserName = 0, SynFirstName = 1, SynLastName = 2, SynNoteId = 3, SynFullName = 4 };

/* The deletion/rename lookup in "($Users)" on server for count accounts at
 * once: keys full name, then account name, for each account in order. */
WORD LookupForDeletion(const char *server, const AccountNames *accounts, WORD count, LookupResult &lookup);

/* The decision of the deletion/rename lookup for the account whose
 * full-name key is fullNameKey (its account-name key follows it). A single
 * person that does not carry the account and was found only by its last
 * name or internet address is a doubtful choice instead of being taken;
 * with strict, so is a single person that carries another NT account. */
PersonMatch DecideDeletionMatch(const void *result, const void *fullNameKey, WORD fullNameCount,
                                const AccountNames &names, bool strict);

/* The synchronisation lookup's result for one account (keys account name,
 * full name, last name) and its decision. */
WORD LookupForSynch(const char *server, const AccountNames &names, LookupResult &lookup);
PersonMatch DecideSynchMatch(const void *result, const AccountNames &names);

/* Whether the match's "NetUserName" (item netUserItem) names the account,
 * another account, or none. */
enum AccountLink { LinkedToAccount, LinkedElsewhere, NotLinked };
AccountLink MatchAccountLink(const void *match, WORD netUserItem, const char *accountName);

/* The note identifier text of a match (NOTE_ID_TEXT_SIZE bytes) as a number;
 * 0 for none. */
CVNOTEID MatchNoteId(const void *match, WORD noteIdItem);

/* The first group document named groupName in "($RegisterGroups)" on
 * server, reporting nothing: 0 with *noteId set, 13159 when there is none,
 * or the client status. */
WORD LookupGroupNoteId(const char *groupName, const char *server, CVNOTEID *noteId);

/* NULL for the local directory (an empty name or the label "Local"), else
 * the server name itself. */
const char *DirectoryServerOrLocal(const char *server);

/* The path of "names.vdb" on server (local for an empty name or "Local")
 * into path (capacity bytes). With database set, the directory is opened
 * too; *database is 0 after a failure. Returns 0 or the client status. */
WORD DirectoryDatabasePath(const char *server, char *path, WORD capacity, CVDBHANDLE *database);

/* The deletion and rename lookup by full name, then account name. *noteId
 * is 0 when no document was determined (already reported). deletion picks
 * the deletion flavour of the messages, else the synchronisation one. A
 * failing lookup returns its status without a message; 13088 and 13102 are
 * reported here. */
WORD FindPersonDocument(const char *server, CVNOTEID *noteId, BOOL deletion);

/* The synchronisation lookup on registrationServer by account name, full
 * name and last name. reportMode 1 shows and logs, 4 only logs. On 0,
 * *noteId is the person to synchronise (0 when none was determined).
 * 13088 and 13102 are reported here; a failing lookup is not. */
WORD FindPersonForSynch(WORD reportMode, CVNOTEID *noteId);

/* Builds the candidate list from the matches of key in the locked lookup
 * result and lets the administrator choose one. noteIdText receives
 * NOTE_ID_TEXT_SIZE bytes. Returns 0, 13102 or 13088 (reported with
 * reportFlags), or an allocation status (reported). */
WORD ChoosePersonCandidate(const void *result, const void *key, WORD matchCount, char *noteIdText,
                           WORD reportFlags, WORD displayItem, WORD noteIdItem);

/* True when value valueIndex of item itemIndex of match equals text (case
 * ignored); with initialsAllowed, equal first characters suffice. */
bool MatchLookupItem(const void *match, WORD itemIndex, WORD valueIndex, const char *text, bool initialsAllowed);

/* True when one of the first count entries carries name. */
bool IsCandidateListed(const char *name, const PersonCandidate *list, WORD count);

/* The choice dialog over extensionGlobals' candidate list: 0 when a
 * candidate was chosen (DialogListCache.chosenCandidate), 1 when cancelled,
 * or the system error code when the dialog cannot be created. */
DWORD ShowAmbiguousNamesDialog();

#endif
