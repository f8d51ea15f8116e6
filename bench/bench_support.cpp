// The benchmarks' shared pieces (bench_support.h): where their threads run, how they wait
// for one another, the batch of calls the marshalling measures count, and the library's
// worker as those measures use it. These are the harness, not the measured code: each piece
// costs the library and its peers alike, and its threads sleep for one another only where a
// round begins or ends (SleepWhileEquals, the one wait of them all), never between the calls
// of a round.
#include "bench/bench_support.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/messages/spin_wait.h"

namespace vkbbench {

namespace {

// Pins the calling thread to `cpu` alone; false when the system refused.
bool PinTo(int cpu) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    return pthread_setaffinity_np(pthread_self(), sizeof(only), &only) == 0;
}

}  // namespace

ScopedPin::ScopedPin(int cpu) {
    if (cpu >= 0 && sched_getaffinity(0, sizeof(previous_), &previous_) == 0) {
        pinned_ = PinTo(cpu);
    }
}

ScopedPin::~ScopedPin() {
    if (pinned_) {
        pthread_setaffinity_np(pthread_self(), sizeof(previous_), &previous_);
    }
}

void PinThisThread(int cpu) {
    if (cpu >= 0) {
        PinTo(cpu);
    }
}

void GiveUp(const char* awaited) {
    std::fprintf(stderr,
                 "vkbbench: gave up after %lld s waiting for %s: a post was lost or its wake-up "
                 "never came\n",
                 static_cast<long long>(kGiveUpAfter.count()), awaited);
    std::fflush(nullptr);
    // Ends the process without running destructors, which could block joining a stuck thread;
    // buffered output is therefore flushed first.
    std::_Exit(3);
}

namespace {

// The word as the kernel's futex calls take it.
uint32_t* FutexWord(std::atomic<uint32_t>& word) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return reinterpret_cast<uint32_t*>(&word);
}

}  // namespace

bool SleepWhileEquals(std::atomic<uint32_t>& word, uint32_t value,
                      std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) {
        return false;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    // The kernel sleeps only while the word still holds the value, so a change made before
    // this call is never slept through.
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0);
    return true;
}

void WakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t WaitRaised(std::atomic<uint32_t>& flag, const char* awaited) {
    auto raised = [&flag](uint32_t& value) {
        value = flag.load(std::memory_order_acquire);
        return value != 0 && value != kFlagSleeper;
    };
    uint32_t value = 0;
    // A few looks before sleeping, for a raise that is on its way.
    for (int look = 0; look < 16; ++look) {
        if (raised(value)) {
            return value;
        }
        if (look < 12) {
            vkbplatform::CpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (!raised(value)) {
        // Marks the flag before sleeping on it, so that the raise that replaces the mark
        // knows to wake.
        if (value == 0 &&
            !flag.compare_exchange_strong(value, kFlagSleeper, std::memory_order_acquire)) {
            continue;
        }
        if (!SleepWhileEquals(flag, kFlagSleeper, deadline)) {
            GiveUp(awaited);
        }
    }
    return value;
}

void SRVC_CALL HitBatch(UINT_PTR first, UINT_PTR) {
    reinterpret_cast<CallBatch*>(first)->Hit();
}

ProducerGroup::ProducerGroup(int producers, std::function<void(int)> work)
    : work_(std::move(work)) {
    for (int index = 0; index < producers; ++index) {
        threads_.emplace_back([this, index] {
            uint32_t seen = 0;
            while (true) {
                const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
                while (round_.load(std::memory_order_acquire) == seen) {
                    if (!SleepWhileEquals(round_, seen, deadline)) {
                        GiveUp("the next round of a producer group");
                    }
                }
                seen = round_.load(std::memory_order_acquire);
                if (stop_.load(std::memory_order_acquire)) {
                    return;
                }
                work_(index);
            }
        });
    }
}

ProducerGroup::~ProducerGroup() {
    stop_.store(true, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_acq_rel);
    WakeAll(round_);
    for (auto& thread : threads_) {
        thread.join();
    }
}

void ProducerGroup::Run() {
    round_.fetch_add(1, std::memory_order_acq_rel);
    WakeAll(round_);
}

namespace {

LRESULT SRVC_CALL LeaveToDefault(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void SRVC_CALL PinWorker(UINT_PTR cpu, UINT_PTR) {
    PinThisThread(static_cast<int>(cpu));
}

}  // namespace

LibraryWorker::LibraryWorker(int cpu, SrvcMessageHandler handler) {
    DWORD context = 0;
    HWND window = nullptr;
    if (AuSrvcThreadCreate(&context, &window, handler != nullptr ? handler : LeaveToDefault) !=
        SRVC_OK) {
        return;
    }
    context_ = context;
    window_ = window;
    if (cpu >= 0 && !RunOn(PinWorker, static_cast<UINT_PTR>(cpu), 0)) {
        AuSrvcThreadDestroy(context_);
        // With the context back at 0, Ready() is false and the destructor does not destroy it a
        // second time.
        context_ = 0;
        window_ = nullptr;
    }
}

LibraryWorker::~LibraryWorker() {
    if (context_ != 0) {
        AuSrvcThreadDestroy(context_);
    }
}

SrvcResult LibraryWorker::Post(SrvcCallProc function, UINT_PTR first, UINT_PTR second) const {
    return AuSrvcChangeContext(context_, function, first, second);
}

namespace {

// A call run on a worker by RunOn, and the flag its caller waits on.
struct AwaitedCall {
    SrvcCallProc function;
    UINT_PTR first;
    UINT_PTR second;
    std::atomic<uint32_t> ran{0};
};

void SRVC_CALL RunAwaited(UINT_PTR record, UINT_PTR) {
    auto* call = reinterpret_cast<AwaitedCall*>(record);
    call->function(call->first, call->second);
    // Raised last: once the caller sees it, RunOn returns and the record on its stack is gone.
    Raise(call->ran);
}

}  // namespace

bool LibraryWorker::RunOn(SrvcCallProc function, UINT_PTR first, UINT_PTR second) const {
    AwaitedCall call{function, first, second};
    auto record = reinterpret_cast<UINT_PTR>(&call);
    if (!PostUntilAccepted([&] { return Post(RunAwaited, record, 0) == SRVC_OK; })) {
        // The record was never queued, so it can go out of scope here.
        return false;
    }
    WaitRaised(call.ran, "a call run on a library worker");
    return true;
}

SrvcResult LibraryWorker::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return AuSrvcSendMessage(context_, message, wParam, lParam);
}

}  // namespace vkbbench
