#!/usr/bin/env bash
# Whether the record readers' tests hold each judgment and number of the card
# model: every row of the rule table (RuleSeam.h) switched off, each fixed
# answer in turn (LS_RULE_OFF, in one build with the switches), each condition
# of the check that sends a whole file to the plain reading removed, and every
# number of CardLimits.h doubled and halved, and one up and one down where it
# is a bound, one at a time, in a build of the reader library of its own (the test
# programs built once, as the sources stand); each mutant must fail at
# least one test of the readers' round (every recstore test, the card damage
# program and the conversion's loss properties).
# Prints one line a mutant ("caught" or "SURVIVED") and exits 1 if any survived.
# Long (a rebuild of the library and a test round a mutant): not part of CI.
#
#   scripts/reader-mutants.sh [--dir DIR] [--only TEXT] [--rule NAME] [--set rules|whole|numbers]
#     --dir   the build folder (default build-mutants)
#     --only  only the mutants whose names hold TEXT (e.g. kCloseBySeconds, "put in", "whole:")
#     --rule  only the row named NAME, whole (e.g. "cut", not "cut off its grid"), both answers
#     --set   only the rows, the whole-file conditions or the numbers
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-mutants"
only=""
rule_named=""
set_named=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) build=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --rule) rule_named=$2; shift 2 ;;
    --set) set_named=$2; shift 2 ;;
    *) echo "reader-mutants: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
limits="$root/recfiles/recstore/CardLimits.h"
seam="$root/recfiles/recstore/RuleSeam.h"
model="$root/recfiles/recstore/CardModel.cpp"
ver2="$root/recfiles/recstore/WinFileEx.cpp"
jobs=${LS_JOBS:-3}
# A shard still running after this long fails as a test entry does in CI.
seconds=${LS_MUTANT_SECONDS:-600}
# The readers' round, dealt to $jobs shards: every recstore test, the card
# damage program, then the conversion's loss properties (damage as cards make
# it, through the library) and its file spans (the library's span of a file).
conversion_filter='LossProperty.*:SourceScan.*'

saved=$(mktemp -d)
cp "$limits" "$model" "$ver2" "$saved/"
restore() {
  for f in "$limits" "$model" "$ver2"; do cmp -s "$saved/$(basename "$f")" "$f" || cp "$saved/$(basename "$f")" "$f"; done
}
trap restore EXIT

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLS_BUILD_BENCH=OFF -DLS_RULE_SEAM=ON >/dev/null || exit 2
else
  cmake -DLS_RULE_SEAM=ON "$build" >/dev/null || exit 2
fi

# The test programs once, from the sources as they stand: a mutant is of the
# reader library alone, which they load (the conversion's tests link their
# own copy of its code), so the tests' own use of the numbers stays as
# written and each mutant rebuilds the library only.
restore
ninja -C "$build" -j"$jobs" recstore recstore_tests recstore_CardDamageTest framexport_tests \
  >"$build/mutant.log" 2>&1 || { echo "reader-mutants: the sources as they stand do not build" >&2; exit 2; }

