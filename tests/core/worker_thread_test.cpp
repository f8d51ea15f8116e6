// Worker threads: creation as a context with its own service window and handler, the end of
// a worker by AuSrvcThreadDestroy (from another thread or its own), by a quit message, and
// with a full queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/allocation_count.h"
#include "support/worker.h"

namespace {

using namespace std::chrono_literals;
using vkbtest::BlockedWorker;
using vkbtest::NothingLeftOf;
using vkbtest::RunOn;
using vkbtest::Worker;

constexpr UINT kPing = WM_APP + 100;        // recorded by the handler
constexpr UINT kAnswerFive = WM_APP + 101;  // the handler answers 5
constexpr UINT kDecline = WM_APP + 102;     // the handler answers 0

struct Seen {
    UINT message;
    WPARAM wParam;
    DWORD thread;
};
std::mutex SeenMutex;
std::vector<Seen> SeenMessages;

LRESULT SRVC_CALL RecordingHandler(HWND, UINT message, WPARAM wParam, LPARAM) {
    {
        std::lock_guard<std::mutex> hold(SeenMutex);
        SeenMessages.push_back({message, wParam, GetCurrentThreadId()});
    }
    return message == kAnswerFive ? 5 : 0;
}

std::vector<Seen> SeenOf(UINT message) {
    std::lock_guard<std::mutex> hold(SeenMutex);
    std::vector<Seen> seen;
    for (const Seen& entry : SeenMessages) {
        if (entry.message == message) {
            seen.push_back(entry);
        }
    }
    return seen;
}

std::atomic<int> Counter{0};
void SRVC_CALL Count(UINT_PTR, UINT_PTR) {
    Counter.fetch_add(1);
}

TEST(Workers, ACreatedWorkerIsAContextWithItsOwnServiceWindow) {
    Worker worker(RecordingHandler);
    ASSERT_EQ(worker.Result(), SRVC_OK);
    DWORD id = worker.Id();
    ASSERT_NE(id, 0u);
    ASSERT_NE(id, GetCurrentThreadId());

    char className[32] = {};
    GetClassNameA(worker.Window(), className, sizeof(className));
    EXPECT_STREQ(className, SRVC_WINDOW_CLASS);
    EXPECT_EQ(GetWindowThreadProcessId(worker.Window(), nullptr), id);
    EXPECT_EQ(vkbtest::WindowsOwnedBy(id), 1);

    DWORD context = 0;
    ASSERT_TRUE(RunOn(id, [&context] { AuSrvcGetContext(&context); }));
    EXPECT_EQ(context, id);

    ASSERT_TRUE(PostMessageA(worker.Window(), kPing, 7, 0));
    ASSERT_TRUE(vkbtest::PumpUntil([] { return !SeenOf(kPing).empty(); }));
    EXPECT_EQ(SeenOf(kPing)[0].wParam, 7u);
    EXPECT_EQ(SeenOf(kPing)[0].thread, id);

    // A nonzero answer is the message's result; 0 hands the message on to the default
    // procedure; WM_DESTROY never reaches the handler.
    EXPECT_EQ(SendMessageA(worker.Window(), kAnswerFive, 0, 0), 5);
    EXPECT_EQ(SendMessageA(worker.Window(), kDecline, 0, 0), 0);
    EXPECT_EQ(SeenOf(kDecline).size(), 1u);
    EXPECT_EQ(SendMessageA(worker.Window(), WM_DESTROY, 0, 0), 0);
    EXPECT_TRUE(SeenOf(WM_DESTROY).empty());
    EXPECT_TRUE(IsWindow(worker.Window()));

    worker.Destroy();
    EXPECT_TRUE(NothingLeftOf(id));
}

TEST(Workers, ANullHandlerFailsAndWritesNothing) {
    DWORD id = 77;
    HWND window = reinterpret_cast<HWND>(uintptr_t{0x99});
    EXPECT_EQ(AuSrvcThreadCreate(&id, &window, nullptr), SRVC_FAILED);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(window, reinterpret_cast<HWND>(uintptr_t{0x99}));
}

void SRVC_CALL SlowLast(UINT_PTR done, UINT_PTR) {
    std::this_thread::sleep_for(50ms);
    reinterpret_cast<std::atomic<bool>*>(done)->store(true);
}

TEST(Workers, DestroyRunsWhatWasQueuedAndReturnsOnlyOnceTheWorkerHasEnded) {
    Counter = 0;
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    DWORD id = worker.Id();
    constexpr int kCalls = 200;
    for (int n = 0; n < kCalls; ++n) {
        ASSERT_EQ(AuSrvcChangeContext(id, Count, 0, 0), SRVC_OK);
    }
    std::atomic<bool> lastDone{false};
    ASSERT_EQ(AuSrvcChangeContext(id, SlowLast, reinterpret_cast<UINT_PTR>(&lastDone), 0), SRVC_OK);

    EXPECT_EQ(AuSrvcThreadDestroy(id), SRVC_OK);
    EXPECT_TRUE(lastDone.load());
    EXPECT_EQ(Counter.load(), kCalls);
    EXPECT_FALSE(IsWindow(worker.Window()));
    EXPECT_EQ(vkbtest::WindowsOwnedBy(id), 0);
    EXPECT_EQ(AuSrvcChangeContext(id, Count, 0, 0), SRVC_FAILED);
    EXPECT_EQ(AuSrvcPostMessage(id, kPing, 0, 0), SRVC_FAILED);

    // Destroying again, destroying 0 and a thread that was never a worker do nothing.
    for (DWORD again : {id, DWORD{0}, GetCurrentThreadId()}) {
        EXPECT_EQ(AuSrvcThreadDestroy(again), SRVC_OK) << again;
    }
    EXPECT_TRUE(NothingLeftOf(id));
}

TEST(Workers, WorkersNeedNoStartUpAndTheLastOneUnregistersTheClass) {
    ASSERT_FALSE(vkbtest::ServiceClassRegistered());
    Worker first;
    Worker second;
    ASSERT_EQ(first.Result(), SRVC_OK);
    ASSERT_EQ(second.Result(), SRVC_OK);
    EXPECT_TRUE(vkbtest::ServiceClassRegistered());
    first.Destroy();
    EXPECT_TRUE(vkbtest::ServiceClassRegistered());
    second.Destroy();
    EXPECT_FALSE(vkbtest::ServiceClassRegistered());
    EXPECT_TRUE(NothingLeftOf(first.Id()));
    EXPECT_TRUE(NothingLeftOf(second.Id()));
}

TEST(Workers, DestroyOnTheWorkersOwnThreadReturnsAtOnceAndTheWorkerEndsAfterTheCall) {
    Counter = 0;
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    DWORD id = worker.Id();
    SrvcResult destroyed = SRVC_FAILED, yieldAfter = SRVC_OK;
    bool stillMine = false;
    ASSERT_TRUE(RunOn(id, [&] {
        ASSERT_EQ(AuSrvcYield(Count, 0, 0), SRVC_OK);  // queued ahead of the quit
        destroyed = AuSrvcThreadDestroy(id);
        yieldAfter = AuSrvcYield(Count, 0, 0);  // unlisted now
        stillMine = IsWindow(worker.Window()) != FALSE;
    }));
    EXPECT_EQ(destroyed, SRVC_OK);
    EXPECT_EQ(yieldAfter, SRVC_FAILED);
    EXPECT_TRUE(stillMine);
    EXPECT_TRUE(NothingLeftOf(id));
    EXPECT_EQ(Counter.load(), 1);
    EXPECT_EQ(AuSrvcThreadDestroy(id), SRVC_OK);
}

// The worker's last call sends to the thread that destroys it: the destroyer answers sends
// while it waits, so the worker ends at once instead of both waiting out the 30 s limit. The
// destroyer is the main context (started here) or another worker.
struct SendToDestroyer {
    DWORD destroyer = 0;
    std::atomic<bool> answered{false};
};
void SRVC_CALL SendThenEnd(UINT_PTR state, UINT_PTR) {
    auto* last = reinterpret_cast<SendToDestroyer*>(state);
    std::this_thread::sleep_for(30ms);  // so that the destroyer is waiting already
    last->answered = AuSrvcSendMessage(last->destroyer, kPing, 7, 0) == SRVC_OK;
}

// Destroys the worker on the calling thread, whose context receives the last call's send;
// the time the destroy took.
std::chrono::milliseconds DestroyWhileItSendsHere(Worker& worker, SendToDestroyer& last) {
    last.destroyer = GetCurrentThreadId();
    EXPECT_EQ(AuSrvcChangeContext(worker.Id(), SendThenEnd, reinterpret_cast<UINT_PTR>(&last), 0),
              SRVC_OK);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(AuSrvcThreadDestroy(worker.Id()), SRVC_OK);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
}

TEST(Workers, ADestroyerAnswersTheSendsOfTheWorkersLastCallAndTheWorkerEndsAtOnce) {
    {
        SCOPED_TRACE("the main context destroys");
        ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
        Worker worker;
        ASSERT_EQ(worker.Result(), SRVC_OK);
        SendToDestroyer last;
        EXPECT_LT(DestroyWhileItSendsHere(worker, last), 1000ms);
        EXPECT_TRUE(last.answered.load());
        EXPECT_TRUE(NothingLeftOf(worker.Id()));
        AuSrvcShutdown();
    }
    {
        SCOPED_TRACE("another worker destroys");
        {
            std::lock_guard<std::mutex> hold(SeenMutex);
            SeenMessages.clear();
        }
        Worker destroyer(RecordingHandler);
        Worker worker;
        ASSERT_EQ(destroyer.Result(), SRVC_OK);
        ASSERT_EQ(worker.Result(), SRVC_OK);
        SendToDestroyer last;
        std::chrono::milliseconds took{0};
        ASSERT_TRUE(RunOn(destroyer.Id(), [&] { took = DestroyWhileItSendsHere(worker, last); }));
        EXPECT_LT(took, 1000ms);
        EXPECT_TRUE(last.answered.load());
        std::vector<Seen> seen = SeenOf(kPing);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].thread, destroyer.Id()) << "answered on the destroyer's own thread";
        EXPECT_TRUE(NothingLeftOf(worker.Id()));
    }
}

