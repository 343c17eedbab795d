// Accounts: names, duplicates, rename, passwords by role and minimum length,
// the deny switch, group and local group membership.
#include "ntaccounts_fixture.h"

#include <functional>

namespace {

class AccountsTest : public NtAccountsTest {
protected:
    void SetUp() override {
        NtAccountsTest::SetUp();
        CreateComputer(L"DC1 --role pdc");
        ASSERT_EQ(NERR_Success, AddUser(Dc, L"anna", L"first-secret", L"Sales lead"));
        ASSERT_EQ(NERR_Success, AddGroup(Dc, L"Sales", L"Sales team"));
        ASSERT_EQ(NERR_Success, AddLocalGroup(Dc, L"Printers", L"May print"));
    }
    LPCWSTR const Dc = L"\\\\DC1";
};

TEST_F(AccountsTest, NamesAreCheckedAsWindowsChecksThem) {
    const struct {
        const char *name;
        const wchar_t *user;
        NET_API_STATUS expected;
        DWORD parmError;  // 0: not set
    } cases[] = {
        {"empty", L"", ERROR_INVALID_PARAMETER, USER_NAME_PARMNUM},
        {"null", nullptr, ERROR_INVALID_PARAMETER, USER_NAME_PARMNUM},
        {"21 characters", L"abcdefghijklmnopqrstu", NERR_BadUsername, 0},
        {"20 characters", L"abcdefghijklmnopqrst", NERR_Success, 0},
        {"slash", L"a/b", NERR_BadUsername, 0},
        {"asterisk", L"a*b", NERR_BadUsername, 0},
        {"bracket", L"a[b", NERR_BadUsername, 0},
        {"only dots and spaces", L". .", NERR_BadUsername, 0},
        {"control character", L"a\tb", NERR_BadUsername, 0},
        {"duplicate in another case", L"ANNA", NERR_UserExists, 0},
        {"a group's name", L"sales", NERR_GroupExists, 0},
        {"a local group's name", L"Printers", ERROR_ALIAS_EXISTS, 0},
        {"a well-known group's name", L"Everyone", NERR_GroupExists, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DWORD parmError = 0;
        EXPECT_EQ(c.expected, AddUser(Dc, c.user, nullptr, L"", UF_SCRIPT, &parmError));
        EXPECT_EQ(c.parmError, parmError);
    }
    EXPECT_EQ(NERR_GroupExists, AddGroup(Dc, L"SALES"));
    EXPECT_EQ(NERR_UserExists, AddGroup(Dc, L"anna"));
    EXPECT_EQ(ERROR_ALIAS_EXISTS, AddLocalGroup(Dc, L"printers"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, AddGroup(Dc, L""));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, AddLocalGroup(Dc, L"a:b"));

    USER_INFO_1 admin = {};
    admin.usri1_name = const_cast<LPWSTR>(L"root");
    admin.usri1_priv = USER_PRIV_ADMIN;
    DWORD parmError = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, NetUserAdd(Dc, 1, reinterpret_cast<LPBYTE>(&admin), &parmError));
    EXPECT_EQ(static_cast<DWORD>(USER_PRIV_PARMNUM), parmError);
    EXPECT_EQ(ERROR_INVALID_LEVEL, NetUserAdd(Dc, 3, reinterpret_cast<LPBYTE>(&admin), nullptr));

    // Level 2 adds the full name in the same call.
    USER_INFO_2 withFullName = {};
    withFullName.usri2_name = const_cast<LPWSTR>(L"bberg");
    withFullName.usri2_priv = USER_PRIV_USER;
    withFullName.usri2_full_name = const_cast<LPWSTR>(L"Bo Berg");
    withFullName.usri2_comment = const_cast<LPWSTR>(L"New");
    ASSERT_EQ(NERR_Success, NetUserAdd(Dc, 2, reinterpret_cast<LPBYTE>(&withFullName), nullptr));
    NetBuffer added;
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"bberg", 10, &added.data));
    EXPECT_STREQ(L"Bo Berg", added.As<USER_INFO_10>()->usri10_full_name);
    EXPECT_STREQ(L"New", added.As<USER_INFO_10>()->usri10_comment);
}

