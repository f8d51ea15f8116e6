// Timer ids as the platform hands them out: an id given again after its timer was killed
// behind the library's back, and a timer that a stop from another thread could not kill.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "support/message_loop.h"
#include "support/worker.h"
#include "vkbcore.h"

namespace {

using namespace std::chrono_literals;

std::mutex FiredLock;
std::vector<UINT_PTR> FiredArguments;  // guarded by FiredLock

void SRVC_CALL RecordArgument(UINT_PTR, UINT_PTR argument) {
    std::lock_guard<std::mutex> hold(FiredLock);
    FiredArguments.push_back(argument);
}

std::vector<UINT_PTR> Fired() {
    std::lock_guard<std::mutex> hold(FiredLock);
    return FiredArguments;
}

class TimerIds : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(FiredLock);
        FiredArguments.clear();
    }
};

// The platform hands an id out again once its timer is gone; the library's entry for a timer
// killed behind its back is then stale. The start that gets the id must succeed, and only the
// new timer may fire.
TEST_F(TimerIds, AnIdHandedOutAgainReplacesTheStaleEntry) {
    UINT_PTR stale = 0;
    ASSERT_EQ(AuSrvcTimerStart(&stale, 60000, RecordArgument, 1), SRVC_OK);
    ASSERT_TRUE(KillTimer(nullptr, stale)) << "killed behind the library's back";

    // Cycle ids until the platform gives this one again (Wine counts down through its ids
    // and wraps after about 32,000).
    constexpr int kCycles = 70000;
    UINT_PTR id = 0;
    int cycle = 0;
    for (; cycle < kCycles; ++cycle) {
        ASSERT_EQ(AuSrvcTimerStart(&id, 0, RecordArgument, 2), SRVC_OK) << "cycle " << cycle;
        if (id == stale) {
            break;
        }
        ASSERT_EQ(AuSrvcTimerStop(id), SRVC_OK);
    }
    if (id != stale) {
        // The stand-in never hands an id out twice: its stale entry stays until unload.
        GTEST_SKIP() << "the platform did not hand id " << stale << " out again in " << kCycles
                     << " timers";
    }
    EXPECT_TRUE(vkbtest::PumpUntil([] { return !Fired().empty(); }));
    vkbtest::PumpFor(50ms);
    EXPECT_EQ(Fired(), std::vector<UINT_PTR>{2}) << "after " << cycle << " cycles";
    EXPECT_EQ(AuSrvcTimerStop(stale), SRVC_FAILED) << "the expiry ended the one entry";
}

// Starts a timer on the thread it runs on and keeps that thread from its loop until the test
// has stopped the timer, so that the first expiry comes after the stop.
struct StartAndHold {
    UINT_PTR id = 0;
    std::atomic<bool> started{false};
    HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~StartAndHold() { CloseHandle(stopped); }

    static void SRVC_CALL Run(UINT_PTR self, UINT_PTR) {
        auto* hold = reinterpret_cast<StartAndHold*>(self);
        if (AuSrvcTimerStart(&hold->id, 20, RecordArgument, 3) != SRVC_OK) {
            hold->id = 0;
        }
        hold->started = true;
        WaitForSingleObject(hold->stopped, 10000);
    }
};

// A stop from another thread removes the entry and succeeds; the platform may refuse that
// thread's kill, and the platform timer's next expiry on its own thread kills it then.
TEST_F(TimerIds, ATimerStoppedFromAnotherThreadEndsAtItsNextExpiry) {
    vkbtest::Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    StartAndHold hold;
    ASSERT_EQ(
        AuSrvcChangeContext(worker.Id(), StartAndHold::Run, reinterpret_cast<UINT_PTR>(&hold), 0),
        SRVC_OK);
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return hold.started.load(); }));
    const UINT_PTR id = hold.id;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_OK);
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_FAILED);
    SetEvent(hold.stopped);

    // Several elapses later the platform timer is gone from the worker's thread, and the
    // callback never ran.
    vkbtest::PumpFor(200ms);
    BOOL killedThen = TRUE;
    ASSERT_TRUE(vkbtest::RunOn(worker.Id(), [&] { killedThen = KillTimer(nullptr, id); }));
    EXPECT_FALSE(killedThen) << "the abandoned platform timer is still running";
    EXPECT_TRUE(Fired().empty());
}

}  // namespace
