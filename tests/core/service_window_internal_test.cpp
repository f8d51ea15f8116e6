// Service windows: the window procedure's order of tests, the handler rules, and the class
// registered exactly while service windows exist, on any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/call.h"
#include "core/library_state.h"
#include "core/service_window.h"
#include "support/message_loop.h"

namespace {

// Drives service windows through creation, handler set-up, sent or posted messages and
// destruction, on one thread or several. The fixture gives its tests a window each, and
// RecordingHandler notes what reaches it in HandlerSaw and replies with HandlerAnswer, so a test
// sets the answer, sends, then checks both the reply and the record. The class tests ask the
// platform through ClassRegistered whether the window class exists, and they need to start with no
// service window left alive in the process.
std::vector<UINT> HandlerSaw;
LRESULT HandlerAnswer = 0;

// Uses its globals without a lock: the tests send to a window of their own thread, so this runs
// inside SendMessageA on that thread.
LRESULT SRVC_CALL RecordingHandler(HWND, UINT message, WPARAM, LPARAM) {
    HandlerSaw.push_back(message);
    return HandlerAnswer;
}

// Its 99 differs from every expected answer, so a second handler that took over would show.
LRESULT SRVC_CALL OtherHandler(HWND, UINT, WPARAM, LPARAM) {
    return 99;
}

bool ClassRegistered() {
    WNDCLASSA info;
    // Only the success of the lookup counts; info is a required output that is not read.
    return GetClassInfoA(ModuleHandle, SRVC_WINDOW_CLASS, &info) != FALSE;
}

class ServiceWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        HandlerSaw.clear();
        HandlerAnswer = 0;
        // A failure here skips the test body, yet TearDown still runs and passes a holder without
        // a window.
        ASSERT_NE(SrvcCreateServiceWindow(holder, ModuleHandle), nullptr);
    }
    void TearDown() override { SrvcDestroyServiceWindow(holder, ModuleHandle); }
    SrvcWindow holder;
};

// WM_NCCREATE carries a creation record, which the platform's default procedure reads (it
// answers FALSE without one); other messages carry 0.
LPARAM MessageArgument(UINT message) {
    // Static, so that the pointer carried in the LPARAM outlives this function and is valid during
    // the send.
    static CREATESTRUCTA creation = [] {
        CREATESTRUCTA made = {};
        made.lpszName = "";
        made.lpszClass = SRVC_WINDOW_CLASS;
        return made;
    }();
    return message == WM_NCCREATE ? reinterpret_cast<LPARAM>(&creation) : 0;
}

TEST_F(ServiceWindow, HandlerAnswersFirstAndZeroFallsThroughToTheDefault) {
    ASSERT_TRUE(SrvcSetWindowHandler(holder, RecordingHandler));
    // The default window procedure answers WM_NCCREATE with TRUE and everything else with 0.
    struct Case {
        UINT message;
        LRESULT handlerAnswer;
        LRESULT expected;
    };
    // The first row proves the fall-through: the handler's 0 is replaced by the default's TRUE. In
    // the second, 5 hides that TRUE, so the default's answer is not used.
    const Case cases[] = {
        {WM_NCCREATE, 0, TRUE},
        {WM_NCCREATE, 5, 5},
        {WM_USER, 5, 5},
        {WM_USER, 0, 0},
    };
    for (const Case& c : cases) {
        HandlerAnswer = c.handlerAnswer;
        EXPECT_EQ(SendMessageA(holder.window, c.message, 0, MessageArgument(c.message)), c.expected)
            << "message " << c.message << ", handler answering " << c.handlerAnswer;
    }
    // Four sends give four entries, so the handler is asked even when its answer is 0.
    EXPECT_EQ(HandlerSaw.size(), 4u);
}

