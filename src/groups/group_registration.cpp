// The registration of one NT group: its members read from NT, the options
// asked, the group documents written and the group's users queued.
#include "groups/group_registration.h"

#include <stdio.h>
#include <string.h>
#include <lm.h>

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dialogs/dialog_support.h"
#include "core/account_names.h"
#include "register/nt_password.h"
#include "register/password_store.h"
#include "register/preparation.h"
#include "register/run_dialog.h"
#include "register/selected_users.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/session_records.h"
#include "sync/directory_change.h"
#include "sync/person_lookup.h"
#include "sync/wait_cursor.h"

namespace {

const DWORD kFirstReadSize = 2000;
const DWORD kFirstMultiplier = 10;
const DWORD kMultiplierStep = 100;

const WORD kBoxFailureFlags = ReportError | 0x0010 | ReportBeep | ReportAlsoLog;      // 0x413
const WORD kLoggedFailureFlags = ReportError | 0x0010 | ReportLogOnly;                 // 0x414
const WORD kRegistrationFailureFlags = ReportError | ReportTitleRegistration | ReportBeep | ReportAlsoLog; // 0x423
const WORD kCreatedFlags = ReportInformation | ReportLogOnly;                          // 0x104
const WORD kLibraryFailureFlags = ReportLogOnly;                                       // 0x004
const WORD kSummaryFlags = ReportInformation | 0x0010 | ReportAlsoLog;                 // 0x111

// From this many users, one listing of NT's users with their full names
// costs less than asking NT for each user.
const DWORD kListUsersFrom = 8;
// The first answer of the listing, which also tells how many users NT has;
// a listing of up to that many times the run's users is still the cheaper.
const DWORD kProbeBytes = 4096;
const DWORD kListFactor = 50;
// Members looked up in the directory with one request.
const WORD kMembersPerLookup = 256;

const WORD kSidTypeGroup = 2;
const WORD kSidTypeWellKnownGroup = 5;

SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }

MemberGroupTable *Table() { return static_cast<MemberGroupTable *>(extensionGlobals.memberGroupTable); }

// NT calls go to the focus's domain controller, or to this computer.
const WCHAR *FocusServer() {
    const ExtensionGlobals &g = extensionGlobals;
    return g.focusIsLocal || g.focusDcName[0] == 0 ? nullptr : g.focusDcName;
}

void DecimalText(DWORD value, char (&text)[12]) { snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value)); }

void FreeMemberList(CurrentAccount *group) { FreeGroupBlock(&group->memberListHandle, &group->memberList); }

struct NetBufferScope {
    LPBYTE buffer = nullptr;
    ~NetBufferScope() { Release(); }
    void Release() {
        if (buffer)
            NetApiBufferFree(buffer);
        buffer = nullptr;
    }
};

bool AskYesNo(WORD number, WORD titleNumber, Insertions insertions) {
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text, insertions);
    return ShowMessageBox(extensionGlobals.ownerWindow, text, titleNumber, MB_YESNO | MB_ICONQUESTION, TRUE) == IDYES;
}

NET_API_STATUS ReadMembersOnce(const CurrentAccount *group, DWORD request, NetBufferScope *result, DWORD *read,
                               DWORD *total, DWORD_PTR *resume) {
    if (group->isGlobalGroup)
        return NetGroupGetUsers(FocusServer(), group->wideName, 0, &result->buffer, request, read, total, resume);
    return NetLocalGroupGetMembers(FocusServer(), group->wideName, 1, &result->buffer, request, read, total, resume);
}

