// Paired runs: each comparison of the benchmarks is a pair of runs, ours and a peer's, made
// back to back on the same cores within one repetition, each for the same short time
// (Google Benchmark's minimum time), the order of the two alternated from one repetition to
// the next. A ratio taken within a pair compares two figures of the same placement and the
// same stretch of a shared machine; the median over repetitions of such ratios holds from
// run to run where a ratio of two medians, each from other repetitions, does not.
#pragma once

namespace vkbbench {

// Runs the pairs that `plan` names, one pair a line: our run's name, then the peer's (names
// as the benchmarks register them; lines starting with '#' are ignored). A line with one
// name is a run made alone, once per repetition: a measure reported on its own, or one that
// times both sides itself (the lateness runs, which interleave them). Every repetition
// first measures the placement of the one-to-one cores, then runs every line once, in an
// order shuffled anew for each repetition. Writes one JSON object a line to `out`: the
// repetition, its placement, and which run went first and both runs' figures (or the one
// run's). 0 when every run ran; a run that failed is written with its error, and the result
// is then 1.
int RunPairs(const char* plan, const char* out, int repetitions);

}  // namespace vkbbench
