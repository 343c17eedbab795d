/* The person lookups in the directory view "($Users)": which document
 * belongs to the NT account being deleted, renamed or synchronised, and the
 * candidate list when no certain match exists. */
#include "sync/person_lookup.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "core/records.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/servers.h"
#include "sync/wait_cursor.h"

namespace {

const char kUsersView[] = "($Users)";
const char kDirectoryFile[] = "names.vdb";
const char kGroupsView[] = "($RegisterGroups)";
const WORD kGroupNameSize = 4 * 256 + 1; /* 256 characters */

/* Items of the deletion and rename lookup, in DeletionItem order. */
const char kDeletionItems[] = "$$NoteID\0NetUserName\0ShortName\0FirstName\0FullName\0";
const WORD kDeletionItemCount = 5;
const size_t kDeletionKeySize = 2 * sizeof(PerUserBlock::fullName); /* full and account name */

/* Items of the synchronisation lookup, in SynchItem order. */
const char kSynchItems[] = "NetUserName\0FirstName\0LastName\0$$NoteID\0FullName\0";
const WORD kSynchItemCount = 5;
const size_t kSynchKeySize = 3 * sizeof(PerUserBlock::fullName); /* account, full and last name */

/* Warning box titled 13092 or 13093, beep, logged. */
const WORD kDeletionLookupFlags = 0x0033;
const WORD kSynchLookupFlags = 0x0043;
/* Error severity, generic title; the report mode adds box and log or log only. */
const WORD kSynchReportBase = 0x0410;
/* Information, generic title, event log only. */
const WORD kKnownAccountFlags = 0x0114;
/* The report mode that only logs: nobody is there to choose. */
const WORD kLogOnlyMode = 4;

const WORD kItemTextSize = 512;
const WORD kDisplayNameSize = 256;
/* Values of a list item looked at when a person's own names are compared. */
const WORD kMostNameValues = 64;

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

/* Whether some value of the match's item equals key. */
bool AnyValueEquals(const void *match, WORD item, const char *key, bool withNameForms)
{
    for (WORD v = 0; v < kMostNameValues; ++v) {
        char value[kItemTextSize] = {};
        if (GetLookupItemText(match, item, v, value, sizeof value) == 0)
            return false;
        if (TextsEqual(value, key))
            return true;
        if (!withNameForms)
            continue;
        char abbreviated[kDisplayNameSize] = {};
        if (AbbreviateName(0, "", value, abbreviated, sizeof abbreviated, nullptr) != 0)
            continue;
        if (TextsEqual(abbreviated, key))
            return true;
        if (char *slash = strchr(abbreviated, '/')) {
            *slash = 0;
            if (TextsEqual(abbreviated, key))
                return true;
        }
    }
    return false;
}

/* The synchronisation lookup found the person by key only because it is
 * her last name: no form of her full name is key. */
bool FoundOnlyByLastName(const void *match, const char *key)
{
    return MatchLookupItem(match, SynLastName, 0, key, false) && !AnyValueEquals(match, SynFullName, key, true);
}

/* The deletion lookup found the person by one of its own names (a full
 * name in any of its forms, or a short name), not by its last name or
 * internet address alone. */
bool FoundByOwnName(const void *match, const char *key)
{
    return AnyValueEquals(match, DelFullName, key, true) || AnyValueEquals(match, DelShortName, key, false);
}

/* A single person is certainly this account when it carries the account,
 * or carries none and was found by one of its own names. Without strict, a
 * person found by one of its own names is taken even when it carries
 * another account (an account name out of date); one found only by its
 * last name or internet address never is. */
bool CertainlyThisAccount(const void *match, const char *key, const AccountNames &names, bool strict)
{
    switch (MatchAccountLink(match, DelNetUserName, names.accountName)) {
    case LinkedToAccount:
        return true;
    case LinkedElsewhere:
        return !strict && FoundByOwnName(match, key);
    default:
        return FoundByOwnName(match, key);
    }
}

PersonMatch Taken(const void *match)
{
    PersonMatch decision = {};
    decision.kind = match ? PersonTaken : PersonRanOut;
    decision.match = match;
    return decision;
}

PersonMatch Choice(const void *key, WORD count, bool doubtful = false)
{
    PersonMatch decision = {};
    decision.kind = PersonChoice;
    decision.key = key;
    decision.count = count;
    decision.doubtful = doubtful;
    return decision;
}

PersonMatch Kind(PersonMatchKind kind)
{
    PersonMatch decision = {};
    decision.kind = kind;
    return decision;
}

/* The synchronisation lookup's walk over the matches of one key. */
struct SynchWalk {
    const void *block;
    const AccountNames &names;

