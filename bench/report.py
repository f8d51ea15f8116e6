#!/usr/bin/env python3
"""The benchmarks' plan and report: which runs are compared, and the table they make.

  report.py plan LIST [FILTER]          the pairs to run (one "ours peer" line each), from the
                                        benchmarks a build has (vkbbench --benchmark_list_tests)
  report.py table PAIRS [--memory FILE] [--idle FILE] [--plot FILE]
                                        the table, the curve, the figures of memory and idle
                                        cost, and one line per comparison:
                                          ratio <measure>_vs_<peer> <value>
  report.py win32 PAIRS                 the same for the Windows lane's pairs (bench/win32)

A comparison is judged by the pairs of runs made for it (bench/pairs.h): each pair is our run
and the peer's, back to back on the same cores in one repetition. Its ratio is the median of
the pairs' ratios, above 1 when vkbcore is faster (or, for memory, smaller); the spread is the
lowest and highest of them. For the one-to-one measures a pair counts at the placement both
of its runs found (the round trip of a cache line between their cores, under NEAR_NS near,
else far); a pair whose two runs found different placements compares nothing and is only
counted.
"""
import json
import math
import re
import shutil
import subprocess
import sys
from collections import defaultdict

NEAR_NS = 250

# Kinds: "rate", items per second (higher is better); "time", time per item or per iteration
# (lower is better); "p50" and "p99", lateness in microseconds (lower is better).
ONE_TO_ONE = {"calls_1to1", "send_round_trip", "win32_moved_call", "win32_send"}
CURVE_PEERS = ["vkbcore", "naive_queue", "moodycamel"]
QT_CALLS = ["qt_post_event", "qt_post_event_glib", "qt_invoke_queued", "qt_invoke_queued_glib"]


class Comparison:
    """Our run of `measure` against one peer's run, or one run that measured both (`together`:
    run alone, our figures as counters named mine_<x> beside the peer's <x>). `targets` maps a
    placement ("all", "near", "far") to the lowest ratio that meets the target there."""

    def __init__(self, measure, kind, peer, targets=None, theirs=None, label=None,
                 together=False):
        self.measure = measure
        self.kind = kind
        self.together = together  # one run measures both sides (counters mine_<x> and <x>)
        self.theirs = theirs or f"{measure}/{peer}"
        self.mine = self.theirs if together else f"{measure}/vkbcore"
        self.peer = peer
        self.targets = targets or {}
        self.label = label or (measure if kind in ("rate", "time") else f"{measure}_{kind}")

    def ratio(self, mine, theirs):
        ours, peers = figure(mine, self.kind), figure(theirs, self.kind)
        return ours / peers if self.kind == "rate" else peers / ours


