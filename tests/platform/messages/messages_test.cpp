// The stand-in's messages: posting order and limits, sending within and across threads,
// retrieval with filters, quit, and what happens to messages when windows and threads end.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/allocation_count.h"
#include "support/message_loop.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kRecord = WM_USER + 1;   // appends wParam to the window's record
constexpr UINT kAnswer = WM_USER + 2;   // answers wParam + 1
constexpr UINT kRelay = WM_USER + 3;    // sends kAnswer to the window in lParam
constexpr UINT kWhoRuns = WM_USER + 4;  // answers the id of the thread it runs on

std::mutex RecordMutex;
std::vector<WPARAM> Record;

LRESULT CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRecord: {
            std::lock_guard<std::mutex> hold(RecordMutex);
            Record.push_back(wParam);
            return 0;
        }
        case kAnswer:
            return static_cast<LRESULT>(wParam + 1);
        case kRelay:
            return SendMessageA(reinterpret_cast<HWND>(lParam), kAnswer, wParam, 0);
        case kWhoRuns:
            return static_cast<LRESULT>(GetCurrentThreadId());
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

class Messages : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = TestProc;
        windowClass.lpszClassName = "MessageTest";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        Record.clear();
    }
    static HWND Make() {
        return CreateWindowExA(0, "MessageTest", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    }
    static std::vector<WPARAM> Recorded() {
        std::lock_guard<std::mutex> hold(RecordMutex);
        return Record;
    }
};

TEST_F(Messages, PostsComeOutInTheOrderTheyHappened) {
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    // Two producers take turns; each post happens before the other producer's next one, so
    // the queue must deliver them in exactly that order. A producer waiting for its turn
    // yields: on one processor (or a loaded machine) a bare spin holds it until preempted,
    // and the 4,000 turns took minutes. A producer whose post fails ends both: the other
    // would wait for its turn for ever.
    std::atomic<int> turn{0};
    std::atomic<bool> failed{false};
    constexpr int kEach = 2000;
    auto producer = [&](int me) {
        for (int n = 0; n < kEach; ++n) {
            while (turn.load() % 2 != me) {
                if (failed.load()) {
                    return;
                }
                std::this_thread::yield();
            }
            if (!PostMessageA(window, kRecord, static_cast<WPARAM>(turn.load()), 0)) {
                failed = true;
                ADD_FAILURE() << "post " << turn.load() << " failed";
                return;
            }
            turn.fetch_add(1);
        }
    };
    std::thread first(producer, 0), second(producer, 1);
    first.join();
    second.join();
    vkbtest::PumpPending();
    std::vector<WPARAM> record = Recorded();
    ASSERT_EQ(record.size(), 2u * kEach);
    for (size_t n = 0; n < record.size(); ++n) {
        ASSERT_EQ(record[n], n);
    }
    DestroyWindow(window);
}

TEST_F(Messages, AFullQueueRefusesPosts) {
    HWND window = Make();
    for (int n = 0; n < VKB_POSTED_MESSAGE_LIMIT; ++n) {
        ASSERT_TRUE(PostMessageA(window, kRecord, 0, 0)) << n;
    }
    EXPECT_FALSE(PostMessageA(window, kRecord, 0, 0));
    EXPECT_FALSE(PostThreadMessageA(GetCurrentThreadId(), kRecord, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PostMessageA(window, kRecord, 0, 0)) << "room again after one retrieval";
    // Another thread sees the owner's retrievals as well.
    auto postFromElsewhere = [window] {
        BOOL posted = FALSE;
        std::thread([&] { posted = PostMessageA(window, kRecord, 0, 0); }).join();
        return posted;
    };
    EXPECT_FALSE(postFromElsewhere());
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(postFromElsewhere());
    EXPECT_FALSE(postFromElsewhere());
    EXPECT_EQ(vkbtest::PumpPending(), VKB_POSTED_MESSAGE_LIMIT);
    DestroyWindow(window);
}

TEST_F(Messages, FiltersAndPeekingWithoutRemoving) {
    HWND first = Make(), second = Make();
    PostMessageA(first, kRecord, 1, 0);
    PostMessageA(second, kAnswer, 2, 0);
    PostThreadMessageA(GetCurrentThreadId(), kRecord, 3, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, kAnswer, kAnswer, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, first);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr) << "the thread message";
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST_F(Messages, QuitEndsGetMessageAfterThePostedMessages) {
    MSG msg;
    EXPECT_FALSE(PostThreadMessageA(GetCurrentThreadId(), kRecord, 0, 0)) << "no queue yet";
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PostThreadMessageA(GetCurrentThreadId(), kRecord, 1, 0);
    PostQuitMessage(7);
    EXPECT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, kRecord);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Messages, SendRunsOnTheOwnersThreadAndWaitsForTheAnswer) {
    HWND own = Make();
    EXPECT_EQ(SendMessageA(own, kAnswer, 41, 0), 42) << "same thread: inside the call";
    HWND remote = nullptr;
    vkbtest::LoopThread owner([&] { remote = Make(); });
    EXPECT_EQ(SendMessageA(remote, kAnswer, 9, 0), 10);
    EXPECT_EQ(static_cast<DWORD>(SendMessageA(remote, kWhoRuns, 0, 0)), owner.Id());
    DestroyWindow(own);
}