WORD FillMemberList(CurrentAccount *group, const BYTE *buffer, DWORD count) {
    void *address = nullptr;
    WORD status = AllocateGroupBlock(count * sizeof(GroupMemberEntry), &group->memberListHandle, &address);
    if (status != 0) {
        ReportStatus(extensionGlobals.ownerWindow, status, kBoxFailureFlags, nullptr);
        return status;
    }
    group->memberList = address;
    GroupMemberEntry *entries = MemberList(group);
    group->memberGroupCount = 0;
    for (DWORD i = 0; i < count; ++i) {
        const WCHAR *name = nullptr;
        if (group->isGlobalGroup) {
            name = reinterpret_cast<const GROUP_USERS_INFO_0 *>(buffer)[i].grui0_name;
        } else {
            const LOCALGROUP_MEMBERS_INFO_1 &member = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_1 *>(buffer)[i];
            name = member.lgrmi1_name;
            if (member.lgrmi1_sidusage == kSidTypeGroup || member.lgrmi1_sidusage == kSidTypeWellKnownGroup)
                entries[i].isGroup = 1;
        }
        // A name that cannot be carried over exactly stays empty: it is
        // then refused like a member without a name.
        if (name && wcslen(name) < sizeof entries[i].wideName / sizeof(WCHAR) &&
            WideToClientText(name, entries[i].memberName, sizeof entries[i].memberName))
            wcscpy(entries[i].wideName, name);
        if (entries[i].isGroup)
            ++group->memberGroupCount;
    }
    group->memberCount = count;
    return 0;
}

// The entries not excluded, in order, become the whole member list.
WORD KeepChosenMembers(CurrentAccount *group) {
    if (group->keptMemberCount == 0) {
        group->memberGroupCount = 0;
        FreeMemberList(group);
        group->memberCount = 0;
        return 0;
    }
    if (group->keptMemberCount < group->memberCount) {
        CVHANDLE handle = 0;
        void *address = nullptr;
        WORD status = AllocateGroupBlock(group->keptMemberCount * sizeof(GroupMemberEntry), &handle, &address);
        if (status != 0) {
            ReportStatus(extensionGlobals.ownerWindow, status, kBoxFailureFlags, nullptr);
            return status;
        }
        GroupMemberEntry *kept = static_cast<GroupMemberEntry *>(address);
        const GroupMemberEntry *all = MemberList(group);
        DWORD n = 0;
        group->memberGroupCount = 0;
        for (DWORD i = 0; i < group->memberCount && n < group->keptMemberCount; ++i) {
            if (all[i].excluded)
                continue;
            kept[n] = all[i];
            if (kept[n].isGroup)
                ++group->memberGroupCount;
            ++n;
        }
        FreeMemberList(group);
        group->memberListHandle = handle;
        group->memberList = address;
        group->keptMemberCount = n;
        group->memberCount = n;
    }
    GroupMemberEntry *entries = MemberList(group);
    for (DWORD i = 0; i < group->keptMemberCount; ++i)
        if (entries[i].isGroup)
            CopyField(entries[i].listName, entries[i].memberName);
    return 0;
}

// The groups of the run: the selected one, then the member groups when
// they are synchronised.
DWORD RunGroupCount() {
    const CurrentAccount *group = extensionGlobals.currentAccount;
    return 1 + (group->synchMemberGroups && Table() ? Table()->recordCount : 0);
}

CurrentAccount *RunGroup(DWORD index) {
    return index == 0 ? extensionGlobals.currentAccount : &Table()->records[index - 1];
}

void ReleaseMemberGroups() {
    MemberGroupTable *table = Table();
    if (!table)
        return;
    if (table->records)
        for (DWORD i = 0; i < table->recordCount; ++i)
            FreeMemberList(&table->records[i]);
    void *records = table->records;
    FreeGroupBlock(&table->recordsHandle, &records);
    CVHANDLE header = table->headerHandle;
    void *address = table;
    FreeGroupBlock(&header, &address);
    extensionGlobals.memberGroupTable = nullptr;
}

void ReleaseRun() {
    ReleaseMemberGroups();
    if (CurrentAccount *group = extensionGlobals.currentAccount)
        FreeMemberList(group);
    ReleaseCurrentAccount();
}

WORD ReadMembersOfMemberGroups() {
    MemberGroupTable *table = Table();
    for (DWORD i = 0; i < table->recordCount; ++i) {
        CurrentAccount &record = table->records[i];
        if (WORD status = ReadGroupMembers(&record))
            return status;
        record.keptMemberCount = record.memberCount;
        table->memberTotal += record.memberCount;
    }
    return 0;
}

