/* Reading the NT side of the comparison: every user in pages, then the
 * global and local groups and their members, through the wide calls. */
#include "compare/compare_sides.h"

#include <lm.h>

#include "dialogs/dialog_support.h"

namespace {

/* Each page holds about this many bytes: progress shows between pages, and
 * few pages keep the reading linear where each call lists what remains. */
const DWORD kPageBytes = 1024 * 1024;

/* NT names hold at most 256 characters. */
std::string Utf8(const WCHAR *text)
{
    char buffer[CLIENT_FIELD_BYTES(256)];
    return text && WideToClientText(text, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

struct NetBuffer {
    LPBYTE data = nullptr;
    ~NetBuffer()
    {
        if (data)
            NetApiBufferFree(data);
    }
};

/* Calls fetch(&data, &read, &total) for each page until NT has no more and
 * hands each page to take(data, read, total); a take that returns false
 * ends the reading with ERROR_CANCELLED. The resume handle lives in fetch. */
template <typename Fetch, typename Take> DWORD ReadPages(Fetch fetch, Take take)
{
    NET_API_STATUS status;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        status = fetch(&buffer.data, &read, &total);
        if (status != NERR_Success && status != ERROR_MORE_DATA)
            return status;
        DWORD taken = take(buffer.data, read, total);
        if (taken != NERR_Success)
            return taken;
    } while (status == ERROR_MORE_DATA);
    return NERR_Success;
}

DWORD ReadUsers(LPCWSTR server, NtSide &side, const PageRead &pageRead)
{
    DWORD resume = 0;
    return ReadPages(
        [&](LPBYTE *data, DWORD *read, DWORD *total) {
            return NetUserEnum(server, 10, FILTER_NORMAL_ACCOUNT, data, kPageBytes, read, total, &resume);
        },
        [&](const BYTE *data, DWORD read, DWORD total) -> DWORD {
            const USER_INFO_10 *users = reinterpret_cast<const USER_INFO_10 *>(data);
            for (DWORD i = 0; i < read; ++i)
                side.users.push_back({Utf8(users[i].usri10_name), Utf8(users[i].usri10_full_name)});
            return pageRead((DWORD)side.users.size(), (DWORD)side.users.size() + total - read)
                       ? NERR_Success
                       : ERROR_CANCELLED;
        });
}

DWORD ReadGlobalGroupMembers(LPCWSTR server, const WCHAR *group, NtGroup &out)
{
    DWORD_PTR resume = 0;
    return ReadPages(
        [&](LPBYTE *data, DWORD *read, DWORD *total) {
            return NetGroupGetUsers(server, group, 0, data, kPageBytes, read, total, &resume);
        },
        [&](const BYTE *data, DWORD read, DWORD) -> DWORD {
            const GROUP_USERS_INFO_0 *members = reinterpret_cast<const GROUP_USERS_INFO_0 *>(data);
            for (DWORD i = 0; i < read; ++i)
                out.members.push_back(Utf8(members[i].grui0_name));
            return NERR_Success;
        });
}

DWORD ReadLocalGroupMembers(LPCWSTR server, const WCHAR *group, NtGroup &out)
{
    DWORD_PTR resume = 0;
    return ReadPages(
        [&](LPBYTE *data, DWORD *read, DWORD *total) {
            return NetLocalGroupGetMembers(server, group, 2, data, kPageBytes, read, total, &resume);
        },
        [&](const BYTE *data, DWORD read, DWORD) -> DWORD {
            const LOCALGROUP_MEMBERS_INFO_2 *members = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_2 *>(data);
            for (DWORD i = 0; i < read; ++i) {
                if (members[i].lgrmi2_sidusage != SidTypeUser || !members[i].lgrmi2_domainandname)
                    continue;
                const WCHAR *name = members[i].lgrmi2_domainandname;
                const WCHAR *slash = wcschr(name, L'\\');
                out.members.push_back(Utf8(slash ? slash + 1 : name));
            }
            return NERR_Success;
        });
}

DWORD ReadGroups(LPCWSTR server, NtSide &side, bool local)
{
    DWORD_PTR resume = 0;
    return ReadPages(
        [&](LPBYTE *data, DWORD *read, DWORD *total) {
            return local ? NetLocalGroupEnum(server, 0, data, kPageBytes, read, total, &resume)
                         : NetGroupEnum(server, 0, data, kPageBytes, read, total, &resume);
        },
        [&](const BYTE *data, DWORD read, DWORD) -> DWORD {
            for (DWORD i = 0; i < read; ++i) {
                const WCHAR *name = local ? reinterpret_cast<const LOCALGROUP_INFO_0 *>(data)[i].lgrpi0_name
                                          : reinterpret_cast<const GROUP_INFO_0 *>(data)[i].grpi0_name;
                NtGroup group = {Utf8(name), local, {}};
                DWORD members = local ? ReadLocalGroupMembers(server, name, group)
                                      : ReadGlobalGroupMembers(server, name, group);
                if (members != NERR_Success)
                    return members;
                side.groups.push_back(std::move(group));
            }
            return NERR_Success;
        });
}

} // namespace

DWORD ReadNtSide(const WCHAR *server, NtSide &side, const PageRead &pageRead)
{
    LPCWSTR computer = server && server[0] ? server : nullptr;
    DWORD status = ReadUsers(computer, side, pageRead);
    if (status == NERR_Success)
        status = ReadGroups(computer, side, false);
    if (status == NERR_Success)
        status = ReadGroups(computer, side, true);
    return status;
}
