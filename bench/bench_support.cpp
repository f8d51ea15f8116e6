#include "bench/bench_support.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vkbbench {

CpuPair OneToOneCpus() {
    static const CpuPair cpus = [] {
        CpuPair pair;
        const char* chosen = std::getenv("VKB_BENCH_CPUS");
        if (chosen != nullptr) {
            if (std::strcmp(chosen, "none") != 0 &&
                std::sscanf(chosen, "%d,%d", &pair.producer, &pair.consumer) != 2) {
                pair = CpuPair{};
            }
            return pair;
        }
        if (std::thread::hardware_concurrency() >= 4) {
            pair = CpuPair{2, 3};
        }
        return pair;
    }();
    return cpus;
}

ScopedPin::ScopedPin(int cpu) {
    if (cpu < 0 || sched_getaffinity(0, sizeof(previous_), &previous_) != 0) {
        return;
    }
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    pinned_ = pthread_setaffinity_np(pthread_self(), sizeof(only), &only) == 0;
}

ScopedPin::~ScopedPin() {
    if (pinned_) {
        pthread_setaffinity_np(pthread_self(), sizeof(previous_), &previous_);
    }
}

void PinThisThread(int cpu) {
    if (cpu < 0) {
        return;
    }
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    pthread_setaffinity_np(pthread_self(), sizeof(only), &only);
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
                round_.wait(seen, std::memory_order_acquire);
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
    round_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void ProducerGroup::Run() {
    round_.fetch_add(1, std::memory_order_acq_rel);
    round_.notify_all();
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
    if (cpu >= 0) {
        RunOn(PinWorker, static_cast<UINT_PTR>(cpu), 0);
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
    Raise(call->ran);
}

}  // namespace

void LibraryWorker::RunOn(SrvcCallProc function, UINT_PTR first, UINT_PTR second) const {
    AwaitedCall call{function, first, second};
    auto record = reinterpret_cast<UINT_PTR>(&call);
    if (!PostUntilAccepted([&] { return Post(RunAwaited, record, 0) == SRVC_OK; })) {
        return;
    }
    WaitRaised(call.ran);
}

SrvcResult LibraryWorker::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return AuSrvcSendMessage(context_, message, wParam, lParam);
}

}  // namespace vkbbench
