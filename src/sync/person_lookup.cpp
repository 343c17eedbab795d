/* The person lookups in the directory view "($Users)": which document
 * belongs to the NT account being deleted, renamed or synchronised, and the
 * candidate list when no certain match exists. */
#include "sync/person_lookup.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "ext/records.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/servers.h"
#include "sync/wait_cursor.h"

namespace {

const char kUsersView[] = "($Users)";
const char kDirectoryFile[] = "names.vdb";

/* Items of the deletion and rename lookup, by index. */
const char kDeletionItems[] = "$$NoteID\0NetUserName\0ShortName\0FirstName\0FullName\0";
const WORD kDeletionItemCount = 5;
enum DeletionItem : WORD { DelNoteId = 0, DelNetUserName = 1, DelFullName = 4 };
const size_t kDeletionKeySize = 202;

/* Items of the synchronisation lookup, by index. */
const char kSynchItems[] = "NetUserName\0FirstName\0LastName\0$$NoteID\0FullName\0";
const WORD kSynchItemCount = 5;
enum SynchItem : WORD { SynNetUserName = 0, SynFirstName = 1, SynLastName = 2, SynNoteId = 3, SynFullName = 4 };
const size_t kSynchKeySize = 512;

/* Warning box titled 13092 or 13093, beep, logged. */
const WORD kDeletionLookupFlags = 0x0033;
const WORD kSynchLookupFlags = 0x0043;
/* Error severity, generic title; the report mode adds box and log or log only. */
const WORD kSynchReportBase = 0x0410;
/* Information, generic title, event log only. */
const WORD kKnownAccountFlags = 0x0114;

const WORD kItemTextSize = 512;
const WORD kDisplayNameSize = 256;

/* A lookup result, locked while it is walked and freed on every path. */
struct LookupResult {
    CVHANDLE handle = 0;
    const void *block = nullptr;
    LookupResult() = default;
    LookupResult(const LookupResult &) = delete;
    LookupResult &operator=(const LookupResult &) = delete;
    ~LookupResult()
    {
        if (block)
            UnlockMemory(handle);
        if (handle)
            FreeMemory(handle);
    }
};

/* Packs the texts one after another, each zero-terminated, into buffer;
 * false when they do not fit. */
bool PackTexts(char *buffer, size_t capacity, std::initializer_list<const char *> texts)
{
    size_t used = 0;
    for (const char *text : texts) {
        size_t length = strlen(text);
        if (used + length + 1 > capacity)
            return false;
        memcpy(buffer + used, text, length + 1);
        used += length + 1;
    }
    return true;
}

WORD RunLookup(const char *server, const char *view, WORD keyCount, const char *keys, WORD itemCount,
               const char *items, LookupResult &lookup)
{
    WORD status = LookupNames(DirectoryServerOrLocal(server), 0, view, keyCount, keys, itemCount, items,
                              &lookup.handle);
    if (status != 0)
        return status;
    lookup.block = LockMemory(lookup.handle);
    return lookup.block ? 0 : CVERR_INVALID_HANDLE;
}

CVNOTEID ParseNoteId(const char *text)
{
    return text[0] ? static_cast<CVNOTEID>(strtoul(text, nullptr, 10)) : 0;
}

void ReadNoteIdText(const void *match, WORD item, char *noteIdText)
{
    noteIdText[0] = 0;
    if (match)
        GetLookupItemText(match, item, 0, noteIdText, NOTE_ID_TEXT_SIZE);
}

void Report(WORD number, WORD flags, const char *insertion)
{
    ReportStatus(extensionGlobals.ownerWindow, number, flags, extensionGlobals.resourceModule, {insertion});
}

bool TextsEqual(const char *a, const char *b)
{
    return CompareNames(a, b, TRUE) == 0;
}

/* One character of text (at most 7 bytes) into out. */
void FirstCharacter(const char *text, char *out, size_t capacity)
{
    size_t length = strlen(text);
    WORD size = NextCharacter(extensionGlobals.clientCharSet ? extensionGlobals.clientCharSet : GetClientCharSet(),
                              text, static_cast<WORD>(length > 0xFFFF ? 0xFFFF : length));
    if (size >= capacity)
        size = static_cast<WORD>(capacity - 1);
    memcpy(out, text, size);
    out[size] = 0;
}

/* The synchronisation lookup's walk over the matches of one key. */
struct SynchWalk {
    const void *block;
    const PerUserBlock &user;
    WORD flags;

