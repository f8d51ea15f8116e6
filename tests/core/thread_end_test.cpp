// What a client thread leaves in the library when it ends: the records it kept for later
// calls are freed by the thread-end notification, so threads that come and go, each posting
// a few calls, do not pile records up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/allocation_count.h"
#include "support/worker.h"

namespace {

std::atomic<int> CallsRun{0};

void SRVC_CALL CountCall(UINT_PTR, UINT_PTR) {
    CallsRun.fetch_add(1);
}

TEST(ThreadEnd, ShortLivedPostingThreadsLeaveNoCachedRecordsBehind) {
    vkbtest::Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    // Each round a new thread posts a few calls (fewer than a bundle of recycled records, so
    // that it ends holding some) and ends; the worker runs them and keeps their records.
    constexpr int kCallsEach = 8;
    auto round = [&] {
        int before = CallsRun.load();
        std::thread([&] {
            for (int n = 0; n < kCallsEach; ++n) {
                ASSERT_EQ(AuSrvcChangeContext(worker.Id(), CountCall, 0, 0), SRVC_OK);
            }
        }).join();
        return vkbtest::PumpUntil([&] { return CallsRun.load() == before + kCallsEach; });
    };
    // The recycling settles into a cycle of a few rounds; after a whole number of cycles
    // (any bundle size up to 64) the live blocks are back where they were, but for a few
    // that the platform's tables make once, at some point of the run. Records left in the
    // ended threads would add up to hundreds.
    for (int n = 0; n < 8; ++n) {
        ASSERT_TRUE(round());
    }
    long live = vkbtest::LiveAllocations();
    for (int n = 0; n < 64; ++n) {
        ASSERT_TRUE(round());
    }
    EXPECT_LE(vkbtest::LiveAllocations() - live, 8);
}

}  // namespace
