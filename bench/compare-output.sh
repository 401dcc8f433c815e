#!/usr/bin/env bash
# Compares what two builds of velmora-cli print, byte for byte: a reference (built from a git
# revision, or a binary given) and a candidate (this checkout's build-normal, or a binary given).
#
# SANs: the built-in demo, the fabric lab (docs/examples/fabric-lab.json over the
# qla2xxx-two-fabrics capture), the seven sysfs captures of tests/data/sysfs, the test topologies
# (tests/data/json-faults-topology.json, kavolib/tests/topologies/*.json) and a generated SAN of
# 3,000 adapters (bench/gen-topology.py, fixed seed, mixed-case host names) with a few faults on
# the local host's adapters and targets. On each: tree, tree --by-fabric, tree --json,
# tree --by-fabric --json, list, list --json, metrics, and show (text and --json) of every
# adapter's port WWN that list gives and of every target port WWN of the tree; of the generated
# SAN's, the first ten (the local host's) and SHOW_MAX spread over the rest.
#
# Standard output, standard error and exit status must be the same. What grows while the SAN
# runs is masked: the port statistics' numbers (JSON "statistics" objects, the Port Statistics
# section of show, the port counters of metrics), the exporter's refresh time and duration, and
# the process metrics (CPU, memory, start time, open files).
# Comparing a binary with itself (--candidate-cli the reference's) shows that the masks suffice.
#
# Prints one line per SAN and, for each output that differs, its name and the start of a diff.
# Exits 0 when everything is the same, 1 when something differs or a run of the reference
# failed (a comparison of two failures proves nothing), 2 when it could not compare at all.
#
# Usage: bench/compare-output.sh [--reference REV | --reference-cli PATH] [--candidate-cli PATH]
#                                [--work DIR] [--jobs N] [--only SAN]...
#   --reference REV      build velmora-cli from REV (default HEAD) in a cache kept under
#                        ${XDG_CACHE_HOME:-~/.cache}/velmora-compare/COMMIT (rebuilt only when missing)
#   --reference-cli PATH take that binary instead
#   --candidate-cli PATH default: build-normal/app/velmora-cli of this checkout, built first
#   --work DIR           outputs and diffs are kept there (default: a new temporary folder)
#   --jobs N             runs at a time (default: the number of CPUs)
#   --only SAN           compare only SANs whose name starts with SAN (demo, fabric-lab,
#                        capture-..., topology-..., generated)
# Environment: SAN_HOSTS=600 SAN_ADAPTERS_PER_HOST=5 (the generated SAN), SHOW_MAX=40.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
reference_rev=HEAD
reference_cli=
candidate_cli=
work=
jobs=$(nproc)
only=()

usage() {
  sed -n '/^# Usage:/,/^# Environment:/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while (($#)); do
  case $1 in
    --reference) reference_rev=${2:?}; shift 2 ;;
    --reference-cli) reference_cli=${2:?}; shift 2 ;;
    --candidate-cli) candidate_cli=${2:?}; shift 2 ;;
    --work) work=${2:?}; shift 2 ;;
    --jobs) jobs=${2:?}; shift 2 ;;
    --only) only+=("${2:?}"); shift 2 ;;
    -h | --help) usage ;;
    *) echo "compare-output.sh: unknown argument: $1" >&2; usage ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "compare-output.sh: --jobs wants a positive number" >&2; exit 2; }
show_max=${SHOW_MAX:-40}
[[ $show_max =~ ^[1-9][0-9]*$ ]] || { echo "compare-output.sh: SHOW_MAX wants a positive number" >&2; exit 2; }

work=${work:-$(mktemp -d "${TMPDIR:-/tmp}/compare-output.XXXXXX")}
mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# --- the two binaries -------------------------------------------------------------------------