def comparisons(available):
    """Every comparison whose two runs the build has. The targets: calls 1 to 1 at least 2x
    the naive queue at either placement and 0.6 of the ring with one locked instruction per
    push at far placement; N to 1 (8 and the most producers) at least 2x the naive queue and
    moodycamel's plain queue, and the most producers no lower than 0.8 of 8 to 1; the send
    round trip at least the ping-pong and Qt's blocking call; a profile read within 2x of the
    in-memory lookups (its floor, the one system call each read makes, and its part in user
    space, shown beside); timers at least QTimer with Qt's own dispatcher and 1.5x Asio, and
    the lateness at the 99th percentile at least 0.95 of a bare timerfd's."""
    found = (re.fullmatch(r"calls_(\d+)to1/vkbcore", name) for name in available)
    many = sorted({int(f.group(1)) for f in found if f and int(f.group(1)) > 1})
    most = max(many, default=8)
    plan = [Comparison("calls_1to1", "rate", "naive_queue", {"near": 2.0, "far": 2.0}),
            Comparison("calls_1to1", "rate", "spsc_ceiling"),
            Comparison("calls_1to1", "rate", "spsc_locked_ceiling", {"far": 0.6}),
            Comparison("calls_1to1", "rate", "spsc_slot_ceiling"),
            Comparison("calls_1to1", "rate", "spsc_slot_locked_ceiling"),
            Comparison("calls_1to1", "rate", "asio"),
            Comparison("calls_1to1", "rate", "moodycamel")]
    plan += [Comparison("calls_1to1", "rate", peer) for peer in QT_CALLS]
    for n in many:
        judged = n in (8, most)
        plan += [Comparison(f"calls_{n}to1", "rate", "naive_queue", {"all": 2.0} if judged else None),
                 Comparison(f"calls_{n}to1", "rate", "moodycamel", {"all": 1.0} if judged else None)]
    plan += [Comparison("calls_8to1", "rate", peer) for peer in
             ["spsc_ceiling", "shared_ticket_ceiling", "shared_ticket_fetch_add",
              "shared_ticket_with_slots", "shared_ticket_with_line_slots", "asio"] + QT_CALLS]
    if most != 8:
        plan.append(Comparison(f"calls_{most}to1", "rate", "vkbcore_8to1", {"all": 0.8},
                               theirs="calls_8to1/vkbcore"))
    plan += [Comparison("send_round_trip", "time", peer, {"all": 1.0}) for peer in
             ["condvar_ping_pong", "qt_blocking_call", "qt_blocking_call_glib"]]
    plan += [Comparison("profile_read", "time", "simpleini_lookup", {"all": 0.5}),
             Comparison("profile_read", "time", "qsettings", {"all": 0.5}),
             Comparison("profile_read", "time", "inih_parse", {"all": 50.0})]
    plan += [Comparison("profile_read", "time", floor, theirs=f"profile_read_floor/{floor}")
             for floor in ["watch_check", "watch_check_2_frames_down", "system_call",
                           "read_in_scope"]]
    plan += [Comparison("profile_read_fresh", "time", "inih_parse",
                        theirs="profile_read/inih_parse"),
             Comparison("profile_read_after_write", "time", "inih_parse"),
             Comparison("timer_start_stop", "time", "qtimer", {"all": 1.0}),
             Comparison("timer_start_stop", "time", "asio", {"all": 1.5}),
             Comparison("timer_start_stop", "time", "qtimer_glib")]
    # The lateness runs measure both sides in one run, interleaved (timer_lateness_bench.cpp).
    for kind in ("p50", "p99"):
        plan += [Comparison("timer_lateness", kind, peer,
                            {"all": 0.95} if kind == "p99" and peer == "bare_timerfd" else None,
                            together=True)
                 for peer in ["asio", "qtimer", "qtimer_glib", "bare_timerfd", "bare_fine_wait"]]
    return [c for c in plan if (c.together or c.mine in available) and c.theirs in available]


# The Windows lane (bench/win32): the library's call over the platform's own, above 1 when
# the library is faster than the bare call.
WIN32_PLAN = [
    Comparison("win32_moved_call", "time", "bare_PostMessageA", {"all": 0.8}),
    Comparison("win32_send", "time", "bare_SendMessageA"),
    Comparison("win32_profile_read", "time", "bare_GetPrivateProfileStringA", {"all": 0.3}),
    Comparison("win32_profile_read_scrambled", "time", "bare_GetPrivateProfileStringA"),
    Comparison("win32_timer_start_stop", "time", "bare_SetTimer_KillTimer", {"all": 0.8}),
]

# Memory per idle worker thread (beyond its stack) and per armed timer before the work on
# the post path, the lookups and the profile reads (main at 37596a9); the target is no
# higher than these. Measured once per run, not in pairs: resident memory does not depend on
# the machine's load.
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
        return run["real_ns"]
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


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def placement_of(record, measure):
    """near, far or mixed for a one-to-one pair (the round trips its two runs found); None
    for the others, which are not pinned."""
    if measure not in ONE_TO_ONE:
        return None
    trips = [record[side].get("line_round_trip_ns") for side in ("mine", "theirs")]
    if None in trips:
        return None
    near = {trip < NEAR_NS for trip in trips}
    return "mixed" if len(near) == 2 else ("near" if near == {True} else "far")