    bool IsKnownAccount(const void *match) const
    {
        return MatchAccountLink(match, SynNetUserName, names.accountName) == LinkedToAccount;
    }
    bool IsOtherAccount(const void *match) const
    {
        return MatchAccountLink(match, SynNetUserName, names.accountName) == LinkedElsewhere;
    }
    /* Walks count matches of key: a known account is taken at once;
     * otherwise the single match passing the name test (the last name as
     * well when withLastName) and carrying no other account is taken, and
     * a second one makes it a choice. */
    PersonMatch Walk(const void *key, WORD count, bool withLastName) const
    {
        const void *selected = nullptr;
        const void *match = nullptr;
        for (WORD i = 0; i < count; ++i) {
            match = NextLookupMatch(block, key, match);
            if (!match)
                return Kind(PersonRanOut);
            if (IsKnownAccount(match))
                return Taken(match);
            bool passes = !IsOtherAccount(match) &&
                          (!withLastName || MatchLookupItem(match, SynLastName, 0, names.lastName, false)) &&
                          MatchLookupItem(match, SynFirstName, 0, names.firstName, true);
            if (!passes)
                continue;
            if (selected) {
                selected = nullptr;
                break;
            }
            selected = match;
        }
        return selected ? Taken(selected) : Choice(key, count);
    }
};

} // namespace

LookupResult::~LookupResult()
{
    if (block)
        UnlockMemory(handle);
    if (handle)
        FreeMemory(handle);
}

AccountLink MatchAccountLink(const void *match, WORD netUserItem, const char *accountName)
{
    char value[kItemTextSize] = {};
    if (GetLookupItemText(match, netUserItem, 0, value, sizeof value) == 0 || value[0] == 0)
        return NotLinked;
    return TextsEqual(value, accountName ? accountName : "") ? LinkedToAccount : LinkedElsewhere;
}

CVNOTEID MatchNoteId(const void *match, WORD noteIdItem)
{
    char noteIdText[NOTE_ID_TEXT_SIZE] = {};
    ReadNoteIdText(match, noteIdItem, noteIdText);
    return ParseNoteId(noteIdText);
}

WORD LookupForDeletion(const char *server, const AccountNames *accounts, WORD count, LookupResult &lookup)
{
    if (count == 0 || count > 0x7FFF)
        return CVERR_INVALID_ARGUMENT;
    size_t capacity = 0;
    for (WORD i = 0; i < count; ++i)
        capacity += strlen(accounts[i].fullName) + strlen(accounts[i].accountName) + 2;
    /* One account's keys fit the lookup's fixed key buffer, as always. */
    if (count == 1 && capacity > kDeletionKeySize)
        return CVERR_BUFFER_TOO_SMALL;
    char *keys = static_cast<char *>(malloc(capacity));
    if (!keys)
        return CVERR_NO_MEMORY;
    size_t used = 0;
    for (WORD i = 0; i < count; ++i)
        for (const char *text : {accounts[i].fullName, accounts[i].accountName}) {
            size_t length = strlen(text) + 1;
            memcpy(keys + used, text, length);
            used += length;
        }
    WORD status = RunLookup(server, kUsersView, static_cast<WORD>(count * 2), keys, kDeletionItemCount,
                            kDeletionItems, lookup);
    free(keys);
    return status;
}

PersonMatch DecideDeletionMatch(const void *result, const void *fullNameKey, WORD fullNameCount,
                                const AccountNames &names, bool strict)
{
    if (fullNameKey && fullNameCount == 1) {
        const void *match = NextLookupMatch(result, fullNameKey, nullptr);
        if (match && !CertainlyThisAccount(match, names.fullName, names, strict))
            return Choice(fullNameKey, 1, true);
        return Taken(match);
    }
    if (fullNameKey && fullNameCount >= 2) {
        /* Among people of the same name, the one already carrying this
         * account is certain only when nobody else does. */
        const void *known = nullptr;
        int passed = 0;
        for (const void *match = NextLookupMatch(result, fullNameKey, nullptr); match && passed < 2;
             match = NextLookupMatch(result, fullNameKey, match))
            if (MatchLookupItem(match, DelNetUserName, 0, names.accountName, false)) {
                known = match;
                ++passed;
            }
        return passed == 1 ? Taken(known) : Choice(fullNameKey, fullNameCount);
    }
    WORD count = 0;
    const void *accountKey = fullNameKey ? NextLookupName(result, fullNameKey, &count) : nullptr;
    if (!accountKey || count == 0)
        return Kind(PersonNotFound);
    if (count >= 2)
        return Choice(accountKey, count); /* several people share the account name: the administrator picks */
    const void *match = NextLookupMatch(result, accountKey, nullptr);
    if (match && !CertainlyThisAccount(match, names.accountName, names, strict))
        return Choice(accountKey, 1, true);
    return Taken(match);
}

