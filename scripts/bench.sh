#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/ (speed and memory goals live there, not in tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLS_BUILD_BENCH=ON >/dev/null
ninja -C "$root/build-bench" >/dev/null
for b in "$root"/build-bench/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
