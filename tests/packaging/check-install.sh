#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the tree, runs the installed velmora-cli,
# then builds the Debian package, checks its contents and installs and removes it in a private
# dpkg root. Usage: check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=${1:?build directory}
source=${2:?source directory}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/velmora
  bin/velmora-cli
  lib/libkavoapi.so.1
  share/applications/velmora.desktop
  share/icons/hicolor/scalable/apps/velmora.svg
  share/man/man1/velmora-cli.1
  share/velmora/firmware-samples/kv2160-2.20A1.awc
  share/velmora/firmware-samples/kv-all-2.20A1.all
  etc/xdg/Ostrel.conf
)
[[ -d "$source/Help" ]] && expected+=(share/velmora/Help/Introduction.htm)
for file in "${expected[@]}"; do
  [[ -e "$prefix/$file" ]] || fail "not installed: $file"
done
# Only good images are offered to users.
[[ ! -e "$prefix/share/velmora/firmware-samples/bad-model.awc" ]] || fail "a broken sample image was installed"
grep -qx "VelmoraDir=$prefix/share/velmora/" "$prefix/etc/xdg/Ostrel.conf" || fail "VelmoraDir does not name the prefix"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "desktop entry"
fi
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/velmora-cli.1" >/dev/null 2>"$work/man.err" || fail "manual page"
  [[ ! -s "$work/man.err" ]] || fail "manual page warnings: $(cat "$work/man.err")"
fi

# The installed program finds its library through its run path, not through the build tree.
out=$(env -u LD_LIBRARY_PATH -u KAVO_TOPOLOGY KAVO_BACKEND=sim QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora-cli" tree --local-only 2>/dev/null) \
  || fail "installed velmora-cli did not run"
[[ -n "$out" ]] || fail "installed velmora-cli printed nothing"

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) || fail "cpack"
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents"
for file in /usr/bin/velmora /usr/bin/velmora-cli /usr/lib/libkavoapi.so.1 /etc/xdg/Ostrel.conf \
            /usr/share/applications/velmora.desktop /usr/share/velmora/firmware-samples/kv2160-2.20A1.awc; do
  grep -qx "$file" "$work/contents" || fail "not in the package: $file"
done
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/xdg/Ostrel.conf "$work/control/conffiles" || fail "settings file is not a conffile"
grep -q "^Depends: .*libqt6widgets6" "$work/control/control" || fail "Qt dependency missing"
dpkg-deb -x "$deb" "$work/unpacked"
grep -qx "VelmoraDir=/usr/share/velmora/" "$work/unpacked/etc/xdg/Ostrel.conf" || fail "packaged VelmoraDir"

# Installs and removes cleanly, in a dpkg root of its own (its dependencies are the host's).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -i "$deb" >/dev/null 2>"$work/dpkg.err" \
  || fail "dpkg -i: $(cat "$work/dpkg.err")"
[[ -x "$root/usr/bin/velmora" ]] || fail "dpkg did not install the program"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --purge velmora >/dev/null 2>"$work/dpkg.err" \
  || fail "dpkg --purge: $(cat "$work/dpkg.err")"
left=$(find "$root" -type f -not -path "$root/var/*" | head -5)
[[ -z "$left" ]] || fail "left behind after removal: $left"
echo "install and package checks passed"
