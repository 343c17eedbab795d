/* Allocation of the session's records SessionSettings and DialogListCache. */
#ifndef DRAVU_SESSION_RECORDS_H
#define DRAVU_SESSION_RECORDS_H

#include <windows.h>

/* Allocates, locks and clears both records. Returns 0 or the client status of
 * the failed allocation; what was allocated stays for FreeSessionRecords. */
WORD AllocateSessionRecords();
/* Frees the queue nodes and both records; handles and pointers end null. */
void FreeSessionRecords();
/* Releases CurrentAccount when there is one; handle and pointer end null. */
void ReleaseCurrentAccount();

#endif