    bool IsKnownAccount(const void *match) const
    {
        return MatchLookupItem(match, SynNetUserName, 0, user.accountName, false);
    }
    void NoteKnownAccount() const { Report(IDS_ACCOUNT_ALREADY_LINKED, kKnownAccountFlags, user.accountName); }
    WORD RanOut() const
    {
        Report(IDS_SYNCH_PERSON_NOT_FOUND, flags, user.fullName);
        return IDS_SYNCH_PERSON_NOT_FOUND;
    }
    /* Walks count matches of key: a known account is taken at once;
     * otherwise the single match passing the name test (the last name as
     * well when withLastName) is selected, and a second one drops it.
     * *taken is the match or null. */
    WORD Walk(const void *key, WORD count, bool withLastName, const void **taken) const
    {
        *taken = nullptr;
        const void *selected = nullptr;
        const void *match = nullptr;
        for (WORD i = 0; i < count; ++i) {
            match = NextLookupMatch(block, key, match);
            if (!match)
                return RanOut();
            if (IsKnownAccount(match)) {
                NoteKnownAccount();
                *taken = match;
                return 0;
            }
            bool passes = (!withLastName || MatchLookupItem(match, SynLastName, 0, user.lastName, false)) &&
                          MatchLookupItem(match, SynFirstName, 0, user.firstName, true);
            if (!passes)
                continue;
            if (selected) {
                selected = nullptr;
                break;
            }
            selected = match;
        }
        *taken = selected;
        return 0;
    }
    WORD Choose(const void *key, WORD count, char *noteIdText) const
    {
        return ChoosePersonCandidate(block, key, count, noteIdText, flags, SynFullName, SynNoteId);
    }
};

/* Stages B and C of the synchronisation lookup, after the account-name key
 * gave no certain match. */
WORD FindSynchCandidate(const SynchWalk &walk, const void *accountKey, WORD accountCount, const void *fullNameKey,
                        WORD fullNameCount, const void *lastNameKey, WORD lastNameCount, char *noteIdText)
{
    const void *taken = nullptr;
    if (fullNameCount == 1) {
        taken = NextLookupMatch(walk.block, fullNameKey, nullptr);
        if (!taken)
            return walk.RanOut();
        if (walk.IsKnownAccount(taken))
            walk.NoteKnownAccount();
        ReadNoteIdText(taken, SynNoteId, noteIdText);
        return 0;
    }
    if (fullNameCount >= 2) {
        if (WORD status = walk.Walk(fullNameKey, fullNameCount, true, &taken))
            return status;
        if (!taken)
            return walk.Choose(fullNameKey, fullNameCount, noteIdText);
        ReadNoteIdText(taken, SynNoteId, noteIdText);
        return 0;
    }
    if (lastNameCount == 0) {
        if (accountCount == 0)
            return walk.RanOut();
        return walk.Choose(accountKey, accountCount, noteIdText);
    }
    if (lastNameCount == 1) {
        taken = NextLookupMatch(walk.block, lastNameKey, nullptr);
        if (!taken)
            return walk.RanOut();
        if (walk.IsKnownAccount(taken))
            walk.NoteKnownAccount();
        else if (!MatchLookupItem(taken, SynFirstName, 0, walk.user.firstName, true))
            return walk.Choose(lastNameKey, 1, noteIdText); /* the administrator confirms or rejects it */
        ReadNoteIdText(taken, SynNoteId, noteIdText);
        return 0;
    }
    if (WORD status = walk.Walk(lastNameKey, lastNameCount, false, &taken))
        return status;
    if (!taken)
        return walk.Choose(lastNameKey, lastNameCount, noteIdText);
    ReadNoteIdText(taken, SynNoteId, noteIdText);
    return 0;
}

} // namespace

const char *DirectoryServerOrLocal(const char *server)
{
    if (!server || server[0] == 0 || IsLocalServerName(server))
        return nullptr;
    return server;
}

WORD DirectoryDatabasePath(const char *server, char *path, WORD capacity, CVDBHANDLE *database)
{
    if (database)
        *database = 0;
    if (!path || capacity == 0)
        return CVERR_INVALID_ARGUMENT;
    path[0] = 0;
    const char *remote = DirectoryServerOrLocal(server);
    WORD status = remote && IsNetworkServerName(remote) ? BuildNetPath(remote, kDirectoryFile, path, capacity)
                                                        : GetLocalDirectoryPath(path, capacity);
    if (status != 0 || !database)
        return status;
    status = OpenDatabase(path, database);
    if (status != 0)
        *database = 0;
    return status;
}

