/* The hourglass for the life of a scope; the cursor it replaced (or the
 * arrow when there was none) comes back at the end, on every path. */
#ifndef DRAVU_SYNC_WAIT_CURSOR_H
#define DRAVU_SYNC_WAIT_CURSOR_H

#include <windows.h>

#include "core/records.h"

struct WaitCursorScope {
    WaitCursorScope()
    {
        HCURSOR wait = extensionGlobals.waitCursor ? extensionGlobals.waitCursor : LoadCursor(nullptr, IDC_WAIT);
        previous = SetCursor(wait);
    }
    ~WaitCursorScope()
    {
        HCURSOR arrow = extensionGlobals.arrowCursor ? extensionGlobals.arrowCursor : LoadCursor(nullptr, IDC_ARROW);
        SetCursor(previous ? previous : arrow);
    }
    WaitCursorScope(const WaitCursorScope &) = delete;
    WaitCursorScope &operator=(const WaitCursorScope &) = delete;

private:
    HCURSOR previous = nullptr;
};

#endif
