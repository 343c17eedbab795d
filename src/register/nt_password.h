// The two NT account database operations behind the common NT/Corvel
// password. Both address the host's focus computer.
#ifndef DRAVU_REGISTER_NT_PASSWORD_H
#define DRAVU_REGISTER_NT_PASSWORD_H

#include <windows.h>

// Stores the focus computer's minimum password length in
// `minPasswordLength`; on failure the value read before stays.
void ReadMinimumPasswordLength();

// Sets `userPassword` as the NT password of the account, named exactly as
// NT or the host gave it; nothing else of the account changes. Returns 0 or
// a client status (8234 to 8239) whose text the caller shows. Shows nothing
// itself.
WORD SetNtPassword(const WCHAR *accountName);
// As SetNtPassword, on the given computer (null or empty: the local one).
WORD SetNtPasswordOn(LPCWSTR computer, const WCHAR *accountName);
// The focus computer as the NT calls take it: null for the local computer.
LPCWSTR FocusComputer();

// The status for a Windows result of the NT account calls.
WORD MapNtPasswordResult(DWORD windowsResult);

#endif
