// The floor of a profile read that must see another process's completed write at once. The
// notifications that tell a read whether anything it watches has changed are queued in the
// kernel, so such a read makes one system call however little else it does; these measures
// time that call alone, in the process of the reads of profile_bench.cpp (the kernel counts
// a descriptor's uses only while the process has other threads, so both pay alike):
//   - watch_check: the call a read of an unchanged file makes (ready_now.h), in the
//     measure's own frame; watch_check_2_frames_down and _4_frames_down: the same call made
//     two and four calls down, as a read makes it two calls down (the export and the begin
//     of its read scope): the kernel's return-stack mitigations cost every function running
//     at the call a mispredicted return;
//   - the other calls that tell just as surely, at once, whether an empty notification queue
//     holds anything, each in the measure's frame but through the C library's wrapper:
//       epoll_wait: the watch check's call;
//       fionread: the count of bytes queued (ioctl FIONREAD on the queue);
//       read_too_short: a read into one byte, which fails at once, with EAGAIN while the
//         queue is empty and EINVAL while it holds a notification (taking none);
//       poll, ppoll: the queue polled for input without waiting;
//   - system_call: the bare entry into and return from the kernel (a call number it does not
//     have), the cheapest system call there is.
// A read's time less watch_check_2_frames_down is what it spends in user space; so is, but
// for the begin of its scope, read_in_scope (profile_bench.cpp).
#include <benchmark/benchmark.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/profile/ready_now.h"

namespace vkbbench {
namespace {

// An empty notification queue with one watch, and an epoll set of it alone.
class EmptyQueue {
  public:
    EmptyQueue() {
        queue_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ready_ = epoll_create1(EPOLL_CLOEXEC);
        struct epoll_event event = {};
        event.events = EPOLLIN;
        ok_ = queue_ >= 0 && ready_ >= 0 && epoll_ctl(ready_, EPOLL_CTL_ADD, queue_, &event) == 0 &&
              inotify_add_watch(queue_, "/", IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB) >= 0;
    }
    ~EmptyQueue() {
        for (int fd : {ready_, queue_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    EmptyQueue(const EmptyQueue&) = delete;
    EmptyQueue& operator=(const EmptyQueue&) = delete;

    bool Ok() const { return ok_; }
    int Queue() const { return queue_; }
    int Ready() const { return ready_; }

  private:
    int queue_ = -1;
    int ready_ = -1;
    bool ok_ = false;
};

// Times check(queue) on an empty queue, which must answer "empty" every time.
template <typename Check>
void TimeCheck(benchmark::State& state, Check check) {
    EmptyQueue queue;
    if (!queue.Ok()) {
        state.SkipWithError("no notification queue");
        return;
    }
    for (auto _ : state) {
        if (!check(queue)) {
            state.SkipWithError("the check found the empty queue holding something");
            break;
        }
    }
}

// The call as a read makes it (ready_now.h), in the measure's own frame.
void ProfileReadWatchCheck(benchmark::State& state) {
    TimeCheck(state, [](const EmptyQueue& queue) {
        struct epoll_event event;
        return vkbplatform::ReadyNow(queue.Ready(), &event) == 0;
    });
}

// The same call made `frames` calls down.
template <int frames>
[[gnu::noinline]] bool CheckFramesDown(int ready) {
    if constexpr (frames == 0) {
        struct epoll_event event;
        return vkbplatform::ReadyNow(ready, &event) == 0;
    } else {
        const bool empty = CheckFramesDown<frames - 1>(ready);
        benchmark::ClobberMemory();  // a call that cannot become a jump
        return empty;
    }
}

template <int frames>
void ProfileReadWatchCheckFramesDown(benchmark::State& state) {
    TimeCheck(state,
              [](const EmptyQueue& queue) { return CheckFramesDown<frames - 1>(queue.Ready()); });
}

void ProfileFloorEpollWait(benchmark::State& state) {
    TimeCheck(state, [](const EmptyQueue& queue) {
        struct epoll_event event;
#ifdef SYS_epoll_wait
        return syscall(SYS_epoll_wait, queue.Ready(), &event, 1, 0) == 0;
#else
        // Systems without the plain call (arm64) have only the one with a signal mask.
        return syscall(SYS_epoll_pwait, queue.Ready(), &event, 1, 0, nullptr, _NSIG / 8) == 0;
#endif
    });
}

void ProfileFloorFionread(benchmark::State& state) {
    TimeCheck(state, [](const EmptyQueue& queue) {
        int queued = -1;
        return syscall(SYS_ioctl, queue.Queue(), FIONREAD, &queued) == 0 && queued == 0;
    });
}

void ProfileFloorReadTooShort(benchmark::State& state) {
    TimeCheck(state, [](const EmptyQueue& queue) {
        char byte;
        return syscall(SYS_read, queue.Queue(), &byte, 1) < 0 && errno == EAGAIN;
    });
}

void ProfileFloorPoll(benchmark::State& state) {
    TimeCheck(state, [](const EmptyQueue& queue) {
        struct pollfd polled = {queue.Queue(), POLLIN, 0};
#ifdef SYS_poll
        return syscall(SYS_poll, &polled, 1, 0) == 0;
#else
        struct timespec now = {0, 0};
        return syscall(SYS_ppoll, &polled, 1, &now, nullptr, _NSIG / 8) == 0;
#endif
    });
}

void ProfileFloorPpoll(benchmark::State& state) {
    TimeCheck(state, [](const EmptyQueue& queue) {
        struct pollfd polled = {queue.Queue(), POLLIN, 0};
        struct timespec now = {0, 0};
        return syscall(SYS_ppoll, &polled, 1, &now, nullptr, _NSIG / 8) == 0;
    });
}

void ProfileReadSystemCall(benchmark::State& state) {
    constexpr long kNoSuchCall = -1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(syscall(kNoSuchCall));
    }
}

BENCHMARK(ProfileReadWatchCheck)->Name("profile_read_floor/watch_check")->UseRealTime();
BENCHMARK(ProfileReadWatchCheckFramesDown<2>)
    ->Name("profile_read_floor/watch_check_2_frames_down")
    ->UseRealTime();
BENCHMARK(ProfileReadWatchCheckFramesDown<4>)
    ->Name("profile_read_floor/watch_check_4_frames_down")
    ->UseRealTime();
BENCHMARK(ProfileFloorEpollWait)->Name("profile_read_floor/epoll_wait")->UseRealTime();
BENCHMARK(ProfileFloorFionread)->Name("profile_read_floor/fionread")->UseRealTime();
BENCHMARK(ProfileFloorReadTooShort)->Name("profile_read_floor/read_too_short")->UseRealTime();
BENCHMARK(ProfileFloorPoll)->Name("profile_read_floor/poll")->UseRealTime();
BENCHMARK(ProfileFloorPpoll)->Name("profile_read_floor/ppoll")->UseRealTime();
BENCHMARK(ProfileReadSystemCall)->Name("profile_read_floor/system_call")->UseRealTime();

}  // namespace
}  // namespace vkbbench
