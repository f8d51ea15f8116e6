// Cross-thread sends: one message sent to a worker's context and answered by its handler,
// against a condition-variable ping-pong between two threads (two wake-ups per round trip,
// the floor of any blocking hand-off), and Qt's blocking queued call
// (QMetaObject::invokeMethod with Qt::BlockingQueuedConnection) of a functor that returns an
// answer, to an object in a QThread with Qt's own dispatcher and with the default one.
// Every pair of threads is pinned (OneToOneCpus).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/bench_support.h"
#include "bench/placement.h"
#include "bench/qt_worker.h"

namespace vkbbench {
namespace {

LRESULT SRVC_CALL AnswerMessage(HWND, UINT, WPARAM, LPARAM) {
    return 1;
}

void SendRoundTripLibrary(benchmark::State& state) {
    NotePlacement(state);
    CpuPair cpus = OneToOneCpus();
    LibraryWorker worker(cpus.consumer, AnswerMessage);
    if (!worker.Ready()) {
        state.SkipWithError("the worker did not start");
        return;
    }
    ScopedPin pin(cpus.producer);
    for (auto _ : state) {
        if (worker.Send(WM_USER, 0, 0) != SRVC_OK) {
            state.SkipWithError("the send failed");
            break;
        }
    }
}

// The caller hands the turn over and waits for it to come back; the answerer waits for the
// turn and hands it back at once.
class PingPong {
  public:
    explicit PingPong(int cpu) : answerer_([this, cpu] { Answer(cpu); }) {}
    ~PingPong() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            turn_ = Turn::kStop;
        }
        request_.notify_one();
        answerer_.join();
    }

    void RoundTrip() {
        std::unique_lock<std::mutex> hold(mutex_);
        turn_ = Turn::kAnswerer;
        hold.unlock();
        request_.notify_one();
        hold.lock();
        reply_.wait(hold, [this] { return turn_ == Turn::kCaller; });
    }

  private:
    enum class Turn { kCaller, kAnswerer, kStop };

    void Answer(int cpu) {
        PinThisThread(cpu);
        std::unique_lock<std::mutex> hold(mutex_);
        while (true) {
            request_.wait(hold, [this] { return turn_ != Turn::kCaller; });
            if (turn_ == Turn::kStop) {
                return;
            }
            turn_ = Turn::kCaller;
            hold.unlock();
            reply_.notify_one();
            hold.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable request_;
    std::condition_variable reply_;
    Turn turn_ = Turn::kCaller;
    std::thread answerer_;
};

void SendRoundTripPingPong(benchmark::State& state) {
    NotePlacement(state);
    CpuPair cpus = OneToOneCpus();
    PingPong pair(cpus.consumer);
    ScopedPin pin(cpus.producer);
    for (auto _ : state) {
        pair.RoundTrip();
    }
}

template <QtDispatcher kDispatcher>
void SendRoundTripQt(benchmark::State& state) {
    NotePlacement(state);
    CpuPair cpus = OneToOneCpus();
    QtWorker worker(kDispatcher, cpus.consumer);
    if (!worker.Ready()) {
        state.SkipWithError("the worker did not start");
        return;
    }
    ScopedPin pin(cpus.producer);
    for (auto _ : state) {
        int answer = 0;
        if (!QMetaObject::invokeMethod(
                worker.Receiver(), [] { return 1; }, Qt::BlockingQueuedConnection, &answer) ||
            answer != 1) {
            state.SkipWithError("the blocking call failed");
            break;
        }
    }
}

BENCHMARK(SendRoundTripLibrary)->Name("send_round_trip/vkbcore")->UseRealTime();
BENCHMARK(SendRoundTripPingPong)->Name("send_round_trip/condvar_ping_pong")->UseRealTime();
BENCHMARK_TEMPLATE(SendRoundTripQt, QtDispatcher::kOwn)
    ->Name("send_round_trip/qt_blocking_call")
    ->UseRealTime();
BENCHMARK_TEMPLATE(SendRoundTripQt, QtDispatcher::kGlib)
    ->Name("send_round_trip/qt_blocking_call_glib")
    ->UseRealTime();

}  // namespace
}  // namespace vkbbench