TEST_F(Messages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    HWND mine = Make();
    HWND theirs = nullptr;
    vkbtest::LoopThread other([&] { theirs = Make(); });
    std::atomic<LRESULT> fromOther{0};
    // The other thread sends to this thread while this thread sends to it: each answers the
    // other's message while it waits for its own.
    std::thread crosser(
        [&] { fromOther = SendMessageA(theirs, kRelay, 100, reinterpret_cast<LPARAM>(mine)); });
    EXPECT_EQ(SendMessageA(theirs, kRelay, 200, reinterpret_cast<LPARAM>(mine)), 201);
    // The crossing thread's relay reaches this thread's window: answer it while waiting.
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return fromOther.load() != 0; }));
    crosser.join();
    EXPECT_EQ(fromOther.load(), 101);
    DestroyWindow(mine);
}

TEST_F(Messages, SendToAThreadThatEndsReturnsZero) {
    std::atomic<HWND> window{nullptr};  // written by the silent thread, awaited here
    std::atomic<bool> leave{false};
    std::thread silent([&] {
        window = Make();
        while (!leave) {
            std::this_thread::sleep_for(1ms);  // never retrieves its messages
        }
    });
    while (window == nullptr) {
        std::this_thread::sleep_for(1ms);
    }
    std::thread ender([&] {
        std::this_thread::sleep_for(50ms);
        leave = true;
    });
    EXPECT_EQ(SendMessageA(window, kAnswer, 1, 0), 0);
    silent.join();
    ender.join();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Messages, MessagesOfADestroyedWindowAreNeverDispatched) {
    HWND window = Make();
    PostMessageA(window, kRecord, 1, 0);
    PostMessageA(window, kRecord, 2, 0);
    PostMessageA(window, kRecord, 3, 0);
    DestroyWindow(window);
    MSG msg;
    // Its owner can still take what the messages carry, by naming the handle...
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    // ...any other retrieval drops them unseen.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(Messages, AnEndedThreadTakesNoMoreMessages) {
    DWORD id = 0;
    HWND window = nullptr;
    {
        vkbtest::LoopThread ended([&] { window = Make(); });
        id = ended.Id();
        EXPECT_TRUE(PostThreadMessageA(id, kRecord, 1, 0));
    }
    EXPECT_FALSE(PostThreadMessageA(id, kRecord, 2, 0));
    EXPECT_FALSE(PostMessageA(window, kRecord, 3, 0));
    EXPECT_FALSE(PostThreadMessageA(0, kRecord, 4, 0));
}

