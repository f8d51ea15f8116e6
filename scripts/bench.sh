#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them: vkbcore against named peers, in one
# run, each measure repeated and reported as the median of its repetitions. Prints the table
# (our figure, each peer's figure, the ratio, the target) and one line per comparison
#   ratio <measure-name> <value>
# where the value is our speed over the peer's: above 1 means vkbcore is faster.
#
#   scripts/bench.sh [repetitions]     default 7
#   VKB_BENCH_CPUS=producer,consumer   cores of the one-to-one measures ("none": unpinned)
#   VKB_BENCH_FILTER=regex             run only the measures whose names match
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench

repetitions=${1:-7}
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVKB_WERROR=ON -DVKB_BENCH=ON \
      -DVKB_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

results=$build/results.json
echo "running the benchmarks ($repetitions repetitions each; log in $build/bench.log)" >&2
# Repetitions interleaved at random, so that a noisy stretch of the shared machine spreads
# over all measures instead of spoiling one.
"$build/bin/vkbbench" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_filter="${VKB_BENCH_FILTER:-.}" \
    --benchmark_out="$results" --benchmark_out_format=json >"$build/bench.log" 2>&1 ||
    { cat "$build/bench.log"; exit 1; }

memory=$build/memory.txt
: >"$memory"
if [[ -x "$build/bin/vkbmemory" ]]; then
    "$build/bin/vkbmemory" >"$memory"
fi

cpu_model=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "machine: $(nproc) cores, ${cpu_model:-unknown CPU}, load average $load"
echo "one-to-one measures pinned to cores: ${VKB_BENCH_CPUS:-2,3 (default)}"
echo

python3 - "$results" "$memory" <<'EOF'
import json, sys

results = json.load(open(sys.argv[1]))
medians = {}
for run in results["benchmarks"]:
    if run.get("run_type") != "aggregate" or run.get("aggregate_name") != "median":
        continue
    name = "/".join(run["run_name"].split("/")[:2])
    medians[name] = run

# measure, our run, kind, [(peer, target ratio or None)]
# kind "rate": items per second, higher is better; "time": time per iteration, lower is
# better; "p50"/"p99": lateness counters in microseconds, lower is better.
MEASURES = [
    ("calls_1to1", "vkbcore", "rate", [("asio", 2.0), ("naive_queue", 1.0)]),
    ("calls_8to1", "vkbcore", "rate", [("asio", 2.0), ("naive_queue", None)]),
    ("send_round_trip", "vkbcore", "time", [("condvar_ping_pong", 1 / 1.3)]),
    ("profile_read", "vkbcore", "time", [("simpleini_lookup", 1 / 3), ("inih_parse", 50.0)]),
    ("profile_read_after_write", "vkbcore", "time", [("inih_parse", None)]),
    ("timer_start_stop", "vkbcore", "time", [("asio", 1.0)]),
    ("timer_lateness", "vkbcore", "p50", [("asio", None)]),
    ("timer_lateness", "vkbcore", "p99", [("asio", 1.0)]),
]

def figure(run, kind):
    if kind == "rate":
        return run["items_per_second"]
    if kind == "time":
        # Time per item where a run counts items, else per iteration; in nanoseconds.
        if "items_per_second" in run:
            return 1e9 / run["items_per_second"]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run["time_unit"]]
        return run["real_time"] * scale
    return run[kind + "_us"]

def show(value, kind):
    if kind == "rate":
        return f"{value / 1e6:.2f} M/s"
    if kind in ("p50", "p99"):
        return f"{value:.1f} us"
    if value >= 1e4:
        return f"{value / 1e3:.1f} us"
    return f"{value:.0f} ns"

rows, ratios = [], []
for measure, ours, kind, peers in MEASURES:
    mine = medians.get(f"{measure}/{ours}")
    label = measure if kind in ("rate", "time") else f"{measure}_{kind}"
    for peer, target in peers:
        theirs = medians.get(f"{measure}/{peer}")
        if mine is None or theirs is None:
            continue
        a, b = figure(mine, kind), figure(theirs, kind)
        ratio = a / b if kind == "rate" else b / a
        verdict = "" if target is None else ("met" if ratio >= target else "missed")
        goal = "" if target is None else f">= {target:.2f}"
        rows.append((label, show(a, kind), peer, show(b, kind), f"{ratio:.2f}", goal, verdict))
        ratios.append(f"ratio {label}_vs_{peer} {ratio:.3f}")

header = ("measure", "vkbcore", "peer", "peer's", "ratio", "target", "")
widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
line = lambda row: "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"
print(line(header))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for row in rows:
    print(line(row))
print()
memory = open(sys.argv[2]).read().strip()
if memory:
    print(memory)
    print()
for ratio in ratios:
    print(ratio)
EOF
