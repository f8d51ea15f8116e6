// One-shot timers as clients use them: a callback runs at most once per started timer, on the
// starting thread, from its message loop, and never after a successful stop. Every test
// leaves no timer running, so the address sanitizer's leak check also covers the records.
// None of these tests starts the library: timers work from load on.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "support/message_loop.h"
#include "vkbcore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Firing {
    UINT_PTR id;
    UINT_PTR argument;
    DWORD thread;
    Clock::time_point at;
};

// What the callbacks saw; callbacks run on loop threads as well as on the test's thread.
class FiringLog {
  public:
    void Add(UINT_PTR id, UINT_PTR argument) {
        std::lock_guard<std::mutex> hold(mutex_);
        firings_.push_back({id, argument, GetCurrentThreadId(), Clock::now()});
    }
    std::vector<Firing> Snapshot() {
        std::lock_guard<std::mutex> hold(mutex_);
        return firings_;
    }
    size_t Size() {
        std::lock_guard<std::mutex> hold(mutex_);
        return firings_.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        firings_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<Firing> firings_;
};

FiringLog Log;

void SRVC_CALL RecordFiring(UINT_PTR id, UINT_PTR argument) {
    Log.Add(id, argument);
}

void CALLBACK IgnoreTimer(HWND, UINT, UINT_PTR, DWORD) {}

// Pumps the calling thread long enough for a repeating platform timer to come round again.
void PumpAWhile() {
    vkbtest::PumpFor(30ms);
}

class LibraryTimers : public ::testing::Test {
  protected:
    void SetUp() override { Log.Clear(); }
};

TEST_F(LibraryTimers, FireOnceWithTheirIdAndArgumentOnTheStartingThread) {
    auto started = Clock::now();
    UINT_PTR id = 0;
    ASSERT_EQ(AuSrvcTimerStart(&id, 5, RecordFiring, 0x5A5A), SRVC_OK);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Log.Size() >= 1; }));
    PumpAWhile();
    std::vector<Firing> fired = Log.Snapshot();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, id);
    EXPECT_EQ(fired[0].argument, 0x5A5Au);
    EXPECT_EQ(fired[0].thread, GetCurrentThreadId());
    EXPECT_GE(fired[0].at - started, 5ms) << "fired before its elapse";
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_FAILED);
    EXPECT_FALSE(KillTimer(nullptr, id)) << "the platform timer outlived the expiry";
}

TEST_F(LibraryTimers, StopBeforeTheExpiryMeansTheCallbackNeverRuns) {
    UINT_PTR id = 0;
    // Due at once, but only this thread's loop can deliver it, and it has not run yet.
    ASSERT_EQ(AuSrvcTimerStart(&id, 0, RecordFiring, 1), SRVC_OK);
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_OK);
    PumpAWhile();
    EXPECT_EQ(Log.Size(), 0u);
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_FAILED);
    EXPECT_FALSE(KillTimer(nullptr, id)) << "the stop left the platform timer running";
}

TEST_F(LibraryTimers, StopFailsForAnIdThatNamesNoLibraryTimer) {
    // A platform timer that the library did not start is neither found nor killed.
    UINT_PTR foreign = SetTimer(nullptr, 0, 60000, IgnoreTimer);
    ASSERT_NE(foreign, 0u);
    const UINT_PTR ids[] = {0, foreign, foreign + 1000, ~static_cast<UINT_PTR>(0)};
    for (UINT_PTR id : ids) {
        EXPECT_EQ(AuSrvcTimerStop(id), SRVC_FAILED) << "id " << id;
    }
    EXPECT_TRUE(KillTimer(nullptr, foreign));
}

TEST_F(LibraryTimers, ANullCallbackFailsAndLeavesTheIdVariableUntouched) {
    UINT_PTR id = 0xDEAD;
    EXPECT_EQ(AuSrvcTimerStart(&id, 0, nullptr, 1), SRVC_FAILED);
    EXPECT_EQ(id, 0xDEADu);
    PumpAWhile();
    EXPECT_EQ(Log.Size(), 0u);
}

TEST_F(LibraryTimers, TimersWithTheSameCallbackAndArgumentAreIndependent) {
    UINT_PTR first = 0;
    UINT_PTR second = 0;
    ASSERT_EQ(AuSrvcTimerStart(&first, 0, RecordFiring, 9), SRVC_OK);
    ASSERT_EQ(AuSrvcTimerStart(&second, 0, RecordFiring, 9), SRVC_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(AuSrvcTimerStop(first), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Log.Size() >= 1; }));
    PumpAWhile();
    std::vector<Firing> fired = Log.Snapshot();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, second);
}

// Inside its callback a timer is already gone, and a timer started there is a new one.
UINT_PTR OuterId = 0;
SrvcResult OwnStopResult = 0;
UINT_PTR InnerId = 0;
SrvcResult InnerStartResult = 0;

void SRVC_CALL StopSelfAndStartAnother(UINT_PTR id, UINT_PTR argument) {
    OuterId = id;
    OwnStopResult = AuSrvcTimerStop(id);
    InnerStartResult = AuSrvcTimerStart(&InnerId, 1, RecordFiring, argument + 1);
}

