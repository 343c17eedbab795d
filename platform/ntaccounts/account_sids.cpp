#include "account_sids.h"

#include <cstring>
#include <cwchar>
#include <cstdlib>

namespace {

void BuildSid(const BYTE authority[6], const DWORD *subAuthorities, BYTE count, SidBytes *sid) {
    sid->bytes[0] = SID_REVISION;
    sid->bytes[1] = count;
    std::memcpy(sid->bytes + 2, authority, 6);
    std::memcpy(sid->bytes + 8, subAuthorities, count * sizeof(DWORD));
    sid->size = 8 + count * sizeof(DWORD);
}

// Reads "S-1-<authority>-<sub>..." as stored for well-known groups.
bool ParseSidText(const std::wstring &text, SidBytes *sid) {
    if (text.compare(0, 4, L"S-1-") != 0) return false;
    const wchar_t *p = text.c_str() + 4;
    wchar_t *end = nullptr;
    unsigned long long authorityValue = std::wcstoull(p, &end, 10);
    BYTE authority[6];
    for (int i = 5; i >= 0; --i, authorityValue >>= 8) authority[i] = static_cast<BYTE>(authorityValue & 0xFF);
    DWORD subs[SID_MAX_SUB_AUTHORITIES];
    BYTE count = 0;
    while (*end == L'-' && count < SID_MAX_SUB_AUTHORITIES) {
        subs[count++] = static_cast<DWORD>(std::wcstoul(end + 1, &end, 10));
    }
    if (*end) return false;
    BuildSid(authority, subs, count, sid);
    return true;
}

} // namespace

void AccountSid(const ComputerDb &computer, const AccountRow &row, SidBytes *sid) {
    if (!row.sid.empty() && ParseSidText(row.sid, sid)) return;
    const BYTE ntAuthority[6] = SECURITY_NT_AUTHORITY;
    DWORD subs[5] = {SECURITY_NT_NON_UNIQUE, computer.domainSubAuthority[0], computer.domainSubAuthority[1],
                     computer.domainSubAuthority[2], static_cast<DWORD>(row.rid)};
    BuildSid(ntAuthority, subs, 5, sid);
}

NET_API_STATUS FindAccountBySid(ComputerDb *computer, PSID sid, AccountRow *row) {
    if (!sid || !IsValidSid(sid)) return ERROR_INVALID_PARAMETER;
    DWORD size = GetLengthSid(sid);
    // Accounts of this computer: our domain part and one more relative id.
    const BYTE *bytes = static_cast<const BYTE *>(sid);
    SidBytes probe;
    AccountRow domainRow;
    domainRow.rid = 0;
    AccountSid(*computer, domainRow, &probe);
    bool ours = size == probe.size && std::memcmp(bytes, probe.bytes, probe.size - sizeof(DWORD)) == 0;
    Statement find;
    NET_API_STATUS status = Prepare(computer, "SELECT name, rid FROM accounts WHERE kind = ? OR rid = ?", &find);
    if (status != NERR_Success) return status;
    DWORD rid = 0;
    if (ours) std::memcpy(&rid, bytes + size - sizeof(DWORD), sizeof rid);
    BindInt(&find, 1, KindWellKnown);
    BindInt(&find, 2, ours ? static_cast<long long>(rid) : -1);
    while (StepRow(&find, &status)) {
        AccountRow candidate;
        status = FindAnyAccount(computer, ColumnText(&find, 0), &candidate);
        if (status != NERR_Success) return status;
        SidBytes candidateSid;
        AccountSid(*computer, candidate, &candidateSid);
        if (candidateSid.size == size && std::memcmp(candidateSid.bytes, bytes, size) == 0) {
            *row = candidate;
            return NERR_Success;
        }
    }
    return status != NERR_Success ? status : static_cast<NET_API_STATUS>(ERROR_NO_SUCH_MEMBER);
}

std::wstring DomainAndName(const ComputerDb &computer, const AccountRow &row) {
    std::wstring domain = row.kind == KindWellKnown ? row.domain : computer.name;
    return domain.empty() ? row.name : domain + L"\\" + row.name;
}
