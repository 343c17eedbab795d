#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <thread>
#include <vector>

#include "corvel/core.h"

TEST(MovableMemory, BlocksAreZeroFilledAndLocksNest) {
    CVHANDLE handle = 0;
    ASSERT_EQ(CVERR_NOERROR, AllocMemory(0x2003, 1000, &handle));
    ASSERT_NE(0u, handle);
    EXPECT_EQ(1000u, MemorySize(handle));
    unsigned char *block = (unsigned char *)LockMemory(handle);
    ASSERT_NE(nullptr, block);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(0, block[i]) << "byte " << i;
    EXPECT_EQ(block, LockMemory(handle)) << "a second lock sees the same block";
    EXPECT_TRUE(UnlockMemory(handle));
    EXPECT_TRUE(UnlockMemory(handle));
    EXPECT_FALSE(UnlockMemory(handle)) << "no lock left";
    // Records stay locked for their whole life and are freed locked.
    ASSERT_NE(nullptr, LockMemory(handle));
    FreeMemory(handle);
    EXPECT_EQ(nullptr, LockMemory(handle));

    CVHANDLE empty = 0;
    ASSERT_EQ(CVERR_NOERROR, AllocMemory(0, 0, &empty));
    EXPECT_EQ(0u, MemorySize(empty));
    EXPECT_NE(nullptr, LockMemory(empty));
    FreeMemory(empty);
    EXPECT_EQ(CVERR_INVALID_ARGUMENT, AllocMemory(0, 8, nullptr));
}

TEST(MovableMemory, BadAndStaleHandlesAreRefused) {
    CVHANDLE stale = 0, reused = 0;
    ASSERT_EQ(CVERR_NOERROR, AllocMemory(0, 16, &stale));
    FreeMemory(stale);
    // The freed slot serves the next block under another handle.
    ASSERT_EQ(CVERR_NOERROR, AllocMemory(0, 32, &reused));
    EXPECT_NE(stale, reused);
    // The handle the slot's next block would get is not valid yet either.
    const CVHANDLE future = (reused & 0xFFFFFu) | ((((reused >> 20) % 0xFFFu) + 1) << 20);
    const CVHANDLE bad[] = {0, stale, future, 0xFFFFFFFFu, 0x000FFFFFu};
    for (CVHANDLE handle : bad) {
        EXPECT_EQ(nullptr, LockMemory(handle)) << std::hex << handle;
        EXPECT_FALSE(UnlockMemory(handle)) << std::hex << handle;
        EXPECT_EQ(0u, MemorySize(handle)) << std::hex << handle;
        FreeMemory(handle);
    }
    EXPECT_EQ(32u, MemorySize(reused)) << "freeing a stale handle must not free the new block";
    FreeMemory(reused);
    FreeMemory(reused);  // twice is harmless
}

TEST(MovableMemory, TheNthAllocationFailsOnRequest) {
    CVHANDLE handles[4] = {};
    SetAllocationFailure(3);
    EXPECT_EQ(CVERR_NOERROR, AllocMemory(0, 8, &handles[0]));
    EXPECT_EQ(CVERR_NOERROR, AllocMemory(0, 8, &handles[1]));
    EXPECT_EQ(CVERR_NO_MEMORY, AllocMemory(0, 8, &handles[2]));
    EXPECT_EQ(0u, handles[2]);
    EXPECT_EQ(CVERR_NOERROR, AllocMemory(0, 8, &handles[3])) << "only the one allocation fails";
    SetAllocationFailure(1);
    SetAllocationFailure(0);
    CVHANDLE after = 0;
    EXPECT_EQ(CVERR_NOERROR, AllocMemory(0, 8, &after)) << "0 turns the setting off";
    EXPECT_EQ(CVERR_NO_MEMORY, AllocMemory(0, 0xFFFFFFF0u, &handles[2])) << "a real failure";
    for (CVHANDLE handle : handles) FreeMemory(handle);
    FreeMemory(after);
}

TEST(MovableMemory, HandlesAreDistinctUnderConcurrentUse) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<CVHANDLE> held;
            for (int i = 0; i < 2000; ++i) {
                CVHANDLE handle = 0;
                if (AllocMemory(0, 64, &handle) != CVERR_NOERROR) { ++failures[t]; continue; }
                unsigned char *block = (unsigned char *)LockMemory(handle);
                memset(block, t + 1, 64);
                UnlockMemory(handle);
                held.push_back(handle);
                if (i % 3 == 0) {
                    // Every byte still holds this thread's mark.
                    CVHANDLE first = held.front();
                    unsigned char *check = (unsigned char *)LockMemory(first);
                    for (int b = 0; b < 64; ++b) if (!check || check[b] != t + 1) { ++failures[t]; break; }
                    UnlockMemory(first);
                    FreeMemory(first);
                    held.erase(held.begin());
                }
            }
            for (CVHANDLE handle : held) FreeMemory(handle);
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;

    std::set<CVHANDLE> seen;
    std::vector<CVHANDLE> many(1000);
    for (CVHANDLE &handle : many) {
        ASSERT_EQ(CVERR_NOERROR, AllocMemory(0, 4, &handle));
        EXPECT_TRUE(seen.insert(handle).second) << "handle given twice: " << std::hex << handle;
    }
    for (CVHANDLE handle : many) FreeMemory(handle);
}
