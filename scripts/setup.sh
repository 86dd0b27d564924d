#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test.
# Idempotent and quiet when everything is there already.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ pkg-config
  # libraries
  qtbase5-dev qttools5-dev-tools qtwebengine5-dev
  libprotobuf-dev protobuf-compiler zlib1g-dev libcjson-dev libtinyxml-dev libqrencode-dev
  libmbedtls-dev libjsoncpp-dev libjsmn-dev libmatio-dev libusb-1.0-0-dev libcurl4-openssl-dev
  qtkeychain-qt5-dev libjs-leaflet fonts-noto-cjk
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb
  python3 python3-can python3-canmatrix python3-scipy python3-h5py python3-protobuf python3-crcmod
  python3-gpxpy python3-paho-mqtt mosquitto openssl can-utils iproute2 tshark jq
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install packages" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
