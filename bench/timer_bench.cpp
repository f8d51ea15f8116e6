// Timers: starting and stopping 100,000 timers on one thread, and the lateness of expiries
// on an otherwise idle thread, against Asio's steady_timer on an io_context and Qt's
// single-shot QTimer (precise) in a QThread, with Qt's own event dispatcher and with the
// default one.
//
// Start and stop: every timer is started (far in the future), then every one is stopped, in
// the order of starting. Asio's figure includes what its cancellation needs to finish: the
// aborted handlers run by poll(), and the timer objects' destruction. Qt's timers are
// QTimer objects made before the timing (a QTimer is made once and started many times), so
// that only start() and stop() are timed, on the timers' own thread.
//
// Lateness: a chain of one-shot timers, each started by the previous one's callback on the
// timer thread; the lateness of an expiry is the time from its due time (start + elapse) to
// the moment its callback runs. Median and 99th percentile of each repetition. Beside them,
// the floor that the kernel sets for any timer, with no event loop at all: a bare thread
// that sleeps to each due time on a timerfd, and one that sleeps on a condition variable's
// timed wait with its timer slack at 1 ns (the wait that the stand-in's loop makes).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bench/bench_support.h"
#include "bench/qt_worker.h"

namespace vkbbench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kTimers = 100000;
constexpr DWORD kFarElapse = 600000;  // ms; never reached during a run
constexpr DWORD kLatenessElapse = 2;  // ms
// Enough that the 99th percentile is the tenth-latest expiry of a repetition, not one stray
// wake-up on a loaded machine.
constexpr size_t kLatenessSamples = 1000;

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
        Raise(finished);
        return false;
    }
    void Wait() { WaitRaised(finished, "the last expiry of a lateness chain"); }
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
        Raise(chain->finished);
    }
}

void SRVC_CALL StartLibraryChain(UINT_PTR first, UINT_PTR) {
    auto* chain = reinterpret_cast<LatenessChain*>(first);
    if (!StartLibraryTimer(chain)) {
        Raise(chain->finished);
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
        if (!worker.RunOn(StartLibraryChain, reinterpret_cast<UINT_PTR>(&chain), 0)) {
            state.SkipWithError("a call to the worker was refused");
            return;
        }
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

enum class BareSleep { kTimerfd, kFineCondition };

// One chain of 2 ms sleeps on a thread of its own, each to a due time taken just before.
template <BareSleep kSleep>
void TimerLatenessBare(benchmark::State& state) {
    std::vector<double> samples;
    bool failed = false;
    for (auto _ : state) {
        LatenessChain chain;
        std::thread sleeper([&] {
            int timer = kSleep == BareSleep::kTimerfd ? timerfd_create(CLOCK_MONOTONIC, 0) : -1;
            if (kSleep == BareSleep::kFineCondition) {
                prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);  // this thread's own, for its life
            } else if (timer < 0) {
                failed = true;
                return;
            }
            std::mutex mutex;
            std::condition_variable never;
            do {
                chain.due = Clock::now() + std::chrono::milliseconds(kLatenessElapse);
                if (kSleep == BareSleep::kTimerfd) {
                    // steady_clock is CLOCK_MONOTONIC.
                    auto since = chain.due.time_since_epoch();
                    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
                    itimerspec due{};
                    due.it_value.tv_sec = static_cast<time_t>(seconds.count());
                    due.it_value.tv_nsec = static_cast<long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds)
                            .count());
                    uint64_t expiries = 0;
                    pollfd ready{timer, POLLIN, 0};
                    if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &due, nullptr) != 0 ||
                        poll(&ready, 1, 1000) != 1 ||
                        read(timer, &expiries, sizeof expiries) != sizeof expiries) {
                        failed = true;
                        break;
                    }
                } else {
                    std::unique_lock<std::mutex> hold(mutex);
                    while (Clock::now() < chain.due) {
                        never.wait_until(hold, chain.due);
                    }
                }
            } while (chain.Record());
            if (timer >= 0) {
                close(timer);
            }
        });
        sleeper.join();
        samples = chain.lateness;
    }
    if (failed) {
        state.SkipWithError("the timerfd did not work");
        return;
    }
    ReportLateness(state, samples);
}

template <QtDispatcher kDispatcher>
void TimerLatenessQt(benchmark::State& state) {
    QtWorker worker(kDispatcher, -1);
    if (!worker.Ready()) {
        state.SkipWithError("the timers' thread did not start");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        LatenessChain chain;
        std::unique_ptr<QTimer> timer;  // lives on the worker's thread
        worker.RunBlocking([&] {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer.get(), &QTimer::timeout, [&] {
                if (chain.Record()) {
                    chain.due = Clock::now() + std::chrono::milliseconds(kLatenessElapse);
                    timer->start(static_cast<int>(kLatenessElapse));
                }
            });
            chain.due = Clock::now() + std::chrono::milliseconds(kLatenessElapse);
            timer->start(static_cast<int>(kLatenessElapse));
        });
        chain.Wait();
        worker.RunBlocking([&] { timer.reset(); });
        samples = chain.lateness;
    }
    ReportLateness(state, samples);
}

BENCHMARK(TimerStartStopLibrary)->Name("timer_start_stop/vkbcore")->UseRealTime();
BENCHMARK(TimerStartStopAsio)->Name("timer_start_stop/asio")->UseRealTime();
BENCHMARK_TEMPLATE(TimerStartStopQt, QtDispatcher::kOwn)
    ->Name("timer_start_stop/qtimer")
    ->UseManualTime();
BENCHMARK_TEMPLATE(TimerStartStopQt, QtDispatcher::kGlib)
    ->Name("timer_start_stop/qtimer_glib")
    ->UseManualTime();
BENCHMARK(TimerLatenessLibrary)->Name("timer_lateness/vkbcore")->UseRealTime()->Iterations(1);
BENCHMARK(TimerLatenessAsio)->Name("timer_lateness/asio")->UseRealTime()->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessBare, BareSleep::kTimerfd)
    ->Name("timer_lateness/bare_timerfd")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessBare, BareSleep::kFineCondition)
    ->Name("timer_lateness/bare_fine_wait")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessQt, QtDispatcher::kOwn)
    ->Name("timer_lateness/qtimer")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessQt, QtDispatcher::kGlib)
    ->Name("timer_lateness/qtimer_glib")
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace vkbbench
