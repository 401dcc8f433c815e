#!/usr/bin/env bash
# Times one discovery pass of the library's Linux backend over a large synthetic sysfs tree, beside
# `lsscsi -t -s` on the same tree, and prints a small table. The tree has no sg or bsg nodes, so
# the pass's SCSI commands fail at the open (after the library has found the LUN in sysfs).
# Results: $OUT/results.txt (table, the bench's breakdown), $OUT/pass.jsonl (one object per pass),
# $OUT/lsscsi.txt (lsscsi's output of the last run) and $OUT/stderr.txt.
#
# Usage: bench/run-linux.sh [BUILD_DIR]     (default: build-bench, built with scripts/build.sh normal)
# Environment:
#   HOSTS=16 TARGETS=64 LUNS=16 INITIATORS=4   the tree: FC hosts, targets per host, LUNs per
#                         target, remote initiators per host (16,384 LUNs)
#   PASS_RUNS=3           runs of bench_discovery, one pass each (about 3 s each at 16,384 LUNs)
#   LSSCSI_RUNS=5         runs of lsscsi -t -s
#   TREE_PARENT=$TMPDIR or /tmp   where the tree goes (16,384 LUNs: 370,000 entries, 1.5 GB on ext4)
#   KEEP_TREE=1           leave the tree there (its path is printed)
#   TIMEOUT_S=7200        bound for one run of bench_discovery
#   OUT=BUILD_DIR/bench-results-linux
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$root/build-bench}" && pwd)
bench=$build_dir/bench/bench_discovery
gen=$build_dir/bench/bench_gen_sysfs
out=${OUT:-$build_dir/bench-results-linux}
pass_runs=${PASS_RUNS:-3}
lsscsi_runs=${LSSCSI_RUNS:-5}
timeout_s=${TIMEOUT_S:-7200}

for tool in "$bench" "$gen"; do
  [[ -x $tool ]] || { echo "missing $tool: run scripts/build.sh normal $build_dir" >&2; exit 2; }
done
command -v lsscsi >/dev/null || { echo "lsscsi is missing: apt-get install -y lsscsi" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "GNU time is missing: apt-get install -y time" >&2; exit 2; }

tree=$(mktemp -d "${TREE_PARENT:-${TMPDIR:-/tmp}}/velmora-sysfs.XXXXXX")
cleanup() {
  if [[ -n ${KEEP_TREE:-} ]]; then
    echo "tree kept in $tree"
  else
    rm -rf "$tree"
  fi
}
trap cleanup EXIT

mkdir -p "$out"
: >"$out/results.txt"
: >"$out/pass.jsonl"
: >"$out/stderr.txt"
times="$out/times.txt"  # kind wall_s user_s sys_s max_rss_kb, one line per run
: >"$times"

{
  echo "# $(date -u +%Y-%m-%dT%H:%MZ) on $(nproc) cores, $(. /etc/os-release && echo "$PRETTY_NAME"), $(lsscsi --version 2>&1 | head -n1)"
  echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$gen" -o "$tree" --hosts "${HOSTS:-16}" --targets "${TARGETS:-64}" --luns "${LUNS:-16}" \
    --initiators "${INITIATORS:-4}" | sed 's/^/# /'
  echo "# filesystem of the tree: $(df -T "$tree" | awk 'NR == 2 { print $2 }')"
} | tee -a "$out/results.txt"

export KAVO_BACKEND=linux KAVO_SYSFS_ROOT=$tree/sys KAVO_DEV_DIR=$tree/dev
unset KAVO_TOPOLOGY
header=""
for ((run = 1; run <= pass_runs; ++run)); do
  echo "# discovery run $run: load average $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/results.txt"
  status=0
  /usr/bin/time -a -o "$times" -f "pass %e %U %S %M" timeout -k 10 "$timeout_s" "$bench" --label sysfs --details \
    --json "$out/pass.jsonl" $header >>"$out/results.txt" 2>>"$out/stderr.txt" || status=$?
  header=--no-header
  ((status == 0)) || echo "# discovery run $run ended with status $status" | tee -a "$out/results.txt"
