// Brief spinning before a sleep: a wait that will end within microseconds (an answer from a
// busy thread, the next post to a loop that has just run one) costs less spun than slept,
// since a sleep pays the kernel's wake-up on both sides. Bounded, with the processor's pause
// instruction between looks, so that an idle thread does not burn a processor.
#pragma once

#include <chrono>
#include <thread>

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

// How long a wait spins before it sleeps.
constexpr std::chrono::microseconds kSpinBeforeSleep{4};

// Spins until done() holds or `limit` has passed; done()'s last answer.
template <class Done>
bool SpinBriefly(Done done, std::chrono::nanoseconds limit = kSpinBeforeSleep) {
    auto start = std::chrono::steady_clock::now();
    for (unsigned looks = 1;; ++looks) {
        if (done()) {
            return true;
        }
        CpuRelax();
        if (looks % 64 == 0 && std::chrono::steady_clock::now() - start > limit) {
            return done();
        }
    }
}
