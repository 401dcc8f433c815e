#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test three times: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build and a ThreadSanitizer build; then the fuzz
# build, whose tests are short runs of the fuzz targets from their seed corpora.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

# A sanitizer report fails the test that produced it (in the fuzz build, libFuzzer stops at it and
# exits non-zero).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/scripts/sanitizers/tsan.supp:print_suppressions=0:second_deadlock_stack=1:exitcode=66"

failed=()
for variant in normal asan tsan fuzz; do
  start=$SECONDS
  echo "=== $variant: build"
  "$root/scripts/build.sh" "$variant"
  echo "=== $variant: test"
  if ! ctest --test-dir "$root/build-$variant" --output-on-failure --parallel "$(nproc)"; then
    failed+=("$variant")
  fi
  echo "=== $variant: $((SECONDS - start)) s"
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All four builds passed."
