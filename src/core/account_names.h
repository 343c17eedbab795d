/* The working block's per-account fields: prepared from the names the host
 * or NT gives, and the bookkeeping once a prepared user is queued. Shared by
 * the account hooks, registration, synchronisation and groups. */
#ifndef DRAVU_CORE_ACCOUNT_NAMES_H
#define DRAVU_CORE_ACCOUNT_NAMES_H

#include <windows.h>

/* Clears the per-account fields of SessionSettings and fills accountName
 * (and wideAccountName, the name exactly as given), fullName (the account
 * name when there is no full name) and, without a full name, lastName.
 * Returns 0, 13094 (no account name, or one that cannot be converted
 * exactly) or 13167 (full name above 100 characters). Null texts read as
 * empty. */
WORD PrepareAccountNames(const WCHAR *accountName, const WCHAR *fullName);
/* Fills accountName (client character set) and wideAccountName (as given)
 * of user. False for an empty name or one that cannot be carried over
 * exactly; the two fields may then hold part of it. */
struct PerUserBlock;
bool TakeAccountName(const WCHAR *accountName, PerUserBlock &user);
/* Whether a full name (client character set) fits a person's full name:
 * at most 100 characters. */
bool FullNameFits(const char *fullName);
/* Bookkeeping once a user has been prepared and queued: pendingCount rises
 * up to pendingLimit, PendingRegistrations is set and the next refresh
 * offers the registration run again. */
void NoteUserQueued();

#endif
