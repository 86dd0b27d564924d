#!/usr/bin/env bash
# Configures (once) and builds the suite, showing the build's progress.
#   build.sh [--dir DIR] [--type BUILD_TYPE] [TARGET...]
# Defaults: build/ with the Debug test build and every target; LS_JOBS caps
# the parallel jobs, LS_WERROR=ON makes warnings errors. Programs and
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

# LS_WERROR=ON (set by CI) turns every compiler warning into an error.
# LS_DEBUG_INFO=OFF (set by CI) leaves the line tables out.
# LS_UNITY=ON (set by CI) compiles the sources in batches: a build from nothing
# takes about half the time, but an edited source recompiles with its batch.
settings=()
[ -n "${LS_WERROR:-}" ] && settings=(-DLS_WERROR="$LS_WERROR")
[ -n "${LS_DEBUG_INFO:-}" ] && settings+=(-DLS_DEBUG_INFO="$LS_DEBUG_INFO")
[ -n "${LS_UNITY:-}" ] && settings+=(-DCMAKE_UNITY_BUILD="$LS_UNITY")
if [ ! -f "$build/build.ninja" ]; then
  echo "build: configuring $type build in $build"
  # The user's build needs no benchmarks; the test build keeps them building.
  bench=ON
  [ "$type" = Debug ] || bench=OFF
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DLS_BUILD_BENCH="$bench" "${settings[@]}" >>"$log" 2>&1 || fail
elif [ ${#settings[@]} -gt 0 ]; then
  cmake "${settings[@]}" "$build" >>"$log" 2>&1 || fail
fi

# LS_JOBS caps the parallel jobs (a shared machine); all cores otherwise.
jobs=${LS_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "build: building ${targets[*]:-everything} in $build ($jobs jobs)"
# One line each time the build gets five per cent further (in place on a terminal).
tty=0
[ -t 1 ] && tty=1
show() {
  if [ "$tty" = 1 ]; then printf '\r%s' "$1"; else printf '%s\n' "$1"; fi
}
# ninja names a step's count only once the first step has ended, which in a build
# from nothing can take minutes: until then the count is that of the commands the
# targets need, which is the same number.
shown=-5
if [ ! -f "$build/.ninja_log" ]; then
  steps=$(ninja -C "$build" -t commands "${targets[@]}" 2>/dev/null | wc -l)
  if [ "$steps" -gt 0 ]; then
    show "$(printf 'build: %3d%% (%d of %d steps)' 0 0 "$steps")"
    shown=0
  fi
fi
set +e
# Read line by line in the shell: awk implementations such as mawk read a pipe
# in large blocks, and the progress line would lag minutes behind the build.
progress() {
  local last=$shown line p n total
  while IFS= read -r line; do
    # Before the build, ninja checks its own files (two steps of its own): the
    # source folders' lists, and when they or a CMakeLists.txt changed, it
    # configures again.
    case $line in
      *"Re-checking globbed directories"*) continue ;;
      *"Re-running CMake"*)
        show "build: the build's files changed; configuring again"
        [ "$tty" = 1 ] && printf '\n'
        continue ;;
    esac
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
    n=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    [ "$total" -gt 0 ] || continue
    p=$((n * 100 / total))
    # ninja starts counting again after it has re-run cmake.
    [ "$p" -lt "$last" ] && last=$((p - p % 5 - 5))
    if [ "$p" -ge $((last + 5)) ] || [ "$n" -eq "$total" ]; then
      last=$p
      show "$(printf 'build: %3d%% (%d of %d steps)' "$p" "$n" "$total")"
    fi
  done
  [ "$tty" = 1 ] && [ "$last" -ge 0 ] && printf '\n'
  return 0
}
NINJA_STATUS="[%f/%t] " ninja -C "$build" -j "$jobs" "${targets[@]}" 2>&1 | tee -a "$log" | progress
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail
# What the build has to tell the user besides its progress: a default
# configuration of this build laid beside the one the user saved.
grep '^Program files: ' "$log" | sort -u || true
echo "build: done"
