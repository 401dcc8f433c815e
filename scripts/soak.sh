#!/usr/bin/env bash
# Soak run: the main window offscreen against a generated SAN with random faults, driven for a
# bounded time under ThreadSanitizer (or in the normal build), then closed in the middle of a pass.
# Not part of the tests. Prints passes, actions, message boxes, the faults injected into the SAN
# (or the fabric), ThreadSanitizer reports and the resident memory after every hundred passes;
# the whole log is kept.
#
# Usage: scripts/soak.sh [--minutes N] [--variant tsan|normal] [--build-dir DIR] [--log DIR]
#                        [--seed N] [--hosts N] [--no-build] [--show] [--fabric] [-- DRIVER_OPTIONS...]
#        scripts/soak.sh --report LOG    (the summary of an earlier run's log)
#        scripts/soak.sh --help          (this text; the driver's own options: velmora_soak --help)
# --show paints the window in the ThreadSanitizer build too (expect reports inside QtGui's
# painting threads, which the sanitizer cannot follow). --hosts sets the SAN's size (4 adapters
# each): a small SAN gives short passes, so many of them in the time. --fabric serves the SAN's local
# host through the Linux backend (a synthetic sysfs tree) with its fabrics emulated, zoned per
# local adapter and failing at random (rejects, time-outs, busy, bent answers).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The comment at the top of this file, without its marks.
usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}"
}

# The faults the simulated SAN injected, by kind, each with its share of the calls.
report_san_faults() {
  local log=$1
  grep -q "^SOAK san_calls " "$log" || return 0
  echo "faults injected into the simulated SAN (share of its calls):"
  awk '$1 == "SOAK" && $2 == "san_calls" { calls = $3 }
       $1 == "SOAK" && ($2 ~ /^san_fault\./ || $2 == "san_faults") { name[++n] = $2; count[n] = $3 }
       END {
         printf "  calls %d\n", calls
         for (i = 1; i <= n; ++i) {
           label = name[i]; sub(/^san_fault\./, "", label); if (label == "san_faults") label = "all"
           printf "  %s %d (%.3f %%)\n", label, count[i], (calls > 0 ? 100 * count[i] / calls : 0)
         }
       }' "$log"
}

# Prints what a soak log holds; the exit status is the run's, or 0 for --report.
report() {
  local log=$1 status=$2 reports
  reports=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
  echo "exit status: $status"
  echo "ThreadSanitizer reports: $reports"
  grep -E "^SOAK (fabric_lab|passes|actions|messageboxes|windows_opened|final_close|max_gui_gap_ms|longest_pass_ms|seconds|checks_failed|check_failed|result) " "$log" || true
  report_san_faults "$log"
  if grep -q "^SOAK fabric\." "$log"; then
    echo "fabric requests by what was done to them:"
    grep -E "^SOAK fabric\." "$log" | sed 's/^SOAK fabric\./  /' || true
  fi
  echo "actions by kind:"
  grep -E "^SOAK action\." "$log" | sed 's/^SOAK action\./  /' || true
  echo "message boxes:"
  grep -E "^SOAK messagebox " "$log" | sed 's/^SOAK messagebox /  /' || true
  echo "resident memory (passes: kB):"
  grep -E "^SOAK rss " "$log" | sed 's/^SOAK rss /  /' || true
  if [[ $reports -gt 0 ]]; then
    echo "first lines of each report:"
    grep -A 12 "WARNING: ThreadSanitizer" "$log" | grep -E "WARNING|#[0-4] " | head -80
  fi
  [[ $status -eq 0 && $reports -eq 0 ]]
}
minutes=20
variant=tsan
build_dir=
log_dir=
seed=1
hosts=
build=1
force_show=0
fabric=0
driver_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes|--variant|--build-dir|--log|--seed|--hosts|--report)
      [[ $# -ge 2 ]] || { echo "$1 needs a value (see scripts/soak.sh --help)" >&2; exit 2; } ;;
  esac
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --minutes) minutes=$2; shift 2 ;;
    --variant) variant=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --log) log_dir=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --hosts) hosts=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --show) force_show=1; shift ;;
    --fabric) fabric=1; shift ;;
    --report) report "$2" 0; exit ;;
    --) shift; driver_args=("$@"); break ;;
    *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$variant" in tsan|normal) ;; *) echo "variant: tsan or normal" >&2; exit 2 ;; esac
build_dir=${build_dir:-$root/build-soak-$variant}
log_dir=${log_dir:-$build_dir/soak-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$log_dir"

if [[ $build == 1 ]]; then
  "$root/scripts/build.sh" "$variant" "$build_dir"
fi
driver=$build_dir/soak/velmora_soak
[[ -x $driver ]] || { echo "no soak driver at $driver" >&2; exit 1; }

# The sanitizer build runs several times slower: a smaller SAN, memory sampled more often, a pass
# given longer before it counts as stuck, and no painting (QtGui paints on a thread pool whose
# hand-offs ThreadSanitizer cannot see: the tests leave painting out of that build for the same reason).
default_hosts=60 stall=60 rss_every=100 show=()
if [[ $variant == tsan ]]; then
  default_hosts=50 stall=300 rss_every=10 show=(--no-show)
fi
hosts=${hosts:-$default_hosts}
[[ $force_show == 1 ]] && show=()
topology=$log_dir/soak-san.json
fabric_args=() fabric_driver=()
if [[ $fabric == 1 ]]; then
  fabric_args=(--zones --unmanaged-every 3)
  fabric_driver=(--fabric)
fi
python3 "$root/soak/gen-soak-topology.py" --seed "$seed" --hosts "$hosts" "${fabric_args[@]}" -o "$topology"
log=$log_dir/soak.log
echo "soak: $variant build, $minutes min$([[ $fabric == 1 ]] && echo ", Linux backend and emulated fabric"), log in $log"
set +e
QT_QPA_PLATFORM=offscreen \
TSAN_OPTIONS="suppressions=$root/scripts/sanitizers/tsan.supp halt_on_error=0 second_deadlock_stack=1 history_size=4" \
  "$driver" --topology "$topology" --seconds $((minutes * 60)) --seed "$seed" --fast-pauses 20 \
  --stall-seconds "$stall" --rss-every "$rss_every" "${show[@]}" "${fabric_driver[@]}" --firmware-dir "$build_dir/firmware-samples" "${driver_args[@]}" >"$log" 2>&1
status=$?
set -e

report "$log" "$status"