// Either quit ends the loop with the full clean-up; the worker is no context from then on
// (calls to it fail at the lookup) and stays listed until AuSrvcThreadDestroy, which then
// finds it ended. Calls queued behind the quit never run; their records are freed with the
// window.
class QuitMessages : public ::testing::TestWithParam<UINT> {
  protected:
    // One worker's life, ended by the quit with calls queued behind it.
    void EndByQuitWithCallsBehind() {
        Worker worker;
        ASSERT_EQ(worker.Result(), SRVC_OK);
        DWORD id = worker.Id();
        {
            BlockedWorker blocked(worker);
            ASSERT_TRUE(blocked.Blocked());
            ASSERT_TRUE(PostThreadMessageA(id, GetParam(), 0, 0));
            for (int n = 0; n < 10; ++n) {
                ASSERT_EQ(AuSrvcChangeContext(id, Count, 0, 0), SRVC_OK);
            }
        }
        ASSERT_TRUE(vkbtest::PumpUntil([&] { return vkbtest::WindowsOwnedBy(id) == 0; }));
        EXPECT_EQ(AuSrvcChangeContext(id, Count, 0, 0), SRVC_FAILED);
        worker.Destroy();
        EXPECT_TRUE(NothingLeftOf(id));
        EXPECT_FALSE(vkbtest::ServiceClassRegistered());
    }
};

