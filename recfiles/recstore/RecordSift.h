#pragma once
// Which records of a block's data are frames. Cards lose clusters (their
// data read back as zeros) and hand back other data where ours was; what is
// left of a record then looks like one. A record of all zeros, or one with a
// length or an identifier no frame has, is no frame, and so is a record that
// only repeats another of the file. The records beside such damage may carry
// part of it: those beside a run of zeros when the zeros reach into the
// bytes that make them, those beside other damage always, and those next to
// it whose times break from the frames around them.
//
// A time alone never makes a record damage: a logger's clock may be set
// back, fall back to its epoch or jump a year, and the frames it then
// records are frames. Times only tell how far damage that shows otherwise
// reaches.
#include "recfiles/recstore/CardLimits.h"
#include "recfiles/recstore/LeBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace recstore {

struct RecordRules {
    std::uint32_t size = 20;       // bytes of a record
    bool wideTime = false;         // a 64-bit time at 0, else 32 bits
    std::uint64_t second = 10000;  // time units in a second
    std::uint32_t idAt = 4;        // the identifier word (kind in bits 29..31)
    std::uint32_t flagsAt = 8;     // the flags byte: bit 6 extended, bit 7 error frame
    std::uint32_t channelAt = 10;  // the channel byte
    std::uint32_t lengthAt = 11;   // the data length byte
    std::uint32_t dataAt = 12;     // the first data byte
    std::uint32_t maxLength = 8;
    // The file's own first and last times, both included; first > last when not known.
    std::uint64_t first = 1;
    std::uint64_t last = 0;
};

// What lies just outside a run of records: nothing (or a sound block),
// damage of other bytes, or of zeros.
enum class Edge { None, Damage, Zeros };

// What a record looks like on its own.
enum class RecordLook {
    Frame,
    Zeros,    // all zero bytes
    Broken,   // a length, or a standard identifier, no frame has
    OffTime,  // a frame's shape, its time outside the file's first and last times
};
// (Inline, as what they read below: every record is looked at.)
inline RecordLook Classify(const std::uint8_t* record, const RecordRules& rules);
// Zeros or Broken (as Classify tells them), or Frame for any other: its time not looked at.
inline RecordLook ShapeOf(const std::uint8_t* record, const RecordRules& rules);
// Whether the record has a frame's shape, whatever its time.
inline bool FrameShaped(const std::uint8_t* record, const RecordRules& rules) {
    return ShapeOf(record, rules) == RecordLook::Frame;
}

// The row "off its grid" (RuleSeam.h): `near`, the time of the frame just before (0: none).
bool OffItsGrid(const std::uint8_t* record, const RecordRules& rules, std::uint64_t near);

// The row "beyond the clock" over the records [from, to) at `data`.
bool NoClocks(const std::uint8_t* data, std::size_t from, std::size_t to, const RecordRules& rules);

// The row "off-grid run": how many records from `from` on of the `count` at
// `data` (up to `to`) are read off their grid, `after` the time of the frame
// before them (0: none); 0 when none are.
std::size_t OffGridRun(const std::uint8_t* data, std::size_t count, std::size_t from, std::size_t to,
                       std::uint64_t after, const RecordRules& rules);

// A run of records that are no frames, counted in records from the data's start.
struct BadRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool zeros = false;  // a run of zero bytes made it
    bool copies = false;  // records that repeat others of the file made it
    bool other = false;   // bytes of another place among them: what they took the place of is unknown
    bool kept = false;    // records read all the same, the damage named over them: their bytes are in doubt
};

// A card's clusters that hold another place's records (clusters swapped,
// or a copy of another time) among the `count` records at `data`, the
// first at file offset `at`: the times break at a cluster's first edge
// and again at a later one, while the records before the first and after
// the last go on from each other, as a clock set never does; or the break
// lies in the cluster before damage (`before`, `after`: what lies just
// outside the records; `damage`, the runs found no frames among them,
// reaching the cluster's other edge). In records whose grid was found
// after damage (`regridded`), a break is where other bytes begin or end:
// the record it lies in holds both. Breaks are told against the steps
// between the frames around them; `ringStart`, the slot of a ring's oldest
// record, where the times go back as written; `next`, the record that
// follows the data in time (nullptr when none does); `heard`, the bus's
// largest step as the records read before heard it. Marks in `notFrames`
// (sized when first needed) every record those clusters reach.
// `stepsTold`, when given, keeps the bus's steps around each edge that the
// record after the data cannot change, for another look at the same
// records with the same `at`, `ringStart`, `before`, `after` and `heard`
// (empty before the first).
void MarkClustersOutOfPlace(const std::uint8_t* data, std::size_t count, std::uint64_t at, const RecordRules& rules,
                            std::size_t ringStart, Edge before, Edge after, std::vector<bool>& notFrames,
                            const std::vector<BadRun>& damage = {}, bool regridded = false,
                            const std::uint8_t* next = nullptr, std::uint64_t heard = 0,
                            std::vector<std::uint64_t>* stepsTold = nullptr);
