#pragma once
// Recordings whose headers cannot name their last frame, as cards leave
// them: a version-2 header never brought up to date (the last file of a card
// after a power cut) or with its last block unknown, a clock set back past
// the start, recordings of more days than a version-2 time word counts, a
// version-3 file never closed; and the same recordings closed as a logger
// closes them. Each with every frame's time, in the file's order.
#include "testkit/recgen/RecordFileGen.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace testkit::recgen {

struct SpanShape {
    std::string name;
    std::string bytes;                // the record file
    std::vector<std::int64_t> utcUs;  // each frame's time, UTC microseconds, in the file's order
};

// The UTC second a time in microseconds lies in, "%Y-%m-%d %H:%M:%S".
inline std::string UtcSecondText(std::int64_t micros) {
    const std::time_t t = static_cast<std::time_t>(micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

inline std::vector<SpanShape> SpanShapes(std::uint32_t startUtc) {
    constexpr std::int64_t kTicksPerSecond = 10000;  // a version-2 word counts 100 us
    constexpr std::int64_t kDay = 86400 * kTicksPerSecond;
    const std::uint64_t headerMs = (static_cast<std::uint64_t>(startUtc) + 28800) * 1000;
    std::vector<SpanShape> shapes;
    // A version-2 recording of frames at `ticks` after the start, `perBlock` a block.
    const auto v2 = [&](const std::string& name, const std::vector<std::int64_t>& ticks, std::size_t perBlock,
                        auto&& spoil) {
        std::vector<V2Frame> frames = MakeLoggerV2Frames(ticks.size(), 5);
        SpanShape shape{name, {}, {}};
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            frames[k].time = static_cast<std::uint32_t>(ticks[k]);  // the word wraps as a logger's does
            shape.utcUs.push_back(static_cast<std::int64_t>(startUtc) * 1000000 + ticks[k] * 100);
        }
        V2File file = LoggerV2File(frames, perBlock, headerMs);
        spoil(file);
        shape.bytes = BuildV2(file);
        shapes.push_back(std::move(shape));
    };
    const auto closed = [](V2File&) {};
    // 150 frames a second apart from 0.1 s, 5 a block.
    std::vector<std::int64_t> second;
    for (std::int64_t k = 0; k < 150; ++k) second.push_back(1000 + k * kTicksPerSecond);
    v2("v2 closed", second, 5, closed);
    v2("v2 header never updated", second, 5, [](V2File& f) {
        f.len = 0;
        f.fst = 0;
    });
    v2("v2 last block unknown", second, 5, [](V2File& f) { f.fst = 0; });
    // The clock set back two hours past the start after a minute.
    std::vector<std::int64_t> back = second;
    for (std::size_t k = 60; k < back.size(); ++k) back[k] -= 7200 * kTicksPerSecond;
    v2("v2 clock set back past the start", back, 5, closed);
    // A frame every ten minutes for six days.
    std::vector<std::int64_t> sparse;
    for (std::int64_t k = 0; k < 6 * 144; ++k) sparse.push_back(1000 + k * 600 * kTicksPerSecond);
    v2("v2 six days", sparse, 8, closed);
    // Ten days: runs of 20 frames a second apart, pauses of 1.5 to 3.9 days
    // between them, 7 frames a block (so that some pauses lie inside a block).
    std::vector<std::int64_t> paused;
    std::int64_t at = 1000;
    for (const std::int64_t pause : {39 * kDay / 10, 3 * kDay, 25 * kDay / 10, 3 * kDay / 2, std::int64_t{0}}) {
        for (int k = 0; k < 20; ++k, at += kTicksPerSecond) paused.push_back(at);
        at += pause;
    }
    v2("v2 ten days with pauses", paused, 7, closed);

    // Version 3: 150 frames a second apart, 10 a compressed block.
    std::vector<V3Frame> frames =
        MakeLoggerV3Frames(150, 9, static_cast<std::uint64_t>(startUtc) * 1000000 + 100000, 1000000);
    SpanShape v3{"v3 closed", {}, {}};
    for (const V3Frame& f : frames) v3.utcUs.push_back(static_cast<std::int64_t>(f.time));
    V3File file = LoggerV3File(frames, 10, true);
    v3.bytes = BuildV3(file);
    shapes.push_back(v3);
    // Never closed: no end time, length or count of records.
    file.tmEnd = 0;
    file.len = 0;
    file.items = 0;
    v3.name = "v3 never closed";
    v3.bytes = BuildV3(file);
    shapes.push_back(v3);
    return shapes;
}

}  // namespace testkit::recgen
