// Server lists for the option dialogs and the fields that show a server or
// an ID file.
#include "options/server_lists.h"

#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/report.h"

namespace {

const WORD kListFailureFlags = 0x0013; // warning titled 13090, beep, logged
const WORD kNameCapacity = 257;
const WORD kEntryBufferSize = 512;
const WORD kPathCapacity = 256;        // 255 bytes and the terminator
const int kRegistrationServerLabel = 4098;
const int kMailServerLabel = 4127;

BOOL IsCombo(WORD options) {
    return (options & ServerListCombo) != 0;
}

void InsertLocalEntry(HWND dialog, int controlId, WORD options) {
    char local[64];
    LoadMessageText(extensionGlobals.resourceModule, IDS_LOCAL, local, sizeof local);
    InsertListText(dialog, controlId, local, 0, IsCombo(options));
}

void RestoreCursor() {
    ExtensionGlobals &g = extensionGlobals;
    SetCursor(g.previousCursor ? g.previousCursor : (g.arrowCursor ? g.arrowCursor : LoadCursor(NULL, IDC_ARROW)));
}

// The list block: a 16-bit count, a 16-bit length per entry, then the names
// back to back without terminators. Entries that would reach past the block
// end the walk.
void AddListedServers(HWND dialog, int controlId, WORD options, const BYTE *block, DWORD size) {
    if (block == NULL || size < sizeof(WORD))
        return;
    WORD count;
    memcpy(&count, block, sizeof count);
    DWORD nameAt = sizeof(WORD) + static_cast<DWORD>(count) * sizeof(WORD);
    if (nameAt > size)
        return;
    for (WORD i = 0; i < count; ++i) {
        WORD length;
        memcpy(&length, block + sizeof(WORD) + i * sizeof(WORD), sizeof length);
        if (length > size - nameAt)
            return;
        char name[kEntryBufferSize];
        WORD kept = length < kEntryBufferSize - 1 ? length : static_cast<WORD>(kEntryBufferSize - 1);
        memcpy(name, block + nameAt, kept);
        name[kept] = '\0';
        AddServerEntry(dialog, controlId, options, name);
        nameAt += length;
    }
}

void ShowServerName(HWND dialog, int controlId, const char *name) {
    char shown[kNameCapacity] = {};
    if (name == NULL || name[0] == '\0')
        LoadMessageText(extensionGlobals.resourceModule, IDS_LOCAL, shown, sizeof shown);
    else
        AbbreviateName(0, "", name, shown, sizeof shown, NULL);
    SetDialogItemText(dialog, controlId, shown);
}

} // namespace

int AddServerEntry(HWND dialog, int controlId, WORD options, const char *name) {
    if (name == NULL || name[0] == '\0')
        return 0;
    char abbreviated[kNameCapacity] = {};
    AbbreviateName(0, "", name, abbreviated, sizeof abbreviated, NULL);
    int index = FindListText(dialog, controlId, abbreviated, NULL, FALSE, IsCombo(options));
    if (index >= 0)
        return index;
    AddListText(dialog, controlId, abbreviated, NULL, IsCombo(options));
    LRESULT count = SendDlgItemMessageW(dialog, controlId, IsCombo(options) ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    return static_cast<int>(count) - 1;
}

WORD AddAvailableServers(HWND dialog, int controlId, WORD options) {
    ExtensionGlobals &g = extensionGlobals;
    g.previousCursor = SetCursor(g.waitCursor ? g.waitCursor : LoadCursor(NULL, IDC_WAIT));
    if (g.serverListHandle == 0) {
        CVHANDLE list = 0;
        CVSTATUS status = GetServerList(NULL, &list);
        if (status != 0) {
            if (list != 0)
                FreeMemory(list);
            g.serverListHandle = 0;
            if (options & ServerListAddLocal)
                InsertLocalEntry(dialog, controlId, options);
            RestoreCursor();
            return status;
        }
        g.serverListHandle = list;
    }
    const BYTE *block = static_cast<const BYTE *>(LockMemory(g.serverListHandle));
    AddListedServers(dialog, controlId, options, block, MemorySize(g.serverListHandle));
    // After the servers, so that "Local" is always first.
    if (options & ServerListAddLocal)
        InsertLocalEntry(dialog, controlId, options);
    if (block != NULL)
        UnlockMemory(g.serverListHandle);
    FreeMemory(g.serverListHandle);
    g.serverListHandle = 0;
    RestoreCursor();
    return 0;
}

int FillServerCombo(HWND dialog, int controlId, WORD options) {
    const BOOL combo = IsCombo(options);
    SendDlgItemMessageW(dialog, controlId, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    WORD status = AddAvailableServers(dialog, controlId, options);
    SendDlgItemMessageW(dialog, controlId, combo ? CB_SETCURSEL : LB_SETCURSEL, 0, 0);
    if (status == 0)
        return 1;
    char clientText[REPORT_TEXT_CAPACITY] = {};
    LoadMessageText(NULL, static_cast<WORD>(status & CV_STATUS_MASK), clientText, sizeof clientText);
    ReportStatus(dialog, IDS_SERVER_LIST_FAILED, kListFailureFlags, extensionGlobals.resourceModule, {clientText});
    return 0;
}

void TrackComboSelection(HWND dialog, int controlId, WORD notifyCode, LONG *index, DWORD *closedUp) {
    switch (notifyCode) {
    case CBN_CLOSEUP:
        *closedUp = 1;
        *index = static_cast<LONG>(SendDlgItemMessageW(dialog, controlId, CB_GETCURSEL, 0, 0));
        break;
    case CBN_SELCHANGE:
    case CBN_EDITCHANGE:
        // Closing the list sends a change of its own: the choice was taken
        // at the close.
        if (*closedUp)
            *closedUp = 0;
        else
            *index = static_cast<LONG>(SendDlgItemMessageW(dialog, controlId, CB_GETCURSEL, 0, 0));
        break;
    default:
        break;
    }
}

void ReadTrackedChoice(HWND dialog, int controlId, LONG index, char *dest) {
    dest[0] = '\0';
    if (index < 0)
        GetDialogItemText(dialog, controlId, dest, kNameCapacity - 1);
    else
        GetListText(dialog, controlId, index, dest, kNameCapacity - 2, NULL, TRUE);
}

void ShowRegistrationServer(HWND dialog, const char *name) {
    ShowServerName(dialog, kRegistrationServerLabel, name);
}

void ShowMailServer(HWND dialog, const char *name) {
    ShowServerName(dialog, kMailServerLabel, name);
}

void ShowCertifierIdPath(HWND dialog, int controlId, char *pathField) {
    if (pathField[0] == '\0')
        ReadIniText("CertifierIDFile", pathField, kPathCapacity);
    SetDialogItemText(dialog, controlId, pathField);
}

void ShowIdOwner(HWND dialog, int controlId, char *pathField, BOOL isCertifier) {
    if (pathField[0] == '\0')
        ReadIniText(isCertifier ? "CertifierIDFile" : "KeyFileName", pathField, kPathCapacity);
    char owner[kNameCapacity] = {};
    ReadIdOwnerName(owner, sizeof owner, pathField, isCertifier);
    if (owner[0] != '\0')
        AbbreviateName(0, "", owner, owner, sizeof owner, NULL);
    SetDialogItemText(dialog, controlId, owner);
}

void ShowIdPath(HWND dialog, int controlId, char *pathField) {
    if (pathField[0] == '\0' && QueryClientInfo(CV_CLIENT_ID_FILE, pathField, kPathCapacity) != 0)
        pathField[0] = '\0';
    SetDialogItemText(dialog, controlId, pathField);
}
