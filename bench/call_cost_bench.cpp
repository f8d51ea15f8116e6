// The processor cost of one marshalled call on each side, without any transfer between
// cores: one worker posts a batch of calls to its own context and then runs them from its
// loop. "post_ns" is the time per call of the posting (AuSrvcChangeContext: the context's
// lookup, a call record, the post), "run_ns" that of the loop (retrieval, dispatch, the
// window procedure, the record's recycling) up to the end of the last call. Their sum bounds
// what one producer and one worker on two cores can reach together: a ring between two
// cores moves a call for less than either side costs here, so a fraction of the ring's rate
// is reachable only where the ring itself is slowed by the cores' distance.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "bench/bench_support.h"

namespace vkbbench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kCalls = 8000;

// Made and read by the benchmark's thread between rounds, written by the worker during one.
struct alignas(64) OwnBatch {
    DWORD context = 0;
    uint64_t count = 0;
    Clock::time_point start;
    Clock::time_point posted;
    Clock::time_point ran;
    std::atomic<uint32_t> done{0};
    bool refused = false;
};

void SRVC_CALL HitOwnBatch(UINT_PTR record, UINT_PTR) {
    auto* batch = reinterpret_cast<OwnBatch*>(record);
    if (++batch->count == kCalls) {
        batch->ran = Clock::now();
        Raise(batch->done);
    }
}

// Runs on the worker: the whole batch goes to the worker's own queue, to be run once this
// call has returned to the loop.
void SRVC_CALL PostOwnBatch(UINT_PTR record, UINT_PTR) {
    auto* batch = reinterpret_cast<OwnBatch*>(record);
    batch->start = Clock::now();
    for (uint64_t call = 0; call < kCalls; ++call) {
        if (AuSrvcChangeContext(batch->context, HitOwnBatch, record, 0) != SRVC_OK) {
            batch->refused = true;
            Raise(batch->done);
            return;
        }
    }
    batch->posted = Clock::now();
}

void CallCostOneThread(benchmark::State& state) {
    OwnBatch batch;  // outlives the worker, which may still run calls of it while it ends
    LibraryWorker worker(OneToOneCpus().consumer);
    if (!worker.Ready()) {
        state.SkipWithError("the worker did not start");
        return;
    }
    batch.context = worker.Context();
    double postSeconds = 0;
    double runSeconds = 0;
    for (auto _ : state) {
        batch.count = 0;
        batch.done.store(0, std::memory_order_release);
        if (!worker.RunOn(PostOwnBatch, reinterpret_cast<UINT_PTR>(&batch), 0)) {
            state.SkipWithError("a call to the worker was refused");
            break;
        }
        WaitRaised(batch.done, "the last call of a batch");
        if (batch.refused) {
            state.SkipWithError("a post to the worker's own context was refused");
            break;
        }
        double post = std::chrono::duration<double>(batch.posted - batch.start).count();
        double run = std::chrono::duration<double>(batch.ran - batch.posted).count();
        postSeconds += post;
        runSeconds += run;
        state.SetIterationTime(post + run);
    }
    double calls = static_cast<double>(state.iterations() * kCalls);
    state.counters["post_ns"] = calls > 0 ? postSeconds * 1e9 / calls : 0;
    state.counters["run_ns"] = calls > 0 ? runSeconds * 1e9 / calls : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}

BENCHMARK(CallCostOneThread)->Name("call_cost_one_thread/vkbcore")->UseManualTime();

}  // namespace
}  // namespace vkbbench