TEST_F(AccountsTest, UnknownAccountsGiveTheirOwnErrors) {
    NetBuffer buffer;
    EXPECT_EQ(NERR_UserNotFound, NetUserGetInfo(Dc, L"nobody", 1, &buffer.data));
    EXPECT_EQ(NERR_UserNotFound, NetUserDel(Dc, L"Sales"));
    EXPECT_EQ(NERR_GroupNotFound, NetGroupGetInfo(Dc, L"anna", 1, &buffer.data));
    EXPECT_EQ(NERR_GroupNotFound, NetGroupAddUser(Dc, L"nogroup", L"anna"));
    EXPECT_EQ(NERR_UserNotFound, NetGroupAddUser(Dc, L"Sales", L"nobody"));
    EXPECT_EQ(ERROR_NO_SUCH_ALIAS, NetLocalGroupDel(Dc, L"Sales"));
    EXPECT_EQ(ERROR_NO_SUCH_MEMBER, AddLocalMembers(Dc, L"Printers", {L"nobody"}));
    EXPECT_EQ(ERROR_INVALID_MEMBER, AddLocalMembers(Dc, L"Printers", {L"Printers"}));
    EXPECT_EQ(nullptr, buffer.data);
}

TEST_F(AccountsTest, GroupMembershipAddsOnceAndFollowsDeletion) {
    ASSERT_EQ(NERR_Success, AddUser(Dc, L"bob"));
    ASSERT_EQ(NERR_Success, NetGroupAddUser(Dc, L"Sales", L"anna"));
    ASSERT_EQ(NERR_Success, NetGroupAddUser(Dc, L"Sales", L"bob"));
    EXPECT_EQ(NERR_UserInGroup, NetGroupAddUser(Dc, L"Sales", L"ANNA"));
    ASSERT_EQ(NERR_Success, AddLocalMembers(Dc, L"Printers", {L"bob"}));
    EXPECT_EQ(ERROR_MEMBER_IN_ALIAS, AddLocalMembers(Dc, L"Printers", {L"DC1\\bob"}));
    ASSERT_EQ(NERR_Success, NetUserDel(Dc, L"bob"));
    NetBuffer users;
    DWORD read = 0, total = 0;
    ASSERT_EQ(NERR_Success, NetGroupGetUsers(Dc, L"Sales", 0, &users.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    ASSERT_EQ(1u, read);
    EXPECT_STREQ(L"anna", users.As<GROUP_USERS_INFO_0>()[0].grui0_name);
    EXPECT_TRUE(LocalGroupMemberNames(Dc, L"Printers").empty());
    // A new account never inherits a deleted one's memberships.
    ASSERT_EQ(NERR_Success, AddUser(Dc, L"bob"));
    EXPECT_TRUE(LocalGroupMemberNames(Dc, L"Printers").empty());
    EXPECT_EQ(NERR_UserNotInGroup, NetGroupDelUser(Dc, L"Sales", L"bob"));
}

TEST_F(AccountsTest, RenameKeepsEveryOtherField) {
    USER_INFO_1011 fullName = {const_cast<LPWSTR>(L"Anna Berg")};
    ASSERT_EQ(NERR_Success, NetUserSetInfo(Dc, L"anna", 1011, reinterpret_cast<LPBYTE>(&fullName), nullptr));
    ASSERT_EQ(NERR_Success, NetGroupAddUser(Dc, L"Sales", L"anna"));
    ASSERT_EQ(NERR_Success, AddLocalMembers(Dc, L"Printers", {L"anna"}));
    NetBuffer before;
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 20, &before.data));

    USER_INFO_0 rename = {const_cast<LPWSTR>(L"aberg")};
    ASSERT_EQ(NERR_Success, NetUserSetInfo(Dc, L"anna", 0, reinterpret_cast<LPBYTE>(&rename), nullptr));

    NetBuffer after, level1;
    EXPECT_EQ(NERR_UserNotFound, NetUserGetInfo(Dc, L"anna", 20, &after.data));
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"aberg", 20, &after.data));
    const USER_INFO_20 &old = *before.As<USER_INFO_20>(), &now = *after.As<USER_INFO_20>();
    EXPECT_STREQ(L"aberg", now.usri20_name);
    EXPECT_STREQ(old.usri20_full_name, now.usri20_full_name);
    EXPECT_STREQ(L"Sales lead", now.usri20_comment);
    EXPECT_EQ(old.usri20_flags, now.usri20_flags);
    EXPECT_EQ(old.usri20_user_id, now.usri20_user_id);
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"aberg", 1, &level1.data));
    EXPECT_EQ(nullptr, level1.As<USER_INFO_1>()->usri1_password) << "passwords are never read back";
    EXPECT_TRUE(PasswordIs(Dc, L"aberg", L"first-secret"));
    EXPECT_EQ(std::vector<std::wstring>{L"aberg"}, LocalGroupMemberNames(Dc, L"Printers"));
    NetBuffer users;
    DWORD read = 0, total = 0;
    ASSERT_EQ(NERR_Success, NetGroupGetUsers(Dc, L"Sales", 0, &users.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    ASSERT_EQ(1u, read);
    EXPECT_STREQ(L"aberg", users.As<GROUP_USERS_INFO_0>()->grui0_name);

    const struct {
        const wchar_t *name;
        NET_API_STATUS expected;
    } refused[] = {{L"Sales", NERR_GroupExists}, {L"this-name-is-too-long", NERR_BadUsername}, {L"", ERROR_INVALID_PARAMETER}};
    ASSERT_EQ(NERR_Success, AddUser(Dc, L"carl"));
    for (const auto &r : refused) {
        USER_INFO_0 bad = {const_cast<LPWSTR>(r.name)};
        EXPECT_EQ(r.expected, NetUserSetInfo(Dc, L"carl", 0, reinterpret_cast<LPBYTE>(&bad), nullptr));
    }
    USER_INFO_0 taken = {const_cast<LPWSTR>(L"ABERG")};
    EXPECT_EQ(NERR_UserExists, NetUserSetInfo(Dc, L"carl", 0, reinterpret_cast<LPBYTE>(&taken), nullptr));
    EXPECT_EQ(NERR_Success, NetUserSetInfo(Dc, L"aberg", 0, reinterpret_cast<LPBYTE>(&taken), nullptr))
        << "a change of letter case is a rename like any other";
}

TEST_F(AccountsTest, GroupRenameKeepsMembersAndComment) {
    ASSERT_EQ(NERR_Success, NetGroupAddUser(Dc, L"Sales", L"anna"));
    ASSERT_EQ(NERR_Success, AddLocalMembers(Dc, L"Printers", {L"anna", L"Sales"}));
    GROUP_INFO_0 newGroup = {const_cast<LPWSTR>(L"Marketing")};
    ASSERT_EQ(NERR_Success, NetGroupSetInfo(Dc, L"Sales", 0, reinterpret_cast<LPBYTE>(&newGroup), nullptr));
    LOCALGROUP_INFO_0 newLocal = {const_cast<LPWSTR>(L"Plotters")};
    ASSERT_EQ(NERR_Success, NetLocalGroupSetInfo(Dc, L"Printers", 0, reinterpret_cast<LPBYTE>(&newLocal), nullptr));

    NetBuffer group, local, users;
    ASSERT_EQ(NERR_Success, NetGroupGetInfo(Dc, L"Marketing", 1, &group.data));
    EXPECT_STREQ(L"Sales team", group.As<GROUP_INFO_1>()->grpi1_comment);
    ASSERT_EQ(NERR_Success, NetLocalGroupGetInfo(Dc, L"Plotters", 1, &local.data));
    EXPECT_STREQ(L"May print", local.As<LOCALGROUP_INFO_1>()->lgrpi1_comment);
    DWORD read = 0, total = 0;
    ASSERT_EQ(NERR_Success, NetGroupGetUsers(Dc, L"Marketing", 0, &users.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    EXPECT_EQ(1u, read);
    EXPECT_EQ((std::vector<std::wstring>{L"anna", L"Marketing"}), LocalGroupMemberNames(Dc, L"Plotters"));

    GROUP_INFO_1002 comment = {const_cast<LPWSTR>(L"Now marketing")};
    ASSERT_EQ(NERR_Success, NetGroupSetInfo(Dc, L"Marketing", 1002, reinterpret_cast<LPBYTE>(&comment), nullptr));
    GROUP_INFO_0 taken = {const_cast<LPWSTR>(L"ANNA")};
    EXPECT_EQ(NERR_UserExists, NetGroupSetInfo(Dc, L"Marketing", 0, reinterpret_cast<LPBYTE>(&taken), nullptr));
    LOCALGROUP_INFO_0 bad = {const_cast<LPWSTR>(L"a|b")};
    DWORD parmError = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, NetLocalGroupSetInfo(Dc, L"Plotters", 0, reinterpret_cast<LPBYTE>(&bad), &parmError));
    EXPECT_EQ(static_cast<DWORD>(LOCALGROUP_NAME_PARMNUM), parmError);
    EXPECT_EQ(ERROR_NO_SUCH_ALIAS, NetLocalGroupSetInfo(Dc, L"Marketing", 0, reinterpret_cast<LPBYTE>(&newLocal), nullptr));
    NetBuffer after;
    ASSERT_EQ(NERR_Success, NetGroupGetInfo(Dc, L"Marketing", 1, &after.data));
    EXPECT_STREQ(L"Now marketing", after.As<GROUP_INFO_1>()->grpi1_comment);
}

// Setting the password the way the extension does: read level 1, write it
// back with the new password and null home directory, comment and script.
NET_API_STATUS SetPasswordThroughLevel1(LPCWSTR server, LPCWSTR user, LPCWSTR password) {
    NetBuffer read;
    NET_API_STATUS status = NetUserGetInfo(server, user, 1, &read.data);
    if (status != NERR_Success) return status;
    USER_INFO_1 info = *read.As<USER_INFO_1>();
    info.usri1_password = const_cast<LPWSTR>(password);
    info.usri1_password_age = 0;
    info.usri1_home_dir = info.usri1_comment = info.usri1_script_path = nullptr;
    return NetUserSetInfo(server, user, 1, reinterpret_cast<LPBYTE>(&info), nullptr);
}

TEST_F(AccountsTest, PasswordSetThroughLevel1KeepsTheOtherFields) {
    USER_INFO_1 full = {};
    NetBuffer read;
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 1, &read.data));
    full = *read.As<USER_INFO_1>();
    full.usri1_home_dir = const_cast<LPWSTR>(L"\\\\files\\anna");
    full.usri1_script_path = const_cast<LPWSTR>(L"logon.cmd");
    full.usri1_password = nullptr;
    ASSERT_EQ(NERR_Success, NetUserSetInfo(Dc, L"anna", 1, reinterpret_cast<LPBYTE>(&full), nullptr));

    ASSERT_EQ(NERR_Success, SetPasswordThroughLevel1(Dc, L"anna", L"second-secret"));
    EXPECT_TRUE(PasswordIs(Dc, L"anna", L"second-secret"));
    EXPECT_FALSE(PasswordIs(Dc, L"anna", L"first-secret"));
    NetBuffer after;
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 1, &after.data));
    EXPECT_STREQ(L"\\\\files\\anna", after.As<USER_INFO_1>()->usri1_home_dir);
    EXPECT_STREQ(L"Sales lead", after.As<USER_INFO_1>()->usri1_comment);
    EXPECT_STREQ(L"logon.cmd", after.As<USER_INFO_1>()->usri1_script_path);
    EXPECT_LE(after.As<USER_INFO_1>()->usri1_password_age, 5u);
    EXPECT_EQ(NERR_UserNotFound, SetPassword(Dc, L"nobody", L"x"));
}

