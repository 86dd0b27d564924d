#!/usr/bin/env bash
# Configures (once) and builds the suite, showing the build's progress.
#   build.sh [--dir DIR] [--type BUILD_TYPE] [TARGET...]
# Defaults: build/ with the Debug test build and every target; LS_JOBS caps
# the parallel jobs. Programs and
# libraries land in DIR/bin. The whole output goes to DIR/last-build.log, which
# stays there; when the build fails, its end is shown with the log's name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
type=Debug
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) build=$2; shift 2 ;;
    --type) type=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac
mkdir -p "$build"
log="$build/last-build.log"
: >"$log"

fail() {
  echo "build: failed; the end of the log ($log):" >&2
  tail -n 40 "$log" >&2
  exit 1
}

if [ ! -f "$build/build.ninja" ]; then
  echo "build: configuring $type build in $build"
  # The user's build needs no benchmarks; the test build keeps them building.
  bench=ON
  [ "$type" = Debug ] || bench=OFF
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DLS_BUILD_BENCH="$bench" >>"$log" 2>&1 || fail
fi

# LS_JOBS caps the parallel jobs (a shared machine); all cores otherwise.
jobs=${LS_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "build: building ${targets[*]:-everything} in $build ($jobs jobs)"
# One line each time the build gets five per cent further (in place on a terminal).
tty=0
[ -t 1 ] && tty=1
set +e
NINJA_STATUS="[%f/%t] " ninja -C "$build" -j "$jobs" "${targets[@]}" 2>&1 | tee -a "$log" |
  awk -v tty="$tty" '
    match($0, /^\[[0-9]+\/[0-9]+\] /) {
      split(substr($0, 2, RLENGTH - 3), n, "/")
      if (n[2] > 0) {
        p = int(n[1] * 100 / n[2])
        if (p >= last + 5 || n[1] == n[2]) {
          last = p
          line = sprintf("build: %3d%% (%d of %d steps)", p, n[1], n[2])
          if (tty) printf "\r%s", line; else print line
          fflush()
        }
      }
    }
    END { if (tty && last != "") printf "\n" }'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail
echo "build: done"
