#!/usr/bin/env bash
# Runs two builds of one benchmark program against each other, in pairs: for every measure
# the program lists, A then B or B then A (the order alternates from one pair to the next),
# each run a fresh process, round after round. Prints every pair, then per measure and
# figure each side's median, the median of the pairs' ratios and their spread (lowest,
# quartiles, highest), how many pairs favour A, and the load average over the whole run.
# The machine is shared and its load moves: only runs made back to back compare.
#
#   scripts/bench-pair.sh <program A> <program B> [rounds] [seconds per run]
#       defaults: 10 rounds, 1 second
#
# The programs are built already (scripts/bench.sh --build-only builds bench/'s). Run with
# no arguments, a program lists its measures, one a line; run as `<program> <measure>
# <seconds>` it prints one line, `<measure> <name>=<value>...`. A figure whose name ends in
# _ns is a time (lower is better), any other a rate (higher is better); a ratio above 1
# says A did better.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 2 ]]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
scripts/install-deps.sh --bench  # python3

python3 - "$@" <<'EOF'
import statistics, subprocess, sys

program_a, program_b = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
seconds = sys.argv[4] if len(sys.argv) > 4 else "1"

def load():
    return open("/proc/loadavg").read().split()[0]

def run(program, measure):
    line = subprocess.run([program, measure, seconds], check=True, capture_output=True,
                          text=True, timeout=120).stdout.split()
    if not line or line[0] != measure:
        sys.exit(f"bench-pair: {program} {measure} printed {' '.join(line)!r}")
    return {name: float(value) for name, value in (field.split("=") for field in line[1:])}

measures = subprocess.run([program_a], check=True, capture_output=True,
                          text=True).stdout.split()
other = subprocess.run([program_b], check=True, capture_output=True, text=True).stdout.split()
if measures != other:
    sys.exit("bench-pair: the two programs list different measures")

print(f"A: {program_a}\nB: {program_b}")
print(f"{rounds} rounds, {seconds} s a run; each pair: A's figures, B's, ratios (above 1: A "
      f"better)")
loads = [load()]
pairs = {measure: [] for measure in measures}
for round_number in range(rounds):
    for index, measure in enumerate(measures):
        a_first = (round_number + index) % 2 == 0
        if a_first:
            a = run(program_a, measure)
            b = run(program_b, measure)
        else:
            b = run(program_b, measure)
            a = run(program_a, measure)
        pairs[measure].append((a, b))
        ratios = {name: (b[name] / a[name] if name.endswith("_ns") else a[name] / b[name])
                  for name in a}
        shown = " ".join(f"{name} {a[name]:.4g}/{b[name]:.4g}={ratios[name]:.3f}"
                         for name in a)
        print(f"  round {round_number + 1} {measure} ({'AB' if a_first else 'BA'}, load "
              f"{load()}): {shown}", flush=True)
    loads.append(load())

def quartiles(values):
    values = sorted(values)
    if len(values) < 4:
        return values[0], values[-1]
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]

print()
print(f"load average (1 min) over the run: from {min(map(float, loads)):.1f} to "
      f"{max(map(float, loads)):.1f}, at each round's end: {' '.join(loads[1:])}")
print("| measure | figure | A median | B median | ratio median | lowest | quartiles | "
      "highest | pairs A better |")
print("|---|---|---|---|---|---|---|---|---|")
for measure in measures:
    for name in pairs[measure][0][0]:
        lower_better = name.endswith("_ns")
        a_values = [a[name] for a, _ in pairs[measure]]
        b_values = [b[name] for _, b in pairs[measure]]
        ratios = [(b / a if lower_better else a / b) for a, b in zip(a_values, b_values)]
        low, high = quartiles(ratios)
        better = sum(1 for ratio in ratios if ratio > 1)
        print(f"| {measure} | {name} | {statistics.median(a_values):.4g} | "
              f"{statistics.median(b_values):.4g} | {statistics.median(ratios):.3f} | "
              f"{min(ratios):.3f} | {low:.3f} to {high:.3f} | {max(ratios):.3f} | "
              f"{better}/{len(ratios)} |")
EOF
