#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the tree, runs the installed velmora-cli
# (also as its service runs it), then builds the Debian packages velmora-cli and velmora, checks
# their contents (every file under /usr, /lib or /etc, stripped binaries, computed dependencies,
# no Qt GUI library for velmora-cli, the library in a private directory, compressed manual pages,
# changelogs and documents, the maintainer scripts, lintian) and installs, enables, removes and
# purges them in a private dpkg root.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=${1:?build directory}
source=${2:?source directory}
work=$(mktemp -d)
serve=
stop_serve() { [[ -z "$serve" ]] || { kill "$serve" 2>/dev/null || true; wait "$serve" 2>/dev/null || true; serve=; }; }
trap 'stop_serve; rm -rf "$work"' EXIT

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
  share/doc/velmora/monitoring.md.gz
  share/doc/velmora/user-guide.md
  share/doc/velmora/velmora-cli.schema.json
  share/doc/velmora/examples/fabric-lab.json
  share/doc/velmora-cli/copyright
  share/doc/velmora-cli/changelog.Debian.gz
  share/doc/velmora-cli/monitoring.md.gz
  share/doc/velmora-cli/velmora-cli.schema.json
  share/doc/velmora-cli/examples/fabric-lab.json
  share/velmora/user-guide.md
  share/velmora/velmora-cli.schema.json
  share/velmora/prometheus/velmora.rules.yml
  share/velmora/prometheus/velmora.rules.test.yml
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
for file in share/man/man1/velmora.1.gz $(cd "$prefix" && find share/doc/velmora share/doc/velmora-cli -name '*.gz'); do
  [[ "$(od -An -tx1 -j4 -N4 "$prefix/$file" | tr -d ' ')" == 00000000 ]] || fail "$file has a time stamp"
  [[ $(( $(od -An -tu1 -j3 -N1 "$prefix/$file") & 8 )) -eq 0 ]] || fail "$file names its source"
  [[ $(od -An -tu1 -j8 -N1 "$prefix/$file") -eq 2 ]] || fail "$file is not compressed with gzip -9"
done
# Debian wants the documents over 4 KiB compressed, all but the copyright and the examples (which
# are used as they are); what programs open lies outside /usr/share/doc, linked from there.
big=$(cd "$prefix/share/doc" && find velmora velmora-cli -path '*/examples' -prune -o -type f -size +4k -not -name '*.gz' -not -name copyright -print)
[[ -z "$big" ]] || fail "uncompressed documents over 4 KiB: $big"
[[ "$(readlink "$prefix/share/doc/velmora/user-guide.md")" == ../../velmora/user-guide.md ]] || fail "share/doc/velmora/user-guide.md does not link to share/velmora"
[[ "$(readlink "$prefix/share/doc/velmora-cli/velmora-cli.schema.json")" == ../../velmora/velmora-cli.schema.json ]] \
  || fail "share/doc/velmora-cli/velmora-cli.schema.json does not link to share/velmora"
# The window's documents are velmora-cli's, linked (velmora depends on velmora-cli).
for page in "$prefix"/share/doc/velmora-cli/*.md.gz; do
  [[ "$(readlink "$prefix/share/doc/velmora/${page##*/}")" == "../velmora-cli/${page##*/}" ]] || fail "share/doc/velmora does not link to ${page##*/}"
done
for package in velmora velmora-cli; do
  grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$prefix/share/doc/$package/copyright" \
    || fail "$package: copyright is not machine-readable"
done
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

