// What the ntaccounts tool does beyond the network management calls:
// computers, their settings, and checking a password. Not exported from
// netapi32.dll.
#pragma once

#include "ntstore.h"

// Computer settings the tool changes; a null pointer keeps a setting. These
// are the administrator's own switches, so they work while changes are
// denied.
struct ComputerSettings {
    const int *role;
    const DWORD *minPasswordLength;
    const bool *denyChanges;
};
NET_API_STATUS ChangeComputerSettings(LPCWSTR serverName, const ComputerSettings &settings);

// Whether `password` is the user's password. An account that never had one
// set has the empty password.
NET_API_STATUS CheckUserPassword(LPCWSTR serverName, LPCWSTR userName, LPCWSTR password, bool *matches);

// Stores a new password hash for the account, within the caller's change:
// NERR_PasswordTooShort below the computer's minimum, NERR_PasswordTooLong
// above PWLEN, and NERR_NotPrimary on a backup domain controller unless it is
// the initial password of an account being added (so backups can be seeded).
enum PasswordUse { ChangedPassword, InitialPassword };
NET_API_STATUS StoreUserPassword(ComputerDb *computer, long long rid, LPCWSTR password, PasswordUse use);