TEST_F(LibraryTimers, CallbacksMayStopAndStartTimers) {
    UINT_PTR id = 0;
    ASSERT_EQ(AuSrvcTimerStart(&id, 0, StopSelfAndStartAnother, 40), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Log.Size() >= 1; }));
    PumpAWhile();
    EXPECT_EQ(OuterId, id);
    EXPECT_EQ(OwnStopResult, SRVC_FAILED);
    ASSERT_EQ(InnerStartResult, SRVC_OK);
    EXPECT_NE(InnerId, id);
    std::vector<Firing> fired = Log.Snapshot();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, InnerId);
    EXPECT_EQ(fired[0].argument, 41u);
    EXPECT_EQ(fired[0].thread, GetCurrentThreadId());
    EXPECT_EQ(AuSrvcTimerStop(InnerId), SRVC_FAILED);
}

// The platform timer is gone already when the library stops it (a client killed it by its
// id): the stop still succeeds and frees the record, which nothing else can reach any more.
TEST_F(LibraryTimers, AStopWhoseKillFailsStillSucceedsAndFreesTheRecord) {
    UINT_PTR id = 0;
    ASSERT_EQ(AuSrvcTimerStart(&id, 0, RecordFiring, 1), SRVC_OK);
    ASSERT_TRUE(KillTimer(nullptr, id));
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_OK);
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_FAILED);
    PumpAWhile();
    EXPECT_EQ(Log.Size(), 0u);
}

TEST_F(LibraryTimers, ManyTimersAtOnceGetDistinctIds) {
    constexpr int kTimers = 20000;
    std::set<UINT_PTR> ids;
    std::vector<UINT_PTR> running;
    for (int n = 0; n < kTimers; ++n) {
        UINT_PTR id = 0;
        ASSERT_EQ(AuSrvcTimerStart(&id, 60000, RecordFiring, 0), SRVC_OK);
        ASSERT_TRUE(ids.insert(id).second) << "id " << id << " handed out twice";
        // Every other one is stopped at once, so later timers could reuse its id.
        if (n % 2 == 0) {
            ASSERT_EQ(AuSrvcTimerStop(id), SRVC_OK);
        } else {
            running.push_back(id);
        }
    }
    for (UINT_PTR id : running) {
        ASSERT_EQ(AuSrvcTimerStop(id), SRVC_OK);
    }
}

TEST_F(LibraryTimers, StartUpAndShutDownLeaveRunningTimersAlone) {
    UINT_PTR soon = 0;
    UINT_PTR late = 0;
    ASSERT_EQ(AuSrvcTimerStart(&soon, 0, RecordFiring, 1), SRVC_OK);
    ASSERT_EQ(AuSrvcTimerStart(&late, 60000, RecordFiring, 2), SRVC_OK);
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Log.Size() >= 1; }));
    EXPECT_EQ(Log.Snapshot()[0].id, soon);
    EXPECT_EQ(AuSrvcTimerStop(late), SRVC_OK);
}

// A LoopThread runs a plain GetMessageA loop, as any thread of a client may.
TEST_F(LibraryTimers, FireOnTheLoopThreadThatStartedThem) {
    UINT_PTR id = 0;
    SrvcResult result = SRVC_FAILED;
    vkbtest::LoopThread loop([&] { result = AuSrvcTimerStart(&id, 1, RecordFiring, 7); });
    ASSERT_EQ(result, SRVC_OK);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Log.Size() >= 1; }));
    loop.Stop();
    std::vector<Firing> fired = Log.Snapshot();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, id);
    EXPECT_EQ(fired[0].argument, 7u);
    EXPECT_EQ(fired[0].thread, loop.Id());
    EXPECT_EQ(AuSrvcTimerStop(id), SRVC_FAILED);
}

TEST_F(LibraryTimers, OnAThreadThatNeverPumpsTheyNeverFireAndStillStop) {
    std::promise<std::pair<UINT_PTR, UINT_PTR>> started;
    std::promise<void> finish;
    std::thread idle([&] {
        UINT_PTR whileAlive = 0;
        UINT_PTR afterEnd = 0;
        AuSrvcTimerStart(&whileAlive, 0, RecordFiring, 1);
        AuSrvcTimerStart(&afterEnd, 0, RecordFiring, 2);
        started.set_value({whileAlive, afterEnd});
        finish.get_future().wait_for(5s);  // sleeps without dispatching anything
    });
    auto [whileAlive, afterEnd] = started.get_future().get();
    EXPECT_NE(whileAlive, 0u);
    EXPECT_NE(afterEnd, 0u);
    std::this_thread::sleep_for(20ms);  // both are overdue by now
    EXPECT_EQ(AuSrvcTimerStop(whileAlive), SRVC_OK);
    finish.set_value();
    idle.join();
    EXPECT_EQ(AuSrvcTimerStop(afterEnd), SRVC_OK) << "a timer of an ended thread stops";
    EXPECT_EQ(Log.Size(), 0u);
    EXPECT_EQ(AuSrvcTimerStop(whileAlive), SRVC_FAILED);
    EXPECT_EQ(AuSrvcTimerStop(afterEnd), SRVC_FAILED);
}

