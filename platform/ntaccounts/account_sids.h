// SIDs of the accounts of one computer: S-1-5-21-a-b-c-RID with the
// computer's own made-up domain part, and the fixed SIDs of well-known groups.
#pragma once

#include "ntstore.h"

struct SidBytes {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    DWORD size;
};

// The SID of an account row of this computer.
void AccountSid(const ComputerDb &computer, const AccountRow &row, SidBytes *sid);

// Finds the account a SID names on this computer: 0 with *row filled, or
// ERROR_NO_SUCH_MEMBER for a SID nobody here holds.
NET_API_STATUS FindAccountBySid(ComputerDb *computer, PSID sid, AccountRow *row);

// "DOMAIN\name" as Windows writes it: the computer's name for its own
// accounts, the authority for well-known groups (none for "Everyone").
std::wstring DomainAndName(const ComputerDb &computer, const AccountRow &row);