# Builds velmora-cli of a commit from an export of its tree (no worktree is registered) and
# prints the binary's path.
build_reference() {
  local commit
  commit=$(git -C "$root" rev-parse --verify --quiet "$1^{commit}") \
    || { echo "compare-output.sh: no such revision: $1" >&2; return 1; }
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmora-compare/$commit
  if [[ ! -x $cache/build/app/velmora-cli ]]; then
    echo "building the reference velmora-cli of ${commit:0:12} in $cache" >&2
    rm -rf "$cache/src" && mkdir -p "$cache/src" || return 1
    git -C "$root" archive "$commit" | tar -x -C "$cache/src" || return 1
    cmake -S "$cache/src" -B "$cache/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELMORA_SANITIZE= -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_SOAK=OFF -DVELMORA_BUILD_TESTS=OFF \
      >"$cache/configure.log" 2>&1 || { cat "$cache/configure.log" >&2; return 1; }
    cmake --build "$cache/build" --target velmora-cli --parallel "$(nproc)" >"$cache/build.log" 2>&1 \
      || { tail -40 "$cache/build.log" >&2; return 1; }
  fi
  echo "$cache/build/app/velmora-cli"
}

if [[ -z $reference_cli ]]; then
  reference_cli=$(build_reference "$reference_rev") || exit 2
fi
if [[ -z $candidate_cli ]]; then
  [[ -f $root/build-normal/build.ninja ]] \
    || { echo "compare-output.sh: no build-normal here; run scripts/build.sh normal first" >&2; exit 2; }
  cmake --build "$root/build-normal" --target velmora-cli >"$work/candidate-build.log" 2>&1 \
    || { tail -40 "$work/candidate-build.log" >&2; exit 2; }
  candidate_cli=$root/build-normal/app/velmora-cli
fi
for cli in "$reference_cli" "$candidate_cli"; do
  [[ -x $cli ]] || { echo "compare-output.sh: not an executable: $cli" >&2; exit 2; }
done
reference_cli=$(realpath "$reference_cli")
candidate_cli=$(realpath "$candidate_cli")
echo "reference: $reference_cli"
echo "candidate: $candidate_cli"

# --- the SANs ---------------------------------------------------------------------------------

# Each SAN: a name and its environment, assignments parted by the unit separator.
sep=$'\x1f'
san_names=()
declare -A san_env
add_san() {  # name, assignments...
  local name=$1
  shift
  local IFS=$sep
  san_names+=("$name")
  san_env[$name]="$*"
}

# Nothing outside decides what the library answers: no device nodes of this machine (the
# captures have none), settings and runtime files of our own.
devices=$work/dev
mkdir -p "$devices" "$work/config" "$work/runtime" && chmod 700 "$work/runtime"

add_san demo KAVO_BACKEND=sim
add_san fabric-lab KAVO_BACKEND=linux "KAVO_SYSFS_ROOT=$root/tests/data/sysfs/qla2xxx-two-fabrics/sys" \
  "KAVO_DEV_DIR=$devices" "KAVO_FABRIC_TOPOLOGY=$root/docs/examples/fabric-lab.json"