TEST_P(QuitMessages, EndTheLoopWithTheCleanUpAndCallsBehindNeverRunButAreFreed) {
    Counter = 0;
    ASSERT_FALSE(vkbtest::ServiceClassRegistered());
    // This thread's own queue, made now: otherwise it is made by whichever life first pumps
    // this thread, which depends on how fast the worker starts.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // The first life makes what the platform keeps for later threads (queues, window slots);
    // a later one must leave nothing allocated behind. The leak checker cannot tell: the
    // platform's reused queue buffers still hold copies of the dropped messages.
    EndByQuitWithCallsBehind();
    long live = vkbtest::LiveAllocations();
    EndByQuitWithCallsBehind();
    EXPECT_EQ(vkbtest::LiveAllocations(), live);
    EXPECT_EQ(Counter.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Workers, QuitMessages, ::testing::Values(UINT{WM_QUIT}, SRVC_MSG_QUIT),
                         [](const auto& quit) {
                             return quit.param == WM_QUIT ? "WmQuit" : "SrvcMsgQuit";
                         });

// A worker whose loop its client ends, in each way the platform or the library offers: its
// thread ends with the worker's whole clean-up (its window gone, the class unregistered with
// the last window), and it is no context any more: a send to it fails as the post and the
// call do, and none reaches the handler. Its destroy later finds it ended.
constexpr UINT kEndMeHere = WM_APP + 103;  // the handler ends the loop with PostQuitMessage

LRESULT SRVC_CALL QuitOnRequest(HWND, UINT message, WPARAM, LPARAM) {
    if (message == kEndMeHere) {
        PostQuitMessage(0);
        return 1;
    }
    if (message == kPing) {
        Counter.fetch_add(1);
        return 1;
    }
    return 0;
}

void SRVC_CALL PostQuit(UINT_PTR, UINT_PTR) {
    PostQuitMessage(0);
}

TEST(Workers, AWorkerWhoseLoopItsClientEndsIsNoContextAndItsCleanUpRuns) {
    struct Way {
        const char* what;
        bool (*end)(DWORD worker);
    };
    const Way ways[] = {
        {"SRVC_MSG_QUIT posted to its context",
         [](DWORD worker) { return AuSrvcPostMessage(worker, SRVC_MSG_QUIT, 0, 0) == SRVC_OK; }},
        {"PostQuitMessage in its handler",
         [](DWORD worker) { return AuSrvcPostMessage(worker, kEndMeHere, 0, 0) == SRVC_OK; }},
        {"PostQuitMessage in a call",
         [](DWORD worker) { return AuSrvcChangeContext(worker, PostQuit, 0, 0) == SRVC_OK; }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Counter = 0;
        ASSERT_FALSE(vkbtest::ServiceClassRegistered());
        Worker worker(QuitOnRequest);
        ASSERT_EQ(worker.Result(), SRVC_OK);
        DWORD id = worker.Id();
        ASSERT_TRUE(way.end(id));
        ASSERT_TRUE(NothingLeftOf(id)) << "the worker's thread did not end";
        EXPECT_FALSE(vkbtest::ServiceClassRegistered()) << "the last window's end";
        EXPECT_EQ(AuSrvcSendMessage(id, kPing, 0, 0), SRVC_FAILED);
        EXPECT_EQ(AuSrvcPostMessage(id, kPing, 0, 0), SRVC_FAILED);
        EXPECT_EQ(AuSrvcChangeContext(id, Count, 0, 0), SRVC_FAILED);
        EXPECT_EQ(Counter.load(), 0);
        auto started = std::chrono::steady_clock::now();
        worker.Destroy();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the destroy waited";
        EXPECT_TRUE(NothingLeftOf(id));
    }
}

// Two destroys of one worker: the second, made while the first waits for the worker's end
// (a call of 400 ms still running), returns only once the worker has ended too, so that
// what the worker's call uses may be freed after either returns.
void SRVC_CALL RunFor400Ms(UINT_PTR running, UINT_PTR finished) {
    reinterpret_cast<std::atomic<bool>*>(running)->store(true);
    std::this_thread::sleep_for(400ms);
    reinterpret_cast<std::atomic<bool>*>(finished)->store(true);
}

TEST(Workers, EveryDestroyOfAWorkerReturnsOnlyOnceItHasEnded) {
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    DWORD id = worker.Id();
    std::atomic<bool> running{false}, finished{false};
    ASSERT_EQ(AuSrvcChangeContext(id, RunFor400Ms, reinterpret_cast<UINT_PTR>(&running),
                                  reinterpret_cast<UINT_PTR>(&finished)),
              SRVC_OK);
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return running.load(); }));
    std::atomic<bool> firstReturned{false};
    std::thread first([&] {
        AuSrvcThreadDestroy(id);
        firstReturned = true;
    });
    // The first destroy has begun once the worker is out of reach.
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return AuSrvcPostMessage(id, kPing, 0, 0) != SRVC_OK; }));
    EXPECT_EQ(AuSrvcThreadDestroy(id), SRVC_OK);
    EXPECT_TRUE(finished.load()) << "the second destroy returned before the worker's call ended";
    EXPECT_EQ(vkbtest::WindowsOwnedBy(id), 0);
    first.join();
    EXPECT_TRUE(firstReturned.load());
    EXPECT_EQ(AuSrvcThreadDestroy(id), SRVC_OK) << "a third, after both";
    worker.Destroy();
    EXPECT_TRUE(NothingLeftOf(id));
}

