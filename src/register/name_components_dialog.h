// The name-components dialog: the administrator corrects a full-name split
// that did not fit the name format.
#ifndef DRAVU_REGISTER_NAME_COMPONENTS_DIALOG_H
#define DRAVU_REGISTER_NAME_COMPONENTS_DIALOG_H

#include <windows.h>

// Runs the dialog modally over the owner window on the four fields the
// session's nameField pointers name; format is the one the split used.
// Returns 0 after OK (the fields hold the edits), 1 after Cancel (the
// fields stay as parsed), -1 when the dialog could not be created.
INT_PTR ShowNameComponentsDialog(WORD format);

#endif
