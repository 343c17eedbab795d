/* The registration run dialog: how many users wait, Begin, Stop, progress
 * and the run's result. */
#ifndef DRAVU_REGISTER_RUN_DIALOG_H
#define DRAVU_REGISTER_RUN_DIALOG_H

#include <windows.h>

/* Offers the queued users for registration in the modal run dialog over
 * ownerWindow. Returns the dialog's result (1), or the system error code
 * when the dialog cannot be created. */
INT_PTR OpenRegistrationRunDialog();

/* For the run thread: shows a box with text over the run dialog, on the
 * dialog's own thread, and returns the button pressed. Without an open run
 * dialog the box is shown on the calling thread. */
int AskOverRunDialog(const char *text, WORD titleNumber, UINT style);

#endif
