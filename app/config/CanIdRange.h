#pragma once
// One CAN identifier range of a filter or record-on-change list. Lists only
// ever grow by appending, so a plain vector of copies is all they need.
#include <cstdint>
#include <vector>

struct CanIdRange {
    std::int32_t Chnl = 0;  // channel index
    std::int32_t Ext = 0;   // non-zero: extended (29-bit) identifiers
    std::uint32_t IdS = 0;  // first identifier of the range
    std::uint32_t IdL = 0;  // last identifier of the range
};

using CanIdRangeVector = std::vector<CanIdRange>;
