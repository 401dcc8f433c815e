#!/usr/bin/env bash
# Runs the fuzz targets for a bounded time each, several at a time, on a working copy of their
# seed corpora, then prints each target's executions and coverage and any crash, leak, timeout
# or out-of-memory input found. Exits non-zero when anything was found.
#
# Usage: scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [-w WORK_DIR] [TARGET...]
#   -t  seconds per target (default 60, or $FUZZ_SECONDS)
#   -j  targets run at once (default: the number of processors)
#   -b  the fuzz build (default build-fuzz; built or brought up to date first)
#   -w  where the corpus copies, logs and findings go (default BUILD_DIR/fuzz-runs/DATE-TIME)
#   TARGET: names as in fuzz/ (attributelist, topology, ...); default all.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)
build_dir=$root/build-fuzz
work_dir=""
while getopts "t:j:b:w:" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build_dir=$OPTARG ;;
    w) work_dir=$OPTARG ;;
    *) sed -n '6,12p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work_dir=${work_dir:-$build_dir/fuzz-runs/$(date +%Y%m%d-%H%M%S)}

"$root/scripts/build.sh" fuzz "$build_dir"
manifest=$build_dir/fuzz/targets.tsv

# A sanitizer report ends the run and leaves the input behind as a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mapfile -t all_targets < <(cut -f1 "$manifest")
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  grep -q -P "^\Q$target\E\t" "$manifest" || { echo "unknown fuzz target: $target (have: ${all_targets[*]})" >&2; exit 2; }
done

# One target: its corpora copied into a writable corpus, then libFuzzer for the time given.
run_target() {
  local target=$1 line executable dict corpora
  line=$(grep -P "^\Q$target\E\t" "$manifest")
  executable=$(cut -f2 <<<"$line")
  dict=$(cut -f3 <<<"$line")
  corpora=$(cut -f4 <<<"$line")
  local dir=$work_dir/$target
  mkdir -p "$dir/corpus" "$dir/findings"
  for corpus in $corpora; do
    [[ -d "$corpus" ]] && cp -r "$corpus/." "$dir/corpus/"
  done
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$dir/findings/")
  [[ -z "$dict" ]] || options+=(-dict="$dict")
  "$executable" "${options[@]}" "$dir/corpus" >"$dir/log" 2>&1 || echo $? >"$dir/exit"
}

echo "Fuzzing ${targets[*]} for $seconds s each, $jobs at a time, in $work_dir"
for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_target "$target" &
done
wait

found=0
printf '%-18s %12s %10s %8s %8s  %s\n' target executions exec/s cov ft findings
for target in "${targets[@]}"; do
  dir=$work_dir/$target
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$dir/log" | grep 'cov:' | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  findings=$(find "$dir/findings" -type f | sort)
  count=$(grep -c . <<<"$findings" || true)
  printf '%-18s %12s %10s %8s %8s  %s\n' "$target" "${executions:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$count"
  if [[ $count -gt 0 || -f "$dir/exit" ]]; then
    found=1
    [[ -z "$findings" ]] || sed 's/^/    /' <<<"$findings"
    echo "    log: $dir/log"
  fi
done
exit $found
