// The stand-in's Sleep goes on sleeping after a signal interrupts it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vkbplatform.h"

namespace {

// Interrupts a thread inside Sleep(200) with SIGUSR1 and checks that it still sleeps the full 200
// ms. Ignore has to be a real handler, since SIG_IGN would discard the signal and interrupt
// nothing.
void Ignore(int) {}

TEST(Sleep, ASignalDoesNotCutItShort) {
    struct sigaction action = {};
    action.sa_handler = Ignore;  // no SA_RESTART: the signal interrupts the sleep
    struct sigaction previous;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<bool> done{false};
    std::chrono::steady_clock::duration slept{};
    std::thread sleeper([&] {
        auto start = std::chrono::steady_clock::now();
        Sleep(200);
        slept = std::chrono::steady_clock::now() - start;
        done = true;
    });
    pthread_t target = sleeper.native_handle();
    for (int round = 0; round < 5 && !done; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            pthread_kill(target, SIGUSR1);
        }
    }
    // After the join, slept can be read without a race, and no signal is still to be sent when the
    // previous handler returns.
    sleeper.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(200));
}

}  // namespace
