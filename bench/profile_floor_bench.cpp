// The floor of a profile read that must see another process's completed write at once. The
// notifications that tell a read whether anything it watches has changed are queued in the
// kernel, so such a read makes one system call however little else it does; these measures
// time that call alone, in this process (whose other threads make the kernel count a
// descriptor's uses, as it does for the reads), beside the reads of profile_bench.cpp:
//   - watch_check: the very call of a read of an unchanged file, asking an epoll set of an
//     empty notification queue, without waiting, whether it holds anything;
//   - system_call: the bare entry into and return from the kernel (a call number it does not
//     have), the cheapest system call there is.
// A read's time less the watch check's is what it spends in user space.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vkbbench {
namespace {

void ProfileReadWatchCheck(benchmark::State& state) {
    const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int ready = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event event = {};
    event.events = EPOLLIN;
    if (queue < 0 || ready < 0 || epoll_ctl(ready, EPOLL_CTL_ADD, queue, &event) != 0 ||
        inotify_add_watch(queue, "/", IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB) < 0) {
        state.SkipWithError("no notification queue");
    } else {
        for (auto _ : state) {
#ifdef SYS_epoll_wait
            benchmark::DoNotOptimize(syscall(SYS_epoll_wait, ready, &event, 1, 0));
#else
            // Systems without the plain call (arm64) have only the one with a signal mask.
            benchmark::DoNotOptimize(
                syscall(SYS_epoll_pwait, ready, &event, 1, 0, nullptr, _NSIG / 8));
#endif
        }
    }
    for (int fd : {ready, queue}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ProfileReadSystemCall(benchmark::State& state) {
    constexpr long kNoSuchCall = -1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(syscall(kNoSuchCall));
    }
}

BENCHMARK(ProfileReadWatchCheck)->Name("profile_read_floor/watch_check")->UseRealTime();
BENCHMARK(ProfileReadSystemCall)->Name("profile_read_floor/system_call")->UseRealTime();

}  // namespace
}  // namespace vkbbench
