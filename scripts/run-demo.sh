#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it on the built-in demo SAN: the main
# window when a display is available (DISPLAY or WAYLAND_DISPLAY set), otherwise one discovery
# pass with velmora-cli, printing the element tree. Arguments go to velmora-cli (for example:
# tree --by-fabric, tree --json, show 10:00:00:00:c9:3c:11:a0).
#
# Only what the demo needs is built (the two programs, the library, the sample firmware images),
# optimised, in build-demo/: the tests, benchmarks and soak driver are left to scripts/test-all.sh.
# Everything but the program's own output goes to standard error, so `run-demo.sh tree --json | jq .`
# works.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$root/build-demo
"$root/scripts/install-deps.sh" >&2

# The demo SAN even on a host with adapters of its own (velmora-cli --topology still takes a file).
export KAVO_BACKEND=sim
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora-ccache}
# Paths under the clone are hashed relative to it, so a clone at another path finds the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_SOAK=OFF >&2
cmake --build "$build_dir" --parallel "$(nproc)" --target velmora velmora-cli kavo_firmware_samples >&2

if [[ $# -eq 0 && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec "$build_dir/app/velmora"
fi
[[ $# -gt 0 ]] || set -- tree
exec "$build_dir/app/velmora-cli" "$@"
