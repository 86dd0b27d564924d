#pragma once
// Generator of the loggers' record files for tests and benchmarks: version 2
// (24-byte header, blocks holding a ring of 20-byte records) and version 3
// (64-byte header, plain or zlib blocks of 80-byte records), sound or damaged
// on purpose (cut tail, wrapped rings, zero header fields, invalid and corrupt
// blocks).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit::recgen {

// Record kinds in bits 29..31 of the identifier word.
constexpr std::uint32_t kKindDigitalInput = 0x20000000;
constexpr std::uint32_t kKindLin = 0x40000000;

// ---- version 2 ---------------------------------------------------------------

struct V2Frame {
    std::uint32_t time = 0;  // 100 us units since the header time
    std::uint32_t id = 0;    // identifier and kind bits
    std::uint8_t flags = 0;  // bit 4 trigger, 5 remote, 6 extended, 7 error frame
    std::uint8_t channel = 0;
    std::uint8_t dlc = 0;
    std::array<std::uint8_t, 8> data{};
};

std::string EncodeV2(const V2Frame& frame);  // 20 bytes
std::string EncodeV2(const std::vector<V2Frame>& frames);

struct V2Block {
    std::vector<V2Frame> frames;  // in recording order
    // Ring write position in records: the block stores frames[j] in slot
    // (wrapAt + j) % size, and its header offset is wrapAt x 20. 0: never wrapped.
    std::uint32_t wrapAt = 0;
    std::optional<std::uint32_t> offs = std::nullopt;  // header overrides, for damage
    std::optional<std::uint32_t> len = std::nullopt;
};

struct V2File {
    std::uint16_t type = 0x0101;
    std::uint16_t ver = 2;
    std::uint64_t time = 0;  // header start, ms since 1970
    std::int32_t lst = 0;    // header seconds offset
    std::vector<V2Block> blocks;
    std::optional<std::uint32_t> len = std::nullopt;  // default: sum of the blocks' data lengths
    std::optional<std::uint32_t> fst = std::nullopt;  // default: file offset of the last block
    std::size_t cutBytes = 0;          // bytes dropped from the end of the file
};

std::string BuildV2(const V2File& file);
// All frames of all blocks in recording order, encoded.
std::string RecordingOrderV2(const V2File& file);
// File offsets of the blocks' headers as BuildV2 lays them out, then the end of the last block.
std::vector<std::size_t> BlockOffsetsV2(const V2File& file);

// Varied frames: CAN standard, extended and remote, LIN, digital input.
std::vector<V2Frame> MakeV2Frames(std::size_t count, std::uint32_t seed, std::uint32_t firstTime = 0);

// A logger's frames as a bus gives them: standard identifiers 0x100-0x7FF
// on channel 0, eight data bytes, `step` time units apart from `firstTime`.
std::vector<V2Frame> MakeLoggerV2Frames(std::size_t count, std::uint32_t seed, std::uint32_t firstTime = 0,
                                        std::uint32_t step = 10);
// The frames in blocks of `perBlock` (the last may hold fewer), header time `time`.
V2File LoggerV2File(const std::vector<V2Frame>& frames, std::size_t perBlock, std::uint64_t time);

// ---- a bus as a logger records it ------------------------------------------------

// The traffic of a bus: `messages` periodic messages (standard identifiers
// below 0x800, eight data bytes) at the rates of `periodsMs` in turn, the
// first of every three a status frame whose payload never changes, every
// other one with a rolling counter in its first byte when `counters` is
// set, the rest with a measured value in their last byte when `values` is
// set (else unchanged too); each frame up to `jitterUs` late (a real bus:
// 5-20 us). With `errorEvery`, an error frame follows every so many frames
// (identifier 0, the controller's two bytes E1 and the error's bit); with
// `remoteEvery`, a remote request of `remoteId` follows every so many.
struct BusSpec {
    std::uint32_t seed = 1;
    std::size_t messages = 10;
    std::vector<std::uint32_t> periodsMs = {10};
    bool counters = false;
    bool values = false;
    std::uint32_t jitterUs = 0;
    std::size_t errorEvery = 0;
    std::size_t remoteEvery = 0;
    std::uint32_t remoteId = 0x7DF;
};

enum class BusKind : std::uint8_t { Data, Remote, Error };

// A frame of the bus: its time in microseconds after the recording began (the bus's own time).
struct BusFrame {
    std::uint64_t at = 0;
    std::uint32_t id = 0;
    std::array<std::uint8_t, 8> data{};
    BusKind kind = BusKind::Data;
    std::uint8_t length = 8;
};

