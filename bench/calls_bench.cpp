// Marshalled calls: batches of a trivial function posted to one consumer thread, timed until
// the consumer has run the whole batch; one producer (both threads pinned, see
// OneToOneCpus), and N producers placed by the scheduler: eight for every peer, and 2, 4, 8
// and every core but the consumer's for the library, the naive queue and moodycamel, the
// curve of the cost as producers grow.
//
// Peers: Asio's post to an io_context run by one thread; the naive queue of naive_queue.h;
// moodycamel's BlockingConcurrentQueue used plainly (enqueue without tokens, one
// wait_dequeue per call); Qt's QCoreApplication::postEvent of an event and
// QMetaObject::invokeMethod of a queued functor to an object in a QThread, each with Qt's
// own event dispatcher and with the default (GLib) one; and the ceiling, bare single-producer
// rings (spsc_ring.h) with a spinning consumer: one ring for one producer, one ring per
// producer polled in turn for eight; for one producer also the same ring with a locked
// instruction per push, the ceiling of a queue that gives each post a ticket of one shared
// counter, and both again as rings whose consumer reads only the slots (no index line going
// back and forth). Every peer runs the same function through the same CallBatch.
#include <benchmark/benchmark.h>
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/naive_queue.h"
#include "bench/placement.h"
#include "bench/qt_worker.h"
#include "bench/spsc_ring.h"

namespace vkbbench {
namespace {

// Calls per batch, all producers together. Below the platform's limit of posted messages
// per queue, so that a batch never has to wait for room.
constexpr uint64_t kBatchCalls = 8000;
constexpr int kProducers = 8;

// Each peer: made with the consumer's core (-1: unpinned); Post(batch, producer) is called
// by producer number `producer` (0 to kProducers - 1), each producer from one thread, and
// returns false only when the call was refused for good.
class LibraryPeer {
  public:
    explicit LibraryPeer(int cpu) : worker_(cpu) {}
    bool Ready() const { return worker_.Ready(); }
    bool Post(CallBatch* batch, int) {
        auto record = reinterpret_cast<UINT_PTR>(batch);
        return PostUntilAccepted([&] { return worker_.Post(HitBatch, record, 0) == SRVC_OK; });
    }

  private:
    LibraryWorker worker_;
};

class AsioPeer {
  public:
    explicit AsioPeer(int cpu)
        : guard_(asio::make_work_guard(io_)), thread_([this, cpu] {
              PinThisThread(cpu);
              io_.run();
          }) {}
    ~AsioPeer() {
        guard_.reset();
        thread_.join();
    }
    bool Ready() const { return true; }
    bool Post(CallBatch* batch, int) {
        asio::post(io_, [batch] { batch->Hit(); });
        return true;
    }

  private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

class NaivePeer {
  public:
    explicit NaivePeer(int cpu)
        : thread_([this, cpu] {
              PinThisThread(cpu);
              queue_.Run();
          }) {}
    ~NaivePeer() {
        queue_.Stop();
        thread_.join();
    }
    bool Ready() const { return true; }
    bool Post(CallBatch* batch, int) {
        queue_.Push(HitBatch, reinterpret_cast<UINT_PTR>(batch), 0);
        return true;
    }

  private:
    NaiveCallQueue queue_;
    std::thread thread_;
};

class MoodycamelPeer {
  public:
    explicit MoodycamelPeer(int cpu)
        : thread_([this, cpu] {
              PinThisThread(cpu);
              Consume();
          }) {}
    ~MoodycamelPeer() {
        // A call without a function ends the consumer; every batch is complete by now, so
        // nothing is queued behind it.
        queue_.enqueue(Call{nullptr, 0});
        thread_.join();
    }
    bool Ready() const { return true; }
    bool Post(CallBatch* batch, int) {
        return queue_.enqueue(Call{HitBatch, reinterpret_cast<UINT_PTR>(batch)});
    }

