/* The password store: a small Corvel database in the data directory that
 * keeps each generated password with its user's full name, sealed so that
 * only the identity in use reads it back. */
#ifndef DRAVU_REGISTER_PASSWORD_STORE_H
#define DRAVU_REGISTER_PASSWORD_STORE_H

#include <windows.h>
#include <corvel.h>

#define PASSWORD_STORE_FILE "NTSync45.vdb"
#define PASSWORD_STORE_TEMPLATE "NTSync45.vdt"

/* Creates the store from its template when it does not exist; leaves it
 * closed. Returns 0 or the client status. */
WORD EnsurePasswordStore();
/* As EnsurePasswordStore, and opens the store into *store (the caller
 * closes it). *store is 0 on failure. */
WORD OpenPasswordStore(CVDBHANDLE *store);
/* Adds the "NewUser" document of the user in the session's per-user block
 * (fullName, userPassword), opening the store into *store on first use.
 * Returns 0 or the client status, already reported. */
WORD StoreGeneratedPassword(CVDBHANDLE *store);

#endif