TEST_F(AccountsTest, BackupControllerRefusesPasswordsButNotOtherChanges) {
    CreateComputer(L"DC2 --role bdc");
    LPCWSTR bdc = L"\\\\DC2";
    ASSERT_EQ(NERR_Success, AddUser(bdc, L"anna", nullptr, L"kept"));
    EXPECT_EQ(NERR_NotPrimary, SetPassword(bdc, L"anna", L"new-secret"));
    EXPECT_EQ(NERR_NotPrimary, SetPasswordThroughLevel1(bdc, L"anna", L"new-secret"));
    EXPECT_EQ(NERR_NotPrimary, NetUserChangePassword(bdc, L"anna", L"", L"new-secret"));
    EXPECT_TRUE(PasswordIs(bdc, L"anna", L""));
    // An account's first password is part of adding it, which a backup
    // allows, so that backups can be seeded.
    ASSERT_EQ(NERR_Success, AddUser(bdc, L"bob", L"initial"));
    EXPECT_TRUE(PasswordIs(bdc, L"bob", L"initial"));
    EXPECT_EQ(NERR_Success, AddGroup(bdc, L"Sales"));
    NetBuffer modals;
    ASSERT_EQ(NERR_Success, NetUserModalsGet(bdc, 1, &modals.data));
    EXPECT_EQ(static_cast<DWORD>(UAS_ROLE_BACKUP), modals.As<USER_MODALS_INFO_1>()->usrmod1_role);
}

