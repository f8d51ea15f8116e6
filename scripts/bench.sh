#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them: vkbcore against named peers, in one
# run, each measure repeated and reported as the median of its repetitions. Prints the
# placement the one-to-one measures had (the cache-line round trip between their two cores),
# the table (our figure, each peer's figure, the ratio, the target), every repetition, the
# memory and idle-processor figures, and one line per comparison
#   ratio <measure-name>_vs_<peer> <value>
# where the value is our speed over the peer's: above 1 means vkbcore is faster (or, for
# memory, smaller).
#
#   scripts/bench.sh [repetitions]     default 7
#   scripts/bench.sh --build-only      build the benchmarks (release) and stop
#   VKB_BENCH_CPUS=producer,consumer   cores of the one-to-one measures ("none": unpinned)
#   VKB_BENCH_FILTER=regex             run only the measures whose names match
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench

build_only=false
if [[ "${1:-}" == "--build-only" ]]; then
    build_only=true
    shift
fi
repetitions=${1:-7}
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVKB_WERROR=ON -DVKB_BENCH=ON \
      -DVKB_TESTS=OFF >/dev/null
cmake --build "$build" -j "${VKB_JOBS:-$(nproc)}" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
$build_only && exit 0

results=$build/results.json
echo "running the benchmarks ($repetitions repetitions each; log in $build/bench.log)" >&2
# Repetitions interleaved at random, so that a noisy stretch of the shared machine spreads
# over all measures instead of spoiling one. The results file keeps every repetition.
"$build/bin/vkbbench" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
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

python3 - "$results" "$memory" <<'EOF'
import json, re, sys
from collections import defaultdict

results = json.load(open(sys.argv[1]))
medians, repetitions = {}, defaultdict(list)
for run in results["benchmarks"]:
    name = "/".join(run["run_name"].split("/")[:2])
    if run.get("run_type") == "aggregate":
        if run.get("aggregate_name") == "median":
            medians[name] = run
    elif "error_occurred" not in run:
        repetitions[name].append(run)

# measure, kind, [(peer, target ratio or None)]; vkbcore's run is "<measure>/vkbcore", a
# peer's "<measure>/<peer>", or the peer's name itself where it names another measure's run.
# kind "rate": items per second, higher is better; "time": time per item (or per
# iteration), lower is better; "p50"/"p99": lateness counters in microseconds, lower is
# better. The targets: calls 1 to 1 at least 2x the naive queue and half the bare ring on
# either placement; 8 to 1 at least 2x the naive queue and moodycamel's plain queue; the
# send round trip at least the ping-pong and Qt's blocking call; a profile read within 2x
# of the in-memory lookups (its floor, the one system call each read makes, and its part in
# user space, shown beside);
# timers at least QTimer with Qt's own dispatcher and 1.5x Asio, and lateness at least
# Asio's.
QT_CALLS = [("qt_post_event", None), ("qt_post_event_glib", None),
            ("qt_invoke_queued", None), ("qt_invoke_queued_glib", None)]
MEASURES = [
    ("calls_1to1", "rate", [("naive_queue", 2.0), ("spsc_ceiling", 0.5),
                            ("spsc_locked_ceiling", None), ("asio", None),
                            ("moodycamel", None)] + QT_CALLS),
    ("calls_8to1", "rate", [("naive_queue", 2.0), ("moodycamel", 1.0), ("spsc_ceiling", None),
                            ("shared_ticket_ceiling", None), ("shared_ticket_fetch_add", None),
                            ("shared_ticket_with_slots", None),
                            ("shared_ticket_with_line_slots", None),
                            ("asio", None)] + QT_CALLS),
    ("send_round_trip", "time", [("condvar_ping_pong", 1.0), ("qt_blocking_call", 1.0),
                                 ("qt_blocking_call_glib", 1.0)]),
    ("profile_read", "time", [("simpleini_lookup", 0.5), ("qsettings", 0.5),
                              ("inih_parse", 50.0), ("profile_read_floor/watch_check", None),
                              ("profile_read_floor/watch_check_2_frames_down", None),
                              ("profile_read_floor/system_call", None),
                              ("profile_read_floor/read_in_scope", None)]),
    ("profile_read_fresh", "time", [("profile_read/inih_parse", None)]),
    ("profile_read_after_write", "time", [("inih_parse", None)]),
    ("timer_start_stop", "time", [("qtimer", 1.0), ("asio", 1.5), ("qtimer_glib", None)]),
    ("timer_lateness", "p50", [("asio", None), ("qtimer", None), ("qtimer_glib", None),
                               ("bare_timerfd", None), ("bare_fine_wait", None)]),
    ("timer_lateness", "p99", [("asio", 1.0), ("qtimer", None), ("qtimer_glib", None),
                               ("bare_timerfd", None), ("bare_fine_wait", None)]),
]

# Memory per idle worker thread (beyond its stack) and per armed timer before the work on
# the post path, the lookups and the profile reads (main at 37596a9); the target is no
# higher than these.
MEMORY_BEFORE = {"memory_idle_worker": 12.8 * 1024, "memory_armed_timer": 192.0}
MEMORY_LINES = {
    "memory_idle_worker": (r"idle worker thread: ([0-9.]+) KiB", 1024.0),
    "memory_armed_timer": (r"armed timer: vkbcore ([0-9.]+) bytes", 1.0),
}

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
    if kind == "bytes":
        return f"{value / 1024:.1f} KiB" if value >= 1024 else f"{value:.0f} B"
    if value >= 1e4:
        return f"{value / 1e3:.1f} us"
    return f"{value:.0f} ns"

