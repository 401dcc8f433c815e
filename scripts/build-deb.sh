#!/usr/bin/env bash
# Builds the Debian packages velmora-cli and velmora in build-deb/: optimised (Release), with
# Debian's hardening flags (dpkg-buildflags: fortify, stack protector, relro, bind-now, PIE),
# stripped, their dependencies computed by dpkg-shlibdeps, each with a -dbgsym package beside it;
# then checks them with lintian.
# Installs what it needs from Debian's packages first. Usage: scripts/build-deb.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root/build-deb}

# With dpkg-dev (dpkg-buildflags, dpkg-shlibdeps) and lintian for the check.
bash "$root/scripts/install-deps.sh"

# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
# From the source tree, so that the file-prefix map names it.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
export CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)"
export CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)"
export LDFLAGS="$(flags LDFLAGS)"

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_SOAK=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
# Only the packages of this build lie there afterwards: those of an earlier version would be
# checked in their place, and installed beside them by `apt install ./build-deb/velmora*.deb`.
rm -f "$build_dir"/velmora_*.deb "$build_dir"/velmora-cli_*.deb "$build_dir"/velmora-dbgsym_*.ddeb "$build_dir"/velmora-cli-dbgsym_*.ddeb
(cd "$build_dir" && cpack --config CPackConfig.cmake >/dev/null)

packages=("$build_dir"/velmora-cli_*.deb "$build_dir"/velmora_*.deb "$build_dir"/velmora-cli-dbgsym_*.ddeb "$build_dir"/velmora-dbgsym_*.ddeb)
lintian --fail-on error,warning "${packages[@]}"
# Lintian only informs about these; here they fail the build.
hardening=$(lintian -I --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro \
            "${packages[0]}" "${packages[1]}" 2>/dev/null)
[[ -z "$hardening" ]] || { echo "$hardening" >&2; exit 1; }
# A binary whose fortifiable calls all have sizes the compiler proves safe has no checked call for
# lintian to see (velmora-cli's package overrides that tag): every unit must have been built fortified.
unfortified=$(python3 -c 'import json, sys
print("\n".join(e["file"] for e in json.load(open(sys.argv[1])) if "-D_FORTIFY_SOURCE=" not in e["command"]))' \
              "$build_dir/compile_commands.json")
[[ -z "$unfortified" ]] || { echo "built without _FORTIFY_SOURCE: $unfortified" >&2; exit 1; }
printf '%s\n' "${packages[@]}"