bool MatchLookupItem(const void *match, WORD itemIndex, WORD valueIndex, const char *text, bool initialsAllowed)
{
    char value[kItemTextSize] = {};
    GetLookupItemText(match, itemIndex, valueIndex, value, sizeof value);
    if (!text)
        text = "";
    if (TextsEqual(value, text))
        return true;
    if (!initialsAllowed)
        return false;
    char valueInitial[8], textInitial[8];
    FirstCharacter(value, valueInitial, sizeof valueInitial);
    FirstCharacter(text, textInitial, sizeof textInitial);
    return TextsEqual(valueInitial, textInitial);
}

bool IsCandidateListed(const char *name, const PersonCandidate *list, WORD count)
{
    for (WORD i = 0; i < count; ++i)
        if (TextsEqual(name, list[i].name))
            return true;
    return false;
}

/* Fills the list from the matches of key; returns the entries filled. A
 * name already listed ends the walk: two such people cannot be told apart. */
static WORD FillCandidates(const void *result, const void *key, WORD matchCount, PersonCandidate *list,
                           WORD displayItem, WORD noteIdItem)
{
    WORD filled = 0;
    for (const void *match = NextLookupMatch(result, key, nullptr); match && filled < matchCount;
         match = NextLookupMatch(result, key, match)) {
        char display[kDisplayNameSize] = {};
        GetLookupItemText(match, displayItem, 0, display, sizeof display);
        char abbreviated[kDisplayNameSize] = {};
        WORD status = AbbreviateName(0, "", display, abbreviated, sizeof abbreviated, nullptr);
        if (status != 0 && status != CVERR_BUFFER_TOO_SMALL)
            CopyField(abbreviated, display);
        if (IsCandidateListed(abbreviated, list, filled))
            break;
        CopyField(list[filled].name, abbreviated);
        GetLookupItemText(match, noteIdItem, 0, list[filled].noteIdText, sizeof list[filled].noteIdText);
        ++filled;
        extensionGlobals.candidateCount = filled;
    }
    return filled;
}

WORD ChoosePersonCandidate(const void *result, const void *key, WORD matchCount, char *noteIdText,
                           WORD reportFlags, WORD displayItem, WORD noteIdItem)
{
    ExtensionGlobals &g = extensionGlobals;
    const char *accountName = g.sessionSettings ? g.sessionSettings->user.accountName : "";
    noteIdText[0] = 0;
    if (matchCount == 0 || matchCount > MAX_PERSON_CANDIDATES) {
        /* More than the list holds: nobody could pick among them anyway. */
        Report(IDS_NO_CERTAIN_MATCH, reportFlags, accountName);
        return IDS_NO_CERTAIN_MATCH;
    }
    CVHANDLE handle = 0;
    WORD status = AllocMemory(RECORD_MEMORY_TYPE, static_cast<DWORD>(matchCount) * sizeof(PersonCandidate), &handle);
    PersonCandidate *list = status == 0 ? static_cast<PersonCandidate *>(LockMemory(handle)) : nullptr;
    if (!list) {
        if (status == 0)
            status = CVERR_NO_MEMORY;
        if (handle)
            FreeMemory(handle);
        ReportStatus(g.ownerWindow, status, reportFlags, nullptr);
        return status;
    }
    g.candidateListHandle = handle;
    g.candidateList = list;
    g.candidateCount = 0;

    WORD filled = FillCandidates(result, key, matchCount, list, displayItem, noteIdItem);
    WORD outcome = 0;
    if (filled < matchCount) {
        outcome = IDS_NO_CERTAIN_MATCH;
    } else if (ShowAmbiguousNamesDialog() != 0) {
        outcome = matchCount > 1 ? IDS_NO_CERTAIN_MATCH : IDS_SYNCH_PERSON_NOT_FOUND;
    } else {
        LONG chosen = g.dialogListCache ? g.dialogListCache->chosenCandidate : -1;
        if (chosen >= 0 && chosen < filled)
            memcpy(noteIdText, list[chosen].noteIdText, NOTE_ID_TEXT_SIZE);
        else
            outcome = IDS_NO_CERTAIN_MATCH;
    }
    if (outcome != 0)
        Report(outcome, reportFlags, accountName);

    g.candidateList = nullptr;
    g.candidateCount = 0;
    g.candidateListHandle = 0;
    UnlockMemory(handle);
    FreeMemory(handle);
    return outcome;
}

