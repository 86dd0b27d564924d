#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test.
# Idempotent and quiet when everything is there already.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ lld pkg-config
  # libraries
  qtbase5-dev qttools5-dev-tools qtwebengine5-dev
  libprotobuf-dev protobuf-compiler zlib1g-dev libcjson-dev libtinyxml-dev libqrencode-dev
  libmbedtls-dev libjsoncpp-dev libjsmn-dev libmatio-dev libhdf5-dev libusb-1.0-0-dev libcurl4-openssl-dev libdeflate-dev
  qtkeychain-qt5-dev libjs-leaflet fonts-noto-cjk qttranslations5-l10n libx11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb libxcb1-dev
  python3 python3-can python3-canmatrix python3-scipy python3-h5py python3-protobuf python3-crcmod
  python3-gpxpy python3-paho-mqtt mosquitto openssl can-utils iproute2 tshark jq zbar-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: ${#missing[@]} Debian packages to install: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install packages" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# The whole apt output goes to a log that stays; the terminal gets one line
# per package (and its dependencies) as apt unpacks it.
log=$(mktemp "${TMPDIR:-/tmp}/logstudio-setup.XXXXXX.log")
echo "setup: updating the package lists (full log: $log)"
if ! $SUDO apt-get update >>"$log" 2>&1; then
  echo "setup: apt-get update failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
set +e
$SUDO apt-get install -y "${missing[@]}" 2>&1 | tee -a "$log" |
  awk '/^Unpacking / { printf "setup: installing %s\n", $2; fflush() }'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "setup: installing failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
echo "setup: done"
