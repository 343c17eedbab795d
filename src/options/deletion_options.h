// The deletion and synch options dialog (menu command 6): the server that
// deletions and renames use, and what a user's deletion does with the mail
// file.
#ifndef DRAVU_OPTIONS_DELETION_OPTIONS_H
#define DRAVU_OPTIONS_DELETION_OPTIONS_H

#include <windows.h>

// Runs "DlgOtherOptions" over the owner window. OK checks each server and
// stores deletionServer, synchServer (network paths, empty for the local
// server) and the mail file bits of stateFlags; Cancel stores nothing.
void ShowDeletionOptionsDialog();

// Empties target (when combo) and copies the entries of source into it in
// order, each text once.
void CopyComboEntries(HWND dialog, int targetId, int sourceId, BOOL combo);
// Checks the server that the tracked index of box stands for ("Local" for
// 0, the typed text for -1) and stores its network path in field (257
// bytes). Returns 1 when stored, 0 when refused (entry 0 is then selected
// and tracked); isLocal receives whether the choice is the local server.
int ReadServerChoice(HWND dialog, int boxId, char *field, LONG *trackedIndex, DWORD *isLocal);

#endif