WORD LookupGroupNoteId(const char *groupName, const char *server, CVNOTEID *noteId)
{
    *noteId = 0;
    char key[kGroupNameSize] = {};
    CopyField(key, groupName ? groupName : "");
    LookupResult lookup;
    if (WORD status = RunLookup(server, kGroupsView, 1, key, 1, "$$NoteID\0", lookup))
        return status;
    WORD count = 0;
    const void *entry = NextLookupName(lookup.block, nullptr, &count);
    const void *match = entry && count > 0 ? NextLookupMatch(lookup.block, entry, nullptr) : nullptr;
    if (!match)
        return IDS_GROUP_NOT_FOUND;
    *noteId = MatchNoteId(match, 0);
    return 0;
}

WORD LookupForSynch(const char *server, const AccountNames &names, LookupResult &lookup)
{
    char keys[kSynchKeySize];
    if (!PackTexts(keys, sizeof keys, {names.accountName, names.fullName, names.lastName}))
        return CVERR_BUFFER_TOO_SMALL;
    return RunLookup(server, kUsersView, 3, keys, kSynchItemCount, kSynchItems, lookup);
}

PersonMatch DecideSynchMatch(const void *result, const AccountNames &names)
{
    const SynchWalk walk = {result, names};
    WORD accountCount = 0, fullNameCount = 0, lastNameCount = 0;
    const void *accountKey = NextLookupName(result, nullptr, &accountCount);
    const void *fullNameKey = accountKey ? NextLookupName(result, accountKey, &fullNameCount) : nullptr;
    const void *lastNameKey = fullNameKey ? NextLookupName(result, fullNameKey, &lastNameCount) : nullptr;
    if (!fullNameKey)
        fullNameCount = 0;
    if (!lastNameKey)
        lastNameCount = 0;

    /* Stage A: one person under the account name is this account's when it
     * carries the account or has the NT full name, unless she carries
     * another account and only her last name is the account name (a
     * namesake: the full-name stage offers her). */
    const void *accountMatch = nullptr;
    if (accountCount == 1) {
        const void *match = NextLookupMatch(result, accountKey, nullptr);
        if (!match)
            return Kind(PersonRanOut);
        bool namesake = walk.IsOtherAccount(match) && FoundOnlyByLastName(match, names.accountName);
        if (walk.IsKnownAccount(match) ||
            (!namesake && (MatchLookupItem(match, SynFullName, 0, names.fullName, false) ||
                           MatchLookupItem(match, SynFullName, 1, names.fullName, false))))
            return Taken(match);
        accountMatch = match;
        accountCount = 0; /* someone else's short name: not this account */
    }
    /* Stage B: the full name. A single person carrying another NT account
     * is a namesake, unless the account name found it too by a name of its
     * own (an account name out of date), not by its last name. */
    if (fullNameCount == 1) {
        const void *match = NextLookupMatch(result, fullNameKey, nullptr);
        if (match && walk.IsOtherAccount(match)) {
            bool foundByAccount = MatchNoteId(match, SynNoteId) == MatchNoteId(accountMatch, SynNoteId);
            /* Whatever the full name found, the account name must have found
             * her by more than her last name. */
            bool lastNameOnly = FoundOnlyByLastName(match, names.accountName);
            if (!foundByAccount || lastNameOnly)
                return Choice(fullNameKey, 1, true);
        } else if (match && !walk.IsKnownAccount(match) && FoundOnlyByLastName(match, names.fullName) &&
                   !MatchLookupItem(match, SynFirstName, 0, names.firstName, true)) {
            /* An account without a full name is looked up by its name three
             * times: a person only her last name found is confirmed here as
             * the last-name stage would have her confirmed. */
            return Choice(fullNameKey, 1, true);
        }
        return Taken(match);
    }
    if (fullNameCount >= 2)
        return walk.Walk(fullNameKey, fullNameCount, true);
    /* Stage C: the last name. */
    if (lastNameCount == 0)
        return accountCount == 0 ? Kind(PersonNotFound) : Choice(accountKey, accountCount);
    if (lastNameCount == 1) {
        const void *match = NextLookupMatch(result, lastNameKey, nullptr);
        if (!match)
            return Kind(PersonRanOut);
        if (walk.IsKnownAccount(match))
            return Taken(match);
        if (walk.IsOtherAccount(match) || !MatchLookupItem(match, SynFirstName, 0, names.firstName, true))
            return Choice(lastNameKey, 1, true); /* the administrator confirms or rejects it */
        return Taken(match);
    }
    return walk.Walk(lastNameKey, lastNameCount, false);
}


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

