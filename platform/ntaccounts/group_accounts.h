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

// The SetInfo levels of global and local groups, whose records have the same
// layout: level 0 renames (the new name checked as AddGroupAccount checks
// it), levels 1 and 1002 set the comment (a level 1 name is ignored, as for
// users). `notFound` when there is no such group.
NET_API_STATUS SetGroupAccountInfo(LPCWSTR servername, int kind, LPCWSTR name, NET_API_STATUS notFound, DWORD level,
                                   LPBYTE buf, DWORD nameParm, LPDWORD parm_err);
