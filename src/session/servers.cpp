#include "session/servers.h"

#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/report.h"

#define PORT_SIZE 32
#define SERVER_PART_SIZE 260
#define LOCAL_SERVER_NAME_SIZE 257

bool LocalServerInstalled()
{
    return ReadIniNumber("KitType") == 2;
}

int IsLocalServerName(const char *name)
{
    char local[64] = {};
    LoadMessageText(extensionGlobals.resourceModule, IDS_LOCAL, local, sizeof local);
    return name && local[0] && CompareNames(name, local, TRUE) == 0 ? 1 : 0;
}

int DetectLocalServer(char *name)
{
    name[0] = 0;
    char idPath[256] = {};
    if (ReadIniText("ServerKeyFileName", idPath, sizeof idPath) != 0)
        ReadOwnerOfIdFile(idPath, 9, name, LOCAL_SERVER_NAME_SIZE);
    if (name[0] == 0) {
        /* Without a server ID the identity in use may be the server's own. */
        idPath[0] = 0;
        if (ReadIniText("KeyFileName", idPath, sizeof idPath) != 0)
            ReadOwnerOfIdFile(idPath, 9, name, LOCAL_SERVER_NAME_SIZE);
        if (name[0] != 0 && (LookupServer(name) & CV_STATUS_MASK) == CVERR_NOT_A_SERVER) {
            ReportStatus(extensionGlobals.ownerWindow, IDS_NO_LOCAL_SERVER_NAME, 0x0413,
                         extensionGlobals.resourceModule);
            name[0] = 0;
            return 1;
        }
        if (name[0] == 0)
            return 0;
    }
    AbbreviateName(0, "", name, name, SERVER_NAME_SIZE, nullptr);
    return 0;
}

/* List entries show a server followed by two blanks and a comment: keep the
 * server, stepping by whole characters so a multi-byte one is never split. */
static void CutListComment(char *name)
{
    const CVCHARSET charSet = extensionGlobals.clientCharSet ? extensionGlobals.clientCharSet : GetClientCharSet();
    size_t length = strnlen(name, SERVER_NAME_SIZE - 1);
    for (size_t i = 0; i < length;) {
        if (name[i] == ' ' && name[i + 1] == ' ') {
            name[i] = 0;
            length = i;
            break;
        }
        WORD step = NextCharacter(charSet, name + i, (WORD)(length - i));
        i += step ? step : 1;
    }
    name[length] = 0;
    while (length > 0 && name[length - 1] == ' ')
        name[--length] = 0;
}

static void BuildServerPath(const char *name, char *path)
{
    char port[PORT_SIZE] = {}, server[SERVER_PART_SIZE] = {}, abbreviated[SERVER_PATH_SIZE] = {};
    if (SplitNetName(name, port, sizeof port, server, sizeof server) != 0) {
        port[0] = 0;
        server[0] = 0;
    }
    AbbreviateName(0, "", port[0] ? server : name, abbreviated, sizeof abbreviated, nullptr);
    path[0] = 0;
    BuildNetPath(port, abbreviated, path, SERVER_PATH_SIZE);
}

WORD ResolveServer(char *name, char *path, DWORD *isLocal, BOOL noLocalName)
{
    ExtensionGlobals &g = extensionGlobals;
    DWORD local = 0;
    if (isLocal)
        *isLocal = 0;
    if (name[0] == 0 || IsLocalServerName(name)) {
        local = 1;
        if (isLocal)
            *isLocal = 1;
        if (!LocalServerInstalled()) {
            ShowWarning(g.ownerWindow, IDS_NO_LOCAL_SERVER, IDS_TITLE_EXTENSION, g.resourceModule);
            return IDS_NO_LOCAL_SERVER;
        }
        if (noLocalName) {
            /* The empty name addresses the local databases directly. */
            name[0] = 0;
            if (path)
                BuildServerPath(name, path);
            return 0;
        }
        SessionSettings *settings = g.sessionSettings;
        if (settings) {
            if (settings->localServerName[0] == 0 && DetectLocalServer(settings->localServerName) == 1)
                return IDS_NO_LOCAL_SERVER_NAME;
            if (settings->localServerName[0])
                CopyWholeClientText(name, SERVER_NAME_SIZE, settings->localServerName);
        } else {
            char detected[LOCAL_SERVER_NAME_SIZE] = {};
            if (DetectLocalServer(detected) == 1)
                return IDS_NO_LOCAL_SERVER_NAME;
            if (detected[0])
                CopyWholeClientText(name, SERVER_NAME_SIZE, detected);
        }
        /* No local server name known: the label "Local" is no server name,
         * so it addresses the local databases just as the empty name does. */
        if (IsLocalServerName(name))
            name[0] = 0;
    }
    if (!path)
        return 0;
    CutListComment(name);
    BuildServerPath(name, path);
    if (local)
        LoadMessageText(g.resourceModule, IDS_LOCAL, name, SERVER_NAME_SIZE);
    return 0;
}

int CheckServerAvailable(HWND owner, char *name, char *path, DWORD *isLocal, BOOL noLocalName, WORD *status)
{
    ExtensionGlobals &g = extensionGlobals;
    char ownPath[SERVER_PATH_SIZE] = {};
    DWORD ownLocal = 0;
    if (!path)
        path = ownPath;
    if (!isLocal)
        isLocal = &ownLocal;
    WORD result = ResolveServer(name, path, isLocal, noLocalName);
    if (result != 0) {
        if (status)
            *status = result;
        return 0;
    }
    if (*isLocal)
        return 1;

    HCURSOR previous = SetCursor(g.waitCursor ? g.waitCursor : LoadCursor(nullptr, IDC_WAIT));
    int available = 1;
    CVSTATUS probe = ProbeServer(path);
    if (probe != 0) {
        if (status)
            *status = probe;
        char clientText[REPORT_TEXT_CAPACITY] = {};
        LoadMessageText(nullptr, probe & CV_STATUS_MASK, clientText, sizeof clientText);
        ShowWarning(owner, IDS_SERVER_UNAVAILABLE, IDS_TITLE_REGISTRATION, g.resourceModule, {clientText});
        available = 0;
    }
    SetCursor(previous ? previous : (g.arrowCursor ? g.arrowCursor : LoadCursor(nullptr, IDC_ARROW)));
    return available;
}
