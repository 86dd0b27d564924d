#!/usr/bin/env bash
# Pictures of every registered page of a model (or of one page) in Chinese and
# English, rendered under Xvfb with the real fonts, for people to look at.
#   scripts/page-shots.sh MODEL [PAGE_ID]      prints the folder with the PNG files
set -euo pipefail
model=${1:?usage: scripts/page-shots.sh MODEL [PAGE_ID]}
page=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
ninja -C "$build" -j4 page_shots >/dev/null
out=$(mktemp -d "${TMPDIR:-/tmp}/page-shots.XXXXXX")
QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1600x1200x24' \
  "$build/bin/page_shots" "$model" ${page:+"$page"} "$out" >&2
echo "$out"