// The same of records read from blocks side by side (other bytes cross a
// block's edges as they cross a cluster's): record k at `data` lies at
// file offset `offsets[k]` (rising, with block headers and damage
// between), and where `untold[k]` the step into it tells nothing (a ring
// read as it lies: its oldest record, and the records beside the ring);
// a record takes `leastBytes` at least where they lie (fewer than its
// size in compressed blocks): bytes between two hold so many at most;
// `ringReach`, when not 0, the most time a ring's records span: a step
// into an untold record tells a break where it goes back further than
// that, or on further than two rings span, a record last before an edge
// whose time goes back further than that tells nothing of the edge, and
// beside an edge records of no frame's shape (read on the grid of the
// cluster on the other side) are passed over for the nearest that has one.
void MarkClustersOutOfPlace(const std::uint8_t* data, const std::vector<std::uint64_t>& offsets, const std::vector<bool>& untold,
                            std::uint64_t leastBytes, const RecordRules& rules, std::vector<bool>& notFrames,
                            std::uint64_t ringReach = 0);

// The row "another bus" among records laid on the card (as above), of the
// clusters that meet the damaged bytes [from, to) (file offsets), wherever
// their times lie: a bus sends its messages again and again. The frames
// are those of the records as read where they are a bus's, else of the
// grid of the cluster's own bytes (`cluster(at, &bytes)`: the bytes of the
// cluster at file offset `at`, how many) that is one. Marked in
// `notFrames` (sized when first needed).
void MarkOtherBus(const std::uint8_t* data, const std::vector<std::uint64_t>& offsets, const RecordRules& rules,
                  std::uint64_t from, std::uint64_t to, const std::function<std::size_t(std::uint64_t, const std::uint8_t**)>& cluster,
                  std::vector<bool>& notFrames);

// The runs of `count` records at `data` that are no frames, in order; empty
// when every record is one. `sealed`: data a checksum vouches for (inflated
// blocks) are what the logger wrote: only zeros and broken records are no
// frames there, and no damage reaches beyond a record. `ringStart`: the slot
// of the oldest record, where the times may go back without telling of
// damage (`Card::kRingUnknown`: any place may be it where the records on
// both sides go on in time). `copies`: per record, whether it repeats a
// record found earlier in the file (none when null).
// `before`, `after`: what lies just outside the records: damage of other
// bytes or of zeros is a neighbour as a damaged record would be.
// `fileAt`: the file offset of the first record (`kNowhere`: not known),
// which tells where the card's sectors begin among them.
inline constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
std::vector<BadRun> SiftRecords(const std::uint8_t* data, std::size_t count, const RecordRules& rules,
                                bool sealed = false, std::size_t ringStart = 0,
                                const std::vector<bool>* copies = nullptr, Edge before = Edge::None,
                                Edge after = Edge::None, std::uint64_t fileAt = kNowhere);

// The bytes the record's frame uses: up to its last data byte (a remote
// frame's length asks for data it does not carry: up to its length byte).
std::uint32_t UsedBytes(const std::uint8_t* record, const RecordRules& rules);

// Whether the zeros of a run that begins right after the record reach into
// the bytes that make it: its last used byte and all after it are zero.
bool ZerosReachBack(const std::uint8_t* record, const RecordRules& rules);

