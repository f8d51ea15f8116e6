// AuSrvcSleep sleeps at least as long as asked; 0 returns at once.
#include <gtest/gtest.h>

#include <chrono>

#include "vkbcore.h"

namespace {

TEST(Sleep, SleepsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    AuSrvcSleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    AuSrvcSleep(0);  // returns, and that is all there is to see of it
}

}  // namespace