# Every relative link of the installed documents leads to an installed file: the page itself, or
# the page compressed, as a reader of /usr/share/doc finds it. The help's links lead to files
# outside /usr/share/doc.
for docs in "$prefix"/share/doc/velmora "$prefix"/share/doc/velmora-cli; do
  for page in "$docs"/*.md "$docs"/*.md.gz; do
    [[ -e "$page" ]] || continue
    while IFS= read -r target; do
      target=${target%%#*}
      [[ -z "$target" || "$target" == *://* ]] && continue
      [[ -e "$docs/$target" || -e "$docs/$target.gz" ]] || fail "${docs##*/}/${page##*/} links to $target, which is not installed"
    done < <(zcat -f "$page" | grep -o '\](\([^)]*\))' | sed 's/^](\(.*\))$/\1/')
  done
done
for page in "$prefix"/share/velmora/Help/*.htm; do
  [[ -e "$page" ]] || continue
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z "$target" || "$target" == *:* ]] && continue
    [[ -e "${page%/*}/$target" ]] || fail "help page ${page##*/} links to $target, which is not installed"
    [[ "$(realpath -m -s "${page%/*}/$target")" != "$prefix"/share/doc/* ]] || fail "help page ${page##*/} needs $target from share/doc"
  done < <(grep -o 'href="[^"]*"' "$page" | sed 's/^href="\(.*\)"$/\1/')
done
# The completion offers the commands, and show's WWNs from the sysfs tree it is pointed at.
completion=$(KAVO_SYSFS_ROOT="$source/tests/data/sysfs/qla2xxx-two-fabrics/sys" bash -c '
  source "$1"
  COMP_WORDS=(velmora-cli ""); COMP_CWORD=1; _velmora_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(velmora-cli --json show ""); COMP_CWORD=3; _velmora_cli; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/velmora-cli") || fail "bash completion"
[[ "$completion" == $'tree show list metrics serve stats path events\n0x50014380242b9750 0x50014380242b9752' ]] \
  || fail "bash completion offers: $completion"
# After a command, the completion offers its own options only: those its --help names.
for command in tree show list metrics serve stats path events; do
  offered=$(bash -c 'source "$1"; COMP_WORDS=(velmora-cli "$2" --); COMP_CWORD=2; _velmora_cli; printf "%s\n" "${COMPREPLY[@]}"' _ \
    "$prefix/share/bash-completion/completions/velmora-cli" "$command" | sort)
  taken=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora-cli" "$command" --help | grep -o -e '--[a-z][a-z-]*' | sort -u)
  [[ -n "$taken" && "$offered" == "$taken" ]] || fail "bash completion offers $command:" $offered "; it takes:" $taken
done

# The installed program finds its library through its run path, not through the build tree.
out=$(env -u LD_LIBRARY_PATH -u KAVO_TOPOLOGY KAVO_BACKEND=sim QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora-cli" tree --local-only 2>/dev/null) \
  || fail "installed velmora-cli did not run"
[[ -n "$out" ]] || fail "installed velmora-cli printed nothing"

# velmora-cli serve with the library settings of its service, on a host whose FC driver is not
# loaded yet: no adapter served (not the demo SAN's), the reason said once however many refreshes
# run; once the driver's hosts show, the next refresh serves them.
unit=$prefix/lib/systemd/system/velmora-cli-serve.service
service_env=($(sed -n 's/^Environment=\(KAVO_[A-Z_]*=[^ ]*\)$/\1/p' "$unit"))
grep -qx 'Restart=on-failure' "$unit" || fail "the service is not started again when it fails"
grep -q "^ExecStart=$prefix/bin/velmora-cli serve " "$unit" || fail "the service does not run the velmora-cli installed with it"
host=$work/late-driver
mkdir -p "$host/sys" "$host/dev"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
scrape() {
  local reply
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
  reply=$(cat <&3)
  exec 3<&-
  printf '%s\n' "$reply"
}
refreshes() { scrape 2>/dev/null | sed -n 's/^velmora_exporter_refreshes_total //p' || true; }
wait_for_refreshes() {
  local wanted=$1 count
  for _ in $(seq 150); do
    count=$(refreshes)
    [[ "$count" =~ ^[0-9]+$ ]] && (( count >= wanted )) && return 0
    sleep 0.2
  done
  fail "velmora-cli serve did not refresh $wanted times: $(cat "$work/serve.err")"
}
env -u LD_LIBRARY_PATH -u KAVO_BACKEND -u KAVO_TOPOLOGY -u KAVO_FABRIC_TOPOLOGY "${service_env[@]}" \
  KAVO_SYSFS_ROOT="$host/sys" KAVO_DEV_DIR="$host/dev" QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/velmora-cli" serve --listen "127.0.0.1:$port" --interval 1 2>"$work/serve.err" &
serve=$!
wait_for_refreshes 3
early=$(scrape)
cp -a "$source/tests/data/sysfs/qla2xxx-two-fabrics/sys/." "$host/sys/"
done_before=$(refreshes)
wait_for_refreshes $(( done_before + 2 ))
late=$(scrape)
stop_serve
reason="kavoapi: no FC host found under $host/sys: it has no class/fc_host (the FC transport is not loaded)"
[[ $(grep -cxF "$reason" "$work/serve.err") -eq 1 ]] || fail "the service's log does not say once why it serves no adapter: $(cat "$work/serve.err")"
! grep -q 'Demo SAN' "$work/serve.err" || fail "the service serves the demo SAN: $(cat "$work/serve.err")"
! grep -q '^velmora_\(adapter\|port\|target\)_[a-z_]*{' <<<"$early" || fail "the service serves adapters of a host without FC hosts"
grep -q '^velmora_port_up{port_wwn="50:01:43:80:24:2b:97:50"} 1$' <<<"$late" || fail "the service does not serve the adapters that came later"

# The Debian packages.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) || fail "cpack"
cli_deb=$(ls "$work"/package/velmora-cli_*.deb)
window_deb=$(ls "$work"/package/velmora_*.deb)
for package in velmora velmora-cli; do
  ddeb=$(ls "$work"/package/${package}-dbgsym_*.ddeb 2>/dev/null) || fail "no debugging symbols package for $package"
  # Its checksums name its own files.
  dpkg-deb --ctrl-tarfile "$ddeb" | tar -xO ./md5sums | grep -q '^[0-9a-f]\{32\}  usr/lib/debug/\.build-id/' \
    || fail "$package-dbgsym: md5sums"
done
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
contents "$cli_deb" > "$work/cli.contents"
contents "$window_deb" > "$work/window.contents"
# Debian's places only: no path of the build machine, nothing at the top but /usr, /lib and /etc.
outside=$(cat "$work/cli.contents" "$work/window.contents" | grep -v -e '^/$' -e '^/usr/' -e '^/lib/' -e '^/etc/' | head -5 || true)
[[ -z "$outside" ]] || fail "in a package outside /usr, /lib and /etc: $outside"
for file in /usr/bin/velmora-cli /usr/$library /lib/systemd/system/velmora-cli-serve.service \
            /lib/udev/rules.d/60-velmora-fc-bsg.rules /usr/share/bash-completion/completions/velmora-cli \
            /usr/share/man/man1/velmora-cli.1.gz /usr/share/velmora/velmora-cli.schema.json \
            /usr/share/doc/velmora-cli/copyright /usr/share/doc/velmora-cli/changelog.Debian.gz \
            /usr/share/doc/velmora-cli/monitoring.md.gz /usr/share/doc/velmora-cli/examples/fabric-lab.json \
            /usr/share/velmora/prometheus/velmora.rules.yml; do
  grep -qx "$file" "$work/cli.contents" || fail "not in velmora-cli: $file"
done
for file in /usr/bin/velmora /etc/xdg/Ostrel.conf /usr/share/applications/$desktop_id.desktop \
            /usr/share/metainfo/$desktop_id.metainfo.xml /usr/share/doc/velmora/copyright \
            /usr/share/doc/velmora/changelog.Debian.gz /usr/share/doc/velmora/user-guide.md \
            /usr/share/doc/velmora/monitoring.md.gz /usr/share/velmora/user-guide.md \
            /usr/share/man/man1/velmora.1.gz /usr/share/velmora/firmware-samples/kv2160-2.20A1.awc; do
  grep -qx "$file" "$work/window.contents" || fail "not in velmora: $file"
done
# No file in both: dpkg would refuse the second.
shared=$(comm -12 <(grep -v '/$' "$work/cli.contents" | sort) <(grep -v '/$' "$work/window.contents" | sort))
[[ -z "$shared" ]] || fail "in both packages: $shared"
dpkg-deb -e "$cli_deb" "$work/cli.control"
dpkg-deb -e "$window_deb" "$work/window.control"
version=$(dpkg-deb -f "$window_deb" Version)
[[ "$(dpkg-deb -f "$cli_deb" Version)" == "$version" ]] || fail "the packages' versions differ"
grep -qx /etc/xdg/Ostrel.conf "$work/window.control/conffiles" || fail "settings file is not a conffile"
# Computed from the binaries (dpkg-shlibdeps gives versions); the private library is no dependency.
# velmora-cli runs on a server without the GUI stack.
grep -q "^Depends: .*libqt6core6 (>= 6" "$work/cli.control/control" || fail "velmora-cli: Qt dependency missing"
grep -q "^Depends: .*libc6 (>= " "$work/cli.control/control" || fail "velmora-cli: dependencies not computed"
! grep -q "^Depends: .*\(libqt6gui\|libqt6widgets\|libqt6svg\|libqt6opengl\|libx11\|libxcb\|libwayland\)" "$work/cli.control/control" \
  || fail "velmora-cli depends on a graphical library: $(grep ^Depends: "$work/cli.control/control")"
grep -q "^Depends: .*libqt6widgets6 (>= 6" "$work/window.control/control" || fail "velmora: Qt dependency missing"
grep -q "^Depends: .*velmora-cli (= $version)" "$work/window.control/control" || fail "velmora: no dependency on velmora-cli $version"
grep -q "^Depends: .*libqt6svg6" "$work/window.control/control" || fail "velmora: no dependency on the SVG plugins"
grep -q "^Recommends: .*xdg-utils" "$work/window.control/control" || fail "velmora: nothing recommended that opens the help"
# velmora-cli takes over the files the single package of earlier revisions had.
grep -q "^Replaces: velmora (<< " "$work/cli.control/control" && grep -q "^Breaks: velmora (<< " "$work/cli.control/control" \
  || fail "velmora-cli does not replace the earlier velmora"
for control in cli window; do
  grep -q "^Homepage: https://" "$work/$control.control/control" || fail "$control: no homepage"
  grep -qx "Source: velmora" "$work/$control.control/control" || fail "$control: not built from the source package velmora"
  ! grep -q "^Depends: .*kavoapi" "$work/$control.control/control" || fail "$control: private library named as a dependency"
  # The library is private, so no script calls ldconfig, and no package has a trigger.
  for script in postinst prerm postrm; do
    [[ ! -e "$work/$control.control/$script" ]] || ! grep -q ldconfig "$work/$control.control/$script" || fail "$control: $script calls ldconfig"
  done
  [[ ! -e "$work/$control.control/triggers" ]] || fail "$control has triggers"
done
# The maintainer scripts are the service's and the udev rule's: velmora-cli's.
for script in postinst prerm postrm; do
  [[ -x "$work/cli.control/$script" ]] || fail "velmora-cli: no $script"
done
dpkg-deb -x "$cli_deb" "$work/unpacked"
dpkg-deb -x "$window_deb" "$work/unpacked"
grep -qx "VelmoraDir=/usr/share/velmora/" "$work/unpacked/etc/xdg/Ostrel.conf" || fail "packaged VelmoraDir"
for package in velmora velmora-cli; do
  zcat "$work/unpacked/usr/share/doc/$package/changelog.Debian.gz" | head -1 | grep -q "^velmora ($version) " \
    || fail "$package: changelog does not name version $version"
done
for file in usr/bin/velmora usr/bin/velmora-cli usr/$library; do
  ! readelf -S "$work/unpacked/$file" | grep -q -e '\.debug_info' -e '\.symtab' || fail "$file is not stripped"
done
# What the dynamic linker loads for the packaged velmora-cli: no Qt GUI library.
gui_libs=$(env -u LD_LIBRARY_PATH ldd "$work/unpacked/usr/bin/velmora-cli" | grep -E 'libQt6(Gui|Widgets|Svg|OpenGL)|libX11[.]|libxcb|libwayland|libGL(X|dispatch)?[.]|libEGL[.]' || true)
[[ -z "$gui_libs" ]] || fail "velmora-cli loads graphical libraries: $gui_libs"
# Every file the manual pages and the service name for the reader is in the packages.
named=$( (zcat "$work"/unpacked/usr/share/man/man1/*.1.gz | sed 's/\\-/-/g'
          sed -n 's/^\(Documentation\|ExecStart\)=//p' "$work/unpacked/lib/systemd/system/velmora-cli-serve.service") \
        | grep -o -e '/usr/share/[A-Za-z0-9_./-]*' -e '/usr/bin/[A-Za-z0-9_./-]*' -e '/lib/[A-Za-z0-9_./-]*' | sed 's/[.]$//' | sort -u)
for path in $named; do
  [[ -e "$work/unpacked$path" ]] || fail "a manual page or the service names $path, which is not in the packages"
done
# The service's documentation is in velmora-cli itself: a server has no velmora.
for path in $(sed -n 's/^Documentation=//p' "$work/unpacked/lib/systemd/system/velmora-cli-serve.service" | grep -o 'file:[^ ]*' | sed 's/^file://'); do
  grep -qx "$path" "$work/cli.contents" || fail "the service's documentation $path is not in velmora-cli"
done
# From scripts/install-deps.sh, so that this sees what scripts/build-deb.sh sees.
lintian --fail-on error,warning "$cli_deb" "$window_deb" "$work"/package/*-dbgsym_*.ddeb >"$work/lintian.out" 2>&1 \
  || fail "lintian: $(cat "$work/lintian.out")"

# Installs, is enabled by an administrator, is removed, installed again and purged, in a dpkg root
# of its own (its dependencies are the host's); the maintainer scripts act on that root
# (DPKG_ROOT), never on this machine's systemd.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
ours() { find /etc/systemd /var/lib/systemd -name '*velmora*' 2>/dev/null | sort; }
host_before=$(ours)
in_root() {
  dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless "$@" >/dev/null 2>"$work/dpkg.err" \
    || fail "dpkg $*: $(cat "$work/dpkg.err")"
}
wanted_by=$(sed -n 's/^WantedBy=//p' "$unit")
[[ -n "$wanted_by" ]] || fail "the service says nothing to enable it by"
wants=$root/etc/systemd/system/$wanted_by.wants/velmora-cli-serve.service
mask=$root/etc/systemd/system/velmora-cli-serve.service
in_root -i "$cli_deb" "$window_deb"
[[ -x "$root/usr/bin/velmora" && -x "$root/usr/bin/velmora-cli" ]] || fail "dpkg did not install the programs"
[[ ! -e "$wants" && ! -L "$wants" ]] || fail "the service is enabled on installation"
# An administrator enables it: the link systemctl enable makes (systemd need not be installed here).
mkdir -p "${wants%/*}"
ln -s /lib/systemd/system/velmora-cli-serve.service "$wants"
# Removed: the configuration stays, the enable links with it, the unit masked so they start nothing.
in_root --remove velmora velmora-cli
[[ ! -e "$root/usr/bin/velmora" && ! -e "$root/lib/systemd/system/velmora-cli-serve.service" ]] || fail "dpkg --remove left the programs"
[[ "$(readlink "$mask")" == /dev/null ]] || fail "the removed service is not masked"
# Installed again, velmora-cli alone as on a server: enabled as before, no longer masked.
in_root -i "$cli_deb"
[[ -L "$wants" && ! -L "$mask" ]] || fail "installed again, the service is not enabled as it was"
in_root -i "$window_deb"
in_root --purge velmora velmora-cli
left=$(find "$root" -not -type d -not -path "$root/var/lib/dpkg/*" | head -5)
[[ -z "$left" ]] || fail "left behind after purge: $left"
[[ "$(ours)" == "$host_before" ]] || fail "the maintainer scripts changed this machine's systemd state: $(ours)"
echo "install and package checks passed"
