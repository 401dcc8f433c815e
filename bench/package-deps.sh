#!/usr/bin/env bash
# The dependency tree of each built package: how many packages an installation into a minimal
# Debian system brings (the package's Depends, recursively, without Recommends), and their
# installed size. Reads the package lists apt has; reports, changes nothing.
# Usage: bench/package-deps.sh PACKAGE.deb...
set -euo pipefail

tree() {
  # Depends and Pre-Depends only; a virtual package ("<name>") is resolved through the real ones
  # apt lists beneath it.
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^ ' | grep -v '^<' | sort -u
}

for deb in "$@"; do
  name=$(dpkg-deb -f "$deb" Package)
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | grep -v '^$' \
            | grep -vx 'velmora-cli' || true)
  packages=$(tree $depends)
  # velmora depends on velmora-cli, which apt does not know: its own dependencies count.
  if dpkg-deb -f "$deb" Depends | grep -q 'velmora-cli'; then
    for other in "$@"; do
      [[ "$(dpkg-deb -f "$other" Package)" == velmora-cli ]] || continue
      packages=$(printf '%s\n%s\n' "$packages" "$(tree $(dpkg-deb -f "$other" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g'))" | sort -u)
    done
  fi
  count=$(grep -c . <<<"$packages")
  kib=0
  for package in $packages; do
    size=$(apt-cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Installed-Size: //p' | head -1)
    kib=$(( kib + ${size:-0} ))
  done
  printf '%-12s %4d packages  %6d MiB installed\n' "$name" "$count" $(( kib / 1024 ))
done
