// Reading a few hundred accounts page by page: every Enum call and member
// list returns each account once, in identifier order, with totals counted
// from the resume position, whatever the page size; accounts added or
// deleted between pages leave the others alone.
#include "ntaccounts_fixture.h"

#include <functional>

namespace {

const DWORD AccountCount = 240;
const wchar_t *const Stems[] = {L"Łucja", L"Jürgen", L"山田", L"فاطمة"};

std::wstring UserName(DWORD i) {
    return std::wstring(Stems[i % 4]) + L"-" + std::to_wstring(1000 + i);
}

// One page of some enumeration: its status, and the names it returned.
struct Page {
    NET_API_STATUS status = 0;
    DWORD read = 0;
    DWORD total = 0;
    std::vector<std::wstring> names;
};
using PageReader = std::function<Page(DWORD prefmaxlen, DWORD_PTR *resume)>;

// A reader over `call(bufptr, prefmaxlen, entriesread, totalentries, resume)`
// returning records of type Info, named by `name(record)`.
template <typename Info, typename Call, typename Name>
PageReader Reader(Call call, Name name) {
    return [call, name](DWORD prefmaxlen, DWORD_PTR *resume) {
        Page page;
        NetBuffer buffer;
        page.status = call(&buffer.data, prefmaxlen, &page.read, &page.total, resume);
        for (DWORD i = 0; i < page.read; ++i) page.names.push_back(name(buffer.template As<Info>()[i]));
        return page;
    };
}
using Outputs = LPBYTE *;

PageReader Users(DWORD filter) {
    return Reader<USER_INFO_20>(
        [filter](Outputs buffer, DWORD prefmaxlen, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
            DWORD handle = static_cast<DWORD>(*resume);
            NET_API_STATUS status = NetUserEnum(L"\\\\DC1", 20, filter, buffer, prefmaxlen, read, total, &handle);
            *resume = handle;
            return status;
        },
        [](const USER_INFO_20 &u) { return u.usri20_name; });
}

PageReader Groups() {
    return Reader<GROUP_INFO_2>(
        [](Outputs buffer, DWORD prefmaxlen, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
            return NetGroupEnum(L"\\\\DC1", 2, buffer, prefmaxlen, read, total, resume);
        },
        [](const GROUP_INFO_2 &g) { return g.grpi2_name; });
}

PageReader LocalGroups() {
    return Reader<LOCALGROUP_INFO_1>(
        [](Outputs buffer, DWORD prefmaxlen, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
            return NetLocalGroupEnum(L"\\\\DC1", 1, buffer, prefmaxlen, read, total, resume);
        },
        [](const LOCALGROUP_INFO_1 &g) { return g.lgrpi1_name; });
}

PageReader GroupUsers() {
    return Reader<GROUP_USERS_INFO_1>(
        [](Outputs buffer, DWORD prefmaxlen, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
            return NetGroupGetUsers(L"\\\\DC1", L"Zespół", 1, buffer, prefmaxlen, read, total, resume);
        },
        [](const GROUP_USERS_INFO_1 &u) { return u.grui1_name; });
}

PageReader LocalGroupMembers() {
    return Reader<LOCALGROUP_MEMBERS_INFO_3>(
        [](Outputs buffer, DWORD prefmaxlen, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
            return NetLocalGroupGetMembers(L"\\\\DC1", L"Mitarbeiter", 3, buffer, prefmaxlen, read, total, resume);
        },
        [](const LOCALGROUP_MEMBERS_INFO_3 &m) { return m.lgrmi3_domainandname; });
}

// Reads pages until the last; `between(pageNumber)` runs after each page
// that says more remain.
std::vector<std::wstring> ReadAll(const PageReader &reader, DWORD prefmaxlen, std::vector<Page> *pages,
                                  const std::function<void(size_t)> &between = nullptr) {
    std::vector<std::wstring> seen;
    DWORD_PTR resume = 0;
    for (;;) {
        Page page = reader(prefmaxlen, &resume);
        pages->push_back(page);
        seen.insert(seen.end(), page.names.begin(), page.names.end());
        EXPECT_EQ(page.status == ERROR_MORE_DATA, resume != 0) << "page " << pages->size();
        if (page.status != ERROR_MORE_DATA) break;
        if (pages->size() > AccountCount + 10) {
            ADD_FAILURE() << "the enumeration does not end";
            break;
        }
        if (between) between(pages->size());
    }
    EXPECT_EQ(NERR_Success, pages->back().status);
    return seen;
}

// The accounts are made once and the computer file copied for each test.
class PagingTest : public NtAccountsTest {
protected:
    static std::wstring seeded;  // the computer file as seeded
    std::vector<std::wstring> users, groups, localGroups, qualifiedUsers;

    static void TearDownTestSuite() {
        if (!seeded.empty()) DeleteFileW(seeded.c_str());
        seeded.clear();
    }

    void SetUp() override {
        NtAccountsTest::SetUp();
        for (DWORD i = 0; i < AccountCount; ++i) {
            users.push_back(UserName(i));
            qualifiedUsers.push_back(L"DC1\\" + users.back());
        }
        for (DWORD i = 0; i < 40; ++i) {
            groups.push_back(L"Grupa " + UserName(i));
            localGroups.push_back(L"Gruppe " + UserName(i));
        }
        groups.push_back(L"Zespół");
        localGroups.push_back(L"Mitarbeiter");
        if (!seeded.empty()) {
            ASSERT_TRUE(CopyFileW(seeded.c_str(), FilePath(L"DC1").c_str(), TRUE));
            return;
        }
        Seed();
        if (HasFatalFailure()) return;
        std::wstring copy = dir + L".seeded.ntdb";
        ASSERT_TRUE(CopyFileW(FilePath(L"DC1").c_str(), copy.c_str(), FALSE));
        seeded = copy;
    }

