// Moving calls to contexts: where and when they run, in which order, and calls made from
// inside moved calls.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/worker.h"

namespace {

using vkbtest::NothingLeftOf;
using vkbtest::RunOn;
using vkbtest::Worker;

// The id comes back through the out parameter, and no AuSrvcStartup is needed first. Asking twice
// here and once on a worker shows that the answer follows the calling thread.
TEST(Contexts, TheContextOfAThreadIsItsIdAndNoOtherThreads) {
    DWORD mine = 0, again = 0, workers = 0;
    AuSrvcGetContext(&mine);
    AuSrvcGetContext(&again);
    EXPECT_EQ(mine, GetCurrentThreadId());
    EXPECT_EQ(again, mine);
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    ASSERT_TRUE(RunOn(worker.Id(), [&workers] { AuSrvcGetContext(&workers); }));
    EXPECT_EQ(workers, worker.Id());
    EXPECT_NE(workers, mine);
}

// What the worker saw, written only on the worker and read after its end.
struct Trace {
    // Note appends to both vectors in one go, so an index means the same call in each: after the
    // call with sequence 3, order[3] is 3 and threads[3] is the worker's id.
    std::vector<UINT_PTR> order;
    std::vector<DWORD> threads;
};

void SRVC_CALL Note(UINT_PTR trace, UINT_PTR sequence) {
    auto* seen = reinterpret_cast<Trace*>(trace);
    seen->order.push_back(sequence);
    seen->threads.push_back(GetCurrentThreadId());
}

TEST(Contexts, MovedCallsRunOnceEachOnTheTargetInTheOrderOfPosting) {
    // Declared before the worker, so it is destroyed after it, even when an ASSERT returns early
    // with calls still queued.
    Trace trace;
    constexpr UINT_PTR kCalls = 5000;
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    for (UINT_PTR n = 0; n < kCalls; ++n) {
        // An ASSERT, because one refused call would leave a gap and shift every later index in the
        // trace.
        ASSERT_EQ(AuSrvcChangeContext(worker.Id(), Note, reinterpret_cast<UINT_PTR>(&trace), n),
                  SRVC_OK);
    }
    worker.Destroy();  // runs what was queued, then ends
    // The size must be right before the loop below indexes up to kCalls.
    ASSERT_EQ(trace.order.size(), kCalls);
    for (UINT_PTR n = 0; n < kCalls; ++n) {
        ASSERT_EQ(trace.order[n], n);
        ASSERT_EQ(trace.threads[n], worker.Id());
    }
    EXPECT_TRUE(NothingLeftOf(worker.Id()));
}

// Shared by the tests that use CountRun, so those set it to 0 first. Atomic, as a worker adds
// while the test's thread polls.
std::atomic<int> Runs{0};
void SRVC_CALL CountRun(UINT_PTR, UINT_PTR) {
    Runs.fetch_add(1);
}

// The flag is set before the wait, which tells the test that the worker is inside this call and
// not just that the call was queued. The wait ends after ten seconds at the latest.
void SRVC_CALL BlockOn(UINT_PTR event, UINT_PTR started) {
    reinterpret_cast<std::atomic<bool>*>(started)->store(true);
    WaitForSingleObject(reinterpret_cast<HANDLE>(event), 10000);
}

TEST(Contexts, TheCallerNeverWaitsForTheCall) {
    Runs = 0;
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    // A manual-reset event stays set, so the worker gets through whether SetEvent comes before or
    // after its wait begins.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> blocked{false};
    ASSERT_EQ(AuSrvcChangeContext(worker.Id(), BlockOn, reinterpret_cast<UINT_PTR>(release),
                                  reinterpret_cast<UINT_PTR>(&blocked)),
              SRVC_OK);
    // Without this wait, a zero in Runs below could merely mean that the worker had not got going
    // yet.
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return blocked.load(); }));
    EXPECT_EQ(AuSrvcChangeContext(worker.Id(), CountRun, 0, 0), SRVC_OK);  // while it is busy
    EXPECT_EQ(Runs.load(), 0);
    SetEvent(release);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Runs.load() == 1; }));
    // The worker ends before the event is closed, since BlockOn waits on that handle from the
    // worker's thread.
    worker.Destroy();
    CloseHandle(release);
    EXPECT_TRUE(NothingLeftOf(worker.Id()));
}

