// Call records in heavy traffic: many threads posting to one window, enough calls for their
// records to be recycled between threads many times over, and for the shared store of
// recycled records to overflow. Every call runs once, each poster's calls in its order;
// the sanitizer builds check that no record is used after it was handed on, freed twice
// or left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/call.h"
#include "core/library_state.h"
#include "support/message_loop.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPosters = 4;
constexpr UINT_PTR kCallsEach = 6000;

// Written only on the window's thread, read after the last call has run.
std::vector<UINT_PTR> RunOrder[kPosters];
std::atomic<UINT_PTR> CallsRun{0};

void SRVC_CALL RecordCall(UINT_PTR poster, UINT_PTR sequence) {
    RunOrder[poster].push_back(sequence);
    CallsRun.fetch_add(1, std::memory_order_release);
}

// Posts until the window's queue has room again (it holds a bounded number of messages).
bool PostWithRetry(HWND window, UINT_PTR poster, UINT_PTR sequence) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (SrvcPostCall(window, RecordCall, poster, sequence) != SRVC_OK) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

SrvcWindow Holder;

// Keeps the window's thread here until the flag is set (at most 5 s).
void SRVC_CALL HoldAtGate(UINT_PTR flag, UINT_PTR) {
    auto* open = reinterpret_cast<std::atomic<bool>*>(flag);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!open->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
}

void SRVC_CALL DestroyHolder(UINT_PTR, UINT_PTR) {
    SrvcDestroyServiceWindow(Holder, ModuleHandle);
}

TEST(CallRecords, ManyPostersToOneWindowRunEveryCallOnceInEachPostersOrder) {
    vkbtest::LoopThread target([] { SrvcCreateServiceWindow(Holder, ModuleHandle); });
    ASSERT_NE(Holder.window, nullptr);

    for (int round = 0; round < 2; ++round) {  // the second round runs on recycled records
        SCOPED_TRACE(round);
        CallsRun = 0;
        for (auto& order : RunOrder) {
            order.clear();
        }
        std::vector<std::future<bool>> posters;
        for (UINT_PTR poster = 0; poster < kPosters; ++poster) {
            posters.push_back(std::async(std::launch::async, [poster] {
                for (UINT_PTR sequence = 0; sequence < kCallsEach; ++sequence) {
                    if (!PostWithRetry(Holder.window, poster, sequence)) {
                        return false;
                    }
                }
                return true;
            }));
        }
        for (auto& poster : posters) {
            ASSERT_TRUE(poster.get());
        }
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (CallsRun.load(std::memory_order_acquire) < kPosters * kCallsEach &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(CallsRun.load(std::memory_order_acquire), kPosters * kCallsEach);
        for (const auto& order : RunOrder) {
            ASSERT_EQ(order.size(), kCallsEach);
            for (UINT_PTR sequence = 0; sequence < kCallsEach; ++sequence) {
                ASSERT_EQ(order[sequence], sequence);
            }
        }
    }

    // A call queued behind the destruction of its window is dropped and its record taken back.
    // The window's thread is held at a gate until both are queued, or it could destroy the
    // window before the second post is made.
    std::atomic<bool> open{false};
    ASSERT_EQ(SrvcPostCall(Holder.window, HoldAtGate, reinterpret_cast<UINT_PTR>(&open), 0),
              SRVC_OK);
    std::atomic<bool> destroyed{false};
    ASSERT_EQ(SrvcPostCall(Holder.window, DestroyHolder, 0, 0), SRVC_OK);
    ASSERT_EQ(SrvcPostCall(
                  Holder.window,
                  [](UINT_PTR flag, UINT_PTR)
                      SRVC_CALL { reinterpret_cast<std::atomic<bool>*>(flag)->store(true); },
                  reinterpret_cast<UINT_PTR>(&destroyed), 0),
              SRVC_OK);
    open.store(true);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (vkbtest::WindowsOwnedBy(target.Id()) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(vkbtest::WindowsOwnedBy(target.Id()), 0);
    EXPECT_FALSE(destroyed.load()) << "a call queued behind the destruction never runs";
}

}  // namespace
