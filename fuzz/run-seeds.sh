#!/usr/bin/env bash
# Runs one fuzz target as a test: run-seeds.sh SCRATCH FUZZER [LIBFUZZER OPTIONS AND CORPUS DIRS]...
# SCRATCH is emptied and passed as the first corpus directory, the one libFuzzer writes new inputs
# to, so the committed seed corpus is only read.
set -euo pipefail
scratch=${1:?scratch directory}
fuzzer=${2:?fuzz target}
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"
exec "$fuzzer" "$scratch" "$@"
