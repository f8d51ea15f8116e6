// Timer storage is recycled: once a thread has run a burst of timers, the same burst started
// and stopped again, or run to expiry, makes no allocation at all.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/allocation_count.h"
#include "support/message_loop.h"
#include "vkbcore.h"

namespace {

constexpr size_t kBurst = 2000;

size_t Expired = 0;  // this thread's expiries

void SRVC_CALL CountExpiry(UINT_PTR, UINT_PTR) {
    ++Expired;
}

// Starts the burst with the given elapse; the number of starts that failed.
size_t StartBurst(std::vector<UINT_PTR>& ids, DWORD elapse) {
    size_t failed = 0;
    for (size_t n = 0; n < ids.size(); ++n) {
        failed += AuSrvcTimerStart(&ids[n], elapse, CountExpiry, n) == SRVC_OK ? 0 : 1;
    }
    return failed;
}

TEST(TimerRecycling, ABurstStartedAndStoppedOrExpiredAgainAllocatesNothing) {
    std::vector<UINT_PTR> ids(kBurst);
    auto startAndStop = [&] {
        size_t failed = StartBurst(ids, 60000);
        for (UINT_PTR id : ids) {
            failed += AuSrvcTimerStop(id) == SRVC_OK ? 0 : 1;
        }
        return failed;
    };
    // Dispatches until the whole burst has expired, for a few seconds at most.
    auto startAndExpire = [&] {
        Expired = 0;
        size_t failed = StartBurst(ids, 0);
        vkbtest::PumpUntil([] { return Expired >= kBurst; }, std::chrono::seconds(5));
        return failed + (kBurst - Expired);
    };
    ASSERT_EQ(startAndStop(), 0u);  // makes the storage
    ASSERT_EQ(startAndExpire(), 0u);

    size_t failed = 0;
    vkbtest::AllocationCounts counts = vkbtest::AllocationsOf([&] { failed = startAndStop(); });
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(counts.allocations, 0) << "started and stopped";
    counts = vkbtest::AllocationsOf([&] { failed = startAndExpire(); });
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(counts.allocations, 0) << "run to expiry";
}

}  // namespace
