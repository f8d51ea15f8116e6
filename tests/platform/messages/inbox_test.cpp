// The stand-in's posted-message inbox under the loads that its protocol has to survive: many
// producers at once, the limit reached by racing producers, enough traffic for its segments
// of slots to be recycled between threads many times over, posts racing the end of their
// window or thread, and a queue reused by a later thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/allocation_count.h"
#include "support/message_loop.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kStamped = WM_USER + 1;

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

class Inbox : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = PlainProc;
        windowClass.lpszClassName = "InboxTest";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }
    static HWND Make() {
        return CreateWindowExA(0, "InboxTest", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    }
};

// Starts producers that each run `post(index)` once all of them are ready, so that they
// really post at the same time.
template <class Post>
std::vector<std::thread> StartTogether(int producers, std::atomic<bool>& go, Post post) {
    std::vector<std::thread> threads;
    for (int index = 0; index < producers; ++index) {
        threads.emplace_back([&go, post, index] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            post(index);
        });
    }
    go = true;
    return threads;
}

void JoinAll(std::vector<std::thread>& threads) {
    for (auto& thread : threads) {
        thread.join();
    }
}

// Arrival order is one total order across producers: a post that returned before another
// began is retrieved first. Each post is stamped from one counter just before it starts and
// just after it returns; in the order of retrieval no message may have returned before one
// retrieved earlier had started. The owner retrieves while the producers post, and the
// traffic is many times the slots of the ring, so segments are left and reinstalled all
// along.
TEST_F(Inbox, ManyProducersAreRetrievedInTheOrderTheirPostsHappened) {
    constexpr int kProducers = 8;
    constexpr int kEach = 6000;
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    struct Stamps {
        std::atomic<long> before{0};
        std::atomic<long> after{0};
    };
    std::vector<Stamps> stamps(kProducers * kEach);
    std::atomic<long> clock{0};
    std::atomic<bool> go{false};
    std::atomic<bool> refused{false};
    auto producers = StartTogether(kProducers, go, [&](int me) {
        for (int n = 0; n < kEach; ++n) {
            int id = me * kEach + n;
            auto deadline = std::chrono::steady_clock::now() + 10s;
            while (true) {
                long before = clock.load();
                if (PostMessageA(window, kStamped, static_cast<WPARAM>(id), 0)) {
                    stamps[id].before = before;
                    stamps[id].after = clock.fetch_add(1);
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline) {  // a full queue, for good
                    refused = true;
                    return;
                }
                std::this_thread::yield();
            }
        }
    });
    std::vector<int> order;
    order.reserve(stamps.size());
    MSG msg;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (order.size() < stamps.size() && !refused &&
           std::chrono::steady_clock::now() < deadline) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ASSERT_EQ(msg.message, kStamped);
            order.push_back(static_cast<int>(msg.wParam));
        }
    }
    JoinAll(producers);
    ASSERT_FALSE(refused);
    ASSERT_EQ(order.size(), stamps.size());
    std::vector<int> next(kProducers, 0);
    long latestStart = -1;
    for (size_t place = 0; place < order.size(); ++place) {
        int id = order[place];
        ASSERT_EQ(id % kEach, next[id / kEach]++) << "each producer's posts in its order";
        ASSERT_GE(stamps[id].after.load(), latestStart)
            << "message " << id << " at " << place
            << " returned before a message retrieved earlier had started";
        latestStart = std::max(latestStart, stamps[id].before.load());
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

// Producers racing for the last places of a queue whose owner retrieves nothing: exactly
// the limit is accepted, and every place that a retrieval frees is taken exactly once.
TEST_F(Inbox, RacingProducersFillAQueueToExactlyTheLimit) {
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    auto fill = [window] {
        std::atomic<long> accepted{0};
        std::atomic<bool> go{false};
        auto producers = StartTogether(8, go, [&](int) {
            // A producer stops at its first refusal: the queue is then full for good. It
            // also stops once the limit has been passed, so that a queue that takes
            // everything fails the check below rather than filling memory.
            while (accepted.load() <= VKB_POSTED_MESSAGE_LIMIT &&
                   PostMessageA(window, kStamped, 0, 0)) {
                accepted.fetch_add(1);
            }
        });
        JoinAll(producers);
        return accepted.load();
    };
    EXPECT_EQ(fill(), VKB_POSTED_MESSAGE_LIMIT);
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 1000; ++n) {
            ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        }
        EXPECT_EQ(fill(), 1000) << round;
    }
    EXPECT_EQ(vkbtest::PumpPending(), VKB_POSTED_MESSAGE_LIMIT);
    DestroyWindow(window);
}

// Retrievals with a filter move what is posted into the owner's backlog; posts go on into
// the slots meanwhile and come out behind the backlog, in order.
TEST_F(Inbox, FilteredRetrievalsKeepTheOrderWithPostsThatComeInBetween) {
    HWND first = Make(), second = Make();
    for (WPARAM n = 0; n < 300; ++n) {
        PostMessageA(n % 2 == 0 ? first : second, kStamped, n, 0);
    }
    MSG msg;
    // Takes the messages of `second` only, leaving the others in place.
    for (WPARAM n = 1; n < 300; n += 2) {
        ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.wParam, n);
        if (n % 50 == 1) {
            PostMessageA(first, kStamped, 1000 + n, 0);  // behind everything posted before
        }
    }
    std::vector<WPARAM> rest;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        rest.push_back(msg.wParam);
    }
    std::vector<WPARAM> expected;
    for (WPARAM n = 0; n < 300; n += 2) {
        expected.push_back(n);
    }
    for (WPARAM n = 1; n < 300; n += 50) {
        expected.push_back(1000 + n);
    }
    EXPECT_EQ(rest, expected);
    DestroyWindow(first);
    DestroyWindow(second);
}

