#!/usr/bin/env bash
# Configures and builds one variant: normal, asan (AddressSanitizer + UBSan) or tsan (ThreadSanitizer).
# Usage: scripts/build.sh VARIANT [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
variant=${1:?variant: normal, asan or tsan}
build_dir=${2:-$root/build-$variant}

case "$variant" in
  normal) sanitize="" ;;
  asan) sanitize=address ;;
  tsan) sanitize=thread ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac

# The benchmarks measure the normal build; the sanitizer builds leave them out.
bench=ON
[[ -z "$sanitize" ]] || bench=OFF

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_BUILD_BENCH="$bench" \
  -DVELMORA_SANITIZE="$sanitize" \
  -DVELMORA_WERROR=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
