/*
 * Measures how long a cache line takes to travel between two cores and back, and attaches that
 * figure to a benchmark's counters.
 */
#include "bench/placement.h"

#include "bench/bench_support.h"
#include "bench/line_round_trip.h"

namespace vkbbench {

double CacheLineRoundTrip(int from, int to, int trips) {
    ScopedPin pin(from);
    return LineRoundTrip([to] { PinThisThread(to); }, trips);
}

void NotePlacement(benchmark::State& state) {
    CpuPair cpus = OneToOneCpus();
    state.counters["line_round_trip_ns"] = CacheLineRoundTrip(cpus.producer, cpus.consumer, 2000);
}

}  // namespace vkbbench
