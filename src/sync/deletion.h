/* Removing the Corvel user or group of a deleted NT account: a signed
 * administration request in "admin4.vdb" of the deletion server, then the
 * document itself. Every message is shown or logged here; callers may
 * ignore the status. */
#ifndef DRAVU_SYNC_DELETION_H
#define DRAVU_SYNC_DELETION_H

#include <windows.h>

#include <corvel.h>

/* The person of the current account (names in SessionSettings). */
WORD DeleteUserFromDirectory();

/* groupName in the client character set. */
WORD DeleteGroupFromDirectory(const char *groupName);

/* The first group document named groupName in "($RegisterGroups)" on
 * server; *noteId is 0 when none. A failure or no match (13159) is logged. */
WORD FindGroupDocument(const char *groupName, CVNOTEID *noteId, const char *server);

/* Writes and signs the deletion request for the document noteId of the
 * open directory and, once the request is stored, deletes the document.
 * removalStatus (may be null) receives the status of that last deletion,
 * which does not change the result. */
WORD CreateDeletionRequest(CVDBHANDLE directory, CVNOTEID noteId, const char *server, const char *authorName,
                           BOOL isGroup, WORD *removalStatus);

#endif