// NT account names compare without regard to case.
std::wstring AccountKey(const WCHAR *name) {
    std::wstring key = name ? name : L"";
    if (!key.empty())
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

std::wstring MemberKey(const GroupMemberEntry &entry) { return AccountKey(entry.wideName); }

// Every user of NT with its full name, from one listing; false when NT
// cannot list them at once, or when its users outnumber the run's so far
// that asking for each of the run's users costs less.
bool ListNtFullNames(DWORD users, NetBufferScope *listing, std::unordered_map<std::wstring, const WCHAR *> *index) {
    DWORD read = 0, total = 0, resume = 0;
    NET_API_STATUS answer = NetUserEnum(FocusServer(), 10, FILTER_NORMAL_ACCOUNT, &listing->buffer, kProbeBytes,
                                        &read, &total, &resume);
    if (answer == ERROR_MORE_DATA && total <= kListFactor * users) {
        listing->Release();
        read = total = resume = 0;
        answer = NetUserEnum(FocusServer(), 10, FILTER_NORMAL_ACCOUNT, &listing->buffer, MAX_PREFERRED_LENGTH, &read,
                             &total, &resume);
    }
    if (answer != NERR_Success || !listing->buffer)
        return false;
    const USER_INFO_10 *entries = reinterpret_cast<const USER_INFO_10 *>(listing->buffer);
    index->reserve(read);
    for (DWORD i = 0; i < read; ++i)
        index->emplace(AccountKey(entries[i].usri10_name), entries[i].usri10_full_name);
    return true;
}

// The NT full name of every user of the run into its listName, with as few
// NT calls as the group's size allows; a user the listing misses is asked
// for alone (and reported when NT cannot answer).
void FillRunFullNames() {
    DWORD users = 0;
    for (DWORD i = 0; i < RunGroupCount(); ++i) {
        const CurrentAccount *group = RunGroup(i);
        const GroupMemberEntry *entries = MemberList(group);
        for (DWORD k = 0; k < group->keptMemberCount; ++k)
            users += entries[k].isGroup ? 0 : 1;
    }
    NetBufferScope listing;
    std::unordered_map<std::wstring, const WCHAR *> index;
    bool listed = users >= kListUsersFrom && ListNtFullNames(users, &listing, &index);
    for (DWORD i = 0; i < RunGroupCount(); ++i) {
        CurrentAccount *group = RunGroup(i);
        GroupMemberEntry *entries = MemberList(group);
        for (DWORD k = 0; k < group->keptMemberCount; ++k) {
            GroupMemberEntry &entry = entries[k];
            if (entry.isGroup)
                continue;
            auto found = listed ? index.find(MemberKey(entry)) : index.end();
            if (found != index.end())
                WideToClientText(found->second ? found->second : L"", entry.listName, sizeof entry.listName);
            else
                GetMemberFullName(entry.wideName, entry.listName);
        }
    }
}

// For each kept member, the name the group document lists: a group's name;
// for a user, the directory name of the person certainly this user's, so
// that the user's deletion takes it out of the group; empty for a user the
// directory does not hold yet.
std::vector<std::string> DirectoryMemberNames(const CurrentAccount *group) {
    std::vector<std::string> names(group->keptMemberCount);
    const GroupMemberEntry *entries = MemberList(group);
    std::vector<DWORD> users;
    for (DWORD k = 0; k < group->keptMemberCount; ++k) {
        if (entries[k].isGroup)
            names[k] = entries[k].listName;
        else if (entries[k].memberName[0])
            users.push_back(k);
    }
    const char *server = Settings().registrationServer;
    for (size_t first = 0; first < users.size(); first += kMembersPerLookup) {
        WORD count = static_cast<WORD>(users.size() - first < kMembersPerLookup ? users.size() - first : kMembersPerLookup);
        std::vector<AccountNames> accounts(count);
        for (WORD i = 0; i < count; ++i) {
            const GroupMemberEntry &entry = entries[users[first + i]];
            bool hasFullName = entry.listName[0] != 0;
            accounts[i] = {entry.memberName, hasFullName ? entry.listName : entry.memberName,
                           hasFullName ? "" : entry.memberName, ""};
        }
        LookupResult lookup;
        if (LookupForDeletion(server, accounts.data(), count, lookup) != 0)
            continue; // listed under their NT names
        const void *key = nullptr;
        for (WORD i = 0; i < count; ++i) {
            WORD matches = 0;
            key = NextLookupName(lookup.block, key, &matches);
            if (!key)
                break;
            PersonMatch decision = DecideDeletionMatch(lookup.block, key, matches, accounts[i], true);
            key = NextLookupName(lookup.block, key, nullptr);
            if (decision.kind == PersonTaken) {
                char name[sizeof(GroupMemberEntry::listName)] = {};
                GetLookupItemText(decision.match, DelFullName, 0, name, sizeof name);
                names[users[first + i]] = name;
            }
            if (!key)
                break;
        }
    }
    return names;
}

// The entries of a text list item, in order.
std::vector<std::string> ListEntries(CVNOTEHANDLE note, const char *item) {
    std::vector<std::string> entries;
    WORD count = GetTextListCount(note, item);
    for (WORD i = 0; i < count; ++i) {
        char entry[sizeof(GroupMemberEntry::listName)] = {};
        GetTextListEntry(note, item, i, entry, sizeof entry);
        entries.push_back(entry);
    }
    return entries;
}

// Writes the list whole: appending entry by entry would look for
// duplicates in, and copy, the growing list each time.
WORD WriteMembers(CVNOTEHANDLE note, const std::vector<std::string> &members) {
    std::string packed;
    for (const std::string &member : members)
        packed.append(member).push_back('\0');
    return AppendItem(note, CV_ITEM_SUMMARY, "Members", CV_TYPE_TEXT_LIST, packed.data(),
                      static_cast<DWORD>(packed.size()));
}

// Adds the values not yet in list, in order; returns how many were added.
DWORD AddDistinct(std::vector<std::string> *list, const std::vector<std::string> &values,
                  const std::vector<bool> &isGroup, DWORD *users, DWORD *groups) {
    std::unordered_set<std::string> present(list->begin(), list->end());
    DWORD added = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        if (!present.insert(values[k]).second)
            continue;
        list->push_back(values[k]);
        ++added;
        ++*(isGroup[k] ? groups : users);
    }
    return added;
}

