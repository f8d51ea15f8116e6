// AuSrvcGetTickCount: the platform's milliseconds, never 0. (That a reading of 0 comes back
// as 1 cannot be shown here: the stand-in's clock cannot be set.)
#include <gtest/gtest.h>

#include "vkbcore.h"

namespace {

TEST(TickCount, FollowsThePlatformsCount) {
    DWORD platformBefore = GetTickCount();
    DWORD before = AuSrvcGetTickCount();
    AuSrvcSleep(25);
    DWORD after = AuSrvcGetTickCount();
    DWORD platformAfter = GetTickCount();
    EXPECT_NE(before, 0u);
    EXPECT_NE(after, 0u);
    // Unsigned differences, so a wrap of the 32-bit count in between does no harm.
    EXPECT_LE(static_cast<DWORD>(before - platformBefore),
              static_cast<DWORD>(platformAfter - platformBefore));
    EXPECT_GE(static_cast<DWORD>(after - before), 24u) << "slept 25 ms";
    EXPECT_LE(static_cast<DWORD>(after - before),
              static_cast<DWORD>(platformAfter - platformBefore));
}

}  // namespace
