// The placement of the one-to-one measures: the round trip of one cache line between the
// two pinned cores (OneToOneCpus, CacheLineRoundTrip), which sets what every one-to-one
// figure can reach. scripts/bench.sh prints it with each run; each one-to-one measure also
// records it for each of its repetitions (NotePlacement).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/placement.h"

namespace vkbbench {
namespace {

constexpr int kRoundTrips = 1000;

void PlacementRoundTrip(benchmark::State& state) {
    CpuPair cpus = OneToOneCpus();
    for (auto _ : state) {
        double nanoseconds = CacheLineRoundTrip(cpus.producer, cpus.consumer, kRoundTrips);
        state.SetIterationTime(nanoseconds * kRoundTrips * 1e-9);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRoundTrips));
}

BENCHMARK(PlacementRoundTrip)->Name("placement/cache_line_round_trip")->UseManualTime();

}  // namespace
}  // namespace vkbbench
