#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the tree, runs the installed velmora-cli,
# then builds the Debian package, checks its contents (stripped binaries, computed dependencies,
# the library in a private directory, compressed manual pages and changelog, lintian when it is
# installed) and installs and removes it in a private dpkg root. Usage: check-install.sh BUILD_DIR
# SOURCE_DIR
set -euo pipefail

build=${1:?build directory}
source=${2:?source directory}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop_id=example.ostrel.Velmora
expected=(
  bin/velmora
  bin/velmora-cli
  share/applications/$desktop_id.desktop
  share/metainfo/$desktop_id.metainfo.xml
  share/icons/hicolor/scalable/apps/velmora.svg
  share/man/man1/velmora.1.gz
  share/man/man1/velmora-cli.1.gz
  share/bash-completion/completions/velmora-cli
  share/doc/velmora/copyright
  share/doc/velmora/changelog.Debian.gz
  share/doc/velmora/monitoring.md
  lib/systemd/system/velmora-cli-serve.service
  lib/udev/rules.d/60-velmora-fc-bsg.rules
  share/velmora/firmware-samples/kv2160-2.20A1.awc
  share/velmora/firmware-samples/kv-all-2.20A1.all
  etc/xdg/Ostrel.conf
)
[[ -d "$source/Help" ]] && expected+=(share/velmora/Help/Introduction.htm)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/velmora.png")
done
for file in "${expected[@]}"; do
  [[ -e "$prefix/$file" ]] || fail "not installed: $file"
done
# Only good images are offered to users.
[[ ! -e "$prefix/share/velmora/firmware-samples/bad-model.awc" ]] || fail "a broken sample image was installed"
# The library is the programs' own: in a private directory (lib/velmora, or lib/<triplet>/velmora
# on multiarch systems), not where the dynamic linker looks, with no link-time name; the programs
# find it through their run path.
library=$(cd "$prefix" && find lib -name 'libkavoapi.so.1')
[[ "$library" =~ ^lib/([a-z0-9_]+-[a-z0-9_]+-[a-z0-9_]+/)?velmora/libkavoapi\.so\.1$ ]] \
  || fail "library not in a private directory: $library"
private_dir=${library%/*}
[[ -z "$(cd "$prefix" && find lib -name 'libkavoapi*' -not -path "$private_dir/*")" ]] || fail "library outside $private_dir"
[[ ! -e "$prefix/$private_dir/libkavoapi.so" ]] || fail "library has a link-time name"
for program in velmora velmora-cli; do
  readelf -d "$prefix/bin/$program" | grep -qF "[\$ORIGIN/../$private_dir]" || fail "$program: run path"
done
# Equal sources give equal compressed files: no name or time stamp in the gzip header.
for file in share/man/man1/velmora.1.gz share/doc/velmora/changelog.Debian.gz; do
  [[ "$(od -An -tx1 -j4 -N4 "$prefix/$file" | tr -d ' ')" == 00000000 ]] || fail "$file has a time stamp"
  [[ $(( $(od -An -tu1 -j3 -N1 "$prefix/$file") & 8 )) -eq 0 ]] || fail "$file names its source"
done
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$prefix/share/doc/velmora/copyright" \
  || fail "copyright is not machine-readable"
grep -qx "VelmoraDir=$prefix/share/velmora/" "$prefix/etc/xdg/Ostrel.conf" || fail "VelmoraDir does not name the prefix"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$desktop_id.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$desktop_id.metainfo.xml" >"$work/appstream.out" 2>&1 \
    || fail "AppStream metadata: $(cat "$work/appstream.out")"
fi
if command -v man >/dev/null; then
  for page in velmora velmora-cli; do
    MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" >/dev/null 2>"$work/man.err" || fail "manual page $page"
    [[ ! -s "$work/man.err" ]] || fail "manual page $page warnings: $(cat "$work/man.err")"
  done
fi

# Every relative link of the installed documents leads to an installed file.
docs=$prefix/share/doc/velmora
for page in "$docs"/*.md; do
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z "$target" || "$target" == *://* ]] && continue
    [[ -e "$docs/$target" ]] || fail "${page##*/} links to $target, which is not installed"
  done < <(grep -o '\](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/')
