#!/usr/bin/env bash
# Configures (once) and builds the suite into build/; programs and libraries land in build/bin.
# Quiet when the build succeeds; the whole build output when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
log="$build/last-build.log"
if ! ninja -C "$build" -j "$jobs" >"$log" 2>&1; then
  cat "$log"
  echo "build failed" >&2
  exit 1
fi
