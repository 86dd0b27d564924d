#pragma once
// How a version-2 record's time word is read: the reader and the conversion
// read it alike, so that both put a frame at the same time.
#include <cstdint>

namespace recstore {

// A version-2 record's time word counts 100 us ticks after its file's start
// on 32 bits: a frame before the start (the clock set back past it) wraps
// to the top of the range, where the frames of a recording longer than half
// the range (2.48 days) lie too. The word is read as the ticks nearest
// `near`, a neighbour's ticks (the frame before it, the start for the
// first): within half the range either side of it.
constexpr std::int64_t kWordSpan = std::int64_t{1} << 32;
inline std::int64_t WordTicks(std::uint32_t word, std::int64_t near) {
    const std::int64_t w = word;
    return w + ((near - w + kWordSpan / 2) >> 32) * kWordSpan;
}

}  // namespace recstore
