#include "core/host_focus.h"

#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/account_names.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/report.h"
#include "session/session_records.h"

/* Copies a host's wide text, which ends at its terminator or at the end of
 * its field, into focusDcName. */
static void TakeDcName(const WCHAR *name, size_t fieldChars)
{
    ExtensionGlobals &g = extensionGlobals;
    const size_t capacity = sizeof g.focusDcName / sizeof g.focusDcName[0];
    size_t length = 0;
    while (length < fieldChars && length + 1 < capacity && name[length])
        ++length;
    memcpy(g.focusDcName, name, length * sizeof(WCHAR));
    g.focusDcName[length] = 0;
}

WORD ReadHostFocus()
{
    ExtensionGlobals &g = extensionGlobals;
    memset(g.focusDcName, 0, sizeof g.focusDcName);
    bool answered;
    if (g.hostUsesVersion1 == 1) {
        UmeFocusRecord1 focus = {};
        focus.wantDcName = 1;
        answered = SendMessageW(g.hostWindow, UM_GETCURFOCUS2, 0, reinterpret_cast<LPARAM>(&focus)) != 0;
        if (answered)
            TakeDcName(focus.dcName, UME_DC_NAME_CHARS);
    } else {
        UmeFocusRecord0 focus = {};
        focus.wantDcName = 1;
        answered = SendMessageW(g.hostWindow, UM_GETCURFOCUS, 0, reinterpret_cast<LPARAM>(&focus)) != 0;
        if (answered)
            TakeDcName(focus.dcName, UME_DC_NAME0_CHARS);
    }
    if (!answered) {
        ReportStatus(g.ownerWindow, IDS_NO_DOMAIN_CONTROLLER, 0, g.resourceModule);
        g.focusIsLocal = 1;
        return IDS_NO_DOMAIN_CONTROLLER;
    }
    g.focusIsLocal = g.focusDcName[0] == 0 ? 1 : 0;
    return 0;
}

static WORD AllocateCurrentAccount()
{
    ExtensionGlobals &g = extensionGlobals;
    CVHANDLE handle = 0;
    WORD status = AllocMemory(RECORD_MEMORY_TYPE, sizeof(CurrentAccount), &handle);
    if (status != 0 || handle == 0)
        return status ? status : (WORD)CVERR_NO_MEMORY;
    CurrentAccount *account = static_cast<CurrentAccount *>(LockMemory(handle));
    if (!account) {
        FreeMemory(handle);
        return CVERR_NO_MEMORY;
    }
    memset(account, 0, sizeof *account);
    g.currentAccountHandle = handle;
    g.currentAccount = account;
    return 0;
}

static void FillCurrentAccount(const UmeAccountRecord &record)
{
    CurrentAccount *account = extensionGlobals.currentAccount;
    /* The NT calls get the name exactly as the host gave it. A name that
     * does not fit whole is not taken at all. */
    const WCHAR *name = record.name ? record.name : L"";
    if (wcslen(name) < sizeof account->wideName / sizeof(WCHAR) &&
        WideToClientText(name, account->name, sizeof account->name))
        wcscpy(account->wideName, name);
    WideToClientText(record.comment ? record.comment : L"", account->comment, sizeof account->comment);
    if (record.type == UME_ACCOUNT_GLOBAL_GROUP)
        account->isGlobalGroup = 1;
    else
        account->isLocalGroup = 1;
}

int LoadCurrentAccount(const UmeAccountRecord *record)
{
    ExtensionGlobals &g = extensionGlobals;
    /* Of two groups waiting for the next refresh only the later counts. */
    ReleaseCurrentAccount();
    WORD status = AllocateCurrentAccount();
    if (status != 0) {
        ReportStatus(g.ownerWindow, status, 0, nullptr);
        return 0;
    }
    if (record) {
        FillCurrentAccount(*record);
        return 1;
    }
    UmeAccountRecord selected = {};
    if (SendMessageW(g.hostWindow, UM_GETGROUPSEL, 0, reinterpret_cast<LPARAM>(&selected)) == 0) {
        ReportStatus(g.ownerWindow, IDS_NAME_INFO_UNAVAILABLE, 0, g.resourceModule);
        ReleaseCurrentAccount();
        return 0;
    }
    if (!(selected.type & UME_ACCOUNT_GROUP)) {
        ReleaseCurrentAccount();
        return 0;
    }
    FillCurrentAccount(selected);
    return 1;
}

WORD PrepareSelectedUser(DWORD index)
{
    ExtensionGlobals &g = extensionGlobals;
    UmeAccountRecord account = {};
    WORD status = 0;
    if (SendMessageW(g.hostWindow, UM_GETUSERSEL, index, reinterpret_cast<LPARAM>(&account)) == 0)
        status = IDS_NAME_INFO_UNAVAILABLE;
    else
        status = PrepareAccountNames(account.name, account.fullName);
    if (status != 0)
        ShowWarning(g.ownerWindow, status, IDS_TITLE_EXTENSION, g.resourceModule);
    return status;
}
