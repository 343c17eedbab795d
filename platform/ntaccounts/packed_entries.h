// Packing account rows into the caller's buffer, the one shape every
// enumeration and information call of this library returns.
#pragma once

#include "netbuffer.h"
#include "ntstore.h"

#include <vector>

// Writes `rows` (of the byte sizes `sizes`, fixed record included) into one
// buffer with `fill(row, record, &cursor)`. ERROR_MORE_DATA and the last
// row's identifier in *resume when `more` rows remain, else 0 and *resume 0.
// No rows: no buffer.
template <typename Fill>
NET_API_STATUS PackRows(const std::vector<AccountRow> &rows, const std::vector<DWORD> &sizes, DWORD recordSize,
                        bool more, Fill fill, LPBYTE *bufptr, LPDWORD entriesread, DWORD_PTR *resume) {
    *bufptr = nullptr;
    if (entriesread) *entriesread = 0;
    DWORD count = static_cast<DWORD>(rows.size());
    if (count == 0) {
        if (resume) *resume = 0;
        return NERR_Success;
    }
    DWORD total = 0;
    for (DWORD size : sizes) total += size;
    NET_API_STATUS status = AllocatePacked(total, bufptr);
    if (status != NERR_Success) return status;
    PackCursor cursor = {*bufptr + recordSize * count, *bufptr + total};
    for (DWORD i = 0; i < count; ++i) fill(rows[i], *bufptr + recordSize * i, &cursor);
    if (entriesread) *entriesread = count;
    if (resume) *resume = more ? static_cast<DWORD_PTR>(rows.back().rid) : 0;
    return more ? static_cast<NET_API_STATUS>(ERROR_MORE_DATA) : static_cast<NET_API_STATUS>(NERR_Success);
}

// One page of an enumeration: reads the selected accounts after the resume
// position only as far as `prefmaxlen` takes it (at least one), with
// `describe(row)` giving the bytes a row needs after its fixed record, and
// packs them. *totalentries counts the accounts from the resume position on.
template <typename Describe, typename Fill>
NET_API_STATUS PackPage(ComputerDb *computer, const AccountSelection &selection, DWORD recordSize, DWORD prefmaxlen,
                        Describe describe, Fill fill, LPBYTE *bufptr, LPDWORD entriesread, LPDWORD totalentries,
                        DWORD_PTR *resume) {
    *bufptr = nullptr;
    *entriesread = *totalentries = 0;
    long long afterRid = resume ? static_cast<long long>(*resume) : 0;
    std::vector<AccountRow> rows;
    std::vector<DWORD> sizes;
    bool more = false;
    DWORD remaining = 0;
    {
        Statement walk;
        NET_API_STATUS status = OpenAccountWalk(computer, selection, afterRid, &walk);
        DWORD used = 0;
        AccountRow row;
        while (status == NERR_Success && NextAccount(&walk, &row, &status)) {
            DWORD size = recordSize + describe(row);
            if (!EntryJoinsPage(used, static_cast<DWORD>(rows.size()), size, prefmaxlen)) {
                more = true;
                break;
            }
            used += size;
            rows.push_back(row);
            sizes.push_back(size);
        }
        // Counted while the walk still holds its read, so both see the same
        // accounts.
        if (status == NERR_Success && more) status = CountAccounts(computer, selection, rows.back().rid, &remaining);
        if (status != NERR_Success) return status;
    }
    *totalentries = static_cast<DWORD>(rows.size()) + remaining;
    return PackRows(rows, sizes, recordSize, more, fill, bufptr, entriesread, resume);
}

// One row for a GetInfo call.
template <typename Describe, typename Fill>
NET_API_STATUS PackOneRow(const AccountRow &row, DWORD recordSize, Describe describe, Fill fill, LPBYTE *bufptr) {
    std::vector<AccountRow> rows(1, row);
    std::vector<DWORD> sizes(1, recordSize + describe(row));
    return PackRows(rows, sizes, recordSize, false, fill, bufptr, nullptr, nullptr);
}

// Room a packed SID needs, with the alignment PackSid may add.
inline DWORD PackedSidSize(DWORD sidSize) {
    return sidSize + sizeof(DWORD) - 1;
}

// The body of every Enum call over accounts of one kind: opens the computer
// and packs one page of its accounts (users only those whose account type is
// in `userFilter`, when it is not 0).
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
    if (status != NERR_Success) return status;
    AccountSelection selection;
    selection.source = SourceKind;
    selection.key = kind;
    selection.userFilter = userFilter;
    return PackPage(&scope.computer, selection, recordSize, prefmaxlen, describe, fill, bufptr, entriesread,
                    totalentries, resume);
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
