/* The pending registration queue. Nodes are locked only while they are
 * read or written. Appends go to the tail the queue keeps and the run takes
 * the head, so neither walks the list; only a store into the middle does. */
#include "register/registration_queue.h"

#include <string.h>

#include <corvel.h>

#include "core/account_names.h"
#include "core/records.h"

namespace {

/* The node's memory for the length of a scope; null for a bad handle. */
struct LockedNode {
    explicit LockedNode(CVHANDLE handle) : handle(handle), node(static_cast<PendingQueueNode *>(LockMemory(handle))) {}
    ~LockedNode()
    {
        if (node)
            UnlockMemory(handle);
    }
    LockedNode(const LockedNode &) = delete;
    LockedNode &operator=(const LockedNode &) = delete;
    CVHANDLE handle;
    PendingQueueNode *node;
};

CVHANDLE NextOf(CVHANDLE handle)
{
    LockedNode locked(handle);
    return locked.node ? locked.node->next : 0;
}

void SetNextOf(CVHANDLE handle, CVHANDLE next)
{
    LockedNode locked(handle);
    if (locked.node)
        locked.node->next = next;
}

/* The handle of the node at position, 0 past the end; *previous gets the
 * node before it (0 for the head). */
CVHANDLE NodeAt(const SessionSettings &settings, WORD position, CVHANDLE *previous)
{
    CVHANDLE before = 0, node = settings.pendingQueueHead;
    for (WORD i = 0; node && i < position; ++i) {
        before = node;
        node = NextOf(node);
    }
    if (previous)
        *previous = before;
    return node;
}

static_assert(sizeof(PendingQueueNode) == sizeof(PerUserBlock) + sizeof(CVHANDLE), "a node has no padding");

/* Appends a node after last (0: the queue is empty) holding a copy of user,
 * or cleared when user is null; *appended gets it. */
WORD AppendNode(SessionSettings &settings, CVHANDLE last, const PerUserBlock *user, CVHANDLE *appended)
{
    CVHANDLE handle = 0;
    WORD status = AllocMemory(RECORD_MEMORY_TYPE, sizeof(PendingQueueNode), &handle);
    if (status != 0 || handle == 0)
        return status ? status : (WORD)CVERR_NO_MEMORY;
    {
        LockedNode locked(handle);
        if (!locked.node) {
            FreeMemory(handle);
            return CVERR_NO_MEMORY;
        }
        /* The copy writes every byte the clearing would: a block copied
         * whole is not cleared first. */
        if (user) {
            locked.node->user = *user;
            locked.node->next = 0;
        } else {
            memset(locked.node, 0, sizeof *locked.node);
        }
    }
    if (last)
        SetNextOf(last, handle);
    else
        settings.pendingQueueHead = handle;
    settings.pendingQueueTail = handle;
    ++settings.pendingLimit;
    *appended = handle;
    return 0;
}

template <typename T, size_t N> void Restore(T (&field)[N], const T (&saved)[N]) { memcpy(field, saved, sizeof field); }

/* The run takes these from the queued copy; the rest of the block keeps the
 * values of the latest preparation. */
void RestoreSavedFields(PerUserBlock &user, const PerUserBlock &saved)
{
    user.certifierContext = saved.certifierContext;
    user.registrationOptionsSnapshot = saved.registrationOptionsSnapshot;
    user.userFlags = saved.userFlags;
    user.mailTypeIndex = saved.mailTypeIndex;
    user.mailSystemCode = saved.mailSystemCode;
    user.ntPasswordPending = saved.ntPasswordPending;
    Restore(user.orgUnit, saved.orgUnit);
    Restore(user.mailFilePath, saved.mailFilePath);
    Restore(user.registrationServerPath, saved.registrationServerPath);
    Restore(user.mailServerPath, saved.mailServerPath);
    Restore(user.extraRegistrationText, saved.extraRegistrationText);
    Restore(user.fullName, saved.fullName);
    Restore(user.lastName, saved.lastName);
    Restore(user.firstName, saved.firstName);
    Restore(user.accountName, saved.accountName);
    Restore(user.wideAccountName, saved.wideAccountName);
    Restore(user.middleName, saved.middleName);
    Restore(user.alternateName, saved.alternateName);
    Restore(user.alternateOrgUnit, saved.alternateOrgUnit);
    Restore(user.alternateNameLanguage, saved.alternateNameLanguage);
    Restore(user.userPassword, saved.userPassword);
    Restore(user.idFilePath, saved.idFilePath);
    Restore(user.profileName, saved.profileName);
    Restore(user.groupNames, saved.groupNames);
    Restore(user.internetPassword, saved.internetPassword);
    Restore(user.internetAddress, saved.internetAddress);
    Restore(user.forwardingAddress, saved.forwardingAddress);
    /* The common password goes to the account of the domain the user was
     * queued from, whatever the host shows when the run starts. */
    Restore(user.ntComputer, saved.ntComputer);
}

/* Takes node, which follows previous (0: it is the head) and links to
 * next, out of the queue and frees it. */
void UnlinkNode(SessionSettings &settings, CVHANDLE previous, CVHANDLE node, CVHANDLE next)
{
    if (previous)
        SetNextOf(previous, next);
    else
        settings.pendingQueueHead = next;
    if (next == 0)
        settings.pendingQueueTail = previous;
    FreeMemory(node);
    --settings.pendingLimit;
}

/* NT compares account names as its own upper case makes them. */
bool SameNtAccount(const PerUserBlock &user, const WCHAR *accountName, const WCHAR *computer)
{
    return CompareStringOrdinal(user.wideAccountName, -1, accountName, -1, TRUE) == CSTR_EQUAL &&
           CompareStringOrdinal(user.ntComputer, -1, computer ? computer : L"", -1, TRUE) == CSTR_EQUAL;
}

} // namespace

