// The host's own menu commands.
#include "host.h"

void RunHostCommand(UINT id) {
    switch (id) {
    case CMD_REFRESH:
        RefreshAccounts();
        break;
    case CMD_EVENT_LOG:
        ShowEventLogWindow();
        break;
    case CMD_EXIT:
        PostMessageW(Host.window, WM_CLOSE, 0, 0);
        break;
    }
}
