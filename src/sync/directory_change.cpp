/*
 * Opens a server's directory for a change and turns the resulting status into at most one warning.
 * The scope unlocks the identity first and then opens the database, leaving the result in
 * openStatus, which callers must test before they use the handle. Access failures are recognised
 * by their masked code.
 */
#include "sync/directory_change.h"

#include "core/records.h"
#include "session/admin_identity.h"
#include "res/resource.h"
#include "session/report.h"
#include "sync/person_lookup.h"

/* Shared use of a directory that other clients change at the same time. */
static const WORD kSharedDirectoryOptions = 0x2000;

WORD OpenDirectoryForChange(const char *server, CVDBHANDLE *directory)
{
    *directory = 0;
    char path[DIRECTORY_PATH_SIZE] = {};
    WORD status = DirectoryDatabasePath(server, path, DIRECTORY_PATH_SIZE - 1, nullptr);
    if (status == 0)
        status = OpenDatabaseWithOptions(path, kSharedDirectoryOptions, directory);
    if (status != 0)
        *directory = 0;
    return status;
}

// The members are built before this body runs, so the hourglass and prompt hook are in place when
// unlocking may ask for a password.
DirectoryChangeScope::DirectoryChangeScope(const char *server) : hook(PasswordPromptHook)
{
    UnlockAdminIdentity(FALSE);
    openStatus = OpenDirectoryForChange(server, &directory);
}

DirectoryChangeScope::~DirectoryChangeScope()
{
    if (directory)
        CloseDatabase(directory);
}

bool IsNoAccessStatus(WORD status)
{
    WORD code = status & CV_STATUS_MASK;
    return code == CVERR_NO_ACCESS || code == CVERR_NO_WRITE_ACCESS || code == CVERR_NO_DELETE_ACCESS;
}

void ShowDirectoryOutcome(WORD status, WORD titleNumber)
{
    const ExtensionGlobals &g = extensionGlobals;
    if (status == 0 || status == IDS_SYNCH_PERSON_NOT_FOUND || status == IDS_NO_CERTAIN_MATCH)
        return;
    if (IsNoAccessStatus(status))
        ShowWarning(g.ownerWindow, IDS_NO_DIRECTORY_ACCESS, titleNumber, g.resourceModule);
    else
        ShowWarning(g.ownerWindow, status, titleNumber, nullptr);
}
