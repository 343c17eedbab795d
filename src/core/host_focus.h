/* What the administrator is looking at in the host: the focus with its
 * domain controller, and the selected or created group. */
#ifndef DRAVU_CORE_HOST_FOCUS_H
#define DRAVU_CORE_HOST_FOCUS_H

#include <windows.h>
#include <umext.h>

/* Fills focusDcName and focusIsLocal from the host. Returns 0, or 13132
 * when the host could not tell (reported; the local computer is assumed). */
WORD ReadHostFocus();
/* Makes CurrentAccount describe a group: the created account record, or
 * (record null) the host's selected group. Returns 1 for a group, else 0
 * with no CurrentAccount left. A record waiting from before is replaced. */
int LoadCurrentAccount(const UmeAccountRecord *record);
/* Asks the host for its index-th selected user and prepares its names for
 * the working block. Returns 0; IDS_NAME_INFO_UNAVAILABLE when the host
 * cannot name the user; or the names' own status. Every failure is shown. */
WORD PrepareSelectedUser(DWORD index);

#endif