survived=0
# One mutant: build, run the round, tell. The round runs in $jobs shards at
# once, each stopping at its first failure, and a failure ends the others:
# a mutant is caught by the first test that fails.
try() {
  local name=$1
  rm -f "$build"/mutant-tests.*.log
  if ! ninja -C "$build" -j"$jobs" recstore >"$build/mutant.log" 2>&1; then
    echo "$name: does not build (caught)"
    return
  fi
  local pids=() k failed=""
  for ((k = 0; k < jobs; ++k)); do
    (cd "$build" && export GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$k &&
      timeout "$seconds" ./tests/recstore_tests --gtest_fail_fast >"$build/mutant-tests.$k.log" 2>&1 &&
      timeout "$seconds" ./tests/recstore_CardDamageTest --gtest_fail_fast >>"$build/mutant-tests.$k.log" 2>&1 &&
      timeout "$seconds" ./tests/framexport_tests --gtest_filter="$conversion_filter" --gtest_fail_fast \
        >>"$build/mutant-tests.$k.log" 2>&1) &
    pids+=($!)
  done
  local who status=0
  for ((k = 0; k < jobs; ++k)); do
    wait -n -p who
    status=$?
    if [ "$status" -ne 0 ]; then
      failed=yes
      break
    fi
  done
  if [ -n "$failed" ]; then
    for k in "${pids[@]}"; do pkill -P "$k" 2>/dev/null; kill "$k" 2>/dev/null; done
  fi
  wait 2>/dev/null
  if [ -z "$failed" ]; then
    if [ -n "${inside_range:-}" ]; then
      echo "$name: survived, a choice inside the range its tests pin (not counted)"
    elif [ -n "${told_alike:-}" ]; then
      echo "$name: survived, a bound no reading tells on this side (not counted)"
    else
      echo "$name: SURVIVED"
      survived=$((survived + 1))
    fi
    return
  fi
  # (The shard that failed first: the test it names, else how its program ended.)
  # (A shard the wait did not name: every shard's log.)
  local shard="*" by
  for k in "${!pids[@]}"; do [ "${pids[$k]}" = "${who:-}" ] && shard=$k; done
  by=$(cat "$build"/mutant-tests.$shard.log | grep -m1 '^\[  FAILED  \]' | sed 's/\[  FAILED  \] //')
  if [ -z "$by" ] && [ "$status" -eq 124 ]; then
    by="the time limit of ${seconds} s as a test entry in CI"
  elif [ -z "$by" ]; then
    by="a program ending with $status after $(cat "$build"/mutant-tests.$shard.log | grep '^\[ RUN      \]' | tail -n 1 | sed 's/\[ RUN      \] //')"
  fi
  echo "$name: caught by $by"
  # (Kept for a look: the last mutant's logs are cleared by the next.)
  mkdir -p "$build/mutant-logs"
  cat "$build"/mutant-tests.$shard.log >"$build/mutant-logs/${name//[^A-Za-z0-9]/_}.log"
}

# Whether the set named (none: every set) holds `$1`.
in_set() { [ -z "$set_named" ] || [ "$set_named" = "$1" ]; }

# The rules: each row's answer fixed, both ways.
in_set rules && while IFS= read -r rule; do
  [ -n "$rule_named" ] && [ "$rule" != "$rule_named" ] && continue
  for answer in never always; do
    name="rule $rule $answer"
    case "$name" in *"$only"*) ;; *) continue ;; esac
    restore
    LS_RULE_OFF="$rule $answer" try "$name"
  done
done < <(sed -n 's/^ *{Rule::k[A-Za-z]*, "\([^"]*\)".*/\1/p' "$seam")

[ -n "$rule_named" ] && { echo "reader-mutants: $survived survived"; [ "$survived" -eq 0 ]; exit; }

# The whole-file check's conditions, each removed: a file that breaks only
# that one must go to the judged reading. (name, file, the line's text, what
# it becomes; a text no longer found is reported, the mutant not tried.)
in_set whole && while IFS=$'\t' read -r name file text becomes; do
  [ -z "$name" ] && continue
  name="whole: $name"
  case "$name" in *"$only"*) ;; *) continue ;; esac
  restore
  if ! python3 - "$file" "$text" "$becomes" <<'PY'
import sys
path, text, becomes = sys.argv[1:4]
source = open(path).read()
if source.count(text) != 1:
    sys.exit(1)
open(path, "w").write(source.replace(text, becomes))
PY
  then
    echo "$name: its line is not in $(basename "$file") once (not tried)"
    survived=$((survived + 1))
    continue
  fi
  try "$name"
