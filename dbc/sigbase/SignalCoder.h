#pragma once
// Bits of one signal in frame data, raw/physical conversion and frame encoding. Pure
// functions over library-owned signal records; no handle, no lock.
#include <cstdint>

#include "dbc/sigbase/SigBase.h"

namespace sigbase {

// Frame bits are numbered byte by byte: bit 0 is the least significant bit of byte 0,
// bit 8 that of byte 1. Intel signals start at their least significant bit, Motorola
// signals at their most significant one.
bool SignalFits(const SIGBASE_Signal& signal, std::uint32_t dataLength);

// The signal's raw value: 0 for a signal of no length or one that does not fit; signed
// integers sign-extended, single precision in the low 32 bits. False for a null signal
// or an unknown value type.
bool ReadRaw(const SIGBASE_Signal* signal, const std::uint8_t* data, std::uint32_t dataLength, std::uint64_t* raw);

// Sets exactly the signal's bits to the raw value masked to its length; the other bits
// stay. False when the signal has no length or does not fit.
bool WriteRaw(const SIGBASE_Signal& signal, std::uint64_t raw, std::uint8_t* data, std::uint32_t dataLength);

// The text of the first value description equal to the raw value, or null.
const char* ValueText(const SIGBASE_Signal& signal, std::uint64_t raw);

SIGBASE_Status RawToPhysical(const SIGBASE_Signal* signal, std::uint64_t raw, double* physical);
SIGBASE_Status PhysicalToRaw(const SIGBASE_Signal* signal, double physical, std::uint64_t* raw);
SIGBASE_Status Encode(const SIGBASE_MessageData* data, bool useRaw, SIGBASE_Frame* frame);

}  // namespace sigbase