/* The choice among the matches of key; cancelling a choice over one
 * person reports cancelledSingle. */
static WORD ChooseCandidate(const void *result, const void *key, WORD matchCount, char *noteIdText, WORD reportFlags,
                            WORD displayItem, WORD noteIdItem, WORD cancelledSingle)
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
        outcome = matchCount > 1 ? IDS_NO_CERTAIN_MATCH : cancelledSingle;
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

WORD ChoosePersonCandidate(const void *result, const void *key, WORD matchCount, char *noteIdText,
                           WORD reportFlags, WORD displayItem, WORD noteIdItem)
{
    return ChooseCandidate(result, key, matchCount, noteIdText, reportFlags, displayItem, noteIdItem,
                           IDS_SYNCH_PERSON_NOT_FOUND);
}

static AccountNames NamesOf(const PerUserBlock &user)
{
    return {user.accountName, user.fullName, user.lastName, user.firstName};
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
    const AccountNames names = NamesOf(user);

    LookupResult lookup;
    if (WORD status = LookupForDeletion(server, &names, 1, lookup))
        return status;
    WORD count = 0;
    const void *fullNameKey = NextLookupName(lookup.block, nullptr, &count);
    /* A deletion cannot be undone: a person that is not certainly this
     * account's is offered, never taken. A rename takes a person found by
     * one of its own names even when it carried an older account name, but
     * offers one that only a last name matched. */
    PersonMatch decision = DecideDeletionMatch(lookup.block, fullNameKey, count, names, deletion != FALSE);
    switch (decision.kind) {
    case PersonTaken:
        *noteId = MatchNoteId(decision.match, DelNoteId);
        return 0;
    case PersonChoice: {
        char noteIdText[NOTE_ID_TEXT_SIZE] = {};
        /* Rejecting the one person offered leaves no certain match. */
        if (WORD status = ChooseCandidate(lookup.block, decision.key, decision.count, noteIdText, flags, DelFullName,
                                          DelNoteId, deletion ? IDS_NO_CERTAIN_MATCH : IDS_SYNCH_PERSON_NOT_FOUND))
            return status;
        *noteId = ParseNoteId(noteIdText);
        return 0;
    }
    default:
        Report(deletion ? IDS_DELETE_PERSON_NOT_FOUND : IDS_SYNCH_PERSON_NOT_FOUND, flags, user.fullName);
        return 0;
    }
}

WORD FindPersonForSynch(WORD reportMode, CVNOTEID *noteId)
{
    *noteId = 0;
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings)
        return CVERR_NOT_INITIALIZED;
    const PerUserBlock &user = settings->user;
    const AccountNames names = NamesOf(user);
    const WORD flags = static_cast<WORD>(reportMode | kSynchReportBase);

    LookupResult lookup;
    if (WORD status = LookupForSynch(settings->registrationServer, names, lookup))
        return status;
    PersonMatch decision = DecideSynchMatch(lookup.block, names);
    switch (decision.kind) {
    case PersonTaken:
        if (MatchAccountLink(decision.match, SynNetUserName, user.accountName) == LinkedToAccount)
            Report(IDS_ACCOUNT_ALREADY_LINKED, kKnownAccountFlags, user.accountName);
        *noteId = MatchNoteId(decision.match, SynNoteId);
        return 0;
    case PersonChoice: {
        /* Without boxes nobody can confirm a doubtful person: it is left
         * alone and the account counts as not synchronised. */
        if (decision.doubtful && (reportMode & kLogOnlyMode)) {
            Report(IDS_NO_CERTAIN_MATCH, flags, user.accountName);
            return IDS_NO_CERTAIN_MATCH;
        }
        char noteIdText[NOTE_ID_TEXT_SIZE] = {};
        if (WORD status = ChoosePersonCandidate(lookup.block, decision.key, decision.count, noteIdText, flags,
                                                SynFullName, SynNoteId))
            return status;
        *noteId = ParseNoteId(noteIdText);
        return 0;
    }
    default:
        Report(IDS_SYNCH_PERSON_NOT_FOUND, flags, user.fullName);
        return IDS_SYNCH_PERSON_NOT_FOUND;
    }
}
