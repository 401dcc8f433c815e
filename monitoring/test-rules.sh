#!/bin/sh
# Checks the shipped rules with promtool and runs their unit tests (velmora.rules.test.yml).
set -eu
dir=$(cd "$(dirname "$0")" && pwd)
if ! command -v promtool >/dev/null 2>&1; then
  echo "promtool is not installed: it comes with Debian's prometheus package (scripts/install-deps.sh)" >&2
  exit 1
fi
promtool check rules "$dir/velmora.rules.yml"
cd "$dir"
promtool test rules velmora.rules.test.yml
