#pragma once
// The one time of a frame: every format writes it, each in its own unit,
// from the same two numbers, so that no format counts a file from another
// start than the others do.
#include "recfiles/framexport/SourceRecord.h"
#include "recfiles/recstore/WordTicks.h"

#include <cstdint>

namespace framexport {

// Eight hours: the loggers' clocks run on UTC+8.
constexpr std::uint64_t kUtc8Micros = 28800000000ull;
constexpr std::int64_t kUtc8Seconds = 28800;
constexpr std::int64_t kUtc8Millis = 28800000;

// The times a frame's time is made of, as they stood when its record was placed.
struct FrameBasis {
    // The outputs' origin: the whole second on the loggers' clock their
    // times count from (the start their headers hold), in microseconds.
    std::uint64_t origin = 0;
    // What a version-2 record's word counts from on the loggers' clock, in
    // microseconds: its file's header time, moved by the whole word ranges
    // its word wrapped by (WordTicks).
    std::uint64_t base = 0;
    bool operator==(const FrameBasis&) const = default;
};

// A version-2 record's time word, read as the reader reads it (WordTicks.h).
using recstore::kWordSpan;
using recstore::WordTicks;

// When the record was made, on the loggers' clock, in microseconds: a
// version-3 record holds its own UTC time, a version-2 record its time
// after the start of its file.
inline std::uint64_t DeviceMicros(const SourceRecord& record, std::uint64_t fileBase) {
    return record.v3 ? record.time + kUtc8Micros : fileBase + record.time * 100;
}

// The same moment in UTC microseconds.
inline std::uint64_t UtcMicros(const SourceRecord& record, std::uint64_t fileBase) {
    return DeviceMicros(record, fileBase) - kUtc8Micros;
}

// Microseconds of the record after the outputs' origin, for either version
// and every format. A record before it is put on it rather than wrapped (the
// exporter begins new outputs before it places one).
inline std::uint64_t FrameOffset(const SourceRecord& record, const FrameBasis& basis) {
    const std::uint64_t at = DeviceMicros(record, basis.base);
    return at > basis.origin ? at - basis.origin : 0;
}

}  // namespace framexport
