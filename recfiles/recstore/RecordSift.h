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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace recstore {

struct RecordRules {
    std::uint32_t size = 20;       // bytes of a record
    bool wideTime = false;         // a 64-bit time at 0, else 32 bits
    std::uint64_t second = 10000;  // time units in a second
    std::uint32_t idAt = 4;        // the identifier word (kind in bits 29..31)
    std::uint32_t flagsAt = 8;     // the flags byte: bit 6 extended, bit 7 error frame
    std::uint32_t lengthAt = 11;   // the data length byte
    std::uint32_t dataAt = 12;     // the first data byte
    std::uint32_t maxLength = 8;
    // The file's own first and last times, both included; first > last when not known.
    std::uint64_t first = 1;
    std::uint64_t last = 0;
};

// What a record looks like on its own.
enum class RecordLook {
    Frame,
    Zeros,    // all zero bytes
    Broken,   // a length, or a standard identifier, no frame has
    OffTime,  // a frame's shape, its time outside the file's first and last times
};
RecordLook Classify(const std::uint8_t* record, const RecordRules& rules);

// Whether a record whose own time lies outside the file's holds, at another
// place, a time close to `near` (that of a frame just before it; 0 when
// none): bytes of records read off their grid (a copy a few bytes off,
// bytes inserted), not a frame of a clock that was set.
bool OffItsGrid(const std::uint8_t* record, const RecordRules& rules, std::uint64_t near);

// Whether most of the records [from, to) at `data` hold a time no clock
// shows: 64-bit times past 32 bits of seconds.
bool NoClocks(const std::uint8_t* data, std::size_t from, std::size_t to, const RecordRules& rules);

// Whether the records [from, to) of the `count` at `data`, whose times
// leave the file's or go back, are records read off their grid (bytes put
// in or lost before them): read a few bytes on, three of them at least have
// a frame's shape and go on in time, each within seconds of the one before,
// from `after` (the time of the frame before them; 0 when none), where as
// read on their grid they mostly do not.
bool OffTheGrid(const std::uint8_t* data, std::size_t count, std::size_t from, std::size_t to, std::uint64_t after,
                const RecordRules& rules);
// The same: how many records from `from` on are such records, 0 when none.
std::size_t OffGridRun(const std::uint8_t* data, std::size_t count, std::size_t from, std::size_t to,
                       std::uint64_t after, const RecordRules& rules);

// A card hands back whole clusters of a file where others were: a copy of
// the file's own bytes lies a whole number of clusters from what it copies,
// and begins or ends at a cluster's edge. Records a bus repeats (a periodic
// frame, a clock set back) lie anywhere.
constexpr std::uint64_t kCardCluster = 4096;

// Whether the record at payload offset `at` lies a whole number of clusters
// after the equal one at `seenAt` (the file's header is one length ahead of both).
inline bool ClustersApart(std::uint64_t at, std::uint64_t seenAt) {
    return at > seenAt && (at - seenAt) % kCardCluster == 0;
}

// Whether the bytes [from, to) of the file, equal to those `distance`
// before them, are part of a card's copy: followed byte by byte beyond them
// as far as they go (`same(x, distance)`: whether file byte x equals byte
// x - distance), they begin or end within `slack` bytes of a cluster's edge.
// `extent`, when given, receives the copied bytes as far as they go.
bool CardCopy(std::uint64_t from, std::uint64_t to, std::uint64_t distance, std::uint32_t slack,
              const std::function<bool(std::uint64_t x, std::uint64_t distance)>& same,
              std::pair<std::uint64_t, std::uint64_t>* extent = nullptr);

// Keeps of `repeats` (per record of `size` bytes from file offset `at`,
// whether it repeats a record whole clusters before it; `apart`, how far)
// only the runs a card's copy makes: two records or more, at one distance,
// whose copied bytes, followed byte by byte beyond them as far as they go
// (`same(x)`: whether file byte x equals byte x - distance), begin or end at
// a cluster's edge. Empty when none is left.
void KeepCardCopies(std::vector<bool>& repeats, const std::vector<std::uint64_t>& apart, std::uint64_t at,
                    std::uint32_t size, const std::function<bool(std::uint64_t x, std::uint64_t distance)>& same);

// A run of records that are no frames, counted in records from the data's start.
struct BadRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool zeros = false;  // a run of zero bytes made it
    bool copies = false;  // records that repeat others of the file made it
};

// The runs of `count` records at `data` that are no frames, in order; empty
// when every record is one. `sealed`: data a checksum vouches for (inflated
// blocks) are what the logger wrote: only zeros and broken records are no
// frames there, and no damage reaches beyond a record. `ringStart`: the slot
// of the oldest record, where the times may go back without telling of
// damage. `copies`: per record, whether it repeats a record found earlier in
// the file (none when null).
// `before`, `after`: what lies just outside the records: damage of other
// bytes or of zeros is a neighbour as a damaged record would be.
enum class Edge { None, Damage, Zeros };
std::vector<BadRun> SiftRecords(const std::uint8_t* data, std::size_t count, const RecordRules& rules,
                                bool sealed = false, std::size_t ringStart = 0,
                                const std::vector<bool>* copies = nullptr, Edge before = Edge::None,
                                Edge after = Edge::None);

// Whether the record's time lies inside the rules' first and last times (true when they are not known).
bool TimeInside(const std::uint8_t* record, const RecordRules& rules);

// Whether the zeros of a run that begins right after the record reach into
// the bytes that make it: its last data byte (or its length byte) and all after it are zero.
bool ZerosReachBack(const std::uint8_t* record, const RecordRules& rules);

// Whether the n bytes at p are all zero.
bool AllZero(const std::uint8_t* p, std::size_t n);

// The record's time word.
std::uint64_t RecordTime(const std::uint8_t* record, const RecordRules& rules);

}  // namespace recstore
