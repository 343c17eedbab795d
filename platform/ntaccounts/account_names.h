// Which account names the database accepts: what Windows accepts.
#pragma once

#include <windows.h>
#include <lm.h>

#include <string>

// The longest user account name Windows allows (the account database limit,
// shorter than UNLEN).
const size_t MaxUserNameLength = 20;

// A user name: empty gives ERROR_INVALID_PARAMETER with *parm_err (when
// given) set to USER_NAME_PARMNUM; too long or a forbidden character gives
// NERR_BadUsername.
NET_API_STATUS CheckUserName(LPCWSTR name, LPDWORD parm_err);

// A global or local group name: ERROR_INVALID_PARAMETER with *parm_err set to
// `parmNumber` when empty, longer than GNLEN or holding a forbidden character.
NET_API_STATUS CheckGroupName(LPCWSTR name, DWORD parmNumber, LPDWORD parm_err);

// Sets *parm_err when the caller asked for it.
void SetParmError(LPDWORD parm_err, DWORD parmNumber);
