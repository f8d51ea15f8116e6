// Start-up and shut-down as a client sees them: the counting, the one main service window
// on the calling thread, calls yielded to the main thread, restart.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/message_loop.h"
#include "support/worker.h"
#include "vkbcore.h"

namespace {

using namespace std::chrono_literals;

std::vector<UINT_PTR> Ran;
DWORD RanOn = 0;

void SRVC_CALL RecordCall(UINT_PTR first, UINT_PTR second) {
    Ran.push_back(first * 100 + second);
    RanOn = GetCurrentThreadId();
}

BOOL CALLBACK KeepServiceWindow(HWND window, LPARAM out) {
    char name[sizeof(SRVC_WINDOW_CLASS) + 1] = {};
    if (GetClassNameA(window, name, sizeof(name)) > 0 && strcmp(name, SRVC_WINDOW_CLASS) == 0) {
        *reinterpret_cast<HWND*>(out) = window;
    }
    return TRUE;
}

// The thread's service window (the last one if it has several; the platform's own windows,
// such as an input-method window, do not count).
HWND OnlyWindowOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, KeepServiceWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

class Startup : public ::testing::Test {
  protected:
    void SetUp() override { Ran.clear(); }
};

TEST_F(Startup, FirstStartupMakesOneServiceWindowOnTheCallingThread) {
    EXPECT_FALSE(vkbtest::ServiceClassRegistered());
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    DWORD self = GetCurrentThreadId();
    ASSERT_EQ(vkbtest::WindowsOwnedBy(self), 1);
    char name[32];
    GetClassNameA(OnlyWindowOf(self), name, sizeof(name));
    EXPECT_STREQ(name, SRVC_WINDOW_CLASS);
    EXPECT_TRUE(vkbtest::ServiceClassRegistered());

    EXPECT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(vkbtest::WindowsOwnedBy(self), 1) << "a second start-up only counts";

    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    EXPECT_EQ(vkbtest::WindowsOwnedBy(self), 1) << "one start-up is still outstanding";
    EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 1, 2), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return !Ran.empty(); }));

    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    EXPECT_EQ(vkbtest::WindowsOwnedBy(self), 0);
    EXPECT_FALSE(vkbtest::ServiceClassRegistered());
    EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 1, 2), SRVC_FAILED);
}

TEST_F(Startup, YieldedCallsRunOnTheMainThreadInOrderOnlyWhenItsLoopDispatches) {
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 1, 1), SRVC_OK);
    // From another thread: queued behind the first, run on the main thread.
    std::thread other([] { EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 2, 2), SRVC_OK); });
    other.join();
    EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 3, 3), SRVC_OK);
    EXPECT_TRUE(Ran.empty()) << "nothing runs inside the export";
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Ran.size() == 3; }));
    EXPECT_EQ(Ran, (std::vector<UINT_PTR>{101, 202, 303}));
    EXPECT_EQ(RanOn, GetCurrentThreadId());
    AuSrvcShutdown();
}

TEST_F(Startup, YieldToMainFailsWithoutAFunctionOrAMainWindow) {
    EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 0, 0), SRVC_FAILED) << "not started";
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(AuSrvcYieldToMain(nullptr, 0, 0), SRVC_FAILED);
    vkbtest::PumpPending();
    AuSrvcShutdown();
}

TEST_F(Startup, CallsStillQueuedAtTheLastShutdownNeverRun) {
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    for (UINT_PTR n = 0; n < 3; ++n) {
        ASSERT_EQ(AuSrvcYieldToMain(RecordCall, n, 0), SRVC_OK);
    }
    AuSrvcShutdown();
    vkbtest::PumpPending();
    EXPECT_TRUE(Ran.empty());
    // Their records are freed by the shut-down; the leak checker of the sanitizer build
    // reports them otherwise.
}

TEST_F(Startup, UnmatchedShutdownChangesNothing) {
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK) << "the first start-up after them is a first start-up";
    EXPECT_EQ(vkbtest::WindowsOwnedBy(GetCurrentThreadId()), 1);
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    EXPECT_FALSE(vkbtest::ServiceClassRegistered());
}

// The main window went with its thread before the last shut-down, made on another thread:
// the window no longer exists, so the class is counted off for it, once.
TEST_F(Startup, ALastShutdownAfterTheMainThreadHasEndedCountsItsWindowOffOnce) {
    vkbtest::Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    HWND main = nullptr;
    std::thread first([&] {
        ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
        main = OnlyWindowOf(GetCurrentThreadId());
    });
    first.join();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(IsWindow(main)) << "the window ends with its thread";
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);  // unmatched: counts nothing off
    EXPECT_TRUE(vkbtest::ServiceClassRegistered()) << "the worker's window still exists";
    worker.Destroy();
    EXPECT_FALSE(vkbtest::ServiceClassRegistered()) << "the dead main window was never counted off";
}

// The last shut-down made on another thread than the main one: the platform destroys a
// window only on its own thread, so the main thread destroys it at its next dispatch, after
// the calls queued ahead, and no window outlives the shut-down; the main context is out of
// reach at once.
std::atomic<int> MainCalls{0};
void SRVC_CALL CountMainCall(UINT_PTR, UINT_PTR) {
    MainCalls.fetch_add(1);
}

TEST_F(Startup, ALastShutdownOnAnotherThreadHasTheMainThreadDestroyItsWindow) {
    vkbtest::LoopThread main([] { EXPECT_EQ(AuSrvcStartup(), SRVC_OK); });
    HWND window = OnlyWindowOf(main.Id());
    ASSERT_NE(window, nullptr);
    {
        // Queued ahead of the shut-down while the main thread is held up.
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_EQ(AuSrvcYieldToMain(
                      [](UINT_PTR event, UINT_PTR)
                          SRVC_CALL { WaitForSingleObject(reinterpret_cast<HANDLE>(event), 5000); },
                      reinterpret_cast<UINT_PTR>(release), 0),
                  SRVC_OK);
        ASSERT_EQ(AuSrvcYieldToMain(CountMainCall, 0, 0), SRVC_OK);
        EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
        EXPECT_EQ(AuSrvcYieldToMain(CountMainCall, 0, 0), SRVC_FAILED);
        EXPECT_EQ(AuSrvcPostMessage(main.Id(), WM_APP, 0, 0), SRVC_FAILED);
        SetEvent(release);
        // The window goes first, then its class with it, both on the main thread.
        EXPECT_TRUE(vkbtest::PumpUntil(
            [&] { return !IsWindow(window) && !vkbtest::ServiceClassRegistered(); }));
        CloseHandle(release);
    }
    EXPECT_EQ(MainCalls.load(), 1) << "the call queued ahead of the destruction";
    main.Stop();
}

TEST_F(Startup, RestartMakesANewMainWindowThatCallsReach) {
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    HWND first = OnlyWindowOf(GetCurrentThreadId());
    AuSrvcShutdown();
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    HWND second = OnlyWindowOf(GetCurrentThreadId());
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(AuSrvcYieldToMain(RecordCall, 4, 2), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return !Ran.empty(); }));
    EXPECT_EQ(Ran, std::vector<UINT_PTR>{402});
    AuSrvcShutdown();
}

TEST_F(Startup, ACallRecordOfZeroIsIgnored) {
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    HWND main = OnlyWindowOf(GetCurrentThreadId());
    EXPECT_EQ(SendMessageA(main, SRVC_MSG_CALL, 0, 0), 0);
    EXPECT_TRUE(PostMessageA(main, SRVC_MSG_CALL, 0, 0));
    EXPECT_EQ(vkbtest::PumpPending(), 1);
    AuSrvcShutdown();
}

}  // namespace
