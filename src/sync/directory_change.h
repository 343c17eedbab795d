/* What the deletion and the rename share: the directory opened for a change
 * on the chosen server, and the one way their outcome is shown. */
#ifndef DRAVU_SYNC_DIRECTORY_CHANGE_H
#define DRAVU_SYNC_DIRECTORY_CHANGE_H

#include <windows.h>

#include <corvel.h>

#include "session/password_prompt.h"
#include "sync/wait_cursor.h"

/* One change in the directory of server: the hourglass, the extension's
 * password prompt with the identity unlocked now, and the directory open
 * (openStatus tells whether it is). Everything is put back or closed at the
 * end of the scope. */
struct DirectoryChangeScope {
    explicit DirectoryChangeScope(const char *server);
    ~DirectoryChangeScope();
    DirectoryChangeScope(const DirectoryChangeScope &) = delete;
    DirectoryChangeScope &operator=(const DirectoryChangeScope &) = delete;

    WaitCursorScope wait;
    PromptHookScope hook;
    CVDBHANDLE directory = 0;
    WORD openStatus = 0;
};

/* The directory database of server (local for an empty name or "Local"),
 * opened for shared use; *directory is 0 after a failure. */
WORD OpenDirectoryForChange(const char *server, CVDBHANDLE *directory);

/* The identity in use may not read, write or delete in the database. */
bool IsNoAccessStatus(WORD status);

/* 13085 for no access, nothing for success or what the lookup reported
 * (13088, 13102), else the client library's text; under titleNumber. */
void ShowDirectoryOutcome(WORD status, WORD titleNumber);

#endif
