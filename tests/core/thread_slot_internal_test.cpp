// The library's per-thread slots: each thread starts from a zero value of its own, keeps the
// same storage for its life, and (on Windows, where the slot keeps a list of blocks) a thread
// that starts after another one's end takes the ended thread's block again, zeroed, instead
// of a new one, and never one that a live thread still has.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/thread_slot.h"

namespace {

struct Counter {
    int value;
};

// What one thread saw of its slot.
struct Seen {
    int firstValue = -1;
    Counter* storage = nullptr;
    bool sameStorageLater = false;
};

// On a thread of its own: reads its slot, writes `mark` to it, and reports; the thread's end
// gives its block back on Windows, as DLL_THREAD_DETACH does in the DLL.
Seen UseSlotOnAThread(int mark) {
    Seen seen;
    std::thread([&] {
        Counter* mine = SrvcThreadSlot<Counter>::Get();
        ASSERT_NE(mine, nullptr);
        seen.firstValue = mine->value;
        seen.storage = mine;
        mine->value = mark;
        seen.sameStorageLater = SrvcThreadSlot<Counter>::Get() == mine && mine->value == mark;
#if defined(_WIN32)
        SrvcThreadSlotsEnd();
#endif
    }).join();
    return seen;
}

TEST(ThreadSlots, EveryThreadStartsFromZeroWhateverTheThreadsBeforeItLeft) {
    for (int mark = 1; mark <= 8; ++mark) {
        Seen seen = UseSlotOnAThread(mark);
        EXPECT_EQ(seen.firstValue, 0) << "thread " << mark;
        EXPECT_TRUE(seen.sameStorageLater) << "thread " << mark;
    }
}

TEST(ThreadSlots, LiveThreadsHaveStorageOfTheirOwn) {
    constexpr int kThreads = 6;
    std::vector<Counter*> storage(kThreads);
    std::vector<int> firstValues(kThreads, -1);
    std::vector<std::thread> threads;
    std::atomic<int> arrived{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            Counter* mine = SrvcThreadSlot<Counter>::Get();
            firstValues[i] = mine->value;
            mine->value = i + 100;
            storage[i] = mine;
            arrived.fetch_add(1);
            // Every thread stays alive until all have their storage, so no block can be
            // given back and taken again in between. Bounded by the test's own time limit.
            while (!release.load()) {
                std::this_thread::yield();
            }
            EXPECT_EQ(mine->value, i + 100) << "another thread wrote this thread's slot";
#if defined(_WIN32)
            SrvcThreadSlotsEnd();
#endif
        });
        while (arrived.load() != i + 1) {
            std::this_thread::yield();
        }
    }
    release.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(firstValues[i], 0) << "thread " << i;
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(storage[i], storage[j]) << "threads " << j << " and " << i;
        }
    }
}

#if defined(_WIN32)
TEST(ThreadSlots, AThreadAfterAnotherOnesEndTakesItsBlockAgain) {
    Seen first = UseSlotOnAThread(7);
    Seen second = UseSlotOnAThread(9);
    EXPECT_EQ(second.storage, first.storage);
    EXPECT_EQ(second.firstValue, 0);
}
#endif

}  // namespace