// Posts take no lock, so a window's destruction must wait for those in progress: every post
// that was accepted is in the queue when DestroyWindow returns, where the owner can still
// take it by the handle, and none gets in afterwards. Producers keep posting while the
// window goes, round after round, to catch a post that slips in late.
TEST_F(Messages, PostsRacingTheWindowsDestructionAreAllInTheQueueWhenItReturns) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        HWND window = Make();
        std::atomic<long> accepted{0};
        std::atomic<bool> started{false};
        std::vector<std::thread> producers;
        for (int n = 0; n < 4; ++n) {
            producers.emplace_back([&] {
                started = true;
                // Refusals of a full queue are retried; the window's end stops the loop.
                while (IsWindow(window)) {
                    if (PostMessageA(window, kRecord, 0, 0)) {
                        accepted.fetch_add(1);
                    }
                }
            });
        }
        MSG msg;
        long taken = 0;
        while (!started || taken < 200) {
            taken += PeekMessageA(&msg, window, 0, 0, PM_REMOVE) ? 1 : 0;
        }
        DestroyWindow(window);
        while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
            ++taken;
        }
        for (auto& producer : producers) {
            producer.join();
        }
        EXPECT_EQ(taken, accepted.load());
        EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) << "a post got in afterwards";
    }
}

// A thread that ends with messages still queued for it gives them back as it ends, before
// its own cache of recycled storage goes: thread after thread, nothing piles up.
TEST_F(Messages, AThreadEndingWithMessagesQueuedLeavesNothingBehind) {
    auto life = [] {
        std::atomic<HWND> window{nullptr};  // written by the thread, read here
        std::atomic<bool> leave{false};
        std::thread owner([&] {
            window = Make();
            while (!leave) {
                std::this_thread::sleep_for(1ms);  // retrieves nothing
            }
        });
        while (window == nullptr) {
            std::this_thread::sleep_for(1ms);
        }
        for (int n = 0; n < 100; ++n) {
            EXPECT_TRUE(PostMessageA(window, kRecord, static_cast<WPARAM>(n), 0));
            EXPECT_TRUE(
                PostThreadMessageA(GetWindowThreadProcessId(window, nullptr), kRecord, 0, 0));
        }
        leave = true;
        owner.join();
        EXPECT_FALSE(IsWindow(window));
    };
    for (int n = 0; n < 8; ++n) {
        life();
    }
    long live = vkbtest::LiveAllocations();
    for (int n = 0; n < 32; ++n) {
        life();
    }
    // A few blocks that the platform's tables make once may come in during the lives; the
    // messages of one life alone are 200.
    EXPECT_LE(vkbtest::LiveAllocations() - live, 8);
    EXPECT_TRUE(Recorded().empty());
}

}  // namespace

namespace {

unsigned WINAPI EndSoon(void*) {
    std::this_thread::sleep_for(20ms);
    return 0;
}

// A wait on kernel objects that a message sent to the waiting thread also ends: the wait only
// reports it, PeekMessageA with PM_NOREMOVE answers it and leaves posted messages queued.
TEST_F(Messages, AWaitWithMessagesEndsForASendAndPeekingAnswersIt) {
    HWND mine = Make();
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(PostMessageA(mine, kRecord, 1, 0));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_SENDMESSAGE), WAIT_TIMEOUT)
        << "a posted message does not end it";

    std::atomic<LRESULT> answer{0};
    std::thread sender([&] { answer = SendMessageA(mine, kAnswer, 6, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_SENDMESSAGE),
              WAIT_OBJECT_0 + 1);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the post is still there";
    sender.join();
    EXPECT_EQ(answer.load(), 7);
    EXPECT_TRUE(Recorded().empty());

    // An object signalled from another thread ends it with its index; an auto-reset event is
    // reset by it.
    HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE both[] = {other, event};
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        SetEvent(event);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 10000, QS_SENDMESSAGE), WAIT_OBJECT_0 + 1);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    SetEvent(other);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, 0), WAIT_OBJECT_0);

    // A thread that ends while waited for.
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, EndSoon, nullptr, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_SENDMESSAGE), WAIT_OBJECT_0);

    // What the stand-in does not provide, and handles that name nothing.
    const HANDLE bad[] = {event, reinterpret_cast<HANDLE>(0x7)};
    EXPECT_EQ(MsgWaitForMultipleObjects(2, bad, FALSE, 0, QS_SENDMESSAGE), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, TRUE, 0, QS_SENDMESSAGE), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_SENDMESSAGE | 0x0004), WAIT_FAILED);
    EXPECT_EQ(vkbtest::PumpPending(), 1);
    EXPECT_EQ(Recorded(), std::vector<WPARAM>{1});
    for (HANDLE handle : {event, other, thread}) {
        CloseHandle(handle);
    }
    DestroyWindow(mine);
}

}  // namespace
