/* Bringing the person documents of the NT users selected in the host in
 * step with NT: network account name, full name and, with common passwords,
 * the NT password and the internet password digest. */
#ifndef DRAVU_SYNC_USER_SYNCH_H
#define DRAVU_SYNC_USER_SYNCH_H

#include <windows.h>

#include <corvel.h>

/* reportMode of the per-user results. */
#define SYNCH_REPORT_SHOWN 1  /* message box and event log */
#define SYNCH_REPORT_LOGGED 4 /* event log only */

/* The menu command for the count selected users. */
void SynchroniseSelectedUsers(DWORD count);

/* Finds the person of the account prepared in SessionSettings in directory
 * and writes it. Returns 0, 13160 (password prompt cancelled, names saved)
 * or the failing status (already reported). */
WORD SynchroniseAccount(CVDBHANDLE directory, BOOL synchronisePassword, WORD reportMode);

/* Writes the names and, with synchronisePassword, the common password of
 * the prepared account into the person noteId, and reports the outcome. */
WORD WriteSynchronisedPerson(CVDBHANDLE directory, CVNOTEID noteId, BOOL synchronisePassword, WORD reportMode);

/* The common password dialog over ownerWindow: 0 with a confirmed password
 * in userPassword, 1 when cancelled or closed, or the system error code
 * when the dialog cannot be created. */
DWORD ShowSynchPasswordDialog();

#endif
