#!/usr/bin/env bash
# Installs what is missing, builds the Debug test build (build/) and runs every test with ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
# Two entries per core: a good part of the suite waits on sockets, timers and child
# programs rather than computing.
jobs=$(( $(nproc 2>/dev/null || echo 2) * 2 ))
cd "$root/build"
ctest --output-on-failure -j "$jobs" "$@"
