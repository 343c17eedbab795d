// The small choosers of the setup dialogs: the registration server, the
// mail server and the administration ID.
#ifndef DRAVU_OPTIONS_SERVER_CHOOSERS_H
#define DRAVU_OPTIONS_SERVER_CHOOSERS_H

#include <windows.h>

// Runs "DlgChooseRegServer" over the calling dialog. It starts from
// registrationServerPath and, when the chosen server answers, stores it
// there (empty for the local server); registrationServerChecked holds the
// outcome of the last check. Cancel stores nothing.
void ChooseRegistrationServer(HWND ownerDialog);
// The same for "DlgChooseMailServer" with mailServerPath and
// mailServerChecked. While mailServerFallback is set the list has no
// "Local" entry and a local choice is stored as the local server's name.
void ChooseMailServer(HWND owner);
// Runs "DlgChooseAdminId": on OK switches the identity in use to the ID file
// chosen, unlocked with the password typed; on success adminIdFile and
// adminPassword hold the new identity, else both stay as they were.
void ChooseAdminId(HWND ownerDialog);

#endif
