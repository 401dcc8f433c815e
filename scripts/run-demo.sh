#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it on the built-in demo SAN: the main
# window when a display is available (DISPLAY or WAYLAND_DISPLAY set), otherwise one discovery
# pass with velmora-cli, printing the element tree. Arguments go to velmora-cli (for example:
# tree --by-fabric, tree --json, show 10:00:00:00:c9:3c:11:a0).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
# The demo SAN even on a host with adapters of its own (velmora-cli --topology still takes a file).
export KAVO_BACKEND=sim
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora-ccache}
"$root/scripts/build.sh" normal
if [[ $# -eq 0 && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec "$root/build-normal/app/velmora"
fi
[[ $# -gt 0 ]] || set -- tree
exec "$root/build-normal/app/velmora-cli" "$@"