// The first `count` frames the bus carries, in time order.
std::vector<BusFrame> RecordBus(const BusSpec& spec, std::size_t count);

// A setting of the logger's clock while it records: from bus time `atUs` on,
// the clock goes `byUs` (a time sync setting it back or forward), or, when
// `toUs` is given, reads that time then (microseconds since 1970, UTC: a
// real-time clock that restarts at 2000-01-01).
struct ClockSet {
    std::uint64_t atUs = 0;
    std::int64_t byUs = 0;
    std::optional<std::uint64_t> toUs = std::nullopt;
};

// The time the logger's clock gives each frame, UTC microseconds, the clock
// reading `startUs` when the bus time was 0 and set as `sets` say (in order of atUs).
std::vector<std::uint64_t> ClockTimes(const std::vector<BusFrame>& frames, std::uint64_t startUs,
                                      const std::vector<ClockSet>& sets = {});

// The frames as version-2 records: times in 100 us after the header's start
// `headerMs` (the logger's clock, UTC+8, milliseconds, any millisecond),
// on 32 bits as the logger counts them (a time before the start wraps).
std::vector<V2Frame> BusV2Frames(const std::vector<BusFrame>& frames, const std::vector<std::uint64_t>& utcUs,
                                 std::uint64_t headerMs);

// ---- version 3 ---------------------------------------------------------------

struct V3Frame {
    std::uint64_t time = 0;   // us since 1970, UTC
    std::uint32_t id = 0;     // identifier and kind bits
    std::uint16_t flags = 0;  // bit 4 FD, 5 remote, 6 extended, 7 error, 8 BRS, 9 ESI, 15 trigger
    std::uint8_t channel = 0;
    std::uint8_t length = 0;  // 0..64
    std::array<std::uint8_t, 64> data{};
};

std::string EncodeV3(const V3Frame& frame);  // 80 bytes
std::string EncodeV3(const std::vector<V3Frame>& frames);

struct V3Block {
    std::vector<V3Frame> frames;
    bool compressed = false;
    bool corruptStream = false;  // damage the zlib checksum so that the block does not inflate
    std::optional<std::uint32_t> flags = std::nullopt;  // header overrides, for damage
    std::optional<std::uint32_t> rawLen = std::nullopt;
    std::optional<std::uint32_t> len = std::nullopt;
};

struct V3File {
    std::uint16_t type = 0x0201;
    std::uint16_t ver = 3;
    std::array<std::uint8_t, 36> reserved{};
    std::uint32_t tmFirst = 0, tmEnd = 0, tmStart = 0, tmOffs = 0, items = 0;
    std::vector<V3Block> blocks;
    std::optional<std::uint32_t> len = std::nullopt;  // default: payload length
    std::size_t cutBytes = 0;
};

// One block as stored: 12-byte header and its data.
std::string BuildV3Block(const V3Block& block);
std::string BuildV3(const V3File& file);
std::string RecordingOrderV3(const V3File& file);
// File offsets of the blocks' headers as BuildV3 lays them out, then the end of the last block.
std::vector<std::size_t> BlockOffsetsV3(const V3File& file);

// Varied frames: classic and FD (BRS, ESI), extended, remote, LIN, digital input.
std::vector<V3Frame> MakeV3Frames(std::size_t count, std::uint32_t seed, std::uint64_t firstTime = 1700000000000000);

// A logger's frames: standard identifiers 0x100-0x7FF on channel 0, eight
// data bytes, `step` microseconds apart from `firstTime`.
std::vector<V3Frame> MakeLoggerV3Frames(std::size_t count, std::uint32_t seed,
                                        std::uint64_t firstTime = 1700000000000000, std::uint64_t step = 1000);
// The frames in blocks of `perBlock`, plain or compressed, with the header
// times a logger writes (first and last record, start).
V3File LoggerV3File(const std::vector<V3Frame>& frames, std::size_t perBlock, bool compressed);

// The frames as version-3 records of those times.
std::vector<V3Frame> BusV3Frames(const std::vector<BusFrame>& frames, const std::vector<std::uint64_t>& utcUs);

// Writes a large version-3 file block by block (for benchmarks): blocks of
// `framesPerBlock` records, zlib or plain, until about `targetBytes` of
// records. Returns the record bytes written, 0 on failure.
std::uint64_t WriteLargeV3File(const std::string& path, std::uint64_t targetBytes, std::uint32_t framesPerBlock,
                               bool compressed);

}  // namespace testkit::recgen
