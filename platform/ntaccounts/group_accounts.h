// What global and local groups share: adding and deleting the account row.
#pragma once

#include "ntstore.h"

// Adds a group of `kind` after checking its name (ERROR_INVALID_PARAMETER
// with *parm_err = nameParm for a bad one) and that no account holds it.
NET_API_STATUS AddGroupAccount(LPCWSTR servername, int kind, LPCWSTR name, LPCWSTR comment, DWORD nameParm,
                               LPDWORD parm_err);

// Deletes a group of `kind` with its memberships; `notFound` when there is
// no such group.
NET_API_STATUS DeleteGroupAccount(LPCWSTR servername, int kind, LPCWSTR name, NET_API_STATUS notFound);