// The backlog has room for exactly the limit: a filtered retrieval from a full queue moves
// every message into it, and one made after a post that filled the queue again moves the
// newcomer in behind the rest. Nothing is lost or reordered at that edge.
TEST_F(Inbox, FilteredRetrievalsFromAFullQueueKeepEveryMessage) {
    HWND first = Make(), second = Make();
    for (WPARAM n = 0; n + 1 < VKB_POSTED_MESSAGE_LIMIT; ++n) {
        ASSERT_TRUE(PostMessageA(first, kStamped, n, 0)) << n;
    }
    ASSERT_TRUE(PostMessageA(second, kStamped, VKB_POSTED_MESSAGE_LIMIT, 0));
    ASSERT_FALSE(PostMessageA(first, kStamped, 0, 0)) << "full";
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VKB_POSTED_MESSAGE_LIMIT));
    ASSERT_TRUE(PostMessageA(first, kStamped, VKB_POSTED_MESSAGE_LIMIT + 1, 0));
    ASSERT_FALSE(PostMessageA(first, kStamped, 0, 0)) << "full again";
    EXPECT_FALSE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    for (WPARAM n = 0; n + 1 < VKB_POSTED_MESSAGE_LIMIT; ++n) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << n;
        ASSERT_EQ(msg.wParam, n);
    }
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VKB_POSTED_MESSAGE_LIMIT + 1));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(first);
    DestroyWindow(second);
}

// Threads that end while producers post to them, one after the other, so that queues,
// segments and their slots go from thread to thread: every post after the end fails, the
// next thread that reuses the queue sees nothing of the last one's messages, and nothing
// piles up.
TEST_F(Inbox, PostsRacingTheOwnersEndLeaveNothingBehindForTheNextThread) {
    auto life = [](bool check) {
        std::atomic<HWND> window{nullptr};
        std::atomic<bool> leave{false};
        std::thread owner([&] {
            window = Make();
            MSG msg;
            int taken = 0;
            while (!leave) {  // takes some, leaves the rest to the end
                if (taken < 300 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    ++taken;
                }
            }
        });
        if (!vkbtest::PumpUntil([&] { return window.load() != nullptr; })) {
            leave = true;
            owner.join();
            FAIL() << "the owner thread made no window";
        }
        DWORD id = GetWindowThreadProcessId(window, nullptr);
        std::atomic<bool> go{false};
        std::atomic<int> posting{0};
        auto producers = StartTogether(4, go, [&](int me) {
            posting.fetch_add(1);
            for (int n = 0; n < 2000; ++n) {
                if (me % 2 == 0) {
                    PostMessageA(window, kStamped, 0, 0);
                } else {
                    PostThreadMessageA(id, kStamped, 0, 0);
                }
            }
        });
        while (posting.load() < 4) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(1ms);
        leave = true;
        owner.join();
        if (check) {
            EXPECT_FALSE(PostMessageA(window, kStamped, 0, 0));
            EXPECT_FALSE(PostThreadMessageA(id, kStamped, 0, 0));
        }
        JoinAll(producers);
        // A new thread, which may get the ended thread's queue: it starts empty.
        MSG msg;
        std::thread next([&] {
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        });
        next.join();
    };
    for (int n = 0; n < 8; ++n) {
        ASSERT_NO_FATAL_FAILURE(life(true));
    }
    long live = vkbtest::LiveAllocations();
    for (int n = 0; n < 24; ++n) {
        ASSERT_NO_FATAL_FAILURE(life(false));
    }
    // A few blocks that the platform's tables make once may come in during the lives; a
    // segment left behind per life would be 24.
    EXPECT_LE(vkbtest::LiveAllocations() - live, 8);
}

// A post that loses its race with the window's destruction leaves a void slot behind; the
// queue goes on delivering what comes after it, in order.
TEST_F(Inbox, TheQueueGoesOnAfterPostsThatLostTheirRaceWithADestruction) {
    HWND other = Make();
    for (int round = 0; round < 20; ++round) {
        HWND window = Make();
        std::atomic<bool> go{false};
        auto producers = StartTogether(4, go, [&](int) {
            while (IsWindow(window)) {
                PostMessageA(window, kStamped, 0, 0);
            }
        });
        std::this_thread::sleep_for(200us);
        DestroyWindow(window);
        JoinAll(producers);
        MSG msg;
        // What got in for the destroyed window, and the void slots, are passed over unseen.
        ASSERT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        for (WPARAM n = 0; n < 100; ++n) {
            ASSERT_TRUE(PostMessageA(other, kStamped, n, 0));
        }
        for (WPARAM n = 0; n < 100; ++n) {
            ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << n;
            ASSERT_EQ(msg.hwnd, other) << "the destroyed window's messages are dropped";
            ASSERT_EQ(msg.wParam, n);
        }
        ASSERT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    }
    DestroyWindow(other);
}

}  // namespace