// Writes one group document, or adds the members to the group of that name
// the directory already has; false when creation has to stop. written
// receives the document and the values listed for the members.
bool CreateGroupDocument(CVDBHANDLE directory, CurrentAccount *group, WrittenGroup *written, DWORD *added,
                         WORD *status) {
    const ExtensionGlobals &g = extensionGlobals;
    ShowGroupProgress(group->keptMemberCount);
    std::vector<std::string> values = DirectoryMemberNames(group);
    std::vector<bool> isGroup(group->keptMemberCount);
    DWORD users = 0, groups = 0;
    GroupMemberEntry *entries = MemberList(group);
    for (DWORD k = 0; k < group->keptMemberCount; ++k) {
        GroupMemberEntry &entry = entries[k];
        isGroup[k] = entry.isGroup != 0;
        if (!entry.isGroup) {
            // The group lists a full name too long for a person whole;
            // only registering that member is refused.
            WORD prepared = PrepareMemberNames(entry.memberName, entry.listName, entry.wideName);
            if (prepared != 0 && prepared != IDS_FULL_NAME_TOO_LONG) {
                ReportStatus(g.ownerWindow, prepared, kRegistrationFailureFlags, g.resourceModule);
                *status = prepared;
                return false;
            }
            if (values[k].empty())
                values[k] = entry.listName[0] ? entry.listName : entry.memberName;
            ++users;
        } else {
            ++groups;
        }
        UpdateGroupProgress(k + 1, group->keptMemberCount, group, IDS_GROUP_PROGRESS);
    }

    CVNOTEID existing = 0;
    bool update = LookupGroupNoteId(group->name, Settings().registrationServer, &existing) == 0 && existing != 0;
    CVNOTEHANDLE note = 0;
    std::vector<std::string> members;
    if (update) {
        *status = OpenDocument(directory, existing, 0, &note);
        if (*status == 0)
            members = ListEntries(note, "Members");
        users = groups = 0;
        *added = AddDistinct(&members, values, isGroup, &users, &groups);
    } else {
        *status = CreateDocument(directory, &note);
        char type[12];
        DecimalText(g.groupType, type);
        const char *items[][2] = {{"Form", "Group"}, {"ListName", group->name}, {"ListDescription", group->comment},
                                  {"Type", "Group"}, {"GroupType", type}};
        for (const auto &item : items)
            if (*status == 0)
                *status = SetTextItem(note, item[0], item[1], CV_TEXT_TERMINATED);
        DWORD ignoredUsers = 0, ignoredGroups = 0;
        AddDistinct(&members, values, isGroup, &ignoredUsers, &ignoredGroups);
        *added = group->keptMemberCount;
    }
    if (*status == 0)
        *status = WriteMembers(note, members);
    if (*status == 0)
        *status = UpdateDocument(note, 0);
    if (*status == 0) {
        written->noteId = GetDocumentId(note);
        written->values = values;
    }
    if (note)
        CloseDocument(note);
    if (*status != 0) {
        ReportStatus(g.ownerWindow, *status, kLibraryFailureFlags, nullptr);
        return false;
    }
    char userText[12], groupText[12];
    DecimalText(users, userText);
    DecimalText(groups, groupText);
    ReportStatus(g.ownerWindow, update ? IDS_GROUP_UPDATED : IDS_GROUP_CREATED, kCreatedFlags, g.resourceModule,
                 {group->name, userText, groupText});
    return true;
}

