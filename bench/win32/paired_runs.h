// Paired runs on Windows, as bench/pairs.h makes them on Linux: each comparison is our run
// and the bare platform call's, back to back on the same threads in one repetition, each for
// the same time, the order alternated; every repetition measures the placement of the two
// cores first. Writes the records bench/report.py reads (one JSON object a line, on
// standard output): our run and the peer's, each with its time per operation in ns.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/line_round_trip.h"
#include "bench/one_to_one_cpus.h"
#include "bench/pair_schedule.h"
#include "vkbplatform.h"  // the platform's own header, winsock2.h before windows.h

namespace vkbbench {

using Clock = std::chrono::steady_clock;

// How long a measure waits for the other thread before it gives the run up: far beyond any
// batch here, so that only a lost post or a wake-up that never comes reaches it.
constexpr DWORD kGiveUpAfterMs = 30000;

[[noreturn]] inline void GiveUp(const char* awaited) {
    std::fprintf(stderr, "vkbbench_win32: gave up after %lu ms waiting for %s\n",
                 static_cast<unsigned long>(kGiveUpAfterMs), awaited);
    std::fflush(nullptr);
    std::_Exit(3);
}

// Pins the calling thread to one core (nothing for -1).
inline void PinThisThread(int cpu) {
    if (cpu >= 0 && cpu < 32) {
        SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu);
    }
}

// The placement of the pair's cores: the caller is pinned to `from` (and left there: it is
// the pair's producer), the round trip's other side to `to`.
inline double CacheLineRoundTrip(int from, int to, int trips) {
    PinThisThread(from);
    return LineRoundTrip([to] { PinThisThread(to); }, trips);
}

// One side of a comparison: `batch` runs a batch of operations and returns how many it ran
// (0 when it failed, which ends the run); the side runs batches until `duration` has passed.
struct Side {
    std::string name;
    std::function<int()> batch;
};

struct Comparison {
    Side mine;
    Side theirs;
};

// Nanoseconds per operation of `side` over at least `duration`, after one batch unmeasured.
inline double TimePerOperation(const Side& side, std::chrono::nanoseconds duration) {
    if (side.batch() == 0) {
        return -1;
    }
    long long operations = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    while (elapsed < duration) {
        int ran = side.batch();
        if (ran == 0) {
            return -1;
        }
        operations += ran;
        elapsed = Clock::now() - start;
    }
    return std::chrono::duration<double, std::nano>(elapsed).count() /
           static_cast<double>(operations);
}

struct RunFigures {
    double nanoseconds = -1;     // per operation; negative when a batch failed
    double lineRoundTripNs = 0;  // the placement just before the run
};

inline RunFigures RunSide(const Side& side, std::chrono::nanoseconds duration, CpuPair cpus) {
    RunFigures figures;
    figures.lineRoundTripNs = CacheLineRoundTrip(cpus.producer, cpus.consumer, 2000);
    figures.nanoseconds = TimePerOperation(side, duration);
    return figures;
}

inline std::string RunRecord(const std::string& name, const RunFigures& figures) {
    char record[256];
    if (figures.nanoseconds < 0) {
        std::snprintf(record, sizeof(record), "{\"name\":\"%s\",\"error\":\"a batch failed\"}",
                      name.c_str());
    } else {
        std::snprintf(record, sizeof(record),
                      "{\"name\":\"%s\",\"real_ns\":%.3f,\"line_round_trip_ns\":%.1f}",
                      name.c_str(), figures.nanoseconds, figures.lineRoundTripNs);
    }
    return record;
}

// Runs every comparison once per repetition, in an order shuffled anew each time; true when
// every run succeeded. Each run notes the placement it found (the pair's two runs may find
// different ones: the host moves the cores now and then).
inline bool RunPairs(const std::vector<Comparison>& comparisons, int repetitions,
                     std::chrono::nanoseconds duration, CpuPair cpus) {
    bool allRan = true;
    ForEachPairInOrder(
        comparisons.size(), repetitions,
        [&](int repetition) {
            std::fprintf(stderr, "vkbbench_win32: repetition %d of %d\n", repetition + 1,
                         repetitions);
            return CacheLineRoundTrip(cpus.producer, cpus.consumer, 2000);
        },
        [&](int repetition, double placement, size_t index, bool mineFirst) {
            const Comparison& comparison = comparisons[index];
            const RunFigures first =
                RunSide(mineFirst ? comparison.mine : comparison.theirs, duration, cpus);
            const RunFigures second =
                RunSide(mineFirst ? comparison.theirs : comparison.mine, duration, cpus);
            allRan = allRan && first.nanoseconds >= 0 && second.nanoseconds >= 0;
            std::printf(
                "{\"repetition\":%d,\"line_round_trip_ns\":%.1f,\"mine_first\":%s,\"mine\":%s,"
                "\"theirs\":%s}\n",
                repetition, placement, mineFirst ? "true" : "false",
                RunRecord(comparison.mine.name, mineFirst ? first : second).c_str(),
                RunRecord(comparison.theirs.name, mineFirst ? second : first).c_str());
            std::fflush(stdout);
        });
    return allRan;
}

}  // namespace vkbbench
