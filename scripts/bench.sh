#!/usr/bin/env bash
# Builds the optimised build with its benchmarks (build-release/, as scripts/build.sh --dir
# build-release --type Release makes it, with the benchmarks switched on) and prints the figures the
# speed goals are measured by: bench/ratios.py, each conversion against python-can's writers,
# can-utils' log2asc and canmatrix, the 100 MB A2L read and logstudio's first window, with the core
# count and the load before and after.
#
#   scripts/bench.sh [RATIOS OPTIONS]        the figures of bench/ratios.py (--help lists its options)
#   scripts/bench.sh --all [RATIOS OPTIONS]  every Google Benchmark program under bench/ first, its JSON
#                                            output in build-release/results/
#   scripts/bench.sh --damage [DAMAGE OPTIONS]
#                                            what damage costs a conversion beside its bytes (bench/damage.py,
#                                            --help lists its options): zeros of 1-500 MiB behind a version-3
#                                            file of plain blocks, one of compressed blocks and a version-2
#                                            file, a cluster of zeros and a lost one in the middle of the
#                                            compressed version-3 file and of a 200 MB version-2 file,
#                                            each against the file undamaged: processor time (at most 2x),
#                                            peak memory (at most 32 MiB more), the longest time the progress
#                                            went quiet and how long a Stop took (each under a second); with
#                                            --against BIN an older build's library side by side (an older
#                                            reader takes minutes on the longest tails; --tails 1,8,64 keeps
#                                            them short), --keep DIR makes the files (3.3 GB) once
#   scripts/bench.sh --only folders --against BIN --keep DIR
#                                            the folder-size axis: the same frames as folders of 4, 40
#                                            and 400 files and one of 1,000 small files, each format's
#                                            wall, processor time and peak memory beside the other
#                                            build's. Its folders (about 600 MB) are made once in DIR and
#                                            taken again by later runs; --folders, --file-frames,
#                                            --small, --small-frames and --formats change them; --large
#                                            adds a card of 120 files of 350,000 frames and one file of
#                                            40M frames (about 1.2 GB more, made once in about 10
#                                            minutes; each of their runs writes and removes GBs of
#                                            text).
#
# Against an older commit (the speed-up column and the goals of a rework): build that commit in a
# folder of its own and name its program folder, e.g. for the engine before the conversion rework:
#   git worktree add /tmp/base 8d7385d
#   (cd /tmp/base && scripts/build.sh --dir build-release --type Release framexport sigcodec)
#   scripts/bench.sh --against /tmp/base/build-release/bin
# With its benchmarks built too (cmake -DLS_BUILD_BENCH=ON /tmp/base/build-release, then the targets
# a2lreader_parse_bench shell_startup_bench logstudio) its A2L and start-up figures are shown as well.
#
# A laptop's two cores: --cores pins every timed program of both builds to the cores named (its
# worker count follows them), the builds alternate run by run and each figure is the median of
# --repeat runs with its spread; keep the named cores free of other work and run the script itself
# (its python, the making of the folders) on the others:
#   taskset -c 2-7 scripts/bench.sh --only folders --against /tmp/base/build-release/bin --keep DIR --cores 0,1 --repeat 3 \
#     --large --goal-wall 1.3 --goal-cpu 0.9
# Each block names the load at its start and end and how much of the pinned cores other work took.
#
# The figures move with the machine's load: other builds or tests beside the run slow it. Run it on
# a quiet machine (uptime shows the load) or on cores kept quiet (--cores), and run it twice before
# believing a figure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build-release"
all=0
damage=0
if [ "${1:-}" = "--all" ]; then
  all=1
  shift
elif [ "${1:-}" = "--damage" ]; then
  damage=1
  shift
fi
[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh" --dir "$build" --type Release logstudio
cmake -DLS_BUILD_BENCH=ON "$build" >/dev/null
if [ "$damage" = 1 ]; then
  bash "$root/scripts/build.sh" --dir "$build" framexport sigcodec convert_timer
  exec /usr/bin/python3 "$root/bench/damage.py" --build "$build" "$@"
fi
if [ "$all" = 1 ]; then
  bash "$root/scripts/build.sh" --dir "$build" logstudio framexport sigcodec \
    $(ninja -C "$build" -t targets all | grep -o '^bench/[A-Za-z0-9_]*:' | sed 's|^bench/||; s|:$||' | sort -u)
  results="$build/results"
  mkdir -p "$results"
  for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    "$b" --benchmark_out="$results/$(basename "$b").json" --benchmark_out_format=json
  done
else
  bash "$root/scripts/build.sh" --dir "$build" logstudio framexport sigcodec convert_timer a2lreader_parse_bench \
    shell_startup_bench
fi
/usr/bin/python3 "$root/bench/ratios.py" --build "$build" "$@"
