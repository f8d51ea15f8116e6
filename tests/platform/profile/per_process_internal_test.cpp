// The per-process instances of the profile stand-in across a fork: a child forked while
// another thread of the parent is still making the first instance gets one of its own at
// once instead of waiting for that thread, which it does not have; a child forked later gets
// a new instance that keeps the parent's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/profile/per_process.h"

namespace {

using namespace std::chrono_literals;

std::atomic<pid_t> SlowIn{0};  // the process whose first instance is slow to make
std::atomic<bool> Making{false};
std::atomic<bool> MayFinish{false};

struct SlowToMake {
    pid_t madeIn;
    SlowToMake* parent;

    explicit SlowToMake(SlowToMake* replaced) : madeIn(getpid()), parent(replaced) {
        if (replaced == nullptr && getpid() == SlowIn.load()) {
            Making = true;
            while (!MayFinish.load()) {
                std::this_thread::sleep_for(1ms);
            }
        }
    }
};

using Slow = vkbplatform::PerProcess<SlowToMake>;

// Forks a child that takes the instance and exits 0 when it was made in the child and
// replaces `parent`; the child's exit status, or -1 when it did not exit by itself.
int ChildStatus(const SlowToMake* parent) {
    pid_t child = fork();
    if (child == 0) {
        alarm(10);  // a child that waits for a thread it does not have ends here
        const SlowToMake& mine = Slow::Instance();
        _exit(mine.madeIn == getpid() && mine.parent == parent ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PerProcess, AChildForkedWhileTheFirstInstanceIsMadeGetsItsOwnAtOnce) {
    SlowIn = getpid();
    const SlowToMake* first = nullptr;
    std::thread maker([&first] { first = &Slow::Instance(); });
    while (!Making.load()) {
        std::this_thread::yield();
    }
    // The maker is inside the first constructor now, and stays there until told.
    EXPECT_EQ(ChildStatus(nullptr), 0) << "the child waited for the parent's maker";
    MayFinish = true;
    maker.join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->madeIn, getpid());
    EXPECT_EQ(&Slow::Instance(), first) << "one instance in the parent";

    EXPECT_EQ(ChildStatus(first), 0) << "a later child's instance replaces the parent's";
}

}  // namespace