// Two workers that destroy each other at the same moment, each from a call on its own
// thread: each one's wait for the other ends at its own quit, so both end at once instead of
// each waiting out the end limit for the other.
struct Mutual {
    DWORD other = 0;
    HANDLE go = nullptr;  // set once both calls are running
    std::atomic<int>* ready = nullptr;
};

void SRVC_CALL DestroyTheOther(UINT_PTR state, UINT_PTR) {
    auto* mutual = reinterpret_cast<Mutual*>(state);
    mutual->ready->fetch_add(1);
    WaitForSingleObject(mutual->go, 5000);
    AuSrvcThreadDestroy(mutual->other);
}

TEST(Workers, TwoWorkersThatDestroyEachOtherBothEndAtOnce) {
    Worker a, b;
    ASSERT_EQ(a.Result(), SRVC_OK);
    ASSERT_EQ(b.Result(), SRVC_OK);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> ready{0};
    Mutual aDestroysB{b.Id(), go, &ready};
    Mutual bDestroysA{a.Id(), go, &ready};
    ASSERT_EQ(
        AuSrvcChangeContext(a.Id(), DestroyTheOther, reinterpret_cast<UINT_PTR>(&aDestroysB), 0),
        SRVC_OK);
    ASSERT_EQ(
        AuSrvcChangeContext(b.Id(), DestroyTheOther, reinterpret_cast<UINT_PTR>(&bDestroysA), 0),
        SRVC_OK);
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return ready.load() == 2; }));
    auto started = std::chrono::steady_clock::now();
    SetEvent(go);
    EXPECT_TRUE(vkbtest::PumpUntil(
        [&] {
            return vkbtest::WindowsOwnedBy(a.Id()) == 0 && vkbtest::WindowsOwnedBy(b.Id()) == 0;
        },
        20s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // Both were destroyed by each other: the test's destroys find them ended.
    a.Destroy();
    b.Destroy();
    EXPECT_TRUE(NothingLeftOf(aDestroysB.other));
    EXPECT_TRUE(NothingLeftOf(bDestroysA.other));
    CloseHandle(go);
}

// Fills the worker's queue with counted calls until it refuses one; the number accepted.
int FillQueue(DWORD id) {
    int accepted = 0;
    while (AuSrvcChangeContext(id, Count, 0, 0) == SRVC_OK) {
        ++accepted;
    }
    return accepted;
}

TEST(Workers, AQuitRefusedByAFullQueueIsPostedAgainAndNothingQueuedIsLost) {
    Counter = 0;
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    DWORD id = worker.Id();
    int accepted = 0;
    std::thread destroyer;
    {
        BlockedWorker blocked(worker);
        ASSERT_TRUE(blocked.Blocked());
        accepted = FillQueue(id);
        ASSERT_GT(accepted, 0);
        destroyer = std::thread([id] { AuSrvcThreadDestroy(id); });
        std::this_thread::sleep_for(50ms);  // let the first quit be refused
    }
    destroyer.join();
    EXPECT_EQ(vkbtest::WindowsOwnedBy(id), 0);
    EXPECT_EQ(Counter.load(), accepted);
    EXPECT_TRUE(NothingLeftOf(id));
}

TEST(Workers, AQuitRefusedByAFullQueueOnTheWorkersOwnThreadIsPostedAgain) {
    Counter = 0;
    Worker worker;
    ASSERT_EQ(worker.Result(), SRVC_OK);
    DWORD id = worker.Id();
    int accepted = 0;
    ASSERT_TRUE(RunOn(id, [&] {
        while (AuSrvcYield(Count, 0, 0) == SRVC_OK) {
            ++accepted;
        }
        AuSrvcThreadDestroy(id);
    }));
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return vkbtest::WindowsOwnedBy(id) == 0; }));
    EXPECT_EQ(Counter.load(), accepted);
    EXPECT_TRUE(NothingLeftOf(id));
}

}  // namespace
