// Enumeration: preferred sizes, ERROR_MORE_DATA, resume handles, and the
// packing of strings into the one returned buffer.
#include "ntaccounts_fixture.h"

namespace {

const wchar_t *const UserNames[] = {L"al", L"bernadette", L"chris", L"dominique-long", L"ed", L"fatima", L"g"};
const DWORD UserCount = sizeof UserNames / sizeof UserNames[0];

class EnumerationTest : public NtAccountsTest {
protected:
    void SetUp() override {
        NtAccountsTest::SetUp();
        CreateComputer(L"DC1 --role pdc");
        for (const wchar_t *name : UserNames) {
            ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", name, nullptr, L"a comment of some length"));
            USER_INFO_1011 fullName = {const_cast<LPWSTR>(name)};
            ASSERT_EQ(NERR_Success, NetUserSetInfo(L"\\\\DC1", name, 1011, reinterpret_cast<LPBYTE>(&fullName), nullptr));
        }
    }
};

// Every pointer of a level 10 record must point inside the same buffer,
// after the fixed records.
void ExpectPackedStrings(const NetBuffer &buffer, DWORD count) {
    DWORD size = 0;
    ASSERT_EQ(NERR_Success, NetApiBufferSize(buffer.data, &size));
    const BYTE *stringsStart = buffer.data + count * sizeof(USER_INFO_10);
    const BYTE *end = buffer.data + size;
    for (DWORD i = 0; i < count; ++i) {
        const USER_INFO_10 &info = buffer.As<USER_INFO_10>()[i];
        for (LPWSTR text : {info.usri10_name, info.usri10_comment, info.usri10_usr_comment, info.usri10_full_name}) {
            const BYTE *p = reinterpret_cast<const BYTE *>(text);
            EXPECT_TRUE(p >= stringsStart && p + (wcslen(text) + 1) * sizeof(wchar_t) <= end) << "entry " << i;
        }
    }
}

TEST_F(EnumerationTest, EveryPreferredSizeYieldsAllUsersOnceInOrder) {
    const DWORD oneEntry = sizeof(USER_INFO_10);
    const struct {
        const char *name;
        DWORD prefmaxlen;
    } cases[] = {
        {"zero", 0},
        {"smaller than one record", oneEntry - 1},
        {"one record without its strings", oneEntry},
        {"a few entries", 300},
        {"most entries", 900},
        {"plenty", 64 * 1024},
        {"MAX_PREFERRED_LENGTH", MAX_PREFERRED_LENGTH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> seen;
        DWORD resume = 0;
        int calls = 0;
        NET_API_STATUS status;
        do {
            NetBuffer buffer;
            DWORD read = 0, total = 0;
            status = NetUserEnum(L"\\\\DC1", 10, 0, &buffer.data, c.prefmaxlen, &read, &total, &resume);
            ASSERT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
            ASSERT_GE(read, 1u) << "a call must always make progress";
            EXPECT_EQ(UserCount - seen.size(), total) << "total counts from the resume position";
            EXPECT_EQ(status == ERROR_MORE_DATA, resume != 0);
            ExpectPackedStrings(buffer, read);
            for (DWORD i = 0; i < read; ++i) seen.push_back(buffer.As<USER_INFO_10>()[i].usri10_name);
            ASSERT_LE(++calls, 20);
        } while (status == ERROR_MORE_DATA);
        ASSERT_EQ(UserCount, seen.size());
        for (DWORD i = 0; i < UserCount; ++i) EXPECT_EQ(std::wstring(UserNames[i]), seen[i]);
        if (c.prefmaxlen == MAX_PREFERRED_LENGTH || c.prefmaxlen >= 64 * 1024) {
            EXPECT_EQ(1, calls);
        }
        if (c.prefmaxlen <= oneEntry) {
            EXPECT_EQ(static_cast<int>(UserCount), calls);
        }
    }
}

TEST_F(EnumerationTest, ResumeSkipsDeletedAccountsAndNeverRepeats) {
    NetBuffer first;
    DWORD read = 0, total = 0, resume = 0;
    ASSERT_EQ(ERROR_MORE_DATA, NetUserEnum(L"\\\\DC1", 0, 0, &first.data, 1, &read, &total, &resume));
    ASSERT_EQ(1u, read);
    // The next account in line goes away between the calls.
    ASSERT_EQ(NERR_Success, NetUserDel(L"\\\\DC1", UserNames[1]));
    NetBuffer rest;
    ASSERT_EQ(NERR_Success, NetUserEnum(L"\\\\DC1", 0, 0, &rest.data, MAX_PREFERRED_LENGTH, &read, &total, &resume));
    ASSERT_EQ(UserCount - 2, read);
    EXPECT_EQ(std::wstring(UserNames[2]), rest.As<USER_INFO_0>()[0].usri0_name);
    EXPECT_EQ(0u, resume);
}

TEST_F(EnumerationTest, UnknownLevelsAndMissingOutputsAreRefused) {
    NetBuffer buffer;
    DWORD read = 0, total = 0;
    EXPECT_EQ(ERROR_INVALID_LEVEL, NetUserEnum(L"\\\\DC1", 3, 0, &buffer.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    EXPECT_EQ(ERROR_INVALID_LEVEL, NetUserGetInfo(L"\\\\DC1", L"al", 2, &buffer.data));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, NetUserEnum(L"\\\\DC1", 0, 0, &buffer.data, MAX_PREFERRED_LENGTH, nullptr, &total, nullptr));
    EXPECT_EQ(nullptr, buffer.data);
}

TEST_F(EnumerationTest, FilterPicksAccountTypes) {
    ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", L"PC1$", nullptr, L"", UF_SCRIPT | UF_WORKSTATION_TRUST_ACCOUNT));
    const struct {
        const char *name;
        DWORD filter;
        DWORD expected;
    } cases[] = {
        {"every account", 0, UserCount + 1},
        {"normal accounts", FILTER_NORMAL_ACCOUNT, UserCount},
        {"workstation trust accounts", FILTER_WORKSTATION_TRUST_ACCOUNT, 1},
        {"both", FILTER_NORMAL_ACCOUNT | FILTER_WORKSTATION_TRUST_ACCOUNT, UserCount + 1},
        {"server trust accounts", FILTER_SERVER_TRUST_ACCOUNT, 0},
    };
    for (const auto &c : cases) {
        NetBuffer buffer;
        DWORD read = 0, total = 0;
        EXPECT_EQ(NERR_Success, NetUserEnum(L"\\\\DC1", 20, c.filter, &buffer.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr)) << c.name;
        EXPECT_EQ(c.expected, read) << c.name;
        for (DWORD i = 0; i < read; ++i) EXPECT_TRUE(buffer.As<USER_INFO_20>()[i].usri20_flags & UF_SCRIPT) << c.name;
    }
}

// The extension reads group members with a 2000-byte request, and when NT
// says there is more, reads again from the start with 110 x total bytes.
TEST_F(EnumerationTest, MemberReadingLoopGetsEveryMemberOnTheRetry) {
    ASSERT_EQ(NERR_Success, AddLocalGroup(L"\\\\DC1", L"Staff"));
    ASSERT_EQ(NERR_Success, AddGroup(L"\\\\DC1", L"Sales"));
    std::vector<std::wstring> members(UserNames, UserNames + UserCount);
    members.push_back(L"Sales");
    members.push_back(L"Everyone");
    // Enough members that 2000 bytes do not hold them all.
    for (int i = 0; i < 60; ++i) {
        std::wstring name = L"member-" + std::to_wstring(i);
        ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", name.c_str()));
        members.push_back(name);
    }
    ASSERT_EQ(NERR_Success, AddLocalMembers(L"\\\\DC1", L"Staff", members));
    DWORD request = 2000, multiplier = 10;
    DWORD read = 0, total = 0;
    DWORD_PTR resume = 0;
    NET_API_STATUS status;
    int attempts = 0;
    for (;;) {
        NetBuffer buffer;
        resume = 0;
        status = NetLocalGroupGetMembers(L"\\\\DC1", L"Staff", 1, &buffer.data, request, &read, &total, &resume);
        ASSERT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
        ++attempts;
        if (resume == 0) break;
        EXPECT_EQ(members.size(), total);
        multiplier += 100;
        request = multiplier * total;
    }
    EXPECT_EQ(2, attempts);
    EXPECT_EQ(NERR_Success, status);
    EXPECT_EQ(members.size(), read);
}

} // namespace
