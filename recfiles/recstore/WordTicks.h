#pragma once
// How a version-2 record's time word is read: the reader and the conversion
// read it alike, so that both put a frame at the same time.
#include "recfiles/recstore/CardLimits.h"

#include <cstdint>

namespace recstore {

// A version-2 record's time word counts 100 us ticks after its file's start
// on 32 bits (4.97 days), and wraps: a frame before the start (the clock set
// back past it) lies at the top of the range, where a frame days after the
// start lies too, and a recording that runs on for more than the range
// comes round. A frame's ticks are the running sum of the steps from the
// start, each read from its neighbour's ticks (`near`: the frame before it,
// the start for the first) as a step on or a step back, the two a whole
// range apart:
// - a step of less than a day either way is read as it is: a bus's pause,
//   a clock set on, or a clock set back (a time sync, a clock half a world
//   away), past the start or not; a clock is set by up to a day
//   (Card::kClockStepsSeconds);
// - a step of days is a pause (a clock is set by less), wherever the
//   recording has come to: the wraps are counted, so a recording of any
//   length with pauses of 1 to 3.97 days keeps every frame at its time.
// A pause of 3.97 to 4.97 days is the same word as a clock set back by up
// to a day, and reads as that.
constexpr std::int64_t kWordSpan = std::int64_t{1} << 32;
constexpr std::int64_t kTicksPerSecond = 10000;
constexpr std::int64_t kShortStepTicks = static_cast<std::int64_t>(Card::kClockStepsSeconds) * kTicksPerSecond;
// A step read back of less than an hour is a clock corrected; one of an hour
// or more may as well be a pause of days: its reading is in doubt, as is
// every step of days.
constexpr std::int64_t kSureBackTicks = 3600 * kTicksPerSecond;

struct WordReading {
    std::int64_t ticks = 0;  // the ticks after the start the word is read as
    std::int64_t other = 0;  // where it is in doubt, the ticks it could as well be; else `ticks`
    bool Doubt() const { return other != ticks; }
};

inline WordReading ReadWord(std::uint32_t word, std::int64_t near) {
    const std::int64_t on = (static_cast<std::int64_t>(word) - near) & (kWordSpan - 1);  // the step on, [0, span)
    const std::int64_t back = kWordSpan - on;
    if (on <= kShortStepTicks) return {near + on, near + on};
    if (back <= kShortStepTicks) return {near - back, back < kSureBackTicks ? near - back : near + on};
    return {near + on, near - back};
}

inline std::int64_t WordTicks(std::uint32_t word, std::int64_t near) { return ReadWord(word, near).ticks; }

}  // namespace recstore
