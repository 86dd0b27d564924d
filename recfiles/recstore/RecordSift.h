#pragma once
// Which records of a block's data are frames. Cards lose clusters (their
// data read back as zeros) and hand back other data where ours was; what is
// left of a record then looks like one. A record of all zeros, one with a
// length no frame has, or one whose time lies outside the file's own first
// and last times is no frame, and the records beside such a run may carry
// part of the same damage: those beside a run of zeros when the zeros reach
// into the bytes that make them, those beside other damage always.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace recstore {

struct RecordRules {
    std::uint32_t size = 20;       // bytes of a record
    bool wideTime = false;         // a 64-bit time at 0, else 32 bits
    std::uint32_t lengthAt = 11;   // the data length byte
    std::uint32_t dataAt = 12;     // the first data byte
    std::uint32_t maxLength = 8;
    // The file's own first and last times, both included; first > last when not known.
    std::uint64_t first = 1;
    std::uint64_t last = 0;
};

// A run of records that are no frames, counted in records from the data's start.
struct BadRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool zeros = false;  // a run of zero bytes made it
};

// The runs of `count` records at `data` that are no frames, in order; empty
// when every record is one. `sealed`: data a checksum vouches for (inflated
// blocks) are what the logger wrote: their times are its own, whatever its
// clock did, and no damage reaches beyond a record.
std::vector<BadRun> SiftRecords(const std::uint8_t* data, std::size_t count, const RecordRules& rules,
                                bool sealed = false);

// Whether the record's time lies inside the rules' first and last times (true when they are not known).
bool TimeInside(const std::uint8_t* record, const RecordRules& rules);

}  // namespace recstore