// A callback that does not return holds up its own thread's loop and nothing else: no lock
// of the library is held while it runs.
std::atomic<bool> BlockerEntered{false};
std::shared_future<void> BlockerRelease;

void SRVC_CALL Block(UINT_PTR, UINT_PTR) {
    BlockerEntered = true;
    BlockerRelease.wait_for(5s);
}

TEST_F(LibraryTimers, ACallbackThatBlocksHoldsUpOnlyItsOwnThread) {
    std::promise<void> release;
    BlockerRelease = release.get_future().share();
    UINT_PTR blocker = 0;
    UINT_PTR queued = 0;
    vkbtest::LoopThread loop([&] {
        AuSrvcTimerStart(&blocker, 0, Block, 0);
        AuSrvcTimerStart(&queued, 1, RecordFiring, 1);
    });
    ASSERT_TRUE(vkbtest::PumpUntil([] { return BlockerEntered.load(); }));

    auto elsewhere = std::async(std::launch::async, [] {
        UINT_PTR id = 0;
        if (AuSrvcTimerStart(&id, 0, RecordFiring, 2) != SRVC_OK) {
            return false;
        }
        return vkbtest::PumpUntil([] { return Log.Size() >= 1; });
    });
    bool finished = elsewhere.wait_for(3s) == std::future_status::ready;
    std::vector<Firing> fired = Log.Snapshot();
    release.set_value();
    EXPECT_TRUE(finished) << "another thread's timer waited for a blocked callback";
    EXPECT_TRUE(elsewhere.get());
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].argument, 2u) << "the blocked loop ran its next timer";

    EXPECT_TRUE(vkbtest::PumpUntil([] { return Log.Size() >= 2; }));
    loop.Stop();
    EXPECT_EQ(Log.Snapshot().back().id, queued);
}

// Stops from one thread race the expiries on a loop thread. Whoever takes the entry first
// decides: each timer either fires once or is stopped successfully, never both, never twice.
struct RaceSlot {
    std::atomic<UINT_PTR> id{0};
    std::atomic<int> fired{0};
    std::atomic<bool> stopped{false};
};
RaceSlot* RaceSlots = nullptr;
std::atomic<DWORD> RaceThread{0};
std::atomic<int> RaceMisfires{0};
std::atomic<int> RaceFiredTotal{0};

void SRVC_CALL RaceFired(UINT_PTR id, UINT_PTR index) {
    RaceSlot& slot = RaceSlots[index];
    if (slot.id != id || GetCurrentThreadId() != RaceThread) {
        ++RaceMisfires;
    }
    ++slot.fired;
    ++RaceFiredTotal;
}

TEST_F(LibraryTimers, StopsFromAnotherThreadRaceExpiriesSafely) {
    constexpr int kTimers = 2000;
    constexpr int kRounds = 4;
    std::mt19937 random(12345);
    for (int round = 0; round < kRounds; ++round) {
        auto slots = std::make_unique<RaceSlot[]>(kTimers);
        RaceSlots = slots.get();
        RaceFiredTotal = 0;
        std::atomic<int> startFailures{0};
        vkbtest::LoopThread loop([&] {
            RaceThread = GetCurrentThreadId();
            for (int n = 0; n < kTimers; ++n) {
                UINT_PTR id = 0;
                // Elapses of 0 to 3 ms spread the expiries over the stops.
                if (AuSrvcTimerStart(&id, n % 4, RaceFired, n) != SRVC_OK) {
                    ++startFailures;
                }
                slots[n].id = id;
            }
        });
        ASSERT_EQ(startFailures, 0);

        std::vector<int> order(kTimers);
        for (int n = 0; n < kTimers; ++n) {
            order[n] = n;
        }
        std::shuffle(order.begin(), order.end(), random);
        int stoppedCount = 0;
        for (int n : order) {
            if (AuSrvcTimerStop(slots[n].id) == SRVC_OK) {
                slots[n].stopped = true;
                ++stoppedCount;
            }
        }
        // The timers that were not stopped fire; wait for them before ending the loop.
        EXPECT_TRUE(
            vkbtest::PumpUntil([&] { return RaceFiredTotal.load() >= kTimers - stoppedCount; }));
        PumpAWhile();
        loop.Stop();

        for (int n = 0; n < kTimers; ++n) {
            ASSERT_EQ(slots[n].fired + (slots[n].stopped ? 1 : 0), 1)
                << "round " << round << " timer " << n << " fired " << slots[n].fired << " stopped "
                << slots[n].stopped;
            EXPECT_EQ(AuSrvcTimerStop(slots[n].id), SRVC_FAILED);
        }
        EXPECT_EQ(RaceMisfires, 0);
        RaceSlots = nullptr;
    }
}

}  // namespace
