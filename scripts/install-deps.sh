#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  # tst_cli_json_schema checks velmora-cli's JSON against its schema.
  python3 python3-jsonschema
  # The Debian package: dpkg-shlibdeps computes its dependencies, lintian checks it (tst_install
  # and scripts/build-deb.sh build it).
  dpkg-dev lintian
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  # The topology loader reads its file as a stream of JSON events (docs/topology.md).
  rapidjson-dev
  # The fuzz build: clang 14 and its runtime libraries, libFuzzer among them.
  clang libclang-rt-14-dev
  # tst_fcgs_tshark has Wireshark's dissectors read the name-server frames our codec writes.
  tshark
  # velmora-cli serve reads Prometheus' web configuration (YAML) and checks bcrypt passwords;
  # tst_prometheus runs Debian's prometheus and promtool against it; tst_rules has promtool test
  # the shipped alerting rules (and fails without it).
  libyaml-dev libcrypt-dev prometheus
  # velmora-cli serve compresses answers with zlib and checks a certificate against its key with OpenSSL.
  zlib1g-dev libssl-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