TEST_F(AccountsTest, MinimumPasswordLengthIsEnforced) {
    NetBuffer modals;
    ASSERT_EQ(NERR_Success, NetUserModalsGet(Dc, 0, &modals.data));
    EXPECT_EQ(0u, modals.As<USER_MODALS_INFO_0>()->usrmod0_min_passwd_len);
    USER_MODALS_INFO_0 settings = *modals.As<USER_MODALS_INFO_0>();
    settings.usrmod0_min_passwd_len = 6;
    ASSERT_EQ(NERR_Success, NetUserModalsSet(Dc, 0, reinterpret_cast<LPBYTE>(&settings), nullptr));
    NetBuffer again;
    ASSERT_EQ(NERR_Success, NetUserModalsGet(Dc, 0, &again.data));
    EXPECT_EQ(6u, again.As<USER_MODALS_INFO_0>()->usrmod0_min_passwd_len);

    const struct {
        const wchar_t *password;
        NET_API_STATUS expected;
    } cases[] = {{L"", NERR_PasswordTooShort}, {L"12345", NERR_PasswordTooShort}, {L"123456", NERR_Success},
                 {L"14-characters!", NERR_Success}};
    for (const auto &c : cases) EXPECT_EQ(c.expected, SetPassword(Dc, L"anna", c.password)) << Narrow(c.password);
    EXPECT_TRUE(PasswordIs(Dc, L"anna", L"14-characters!"));
    EXPECT_EQ(NERR_PasswordTooShort, AddUser(Dc, L"nopassword")) << "no password is the empty one";

    settings.usrmod0_min_passwd_len = LM20_PWLEN + 1;
    DWORD parmError = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, NetUserModalsSet(Dc, 0, reinterpret_cast<LPBYTE>(&settings), &parmError));
    EXPECT_EQ(static_cast<DWORD>(MODALS_MIN_PASSWD_LEN_PARMNUM), parmError);
}

