// Marshalled calls: batches of a trivial function posted to one consumer thread, timed until
// the consumer has run the whole batch; one producer (both threads pinned, see
// OneToOneCpus) and eight producers (placed by the scheduler).
//
// Peers: Asio's post to an io_context run by one thread, and the naive queue of
// naive_queue.h. Every peer runs the same function through the same CallBatch.
#include <benchmark/benchmark.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "bench/bench_support.h"
#include "bench/naive_queue.h"

namespace vkbbench {
namespace {

// Calls per batch, all producers together. Below the platform's limit of posted messages
// per queue, so that a batch never has to wait for room.
constexpr uint64_t kBatchCalls = 8000;
constexpr int kProducers = 8;

class LibraryPeer {
  public:
    explicit LibraryPeer(int cpu) : worker_(cpu) {}
    bool Ready() const { return worker_.Ready(); }
    bool Post(CallBatch* batch) {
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
    bool Post(CallBatch* batch) {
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
    bool Post(CallBatch* batch) {
        queue_.Push(HitBatch, reinterpret_cast<UINT_PTR>(batch), 0);
        return true;
    }

  private:
    NaiveCallQueue queue_;
    std::thread thread_;
};

template <class Peer>
void CallsOneToOne(benchmark::State& state) {
    CpuPair cpus = OneToOneCpus();
    CallBatch batch;  // outlives the peer, which may still run calls of it while it ends
    Peer peer(cpus.consumer);
    if (!peer.Ready()) {
        state.SkipWithError("the consumer did not start");
        return;
    }
    ScopedPin pin(cpus.producer);
    for (auto _ : state) {
        batch.Arm(kBatchCalls);
        for (uint64_t call = 0; call < kBatchCalls; ++call) {
            if (!peer.Post(&batch)) {
                batch.Abort();
                break;
            }
        }
        if (!batch.Wait()) {
            state.SkipWithError("a post was refused for good");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatchCalls));
}

template <class Peer>
void CallsEightToOne(benchmark::State& state) {
    CallBatch batch;
    Peer peer(-1);
    if (!peer.Ready()) {
        state.SkipWithError("the consumer did not start");
        return;
    }
    ProducerGroup producers(kProducers, [&](int) {
        for (uint64_t call = 0; call < kBatchCalls / kProducers; ++call) {
            if (!peer.Post(&batch)) {
                batch.Abort();
                return;
            }
        }
    });
    for (auto _ : state) {
        batch.Arm(kBatchCalls);
        producers.Run();
        if (!batch.Wait()) {
            state.SkipWithError("a post was refused for good");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatchCalls));
}

BENCHMARK_TEMPLATE(CallsOneToOne, LibraryPeer)->Name("calls_1to1/vkbcore")->UseRealTime();
BENCHMARK_TEMPLATE(CallsOneToOne, AsioPeer)->Name("calls_1to1/asio")->UseRealTime();
BENCHMARK_TEMPLATE(CallsOneToOne, NaivePeer)->Name("calls_1to1/naive_queue")->UseRealTime();
BENCHMARK_TEMPLATE(CallsEightToOne, LibraryPeer)->Name("calls_8to1/vkbcore")->UseRealTime();
BENCHMARK_TEMPLATE(CallsEightToOne, AsioPeer)->Name("calls_8to1/asio")->UseRealTime();
BENCHMARK_TEMPLATE(CallsEightToOne, NaivePeer)->Name("calls_8to1/naive_queue")->UseRealTime();

}  // namespace
}  // namespace vkbbench
