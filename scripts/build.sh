#!/usr/bin/env bash
# Configures and builds one variant: normal, asan (AddressSanitizer + UBSan), tsan (ThreadSanitizer)
# or fuzz (the libFuzzer targets of fuzz/, built with clang, ASan + UBSan).
# Usage: scripts/build.sh VARIANT [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
variant=${1:?variant: normal, asan, tsan or fuzz}
build_dir=${2:-$root/build-$variant}

# The benchmarks measure the normal build; the others leave them out.
case "$variant" in
  normal) options=(-DVELMORA_SANITIZE= -DVELMORA_BUILD_BENCH=ON) ;;
  asan) options=(-DVELMORA_SANITIZE=address -DVELMORA_BUILD_BENCH=OFF) ;;
  tsan) options=(-DVELMORA_SANITIZE=thread -DVELMORA_BUILD_BENCH=OFF) ;;
  # libFuzzer comes with clang; the fuzz build leaves out the program, the tests and the packaging.
  fuzz) options=(-DVELMORA_SANITIZE= -DVELMORA_BUILD_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF
                 -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${options[@]}" \
  -DVELMORA_WERROR=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
