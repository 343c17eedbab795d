// Packing account rows into the caller's buffer, the one shape every
// enumeration and information call of this library returns.
#pragma once

#include "netbuffer.h"
#include "ntstore.h"

#include <vector>

// `describe(row, &stringBytes)` gives the bytes a row needs after its fixed
// record; `fill(row, record, &cursor)` writes the record and its strings.
// Returns as many rows as fit `prefmaxlen` (at least one); ERROR_MORE_DATA and
// the last row's identifier in *resume when rows remain, else 0 and *resume 0.
// *totalentries counts the rows from the resume position on.
template <typename Describe, typename Fill>
NET_API_STATUS PackRows(const std::vector<AccountRow> &rows, DWORD recordSize, DWORD prefmaxlen, Describe describe,
                        Fill fill, LPBYTE *bufptr, LPDWORD entriesread, LPDWORD totalentries, DWORD_PTR *resume) {
    *bufptr = nullptr;
    if (entriesread) *entriesread = 0;
    if (totalentries) *totalentries = static_cast<DWORD>(rows.size());
    std::vector<DWORD> sizes(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) sizes[i] = recordSize + describe(rows[i]);
    DWORD count = EntriesThatFit(sizes.data(), static_cast<DWORD>(rows.size()), prefmaxlen);
    if (count == 0) {
        if (resume) *resume = 0;
        return NERR_Success;
    }
    DWORD total = 0;
    for (DWORD i = 0; i < count; ++i) total += sizes[i];
    NET_API_STATUS status = AllocatePacked(total, bufptr);
    if (status != NERR_Success) return status;
    PackCursor cursor = {*bufptr + recordSize * count, *bufptr + total};
    for (DWORD i = 0; i < count; ++i) fill(rows[i], *bufptr + recordSize * i, &cursor);
    if (entriesread) *entriesread = count;
    bool more = count < rows.size();
    if (resume) *resume = more ? static_cast<DWORD_PTR>(rows[count - 1].rid) : 0;
    return more ? static_cast<NET_API_STATUS>(ERROR_MORE_DATA) : static_cast<NET_API_STATUS>(NERR_Success);
}

// One row for a GetInfo call.
template <typename Describe, typename Fill>
NET_API_STATUS PackOneRow(const AccountRow &row, DWORD recordSize, Describe describe, Fill fill, LPBYTE *bufptr) {
    std::vector<AccountRow> rows(1, row);
    return PackRows(rows, recordSize, MAX_PREFERRED_LENGTH, describe, fill, bufptr, nullptr, nullptr, nullptr);
}

// Room a packed SID needs, with the alignment PackSid may add.
inline DWORD PackedSidSize(DWORD sidSize) {
    return sidSize + sizeof(DWORD) - 1;
}

// The FILTER_ bit of NetUserEnum that selects an account of these UF_ flags.
inline DWORD UserFilterBit(DWORD flags) {
    switch (flags & UF_ACCOUNT_TYPE_MASK) {
    case UF_TEMP_DUPLICATE_ACCOUNT: return FILTER_TEMP_DUPLICATE_ACCOUNT;
    case UF_INTERDOMAIN_TRUST_ACCOUNT: return FILTER_INTERDOMAIN_TRUST_ACCOUNT;
    case UF_WORKSTATION_TRUST_ACCOUNT: return FILTER_WORKSTATION_TRUST_ACCOUNT;
    case UF_SERVER_TRUST_ACCOUNT: return FILTER_SERVER_TRUST_ACCOUNT;
    default: return FILTER_NORMAL_ACCOUNT;
    }
}

// The body of every Enum call over accounts of one kind: opens the computer,
// lists the accounts after the resume position (users only those whose
// account type is in `userFilter`, when it is not 0) and packs them.
template <typename Describe, typename Fill>
NET_API_STATUS EnumerateAccounts(LPCWSTR servername, int kind, DWORD userFilter, DWORD recordSize, DWORD prefmaxlen,
                                 Describe describe, Fill fill, LPBYTE *bufptr, LPDWORD entriesread,
                                 LPDWORD totalentries, DWORD_PTR *resume) {
    if (recordSize == 0) return ERROR_INVALID_LEVEL;
    if (!bufptr || !entriesread || !totalentries) return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    *entriesread = *totalentries = 0;
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    std::vector<AccountRow> rows;
    if (status == NERR_Success) status = ListAccounts(&scope.computer, kind, resume ? *resume : 0, &rows);
    if (status != NERR_Success) return status;
    if (userFilter != 0) {
        std::vector<AccountRow> kept;
        for (const AccountRow &row : rows)
            if (UserFilterBit(row.flags) & userFilter) kept.push_back(row);
        rows.swap(kept);
    }
    return PackRows(rows, recordSize, prefmaxlen, describe, fill, bufptr, entriesread, totalentries, resume);
}

// The body of every GetInfo call: one account of `kind` by name.
template <typename Describe, typename Fill>
NET_API_STATUS GetAccountInfo(LPCWSTR servername, LPCWSTR name, int kind, NET_API_STATUS notFound, DWORD recordSize,
                              Describe describe, Fill fill, LPBYTE *bufptr) {
    if (recordSize == 0) return ERROR_INVALID_LEVEL;
    if (!bufptr) return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    AccountRow row;
    if (status == NERR_Success) status = FindAccount(&scope.computer, WideOrEmpty(name), kind, notFound, &row);
    if (status != NERR_Success) return status;
    return PackOneRow(row, recordSize, describe, fill, bufptr);
}
