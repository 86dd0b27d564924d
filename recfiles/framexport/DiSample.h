#pragma once
// A digital-input sample as a format's own output record holds it: each
// format says, in its registration row, how its digital-input file reads the
// sample out of its record.
#include <cstdint>

namespace framexport {

struct DiSample {
    std::uint32_t word = 0;  // identifier word: bit 29 marks a sample, bit 0 the level
    std::uint64_t time = 0;  // microseconds after the base
    std::uint64_t base = 0;  // microseconds; only lines with absolute times use it
};

struct DiReading {
    // Reads the sample out of one output record of `size` bytes; false when
    // the record is too short to hold one. Null for formats whose records
    // carry none (they render their digital inputs themselves).
    bool (*read)(const std::uint8_t* record, std::uint32_t size, DiSample* out) = nullptr;
    // Lines show the absolute time when relative time is off; otherwise they
    // always show relative milliseconds.
    bool absoluteTime = false;
};

}  // namespace framexport
