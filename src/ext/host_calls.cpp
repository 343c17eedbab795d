/* Entry points for menu commands and account events. Each remembers the
 * window the host passed, which owns whatever the extension opens. The work
 * itself needs a directory session; until one can start they do nothing. */
#include <umext.h>

#include "ext/records.h"

extern "C" void WINAPI UMEMenuAction(HWND hostWindow, DWORD command)
{
    extensionGlobals.ownerWindow = hostWindow;
}

extern "C" void WINAPI UMECreateW(HWND hostWindow, UmeAccountRecord *account)
{
    extensionGlobals.ownerWindow = hostWindow;
}

extern "C" void WINAPI UMEDeleteW(HWND hostWindow, UmeAccountRecord *account)
{
    extensionGlobals.ownerWindow = hostWindow;
}

extern "C" void WINAPI UMERenameW(HWND hostWindow, UmeAccountRecord *account, LPWSTR newName)
{
    extensionGlobals.ownerWindow = hostWindow;
}
