#!/usr/bin/env bash
# Measures the goals of the core redesign in one run and prints a table: goal, bound, measured
# (median and range over the runs), met or not. Every figure comes from what bench_discovery,
# bench_window and GNU time print; the ratios pair figures of the same run.
#
#   - the discovery pass alone at 10,000 adapters (bench_discovery, pass 1, off screen)
#   - velmora-cli tree whole at 10,000: wall, user+sys CPU, peak RSS (/usr/bin/time)
#   - the window at 10,000 (bench_window): the first pass's end after the window was shown, the
#     peak RSS then, and that time against velmora-cli's wall time of the same run (also less the
#     window's pause at a pass's end, which velmora-cli does not make)
#   - a clearing (second) pass in the window at 40,000: the longest GUI-thread block
#   - pass time per adapter at 5,000 and at 40,000 (bench_discovery, pass 1) and their ratio
#
# SANs: 5 adapters a host (1,000, 2,000 and 8,000 hosts), 2 fabrics, 4 targets an adapter, each
# target through 2 adapters, 4 LUNs a target, no latency, gen-topology.py's seed 1.
#
# Usage: bench/goals.sh [BUILD_DIR]     (default: build-normal, built with scripts/build.sh normal)
# Environment:
#   RUNS=3            runs of every measurement
#   WINDOW=auto       auto: shown on DISPLAY, else on an Xvfb started for the run, else off
#                     screen; xcb: shown (DISPLAY or Xvfb required); offscreen: off screen
#   TIMEOUT_S=600     bound for one program run
#   OUT=BUILD_DIR/goals-results   raw outputs, raw.txt (one figure a line) and goals.txt (the table)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/private-xvfb.sh
source "$root/bench/private-xvfb.sh"
build_dir=${1:-$root/build-normal}
bench=$build_dir/bench/bench_discovery
window=$build_dir/bench/bench_window
cli=$build_dir/app/velmora-cli
out=${OUT:-$build_dir/goals-results}
runs=${RUNS:-3}
timeout_s=${TIMEOUT_S:-600}
window_mode=${WINDOW:-auto}

