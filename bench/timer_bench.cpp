// Timers: starting and stopping 100,000 timers on one thread, and the lateness of expiries
// on an otherwise idle thread, against Asio's steady_timer on an io_context.
//
// Start and stop: every timer is started (far in the future), then every one is stopped, in
// the order of starting. Asio's figure includes what its cancellation needs to finish: the
// aborted handlers run by poll(), and the timer objects' destruction.
//
// Lateness: a chain of one-shot timers, each started by the previous one's callback on the
// timer thread; the lateness of an expiry is the time from its due time (start + elapse) to
// the moment its callback runs. Median and 99th percentile of each repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <optional>
#include <vector>

#include "bench/bench_support.h"

namespace vkbbench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kTimers = 100000;
constexpr DWORD kFarElapse = 600000;  // ms; never reached during a run
constexpr DWORD kLatenessElapse = 2;  // ms
constexpr size_t kLatenessSamples = 500;

void SRVC_CALL NeverCalled(UINT_PTR, UINT_PTR) {}

void TimerStartStopLibrary(benchmark::State& state) {
    std::vector<UINT_PTR> ids(kTimers);
    for (auto _ : state) {
        for (size_t n = 0; n < kTimers; ++n) {
            if (AuSrvcTimerStart(&ids[n], kFarElapse, NeverCalled, n) != SRVC_OK) {
                state.SkipWithError("a timer did not start");
                return;
            }
        }
        for (size_t n = 0; n < kTimers; ++n) {
            AuSrvcTimerStop(ids[n]);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTimers));
}

void TimerStartStopAsio(benchmark::State& state) {
    asio::io_context io;
    std::vector<asio::steady_timer> timers;
    timers.reserve(kTimers);
    size_t aborted = 0;
    for (auto _ : state) {
        for (size_t n = 0; n < kTimers; ++n) {
            timers.emplace_back(io, std::chrono::milliseconds(kFarElapse));
            timers.back().async_wait([&aborted](const std::error_code&) { ++aborted; });
        }
        for (auto& timer : timers) {
            timer.cancel();
        }
        io.restart();
        io.poll();
        timers.clear();
    }
    benchmark::DoNotOptimize(aborted);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTimers));
}

// Lateness samples of one chain, in microseconds; `finished` is released when all are in.
struct LatenessChain {
    std::vector<double> lateness;
    Clock::time_point due;
    std::atomic<uint32_t> finished{0};

    LatenessChain() { lateness.reserve(kLatenessSamples); }
    // True while more samples are wanted.
    bool Record() {
        lateness.push_back(std::chrono::duration<double, std::micro>(Clock::now() - due).count());
        if (lateness.size() < kLatenessSamples) {
            return true;
        }
        finished.store(1, std::memory_order_release);
        finished.notify_one();
        return false;
    }
    void Wait() {
        while (finished.load(std::memory_order_acquire) == 0) {
            finished.wait(0, std::memory_order_acquire);
        }
    }
};

void ReportLateness(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double quantile) {
        return samples[std::min(samples.size() - 1,
                                static_cast<size_t>(quantile * samples.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

void SRVC_CALL LibraryExpiry(UINT_PTR, UINT_PTR argument);

bool StartLibraryTimer(LatenessChain* chain) {
    UINT_PTR id = 0;
    chain->due = Clock::now() + std::chrono::milliseconds(kLatenessElapse);
    return AuSrvcTimerStart(&id, kLatenessElapse, LibraryExpiry,
                            reinterpret_cast<UINT_PTR>(chain)) == SRVC_OK;
}

void SRVC_CALL LibraryExpiry(UINT_PTR, UINT_PTR argument) {
    auto* chain = reinterpret_cast<LatenessChain*>(argument);
    if (chain->Record() && !StartLibraryTimer(chain)) {
        // Ends the chain early; the report then shows fewer samples' worth of time.
        chain->finished.store(1, std::memory_order_release);
        chain->finished.notify_one();
    }
}

void SRVC_CALL StartLibraryChain(UINT_PTR first, UINT_PTR) {
    auto* chain = reinterpret_cast<LatenessChain*>(first);
    if (!StartLibraryTimer(chain)) {
        chain->finished.store(1, std::memory_order_release);
        chain->finished.notify_one();
    }
}

void TimerLatenessLibrary(benchmark::State& state) {
    LibraryWorker worker;
    if (!worker.Ready()) {
        state.SkipWithError("the worker did not start");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        LatenessChain chain;
        worker.RunOn(StartLibraryChain, reinterpret_cast<UINT_PTR>(&chain), 0);
        chain.Wait();
        samples = chain.lateness;
    }
    if (samples.size() < kLatenessSamples) {
        state.SkipWithError("a timer did not start");
        return;
    }
    ReportLateness(state, samples);
}

void TimerLatenessAsio(benchmark::State& state) {
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::thread runner([&io] { io.run(); });
    std::vector<double> samples;
    for (auto _ : state) {
        LatenessChain chain;
        asio::steady_timer timer(io);
        std::function<void()> start;
        start = [&] {
            chain.due = Clock::now() + std::chrono::milliseconds(kLatenessElapse);
            timer.expires_after(std::chrono::milliseconds(kLatenessElapse));
            timer.async_wait([&](const std::error_code&) {
                if (chain.Record()) {
                    start();
                }
            });
        };
        asio::post(io, start);
        chain.Wait();
        samples = chain.lateness;
    }
    guard.reset();
    runner.join();
    ReportLateness(state, samples);
}

BENCHMARK(TimerStartStopLibrary)->Name("timer_start_stop/vkbcore")->UseRealTime();
BENCHMARK(TimerStartStopAsio)->Name("timer_start_stop/asio")->UseRealTime();
BENCHMARK(TimerLatenessLibrary)->Name("timer_lateness/vkbcore")->UseRealTime()->Iterations(1);
BENCHMARK(TimerLatenessAsio)->Name("timer_lateness/asio")->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vkbbench
