// Sending and posting window messages to contexts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/allocation_count.h"
#include "support/worker.h"

namespace {

using namespace std::chrono_literals;
using vkbtest::NothingLeftOf;
using vkbtest::RunOn;
using vkbtest::Worker;

// The three messages differ in their answer and in the counter they raise, so a test can tell what
// was handled from what was returned.
constexpr UINT kSlow = WM_APP + 200;   // handled after a pause; answered 0
constexpr UINT kFive = WM_APP + 201;   // answered 5
constexpr UINT kCount = WM_APP + 202;  // counted; answered 1

// Atomic because Handler raises them on the worker's thread while the test's thread reads them.
std::atomic<int> Handled{0};
std::atomic<int> Counted{0};
std::atomic<int> HandlerSawCall{0};
std::atomic<int> HandlerSawDestroy{0};

LRESULT SRVC_CALL Handler(HWND, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case kSlow:
            // The pause comes before the count, so a send that returned without waiting would find
            // Handled still 0.
            std::this_thread::sleep_for(30ms);
            Handled.fetch_add(1);
            return 0;
        case kFive:
            Handled.fetch_add(1);
            return 5;
        case kCount:
            Counted.fetch_add(1);
            return 1;
        // Counted so that a call message leaking through to the client's handler would be noticed.
        case SRVC_MSG_CALL:
            HandlerSawCall.fetch_add(1);
            return 0;
        case WM_DESTROY:
            HandlerSawDestroy.fetch_add(1);
            return 0;
        default:
            return 0;
    }
}

class ContextMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reset here because the counters are globals that outlive each fixture. The chain works
        // because assigning to an atomic gives back the plain value.
        Handled = Counted = HandlerSawCall = HandlerSawDestroy = 0;
        ASSERT_EQ(worker_.Result(), SRVC_OK);
    }
    void TearDown() override {
        worker_.Destroy();
        EXPECT_TRUE(NothingLeftOf(worker_.Id()));
    }
    Worker worker_{Handler};
};

TEST_F(ContextMessages, ASendToAnotherContextWaitsUntilHandledAndIsOkWhateverTheAnswer) {
    EXPECT_EQ(AuSrvcSendMessage(worker_.Id(), kSlow, 0, 0), SRVC_OK);
    EXPECT_EQ(Handled.load(), 1);
    // The handler answers 5, yet the result is SRVC_OK: it reports delivery and does not carry the
    // answer.
    EXPECT_EQ(AuSrvcSendMessage(worker_.Id(), kFive, 0, 0), SRVC_OK);
    EXPECT_EQ(Handled.load(), 2);
}

TEST_F(ContextMessages, ToTheCallersOwnContextASendRunsInsideAndAPostAfterTheReturn) {
    int duringSend = -1, afterPost = -1;
    // The lambda occupies the worker's thread, so its loop cannot dispatch the post until the
    // lambda returns. The count is 1 after the send, still 1 after the post, and 2 only later.
    ASSERT_TRUE(RunOn(worker_.Id(), [&] {
        AuSrvcSendMessage(worker_.Id(), kCount, 0, 0);
        duringSend = Counted.load();
        AuSrvcPostMessage(worker_.Id(), kCount, 0, 0);
        afterPost = Counted.load();
    }));
    EXPECT_EQ(duringSend, 1);
    EXPECT_EQ(afterPost, 1);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Counted.load() == 2; }));
}

TEST_F(ContextMessages, APostReachesTheHandlerWithoutWaitingForIt) {
    EXPECT_EQ(AuSrvcPostMessage(worker_.Id(), kCount, 0, 0), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Counted.load() == 1; }));
}

// A full queue refuses the post: the message is lost and reported so. Every post that was
// reported queued is handled once the worker drains its queue.
TEST_F(ContextMessages, APostThatTheFullQueueRefusesFailsAndEveryAcceptedOneArrives) {
    int accepted = 0;
    {
        // While this object lives the worker takes nothing from its queue, so the loop below can
        // fill it. The end of the scope releases the worker, which then drains what was accepted.
        vkbtest::BlockedWorker blocked(worker_);
        ASSERT_TRUE(blocked.Blocked());
        // The refused post that ends the loop is not counted, so accepted is exactly the number
        // that must arrive.
        while (AuSrvcPostMessage(worker_.Id(), kCount, 0, 0) == SRVC_OK) {
            ++accepted;
            // Stops the loop after 16777216 posts if the queue has no limit.
            ASSERT_LT(accepted, 1 << 24) << "the queue never refused a post";
        }
        ASSERT_GT(accepted, 0);
        EXPECT_EQ(AuSrvcPostMessage(worker_.Id(), kCount, 0, 0), SRVC_FAILED);
    }
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return Counted.load() == accepted; }));
    // The refusal is not lasting: once drained, the queue takes posts again.
    EXPECT_EQ(AuSrvcPostMessage(worker_.Id(), kCount, 0, 0), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return Counted.load() == accepted + 1; }));
}

