/* The password store: a small Corvel database in the data directory that
 * keeps each generated password with its user's full name, sealed so that
 * only the identity in use reads it back. */
#ifndef DRAVU_REGISTER_PASSWORD_STORE_H
#define DRAVU_REGISTER_PASSWORD_STORE_H

#include <windows.h>
#include <corvel.h>

#include <map>
#include <string>

#define PASSWORD_STORE_FILE "NTSync45.vdb"
#define PASSWORD_STORE_TEMPLATE "NTSync45.vdt"

/* Creates the store from its template when it does not exist; leaves it
 * closed. Returns 0 or the client status. */
WORD EnsurePasswordStore();
/* As EnsurePasswordStore, and opens the store into *store (the caller
 * closes it). *store is 0 on failure. */
WORD OpenPasswordStore(CVDBHANDLE *store);
/* Adds the "NewUser" document of the user in the session's per-user block
 * (fullName, userPassword, accountName), opening the store into *store on
 * first use; *entry (when given) receives its note identifier. Returns 0 or
 * the client status, already reported. */
WORD StoreGeneratedPassword(CVDBHANDLE *store, CVNOTEID *entry = nullptr);

/* Removes the entry of a user whose registration did not happen: its
 * password belongs to nobody. Returns 0 or the client status. */
WORD ForgetGeneratedPassword(CVDBHANDLE store, CVNOTEID entry);

/* The entries a registration run found in the store when it opened it, by
 * account, so that a registered user keeps only the password it was
 * registered with. Filled and emptied by the calls below. */
struct EarlierPasswords {
    std::multimap<std::string, CVNOTEID> byAccount;
    bool read = false;
};
/* Removes the entries for accountName other than kept (left by a
 * registration that never finished), reading the store's entries the first
 * time it is called in a run. */
void ForgetEarlierPasswords(CVDBHANDLE store, const char *accountName, CVNOTEID kept, EarlierPasswords *earlier);

#endif
