#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora-ccache}
"$root/scripts/build.sh" normal
exec "$root/build-normal/app/velmora" "$@"