# Runs reported alone, once per repetition: a call's processor cost on each side with nothing
# crossing between cores (call_cost_bench.cpp).
ALONE = ["call_cost_one_thread/vkbcore"]


def base(name):
    """A run's name without its options: the measure and the peer."""
    return "/".join(name.split("/")[:2])


def read_pairs(path):
    """The pairs by their two runs' names, the runs reported alone by name, the placement of
    each repetition, and the runs that failed."""
    pairs, alone, placements, failed = defaultdict(list), defaultdict(list), {}, []
    for line in open(path):
        record = json.loads(line)
        placements[record["repetition"]] = record["line_round_trip_ns"]
        if "alone" in record:
            run = record["alone"]
            if "error" in run:
                failed.append(f"{run['name']}: {run['error']}")
            elif any(counter.startswith("mine_") for counter in run):
                # Both sides in one run: a pair of its own.
                mine = {k[len("mine_"):]: v for k, v in run.items() if k.startswith("mine_")}
                mine["name"] = run["name"]
                pairs[(base(run["name"]), base(run["name"]))].append(
                    {"repetition": record["repetition"], "mine": mine, "theirs": run})
            else:
                alone[base(run["name"])].append(run)
            continue
        broken = [record[side] for side in ("mine", "theirs") if "error" in record[side]]
        if broken:
            failed += [f"{run['name']}: {run['error']}" for run in broken]
            continue
        pairs[(base(record["mine"]["name"]), base(record["theirs"]["name"]))].append(record)
    return pairs, alone, placements, failed


def preamble(alone, placements):
    """The placement of each repetition, and the bound that a call's own cost sets."""
    if placements:
        each = " ".join(f"{placements[r]:.0f}" for r in sorted(placements))
        print(f"placement: a cache line's round trip between the one-to-one cores at the start "
              f"of each repetition, in ns: {each} (under {NEAR_NS} ns counts as near)")
    cost = alone.get("call_cost_one_thread/vkbcore")
    if cost:
        post = median(run["post_ns"] for run in cost)
        run = median(run["run_ns"] for run in cost)
        print(f"a call's processor cost, nothing crossing between cores (a worker posting to "
              f"itself): post {post:.0f} ns, run {run:.0f} ns (medians); one producer and one "
              f"worker at most {1e3 / max(post, run):.1f} M/s")
    print()


class Judged:
    """One comparison over its pairs: the ratios by placement, and the verdicts."""

    def __init__(self, comparison, records):
        self.c = comparison
        self.records = records
        self.each = []  # (ratio, placement or None), in the order run
        for record in records:
            self.each.append((comparison.ratio(record["mine"], record["theirs"]),
                              placement_of(record, comparison.measure)))
        self.by = defaultdict(list)
        for ratio, place in self.each:
            if place != "mixed":
                self.by["all"].append(ratio)
            if place in ("near", "far"):
                self.by[place].append(ratio)
        self.mixed = sum(1 for _, place in self.each if place == "mixed")

    def mine(self):
        return median(figure(r["mine"], self.c.kind) for r in self.records)

    def theirs(self):
        return median(figure(r["theirs"], self.c.kind) for r in self.records)

    def ratio(self, place="all"):
        return median(self.by[place]) if self.by[place] else None

    def spread(self, place="all"):
        values = self.by[place]
        return f"{min(values):.2f}-{max(values):.2f}" if values else ""

    def placements(self):
        if not any(place for _, place in self.each):
            return ""
        counts = [f"{len(self.by[p])} {p}" for p in ("near", "far") if self.by[p]]
        return ", ".join(counts + ([f"{self.mixed} mixed"] if self.mixed else []))

    def verdicts(self):
        """(placement, target, ratio or None, met) for each target."""
        return [(place, target, self.ratio(place),
                 self.ratio(place) is not None and self.ratio(place) >= target)
                for place, target in self.c.targets.items()]

    def goal(self):
        if not self.c.targets:
            return "", ""
        text = " ".join(f">= {t:.2f}" + ("" if p == "all" else f" {p}")
                        for p, t in self.c.targets.items())
        verdicts = self.verdicts()
        if any(ratio is None for _, _, ratio, _ in verdicts):
            return text, "no pairs"
        return text, "met" if all(met for *_, met in verdicts) else "missed"


