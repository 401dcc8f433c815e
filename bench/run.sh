#!/usr/bin/env bash
# Generates SANs of growing size and times discovery over each, with no latency and with 1 ms
# per library call. Results: $OUT/results.txt (table and breakdowns), $OUT/results.jsonl (one JSON
# object per pass) and $OUT/stderr.txt.
#
# Usage: bench/run.sh [BUILD_DIR]     (default: build-bench, built with scripts/build.sh normal)
# Environment:
#   SIZES="100:20 1000:200 5000:1000 10000:2000 40000:8000"  adapters:hosts per SAN
#   LATENCIES="0 1"         ms per call, local and remote alike
#   MAX_LATENT_ADAPTERS=5000   largest SAN run with a nonzero latency (10,000 at 1 ms takes ~7 min)
#   PASSES_NO_LATENCY=2     the second pass also times clearing a full tree
#   PASSES_LATENCY=1
#   TIMEOUT_S=600           bound for one run of bench_discovery
#   FABRICS=2 TARGETS=4 LUNS=4 SHARE=2 NAME_CASE=lower   passed to gen-topology.py
#   BENCH_ARGS="--by-fabric"   more options for bench_discovery
#   WINDOW=1                each SAN without latency is also run in a shown window (label
#                           san-N-win), on DISPLAY or else on an Xvfb started for the run; 0: off
#   OUT=BUILD_DIR/bench-results
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/private-xvfb.sh
source "$root/bench/private-xvfb.sh"
build_dir=${1:-$root/build-bench}
bench=$build_dir/bench/bench_discovery
cli=$build_dir/app/velmora-cli
out=${OUT:-$build_dir/bench-results}
sizes=${SIZES:-"100:20 1000:200 5000:1000 10000:2000 40000:8000"}
latencies=${LATENCIES:-"0 1"}
max_latent=${MAX_LATENT_ADAPTERS:-5000}
timeout_s=${TIMEOUT_S:-600}

for tool in "$bench" "$cli"; do
  [[ -x $tool ]] || { echo "missing $tool: run scripts/build.sh normal $build_dir" >&2; exit 2; }
done
mkdir -p "$out/topologies"
: >"$out/results.jsonl"
: >"$out/results.txt"
: >"$out/stderr.txt"

generate() {  # adapters hosts latency file
  python3 "$root/bench/gen-topology.py" --hosts "$2" --adapters-per-host $(($1 / $2)) \
    --fabrics "${FABRICS:-2}" --targets-per-adapter "${TARGETS:-4}" --luns-per-target "${LUNS:-4}" \
    --target-share "${SHARE:-2}" --name-case "${NAME_CASE:-lower}" \
    --latency-local "$3" --latency-remote "$3" -o "$4"
}

# Every generated file must load: the library itself is the judge.
check="$out/topologies/check.json"
generate 10 2 0 "$check"
"$cli" tree --topology "$check" >/dev/null 2>>"$out/stderr.txt" || { echo "generated topology does not load" >&2; exit 1; }

{
  echo "# $(date -u +%Y-%m-%dT%H:%MZ) on $(nproc) cores, $(. /etc/os-release && echo "$PRETTY_NAME")"
  echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# fabrics ${FABRICS:-2}, targets/adapter ${TARGETS:-4}, LUNs/target ${LUNS:-4}, share ${SHARE:-2}," \
    "host names ${NAME_CASE:-lower}, options: ${BENCH_ARGS:-none}"
} | tee -a "$out/results.txt"
# A display for the shown-window runs: the session's, or a private Xvfb for the run.
window_display=""
if [[ ${WINDOW:-1} == 1 ]]; then
  if [[ -n ${DISPLAY:-} ]]; then
    window_display=$DISPLAY
  elif command -v Xvfb >/dev/null; then
    start_private_xvfb
    window_display=$private_display
  else
    echo "# no DISPLAY and no Xvfb: the shown-window runs are left out" | tee -a "$out/results.txt"
  fi
fi

header=""
run_bench() {  # label passes file [bench options...]
  local label=$1 passes=$2 file=$3
  shift 3
  local started status=0
  started=$(date +%s)
  timeout -k 10 "$timeout_s" "$bench" --topology "$file" --label "$label" --passes "$passes" \
    --details --json "$out/results.jsonl" $header ${BENCH_ARGS:-} "$@" >>"$out/results.txt" 2>>"$out/stderr.txt" || status=$?
  header=--no-header
  if ((status != 0)); then
    echo "# $label: ended with status $status after $(($(date +%s) - started)) s" | tee -a "$out/results.txt"
  fi
  grep -E "^$label " "$out/results.txt" | tail -n "$passes" || true
}

for latency in $latencies; do
  for size in $sizes; do
    adapters=${size%%:*}
    hosts=${size##*:}
    if ((latency > 0 && adapters > max_latent)); then
      echo "# skipped: $adapters adapters at $latency ms (MAX_LATENT_ADAPTERS=$max_latent)" | tee -a "$out/results.txt"
      continue
    fi
    file="$out/topologies/san-$adapters-${latency}ms.json"
    generate "$adapters" "$hosts" "$latency" "$file"
    passes=${PASSES_NO_LATENCY:-2}
    ((latency == 0)) || passes=${PASSES_LATENCY:-1}
    echo "# san-$adapters at $latency ms: load average $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/results.txt"
    run_bench "san-$adapters" "$passes" "$file"
    if ((latency == 0)) && [[ -n $window_display ]]; then
      echo "# san-$adapters-win: load average $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/results.txt"
      DISPLAY=$window_display QT_QPA_PLATFORM=xcb run_bench "san-$adapters-win" "$passes" "$file" --show
    fi
  done
done
echo "results in $out/results.txt and $out/results.jsonl"
