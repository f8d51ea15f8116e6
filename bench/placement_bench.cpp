// The placement of the one-to-one measures: the round trip of one cache line between the
// two pinned cores (OneToOneCpus), each side waiting for the other's write before it
// writes back. On a virtual machine the host decides where the two cores really are, and
// this round trip (about 110 ns between near cores here, about 480 ns between far ones)
// sets what every one-to-one figure can reach; scripts/bench.sh prints it with each run.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/bench_support.h"

namespace vkbbench {
namespace {

constexpr int kRoundTrips = 1000;

void CacheLineRoundTrip(benchmark::State& state) {
    CpuPair cpus = OneToOneCpus();
    // An odd value is the caller's write, which the answerer answers with the next even
    // one; kStop ends the answerer. Neither side pauses while it spins: the round trip is
    // the line's, nothing more.
    constexpr uint64_t kStop = ~uint64_t{0};
    alignas(64) std::atomic<uint64_t> line{0};
    std::thread answerer([&] {
        PinThisThread(cpus.consumer);
        while (true) {
            uint64_t value = line.load(std::memory_order_acquire);
            if (value == kStop) {
                return;
            }
            if ((value & 1) != 0) {
                line.store(value + 1, std::memory_order_release);
            }
        }
    });
    ScopedPin pin(cpus.producer);
    uint64_t value = 0;
    for (auto _ : state) {
        for (int trip = 0; trip < kRoundTrips; ++trip) {
            line.store(++value, std::memory_order_release);
            while (line.load(std::memory_order_acquire) != value + 1) {
            }
            ++value;
        }
    }
    line.store(kStop, std::memory_order_release);
    answerer.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRoundTrips));
}

BENCHMARK(CacheLineRoundTrip)->Name("placement/cache_line_round_trip")->UseRealTime();

}  // namespace
}  // namespace vkbbench
