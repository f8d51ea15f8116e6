// ReadyNow: whether an epoll set has a ready descriptor, asked without waiting; the one
// system call of a profile read of an unchanged file (ProfileWatch::Current).
//
// The call is made with the system-call instruction in the caller's own frame, on purpose.
// With the kernel's return-stack mitigations on (as on this machine), the processor's
// return-address predictions are lost across a system call, so every function that was
// already running when it was made mispredicts its return afterwards: each frame between
// the call and the caller's caller (a C library wrapper, a helper) adds about 10 ns to a
// call of 150 ns (bench/profile_floor_bench.cpp times it in its own frame, and two and four
// frames down).
// It is not the C library's epoll_wait either: that is a cancellation point, and a profile
// read is none.
#pragma once

#include <signal.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vkbplatform {

// 0 when no descriptor of the set is ready, 1 when one is (written to *event), negative when
// the call failed. Never blocks.
__attribute__((always_inline)) inline long ReadyNow(int epoll, struct epoll_event* event) {
#if defined(__x86_64__)
    long result;
    register long timeout asm("r10") = 0;
    asm volatile("syscall"
                 : "=a"(result)
                 : "0"(static_cast<long>(SYS_epoll_wait)), "D"(static_cast<long>(epoll)),
                   "S"(event), "d"(1L), "r"(timeout)
                 : "rcx", "r11", "memory");
    return result;
#elif defined(SYS_epoll_wait)
    return syscall(SYS_epoll_wait, epoll, event, 1, 0);
#else
    // Systems without the plain call (arm64) have only the one with a signal mask.
    return syscall(SYS_epoll_pwait, epoll, event, 1, 0, nullptr, _NSIG / 8);
#endif
}

}  // namespace vkbplatform