def print_table(rows):
    header = ("measure", "vkbcore", "peer", "peer's", "ratio", "spread", "pairs", "target", "")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    line = lambda row: "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    print()


def report(judged, ratio_lines):
    rows = []
    for j in judged:
        ratio = j.ratio()
        goal, verdict = j.goal()
        rows.append((j.c.label, show(j.mine(), j.c.kind), j.c.peer, show(j.theirs(), j.c.kind),
                     "" if ratio is None else f"{ratio:.2f}", j.spread(),
                     j.placements() or len(j.each), goal, verdict))
        if ratio is not None:
            ratio_lines.append(f"ratio {j.c.label}_vs_{j.c.peer} {ratio:.3f}")
    print_table(rows)

    split = []
    for j in judged:
        if not j.placements():
            continue
        for place in ("near", "far"):
            ratio = j.ratio(place)
            if ratio is None:
                continue
            target = j.c.targets.get(place)
            goal = "" if target is None else \
                f", target >= {target:.2f} {'met' if ratio >= target else 'missed'}"
            split.append(f"  {j.c.label} vs {j.c.peer}, {place}: {ratio:.2f} "
                         f"({len(j.by[place])} pairs, {j.spread(place)}){goal}")
    if split:
        print(f"by placement (pairs whose two runs found the round trip under {NEAR_NS} ns, "
              f"near, or both at or above it, far; how many pairs and their spread in "
              f"brackets):")
        print("\n".join(split))
        print()

    print("each pair, in the order run (ratio, and the placement of a one-to-one pair):")
    for j in judged:
        each = " ".join(f"{ratio:.2f}" + (f" [{place}]" if place else "")
                        for ratio, place in j.each)
        print(f"  {j.c.label} vs {j.c.peer}: {each}")
    print()


def curve(judged, plot):
    """The calls from N producers to one worker: each peer's median rate at each N (N = 1 is
    calls_1to1, pinned), as a table and a plot."""
    runs = defaultdict(list)
    for j in judged:
        for record in j.records:
            for side in ("mine", "theirs"):
                found = re.fullmatch(r"calls_(\d+)to1/(\w+)", base(record[side]["name"]))
                if found and found.group(2) in CURVE_PEERS:
                    runs[(int(found.group(1)), found.group(2))].append(
                        record[side]["items_per_second"])
    counts = sorted({n for n, _ in runs})
    if len(counts) < 2:
        return
    print("calls from N producers to one worker (median M/s over every run of the pairs; "
          "1 is calls_1to1, pinned; the others are placed by the scheduler):")
    rows = [("producers",) + tuple(CURVE_PEERS) + ("vs naive_queue", "vs moodycamel")]
    ratios = {(j.c.measure, j.c.peer): j.ratio() for j in judged}
    for n in counts:
        rates = [f"{median(runs[(n, p)]) / 1e6:.2f}" if runs[(n, p)] else "" for p in CURVE_PEERS]
        paired = [ratios.get((f"calls_{n}to1", p)) for p in ("naive_queue", "moodycamel")]
        rows.append((str(n), *rates, *["" if r is None else f"{r:.2f}" for r in paired]))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for row in rows:
        print("  " + "  ".join(c.rjust(w) for c, w in zip(row, widths)))
    if plot:
        data = plot + ".dat"
        with open(data, "w") as out:
            out.write("# producers, then each peer's median, lowest and highest rate in M/s\n")
            for n in counts:
                cells = []
                for p in CURVE_PEERS:
                    values = [v / 1e6 for v in runs[(n, p)]] or [math.nan]
                    cells += [median(values), min(values), max(values)]
                out.write(" ".join(str(c) for c in [n] + cells) + "\n")
        if draw(plot, data, counts):
            print(f"  plot: {plot}")
    print()


