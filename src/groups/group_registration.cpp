// The registration of one NT group: its members read from NT, the options
// asked, the group documents written and the group's users queued.
#include "groups/group_registration.h"

#include <stdio.h>
#include <string.h>
#include <lm.h>

#include "dialogs/dialog_support.h"
#include "ext/account_hooks.h"
#include "register/nt_password.h"
#include "register/password_store.h"
#include "register/preparation.h"
#include "register/run_dialog.h"
#include "register/selected_users.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/session_records.h"
#include "sync/directory_change.h"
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

// Writes one group document; false when creation has to stop.
bool CreateGroupDocument(CVDBHANDLE directory, CurrentAccount *group, WORD *status) {
    CVNOTEHANDLE note = 0;
    *status = CreateDocument(directory, &note);
    if (*status != 0)
        return false;
    char type[12];
    DecimalText(extensionGlobals.groupType, type);
    const char *items[][2] = {{"Form", "Group"}, {"ListName", group->name}, {"ListDescription", group->comment},
                              {"Type", "Group"}, {"GroupType", type}};
    for (const auto &item : items)
        if (*status == 0)
            *status = SetTextItem(note, item[0], item[1], CV_TEXT_TERMINATED);
    ShowGroupProgress(group->keptMemberCount);
    DWORD users = 0, groups = 0;
    GroupMemberEntry *entries = MemberList(group);
    for (DWORD k = 0; k < group->keptMemberCount && *status == 0; ++k) {
        GroupMemberEntry &entry = entries[k];
        const char *value = entry.listName;
        if (!entry.isGroup) {
            GetMemberFullName(entry.wideName, entry.listName);
            if (WORD prepared = PrepareMemberNames(entry.memberName, entry.listName, entry.wideName)) {
                ReportStatus(extensionGlobals.ownerWindow, prepared, kRegistrationFailureFlags,
                             extensionGlobals.resourceModule);
                CloseDocument(note);
                *status = prepared;
                return false;
            }
            value = Settings().user.fullName;
            ++users;
        } else {
            ++groups;
        }
        *status = k == 0 ? SetTextListItem(note, "Members", value, CV_TEXT_TERMINATED)
                         : AppendTextListEntry(note, "Members", value, CV_TEXT_TERMINATED, FALSE);
        UpdateGroupProgress(k + 1, group->keptMemberCount, group, IDS_GROUP_PROGRESS);
    }
    if (*status == 0)
        *status = UpdateDocument(note, 0);
    CloseDocument(note);
    if (*status != 0) {
        ReportStatus(extensionGlobals.ownerWindow, *status, kLibraryFailureFlags, nullptr);
        return false;
    }
    char userText[12], groupText[12];
    DecimalText(users, userText);
    DecimalText(groups, groupText);
    ReportStatus(extensionGlobals.ownerWindow, IDS_GROUP_CREATED, kCreatedFlags, extensionGlobals.resourceModule,
                 {group->name, userText, groupText});
    return true;
}

// Prepares and queues one member; false when queuing has to stop.
bool QueueMember(GroupMemberEntry &entry, DWORD createGroup, DWORD *remaining) {
    const ExtensionGlobals &g = extensionGlobals;
    // The group's creation fills the full names; a user it did not reach
    // (the directory could not be opened, creation stopped) is asked for
    // here, or it would be registered under its account name.
    if (!createGroup || entry.listName[0] == 0)
        GetMemberFullName(entry.wideName, entry.listName);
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

WORD CreateGroupDocuments() {
    const ExtensionGlobals &g = extensionGlobals;
    DWORD toCreate = RunGroupCount(), created = 0, added = 0;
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
            if (!CreateGroupDocument(scope.directory, group, &status))
                break;
            ++created;
            added += group->keptMemberCount;
        }
        CloseGroupProgress();
    }
    char createdText[12], addedText[12], failedText[12];
    DecimalText(created, createdText);
    DecimalText(added, addedText);
    DecimalText(toCreate - created, failedText);
    ReportStatus(g.ownerWindow, IDS_GROUP_SUMMARY, kSummaryFlags, g.resourceModule,
                 {createdText, addedText, failedText});
    return status;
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
    for (DWORD i = 0; go && i < RunGroupCount(); ++i) {
        CurrentAccount *group = RunGroup(i);
        if (group->keptMemberCount == 0)
            continue;
        if (!createGroup)
            ShowGroupProgress(group->keptMemberCount);
        GroupMemberEntry *entries = MemberList(group);
        for (DWORD k = 0; go && k < group->keptMemberCount; ++k) {
            if (entries[k].isGroup)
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
        if (group->createGroup)
            CreateGroupDocuments();
        DWORD users = group->keptMemberCount - group->memberGroupCount;
        if (group->synchMemberGroups && Table())
            users += Table()->memberTotal;
        if (group->registerMembers && users != 0)
            QueueGroupMembers(users, group->createGroup);
    }
    ReleaseRun();
}
