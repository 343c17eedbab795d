#include <gtest/gtest.h>
#include <windows.h>
#include <mutex>
TEST(Toolchain, ThirtyTwoBitUnderWindows) {
    std::mutex m; std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(4u, sizeof(void *));
    EXPECT_NE(0u, GetCurrentProcessId());
}