TEST_F(AccountsTest, DenySwitchRefusesEveryChangeAndNoRead) {
    ASSERT_EQ(0, RunTool(L"deny-changes DC1 on"));
    USER_INFO_1003 password = {const_cast<LPWSTR>(L"pw")};
    USER_MODALS_INFO_1001 minimum = {3};
    const struct {
        const char *name;
        std::function<NET_API_STATUS()> change;
    } changes[] = {
        {"NetUserAdd", [&] { return AddUser(Dc, L"bob"); }},
        {"NetUserDel", [&] { return NetUserDel(Dc, L"anna"); }},
        {"NetUserSetInfo", [&] { return NetUserSetInfo(Dc, L"anna", 1003, reinterpret_cast<LPBYTE>(&password), nullptr); }},
        {"NetUserChangePassword", [&] { return NetUserChangePassword(Dc, L"anna", L"first-secret", L"x"); }},
        {"NetUserModalsSet", [&] { return NetUserModalsSet(Dc, 1001, reinterpret_cast<LPBYTE>(&minimum), nullptr); }},
        {"NetGroupAdd", [&] { return AddGroup(Dc, L"Other"); }},
        {"NetGroupAddUser", [&] { return NetGroupAddUser(Dc, L"Sales", L"anna"); }},
        {"NetGroupDel", [&] { return NetGroupDel(Dc, L"Sales"); }},
        {"NetLocalGroupAdd", [&] { return AddLocalGroup(Dc, L"Other"); }},
        {"NetLocalGroupAddMembers", [&] { return AddLocalMembers(Dc, L"Printers", {L"anna"}); }},
        {"NetLocalGroupDel", [&] { return NetLocalGroupDel(Dc, L"Printers"); }},
    };
    for (const auto &c : changes) EXPECT_EQ(static_cast<NET_API_STATUS>(ERROR_ACCESS_DENIED), c.change()) << c.name;
    NetBuffer user;
    EXPECT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 10, &user.data));
    EXPECT_TRUE(PasswordIs(Dc, L"anna", L"first-secret"));

    ASSERT_EQ(0, RunTool(L"deny-changes DC1 off"));
    EXPECT_EQ(NERR_Success, AddUser(Dc, L"bob"));
}

