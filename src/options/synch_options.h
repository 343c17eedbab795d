// The synchronisation options dialog (menu command 1).
#ifndef DRAVU_OPTIONS_SYNCH_OPTIONS_H
#define DRAVU_OPTIONS_SYNCH_OPTIONS_H

// Runs the dialog modally, owned by the host's current window. OK stores
// the choices in memory and in the registry; Cancel changes nothing.
void ShowSynchOptions();

#endif