done

for ((run = 1; run <= lsscsi_runs; ++run)); do
  /usr/bin/time -a -o "$times" -f "lsscsi %e %U %S %M" lsscsi -t -s --sysfsroot="$tree/sys" \
    >"$out/lsscsi.txt" 2>>"$out/stderr.txt"
done
echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/results.txt"

python3 - "$out/pass.jsonl" "$times" "$out/lsscsi.txt" <<'EOF' | tee -a "$out/results.txt"
import json, re, statistics, sys

passes = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
runs = {"pass": [], "lsscsi": []}
for line in open(sys.argv[2]):
    fields = line.split()
    if len(fields) == 5 and fields[0] in runs:
        runs[fields[0]].append([float(x) for x in fields[1:]])
lines = [l for l in open(sys.argv[3]) if l.strip()]

def span(values):
    return (f"{min(values):.2f}", f"{statistics.median(values):.2f}") if values else ("-", "-")

print()
print(f"{'':34} {'runs':>4} {'min s':>8} {'median s':>9} {'CPU s':>7} {'peak RSS MB':>11}  what it saw")
if passes:
    wall = [p["passMs"] / 1000 for p in passes]
    cpu = [p["processCpuMs"] / 1000 for p in passes]
    p = passes[-1]
    ops = p["treeOps"]
    saw = (f"{p['treeAdapters']} adapters, {ops['InsertTarget']['count']} target items, "
           f"{ops['InsertLun']['count']} LUN items, {p['mappedEntries']} FCP mapping entries")
    print(f"{'discovery pass (bench_discovery)':34} {len(wall):>4} {span(wall)[0]:>8} {span(wall)[1]:>9} "
          f"{statistics.median(cpu):>7.2f} {max(q['peakRssMb'] for q in passes):>11.0f}  {saw}")
if runs["pass"]:
    wall = [r[0] for r in runs["pass"]]
    print(f"{'  whole bench_discovery process':34} {len(wall):>4} {span(wall)[0]:>8} {span(wall)[1]:>9} "
          f"{statistics.median(r[1] + r[2] for r in runs['pass']):>7.2f} "
          f"{max(r[3] for r in runs['pass']) / 1024:>11.0f}  (start, warm-up, the 2 s end-of-pass pause)")
if runs["lsscsi"]:
    wall = [r[0] for r in runs["lsscsi"]]
    tuples = [re.match(r"\[(\d+):(\d+):(\d+):(\d+)\]", l) for l in lines]
    tuples = [t.groups() for t in tuples if t]
    hosts = len({t[0] for t in tuples})
    targets = len({t[:3] for t in tuples})
    fc = sum(1 for l in lines if " fc:0x" in l)
    sized = sum(1 for l in lines if re.search(r"\d(\.\d+)?[KMGTP]B\s*$", l))
    saw = f"{len(lines)} lines: {hosts} hosts, {targets} targets, {fc} with FC transport, {sized} with a size"
    print(f"{'lsscsi -t -s':34} {len(wall):>4} {span(wall)[0]:>8} {span(wall)[1]:>9} "
          f"{statistics.median(r[1] + r[2] for r in runs['lsscsi']):>7.2f} "
          f"{max(r[3] for r in runs['lsscsi']) / 1024:>11.1f}  {saw}")
if passes:
    p = passes[-1]
    print()
    print("Library calls of the last pass (tree builder), by kind:")
    print(f"  {'call':26} {'count':>6} {'total ms':>10} {'ms/call':>9}")
    for name, count in p["builderCalls"].items():
        if count:
            ms = p["builderCallMs"][name]
            print(f"  {name:26} {count:>6} {ms:>10.1f} {ms / count:>9.2f}")
    print(f"  other threads: {p['otherLibraryCalls']} calls")
EOF