WORD StoreQueueEntry(WORD position)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings)
        return CVERR_INVALID_ARGUMENT;
    CVHANDLE node = 0;
    if (position + 1 == settings->pendingLimit)
        node = settings->pendingQueueTail;
    else if (position < settings->pendingLimit)
        node = NodeAt(*settings, position, nullptr);
    if (!node) {
        /* Cleared nodes up to the position, then the one that gets the block. */
        CVHANDLE tail = settings->pendingQueueHead ? settings->pendingQueueTail : 0;
        while (settings->pendingLimit <= position) {
            const bool last = settings->pendingLimit == position;
            WORD status = AppendNode(*settings, tail, last ? &settings->user : nullptr, &tail);
            if (status != 0)
                return status;
            if (last)
                return 0;
        }
        node = tail;
    }
    LockedNode locked(node);
    if (!locked.node)
        return CVERR_NO_MEMORY;
    const CVHANDLE next = locked.node->next;
    locked.node->user = settings->user;
    locked.node->next = next;
    return 0;
}

WORD TakeQueueEntry(WORD position, BOOL remove)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings || settings->pendingLimit == 0)
        return 0;
    CVHANDLE previous = 0;
    CVHANDLE node = NodeAt(*settings, position, &previous);
    if (!node)
        return 0;
    CVHANDLE next = 0;
    {
        LockedNode locked(node);
        if (!locked.node)
            return 0;
        RestoreSavedFields(settings->user, locked.node->user);
        next = locked.node->next;
        if (remove) /* it holds the user's passwords */
            SecureZeroMemory(locked.node, sizeof *locked.node);
    }
    if (!remove)
        return 1;
    UnlinkNode(*settings, previous, node, next);
    if (settings->pendingCount > 0)
        --settings->pendingCount;
    return 1;
}

WORD FollowQueuedAccount(const WCHAR *accountName, const WCHAR *computer, const WCHAR *newName)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings || !accountName || accountName[0] == 0)
        return 0;
    PerUserBlock renamed = {};
    const bool keep = newName && TakeAccountName(newName, renamed);
    WORD changed = 0, position = 0;
    CVHANDLE previous = 0, node = settings->pendingQueueHead;
    while (node) {
        CVHANDLE next = 0;
        bool leaves = false;
        {
            LockedNode locked(node);
            if (!locked.node)
                break;
            next = locked.node->next;
            PerUserBlock &user = locked.node->user;
            if (SameNtAccount(user, accountName, computer)) {
                ++changed;
                if (keep) {
                    Restore(user.accountName, renamed.accountName);
                    Restore(user.wideAccountName, renamed.wideAccountName);
                } else {
                    leaves = true;
                    SecureZeroMemory(locked.node, sizeof *locked.node); /* it holds the user's passwords */
                }
            }
        }
        if (leaves) {
            UnlinkNode(*settings, previous, node, next);
            if (position < settings->pendingCount)
                --settings->pendingCount;
        } else {
            previous = node;
            ++position;
        }
        node = next;
    }
    if (settings->pendingLimit == 0)
        ClearStateBits(PendingRegistrations | CertifierInUse);
    return changed;
}
