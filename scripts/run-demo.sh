#!/usr/bin/env bash
# Installs what is needed, builds the program and runs one discovery pass over the built-in demo
# SAN, printing the element tree. Arguments go to velmora-cli (for example: tree --by-fabric,
# tree --json, show 10:00:00:00:c9:3c:11:a0).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora-ccache}
"$root/scripts/build.sh" normal
[[ $# -gt 0 ]] || set -- tree
exec "$root/build-normal/app/velmora-cli" "$@"
