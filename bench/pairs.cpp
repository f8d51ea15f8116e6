/*
 * Reads a plan of benchmark names, runs them inside this process through Google Benchmark, and
 * writes one JSON object per plan line and repetition. RunPairs drives the work: ReadPlan supplies
 * the pairs, ForEachPairInOrder picks their order, and RunOnce turns each name into a JSON object
 * and a success flag. A failed run is written as an error object and the remaining runs still go
 * on, so the failure shows in the return value only at the end.
 */
#include "bench/pairs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/pair_schedule.h"
#include "bench/placement.h"

namespace vkbbench {
namespace {

// Two runs to compare, or one run to report alone (theirs empty).
struct Pair {
    std::string mine;
    std::string theirs;
};

std::vector<Pair> ReadPlan(const char* plan) {
    std::vector<Pair> pairs;
    std::ifstream in(plan);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Pair pair;
        // The '#' counts only in the first column; a line of nothing but spaces yields no word and
        // is skipped too.
        if (line.empty() || line[0] == '#' || !(words >> pair.mine)) {
            continue;
        }
        // With one word on the line this extraction fails and leaves theirs empty, which RunPairs
        // takes as a run to make alone.
        words >> pair.theirs;
        pairs.push_back(pair);
    }
    return pairs;
}

// The one run of a benchmark, as the reporter hands it over.
class OneRun : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregate rows such as mean or median are dropped, so RunOnce counts measured runs
            // only.
            if (run.run_type == Run::RT_Iteration) {
                runs_.push_back(run);
            }
        }
    }
    const std::vector<Run>& Runs() const { return runs_; }

  private:
    std::vector<Run> runs_;
};

// A filter that matches `name` and nothing else.
std::string Exactly(const std::string& name) {
    // The filter is a regular expression that may match anywhere in a name: without the anchors,
    // "queue/1" would also run "queue/10".
    std::string pattern = "^";
    for (char c : name) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // A newline in an error message would otherwise split the object over two lines of the
            // output.
            quoted += ' ';
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The reported time is in the benchmark's own unit, so 2.5 with kMicrosecond becomes 2500.
double Nanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value;
        case benchmark::kMicrosecond:
            return value * 1e3;
        case benchmark::kMillisecond:
            return value * 1e6;
        case benchmark::kSecond:
            return value * 1e9;
    }
    return value;
}

// Runs `name` once; its figures as a JSON object, and whether it ran without error.
std::pair<std::string, bool> RunOnce(const std::string& name) {
    OneRun reporter;
    size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter, Exactly(name));
    std::ostringstream json;
    json << "{\"name\":" << Quoted(name);
    // An unknown name matches nothing, and a benchmark set to repeat reports several runs; both
    // are refused here, before front() is used.
    if (matched != 1 || reporter.Runs().size() != 1) {
        json << ",\"error\":" << Quoted("no single benchmark of that name") << "}";
        return {json.str(), false};
    }
    const auto& run = reporter.Runs().front();
    if (run.error_occurred) {
        json << ",\"error\":" << Quoted(run.error_message) << "}";
        return {json.str(), false};
    }
    // The default six digits would print 1234567.8 as 1.23457e+06.
    json.precision(10);
    json << ",\"iterations\":" << run.iterations
         << ",\"real_ns\":" << Nanoseconds(run.GetAdjustedRealTime(), run.time_unit);
    for (const auto& [counter, value] : run.counters) {
        json << "," << Quoted(counter) << ":" << value.value;
    }
    json << "}";
    return {json.str(), true};
}

}  // namespace

int RunPairs(const char* plan, const char* out, int repetitions) {
    std::vector<Pair> pairs = ReadPlan(plan);
    // Opening the output empties an existing file, even if the plan then proves to have no pairs.
    std::ofstream results(out);
    if (pairs.empty() || !results) {
        std::fprintf(stderr, "vkbbench: no pairs in %s, or %s cannot be written\n", plan, out);
        return 2;
    }
    const CpuPair cpus = OneToOneCpus();
    bool allRan = true;
    ForEachPairInOrder(
        pairs.size(), repetitions,
        [&](int repetition) {
            std::fprintf(stderr, "vkbbench: repetition %d of %d\n", repetition + 1, repetitions);
            return CacheLineRoundTrip(cpus.producer, cpus.consumer, 2000);
        },
        [&](int repetition, double placement, size_t index, bool mineFirst) {
            const Pair& pair = pairs[index];
            results << "{\"repetition\":" << repetition << ",\"line_round_trip_ns\":" << placement;
            if (pair.theirs.empty()) {
                auto alone = RunOnce(pair.mine);
                allRan = allRan && alone.second;
                results << ",\"alone\":" << alone.first << "}\n";
            } else {
                auto first = RunOnce(mineFirst ? pair.mine : pair.theirs);
                auto second = RunOnce(mineFirst ? pair.theirs : pair.mine);
                // Both runs are already made by this point, so an earlier failure cannot
                // short-circuit them away.
                allRan = allRan && first.second && second.second;
                // first and second are in order of time; when mineFirst is false, second holds our
                // run.
                results << ",\"mine_first\":" << (mineFirst ? "true" : "false")
                        << ",\"mine\":" << (mineFirst ? first : second).first
                        << ",\"theirs\":" << (mineFirst ? second : first).first << "}\n";
            }
            // Finished lines stay in the file if a later benchmark ends the process.
            results.flush();
        });
    return allRan ? 0 : 1;
}

}  // namespace vkbbench