# The placement: the cache line's round trip between the one-to-one cores, measured on its
# own and again at the start of every repetition of a one-to-one measure (the host moves
# the cores now and then, so it may change within a run).
placement = medians.get("placement/cache_line_round_trip")
if placement is not None:
    each = " ".join(show(figure(run, "time"), "time")
                    for run in repetitions["placement/cache_line_round_trip"])
    print(f"placement: a cache line's round trip between those two cores "
          f"{show(figure(placement, 'time'), 'time')} (median; each repetition: {each})")
noted = sorted(run["line_round_trip_ns"] for runs in repetitions.values() for run in runs
               if "line_round_trip_ns" in run)
if noted:
    print(f"  at the start of the one-to-one repetitions: from {noted[0]:.0f} ns to "
          f"{noted[-1]:.0f} ns, median {noted[len(noted) // 2]:.0f} ns "
          f"(each repetition's below, in brackets)")
# The processor cost of a call on each side with nothing crossing between cores: the pace
# of the slower side bounds what one producer and one worker can reach on any placement.
cost = medians.get("call_cost_one_thread/vkbcore")
if cost is not None and cost.get("post_ns") and cost.get("run_ns"):
    bound = 1e3 / max(cost["post_ns"], cost["run_ns"])
    print(f"a call's processor cost, nothing crossing between cores (a worker posting to "
          f"itself): post {cost['post_ns']:.0f} ns, run {cost['run_ns']:.0f} ns; one producer "
          f"and one worker at most {bound:.1f} M/s")
print()

rows, ratios, shown = [], [], []
def compare(label, a, b, kind, peer, target, lower_is_better):
    ratio = b / a if lower_is_better else a / b
    verdict = "" if target is None else ("met" if ratio >= target else "missed")
    goal = "" if target is None else f">= {target:.2f}"
    rows.append((label, show(a, kind), peer, show(b, kind), f"{ratio:.2f}", goal, verdict))
    ratios.append(f"ratio {label}_vs_{peer} {ratio:.3f}")

for measure, kind, peers in MEASURES:
    mine = medians.get(f"{measure}/vkbcore")
    label = measure if kind in ("rate", "time") else f"{measure}_{kind}"
    if mine is None:
        continue
    shown.append((f"{measure}/vkbcore", kind))
    for peer, target in peers:
        run_name = peer if "/" in peer else f"{measure}/{peer}"
        theirs = medians.get(run_name)
        if theirs is None:
            continue
        shown.append((run_name, kind))
        compare(label, figure(mine, kind), figure(theirs, kind), kind, peer.split("/")[-1],
                target, kind != "rate")

memory = open(sys.argv[2]).read().strip()
for label, (pattern, scale) in MEMORY_LINES.items():
    found = re.search(pattern, memory)
    if found:
        compare(label, float(found.group(1)) * scale, MEMORY_BEFORE[label], "bytes",
                "before", 1.0, True)

header = ("measure", "vkbcore", "peer", "peer's", "ratio", "target", "")
widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
line = lambda row: "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"
print(line(header))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for row in rows:
    print(line(row))
print()

# The one-to-one ratios again, over the repetitions of each placement apart (a round trip
# under NEAR_NS counts as near), where both sides had repetitions of that placement.
NEAR_NS = 250
split = []
for measure, kind, peers in MEASURES:
    def by_placement(name, near):
        values = sorted(figure(run, kind) for run in repetitions.get(name, [])
                        if "line_round_trip_ns" in run
                        and (run["line_round_trip_ns"] < NEAR_NS) == near)
        return (values[len(values) // 2], len(values)) if values else (None, 0)
    for near in (True, False):
        mine, mine_count = by_placement(f"{measure}/vkbcore", near)
        for peer, target in peers:
            theirs, theirs_count = by_placement(f"{measure}/{peer}", near)
            if mine is None or theirs is None or target is None:
                continue
            ratio = mine / theirs if kind == "rate" else theirs / mine
            verdict = "met" if ratio >= target else "missed"
            split.append(f"  {measure} {'near' if near else 'far'}: {show(mine, kind)} "
                         f"({mine_count}) against {peer} {show(theirs, kind)} "
                         f"({theirs_count}), ratio {ratio:.2f} (target >= {target:.2f}, "
                         f"{verdict})")
if split:
    print(f"by placement (medians of the repetitions whose round trip was under {NEAR_NS} ns,"
          f" near, or not, far; how many repetitions in brackets):")
    print("\n".join(split))
    print()
print("each repetition, in the order run:")
seen = set()
for name, kind in shown:
    if (name, kind) in seen or not repetitions[name]:
        continue
    seen.add((name, kind))
    label = name if kind in ("rate", "time") else f"{name} {kind}"
    each = " ".join(show(figure(run, kind), kind) +
                    (f" [{run['line_round_trip_ns']:.0f} ns]" if "line_round_trip_ns" in run
                     else "") for run in repetitions[name])
    print(f"  {label}: {each}")
print()
if memory:
    print(memory)
    print()
for ratio in ratios:
    print(ratio)
EOF
