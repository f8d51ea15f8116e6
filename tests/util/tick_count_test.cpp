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
    // The count moves in steps: 1 ms on the stand-in, the system tick (up to about 16 ms) on
    // Windows, so a 25 ms sleep shows as at least 25 ms less one step.
#if defined(_WIN32)
    constexpr DWORD kStep = 16;
#else
    constexpr DWORD kStep = 1;
#endif
    EXPECT_GE(static_cast<DWORD>(after - before), 25u - kStep) << "slept 25 ms";
    EXPECT_LE(static_cast<DWORD>(after - before),
              static_cast<DWORD>(platformAfter - platformBefore));
}

}  // namespace