    void Seed() {
        CreateComputer(L"DC1 --role pdc");
        // Trust accounts interleaved with the users, for the filter.
        for (DWORD i = 0; i < AccountCount; ++i) {
            const wchar_t *comment = L"Kommentar, コメント, تعليق";
            ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", users[i].c_str(), nullptr, comment));
            if (i % 16 == 0) {
                std::wstring trust = L"PC" + std::to_wstring(i) + L"$";
                ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", trust.c_str(), nullptr, L"",
                                                UF_SCRIPT | UF_WORKSTATION_TRUST_ACCOUNT));
            }
        }
        for (DWORD i = 0; i + 1 < groups.size(); ++i) {
            ASSERT_EQ(NERR_Success, AddGroup(L"\\\\DC1", groups[i].c_str()));
            ASSERT_EQ(NERR_Success, AddLocalGroup(L"\\\\DC1", localGroups[i].c_str()));
        }
        ASSERT_EQ(NERR_Success, AddGroup(L"\\\\DC1", L"Zespół"));
        ASSERT_EQ(NERR_Success, AddLocalGroup(L"\\\\DC1", L"Mitarbeiter"));
        for (const std::wstring &user : users)
            ASSERT_EQ(NERR_Success, NetGroupAddUser(L"\\\\DC1", L"Zespół", user.c_str()));
        ASSERT_EQ(NERR_Success, AddLocalMembers(L"\\\\DC1", L"Mitarbeiter", users));
    }
};
std::wstring PagingTest::seeded;

TEST_F(PagingTest, EveryPageSizeReadsEachAccountOnceInOrderWithTotals) {
    const struct {
        const char *name;
        PageReader reader;
        const std::vector<std::wstring> &expected;
    } enumerations[] = {
        {"normal users", Users(FILTER_NORMAL_ACCOUNT), users},
        {"global groups", Groups(), groups},
        {"local groups", LocalGroups(), localGroups},
        {"global group members", GroupUsers(), users},
        {"local group members", LocalGroupMembers(), qualifiedUsers},
    };
    const struct {
        const char *name;
        DWORD prefmaxlen;
    } sizes[] = {
        {"one entry a page", 1},
        {"64 KB", 64 * 1024},
        {"a few entries a page", 700},
        {"MAX_PREFERRED_LENGTH", MAX_PREFERRED_LENGTH},
    };
    for (const auto &e : enumerations) {
        for (const auto &s : sizes) {
            SCOPED_TRACE(std::string(e.name) + ", " + s.name);
            std::vector<Page> pages;
            std::vector<std::wstring> seen = ReadAll(e.reader, s.prefmaxlen, &pages);
            EXPECT_EQ(e.expected, seen);
            size_t before = 0;
            for (const Page &page : pages) {
                EXPECT_GE(page.read, 1u);
                EXPECT_EQ(page.read, page.names.size());
                EXPECT_EQ(e.expected.size() - before, page.total) << "total counts from the resume position";
                before += page.read;
            }
            if (s.prefmaxlen == 1) {
                EXPECT_EQ(e.expected.size(), pages.size());
            }
            if (s.prefmaxlen == MAX_PREFERRED_LENGTH) {
                EXPECT_EQ(1u, pages.size());
            }
        }
    }
}

TEST_F(PagingTest, ChangesBetweenPagesNeitherRepeatNorSkipOthers) {
    const struct {
        const char *name;
        DWORD prefmaxlen;
    } sizes[] = {{"one entry a page", 1}, {"a few entries a page", 700}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.name);
        std::vector<std::wstring> expected = users;
        std::vector<std::wstring> added;
        std::vector<Page> pages;
        DWORD step = 0;
        std::vector<std::wstring> seen = ReadAll(Users(FILTER_NORMAL_ACCOUNT), s.prefmaxlen, &pages, [&](size_t) {
            if (++step > 6) return;
            // One already read, one not yet read go; a new account comes.
            size_t read = 0;
            for (const Page &page : pages) read += page.read;
            std::wstring done = pages.back().names.back();
            std::wstring ahead = expected[read + 1];
            std::wstring fresh = L"Nowy-Größe-新-" + std::to_wstring(step);
            ASSERT_EQ(NERR_Success, NetUserDel(L"\\\\DC1", done.c_str()));
            ASSERT_EQ(NERR_Success, NetUserDel(L"\\\\DC1", ahead.c_str()));
            ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", fresh.c_str()));
            expected.erase(expected.begin() + read + 1);
            expected.push_back(fresh);
            added.push_back(fresh);
        });
        EXPECT_EQ(expected, seen);
        // The next page size starts from the accounts as they are now.
        for (const std::wstring &name : added) ASSERT_EQ(NERR_Success, NetUserDel(L"\\\\DC1", name.c_str()));
        std::vector<Page> now;
        users = ReadAll(Users(FILTER_NORMAL_ACCOUNT), MAX_PREFERRED_LENGTH, &now);
    }
}

} // namespace