for capture in "$root"/tests/data/sysfs/*/; do
  capture=${capture%/}
  add_san "capture-$(basename "$capture")" KAVO_BACKEND=linux "KAVO_SYSFS_ROOT=$capture/sys" "KAVO_DEV_DIR=$devices"
done
for topology in "$root"/tests/data/json-faults-topology.json "$root"/kavolib/tests/topologies/*.json; do
  add_san "topology-$(basename "$topology" .json)" KAVO_BACKEND=sim "KAVO_TOPOLOGY=$topology"
done

# A generated SAN, with faults that leave values unknown: the local host's adapters 1 (no port
# attributes) and 2 (no HBA attributes), and its targets 1 (no INQUIRY), 5 (no READ CAPACITY)
# and 9 (no REPORT LUNS).
generate_san() {
  python3 "$root/bench/gen-topology.py" --hosts "${SAN_HOSTS:-600}" --adapters-per-host "${SAN_ADAPTERS_PER_HOST:-5}" \
    --fabrics 2 --targets-per-adapter 4 --luns-per-target 4 --target-share 2 --name-case mixed \
    --latency-local 0 --latency-remote 0 --seed 20270104 -o "$1.plain" || return 1
  python3 - "$1.plain" "$1" <<'EOF'
import json, sys
san = json.load(open(sys.argv[1]))
adapters = san["hosts"][0]["adapters"]
targets = san["targets"]
faults = [("GetPortAttributes", adapters[1]), ("GetHBAAttributes", adapters[2]),
          ("ScsiInquiry", targets[1]), ("ScsiReadCapacity", targets[5]), ("ScsiReportLUNs", targets[9])]
san["faults"] = [{"op": op, "wwn": item["portWwn"], "status": 2} for op, item in faults]
json.dump(san, open(sys.argv[2], "w"), separators=(",", ":"))
EOF
}
generated=$work/generated-san.json
if generate_san "$generated"; then
  add_san generated KAVO_BACKEND=sim "KAVO_TOPOLOGY=$generated"
else
  echo "FAILED     the generated SAN could not be written" >&2
  exit 2
fi

selected() {
  ((${#only[@]} == 0)) && return 0
  local prefix
  for prefix in "${only[@]}"; do
    [[ $1 == "$prefix"* ]] && return 0
  done
  return 1
}

# --- running ----------------------------------------------------------------------------------

# Runs one binary on one SAN: stdout, stderr and exit status into PREFIX.out, .err, .rc.
run_cli() {  # san, binary, prefix, arguments...
  local san=$1 cli=$2 prefix=$3
  shift 3
  local assignments
  IFS=$sep read -r -a assignments <<<"${san_env[$san]}"
  local unset_kavo=()
  local name
  for name in $(compgen -e); do
    [[ $name == KAVO_* ]] && unset_kavo+=(-u "$name")
  done
  env "${unset_kavo[@]}" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "${assignments[@]}" \
    "$cli" "$@" >"$prefix.out" 2>"$prefix.err"
  echo $? >"$prefix.rc"
}

running=0
# Runs both binaries on one SAN with these arguments, a few at a time.
queue() {  # san, label, arguments...
  local san=$1 label=$2
  shift 2
  local dir=$work/out/$san
  mkdir -p "$dir"
  printf '%s\n' "$label" >>"$dir/labels"
  local side cli
  for side in reference candidate; do
    [[ $side == reference ]] && cli=$reference_cli || cli=$candidate_cli
    while ((running >= jobs)); do
      wait -n
      running=$((running - 1))
    done
    run_cli "$san" "$cli" "$dir/$label.$side" "$@" &
    running=$((running + 1))
  done
}

drain() {
  wait
  running=0
}

# The port WWNs (second column) list gives, and the target port WWNs of the tree's JSON, in order.
adapter_wwns() {
  awk 'length($2) == 23 && $2 ~ /^[0-9a-f][0-9a-f](:[0-9a-f][0-9a-f])+$/ { print $2 }' "$1"
}
target_wwns() {
  awk '/"kind": "target"/ { target = 1; next }
       target && /"portWwn": "/ { gsub(/[",]/, "", $2); print $2; target = 0 }' "$1" | awk '!seen[$0]++'
}

# At most SHOW_MAX of the lines, spread over them, the first ten (the local host's) always.
spread() {
  awk -v max="$show_max" '{ line[NR] = $0 }
       END { for (i = 1; i <= NR; i++) if (NR <= max || i <= 10 || (i - 1) % int((NR + max - 1) / max) == 0) print line[i] }'
}

# --- masks ------------------------------------------------------------------------------------

mask_json() {  # the numbers inside each "statistics" object
  awk '/"statistics": \{/ { inside = 1; print; next }
       inside && /^ *\}/ { inside = 0 }
       inside { sub(/: [0-9]+/, ": #") }
       { print }'
}
mask_show_text() {  # the values of the Port Statistics section
  awk '/^Port Statistics$/ { inside = 1; print; next }
       /^[^ ]/ { inside = 0 }
       inside { sub(/[0-9]+$/, "#") }
       { print }'
}
mask_metrics() {  # the port counters and the time since their reset; the refresh's time and duration; the process's own figures
  awk '!/^#/ && ($1 ~ /^velmora_port_[a-z_]*_total[{ ]/ || $1 ~ /^velmora_port_[a-z_]*_total$/ \
                 || $1 ~ /^velmora_port_time_since_reset_seconds/ || $1 ~ /^velmora_exporter_last_refresh_/ \
                 || $1 ~ /^process_/) \
       { sub(/ [^ ]+$/, " #") }
       { print }'
}

masked() {  # label, file
  case $1 in
    *json*) mask_json <"$2" ;;
    show-*) mask_show_text <"$2" ;;
    metrics) mask_metrics <"$2" ;;
    *) cat "$2" ;;
  esac
}

# --- the comparison ---------------------------------------------------------------------------

started=$SECONDS
for san in "${san_names[@]}"; do
  selected "$san" || continue
  rm -rf "$work/out/$san"
  queue "$san" tree tree
  queue "$san" tree--by-fabric tree --by-fabric
  queue "$san" tree--json tree --json
  queue "$san" tree--by-fabric--json tree --by-fabric --json
  queue "$san" list list
  queue "$san" list--json list --json
  queue "$san" metrics metrics
done
drain
for san in "${san_names[@]}"; do
  selected "$san" || continue
  dir=$work/out/$san
  adapter_wwns "$dir/list.reference.out" >"$dir/adapters"
  target_wwns "$dir/tree--json.reference.out" >"$dir/targets"
  if [[ $san == generated ]]; then
    spread <"$dir/adapters" >"$dir/adapters.shown"
    spread <"$dir/targets" >"$dir/targets.shown"
  else
    cp "$dir/adapters" "$dir/adapters.shown"
    cp "$dir/targets" "$dir/targets.shown"
  fi
  while read -r wwn; do
    queue "$san" "show-$wwn" show "$wwn"
    queue "$san" "show-$wwn--json" show "$wwn" --json
  done < <(cat "$dir/adapters.shown" "$dir/targets.shown")
done
drain

status=0
compared=0
for san in "${san_names[@]}"; do
  selected "$san" || continue
  dir=$work/out/$san
  same=0
  different=0
  failed=0
  while read -r label; do
    compared=$((compared + 1))
    reference=$dir/$label.reference
    candidate=$dir/$label.candidate
    for part in out err; do
      masked "$label" "$reference.$part" >"$reference.$part.masked"
      masked "$label" "$candidate.$part" >"$candidate.$part.masked"
    done
    if [[ $(cat "$reference.rc") != 0 ]]; then
      failed=$((failed + 1))
      echo "  FAILED     $san $label: the reference ended with status $(cat "$reference.rc"): $(head -c 300 "$reference.err")"
    elif cmp -s "$reference.out.masked" "$candidate.out.masked" && cmp -s "$reference.err.masked" "$candidate.err.masked" \
      && cmp -s "$reference.rc" "$candidate.rc"; then
      same=$((same + 1))
    else
      different=$((different + 1))
      echo "  DIFFERENT  $san $label (status $(cat "$reference.rc") / $(cat "$candidate.rc"); kept in $dir)"
      for part in out err; do
        diff -u --label "reference $part" --label "candidate $part" "$reference.$part.masked" "$candidate.$part.masked" \
          | head -20 | sed 's/^/      /'
      done
    fi
  done <"$dir/labels"
  adapters=$(wc -l <"$dir/adapters")
  targets=$(wc -l <"$dir/targets")
  shown=$(($(wc -l <"$dir/adapters.shown") + $(wc -l <"$dir/targets.shown")))
  summary="$san: $adapters adapters, $targets targets, $shown shown; $same of $((same + different + failed)) outputs the same"
  if ((different == 0 && failed == 0)); then
    echo "same       $summary"
  else
    echo "DIFFERENT  $summary, $different different, $failed failed in the reference"
    status=1
  fi
done
if ((compared == 0)); then
  echo "FAILED     nothing was compared" >&2
  exit 2
fi
echo "$compared outputs compared in $((SECONDS - started)) s; kept in $work/out"
if ((status == 0)); then
  echo "identical"
else
  echo "NOT identical"
fi
exit $status