// Once the run has registered users of the group, its document lists them
// by their directory names instead of their NT names.
void RenameRegisteredMembers(CVDBHANDLE directory, const CurrentAccount *group, const WrittenGroup &written) {
    std::vector<std::string> now = DirectoryMemberNames(group);
    // Users of one NT full name were listed once under it; each gets its
    // own directory name now.
    std::unordered_map<std::string, std::vector<std::string>> renamed;
    const GroupMemberEntry *entries = MemberList(group);
    std::unordered_set<std::string> stillListed; // a user of that name is not registered
    for (size_t k = 0; k < now.size() && k < written.values.size(); ++k) {
        if (entries[k].isGroup)
            continue;
        if (!now[k].empty() && now[k] != written.values[k])
            renamed[written.values[k]].push_back(now[k]);
        else
            stillListed.insert(written.values[k]);
    }
    if (renamed.empty())
        return;
    for (auto &names : renamed)
        if (stillListed.count(names.first))
            names.second.insert(names.second.begin(), names.first);
    CVNOTEHANDLE note = 0;
    if (OpenDocument(directory, written.noteId, 0, &note) != 0)
        return;
    std::vector<std::string> members = ListEntries(note, "Members"), kept;
    std::unordered_set<std::string> present;
    for (const std::string &member : members) {
        auto found = renamed.find(member);
        for (const std::string &value : found == renamed.end() ? std::vector<std::string>{member} : found->second)
            if (present.insert(value).second)
                kept.push_back(value);
    }
    WORD status = WriteMembers(note, kept);
    if (status == 0)
        status = UpdateDocument(note, 0);
    CloseDocument(note);
    if (status != 0)
        ReportStatus(extensionGlobals.ownerWindow, status, kLibraryFailureFlags, nullptr);
}

// Prepares and queues one member; false when queuing has to stop.
bool QueueMember(GroupMemberEntry &entry, DWORD createGroup, DWORD *remaining) {
    const ExtensionGlobals &g = extensionGlobals;
    if (WORD status = PrepareMemberNames(entry.memberName, entry.listName, entry.wideName)) {
        ReportStatus(g.ownerWindow, status, kRegistrationFailureFlags, g.resourceModule);
        return false;
    }
    Settings().user.memberRegistrationFlag = createGroup;
    --*remaining;
    WORD status = PrepareUserRegistration(FALSE);
    if (status == 0) {
        NoteUserQueued();
        return true;
    }
    if (status != PREPARATION_CANCELLED || *remaining == 0)
        return status == PREPARATION_CANCELLED;
    char number[12];
    DecimalText(*remaining, number);
    return !AskYesNo(IDS_CANCEL_REMAINING, IDS_TITLE_REGISTRATION, {number});
}

