/* The new NT account name carried into the person document of the old one. */
#ifndef DRAVU_SYNC_RENAME_H
#define DRAVU_SYNC_RENAME_H

#include <windows.h>

/* newAccountName in the client character set; the old names are the
 * current account's in SessionSettings. Every message is shown here or by
 * the lookup. */
WORD RenameNetworkAccount(const char *newAccountName);

#endif
