// Call records recycled through a burst: a producer that posts as many calls as a queue
// holds while the worker is busy, and posts the same burst again once they have run, makes
// no record the second time. The records of the first burst all come back through the
// shared store of recycled records, which must have room for a whole queue of them.
#include <gtest/gtest.h>

#include <atomic>

#include "support/allocation_count.h"
#include "support/message_loop.h"
#include "support/worker.h"

namespace {

std::atomic<int> CallsRun{0};

void SRVC_CALL CountCall(UINT_PTR, UINT_PTR) {
    CallsRun.fetch_add(1, std::memory_order_relaxed);
}

TEST(CallRecycling, ABurstAsLargeAsAQueueIsMadeAgainFromRecycledRecords) {
    vkbtest::Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    // Below the queue's limit of posted messages. With the blocking call, a round posts 8,192
    // records, a multiple of any bundle size up to 64, so that every record comes back in a
    // full bundle.
    constexpr int kBurst = 8191;
    for (int burst = 0; burst < 3; ++burst) {
        SCOPED_TRACE(burst);
        int before = CallsRun.load();
        vkbtest::AllocationCounts counts;
        {
            vkbtest::BlockedWorker blocked(worker);
            ASSERT_TRUE(blocked.Blocked());
            counts = vkbtest::AllocationsOf([&] {
                for (int n = 0; n < kBurst; ++n) {
                    ASSERT_EQ(AuSrvcChangeContext(worker.Id(), CountCall, 0, 0), SRVC_OK);
                }
            });
        }
        ASSERT_TRUE(vkbtest::PumpUntil([&] { return CallsRun.load() == before + kBurst; }));
        if (burst > 0) {
            EXPECT_EQ(counts.allocations, 0);
        }
    }
}

}  // namespace