// The users of the run, each once however many of its groups hold it.
DWORD DistinctRunUsers() {
    std::set<std::wstring> users;
    for (DWORD i = 0; i < RunGroupCount(); ++i) {
        const CurrentAccount *group = RunGroup(i);
        const GroupMemberEntry *entries = MemberList(group);
        for (DWORD k = 0; k < group->keptMemberCount; ++k)
            if (!entries[k].isGroup)
                users.insert(MemberKey(entries[k]));
    }
    return static_cast<DWORD>(users.size());
}

} // namespace

WORD AllocateGroupBlock(DWORD size, CVHANDLE *handle, void **address) {
    *handle = 0;
    *address = nullptr;
    WORD status = AllocMemory(RECORD_MEMORY_TYPE, size, handle);
    if (status != 0)
        return status;
    *address = LockMemory(*handle);
    if (!*address) {
        FreeMemory(*handle);
        *handle = 0;
        return CVERR_NO_MEMORY;
    }
    memset(*address, 0, size);
    return 0;
}

void FreeGroupBlock(CVHANDLE *handle, void **address) {
    if (*handle) {
        if (*address)
            UnlockMemory(*handle);
        FreeMemory(*handle);
    }
    *handle = 0;
    *address = nullptr;
}

WORD GetMemberFullName(const WCHAR *wideName, char *fullName) {
    fullName[0] = 0;
    NetBufferScope info;
    NET_API_STATUS result = NetUserGetInfo(FocusServer(), wideName, 10, &info.buffer);
    if (result != NERR_Success || !info.buffer) {
        ReportStatus(extensionGlobals.ownerWindow, IDS_NAME_INFO_UNAVAILABLE, kBoxFailureFlags,
                     extensionGlobals.resourceModule);
        return static_cast<WORD>(result ? result : ERROR_INVALID_DATA);
    }
    const WCHAR *name = reinterpret_cast<const USER_INFO_10 *>(info.buffer)->usri10_full_name;
    WideToClientText(name ? name : L"", fullName, sizeof(GroupMemberEntry::listName));
    return 0;
}

WORD PrepareMemberNames(const char *memberName, const char *fullName, const WCHAR *wideName) {
    PerUserBlock &user = Settings().user;
    user.fullName[0] = user.lastName[0] = user.firstName[0] = 0;
    user.accountName[0] = user.middleName[0] = 0;
    user.wideAccountName[0] = 0;
    SecureZeroMemory(user.userPassword, sizeof user.userPassword);
    if (!memberName || !memberName[0] || !wideName || !wideName[0] ||
        wcslen(wideName) >= sizeof user.wideAccountName / sizeof(WCHAR))
        return IDS_NO_ACCOUNT_NAME;
    CopyField(user.accountName, memberName);
    wcscpy(user.wideAccountName, wideName);
    if (fullName && fullName[0]) {
        // A cut name would register the member as someone else.
        if (!FullNameFits(fullName))
            return IDS_FULL_NAME_TOO_LONG;
        CopyField(user.fullName, fullName);
    } else {
        CopyField(user.lastName, memberName);
        CopyField(user.fullName, user.lastName);
    }
    return 0;
}

WORD ReadGroupMembers(CurrentAccount *group) {
    const ExtensionGlobals &g = extensionGlobals;
    DWORD request = kFirstReadSize, multiplier = kFirstMultiplier;
    for (;;) {
        NetBufferScope result;
        DWORD read = 0, total = 0;
        DWORD_PTR resume = 0;
        NET_API_STATUS answer = ReadMembersOnce(group, request, &result, &read, &total, &resume);
        if (answer != NERR_Success && answer != ERROR_MORE_DATA) {
            ReportStatus(g.ownerWindow, IDS_SELECTION_UNKNOWN, kBoxFailureFlags, g.resourceModule);
            return IDS_SELECTION_UNKNOWN;
        }
        // More to come (even when the first entry did not fit): read again
        // from the start with room for everything reported.
        if (resume != 0 || answer == ERROR_MORE_DATA) {
            multiplier += kMultiplierStep;
            request = multiplier * (total > read ? total : read + 1);
            continue;
        }
        if (read == 0) {
            if (!AskYesNo(IDS_GROUP_EMPTY, IDS_TITLE_EXTENSION, {group->name}))
                return IDS_GROUP_EMPTY;
            group->memberCount = 0;
            group->memberGroupCount = 0;
            return 0;
        }
        return FillMemberList(group, result.buffer, read);
    }
}

