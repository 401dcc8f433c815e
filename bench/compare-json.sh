#!/usr/bin/env bash
# Compares two builds of velmora-cli: the JSON of whole passes (by host and by fabric) over the
# demo SAN and over generated SANs of 1,000 and 10,000 adapters, with lower- and mixed-case host
# names. Prints one line per comparison; exits 1 if any output differs, or if any comparison asked
# for was not made (a SAN not generated, a malformed size). The port statistics grow
# with time while the SAN runs, so their numbers are masked (null stays null); everything else
# must be the same bytes.
#
# Usage: bench/compare-json.sh BASELINE_CLI NEW_CLI [WORK_DIR]
# Environment: SIZES="1000:200 10000:2000" (adapters:hosts), CASES="lower mixed"
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
baseline=${1:?usage: compare-json.sh BASELINE_CLI NEW_CLI [WORK_DIR]}
candidate=${2:?usage: compare-json.sh BASELINE_CLI NEW_CLI [WORK_DIR]}
work=${3:-$(mktemp -d)}
mkdir -p "$work"
differences=0
compared=0  # comparisons made: a list that is not split, or a SAN not generated, must not pass silently

# Live counters: the numbers inside each "statistics" object.
mask_counters() {
  awk '/"statistics": \{/ { inside = 1; print; next }
       inside && /^ *\}/ { inside = 0 }
       inside { sub(/: [0-9]+/, ": #") }
       { print }' "$1"
}

compare() {  # label, then the arguments after "tree --json"
  local label=$1
  shift
  "$baseline" tree --json "$@" 2>"$work/baseline.err" | mask_counters /dev/stdin >"$work/baseline.json"
  local baseline_status=${PIPESTATUS[0]}
  "$candidate" tree --json "$@" 2>"$work/new.err" | mask_counters /dev/stdin >"$work/new.json"
  local new_status=${PIPESTATUS[0]}
  compared=$((compared + 1))
  # Both read the same file, so even the SAN's source they name is the same.
  if ((baseline_status == 0 && new_status == 0)) && cmp -s "$work/baseline.json" "$work/new.json"; then
    echo "same       $label ($(wc -c <"$work/new.json") bytes, status $new_status)"
  else
    echo "DIFFERENT  $label (status $baseline_status / $new_status; kept in $work/$label.*)"
    cp "$work/baseline.json" "$work/$label.baseline.json"
    cp "$work/new.json" "$work/$label.new.json"
    differences=1
  fi
}

for grouping in "" --by-fabric; do
  compare "demo${grouping}" $grouping
done
read -r -a sizes <<<"${SIZES:-1000:200 10000:2000}"
read -r -a cases <<<"${CASES:-lower mixed}"
expected=$((2 + 2 * ${#sizes[@]} * ${#cases[@]}))
for size in "${sizes[@]}"; do
  adapters=${size%%:*}
  hosts=${size##*:}
  if [[ ! $adapters =~ ^[0-9]+$ || ! $hosts =~ ^[1-9][0-9]*$ || $size != *:* ]]; then
    echo "FAILED     size '$size' is not ADAPTERS:HOSTS" >&2
    differences=1
    continue
  fi
  for name_case in "${cases[@]}"; do
    file="$work/san-$adapters-$name_case.json"
    if ! python3 "$root/bench/gen-topology.py" --hosts "$hosts" --adapters-per-host $((adapters / hosts)) \
      --fabrics 2 --targets-per-adapter 4 --luns-per-target 4 --target-share 2 --name-case "$name_case" \
      --latency-local 0 --latency-remote 0 -o "$file"; then
      echo "FAILED     san-$adapters-$name_case could not be generated" >&2
      differences=1
      continue
    fi
    for grouping in "" --by-fabric; do
      compare "san-$adapters-$name_case${grouping}" --topology "$file" $grouping
    done
  done
done
if ((compared != expected)); then
  echo "FAILED     $compared comparisons made, $expected expected" >&2
  differences=1
fi
exit $differences
