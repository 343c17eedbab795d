// The mail/ID registration options dialog (menu command 5): mail server,
// mail type, mail file directory and creation, quotas, full text index and
// where new users' IDs are stored.
#ifndef DRAVU_OPTIONS_MAIL_ID_OPTIONS_H
#define DRAVU_OPTIONS_MAIL_ID_OPTIONS_H

#include <windows.h>

// Runs "DlgMailOptions" over owner. OK commits the dialog's values to
// SessionSettings and turns on registration; Cancel and close keep what was
// committed. Either way the next user's internet address is built anew.
void ShowMailOptions(HWND owner);

#endif
