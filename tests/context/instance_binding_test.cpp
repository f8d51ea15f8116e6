// Binding instances to contexts once and for all, and moving calls by instance.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/worker.h"

namespace {

using namespace std::chrono_literals;
using vkbtest::NothingLeftOf;
using vkbtest::RunOn;
using vkbtest::Worker;

// Reports through the address in its first argument, so that the caller can poll for a nonzero
// thread id.
void SRVC_CALL NoteThread(UINT_PTR where, UINT_PTR) {
    reinterpret_cast<std::atomic<DWORD>*>(where)->store(GetCurrentThreadId());
}

// The thread a call moved by the instance runs on; 0 if the move was refused or it did not run.
DWORD WhereInstanceRuns(UINT_PTR instance) {
    std::atomic<DWORD> where{0};
    if (AuSrvcChangeContextByInstance(instance, NoteThread, reinterpret_cast<UINT_PTR>(&where),
                                      0) != SRVC_OK) {
        return 0;
    }
    // The pump's own result is not needed: if the call does not run in time, the value read below
    // is still 0.
    vkbtest::PumpUntil([&] { return where.load() != 0; });
    return where.load();
}

// Gives each test two running workers, so that a call sent to the wrong one shows up as the
// other's id.
class Bindings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(first_.Result(), SRVC_OK);
        ASSERT_EQ(second_.Result(), SRVC_OK);
    }
    void TearDown() override {
        // A test may have destroyed a worker already, so this relies on Destroy being harmless the
        // second time and on Id still answering afterwards.
        first_.Destroy();
        second_.Destroy();
        EXPECT_TRUE(NothingLeftOf(first_.Id()));
        EXPECT_TRUE(NothingLeftOf(second_.Id()));
    }
    // Instances are the client's pointer-sized values, usually an object's address.
    UINT_PTR Instance(int n) { return reinterpret_cast<UINT_PTR>(&objects_[n]); }

    Worker first_, second_;
    int objects_[4] = {};
};

TEST_F(Bindings, ContextZeroBindsTheCallingThread) {
    SrvcResult bound = SRVC_FAILED;
    // The binding is made on the first worker's thread, so context 0 must come out as that worker
    // and not as the test's thread.
    ASSERT_TRUE(RunOn(first_.Id(), [&] { bound = AuSrvcBindInstanceToContext(Instance(0), 0); }));
    EXPECT_EQ(bound, SRVC_OK);
    EXPECT_EQ(WhereInstanceRuns(Instance(0)), first_.Id());
}

TEST_F(Bindings, ASecondBindingFailsAndTheFirstStillRoutes) {
    ASSERT_EQ(AuSrvcBindInstanceToContext(Instance(0), first_.Id()), SRVC_OK);
    // Even repeating the same context is refused; a binding is not idempotent.
    EXPECT_EQ(AuSrvcBindInstanceToContext(Instance(0), first_.Id()), SRVC_FAILED);
    EXPECT_EQ(AuSrvcBindInstanceToContext(Instance(0), second_.Id()), SRVC_FAILED);
    EXPECT_EQ(WhereInstanceRuns(Instance(0)), first_.Id());
}

TEST_F(Bindings, InstancesAreWholePointerSizedValues) {
    if (sizeof(UINT_PTR) < 8) {
        GTEST_SKIP() << "instances are 32-bit here";
    }
    // The two values are 0x10 and 0x100000010, equal in their low 32 bits. If instances were cut
    // to 32 bits, the second binding would fail as a duplicate. The cast keeps the line compiling
    // where UINT_PTR is 32 bits wide, though the skip above stops it from running there.
    const UINT_PTR low = 0x10, high = static_cast<UINT_PTR>(0x100000000ull | 0x10);
    ASSERT_EQ(AuSrvcBindInstanceToContext(low, first_.Id()), SRVC_OK);
    ASSERT_EQ(AuSrvcBindInstanceToContext(high, second_.Id()), SRVC_OK);
    EXPECT_EQ(WhereInstanceRuns(low), first_.Id());
    EXPECT_EQ(WhereInstanceRuns(high), second_.Id());
}

TEST_F(Bindings, InstanceZeroIsNeverBound) {
    EXPECT_EQ(AuSrvcBindInstanceToContext(0, first_.Id()), SRVC_FAILED);
    EXPECT_EQ(WhereInstanceRuns(0), 0u);
}

TEST_F(Bindings, ABindingToAContextWithoutAWindowIsMadeButRoutesNowhere) {
    // This thread never started the library, so it is no context.
    EXPECT_EQ(AuSrvcBindInstanceToContext(Instance(1), 0), SRVC_OK);
    // Zero here means that the move was refused, although the binding itself succeeded.
    EXPECT_EQ(WhereInstanceRuns(Instance(1)), 0u);
}

TEST_F(Bindings, ABindingOutlivesItsContextAndThenFailsAtTheWindowLookup) {
    ASSERT_EQ(AuSrvcBindInstanceToContext(Instance(2), second_.Id()), SRVC_OK);
    second_.Destroy();
    EXPECT_EQ(WhereInstanceRuns(Instance(2)), 0u);
    // The dead context still holds the instance, so it cannot be bound afresh, not even to a live
    // worker.
    EXPECT_EQ(AuSrvcBindInstanceToContext(Instance(2), first_.Id()), SRVC_FAILED);
}

// The binding dies with its worker: once the system has given the destroyed worker's id to a
// new worker (ids come back: after some 32,000 threads where the kernel's ids are bounded so),
// calls by the old instance fail and never run on the new worker, and the instance stays
// bound (it cannot be bound again). Workers are made and destroyed until the id comes back,
// for a bounded number and time.
TEST_F(Bindings, AnIdGivenAgainToANewWorkerIsNotReachedByTheOldWorkersInstance) {
    ASSERT_EQ(AuSrvcBindInstanceToContext(Instance(3), second_.Id()), SRVC_OK);
    const DWORD old = second_.Id();
    second_.Destroy();
    auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int made = 0; made < 100000 && std::chrono::steady_clock::now() < deadline; ++made) {
        Worker next;
        ASSERT_EQ(next.Result(), SRVC_OK);
        if (next.Id() != old) {
            continue;
        }
        EXPECT_EQ(WhereInstanceRuns(Instance(3)), 0u) << "after " << made << " workers";
        EXPECT_EQ(AuSrvcBindInstanceToContext(Instance(3), next.Id()), SRVC_FAILED);
        return;
    }
    GTEST_SKIP() << "the id " << old << " did not come back in time";
}

}  // namespace