TEST_F(ContextMessages, BothFailForAContextWithoutAServiceWindowAndAllocateNothing) {
    Worker gone;
    ASSERT_EQ(gone.Result(), SRVC_OK);
    gone.Destroy();
    // Three ways to have no service window: no thread at all, a thread that has not started the
    // library, and a worker that has ended.
    for (DWORD context : {DWORD{0}, GetCurrentThreadId(), gone.Id()}) {
        SCOPED_TRACE(context);
        SrvcResult sent = SRVC_OK, posted = SRVC_OK;
        auto counts = vkbtest::AllocationsOf([&] {
            sent = AuSrvcSendMessage(context, kCount, 0, 0);
            posted = AuSrvcPostMessage(context, kCount, 0, 0);
        });
        EXPECT_EQ(sent, SRVC_FAILED);
        EXPECT_EQ(posted, SRVC_FAILED);
        EXPECT_EQ(counts.allocations, 0);
    }
    EXPECT_EQ(Counted.load(), 0);
}

TEST_F(ContextMessages, TheMainContextTakesMessagesAfterStartUp) {
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    // The main window has no handler: the default procedure answers.
    EXPECT_EQ(AuSrvcSendMessage(GetCurrentThreadId(), kCount, 0, 0), SRVC_OK);
    EXPECT_EQ(AuSrvcPostMessage(GetCurrentThreadId(), kCount, 0, 0), SRVC_OK);
    // The send was answered inside its own call, so only the post is left to pump. Counted stays 0
    // because Handler belongs to the worker's window, not to this one.
    EXPECT_EQ(vkbtest::PumpPending(), 1);
    AuSrvcShutdown();
    EXPECT_EQ(Counted.load(), 0);
}

// Laid out as the library's call record, so that a delivered SRVC_MSG_CALL would run it.
struct ForgedCall {
    SrvcCallProc function;
    UINT_PTR first;
    UINT_PTR second;
};
std::atomic<int> ForgedRan{0};
void SRVC_CALL Forged(UINT_PTR, UINT_PTR) {
    ForgedRan.fetch_add(1);
}

TEST_F(ContextMessages, TheLibrarysCallMessageIsRefusedAndNeverDelivered) {
    ForgedRan = 0;
    // On the heap and not on the stack, because a delivered record would pass to the receiver.
    // That is also why it is deleted below only if the call did not run.
    auto* forged = new ForgedCall{Forged, 0, 0};
    auto lParam = reinterpret_cast<LPARAM>(forged);
    EXPECT_EQ(AuSrvcSendMessage(worker_.Id(), SRVC_MSG_CALL, 0, lParam), SRVC_FAILED);
    EXPECT_EQ(AuSrvcPostMessage(worker_.Id(), SRVC_MSG_CALL, 0, lParam), SRVC_FAILED);
    // Destroying the worker first makes the zeros below conclusive, as nothing can still be
    // waiting in its queue. TearDown then destroys it a second time.
    worker_.Destroy();  // anything posted would have run by now
    EXPECT_EQ(ForgedRan.load(), 0);
    EXPECT_EQ(HandlerSawCall.load(), 0);
    if (ForgedRan.load() == 0) {
        delete forged;  // still ours: it was never handed to a window
    }
}

TEST_F(ContextMessages, ASentDestroyIsAnsweredWithoutTheHandlerOrTheWindowsEnd) {
    EXPECT_EQ(AuSrvcSendMessage(worker_.Id(), WM_DESTROY, 0, 0), SRVC_OK);
    // Checked while the window still stands, before TearDown brings about its real end.
    EXPECT_EQ(HandlerSawDestroy.load(), 0);
    EXPECT_TRUE(IsWindow(worker_.Window()));
}

}  // namespace
