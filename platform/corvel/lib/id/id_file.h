// Internal: the ID file format and the in-memory identity.
#ifndef CORVEL_ID_FILE_H
#define CORVEL_ID_FILE_H

#include "db/store.h"

struct IdState {
    std::string path; // full path of the file it came from
    FILETIME written = {0, 0};
    WORD kind = 0;
    std::string owner, issuer; // canonical
    CVTIMEDATE expiry = {{0, 0}};
    std::vector<std::string> languages;
    std::string publicKey;
    DWORD iterations = 0;
    BYTE salt[16] = {0};
    std::string header; // the clear part, authenticated with the sealed part
    std::string sealed;
    bool unlocked = false;
    std::string privateKey; // valid when unlocked
    BYTE sealingKey[32] = {0};
};

// Reads the clear part; 259, CVERR_NOT_AN_ID_FILE.
CVSTATUS LoadIdFile(const std::string &fullPath, IdState &id);
// Unlocks with a password key; 6408 when it is the wrong one.
CVSTATUS UnlockWithKey(IdState &id, const CVPASSWORDKEY &key);
// Unlocks through the password prompt hook (or the empty password without one).
CVSTATUS UnlockByPrompt(IdState &id);
void WipeId(IdState &id);
bool IsExpired(const IdState &id);
// CreateIdFile with the given floor for the key derivation count instead
// of the one the client's settings set.
CVSTATUS WriteIdFile(const CVIDCREATE *o, DWORD leastIterations);
// CreateIdFile for a file that must be new (CVERR_FILE_EXISTS), written in
// place rather than beside it and moved, with its bytes and public key
// given back so that they need not be read again. A file a crash leaves
// half written is the caller's to remove: it suits a name made for one
// piece of work, which that work's take-back removes.
CVSTATUS CreateNewIdFile(const CVIDCREATE *o, std::string &bytes, std::string &publicKey);
// Writes a whole file and flushes it to the disk: a new one (mustBeNew,
// else CVERR_FILE_EXISTS) or one made or emptied for it. A file it could
// not fill is removed; one a crash leaves half written is not.
CVSTATUS WriteFileFlushed(const std::string &path, bool mustBeNew, const std::string &bytes);

#endif