bool ReadMemberGroups() {
    ExtensionGlobals &g = extensionGlobals;
    CurrentAccount *group = g.currentAccount;
    if (group->memberGroupCount == 0)
        return false;
    CVHANDLE headerHandle = 0;
    void *header = nullptr;
    WORD status = AllocateGroupBlock(sizeof(MemberGroupTable), &headerHandle, &header);
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, kBoxFailureFlags, nullptr);
        return false;
    }
    MemberGroupTable *table = static_cast<MemberGroupTable *>(header);
    table->headerHandle = headerHandle;
    g.memberGroupTable = table;
    void *records = nullptr;
    status = AllocateGroupBlock(group->memberGroupCount * sizeof(CurrentAccount), &table->recordsHandle, &records);
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, kBoxFailureFlags, nullptr);
        ReleaseMemberGroups();
        return false;
    }
    table->records = static_cast<CurrentAccount *>(records);
    const GroupMemberEntry *entries = MemberList(group);
    for (DWORD i = 0; i < group->keptMemberCount && table->recordCount < group->memberGroupCount; ++i) {
        if (!entries[i].isGroup)
            continue;
        CurrentAccount &record = table->records[table->recordCount];
        memset(&record, 0, sizeof record);
        record.isGlobalGroup = 1;
        CopyField(record.name, entries[i].memberName);
        memcpy(record.wideName, entries[i].wideName, sizeof record.wideName);
        NetBufferScope info;
        if (NetGroupGetInfo(FocusServer(), record.wideName, 1, &info.buffer) != NERR_Success || !info.buffer) {
            ReportStatus(g.ownerWindow, IDS_NAME_INFO_UNAVAILABLE, kLoggedFailureFlags, g.resourceModule);
            continue;
        }
        const WCHAR *comment = reinterpret_cast<const GROUP_INFO_1 *>(info.buffer)->grpi1_comment;
        WideToClientText(comment ? comment : L"", record.comment, sizeof record.comment);
        ++table->recordCount;
    }
    return true;
}

WORD CreateGroupDocuments(std::vector<WrittenGroup> *written) {
    const ExtensionGlobals &g = extensionGlobals;
    DWORD toCreate = RunGroupCount(), created = 0, added = 0;
    std::vector<WrittenGroup> documents(toCreate);
    WORD status = 0;
    {
        DirectoryChangeScope scope(Settings().registrationServer);
        status = scope.openStatus;
        if (status != 0)
            ReportStatus(g.ownerWindow, status, kLibraryFailureFlags, nullptr);
        for (DWORD i = 0; i < toCreate && status == 0; ++i) {
            CurrentAccount *group = RunGroup(i);
            if (group->keptMemberCount == 0)
                continue;
            DWORD members = 0;
            if (!CreateGroupDocument(scope.directory, group, &documents[i], &members, &status))
                break;
            ++created;
            added += members;
        }
        CloseGroupProgress();
    }
    char createdText[12], addedText[12], failedText[12];
    DecimalText(created, createdText);
    DecimalText(added, addedText);
    DecimalText(toCreate - created, failedText);
    ReportStatus(g.ownerWindow, IDS_GROUP_SUMMARY, kSummaryFlags, g.resourceModule,
                 {createdText, addedText, failedText});
    if (written)
        written->swap(documents);
    return status;
}

// After the run dialog: the registered users are listed by their directory
// names in the groups written before they existed.
void RenameRegisteredMembersOfRun(const std::vector<WrittenGroup> &written) {
    DirectoryChangeScope scope(Settings().registrationServer);
    if (scope.openStatus != 0)
        return;
    for (DWORD i = 0; i < RunGroupCount() && i < written.size(); ++i)
        if (written[i].noteId != 0)
            RenameRegisteredMembers(scope.directory, RunGroup(i), written[i]);
}

