// ReadyNow, the system call of the profile watch's check made in the caller's frame: it
// answers as the kernel's epoll_wait with no timeout does, for an empty set, a ready one and
// a descriptor that cannot be asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/profile/ready_now.h"
#include "support/temp_dir.h"

namespace {

using vkbplatform::ReadyNow;

TEST(ReadyNow, AnswersAsTheKernelDoesWithoutWaiting) {
    TempDir dir;
    const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int ready = epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(queue, 0);
    ASSERT_GE(ready, 0);
    ASSERT_GE(inotify_add_watch(queue, dir.Path().c_str(), IN_CREATE), 0);
    struct epoll_event registered = {};
    registered.events = EPOLLIN;
    registered.data.u64 = 0x0123456789ABCDEFull;
    ASSERT_EQ(epoll_ctl(ready, EPOLL_CTL_ADD, queue, &registered), 0);

    // Nothing queued: 0 at once, twice (the call neither waits nor changes the set).
    struct epoll_event event = {};
    EXPECT_EQ(ReadyNow(ready, &event), 0);
    EXPECT_EQ(ReadyNow(ready, &event), 0);

    // A notification queued by this thread's own call: ready at the next ask, the event
    // written whole; it stays ready until the queue is read.
    const int made = open(dir.Join("made").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    close(made);
    for (int ask = 0; ask < 2; ++ask) {
        event = {};
        EXPECT_EQ(ReadyNow(ready, &event), 1);
        EXPECT_EQ(event.events, static_cast<uint32_t>(EPOLLIN));
        EXPECT_EQ(event.data.u64, registered.data.u64);
    }

    // A descriptor that is no epoll set, and one that is closed: a failure, never 0 (which
    // the watch would take for "nothing changed") nor 1.
    EXPECT_LT(ReadyNow(queue, &event), 0);
    close(ready);
    EXPECT_LT(ReadyNow(ready, &event), 0);
    close(queue);
}

}  // namespace
