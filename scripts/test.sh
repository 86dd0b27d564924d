#!/usr/bin/env bash
# Installs what is missing, builds the Debug test build (build/) and runs every test with ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
# Many tests spend their time waiting (sockets, timers, child programs): two
# per core keep the cores busy, and every time limit holds under that load.
jobs=$(( $(nproc 2>/dev/null || echo 1) * 2 ))
cd "$root/build"
ctest --output-on-failure -j "$jobs" "$@"