void QueueGroupMembers(DWORD userCount, DWORD createGroup) {
    ExtensionGlobals &g = extensionGlobals;
    SessionSettings &settings = Settings();
    settings.user.registrationOptionsSnapshot = settings.registrationFlags;
    bool go = true;
    if (g.prompting == 0) {
        char text[REPORT_TEXT_CAPACITY];
        FormatStatusText(IDS_CONFIRM_REGISTER, g.resourceModule, text, sizeof text);
        go = ShowMessageBox(g.ownerWindow, text, IDS_TITLE_EXTENSION, MB_OKCANCEL | MB_ICONQUESTION, FALSE) == IDOK;
    }
    if (go) {
        if (!(g.enabledFeatures & AllOperations))
            g.enabledFeatures |= SelectedOperations | Registration;
        if (userCount > 1 && ChooseRegistrationMode() != 0) {
            g.currentAccount->registerMembers = 0;
            go = false;
        } else if (HasStateBits(PromptForUserInfo)) {
            ReadMinimumPasswordLength();
        } else if (WORD status = EnsurePasswordStore()) {
            ReportStatus(g.ownerWindow, status, kRegistrationFailureFlags, nullptr);
            go = false;
        }
    }
    DWORD remaining = userCount;
    // A user in two groups of the run is one user: queued once.
    std::set<std::wstring> queued;
    for (DWORD i = 0; go && i < RunGroupCount(); ++i) {
        CurrentAccount *group = RunGroup(i);
        if (group->keptMemberCount == 0)
            continue;
        if (!createGroup)
            ShowGroupProgress(group->keptMemberCount);
        GroupMemberEntry *entries = MemberList(group);
        for (DWORD k = 0; go && k < group->keptMemberCount; ++k) {
            if (entries[k].isGroup || !queued.insert(MemberKey(entries[k])).second)
                continue;
            go = QueueMember(entries[k], createGroup, &remaining);
            if (go && !createGroup)
                UpdateGroupProgress(k + 1, group->keptMemberCount, group, IDS_GROUP_PROGRESS);
        }
    }
    CloseGroupProgress();
    if (HasStateBits(PendingRegistrations)) {
        ClearStateBits(Unloading);
        OpenRegistrationRunDialog();
        g.runOffered = 1;
    }
    SetStateBits(PromptForUserInfo);
}

void RegisterSelectedGroup() {
    ExtensionGlobals &g = extensionGlobals;
    CurrentAccount *group = g.currentAccount;
    if (!group)
        return;
    bool proceed = g.sessionSettings != nullptr;
    if (proceed) {
        WaitCursorScope wait;
        Settings().user.registrationOptionsSnapshot = Settings().registrationFlags;
        group->memberCount = 0;
        proceed = ReadGroupMembers(group) == 0;
    }
    if (proceed) {
        group->keptMemberCount = group->memberCount;
        group->registerMembers = group->memberCount > 0;
        group->synchMemberGroups = group->memberGroupCount > 0;
        if (ShowGroupOptionsDialog() != 0) {
            group->registerMembers = group->createGroup = group->synchMemberGroups = 0;
            proceed = false;
        }
        proceed = proceed && (group->registerMembers || group->createGroup);
    }
    if (proceed) {
        WaitCursorScope wait;
        proceed = KeepChosenMembers(group) == 0;
        if (proceed && group->synchMemberGroups) {
            if (!ReadMemberGroups())
                group->synchMemberGroups = 0;
            else
                proceed = ReadMembersOfMemberGroups() == 0;
        }
    }
    if (proceed) {
        {
            WaitCursorScope wait;
            FillRunFullNames();
        }
        std::vector<WrittenGroup> written;
        if (group->createGroup)
            CreateGroupDocuments(&written);
        DWORD users = DistinctRunUsers();
        if (group->registerMembers && users != 0) {
            QueueGroupMembers(users, group->createGroup);
            if (group->createGroup)
                RenameRegisteredMembersOfRun(written);
        }
    }
    ReleaseRun();
}
