// Timer lateness: chains of one-shot 2 ms timers on an otherwise idle thread, each timer
// started by the previous one's callback on the timer thread; the lateness of an expiry is
// the time from its due time (start + elapse) to the moment its callback runs.
//
// The library's chains and a peer's are interleaved within one run, ten chunks of a hundred
// expiries each, the library first in every other chunk: the 99th percentile is made by the
// few expiries that a busy stretch of a shared machine delays, so two chains timed one after
// the other, seconds apart, meet different stretches, and their ratio swings from run to
// run; interleaved, both meet the same ones. The run reports the library's median and 99th
// percentile as mine_p50_us and mine_p99_us, the peer's as p50_us and p99_us.
//
// Peers: Asio's steady_timer on an io_context; Qt's single-shot QTimer (precise) in a
// QThread, with Qt's own event dispatcher and with the default one; and the floor that the
// kernel sets for any timer, with no event loop at all: a bare thread that sleeps to each due
// time on a timerfd, and one that sleeps on a condition variable's timed wait with its timer
// slack at 1 ns (the wait that the stand-in's loop makes).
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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/qt_worker.h"

namespace vkbbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kLatenessElapse = 2;  // ms
// A thousand expiries a side, so that the 99th percentile is the tenth-latest of a run, not
// one stray wake-up; in chunks short enough that a busy stretch falls on both sides.
constexpr int kChunks = 10;
constexpr size_t kChunkSamples = 100;

// The lateness samples of one chain, in microseconds; `finished` is raised when all are in,
// or when a timer could not be started (the chain then has fewer).
struct LatenessChain {
    explicit LatenessChain(size_t samples) : wanted(samples) { lateness.reserve(samples); }

    // True while more samples are wanted.
    bool Record() {
        lateness.push_back(std::chrono::duration<double, std::micro>(Clock::now() - due).count());
        if (lateness.size() < wanted) {
            return true;
        }
        Raise(finished);
        return false;
    }
    void Due() { due = Clock::now() + std::chrono::milliseconds(kLatenessElapse); }
    void Wait() { WaitRaised(finished, "the last expiry of a lateness chain"); }

    size_t wanted;
    std::vector<double> lateness;
    Clock::time_point due;
    std::atomic<uint32_t> finished{0};
};

void SRVC_CALL LibraryExpiry(UINT_PTR, UINT_PTR argument);

bool StartLibraryTimer(LatenessChain* chain) {
    UINT_PTR id = 0;
    chain->Due();
    return AuSrvcTimerStart(&id, kLatenessElapse, LibraryExpiry,
                            reinterpret_cast<UINT_PTR>(chain)) == SRVC_OK;
}

void SRVC_CALL LibraryExpiry(UINT_PTR, UINT_PTR argument) {
    auto* chain = reinterpret_cast<LatenessChain*>(argument);
    if (chain->Record() && !StartLibraryTimer(chain)) {
        Raise(chain->finished);
    }
}

void SRVC_CALL StartLibraryChain(UINT_PTR first, UINT_PTR) {
    auto* chain = reinterpret_cast<LatenessChain*>(first);
    if (!StartLibraryTimer(chain)) {
        Raise(chain->finished);
    }
}

// Each side: Ready() once its thread runs, and Chain(samples), the lateness of that many
// expiries in a row on its thread (fewer when a timer could not be started).
class LibraryLateness {
  public:
    bool Ready() const { return worker_.Ready(); }
    std::vector<double> Chain(size_t samples) {
        LatenessChain chain(samples);
        if (!worker_.RunOn(StartLibraryChain, reinterpret_cast<UINT_PTR>(&chain), 0)) {
            return {};
        }
        chain.Wait();
        return chain.lateness;
    }

  private:
    LibraryWorker worker_;
};

class AsioLateness {
  public:
    AsioLateness() : guard_(asio::make_work_guard(io_)), runner_([this] { io_.run(); }) {}
    ~AsioLateness() {
        guard_.reset();
        runner_.join();
    }
    bool Ready() const { return true; }
    std::vector<double> Chain(size_t samples) {
        LatenessChain chain(samples);
        asio::steady_timer timer(io_);
        std::function<void()> start;
        start = [&] {
            chain.Due();
            timer.expires_after(std::chrono::milliseconds(kLatenessElapse));
            timer.async_wait([&](const std::error_code&) {
                if (chain.Record()) {
                    start();
                }
            });
        };
        asio::post(io_, start);
        chain.Wait();
        return chain.lateness;
    }

  private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread runner_;
};

enum class BareSleep { kTimerfd, kFineCondition };

