#pragma once
// The process-wide frame type and the conversions between the frame records
// callers use and the VCI_CanFrame form the codec works on.
#include "dbc/sigcodec/SigCodec.h"

#include <cstdint>

namespace sigcodec {

// 0: SIGCODEC_CanFrame / SIGCODEC_CanFdFrame records; otherwise VCI_CanFrame.
void SetFrameType(std::uint32_t type);
bool FrameTypeIsVci();

VCI_CanFrame ToVci(const SIGCODEC_CanFrame& f);
// The first eight data bytes, the length clamped to 8.
VCI_CanFrame ToVci(const SIGCODEC_CanFdFrame& f);
SIGCODEC_CanFrame FromVci(const VCI_CanFrame& f);
// Identifier word with the extended and remote bits of a VCI frame.
std::uint32_t IdWordOf(const VCI_CanFrame& f);
// A CAN FD length byte, bounded by the 64 data bytes the record holds.
inline std::uint32_t FdLength(const SIGCODEC_CanFdFrame& f) { return f.length > 64 ? 64 : f.length; }

}  // namespace sigcodec
