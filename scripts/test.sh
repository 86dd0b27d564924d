#!/usr/bin/env bash
# Installs what is missing, builds the Debug test build (build/) and runs every test with ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
# One entry per core: the entries compute rather than wait. On a loaded machine
# two per core took as long in all, and each entry twice as long.
jobs=$(nproc 2>/dev/null || echo 2)
cd "$root/build"
ctest --output-on-failure -j "$jobs" "$@"
