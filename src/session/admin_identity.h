/* The Corvel identity in use: unlocking it, switching it for the
 * administration ID, and the owner names and paths of ID files. */
#ifndef DRAVU_SESSION_ADMIN_IDENTITY_H
#define DRAVU_SESSION_ADMIN_IDENTITY_H

#include <windows.h>

/* Makes sure the identity in use has its password (asking through the
 * prompt when adminPassword is not known). With installHook the prompt hook
 * is installed for the call. */
void UnlockAdminIdentity(BOOL installHook);
/* 13146 when no administration password is known. */
void WarnIfNoAdminPassword(HWND owner);
/* Makes the ID file at path the identity in use of this client, unlocked
 * with adminPassword. "KeyFileName" of corvel.ini is always left as it was.
 * Returns 0 or the client status (already shown). */
WORD SwitchAdminId(HWND owner, const char *path);
/* The owner name of the ID file at path into name (capacity bytes); a file
 * that does not open leaves name unchanged. An empty path reads the
 * identity in use unless modeFlag is set. */
void ReadIdOwnerName(char *name, WORD capacity, const char *path, BOOL modeFlag);
/* Writes path as "CertifierIDFile" when that is still empty. Returns 1 when
 * it was written. */
int RememberCertifierPath(const char *path);

/* The owner name of an ID file opened with the given mode, header only, into
 * name; false when the file does not open or names no owner. */
bool ReadOwnerOfIdFile(const char *path, WORD mode, char *name, WORD capacity);

#endif