  private:
    struct Call {
        SrvcCallProc function;
        UINT_PTR first;
    };
    void Consume() {
        Call call{};
        while (true) {
            queue_.wait_dequeue(call);
            if (call.function == nullptr) {
                return;
            }
            call.function(call.first, 0);
        }
    }
    moodycamel::BlockingConcurrentQueue<Call> queue_;
    std::thread thread_;
};

template <QtDispatcher kDispatcher>
class QtPostEventPeer {
  public:
    explicit QtPostEventPeer(int cpu) : worker_(kDispatcher, cpu) {}
    bool Ready() const { return worker_.Ready(); }
    bool Post(CallBatch* batch, int) {
        // Qt owns the event from here and deletes it once delivered.
        QCoreApplication::postEvent(
            worker_.Receiver(), new QtCallEvent(HitBatch, reinterpret_cast<UINT_PTR>(batch), 0));
        return true;
    }

  private:
    QtWorker worker_;
};

template <QtDispatcher kDispatcher>
class QtInvokePeer {
  public:
    explicit QtInvokePeer(int cpu) : worker_(kDispatcher, cpu) {}
    bool Ready() const { return worker_.Ready(); }
    bool Post(CallBatch* batch, int) {
        return QMetaObject::invokeMethod(
            worker_.Receiver(), [batch] { HitBatch(reinterpret_cast<UINT_PTR>(batch), 0); },
            Qt::QueuedConnection);
    }