WORD FindPersonDocument(const char *server, CVNOTEID *noteId, BOOL deletion)
{
    *noteId = 0;
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings)
        return CVERR_NOT_INITIALIZED;
    WaitCursorScope wait;
    const PerUserBlock &user = settings->user;
    const WORD flags = deletion ? kDeletionLookupFlags : kSynchLookupFlags;

    char keys[kDeletionKeySize];
    if (!PackTexts(keys, sizeof keys, {user.fullName, user.accountName}))
        return CVERR_BUFFER_TOO_SMALL;
    LookupResult lookup;
    if (WORD status = RunLookup(server, kUsersView, 2, keys, kDeletionItemCount, kDeletionItems, lookup))
        return status;

    char noteIdText[NOTE_ID_TEXT_SIZE] = {};
    WORD count = 0;
    const void *fullNameKey = NextLookupName(lookup.block, nullptr, &count);
    const void *first = fullNameKey ? NextLookupMatch(lookup.block, fullNameKey, nullptr) : nullptr;
    if (count == 1) {
        ReadNoteIdText(first, DelNoteId, noteIdText);
    } else if (count >= 2) {
        /* Among people of the same name, the one already carrying this
         * account is certain only when nobody else does. */
        const void *known = nullptr;
        int passed = 0;
        for (const void *match = first; match && passed < 2; match = NextLookupMatch(lookup.block, fullNameKey, match))
            if (MatchLookupItem(match, DelNetUserName, 0, user.accountName, false)) {
                known = match;
                ++passed;
            }
        if (passed == 1) {
            ReadNoteIdText(known, DelNoteId, noteIdText);
        } else if (WORD status = ChoosePersonCandidate(lookup.block, fullNameKey, count, noteIdText, flags,
                                                       DelFullName, DelNoteId)) {
            return status;
        }
    } else {
        const void *accountKey = fullNameKey ? NextLookupName(lookup.block, fullNameKey, &count) : nullptr;
        if (!accountKey)
            count = 0;
        if (count == 0) {
            Report(deletion ? IDS_DELETE_PERSON_NOT_FOUND : IDS_SYNCH_PERSON_NOT_FOUND, flags, user.fullName);
            return 0;
        }
        if (count == 1) {
            ReadNoteIdText(NextLookupMatch(lookup.block, accountKey, nullptr), DelNoteId, noteIdText);
        } else if (WORD status = ChoosePersonCandidate(lookup.block, accountKey, count, noteIdText, flags,
                                                       DelFullName, DelNoteId)) {
            /* Several people share the account name: the administrator picks. */
            return status;
        }
    }
    *noteId = ParseNoteId(noteIdText);
    return 0;
}

WORD FindPersonForSynch(WORD reportMode, CVNOTEID *noteId)
{
    *noteId = 0;
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings)
        return CVERR_NOT_INITIALIZED;
    const PerUserBlock &user = settings->user;

    char keys[kSynchKeySize];
    if (!PackTexts(keys, sizeof keys, {user.accountName, user.fullName, user.lastName}))
        return CVERR_BUFFER_TOO_SMALL;
    LookupResult lookup;
    if (WORD status = RunLookup(settings->registrationServer, kUsersView, 3, keys, kSynchItemCount, kSynchItems,
                                lookup))
        return status;
    const SynchWalk bound = {lookup.block, user, static_cast<WORD>(reportMode | kSynchReportBase)};

    WORD accountCount = 0, fullNameCount = 0, lastNameCount = 0;
    const void *accountKey = NextLookupName(lookup.block, nullptr, &accountCount);
    const void *fullNameKey = accountKey ? NextLookupName(lookup.block, accountKey, &fullNameCount) : nullptr;
    const void *lastNameKey = fullNameKey ? NextLookupName(lookup.block, fullNameKey, &lastNameCount) : nullptr;
    if (!fullNameKey)
        fullNameCount = 0;
    if (!lastNameKey)
        lastNameCount = 0;

    char noteIdText[NOTE_ID_TEXT_SIZE] = {};
    bool taken = false;
    if (accountCount == 1) {
        const void *match = NextLookupMatch(lookup.block, accountKey, nullptr);
        if (!match)
            return bound.RanOut();
        if (bound.IsKnownAccount(match)) {
            bound.NoteKnownAccount();
            taken = true;
        } else if (MatchLookupItem(match, SynFullName, 0, user.fullName, false) ||
                   MatchLookupItem(match, SynFullName, 1, user.fullName, false)) {
            taken = true;
        } else {
            accountCount = 0; /* someone else's short name: not this account */
        }
        if (taken)
            ReadNoteIdText(match, SynNoteId, noteIdText);
    }
    if (!taken) {
        if (WORD status = FindSynchCandidate(bound, accountKey, accountCount, fullNameKey, fullNameCount, lastNameKey,
                                             lastNameCount, noteIdText))
            return status;
    }
    *noteId = ParseNoteId(noteIdText);
    return 0;
}