// Whether the n bytes at p are all zero. (Inline, a word at a time: every
// record is looked at.)
inline bool AllZero(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (GetLe64(p + i) != 0) return false;
    for (; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// How many of the n bytes at p are zeros before the first that is none
// (ZerosAhead), or after the last that is none (ZerosBehind). A search
// after damage steps over zeros the card lost this way, many bytes at a time.
inline constexpr std::uint8_t kZeroPage[4096] = {};
inline std::size_t ZerosAhead(const std::uint8_t* p, std::size_t n) {
    std::size_t k = 0;
    while (k + sizeof kZeroPage <= n && std::memcmp(p + k, kZeroPage, sizeof kZeroPage) == 0) k += sizeof kZeroPage;
    while (k + 32 <= n && (GetLe64(p + k) | GetLe64(p + k + 8) | GetLe64(p + k + 16) | GetLe64(p + k + 24)) == 0) k += 32;
    while (k < n && p[k] == 0) ++k;
    return k;
}
inline std::size_t ZerosBehind(const std::uint8_t* p, std::size_t n) {
    std::size_t k = n;
    while (k >= sizeof kZeroPage && std::memcmp(p + k - sizeof kZeroPage, kZeroPage, sizeof kZeroPage) == 0) k -= sizeof kZeroPage;
    while (k >= 32 && (GetLe64(p + k - 32) | GetLe64(p + k - 24) | GetLe64(p + k - 16) | GetLe64(p + k - 8)) == 0) k -= 32;
    while (k > 0 && p[k - 1] == 0) --k;
    return n - k;
}

// A 32-bit time word's offset from the header's start: it wraps below the
// start (a frame just before it, a clock set back, lies just before those
// after it), and reaches half a word's range after it.
inline std::int64_t WordOffset(std::uint32_t word) { return static_cast<std::int32_t>(word); }
// A 32-bit time word in the order of times around the header's start.
inline std::uint64_t TimeWord(std::uint32_t word) { return static_cast<std::uint64_t>(WordOffset(word) + 0x80000000ll); }
// The record's time. (A 32-bit time counts from the header's start and
// wraps below it: a frame just before the start, a clock set back, lies
// just before those after it.) Inline: it is read for every record.
inline std::uint64_t RecordTime(const std::uint8_t* record, const RecordRules& rules) {
    return rules.wideTime ? GetLe64(record) : TimeWord(GetLe32(record));
}
// Whether the record's time bytes are zeros: bytes of a header or of zeros read as a time.
inline bool NoTime(const std::uint8_t* record, const RecordRules& rules) {
    return rules.wideTime ? GetLe64(record) == 0 : GetLe32(record) == 0;
}
// Whether the record's time lies inside the rules' first and last times (true when they are not known).
inline bool TimeInside(const std::uint8_t* record, const RecordRules& rules) {
    if (rules.first > rules.last) return true;
    const std::uint64_t t = RecordTime(record, rules);
    return t >= rules.first && t <= rules.last;
}

// Whether frames `step` apart go on from each other, as a bus's frames do:
// counted in whole seconds, so that a bus sending every kCloseBySeconds,
// its timer late by microseconds, steps within it.
inline bool CloseStep(std::uint64_t step, const RecordRules& rules) { return step / rules.second <= Card::kCloseBySeconds; }
// Whether a frame at `b` goes on from one at `a` within seconds, as a bus's
// frames do (later than it, when `strictly`).
inline bool CloseBy(std::uint64_t a, std::uint64_t b, const RecordRules& rules, bool strictly = false) {
    return (strictly ? b > a : b >= a) && CloseStep(b - a, rules);
}

inline RecordLook ShapeOf(const std::uint8_t* record, const RecordRules& rules) {
    constexpr std::uint32_t kKindShift = 29;
    constexpr std::uint32_t kKindDigitalInput = 1, kKindLin = 2;
    constexpr std::uint32_t kIdBits = 0x1FFFFFFF;
    constexpr std::uint32_t kStandardIds = 0x800;
    constexpr std::uint8_t kExtended = 0x40, kErrorFrame = 0x80;
    if (AllZero(record, rules.size)) return RecordLook::Zeros;
    // (A 64-bit time of 0 is no clock's: the zeros behind a short frame's
    // data, read off their grid.)
    if (record[rules.lengthAt] > rules.maxLength || (rules.wideTime && NoTime(record, rules))) return RecordLook::Broken;
    // A CAN frame without the extended flag has an 11-bit identifier (error
    // frames carry what the controller reported instead).
    const std::uint32_t id = GetLe32(record + rules.idAt);
    const std::uint32_t kind = id >> kKindShift;
    const std::uint8_t flags = record[rules.flagsAt];
    if (kind != kKindDigitalInput && kind != kKindLin && !(flags & (kExtended | kErrorFrame)) &&
        (id & kIdBits) >= kStandardIds)
        return RecordLook::Broken;
    return RecordLook::Frame;
}

inline RecordLook Classify(const std::uint8_t* record, const RecordRules& rules) {
    const RecordLook shape = ShapeOf(record, rules);
    if (shape != RecordLook::Frame) return shape;
    return TimeInside(record, rules) ? RecordLook::Frame : RecordLook::OffTime;
}

}  // namespace recstore
