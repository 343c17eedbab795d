// The servers the client can see, put into a list or combo box; the
// selection tracking of editable drop-down boxes; and the fields of the
// setup dialogs that show a server or an ID file.
#ifndef DRAVU_OPTIONS_SERVER_LISTS_H
#define DRAVU_OPTIONS_SERVER_LISTS_H

#include <windows.h>

// Options of the server fill.
enum ServerListOptions : WORD {
    ServerListAddLocal = 0x0001, // "Local" (string 13060) as entry 0
    ServerListCombo = 0x0002     // the control is a combo box, else a list box
};

// Empties the control, adds the servers (abbreviated, each once) and selects
// entry 0. Returns 1 when the list was read; 0 when it was not (13109 was
// shown; with ServerListAddLocal the control still holds "Local").
int FillServerCombo(HWND dialog, int controlId, WORD options);
// Adds the servers to the control as it is. Returns the client status.
WORD AddAvailableServers(HWND dialog, int controlId, WORD options);
// Adds name abbreviated unless an entry already shows it. Returns the
// entry's index, or 0 for an empty name (nothing added).
int AddServerEntry(HWND dialog, int controlId, WORD options, const char *name);

// Selection tracking of an editable drop-down box: index is the entry
// chosen, -1 once the administrator has typed; closedUp marks a list that
// has just closed, whose next change notice is not a new choice.
void TrackComboSelection(HWND dialog, int controlId, WORD notifyCode, LONG *index, DWORD *closedUp);
// The choice the tracked index stands for into dest (257 bytes): the typed
// text for -1 (at most 256 bytes), else the entry's text (at most 255).
void ReadTrackedChoice(HWND dialog, int controlId, LONG index, char *dest);

// Control 4098 (the registration server of the setup dialogs) shows name
// abbreviated, or "Local" for an empty name.
void ShowRegistrationServer(HWND dialog, const char *name);
// The same for control 4127 (the mail server).
void ShowMailServer(HWND dialog, const char *name);

// The helpers below take a path field of at least 256 bytes and write into
// it: an empty one is first filled with its default, which then stays.
// Default "CertifierIDFile"; the control shows the path.
void ShowCertifierIdPath(HWND dialog, int controlId, char *pathField);
// Default "CertifierIDFile" (isCertifier) or "KeyFileName"; the control
// shows the abbreviated owner of that ID file, or nothing.
void ShowIdOwner(HWND dialog, int controlId, char *pathField, BOOL isCertifier);
// Default the ID file in use; the control shows the path.
void ShowIdPath(HWND dialog, int controlId, char *pathField);

#endif
