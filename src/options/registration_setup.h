// The registration setup dialog (menu command 4): how NT users are
// registered the classic way.
#ifndef DRAVU_OPTIONS_REGISTRATION_SETUP_H
#define DRAVU_OPTIONS_REGISTRATION_SETUP_H

#include <windows.h>

// Runs "DlgRegOptions" over ownerWindow. OK commits the dialog's values to
// SessionSettings; Cancel and close keep what was committed.
void ShowRegistrationSetup();

// The group box 4245 holds "None" and the groups of server's directory, or
// "None available". Returns the client status (reported); *count receives
// the number of groups added.
WORD FillGroupList(HWND dialog, const char *server, WORD *count);

#endif
