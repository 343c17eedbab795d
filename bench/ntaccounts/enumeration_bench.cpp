// Reads every user of a computer with NetUserEnum level 20 in pages of
// 64 KB, the size administrators' tools ask for, at 10,000 and 30,000
// accounts, and prints the time per account against the smaller size (a
// page's cost must not grow with the accounts after it: 1.0x is linear).
// Beside it the floor: the same accounts read in one MAX_PREFERRED_LENGTH
// call. Seeding is not timed; the 30,000 are the 10,000 and 20,000 more.
//   ntaccounts_bench
#include <windows.h>
#include <lm.h>
#include <stdio.h>

#include "bench_support.h"

namespace {

// Names in several scripts, as a real organisation's are.
const wchar_t *const Stems[] = {L"Łucja Wójcik", L"Jürgen Größ", L"山田太郎", L"فاطمة الزهراء"};

bool Seed(DWORD from, DWORD to) {
    for (DWORD i = from; i < to; ++i) {
        wchar_t name[64], fullName[96];
        swprintf(name, 64, L"%ls %05lu", Stems[i % 4], (unsigned long)i);
        swprintf(fullName, 96, L"%ls, account %05lu", Stems[i % 4], (unsigned long)i);
        USER_INFO_2 user = {};
        user.usri2_name = name;
        user.usri2_priv = USER_PRIV_USER;
        user.usri2_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
        user.usri2_full_name = fullName;
        user.usri2_comment = const_cast<LPWSTR>(L"seeded for the enumeration bench");
        NET_API_STATUS status = NetUserAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&user), nullptr);
        if (status != NERR_Success) {
            fprintf(stderr, "user %lu not added: status %lu\n", (unsigned long)i, (unsigned long)status);
            return false;
        }
    }
    return true;
}

// Seconds to read every user with pages of `prefmaxlen`; *accounts and
// *pages receive what it took. Negative on failure.
double ReadAll(DWORD prefmaxlen, DWORD *accounts, DWORD *pages) {
    *accounts = *pages = 0;
    DWORD resume = 0;
    NET_API_STATUS status;
    double start = Seconds();
    do {
        LPBYTE buffer = nullptr;
        DWORD read = 0, total = 0;
        status = NetUserEnum(nullptr, 20, FILTER_NORMAL_ACCOUNT, &buffer, prefmaxlen, &read, &total, &resume);
        if (buffer) NetApiBufferFree(buffer);
        if (status != NERR_Success && status != ERROR_MORE_DATA) {
            fprintf(stderr, "NetUserEnum failed: status %lu\n", (unsigned long)status);
            return -1;
        }
        *accounts += read;
        ++*pages;
    } while (status == ERROR_MORE_DATA);
    return Seconds() - start;
}

} // namespace

int main() {
    WorkFolder folder("ntaccounts_bench");
    SetEnvironmentVariableA("NTACCOUNTS_DIR", folder.path.c_str());
    const DWORD sizes[] = {10000, 30000};
    DWORD seeded = 0;
    double first = 0;
    for (DWORD size : sizes) {
        double seeding = Seconds();
        if (!Seed(seeded, size)) return 1;
        seeded = size;
        printf("(seeded %lu users in %.1f s)\n", (unsigned long)size, Seconds() - seeding);
        DWORD accounts = 0, pages = 0, floorAccounts = 0, floorPages = 0;
        double paged = ReadAll(64 * 1024, &accounts, &pages);
        double floor = ReadAll(MAX_PREFERRED_LENGTH, &floorAccounts, &floorPages);
        if (paged < 0 || floor < 0) return 1;
        if (accounts != size || floorAccounts != size) {
            fprintf(stderr, "read %lu and %lu users of %lu\n", (unsigned long)accounts,
                    (unsigned long)floorAccounts, (unsigned long)size);
            return 1;
        }
        double perAccount = paged / size;
        if (first == 0) first = perAccount;
        printf("%5lu users in %3lu pages of 64 KB: %7.1f ms, %5.1f us per user, %.2fx the per-user time at %lu;"
               " floor (one call) %.1f ms (%s)\n",
               (unsigned long)size, (unsigned long)pages, paged * 1000, perAccount * 1e6, perAccount / first,
               (unsigned long)sizes[0], floor * 1000, Ratio(paged, floor).c_str());
        fflush(stdout);
    }
    return 0;
}
