// Brief spinning before a sleep: a wait that will end within microseconds (an answer from a
// busy thread, the next post to a loop that has just run one) costs less spun than slept,
// since a sleep pays the kernel's wake-up on both sides. Bounded, with the processor's pause
// instruction between looks, so that an idle thread does not burn a processor.
#pragma once

#include <chrono>
#include <thread>

namespace vkbplatform {

// Tells the processor that the thread is spinning (fewer speculative loads, the sibling
// hyper-thread runs).
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::this_thread::yield();
#endif
}

// How long a wait spins before it sleeps. A round trip of a send between two busy threads
// takes 0.7 us (cores near each other) to 1.6 us (far) here, but a spin of 4 us let one side
// fall asleep often enough that most round trips paid a wake-up (12-23 us a send, against
// 2.7-3.3 us with 8 us); a wake-up costs some 35 us on this kind of host.
constexpr std::chrono::microseconds kSpinBeforeSleep{8};

// Spins until done() holds or `limit` has passed; done()'s last answer. The clock is read
// only once the first look has failed: a busy loop calls this after every message, and most
// of the time the next one is there already.
template <class Done>
bool SpinBriefly(Done done, std::chrono::nanoseconds limit = kSpinBeforeSleep) {
    if (done()) {
        return true;
    }
    auto start = std::chrono::steady_clock::now();
    for (unsigned looks = 1;; ++looks) {
        CpuRelax();
        if (done()) {
            return true;
        }
        if (looks % 64 == 0 && std::chrono::steady_clock::now() - start > limit) {
            return false;
        }
    }
}

}  // namespace vkbplatform
