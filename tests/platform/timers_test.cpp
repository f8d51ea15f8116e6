// The stand-in's thread timers: expiry through the owner's message retrieval, kills from any
// thread, ids never handed out twice, and timers of ended threads.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/message_loop.h"

namespace {

using namespace std::chrono_literals;

// A timer callback gets no context argument, so it reports through these globals. Tests that check
// them clear Fired first. There is no lock, as the callback runs on the thread that dispatches.
std::vector<UINT_PTR> Fired;
DWORD FiredOn = 0;

void CALLBACK RecordTimer(HWND, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
    Fired.push_back(id);
    FiredOn = GetCurrentThreadId();
}

TEST(Timers, ExpireThroughTheOwnersLoopUntilKilled) {
    Fired.clear();
    UINT_PTR id = SetTimer(nullptr, 0, 0, RecordTimer);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Fired.empty()) << "only the loop delivers expiries";
    EXPECT_TRUE(vkbtest::PumpUntil([] { return Fired.size() >= 3; }));
    EXPECT_EQ(FiredOn, GetCurrentThreadId());
    EXPECT_TRUE(KillTimer(nullptr, id));
    // Counted after the kill: 20 ms more of pumping must not deliver an expiry that was already
    // due.
    size_t fired = Fired.size();
    vkbtest::PumpUntil([] { return false; }, 20ms);
    EXPECT_EQ(Fired.size(), fired);
    EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST(Timers, ComeAfterThePostedMessagesAndOnlyOnePending) {
    UINT_PTR id = SetTimer(nullptr, 0, 0, RecordTimer);
    // Posted after the timer was set, yet retrieved before its expiry.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, id);
    // The message carries the callback's address, which dispatching uses; this test only
    // retrieves, so the callback never runs.
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&RecordTimer));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "re-armed, not pending twice";
    KillTimer(nullptr, id);
}

TEST(Timers, GetMessageSleepsUntilTheDueTime) {
    Fired.clear();
    // Taken before the timer is set, so the measured span covers the whole 30 ms.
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

TEST(Timers, IdsAreNeverReusedAndKillsWorkFromAnyThread) {
    std::set<UINT_PTR> ids;
    std::vector<UINT_PTR> running;
    // Half the timers are killed at once and half keep running, so an id freed by a kill would
    // soon turn up again and fail the insert. The 60-second period keeps any from expiring
    // meanwhile.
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
    // Written on the other thread, and read only after the block below has ended that thread.
    UINT_PTR id = 0;
    { vkbtest::LoopThread ended([&] { id = SetTimer(nullptr, 0, 60000, RecordTimer); }); }
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST(Timers, AForgedTimerMessageIsNotDispatched) {
    Fired.clear();
    // The callback's address is a real one, so a dispatcher relying on the message alone would
    // call it.
    MSG forged = {nullptr, WM_TIMER, 12345, reinterpret_cast<LPARAM>(&RecordTimer), 0, {0, 0}};
    DispatchMessageA(&forged);
    EXPECT_TRUE(Fired.empty());
}

}  // namespace
