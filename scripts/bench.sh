#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/ (speed and memory goals live there, not in tests),
# then prints the conversion and decode rates side by side with python-can and canmatrix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLS_BUILD_BENCH=ON >/dev/null
ninja -C "$root/build-bench" >/dev/null
results="$root/build-bench/results"
mkdir -p "$results"
for b in "$root"/build-bench/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  "$b" --benchmark_out="$results/$name.json" --benchmark_out_format=json
done
/usr/bin/python3 "$root/bench/sigcodec_canmatrix.py" 100000 | tee "$results/sigcodec_canmatrix.txt"
echo
/usr/bin/python3 "$root/bench/ratios.py" "$results"