// The computer's own accounts: its domain SID followed by one relative id.
bool InDomain(PSID sid, PSID domain) {
    BYTE count = *GetSidSubAuthorityCount(domain);
    if (*GetSidSubAuthorityCount(sid) != count + 1) return false;
    if (memcmp(GetSidIdentifierAuthority(sid), GetSidIdentifierAuthority(domain), sizeof(SID_IDENTIFIER_AUTHORITY)))
        return false;
    for (BYTE i = 0; i < count; ++i)
        if (*GetSidSubAuthority(sid, i) != *GetSidSubAuthority(domain, i)) return false;
    return true;
}

TEST_F(AccountsTest, LocalGroupMembersOfEachKind) {
    ASSERT_EQ(NERR_Success, AddLocalMembers(Dc, L"Printers", {L"anna", L"DC1\\Sales", L"Everyone", L"NT AUTHORITY\\INTERACTIVE"}));
    NetBuffer domain, user;
    ASSERT_EQ(NERR_Success, NetUserModalsGet(Dc, 2, &domain.data));
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 20, &user.data));
    PSID domainSid = domain.As<USER_MODALS_INFO_2>()->usrmod2_domain_id;

    const struct {
        const wchar_t *name;
        const wchar_t *domainAndName;
        SID_NAME_USE use;
    } expected[] = {
        {L"Everyone", L"Everyone", SidTypeWellKnownGroup},
        {L"INTERACTIVE", L"NT AUTHORITY\\INTERACTIVE", SidTypeWellKnownGroup},
        {L"anna", L"DC1\\anna", SidTypeUser},
        {L"Sales", L"DC1\\Sales", SidTypeGroup},
    };
    const DWORD count = sizeof expected / sizeof expected[0];
    NetBuffer level1, level2, level3;
    DWORD read = 0, total = 0;
    ASSERT_EQ(NERR_Success, NetLocalGroupGetMembers(Dc, L"Printers", 1, &level1.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    ASSERT_EQ(count, read);
    ASSERT_EQ(NERR_Success, NetLocalGroupGetMembers(Dc, L"Printers", 2, &level2.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    ASSERT_EQ(NERR_Success, NetLocalGroupGetMembers(Dc, L"Printers", 3, &level3.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    for (DWORD i = 0; i < count; ++i) {
        const LOCALGROUP_MEMBERS_INFO_1 &one = level1.As<LOCALGROUP_MEMBERS_INFO_1>()[i];
        const LOCALGROUP_MEMBERS_INFO_2 &two = level2.As<LOCALGROUP_MEMBERS_INFO_2>()[i];
        SCOPED_TRACE(Narrow(expected[i].name));
        EXPECT_STREQ(expected[i].name, one.lgrmi1_name);
        EXPECT_EQ(expected[i].use, one.lgrmi1_sidusage);
        EXPECT_STREQ(expected[i].domainAndName, two.lgrmi2_domainandname);
        EXPECT_STREQ(expected[i].domainAndName, level3.As<LOCALGROUP_MEMBERS_INFO_3>()[i].lgrmi3_domainandname);
        ASSERT_TRUE(IsValidSid(one.lgrmi1_sid));
        EXPECT_TRUE(EqualSid(one.lgrmi1_sid, two.lgrmi2_sid));
        EXPECT_EQ(expected[i].use != SidTypeWellKnownGroup, InDomain(one.lgrmi1_sid, domainSid));
    }
    const LOCALGROUP_MEMBERS_INFO_1 &anna = level1.As<LOCALGROUP_MEMBERS_INFO_1>()[2];
    EXPECT_EQ(user.As<USER_INFO_20>()->usri20_user_id, *GetSidSubAuthority(anna.lgrmi1_sid, 4));
    PSID everyoneSid = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyoneSid));
    EXPECT_TRUE(EqualSid(everyoneSid, level1.As<LOCALGROUP_MEMBERS_INFO_1>()[0].lgrmi1_sid));
    FreeSid(everyoneSid);

    // Members may be given by SID (level 0) too, from what was just read.
    ASSERT_EQ(NERR_Success, AddLocalGroup(Dc, L"Scanners"));
    LOCALGROUP_MEMBERS_INFO_0 bySid[] = {{anna.lgrmi1_sid}, {level1.As<LOCALGROUP_MEMBERS_INFO_1>()[0].lgrmi1_sid}};
    ASSERT_EQ(NERR_Success, NetLocalGroupAddMembers(Dc, L"Scanners", 0, reinterpret_cast<LPBYTE>(bySid), 2));
    EXPECT_EQ((std::vector<std::wstring>{L"Everyone", L"anna"}), LocalGroupMemberNames(Dc, L"Scanners"));
}

TEST_F(AccountsTest, FailedChangeLeavesNothingHalfWritten) {
    ASSERT_EQ(NERR_Success, AddUser(Dc, L"bob"));
    // The last member is unknown: none of the members may stay.
    EXPECT_EQ(ERROR_NO_SUCH_MEMBER, AddLocalMembers(Dc, L"Printers", {L"anna", L"bob", L"nobody"}));
    EXPECT_TRUE(LocalGroupMemberNames(Dc, L"Printers").empty());
    // Flags with two account types are refused after the row was written.
    DWORD parmError = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              AddUser(Dc, L"carl", nullptr, L"", UF_NORMAL_ACCOUNT | UF_WORKSTATION_TRUST_ACCOUNT, &parmError));
    EXPECT_EQ(static_cast<DWORD>(USER_FLAGS_PARMNUM), parmError);
    NetBuffer carl;
    EXPECT_EQ(NERR_UserNotFound, NetUserGetInfo(Dc, L"carl", 0, &carl.data));
    // A level 1 change whose password is refused changes no other field.
    NetBuffer read;
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 1, &read.data));
    USER_INFO_1 info = *read.As<USER_INFO_1>();
    USER_MODALS_INFO_1001 minimum = {8};
    ASSERT_EQ(NERR_Success, NetUserModalsSet(Dc, 1001, reinterpret_cast<LPBYTE>(&minimum), nullptr));
    info.usri1_comment = const_cast<LPWSTR>(L"changed");
    info.usri1_password = const_cast<LPWSTR>(L"short");
    EXPECT_EQ(NERR_PasswordTooShort, NetUserSetInfo(Dc, L"anna", 1, reinterpret_cast<LPBYTE>(&info), nullptr));
    NetBuffer after;
    ASSERT_EQ(NERR_Success, NetUserGetInfo(Dc, L"anna", 10, &after.data));
    EXPECT_STREQ(L"Sales lead", after.As<USER_INFO_10>()->usri10_comment);
    EXPECT_TRUE(PasswordIs(Dc, L"anna", L"first-secret"));
}

} // namespace