// Sleeps on a thread of its own to each due time, taken just before.
template <BareSleep kSleep>
class BareLateness {
  public:
    bool Ready() const { return true; }
    std::vector<double> Chain(size_t samples) {
        LatenessChain chain(samples);
        std::thread sleeper([&chain] { Sleep(chain); });
        sleeper.join();
        return chain.lateness;
    }

  private:
    static void Sleep(LatenessChain& chain) {
        if (kSleep == BareSleep::kFineCondition) {
            prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);  // this thread's own, for its life
        }
        const int timer = kSleep == BareSleep::kTimerfd ? timerfd_create(CLOCK_MONOTONIC, 0) : -1;
        if (kSleep == BareSleep::kTimerfd && timer < 0) {
            return;
        }
        std::mutex mutex;
        std::condition_variable never;
        do {
            chain.Due();
            if (kSleep == BareSleep::kTimerfd) {
                // steady_clock is CLOCK_MONOTONIC.
                auto since = chain.due.time_since_epoch();
                auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
                itimerspec due{};
                due.it_value.tv_sec = static_cast<time_t>(seconds.count());
                due.it_value.tv_nsec = static_cast<long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
                uint64_t expiries = 0;
                pollfd ready{timer, POLLIN, 0};
                if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &due, nullptr) != 0 ||
                    poll(&ready, 1, 1000) != 1 ||
                    read(timer, &expiries, sizeof expiries) != sizeof expiries) {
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
    }
};

template <QtDispatcher kDispatcher>
class QtLateness {
  public:
    QtLateness() : worker_(kDispatcher, -1) {}
    bool Ready() const { return worker_.Ready(); }
    std::vector<double> Chain(size_t samples) {
        LatenessChain chain(samples);
        std::unique_ptr<QTimer> timer;  // lives on the worker's thread
        worker_.RunBlocking([&] {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer.get(), &QTimer::timeout, [&] {
                if (chain.Record()) {
                    chain.Due();
                    timer->start(static_cast<int>(kLatenessElapse));
                }
            });
            chain.Due();
            timer->start(static_cast<int>(kLatenessElapse));
        });
        chain.Wait();
        worker_.RunBlocking([&] { timer.reset(); });
        return chain.lateness;
    }

  private:
    QtWorker worker_;
};

void ReportLateness(benchmark::State& state, const std::string& prefix,
                    std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double quantile) {
        return samples[std::min(samples.size() - 1,
                                static_cast<size_t>(quantile * samples.size()))];
    };
    state.counters[prefix + "p50_us"] = at(0.50);
    state.counters[prefix + "p99_us"] = at(0.99);
}

template <class Peer>
void TimerLatenessAgainst(benchmark::State& state) {
    LibraryLateness mine;
    Peer peer;
    if (!mine.Ready() || !peer.Ready()) {
        state.SkipWithError("a timer thread did not start");
        return;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    bool whole = true;
    for (auto _ : state) {
        for (int chunk = 0; chunk < kChunks && whole; ++chunk) {
            const bool oursFirst = chunk % 2 == 0;
            std::vector<double> first =
                oursFirst ? mine.Chain(kChunkSamples) : peer.Chain(kChunkSamples);
            std::vector<double> second =
                oursFirst ? peer.Chain(kChunkSamples) : mine.Chain(kChunkSamples);
            whole = first.size() == kChunkSamples && second.size() == kChunkSamples;
            std::vector<double>& toOurs = oursFirst ? first : second;
            std::vector<double>& toTheirs = oursFirst ? second : first;
            ours.insert(ours.end(), toOurs.begin(), toOurs.end());
            theirs.insert(theirs.end(), toTheirs.begin(), toTheirs.end());
        }
    }
    if (!whole) {
        state.SkipWithError("a timer did not start");
        return;
    }
    ReportLateness(state, "mine_", ours);
    ReportLateness(state, "", theirs);
}

BENCHMARK_TEMPLATE(TimerLatenessAgainst, AsioLateness)
    ->Name("timer_lateness/asio")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessAgainst, BareLateness<BareSleep::kTimerfd>)
    ->Name("timer_lateness/bare_timerfd")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessAgainst, BareLateness<BareSleep::kFineCondition>)
    ->Name("timer_lateness/bare_fine_wait")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessAgainst, QtLateness<QtDispatcher::kOwn>)
    ->Name("timer_lateness/qtimer")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_TEMPLATE(TimerLatenessAgainst, QtLateness<QtDispatcher::kGlib>)
    ->Name("timer_lateness/qtimer_glib")
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace vkbbench