done
# The completion offers the commands, and show's WWNs from the sysfs tree it is pointed at.
completion=$(KAVO_SYSFS_ROOT="$source/tests/data/sysfs/qla2xxx-two-fabrics/sys" bash -c '
  source "$1"
  COMP_WORDS=(velmora-cli ""); COMP_CWORD=1; _velmora_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(velmora-cli --json show ""); COMP_CWORD=3; _velmora_cli; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/velmora-cli") || fail "bash completion"
[[ "$completion" == $'tree show list metrics serve stats\n0x50014380242b9750 0x50014380242b9752' ]] \
  || fail "bash completion offers: $completion"
# After a command, the completion offers its own options only: those its --help names.
for command in tree show list metrics serve stats; do
  offered=$(bash -c 'source "$1"; COMP_WORDS=(velmora-cli "$2" --); COMP_CWORD=2; _velmora_cli; printf "%s\n" "${COMPREPLY[@]}"' _ \
    "$prefix/share/bash-completion/completions/velmora-cli" "$command" | sort)
  taken=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora-cli" "$command" --help | grep -o -e '--[a-z][a-z-]*' | sort -u)
  [[ -n "$taken" && "$offered" == "$taken" ]] || fail "bash completion offers $command:" $offered "; it takes:" $taken
done

# The installed program finds its library through its run path, not through the build tree.
out=$(env -u LD_LIBRARY_PATH -u KAVO_TOPOLOGY KAVO_BACKEND=sim QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora-cli" tree --local-only 2>/dev/null) \
  || fail "installed velmora-cli did not run"
[[ -n "$out" ]] || fail "installed velmora-cli printed nothing"

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) || fail "cpack"
deb=$(ls "$work"/package/*.deb)
ls "$work"/package/velmora-dbgsym_*.ddeb >/dev/null 2>&1 || fail "no debugging symbols package"
# Its checksums name its own files.
dpkg-deb --ctrl-tarfile "$work"/package/velmora-dbgsym_*.ddeb | tar -xO ./md5sums | grep -q '^[0-9a-f]\{32\}  usr/lib/debug/\.build-id/' \
  || fail "debugging symbols package: md5sums"
# Only the package itself calls for ldconfig when its library is not private.
[[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -e postinst -e postrm)" ]] || fail "maintainer scripts in the package"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents"
for file in /usr/bin/velmora /usr/bin/velmora-cli /usr/$library /etc/xdg/Ostrel.conf \
            /usr/share/applications/$desktop_id.desktop /usr/share/metainfo/$desktop_id.metainfo.xml \
            /usr/share/doc/velmora/copyright /usr/share/doc/velmora/changelog.Debian.gz \
            /usr/share/man/man1/velmora.1.gz /usr/share/velmora/firmware-samples/kv2160-2.20A1.awc; do
  grep -qx "$file" "$work/contents" || fail "not in the package: $file"
done
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/xdg/Ostrel.conf "$work/control/conffiles" || fail "settings file is not a conffile"
# Computed from the binaries (dpkg-shlibdeps gives versions); the private library is no dependency.
grep -q "^Depends: .*libqt6widgets6 (>= 6" "$work/control/control" || fail "Qt dependency missing"
grep -q "^Depends: .*libc6 (>= " "$work/control/control" || fail "dependencies not computed"
grep -q "^Depends: .*libqt6svg6" "$work/control/control" || fail "no dependency on the SVG plugins"
grep -q "^Recommends: .*xdg-utils" "$work/control/control" || fail "nothing recommended that opens the help"
! grep -q "^Depends: .*kavoapi" "$work/control/control" || fail "private library named as a dependency"
dpkg-deb -x "$deb" "$work/unpacked"
grep -qx "VelmoraDir=/usr/share/velmora/" "$work/unpacked/etc/xdg/Ostrel.conf" || fail "packaged VelmoraDir"
version=$(dpkg-deb -f "$deb" Version)
zcat "$work/unpacked/usr/share/doc/velmora/changelog.Debian.gz" | head -1 | grep -q "^velmora ($version) " \
  || fail "changelog does not name version $version"
for file in usr/bin/velmora usr/bin/velmora-cli usr/$library; do
  ! readelf -S "$work/unpacked/$file" | grep -q -e '\.debug_info' -e '\.symtab' || fail "$file is not stripped"
done
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" "$work"/package/velmora-dbgsym_*.ddeb >"$work/lintian.out" 2>&1 \
    || fail "lintian: $(cat "$work/lintian.out")"
fi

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
