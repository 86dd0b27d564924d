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
  # tests and benchmarks (named even where another package only recommends
  # them: xvfb-run needs xauth, the tests call file; a machine may skip recommends)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth file libxcb1-dev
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
# apt's lines in the C locale: the lines below look for them.
export LC_ALL=C

# Another package manager may hold apt's locks: on a fresh machine apt-daily
# and unattended-upgrades run in its first minutes. apt gives up at once; this
# waits until they are free, saying so. The locks are where apt's configuration
# puts them (APT_CONFIG names another configuration).
eval "$(apt-config shell apt_status Dir::State::status/f apt_lists Dir::State::lists/d apt_archives Dir::Cache::archives/d)"
apt_admin=$(dirname "${apt_status:-/var/lib/dpkg/status}")
apt_locks=("$apt_admin/lock-frontend" "$apt_admin/lock" "${apt_lists:-/var/lib/apt/lists/}lock"
           "${apt_archives:-/var/cache/apt/archives/}lock")

# The process that holds a lock on the file; nothing when it is free. apt and
# dpkg take fcntl locks, which /proc/locks lists by device and inode (blocked
# requests marked "->"): no root needed to look.
lock_holder() {
  local id
  id=$(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null) || return 0
  # shellcheck disable=SC2086
  id=$(printf '%02x:%02x:%s' $id)
  awk -v id="$id" '$2 != "->" { for (i = 3; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks
}

wait_for_apt_locks() {
  local told="" lock pid busy
  while :; do
    busy=""
    for lock in "${apt_locks[@]}"; do
      pid=$(lock_holder "$lock")
      [ -n "$pid" ] || continue
      busy=$lock
      if [ "$told" != "$lock" ]; then
        echo "setup: waiting for $(cat "/proc/$pid/comm" 2>/dev/null || echo "another program") (process $pid)," \
             "which holds the package manager's lock $lock"
        told=$lock
      fi
      break
    done
    [ -n "$busy" ] || break
    sleep 1
  done
  [ -z "$told" ] || echo "setup: the package manager is free; going on"
}

# The whole apt output goes to a log that stays.
log=$(mktemp "${TMPDIR:-/tmp}/logstudio-setup.XXXXXX.log")

# Runs an apt step once the locks are free. Another package manager may take
# a lock between the wait and the step, which apt then refuses at once: the
# step waits again and is repeated.
apt_step() {
  local from status=0
  while :; do
    wait_for_apt_locks
    from=$(wc -l <"$log")
    "$@" || status=$?
    if [ "$status" -ne 0 ] && tail -n +"$((from + 1))" "$log" | grep -q "Could not get lock"; then
      status=0
      sleep 1
      continue
    fi
    return "$status"
  done
}
apt_update() { $SUDO apt-get update >>"$log" 2>&1; }
# The terminal gets one line per package (and its dependencies) as apt unpacks it.
apt_install() {
  $SUDO apt-get install -y "${missing[@]}" 2>&1 | tee -a "$log" |
    awk '/^Unpacking / { printf "setup: installing %s\n", $2; fflush() }'
  return "${PIPESTATUS[0]}"
}

echo "setup: updating the package lists (full log: $log)"
if ! apt_step apt_update; then
  echo "setup: apt-get update failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
if ! apt_step apt_install; then
  echo "setup: installing failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
echo "setup: done"
