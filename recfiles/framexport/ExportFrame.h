#pragma once
// The one in-memory record the text exporters convert every source frame into.
#include "recfiles/framexport/FrameTime.h"

#include <cstdint>

namespace framexport {

// ExportFrame::flags
constexpr std::uint16_t kFrmChannelMask = 0x0F, kFrmExtended = 0x10, kFrmError = 0x20, kFrmRemote = 0x40,
                        kFrmFd = 0x100, kFrmBrs = 0x200, kFrmEsi = 0x400;
constexpr std::uint8_t kFrmTriggerKind = 16;

struct ExportFrame {
    std::uint64_t base = 0;    // us: the time the offset counts from
    std::uint64_t offset = 0;  // us after the base
    std::uint16_t flags = 0;
    std::uint8_t errorCode = 0;  // error capture code (ASC)
    std::uint8_t kind = 0;       // kFrmTriggerKind for a trigger point
    std::uint8_t length = 0;     // 0..64
    std::uint32_t id = 0;        // identifier word as stored, kind bits included
    std::uint8_t data[64] = {};

    int Channel() const { return flags & kFrmChannelMask; }
    std::uint32_t Ident() const { return id & 0x1FFFFFFF; }
};

// Builds the ExportFrame of a source record the exporter accepted; depends on
// its arguments only, so it may run on any thread, later than the placing.
using FrameBuild = void (*)(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);

}  // namespace framexport
