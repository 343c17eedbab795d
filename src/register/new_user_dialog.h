/* The new user information dialog: in prompting mode the administrator
 * confirms each user's names, passwords and addresses before the user is
 * queued. It works directly on the per-user block of SessionSettings. */
#ifndef DRAVU_REGISTER_NEW_USER_DIALOG_H
#define DRAVU_REGISTER_NEW_USER_DIALOG_H

#include <windows.h>

/* Longest common NT/Corvel password, in characters. */
#define COMMON_PASSWORD_MAX_LENGTH 14

/* Runs the dialog modally over ownerWindow. Returns 0 after OK, 1 after
 * Cancel or closing (every password of the block emptied), or the system
 * error code when the dialog cannot be created. */
DWORD ShowNewUserInfoDialog();
/* Labels, limits, visibility and height of the password part; initial
 * takes the check boxes from userFlags, later calls read them. */
void UpdatePasswordSection(HWND dialog, BOOL initial);

/* Characters (not bytes) of a text in the client character set. */
size_t PasswordCharacters(const char *password);

#endif