TEST(Contexts, ACallToTheCallersOwnContextRunsOnlyFromItsLoop) {
    Runs = 0;
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);  // makes this thread the main context
    // Neither call runs inline, although the target is the calling thread: Runs is still 0 after
    // both and reaches 2 once the pump dispatches them.
    EXPECT_EQ(AuSrvcChangeContext(GetCurrentThreadId(), CountRun, 0, 0), SRVC_OK);
    EXPECT_EQ(AuSrvcYield(CountRun, 0, 0), SRVC_OK);
    EXPECT_EQ(Runs.load(), 0);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Runs.load() == 2; }));
    AuSrvcShutdown();
    EXPECT_EQ(vkbtest::WindowsOwnedBy(GetCurrentThreadId()), 0);
}

// A moved call that yields to its own thread and moves another call to a second worker.
struct Relay {
    DWORD second = 0;
    std::atomic<bool> firstDone{false};
    std::atomic<bool> yieldedSawFirstDone{false};
    std::atomic<DWORD> yieldedOn{0};
    std::atomic<DWORD> relayedOn{0};
    // Plain fields are enough here: First writes them, and Yielded later stores yieldedOn on the
    // same thread. Once the test has seen that atomic change, it also sees these two.
    SrvcResult yielded = SRVC_FAILED;
    SrvcResult relayed = SRVC_FAILED;
};

void SRVC_CALL Yielded(UINT_PTR relay, UINT_PTR) {
    auto* state = reinterpret_cast<Relay*>(relay);
    // Stored before yieldedOn, because the test takes a nonzero yieldedOn as the sign that this
    // function's findings are ready.
    state->yieldedSawFirstDone = state->firstDone.load();
    state->yieldedOn = GetCurrentThreadId();
}

void SRVC_CALL Relayed(UINT_PTR relay, UINT_PTR) {
    reinterpret_cast<Relay*>(relay)->relayedOn = GetCurrentThreadId();
}

void SRVC_CALL First(UINT_PTR relay, UINT_PTR) {
    auto* state = reinterpret_cast<Relay*>(relay);
    state->yielded = AuSrvcYield(Yielded, relay, 0);
    state->relayed = AuSrvcChangeContext(state->second, Relayed, relay, 0);
    // Set last, so a yielded call that ran inside AuSrvcYield would still find it false.
    state->firstDone = true;
}

TEST(Contexts, ACallYieldsAfterItselfAndMovesCallsOnFromInsideAMovedCall) {
    Worker first, second;
    ASSERT_EQ(first.Result(), SRVC_OK);
    ASSERT_EQ(second.Result(), SRVC_OK);
    Relay relay;
    relay.second = second.Id();
    ASSERT_EQ(AuSrvcChangeContext(first.Id(), First, reinterpret_cast<UINT_PTR>(&relay), 0),
              SRVC_OK);
    // Zero in either field means that the call has not run yet.
    ASSERT_TRUE(vkbtest::PumpUntil(
        [&] { return relay.yieldedOn.load() != 0 && relay.relayedOn.load() != 0; }));
    EXPECT_EQ(relay.yielded, SRVC_OK);
    EXPECT_EQ(relay.relayed, SRVC_OK);
    EXPECT_TRUE(relay.yieldedSawFirstDone.load());
    EXPECT_EQ(relay.yieldedOn.load(), first.Id());
    EXPECT_EQ(relay.relayedOn.load(), second.Id());
    first.Destroy();
    second.Destroy();
    EXPECT_TRUE(NothingLeftOf(first.Id()));
    EXPECT_TRUE(NothingLeftOf(second.Id()));
}

}  // namespace