for tool in "$bench" "$window" "$cli"; do
  [[ -x $tool ]] || { echo "missing $tool: run scripts/build.sh normal" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number" >&2; exit 2; }
mkdir -p "$out/topologies" "$out/logs"
raw=$out/raw.txt
: >"$raw"

generate() {  # adapters file
  python3 "$root/bench/gen-topology.py" --hosts $(($1 / 5)) --adapters-per-host 5 --fabrics 2 \
    --targets-per-adapter 4 --luns-per-target 4 --target-share 2 --latency-local 0 --latency-remote 0 \
    --seed 1 -o "$2"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
record() { echo "$*" >>"$raw"; }  # key run value

# A display for the window: the session's, a private Xvfb, or none (off screen).
window_platform=offscreen
window_display=""
window_note="off screen (QT_QPA_PLATFORM=offscreen)"
if [[ $window_mode != offscreen ]]; then
  if [[ -n ${DISPLAY:-} ]]; then
    window_display=$DISPLAY
  elif command -v Xvfb >/dev/null; then
    start_private_xvfb
    window_display=$private_display
  elif [[ $window_mode == xcb ]]; then
    echo "WINDOW=xcb needs DISPLAY or Xvfb" >&2
    exit 2
  fi
  if [[ -n $window_display ]]; then
    window_platform=xcb
    window_note="shown on X display $window_display (QT_QPA_PLATFORM=xcb)"
  fi
fi

for adapters in 5000 10000 40000; do
  generate "$adapters" "$out/topologies/san-$adapters.json"
done
# Every generated file must load: the library itself is the judge.
"$cli" tree --topology "$out/topologies/san-5000.json" >/dev/null 2>"$out/logs/check.txt" ||
  { echo "the generated topology does not load: $out/logs/check.txt" >&2; exit 1; }

{
  echo "# $(date -u +%Y-%m-%dT%H:%MZ) on $(nproc) cores, $(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' /etc/os-release), build $build_dir"
  echo "# window: $window_note"
  echo "# load average before: $(load)"
} | tee "$out/goals.txt"
record note "load_before" "$(load)"

discovery() {  # run adapters: pass 1 of bench_discovery, its time in ms
  local log=$out/logs/discovery-$2-$1.txt json=$out/logs/discovery-$2-$1.jsonl
  rm -f "$json"
  timeout -k 10 "$timeout_s" "$bench" --topology "$out/topologies/san-$2.json" --label "san-$2" --passes 1 \
    --details --json "$json" >"$log" 2>&1 || { echo "bench_discovery failed: $log" >&2; return 1; }
  python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["passMs"])' "$json"
}

for run in $(seq 1 "$runs"); do
  echo "# run $run of $runs, load average $(load)" | tee -a "$out/goals.txt"
  record load "$run" "$(load)"

  ms=$(discovery "$run" 10000)
  record pass10k_ms "$run" "$ms"

  timing=$out/logs/cli-10000-$run.time
  timeout -k 10 "$timeout_s" /usr/bin/time -f "%e %U %S %M" -o "$timing" \
    "$cli" tree --topology "$out/topologies/san-10000.json" >/dev/null 2>"$out/logs/cli-10000-$run.txt" ||
    { echo "velmora-cli failed: $out/logs/cli-10000-$run.txt" >&2; exit 1; }
  read -r wall user sys rss_kb <"$timing"
  record cli_wall_s "$run" "$wall"
  record cli_cpu_s "$run" "$(python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[2]))' "$user" "$sys")"
  record cli_rss_mb "$run" $((rss_kb / 1024))

  log=$out/logs/window-10000-$run.txt
  DISPLAY=$window_display QT_QPA_PLATFORM=$window_platform \
    timeout -k 10 "$timeout_s" "$window" "$out/topologies/san-10000.json" >"$log" 2>&1 ||
    { echo "bench_window failed: $log" >&2; exit 1; }
  start=$(grep ': start: ' "$log")
  [[ $start =~ first\ pass\ ended\ after\ ([0-9.]+)\ ms ]] || { echo "no first pass in $log" >&2; exit 1; }
  record window10k_ms "$run" "${BASH_REMATCH[1]}"
  [[ $start =~ peak\ resident\ ([0-9.]+)\ MB ]] || { echo "no peak resident in $log" >&2; exit 1; }
  record window10k_rss_mb "$run" "${BASH_REMATCH[1]}"

  ms=$(discovery "$run" 5000)
  record pass5k_ms "$run" "$ms"
  ms=$(discovery "$run" 40000)
  record pass40k_ms "$run" "$ms"

  log=$out/logs/window-40000-$run.txt
  DISPLAY=$window_display QT_QPA_PLATFORM=$window_platform \
    timeout -k 10 "$timeout_s" "$window" "$out/topologies/san-40000.json" >"$log" 2>&1 ||
    { echo "bench_window failed: $log" >&2; exit 1; }
  second=$(grep ': second pass: ' "$log")
  [[ $second =~ longest\ GUI\ block\ ([0-9.]+)\ ms,\ busy\ ([0-9.]+)\ ms ]] ||
    { echo "no second pass in $log" >&2; exit 1; }
  record clear40k_block_ms "$run" "${BASH_REMATCH[1]}"
  record clear40k_busy_ms "$run" "${BASH_REMATCH[2]}"
done
record note "load_after" "$(load)"

# The window waits this long at a pass's end before it calls the pass ended (velmora-cli does not).
pause_ms=$(sed -n 's/.*kPassEndPauseMs = \([0-9]*\);.*/\1/p' "$root/discovery/discoverythreads.h")
[[ -n $pause_ms ]] || { echo "the pass-end pause is not in discovery/discoverythreads.h" >&2; exit 1; }

python3 - "$raw" "$pause_ms" <<'EOF' | tee -a "$out/goals.txt"
import statistics
import sys

runs = {}
for line in open(sys.argv[1]):
    key, run, *values = line.split()
    if key in ("note", "load"):
        continue
    runs.setdefault(key, {})[int(run)] = float(values[0])


def series(key):
    return [runs[key][r] for r in sorted(runs[key])]


def paired(top, bottom, scale=1.0):
    return [runs[top][r] / (runs[bottom][r] * scale) for r in sorted(runs[top])]


window_ratio = paired("window10k_ms", "cli_wall_s", 1000.0)
pause_ms = float(sys.argv[2])
unpaused = [(runs["window10k_ms"][r] - pause_ms) / (runs["cli_wall_s"][r] * 1000) for r in sorted(runs["cli_wall_s"])]
per5k = [ms / 5000 for ms in series("pass5k_ms")]
per40k = [ms / 40000 for ms in series("pass40k_ms")]
linear = [a / b for a, b in zip(per40k, per5k)]

rows = [
    ("Discovery pass, 10,000 adapters", [ms / 1000 for ms in series("pass10k_ms")], 1.0, "s", 2),
    ("velmora-cli tree whole, 10,000: wall", series("cli_wall_s"), 1.5, "s", 2),
    ("velmora-cli tree whole, 10,000: user+sys CPU", series("cli_cpu_s"), 2.0, "s", 2),
    ("velmora-cli tree whole, 10,000: peak RSS", series("cli_rss_mb"), 120, "MB", 0),
    ("Window, 10,000: first pass's end / velmora-cli wall", window_ratio, 1.1, "x", 2),
    ("Window, 10,000: peak RSS at the first pass's end", series("window10k_rss_mb"), 150, "MB", 0),
    ("Clearing pass, 40,000: longest GUI-thread block", series("clear40k_block_ms"), 50, "ms", 0),
    ("Per adapter: 40,000 / 5,000", linear, 1.1, "x", 2),
]
info = [
    ("Window, 10,000: first pass's end", [ms / 1000 for ms in series("window10k_ms")], "s", 2),
    (f"Window, 10,000: the same less the {pause_ms:,.0f} ms pause at the pass's end / velmora-cli wall",
     unpaused, "x", 2),
    ("Clearing pass, 40,000: GUI thread busy at most", series("clear40k_busy_ms"), "ms", 0),
    ("Per adapter at 5,000", per5k, "ms", 3),
    ("Per adapter at 40,000", per40k, "ms", 3),
]


def figure(values, unit, digits):
    text = lambda v: f"{v:,.{digits}f}"
    median = statistics.median(values)
    spread = f" ({text(min(values))}–{text(max(values))})" if len(values) > 1 else ""
    return f"{text(median)} {unit}{spread}"


print(f"| Goal | Bound | Measured: median (range), {len(per5k)} runs | Met |")
print("|---|---:|---:|---|")
for name, values, bound, unit, digits in rows:
    median = statistics.median(values)
    within = sum(v <= bound for v in values)
    verdict = ("met" if median <= bound else "not met") + f" ({within}/{len(values)} runs)"
    print(f"| {name} | ≤ {bound} {unit} | {figure(values, unit, digits)} | {verdict} |")
for name, values, unit, digits in info:
    print(f"| {name} | – | {figure(values, unit, digits)} | – |")
EOF
echo "# load average after: $(load)" | tee -a "$out/goals.txt"
echo "results in $out/goals.txt, raw figures in $raw, program outputs in $out/logs"
