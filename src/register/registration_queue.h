/* The pending registration queue: copies of the per-user block of
 * SessionSettings in client memory nodes, from pendingQueueHead on, until a
 * registration run takes them. pendingLimit counts the nodes. */
#ifndef DRAVU_REGISTER_REGISTRATION_QUEUE_H
#define DRAVU_REGISTER_REGISTRATION_QUEUE_H

#include <windows.h>

/* Copies the per-user block of SessionSettings into the node at position,
 * appending cleared nodes until the queue has one there (each append raises
 * pendingLimit); the node keeps its link. Returns 0 or the client status of
 * a failed allocation (nodes appended before it stay). */
WORD StoreQueueEntry(WORD position);

/* Copies the saved fields of the node at position back into SessionSettings
 * and, with remove set, unlinks and frees the node (pendingLimit and
 * pendingCount go down). Returns 1, or 0 when there is no node there. */
WORD TakeQueueEntry(WORD position, BOOL remove);

/* The queued users of an NT account that has changed since they were
 * prepared (computer: the domain controller they were queued from, null or
 * empty for the local computer): with newName they keep their places under
 * the new account name, everything else as prepared; without it (or with a
 * name that cannot be taken) they leave the queue. Returns how many there
 * were. */
WORD FollowQueuedAccount(const WCHAR *accountName, const WCHAR *computer, const WCHAR *newName);

#endif
