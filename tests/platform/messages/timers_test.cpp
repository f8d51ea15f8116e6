// The stand-in's thread timers: expiry through the owner's message retrieval, kills from any
// thread, ids never handed out twice, and timers of ended threads.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "support/message_loop.h"

namespace {

using namespace std::chrono_literals;

std::vector<UINT_PTR> Fired;
DWORD FiredOn = 0;

void CALLBACK RecordTimer(HWND, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
    Fired.push_back(id);
    FiredOn = GetCurrentThreadId();
}

// Kills its timer at its first expiry, from the expiry itself: a thread timer is re-armed
// each time it expires, and a kill that waited for the loop to come round again could come
// after the timer was due once more (a loaded machine holds the loop up for longer than a
// short period).
void CALLBACK RecordAndKillTimer(HWND window, UINT message, UINT_PTR id, DWORD time) {
    RecordTimer(window, message, id, time);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(Timers, ExpireThroughTheOwnersLoopUntilKilled) {
    Fired.clear();
    UINT_PTR id = SetTimer(nullptr, 0, 0, RecordTimer);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Fired.empty()) << "only the loop delivers expiries";
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Fired.size() >= 3; }));
    EXPECT_EQ(FiredOn, GetCurrentThreadId());
    EXPECT_TRUE(KillTimer(nullptr, id));
    size_t fired = Fired.size();
    vkbtest::PumpFor(20ms);
    EXPECT_EQ(Fired.size(), fired);
    EXPECT_FALSE(KillTimer(nullptr, id));
}

// A timer overdue by two periods has one expiry pending, after the posted messages. Taking
// it re-arms the timer a period ahead of the retrieval, so a further WM_TIMER may come only
// once a period has passed since then (a loaded machine can hold the thread up that long).
TEST(Timers, ComeAfterThePostedMessagesAndOnlyOnePending) {
    constexpr UINT kPeriod = 50;
    UINT_PTR id = SetTimer(nullptr, 0, kPeriod, RecordTimer);
    Sleep(2 * kPeriod + 20);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    const auto beforeExpiry = std::chrono::steady_clock::now();
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, id);
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&RecordTimer));
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
        EXPECT_GE(std::chrono::steady_clock::now() - beforeExpiry,
                  std::chrono::milliseconds(kPeriod))
            << "pending twice, not re-armed";
    }
    KillTimer(nullptr, id);
}

TEST(Timers, GetMessageSleepsUntilTheDueTime) {
    Fired.clear();
    auto start = std::chrono::steady_clock::now();
    UINT_PTR id = SetTimer(nullptr, 0, 30, RecordTimer);
    MSG msg;
    ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    DispatchMessageA(&msg);
    EXPECT_EQ(Fired, std::vector<UINT_PTR>{id});
    KillTimer(nullptr, id);
}

// The sleep until a timer is due is made precise for its own length only: after it, the
// thread has the timer slack that it last set itself, also when it changed it since its
// previous sleep.
TEST(Timers, ASleepUntilATimerLeavesTheThreadsTimerSlackAsItSetIt) {
    std::vector<long> after;
    std::thread sleeper([&] {
        for (long own : {200000L, 70000L}) {
            prctl(PR_SET_TIMERSLACK, own, 0, 0, 0);
            UINT_PTR id = SetTimer(nullptr, 0, 5, RecordTimer);
            MSG msg;
            if (id != 0 && GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message == WM_TIMER) {
                after.push_back(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
            }
            KillTimer(nullptr, id);
        }
    });
    sleeper.join();
    EXPECT_EQ(after, (std::vector<long>{200000L, 70000L}));
}

TEST(Timers, IdsAreNeverReusedAndKillsWorkFromAnyThread) {
    std::set<UINT_PTR> ids;
    std::vector<UINT_PTR> running;
    for (int n = 0; n < 20000; ++n) {
        UINT_PTR id = SetTimer(nullptr, 0, 60000, RecordTimer);
        ASSERT_TRUE(ids.insert(id).second);
        if (n % 2 == 0) {
            ASSERT_TRUE(KillTimer(nullptr, id));
        } else {
            running.push_back(id);
        }
    }
    std::thread killer([&] {
        for (UINT_PTR id : running) {
            EXPECT_TRUE(KillTimer(nullptr, id));
        }
    });
    killer.join();
    EXPECT_FALSE(KillTimer(nullptr, 0));
}

TEST(Timers, ATimerOfAnEndedThreadCanStillBeKilled) {
    UINT_PTR id = 0;
    {
        vkbtest::LoopThread ended([&] { id = SetTimer(nullptr, 0, 60000, RecordTimer); });
    }
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST(Timers, AForgedTimerMessageIsNotDispatched) {
    Fired.clear();
    MSG forged = {nullptr, WM_TIMER, 12345, reinterpret_cast<LPARAM>(&RecordTimer), 0, {0, 0}};
    DispatchMessageA(&forged);
    EXPECT_TRUE(Fired.empty());
}

// Many timers of one thread, most of them killed before they are due (kills leave marks in
// the timers' order that are cleared later): the others each expire, in the order of their
// due times, and no killed one ever does.
TEST(Timers, ManyTimersExpireInDueOrderAndKilledOnesNever) {
    using Clock = std::chrono::steady_clock;
    Fired.clear();
    struct Started {
        UINT_PTR id;
        bool killed;
        // The due time lies between these two: the start's time is taken inside SetTimer.
        Clock::time_point earliestDue;
        Clock::time_point latestDue;
    };
    std::vector<Started> timers;
    for (UINT n = 0; n < 600; ++n) {
        auto elapse = std::chrono::milliseconds(5 * (1 + (n * 7) % 12));
        Clock::time_point before = Clock::now();
        UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(elapse.count()), RecordAndKillTimer);
        Clock::time_point after = Clock::now();
        ASSERT_NE(id, 0u);
        timers.push_back({id, n % 5 != 0, before + elapse, after + elapse});
    }
    for (const Started& timer : timers) {
        if (timer.killed) {
            ASSERT_TRUE(KillTimer(nullptr, timer.id));
        }
    }
    auto find = [&](UINT_PTR id) {
        return std::find_if(timers.begin(), timers.end(),
                            [id](const Started& timer) { return timer.id == id; });
    };
    // Each timer that runs kills itself at its expiry, so a second expiry of one is a fault.
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return Fired.size() >= timers.size() / 5; }));
    vkbtest::PumpFor(20ms);
    // An expiry comes out only once it is due, and the earliest due one first: no timer may
    // expire after one that was surely due later.
    Clock::time_point surelyDueBefore = Clock::time_point::min();
    std::set<UINT_PTR> seen;
    for (UINT_PTR id : Fired) {
        auto found = find(id);
        ASSERT_NE(found, timers.end());
        EXPECT_FALSE(found->killed) << "a killed timer expired";
        EXPECT_TRUE(seen.insert(id).second) << "expired twice";
        EXPECT_GE(found->latestDue, surelyDueBefore) << "out of due order";
        surelyDueBefore = std::max(surelyDueBefore, found->earliestDue);
    }
    EXPECT_EQ(seen.size(), timers.size() / 5);
}

}  // namespace
