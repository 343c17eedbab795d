/* NT users, global and local groups of the test's local computer, written
 * straight through the NT accounts stand-in. */
#ifndef TESTS_GROUPS_NT_GROUPS_H
#define TESTS_GROUPS_NT_GROUPS_H

#include <windows.h>
#include <lm.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace group_tests {

inline void AddNtUserWithFullName(const std::wstring &account, const std::wstring &fullName, const std::wstring &password = L"Old-pass1")
{
    std::wstring name = account, full = fullName, secret = password;
    USER_INFO_2 user = {};
    user.usri2_name = &name[0];
    user.usri2_password = &secret[0];
    user.usri2_priv = USER_PRIV_USER;
    user.usri2_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
    user.usri2_full_name = &full[0];
    ASSERT_EQ((DWORD)NERR_Success, NetUserAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&user), nullptr)) << "user";
}

inline void AddNtGlobalGroup(const std::wstring &group, const std::wstring &comment,
                             const std::vector<std::wstring> &users)
{
    std::wstring name = group, text = comment;
    GROUP_INFO_1 info = {&name[0], &text[0]};
    ASSERT_EQ((DWORD)NERR_Success, NetGroupAdd(nullptr, 1, reinterpret_cast<LPBYTE>(&info), nullptr)) << "group";
    for (const std::wstring &user : users)
        ASSERT_EQ((DWORD)NERR_Success, NetGroupAddUser(nullptr, group.c_str(), user.c_str())) << "member";
}

/* members by name: users, global groups or well-known groups. */
inline void AddNtLocalGroup(const std::wstring &group, const std::wstring &comment,
                            const std::vector<std::wstring> &members)
{
    std::wstring name = group, text = comment;
    LOCALGROUP_INFO_1 info = {&name[0], &text[0]};
    ASSERT_EQ((DWORD)NERR_Success, NetLocalGroupAdd(nullptr, 1, reinterpret_cast<LPBYTE>(&info), nullptr));
    for (std::wstring member : members) {
        LOCALGROUP_MEMBERS_INFO_3 entry = {&member[0]};
        ASSERT_EQ((DWORD)NERR_Success,
                  NetLocalGroupAddMembers(nullptr, group.c_str(), 3, reinterpret_cast<LPBYTE>(&entry), 1));
    }
}

} // namespace group_tests

#endif