TEST_F(ServiceWindow, DestroyAndCallMessagesNeverReachTheHandler) {
    ASSERT_TRUE(SrvcSetWindowHandler(holder, RecordingHandler));
    // A nonzero answer makes a leak visible: a message that reached the handler would return 5
    // instead of 0.
    HandlerAnswer = 5;
    EXPECT_EQ(SendMessageA(holder.window, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(SendMessageA(holder.window, SRVC_MSG_CALL, 0, 0), 0);
    // Sending WM_DESTROY only delivers the message; the window itself remains for TearDown to
    // destroy.
    EXPECT_TRUE(IsWindow(holder.window));
    EXPECT_TRUE(HandlerSaw.empty());
}

TEST_F(ServiceWindow, TheFirstHandlerStays) {
    EXPECT_TRUE(SrvcSetWindowHandler(holder, RecordingHandler));
    EXPECT_FALSE(SrvcSetWindowHandler(holder, OtherHandler));
    HandlerAnswer = 3;
    EXPECT_EQ(SendMessageA(holder.window, WM_USER, 0, 0), 3);
}

TEST_F(ServiceWindow, AWindowWithoutHolderOrHandlerGoesToTheDefault) {
    EXPECT_EQ(SendMessageA(holder.window, WM_NCCREATE, 0, MessageArgument(WM_NCCREATE)), TRUE);
    // Clears the window's link to its holder, so the handler set next is stored in the holder but
    // cannot be found from the window.
    SetWindowLongPtrA(holder.window, 0, 0);
    ASSERT_TRUE(SrvcSetWindowHandler(holder, RecordingHandler));
    EXPECT_EQ(SendMessageA(holder.window, WM_USER, 0, 0), 0);
    // The reply of 0 proves little, as HandlerAnswer is 0 too; the empty record is what shows the
    // handler was passed over.
    EXPECT_TRUE(HandlerSaw.empty()) << "unlinked: no holder, no handler";
}

TEST(ServiceWindowClass, IsRegisteredExactlyWhileServiceWindowsExistOnAnyThread) {
    EXPECT_FALSE(ClassRegistered());
    SrvcWindow mine;
    ASSERT_NE(SrvcCreateServiceWindow(mine, ModuleHandle), nullptr);
    EXPECT_TRUE(ClassRegistered());

    // These flags fix the order: both windows exist before the first is destroyed, and the second
    // goes only after the class has been checked between.
    std::atomic<bool> made{false}, destroyNow{false}, destroyed{false};
    std::thread other([&] {
        SrvcWindow theirs;
        made = SrvcCreateServiceWindow(theirs, ModuleHandle) != nullptr;
        while (!destroyNow) {
            std::this_thread::yield();
        }
        // Done on this thread because the platform lets only the creating thread destroy a window.
        SrvcDestroyServiceWindow(theirs, ModuleHandle);
        destroyed = true;
    });
    while (!made) {
        std::this_thread::yield();
    }
    SrvcDestroyServiceWindow(mine, ModuleHandle);
    EXPECT_TRUE(ClassRegistered()) << "the other thread's window still exists";
    destroyNow = true;
    other.join();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(ClassRegistered());

    SrvcDestroyServiceWindow(mine, ModuleHandle);
    EXPECT_FALSE(ClassRegistered()) << "a second destruction lowers nothing";
    SrvcWindow again;
    ASSERT_NE(SrvcCreateServiceWindow(again, ModuleHandle), nullptr);
    EXPECT_TRUE(ClassRegistered()) << "registered anew";
    SrvcDestroyServiceWindow(again, ModuleHandle);
    EXPECT_FALSE(ClassRegistered());
}

// Eight threads make 200 windows each, so first creations and last destructions can meet; a
// creation that loses such a race is counted as a failure.
TEST(ServiceWindowClass, ManyThreadsMakingAndDestroyingKeepTheCountTrue) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 200; ++n) {
                SrvcWindow holder;
                if (SrvcCreateServiceWindow(holder, ModuleHandle) == nullptr) {
                    ++failures;
                    continue;
                }
                SrvcDestroyServiceWindow(holder, ModuleHandle);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(ClassRegistered());
}

TEST(ServiceWindowClass, AFailedCreationLeavesTheCountAsItWas) {
    // The class name is taken for this owner, so registration fails.
    WNDCLASSA squatter = {};
    squatter.lpfnWndProc = DefWindowProcA;
    squatter.hInstance = ModuleHandle;
    squatter.lpszClassName = SRVC_WINDOW_CLASS;
    ASSERT_NE(RegisterClassA(&squatter), 0);
    SrvcWindow holder;
    EXPECT_EQ(SrvcCreateServiceWindow(holder, ModuleHandle), nullptr);
    EXPECT_EQ(holder.window, nullptr);
    // The name must be free again before the retry, or that registration would fail as well.
    ASSERT_TRUE(UnregisterClassA(SRVC_WINDOW_CLASS, ModuleHandle));
    ASSERT_NE(SrvcCreateServiceWindow(holder, ModuleHandle), nullptr);
    SrvcDestroyServiceWindow(holder, ModuleHandle);
    // A count left one too high by the failure would not return to zero, and the class would
    // outlive the only window.
    EXPECT_FALSE(ClassRegistered()) << "the failure left no creation to match";
}

std::atomic<int> CallsRun{0};
void SRVC_CALL CountCall(UINT_PTR, UINT_PTR) {
    ++CallsRun;
}

TEST(ServiceWindowCalls, PostedCallsRunOnceOnTheWindowsThreadAndQueuedOnesAreFreed) {
    SrvcWindow holder;
    ASSERT_NE(SrvcCreateServiceWindow(holder, ModuleHandle), nullptr);
    CallsRun = 0;
    EXPECT_EQ(SrvcPostCall(holder.window, CountCall, 0, 0), SRVC_OK);
    EXPECT_EQ(SrvcPostCall(holder.window, nullptr, 0, 0), SRVC_OK) << "a null function is carried";
    // Both messages are dispatched, but only one has a function to run, hence 2 pumped and 1
    // counted.
    EXPECT_EQ(vkbtest::PumpPending(), 2);
    EXPECT_EQ(CallsRun.load(), 1);
    // Left in the queue on purpose: the destruction must drop it, so the next pump finds 0
    // messages and the count stays 1.
    EXPECT_EQ(SrvcPostCall(holder.window, CountCall, 0, 0), SRVC_OK);
    SrvcDestroyServiceWindow(holder, ModuleHandle);
    EXPECT_EQ(vkbtest::PumpPending(), 0);
    EXPECT_EQ(CallsRun.load(), 1);
    EXPECT_EQ(SrvcPostCall(holder.window, CountCall, 0, 0), SRVC_FAILED) << "window gone";
}

}  // namespace
