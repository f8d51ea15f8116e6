// Timers: starting and stopping 100,000 timers on one thread, against Asio's steady_timer on
// an io_context and Qt's single-shot QTimer (precise) in a QThread, with Qt's own event
// dispatcher and with the default one (their lateness: timer_lateness_bench.cpp).
//
// Every timer is started (far in the future), then every one is stopped, in the order of
// starting. Asio's figure includes what its cancellation needs to finish: the aborted
// handlers run by poll(), and the timer objects' destruction. Qt's timers are QTimer objects
// made before the timing (a QTimer is made once and started many times), so that only
// start() and stop() are timed, on the timers' own thread.
#include <benchmark/benchmark.h>

#include <QTimer>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/qt_worker.h"

namespace vkbbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTimers = 100000;
constexpr DWORD kFarElapse = 600000;  // ms; never reached during a run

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

template <QtDispatcher kDispatcher>
void TimerStartStopQt(benchmark::State& state) {
    QtWorker worker(kDispatcher, -1);
    if (!worker.Ready()) {
        state.SkipWithError("the timers' thread did not start");
        return;
    }
    // Made, used and destroyed on the worker's thread, as QTimer requires.
    std::vector<std::unique_ptr<QTimer>> timers;
    worker.RunBlocking([&] {
        for (size_t n = 0; n < kTimers; ++n) {
            timers.push_back(std::make_unique<QTimer>());
            timers.back()->setSingleShot(true);
            timers.back()->setTimerType(Qt::PreciseTimer);
        }
    });
    bool allActive = true;
    for (auto _ : state) {
        double seconds = 0;
        worker.RunBlocking([&] {
            auto start = Clock::now();
            for (auto& timer : timers) {
                timer->start(static_cast<int>(kFarElapse));
            }
            allActive = allActive && timers.back()->isActive();
            for (auto& timer : timers) {
                timer->stop();
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
        state.SetIterationTime(seconds);
    }
    worker.RunBlocking([&] { timers.clear(); });
    if (!allActive) {
        state.SkipWithError("a timer did not start");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTimers));
}

BENCHMARK(TimerStartStopLibrary)->Name("timer_start_stop/vkbcore")->UseRealTime();
BENCHMARK(TimerStartStopAsio)->Name("timer_start_stop/asio")->UseRealTime();
BENCHMARK_TEMPLATE(TimerStartStopQt, QtDispatcher::kOwn)
    ->Name("timer_start_stop/qtimer")
    ->UseManualTime();
BENCHMARK_TEMPLATE(TimerStartStopQt, QtDispatcher::kGlib)
    ->Name("timer_start_stop/qtimer_glib")
    ->UseManualTime();

}  // namespace
}  // namespace vkbbench
