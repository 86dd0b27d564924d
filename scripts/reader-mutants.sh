#!/usr/bin/env bash
# Whether the record readers' tests hold each judgment and number of the card
# model: every row of the rule table (RuleSeam.h) switched off, each fixed
# answer in turn (LS_RULE_OFF, in one build with the switches), each condition
# of the check that sends a whole file to the plain reading removed, and every
# number of CardLimits.h doubled and halved, one at a time, in a build of its
# own; each mutant must fail at least one test of the readers' CI round.
# Prints one line a mutant ("caught" or "SURVIVED") and exits 1 if any survived.
# Long (a rebuild of the library and a test round a mutant): not part of CI.
#
#   scripts/reader-mutants.sh [--dir DIR] [--only TEXT] [--rule NAME]
#     --dir   the build folder (default build-mutants)
#     --only  only the mutants whose names hold TEXT (e.g. kCloseBySeconds, "put in", "whole:")
#     --rule  only the row named NAME, whole (e.g. "cut", not "cut off its grid"), both answers
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-mutants"
only=""
rule_named=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) build=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --rule) rule_named=$2; shift 2 ;;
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
# The readers' CI round: every recstore test but the long card damage entries,
# then the conversion's replays of damage as cards make it (through the library).
filter='-CardCases.ZerosAfterTheClockFell*:CardCases.TheFilesOwnEarlierBytes*'
conversion_filter='LossProperty.DamageAsCardsMakeIt'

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

survived=0
# One mutant: build, run the round, tell. The round runs in $jobs shards at
# once, each stopping at its first failure, and a failure ends the others:
# a mutant is caught by the first test that fails.
try() {
  local name=$1
  rm -f "$build"/mutant-tests.*.log
  if ! ninja -C "$build" -j"$jobs" recstore_tests framexport_tests >"$build/mutant.log" 2>&1; then
    echo "$name: does not build (caught)"
    return
  fi
  local pids=() k failed=""
  for ((k = 0; k < jobs; ++k)); do
    (cd "$build" && GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$k exec timeout "$seconds" ./tests/recstore_tests \
      --gtest_filter="$filter" --gtest_fail_fast >"$build/mutant-tests.$k.log" 2>&1) &
    pids+=($!)
  done
  for ((k = 0; k < jobs; ++k)); do
    if ! wait -n; then
      failed=yes
      break
    fi
  done
  if [ -n "$failed" ]; then
    for k in "${pids[@]}"; do kill "$k" 2>/dev/null; done
  fi
  wait
  if [ -z "$failed" ]; then
    (cd "$build" && timeout "$seconds" ./tests/framexport_tests --gtest_filter="$conversion_filter" --gtest_fail_fast \
      >"$build/mutant-tests.conversion.log" 2>&1) || failed=yes
  fi
  if [ -z "$failed" ]; then
    echo "$name: SURVIVED"
    survived=$((survived + 1))
  else
    local by
    by=$(cat "$build"/mutant-tests.*.log | grep -m1 '^\[  FAILED  \]' | sed 's/\[  FAILED  \] //')
    echo "$name: caught by ${by:-the time limit of ${seconds} s as a test entry in CI}"
  fi
}

# The rules: each row's answer fixed, both ways.
while IFS= read -r rule; do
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
while IFS=$'\t' read -r name file text becomes; do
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

# The numbers: each doubled and halved (kRingUnknown is a mark, no number).
for number in $(sed -n 's/^ *static constexpr [a-z:0-9_]* \(k[A-Za-z]*\) = .*/\1/p' "$saved/CardLimits.h"); do
  for op in '* 2' '/ 2'; do
    name="$number $op"
    [ "$number" = kRingUnknown ] && continue
    case "$name" in *"$only"*) ;; *) continue ;; esac
    restore
    sed -i "s|^\( *static constexpr [a-z:0-9_]* $number = \)\(.*\);|\1(\2) $op;|" "$limits"
    try "$name"
  done
done
restore
echo "reader-mutants: $survived survived"
[ "$survived" -eq 0 ]
