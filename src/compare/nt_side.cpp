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
    void Reset()
    {
        if (data)
            NetApiBufferFree(data);
        data = nullptr;
    }
};

DWORD ReadUsers(LPCWSTR server, NtSide &side, const PageRead &pageRead)
{
    DWORD resume = 0;
    NET_API_STATUS status;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        status = NetUserEnum(server, 10, FILTER_NORMAL_ACCOUNT, &buffer.data, kPageBytes, &read, &total, &resume);
        if (status != NERR_Success && status != ERROR_MORE_DATA)
            return status;
        const USER_INFO_10 *users = reinterpret_cast<const USER_INFO_10 *>(buffer.data);
        for (DWORD i = 0; i < read; ++i)
            side.users.push_back({Utf8(users[i].usri10_name), Utf8(users[i].usri10_full_name)});
        if (!pageRead((DWORD)side.users.size(), (DWORD)side.users.size() + total - read))
            return ERROR_CANCELLED;
    } while (status == ERROR_MORE_DATA);
    return NERR_Success;
}

DWORD ReadGlobalGroupMembers(LPCWSTR server, const WCHAR *group, NtGroup &out)
{
    DWORD resume = 0;
    NET_API_STATUS status;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        status = NetGroupGetUsers(server, group, 0, &buffer.data, kPageBytes, &read, &total, &resume);
        if (status != NERR_Success && status != ERROR_MORE_DATA)
            return status;
        const GROUP_USERS_INFO_0 *members = reinterpret_cast<const GROUP_USERS_INFO_0 *>(buffer.data);
        for (DWORD i = 0; i < read; ++i)
            out.members.push_back(Utf8(members[i].grui0_name));
    } while (status == ERROR_MORE_DATA);
    return NERR_Success;
}

DWORD ReadLocalGroupMembers(LPCWSTR server, const WCHAR *group, NtGroup &out)
{
    DWORD_PTR resume = 0;
    NET_API_STATUS status;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        status = NetLocalGroupGetMembers(server, group, 2, &buffer.data, kPageBytes, &read, &total, &resume);
        if (status != NERR_Success && status != ERROR_MORE_DATA)
            return status;
        const LOCALGROUP_MEMBERS_INFO_2 *members = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_2 *>(buffer.data);
        for (DWORD i = 0; i < read; ++i) {
            if (members[i].lgrmi2_sidusage != SidTypeUser || !members[i].lgrmi2_domainandname)
                continue;
            const WCHAR *name = members[i].lgrmi2_domainandname;
            const WCHAR *slash = wcschr(name, L'\\');
            out.members.push_back(Utf8(slash ? slash + 1 : name));
        }
    } while (status == ERROR_MORE_DATA);
    return NERR_Success;
}

DWORD ReadGroups(LPCWSTR server, NtSide &side, bool local)
{
    DWORD_PTR resume = 0;
    NET_API_STATUS status;
    do {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        status = local ? NetLocalGroupEnum(server, 0, &buffer.data, kPageBytes, &read, &total, &resume)
                       : NetGroupEnum(server, 0, &buffer.data, kPageBytes, &read, &total, &resume);
        if (status != NERR_Success && status != ERROR_MORE_DATA)
            return status;
        for (DWORD i = 0; i < read; ++i) {
            const WCHAR *name = local ? reinterpret_cast<const LOCALGROUP_INFO_0 *>(buffer.data)[i].lgrpi0_name
                                      : reinterpret_cast<const GROUP_INFO_0 *>(buffer.data)[i].grpi0_name;
            NtGroup group = {Utf8(name), local, {}};
            DWORD members = local ? ReadLocalGroupMembers(server, name, group)
                                  : ReadGlobalGroupMembers(server, name, group);
            if (members != NERR_Success)
                return members;
            side.groups.push_back(std::move(group));
        }
    } while (status == ERROR_MORE_DATA);
    return NERR_Success;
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