def draw(plot, data, counts):
    if shutil.which("gnuplot") is None:
        print("  (no plot: gnuplot is missing; scripts/install-deps.sh --bench installs it)")
        return False
    lines = ", ".join(
        f"'{data}' using 1:{2 + 3 * i}:{3 + 3 * i}:{4 + 3 * i} with yerrorlines "
        f"title '{peer}' noenhanced lw 2" for i, peer in enumerate(CURVE_PEERS))
    script = "\n".join([
        "set terminal svg size 720,440 dynamic font 'sans,12'",
        f"set output '{plot}'",
        "set title 'Calls from N producers to one worker'",
        "set xlabel 'producers (1: pinned, the others placed by the scheduler)'",
        "set ylabel 'million calls/s (median; bars: lowest to highest)'",
        "set logscale x 2", f"set xrange [0.8:{max(counts) * 1.25}]",
        "set xtics (" + ", ".join(f"'{n}' {n}" for n in counts) + ")",
        "set yrange [0:*]", "set grid", "set key top right",
        f"plot {lines}", ""])
    return subprocess.run(["gnuplot"], input=script, text=True).returncode == 0


def read_text(name):
    """The file's text, stripped; empty when no file is named."""
    if not name:
        return ""
    with open(name) as text:
        return text.read().strip()


def memory_and_idle(memory_file, idle_file, ratio_lines):
    memory = read_text(memory_file)
    for text in (memory, read_text(idle_file)):
        if text:
            print(text)
            print()
    for label, (pattern, scale) in MEMORY_LINES.items():
        found = re.search(pattern, memory)
        if found:
            mine, before = float(found.group(1)) * scale, MEMORY_BEFORE[label]
            ratio = before / mine
            print(f"{label}: {show(mine, 'bytes')} against {show(before, 'bytes')} before, "
                  f"ratio {ratio:.2f} (target >= 1.00, {'met' if ratio >= 1 else 'missed'})")
            ratio_lines.append(f"ratio {label}_vs_before {ratio:.3f}")
    print()


def options(arguments):
    named, rest = {}, []
    while arguments:
        head = arguments.pop(0)
        if head.startswith("--") and arguments:
            named[head[2:]] = arguments.pop(0)
        else:
            rest.append(head)
    return named, rest


def main(argv):
    if len(argv) >= 2 and argv[0] == "plan":
        # A benchmark's full name carries its options after the measure and the peer
        # (".../iterations:1/real_time"); the runner needs it whole.
        full = {base(line.strip()): line.strip() for line in open(argv[1]) if line.strip()}
        chosen = re.compile(argv[2] if len(argv) > 2 else ".")
        seen = set()
        for name in ALONE:
            if name in full and chosen.search(name):
                print(full[name])
        for c in comparisons(set(full)):
            pair = (c.mine, c.theirs)
            if pair not in seen and (chosen.search(c.mine) or chosen.search(c.theirs)):
                seen.add(pair)
                print(full[c.theirs] if c.together else f"{full[c.mine]} {full[c.theirs]}")
        return 0
    if len(argv) >= 2 and argv[0] in ("table", "win32"):
        named, rest = options(argv[1:])
        pairs, alone, placements, failed = read_pairs(rest[0])
        available = {name for pair in pairs for name in pair}
        preamble(alone, placements)
        plan = WIN32_PLAN if argv[0] == "win32" else comparisons(available)
        judged = [Judged(c, pairs[(c.mine, c.theirs)]) for c in plan
                  if pairs.get((c.mine, c.theirs))]
        ratio_lines = []
        report(judged, ratio_lines)
        if argv[0] == "table":
            curve(judged, named.get("plot"))
            memory_and_idle(named.get("memory"), named.get("idle"), ratio_lines)
        for run in failed:
            print(f"failed: {run}")
        print("\n".join(ratio_lines))
        return 1 if failed else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
