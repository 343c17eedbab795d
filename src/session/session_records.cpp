#include "session/session_records.h"

#include <string.h>

#include "core/records.h"

/* Allocates one locked, cleared client block; on failure *handle is 0. */
template <typename Record> static WORD AllocateRecord(CVHANDLE *handle, Record **address)
{
    *address = nullptr;
    WORD status = AllocMemory(RECORD_MEMORY_TYPE, sizeof(Record), handle);
    if (status != 0 || *handle == 0) {
        *handle = 0;
        return status ? status : (WORD)CVERR_NO_MEMORY;
    }
    *address = static_cast<Record *>(LockMemory(*handle));
    if (!*address) {
        FreeMemory(*handle);
        *handle = 0;
        return CVERR_NO_MEMORY;
    }
    memset(*address, 0, sizeof(Record));
    return 0;
}

template <typename Record> static void FreeRecord(CVHANDLE *handle, Record **address)
{
    if (*handle) {
        if (*address) {
            memset(*address, 0, sizeof(Record));
            UnlockMemory(*handle);
        }
        FreeMemory(*handle);
    }
    *handle = 0;
    *address = nullptr;
}

WORD AllocateSessionRecords()
{
    ExtensionGlobals &g = extensionGlobals;
    WORD status = AllocateRecord(&g.sessionSettingsHandle, &g.sessionSettings);
    if (status)
        return status;
    return AllocateRecord(&g.dialogListCacheHandle, &g.dialogListCache);
}

static void FreePendingQueue(SessionSettings *settings)
{
    while (settings->pendingQueueHead) {
        CVHANDLE node = settings->pendingQueueHead;
        PendingQueueNode *entry = static_cast<PendingQueueNode *>(LockMemory(node));
        settings->pendingQueueHead = entry ? entry->next : 0;
        if (entry) {
            /* The node holds passwords of queued users: clear before freeing. */
            SecureZeroMemory(entry, sizeof *entry);
            UnlockMemory(node);
        }
        FreeMemory(node);
    }
    settings->pendingQueueTail = 0;
    settings->pendingLimit = 0;
}

void FreeSessionRecords()
{
    ExtensionGlobals &g = extensionGlobals;
    if (g.sessionSettingsHandle && g.sessionSettings) {
        FreePendingQueue(g.sessionSettings);
        /* The lists the policy options read from the server. */
        CVHANDLE *lists[] = {&g.sessionSettings->policyCertifierList, &g.sessionSettings->orgPolicyList,
                             &g.sessionSettings->explicitPolicyList};
        for (CVHANDLE *list : lists)
            if (*list) {
                FreeMemory(*list);
                *list = 0;
            }
    }
    FreeRecord(&g.sessionSettingsHandle, &g.sessionSettings);
    FreeRecord(&g.dialogListCacheHandle, &g.dialogListCache);
}

void ReleaseCurrentAccount()
{
    ExtensionGlobals &g = extensionGlobals;
    FreeRecord(&g.currentAccountHandle, &g.currentAccount);
}
