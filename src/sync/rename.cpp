/* A renamed NT user: the person document that carried the old account gets
 * the new one as its network account name and keeps the old name findable
 * among its full names. */
#include "sync/rename.h"

#include <string.h>

#include <corvel.h>

#include "core/records.h"
#include "res/resource.h"
#include "session/report.h"
#include "sync/directory_change.h"
#include "sync/person_lookup.h"

/* Warning box titled 13093, beep, logged: as the other rename reports. */
static const WORD kRenameReportFlags = 0x0043;

static WORD WriteNetworkAccount(CVDBHANDLE directory, CVNOTEID noteId, const char *newAccountName,
                                const char *fullName, bool withoutFullName)
{
    CVNOTEHANDLE person = 0;
    WORD status = OpenDocument(directory, noteId, 0, &person);
    if (status != 0)
        return status;
    status = SetTextItem(person, "NetUserName", newAccountName, static_cast<WORD>(strlen(newAccountName)));
    if (status == 0) {
        /* Not finding the person again by the NT name later is no reason to
         * lose the new account name now. */
        AppendTextListEntry(person, "FullName", fullName, static_cast<WORD>(strlen(fullName)), FALSE);
        /* An account without a full name is looked up by its account name
         * alone: from now on that is the new one. */
        if (withoutFullName)
            AppendTextListEntry(person, "FullName", newAccountName, static_cast<WORD>(strlen(newAccountName)), FALSE);
        status = UpdateDocument(person, 0);
    }
    CloseDocument(person);
    return status;
}

WORD RenameNetworkAccount(const char *newAccountName)
{
    ExtensionGlobals &g = extensionGlobals;
    SessionSettings *settings = g.sessionSettings;
    if (!settings)
        return CVERR_NOT_INITIALIZED;
    if (!newAccountName || newAccountName[0] == 0) {
        ReportStatus(g.ownerWindow, IDS_NO_ACCOUNT_NAME, kRenameReportFlags, g.resourceModule);
        return IDS_NO_ACCOUNT_NAME;
    }
    WORD status = 0;
    {
        DirectoryChangeScope change(settings->synchServer);
        status = change.openStatus;
        CVNOTEID noteId = 0;
        if (status == 0)
            status = FindPersonDocument(settings->synchServer, &noteId, FALSE);
        /* Only an account without a full name has its last name filled
         * from the account name by the time it is renamed. */
        const bool withoutFullName = settings->user.lastName[0] != 0;
        if (status == 0 && noteId != 0)
            status = WriteNetworkAccount(change.directory, noteId, newAccountName, settings->user.fullName,
                                         withoutFullName);
    }
    ShowDirectoryOutcome(status, IDS_TITLE_DELETION);
    return status;
}
