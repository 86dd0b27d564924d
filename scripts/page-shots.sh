#!/usr/bin/env bash
# Pictures of the pages and dialogs in Chinese and English as a user sees them:
# every page in the main window filling a screen of the given size, every
# dialog in front of it; rendered under Xvfb with the real fonts, for people to
# look at. What the checks find (clipped texts, overlapping controls, windows
# too large that do not scroll, Chinese left in English texts) is printed.
#   scripts/page-shots.sh [-s WIDTHxHEIGHT] [MODEL [PAGE_ID]]
# Without a model: every page once and every dialog. Default size 1366x768.
# Prints the folder with the PNG files.
set -euo pipefail
size=1366x768
if [ "${1:-}" = "-s" ]; then
  size=${2:?usage: scripts/page-shots.sh [-s WIDTHxHEIGHT] [MODEL [PAGE_ID]]}
  shift 2
fi
case "$size" in
  [0-9]*x[0-9]*) ;;
  *) echo "page-shots: the size is WIDTHxHEIGHT, as 1366x768" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
ninja -C "$build" -j4 page_shots >/dev/null
out=$(mktemp -d "${TMPDIR:-/tmp}/page-shots.XXXXXX")
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${size}x24" "$build/bin/page_shots" "$@" "$out" >&2
echo "$out"
