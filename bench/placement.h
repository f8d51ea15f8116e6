// Where the one-to-one measures run: the round trip of a cache line between two cores.
#pragma once

#include <benchmark/benchmark.h>

namespace vkbbench {

// The placement of two cores: nanoseconds per round trip of one cache line between the
// calling thread, pinned to `from` for the measure, and a thread made for it on `to`, each
// side spinning until the other's write arrives, over `trips` round trips. On a virtual
// machine the host decides where the two cores really are (here about 110 ns between near
// ones, about 480 ns between far ones), and moves them now and then.
double CacheLineRoundTrip(int from, int to, int trips);

// Records the placement of the one-to-one cores (OneToOneCpus) in the counter
// "line_round_trip_ns" of the measure, so that each repetition shows the placement it had.
// Called before the measure's own threads exist, so that none of them competes for the
// cores.
void NotePlacement(benchmark::State& state);

}  // namespace vkbbench