done <<EOF
$(printf '%s\t%s\t%s\t%s\n' \
  "version 2, each record of a frame's shape" "$model" \
  'if (FrameShaped(bytes + k, file_.rules) || hit(p + k, p + k + r)) continue;' 'continue;' \
  "version 2, no block twice" "$model" \
  'laid = blocks[k].first != blocks[k - 1].first || BusRepeats(blocks[k - 1].second, blocks[k].second, at);' 'laid = true;' \
  "version 2, no sector twice" "$model" \
  'sectors = NoteKeyed(bytes, scanned) && sectors;' 'NoteKeyed(bytes, scanned);' \
  "version 2, only zeros behind" "$model" \
  'const bool zerosBehind = laid && sectors && file_.ZerosEnd(at, size) == size;' 'const bool zerosBehind = laid && sectors;' \
  "version 2, the header holds to the chain" "$ver2" \
  'return holds || (w.gaps == 0 && asOf());' 'return true;' \
  "version 2, each ring in time order" "$ver2" \
  'if (RingMoved(spans)) {' 'if (false) {' \
  "version 3, each header leads on" "$model" \
  'if (Laid(head, r) && (head.compressed || held == 0 || (shaped(data) && shaped(data + held - r)))) {' \
  'if (Laid(head, r)) {' \
  "version 3, each record of a frame's shape" "$model" \
  'if (file_.Shaped(data + k) || Hit(at + k, at + k + r)) continue;' 'continue;' \
  "version 3, no sector twice" "$model" \
  'if (std::memcmp(seen.data(), data + (k.sector - at), Card::kSector) == 0) return false;' '' \
  "version 3, no file header among the records" "$model" \
  'if (GetLe16(own + 2) == version_ && file_.FileHeaderAt(sector)) return false;' '' \
  "version 3, clusters in time order" "$model" \
  'if (back != 0 && leap >= back / 2) return false;' '')
EOF

# The numbers: each doubled and halved (kRingUnknown is a mark, no number),
# and those a count, time or share is held against one up and one down. The
# sizes of the card's grid and the bounds on the room and work of a search
# (kMaxBlock, kCopyFarthest, kCopyCompared, kSearchBytes) are no bounds a
# file's bytes meet at one.
bounds=" kCloseBySeconds kReach kShapeLooked kChainHops kChainLooked kStepsAround kClustersAway kOtherBusShare"
bounds+=" kBusFramesTold kOffGridRecords kClockSeconds kClockStepsSeconds kMinStartMs kMaxStartMs kMaxSecondsWord "
# Those chosen inside a range their tests pin from both sides, where one up
# or down reads every file the tests hold alike (CardLimits.h names the two
# sides): a bus's own slowest step and a quiet spell (7 and 12 s); a reach
# counted in whole records (60 to 79 bytes alike); three in four of a
# block's first records; a window wider than a bus's burst; a run of ten
# clusters and one of twenty; a share of one in six and one of three in
# five; fifty frames and a hundred; a clock set back 18 hours and a pause
# of days; a seconds word 18 hours and a day and a half off. Such a
# survivor is told, not counted.
inside=" kCloseBySeconds kReach kShapeLooked kStepsAround kClustersAway kOtherBusShare kBusFramesTold"
inside+=" kClockStepsSeconds kMaxSecondsWord "
# And the mutants of bounds that no reading tells on one side, as CardLimits.h
# says at each: the bounds on room and work both ways; a chain followed for
# fewer blocks (the file's own are trusted sooner still); the 32-bit edge
# of a clock's seconds one up or down (no clock and no flipped bit lands
# within a second of it); the steps that tell a bus's own quiet, halved or
# doubled (a periodic bus's quartile is the same).
alike="|kChainLooked / 2|kChainLooked - 1|kMaxBlock * 2|kMaxBlock / 2|kCopyFarthest * 2|kCopyFarthest / 2"
alike+="|kCopyCompared * 2|kCopyCompared / 2|kSearchBytes * 2|kSearchBytes / 2|kClockSeconds + 1|kClockSeconds - 1"
alike+="|kMaxStartMs + 1|kMaxStartMs - 1|kQuietSteps * 2|kQuietSteps / 2|"
in_set numbers && for number in $(sed -n 's/^ *static constexpr [a-z:0-9_]* \(k[A-Za-z]*\) = .*/\1/p' "$saved/CardLimits.h"); do
  [ "$number" = kRingUnknown ] && continue
  ops=('* 2' '/ 2')
  case "$bounds" in *" $number "*) ops+=('+ 1' '- 1') ;; esac
  for op in "${ops[@]}"; do
    name="$number $op"
    case "$name" in *"$only"*) ;; *) continue ;; esac
    restore
    sed -i "s|^\( *static constexpr [a-z:0-9_]* $number = \)\(.*\);|\1(\2) $op;|" "$limits"
    inside_range="" told_alike=""
    case "$op $inside" in [+-]*" $number "*) inside_range=yes ;; esac
    case "$alike" in *"|$name|"*) told_alike=yes ;; esac
    try "$name"
  done
done
restore
echo "reader-mutants: $survived survived"
[ "$survived" -eq 0 ]
