// Waiting for a child process (forked or spawned by a test) a bounded time.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace vkbtest {

// Reaps child, waiting at most until deadline; its wait status goes to status. A child still
// running at the deadline is killed and reaped, and the answer is false.
inline bool ReapChildBy(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vkbtest
