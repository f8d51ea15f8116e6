// Calls that throw on the client's own loop: the loop catches around DispatchMessageA, and
// the records of the calls that threw are given back all the same, so that a second burst is
// made from them again without allocating. (Exceptions cross the platform's dispatch only on
// the stand-in, and the counts see only the stand-in build's allocations; the timers' side:
// tests/timer/timer_record_internal_test.cpp.)
#include <gtest/gtest.h>

#include "support/allocation_count.h"
#include "support/message_loop.h"
#include "vkbcore.h"

namespace {

int Thrown = 0;  // on this thread

// What the client's functions throw: no allocation of its own to count.
struct ClientFailure {};

void SRVC_CALL ThrowingCall(UINT_PTR, UINT_PTR) {
    throw ClientFailure{};
}

// The client's loop: every exception that a dispatch lets out is caught and counted. Stops
// once `expected` were caught, or after a few seconds.
void DispatchCatching(int expected) {
    vkbtest::PumpUntil([expected] {
        Thrown += vkbtest::PumpPendingCatching<ClientFailure>();
        return Thrown >= expected;
    });
}

class ThrowingCalls : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(AuSrvcStartup(), SRVC_OK); }
    void TearDown() override { AuSrvcShutdown(); }

    // A burst of throwing calls moved to this thread, all caught; the burst's allocations.
    long CallBurst(int count) {
        Thrown = 0;
        return vkbtest::AllocationsOf([&] {
                   for (int n = 0; n < count; ++n) {
                       EXPECT_EQ(AuSrvcYield(ThrowingCall, 0, 0), SRVC_OK);
                   }
                   DispatchCatching(count);
               })
            .allocations;
    }
};

TEST_F(ThrowingCalls, CallsThatThrowGiveTheirRecordsBack) {
    constexpr int kBurst = 4096;  // within a queue's limit, whole bundles of records
    CallBurst(kBurst);
    ASSERT_EQ(Thrown, kBurst);
    EXPECT_EQ(CallBurst(kBurst), 0);
    EXPECT_EQ(Thrown, kBurst);
}

}  // namespace
