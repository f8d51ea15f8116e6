// Critical sections made by the library: a second thread waits while one holds it, the
// holder may enter again, and a null handle is ignored.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vkbcore.h"

namespace {

using namespace std::chrono_literals;

// Waits at most `limit` for the flag to be set.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(CriticalSections, CreateHandsTheSectionToTheVariable) {
    LPCRITICAL_SECTION section = nullptr;
    EXPECT_EQ(AuSrvcCSCreate(&section), &section);
    ASSERT_NE(section, nullptr);
    AuSrvcCSEnter(section);
    AuSrvcCSLeave(section);
    AuSrvcCSDelete(section);

    EXPECT_EQ(AuSrvcCSCreate(nullptr), nullptr);
    // A null handle is ignored by all three.
    AuSrvcCSEnter(nullptr);
    AuSrvcCSLeave(nullptr);
    AuSrvcCSDelete(nullptr);
}

TEST(CriticalSections, ASecondThreadWaitsUntilTheHolderHasLeftAsOftenAsItEntered) {
    LPCRITICAL_SECTION section = nullptr;
    ASSERT_NE(AuSrvcCSCreate(&section), nullptr);
    AuSrvcCSEnter(section);
    AuSrvcCSEnter(section);  // the holder may enter again

    std::atomic<bool> started{false};
    std::atomic<bool> entered{false};
    std::thread other([&] {
        started = true;
        AuSrvcCSEnter(section);
        entered = true;
        AuSrvcCSLeave(section);
    });
    ASSERT_TRUE(WaitFor(started, 5000ms));
    EXPECT_FALSE(WaitFor(entered, 100ms)) << "entered while another thread held it";
    AuSrvcCSLeave(section);
    EXPECT_FALSE(WaitFor(entered, 50ms)) << "entered while the holder was still in once";
    AuSrvcCSLeave(section);
    if (!WaitFor(entered, 5000ms)) {
        // Stuck for good: leave the thread and its section behind rather than hang here.
        other.detach();
        FAIL() << "still waiting after the holder left";
    }
    other.join();
    AuSrvcCSDelete(section);
}

}  // namespace
