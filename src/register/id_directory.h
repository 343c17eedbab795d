/* Where new users' ID files go: the directory chosen in the mail/ID
 * registration options. */
#ifndef DRAVU_REGISTER_ID_DIRECTORY_H
#define DRAVU_REGISTER_ID_DIRECTORY_H

#include <windows.h>

/* Turns the path chosen in the mail/ID options (the per-user idFilePath)
 * into idFileDirectory, ending with a backslash; an empty path takes the
 * default directory. Returns 0, or 1 after 13108 (shown over owner) when
 * the directory does not exist; idFilePath is then emptied. */
WORD SetIdFileDirectory(HWND owner);

#endif
