// A bounded wait for what another thread or process makes true, for tests whose thread has no
// messages to dispatch meanwhile (a thread that has them waits with PumpUntil,
// support/message_loop.h).
#pragma once

#include <chrono>
#include <thread>

namespace vkbtest {

// Sleeps a millisecond at a time until done() or the timeout; done()'s last answer.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vkbtest
