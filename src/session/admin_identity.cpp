#include "session/admin_identity.h"

#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/password_prompt.h"
#include "session/report.h"
#include "session/session_start.h"

#define ID_PATH_SIZE 256
#define OWNER_NAME_SIZE 257
#define SAVED_KEY_FILE_SIZE 1024

bool ReadOwnerOfIdFile(const char *path, WORD mode, char *name, WORD capacity)
{
    CVIDCONTEXT context = 0;
    CVSTATUS status = OpenIdFile(path, mode, CV_IDOPEN_HEADER, &context);
    char owner[OWNER_NAME_SIZE] = {};
    if (status == 0)
        status = IdContextItem(context, CV_IDITEM_OWNER_NAME, owner, sizeof owner);
    if (context)
        FreeIdContext(context);
    if (status != 0 || owner[0] == 0)
        return false;
    CopyWholeClientText(name, capacity, owner);
    return true;
}

/* The client asks for the password of the identity in use only when it is
 * not unlocked yet; the prompt keeps what the administrator typed. */
static void UnlockUnlessPasswordKnown()
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (settings && settings->adminPassword[0] == 0)
        QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0);
}

void UnlockAdminIdentity(BOOL installHook)
{
    if (!installHook) {
        UnlockUnlessPasswordKnown();
        return;
    }
    PromptHookScope hook(PasswordPromptHook);
    UnlockUnlessPasswordKnown();
}

void WarnIfNoAdminPassword(HWND owner)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings || settings->adminPassword[0] == 0)
        ReportStatus(owner, IDS_NO_ADMIN_PASSWORD, SessionWarningFlags, extensionGlobals.resourceModule);
}

/* Opens, unlocks and activates the ID; shows what failed. */
static CVSTATUS ActivateIdFile(HWND owner, CVIDCONTEXT context, const char *path)
{
    CVSTATUS status = OpenIdFile(path, 10, CV_IDOPEN_UNLOCK, &context);
    IdContextItem(context, CV_IDITEM_FILE_PATH, const_cast<char *>(path), (WORD)(strlen(path) + 1));
    if (status == 0) {
        status = IdContextItem(context, CV_IDITEM_READ, nullptr, 0);
        if (status == 0) {
            DWORD active = 1;
            status = IdContextItem(context, CV_IDITEM_MAKE_ACTIVE, &active, sizeof active);
        }
    }
    if (status != 0)
        ShowWarning(owner, status, IDS_TITLE_EXTENSION, nullptr);
    return status;
}

WORD SwitchAdminId(HWND owner, const char *path)
{
    /* Room for any path the file may hold: a value cut to fit would be
     * written back cut, and the client would lose its identity. */
    char savedKeyFile[SAVED_KEY_FILE_SIZE] = {};
    const bool savedWhole = ReadIniText("KeyFileName", savedKeyFile, sizeof savedKeyFile) < sizeof savedKeyFile - 1;
    CVIDCONTEXT context = 0;
    CVSTATUS status = CreateIdContext(10, &context);
    if (status == 0) {
        PromptHookScope hook(StoredPasswordHook);
        status = ActivateIdFile(owner, context, path ? path : "");
        FreeIdContext(context);
        RefreshActiveIdentity();
    }
    /* The switch holds for this client only: corvel.ini keeps its identity,
     * whatever the library wrote while it switched. */
    if (savedWhole)
        WriteIniText("KeyFileName", savedKeyFile);
    return status;
}

void ReadIdOwnerName(char *name, WORD capacity, const char *path, BOOL modeFlag)
{
    if (path && path[0]) {
        ReadOwnerOfIdFile(path, modeFlag ? 2 : 5, name, capacity);
        return;
    }
    if (modeFlag)
        return;
    char owner[OWNER_NAME_SIZE] = {};
    if (IdContextItem(0, CV_IDITEM_OWNER_NAME, owner, sizeof owner) == 0 && owner[0])
        CopyWholeClientText(name, capacity, owner);
}

int RememberCertifierPath(const char *path)
{
    char current[ID_PATH_SIZE] = {};
    if (!path || path[0] == 0 || ReadIniText("CertifierIDFile", current, sizeof current) != 0)
        return 0;
    return WriteIniText("CertifierIDFile", path) == 0 ? 1 : 0;
}
