/* What the deletion and the rename share: the directory opened for a change
 * on the chosen server, and the one way their outcome is shown. */
#ifndef DRAVU_SYNC_DIRECTORY_CHANGE_H
#define DRAVU_SYNC_DIRECTORY_CHANGE_H

#include <windows.h>

#include <corvel.h>

/* The directory database of server (local for an empty name or "Local"),
 * opened for shared use; *directory is 0 after a failure. */
WORD OpenDirectoryForChange(const char *server, CVDBHANDLE *directory);

/* The identity in use may not read, write or delete in the database. */
bool IsNoAccessStatus(WORD status);

/* 13085 for no access, nothing for success or what the lookup reported
 * (13088, 13102), else the client library's text; under titleNumber. */
void ShowDirectoryOutcome(WORD status, WORD titleNumber);

#endif