  private:
    QtWorker worker_;
};

// Room for a whole batch in each ring, so that a producer never finds its ring full: the
// ceiling is the ring's transfer, not its waits.
constexpr size_t kRingSlots = 8192;
static_assert(kRingSlots >= kBatchCalls);

template <int kRings, class Ring = SpscRing<kRingSlots>>
class RingPeer {
  public:
    explicit RingPeer(int cpu)
        : rings_(std::make_unique<Ring[]>(kRings)), thread_([this, cpu] {
              PinThisThread(cpu);
              Consume();
          }) {}
    ~RingPeer() {
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
    bool Ready() const { return true; }
    bool Post(CallBatch* batch, int producer) {
        Ring& ring = rings_[producer % kRings];
        auto record = reinterpret_cast<UINT_PTR>(batch);
        return PostUntilAccepted([&] { return ring.TryPush(HitBatch, record, 0); });
    }

  private:
    void Consume() {
        while (!stop_.load(std::memory_order_relaxed)) {
            size_t ran = 0;
            for (int ring = 0; ring < kRings; ++ring) {
                ran += rings_[ring].Drain();
            }
            if (ran == 0) {
                vkbplatform::CpuRelax();
            }
        }
    }
    std::unique_ptr<Ring[]> rings_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <class Peer>
void CallsOneToOne(benchmark::State& state) {
    NotePlacement(state);
    CpuPair cpus = OneToOneCpus();
    CallBatch batch;  // outlives the peer, which may still run calls of it while it ends
    Peer peer(cpus.consumer);
    if (!peer.Ready()) {
        state.SkipWithError("the consumer did not start");
        return;
    }
    ScopedPin pin(cpus.producer);
    std::chrono::duration<double> posting{0};
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        batch.Arm(kBatchCalls);
        auto begin = std::chrono::steady_clock::now();
        for (uint64_t call = 0; call < kBatchCalls; ++call) {
            if (!peer.Post(&batch, 0)) {
                batch.Abort();
                break;
            }
        }
        posting += std::chrono::steady_clock::now() - begin;
        if (!batch.Wait()) {
            state.SkipWithError("a post was refused for good");
            break;
        }
    }
    // The share of the time that the producer spent posting: near 1, the producer sets the
    // pace; well below, the consumer does.
    std::chrono::duration<double> total = std::chrono::steady_clock::now() - start;
    state.counters["posting_share"] = total.count() > 0 ? posting / total : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatchCalls));
}

// `producers` threads (placed by the scheduler) share a batch out among them; the batch is
// the largest multiple of their number within kBatchCalls.
template <class Peer>
void CallsManyToOne(benchmark::State& state, int producers) {
    const uint64_t perProducer = kBatchCalls / static_cast<uint64_t>(producers);
    const uint64_t batchCalls = perProducer * static_cast<uint64_t>(producers);
    CallBatch batch;
    Peer peer(-1);
    if (!peer.Ready()) {
        state.SkipWithError("the consumer did not start");
        return;
    }
    ProducerGroup group(producers, [&](int producer) {
        for (uint64_t call = 0; call < perProducer; ++call) {
            if (!peer.Post(&batch, producer)) {
                batch.Abort();
                return;
            }
        }
    });
    for (auto _ : state) {
        batch.Arm(batchCalls);
        group.Run();
        if (!batch.Wait()) {
            state.SkipWithError("a post was refused for good");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batchCalls));
}

// The producer counts of the curve beside 1 (calls_1to1) and kProducers: 2, 4, and every
// core of the machine but the consumer's.
std::vector<int> CurveProducerCounts() {
    std::vector<int> counts = {2, 4, kProducers};
    const int allButOne = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    if (std::find(counts.begin(), counts.end(), allButOne) == counts.end() && allButOne > 1) {
        counts.push_back(allButOne);
    }
    return counts;
}

// calls_1to1/<name> and calls_<N>to1/<name>: N = kProducers for every peer, and every count
// of the curve for the peers the curve compares (`curve`).
template <class Peer>
void RegisterCallsPeer(const std::string& name, bool curve) {
    benchmark::RegisterBenchmark(("calls_1to1/" + name).c_str(), CallsOneToOne<Peer>)
        ->UseRealTime();
    const std::vector<int> counts = curve ? CurveProducerCounts() : std::vector<int>{kProducers};
    for (int producers : counts) {
        benchmark::RegisterBenchmark(
            ("calls_" + std::to_string(producers) + "to1/" + name).c_str(),
            [producers](benchmark::State& state) { CallsManyToOne<Peer>(state, producers); })
            ->UseRealTime();
    }
}

using QtPostEventOwn = QtPostEventPeer<QtDispatcher::kOwn>;
using QtPostEventGlib = QtPostEventPeer<QtDispatcher::kGlib>;
using QtInvokeOwn = QtInvokePeer<QtDispatcher::kOwn>;
using QtInvokeGlib = QtInvokePeer<QtDispatcher::kGlib>;

template <int kRings>
void RingCallsManyToOne(benchmark::State& state) {
    CallsManyToOne<RingPeer<kRings>>(state, kRings);
}

const bool kCallsRegistered = [] {
    RegisterCallsPeer<LibraryPeer>("vkbcore", true);
    RegisterCallsPeer<NaivePeer>("naive_queue", true);
    RegisterCallsPeer<MoodycamelPeer>("moodycamel", true);
    RegisterCallsPeer<AsioPeer>("asio", false);
    RegisterCallsPeer<QtPostEventOwn>("qt_post_event", false);
    RegisterCallsPeer<QtPostEventGlib>("qt_post_event_glib", false);
    RegisterCallsPeer<QtInvokeOwn>("qt_invoke_queued", false);
    RegisterCallsPeer<QtInvokeGlib>("qt_invoke_queued_glib", false);
    return true;
}();

BENCHMARK_TEMPLATE(CallsOneToOne, RingPeer<1>)->Name("calls_1to1/spsc_ceiling")->UseRealTime();
BENCHMARK_TEMPLATE(CallsOneToOne, RingPeer<1, SpscRing<kRingSlots, true>>)
    ->Name("calls_1to1/spsc_locked_ceiling")
    ->UseRealTime();
BENCHMARK_TEMPLATE(CallsOneToOne, RingPeer<1, SlotRing<kRingSlots>>)
    ->Name("calls_1to1/spsc_slot_ceiling")
    ->UseRealTime();
BENCHMARK_TEMPLATE(CallsOneToOne, RingPeer<1, SlotRing<kRingSlots, true>>)
    ->Name("calls_1to1/spsc_slot_locked_ceiling")
    ->UseRealTime();
BENCHMARK_TEMPLATE(RingCallsManyToOne, kProducers)->Name("calls_8to1/spsc_ceiling")->UseRealTime();

}  // namespace
}  // namespace vkbbench
