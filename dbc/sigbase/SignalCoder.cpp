/*
 * Moves signal values between frame bits, 64-bit raw values and physical doubles. Decoding reads
 * the bits with ReadRaw, then scales them with RawToPhysical; Encode goes the other way through
 * PhysicalToRaw and WriteRaw for each signal. Both directions use the same fit check and Motorola
 * bit numbering, so a change to either must keep reading and writing in step.
 */
#include "SignalCoder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sigbase {
namespace {

// Position of the signal's most significant bit in the Motorola bit sequence, where the
// sequence runs 7..0 through byte 0, then 7..0 through byte 1, and so on.
std::uint64_t MotorolaFirst(std::uint32_t start) { return (start / 8u) * 8u + 7u - start % 8u; }

bool Codable(const SIGBASE_Signal& s, std::uint32_t dataLength) {
    // Lengths beyond 64 bits have no raw value to hold them.
    return s.length >= 1 && s.length <= 64 && SignalFits(s, dataLength);
}

// Shifting a 64-bit value by 64 is undefined, hence the separate case. A length of 12 gives 0xFFF.
std::uint64_t Mask(std::uint32_t length) { return length >= 64 ? ~0ull : (1ull << length) - 1; }

// Truncation toward zero; values outside the 64-bit range saturate and NaN gives 0,
// where a plain conversion would be undefined.
std::int64_t TruncateToInt64(double q) {
    if (std::isnan(q)) return 0;
    // The bounds are 2^63 and -2^63, both exact as doubles. 2^63 itself does not fit and needs >=,
    // while -2^63 does fit and needs a strict comparison below.
    if (q >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (q < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(q);
}

}  // namespace

// The sums are 64-bit, so a large start bit cannot wrap into range. A Motorola signal with start 3
// and length 12 begins at sequence position 4 and ends exactly at 16, so it fits two bytes.
bool SignalFits(const SIGBASE_Signal& s, std::uint32_t dataLength) {
    const std::uint64_t bits = 8ull * dataLength;
    if (s.byteOrder == SIGBASE_INTEL) return std::uint64_t{s.startBit} + s.length <= bits;
    return MotorolaFirst(s.startBit) + s.length <= bits;
}

bool ReadRaw(const SIGBASE_Signal* signal, const std::uint8_t* data, std::uint32_t dataLength, std::uint64_t* raw) {
    if (!signal) return false;
    const SIGBASE_Signal& s = *signal;
    std::uint64_t v = 0;
    // When this is false the data is not touched and v stays 0, which still counts as success for
    // a known value type.
    if (Codable(s, dataLength)) {
        if (s.byteOrder == SIGBASE_INTEL) {
            for (std::uint32_t k = 0; k < s.length; ++k) {
                // Start 4 with length 8 takes bits 4 to 7 of byte 0 as raw bits 0 to 3, then bits
                // 0 to 3 of byte 1 as raw bits 4 to 7.
                const std::uint64_t bit = std::uint64_t{s.startBit} + k;
                v |= static_cast<std::uint64_t>((data[bit / 8] >> (bit % 8)) & 1u) << k;
            }
        } else {
            const std::uint64_t first = MotorolaFirst(s.startBit);
            for (std::uint32_t k = 0; k < s.length; ++k) {
                // The most significant bit comes first and is shifted up by those after it: start
                // 3, length 12 over bytes 0x0A 0xBC gives 0xABC.
                const std::uint64_t pos = first + k;
                v = (v << 1) | ((data[pos / 8] >> (7 - pos % 8)) & 1u);
            }
        }
    }
    switch (s.valueType) {
    case SIGBASE_VALUE_INTEGER:
        // Copies the sign bit upward: a 4-bit 0xE becomes 0xFFFFFFFFFFFFFFFE, which is -2. The
        // length tests keep the shift valid for length 0 and skip 64 bits, where nothing is left
        // to fill.
        if (s.isSigned && s.length >= 1 && s.length < 64 && (v >> (s.length - 1)) & 1u) v |= ~Mask(s.length);
        break;
    case SIGBASE_VALUE_FLOAT: v &= 0xFFFFFFFFull; break;
    case SIGBASE_VALUE_DOUBLE: break;
    default: return false;
    }
    *raw = v;
    return true;
}

bool WriteRaw(const SIGBASE_Signal& s, std::uint64_t raw, std::uint8_t* data, std::uint32_t dataLength) {
    if (!Codable(s, dataLength)) return false;
    // Drops the sign extension again, so -2 goes into a 4-bit field as 0xE.
    raw &= Mask(s.length);
    if (s.byteOrder == SIGBASE_INTEL) {
        for (std::uint32_t k = 0; k < s.length; ++k) {
            const std::uint64_t bit = std::uint64_t{s.startBit} + k;
            const std::uint8_t m = static_cast<std::uint8_t>(1u << (bit % 8));
            data[bit / 8] = static_cast<std::uint8_t>(((raw >> k) & 1u) ? data[bit / 8] | m : data[bit / 8] & ~m);
        }
    } else {
        const std::uint64_t first = MotorolaFirst(s.startBit);
        for (std::uint32_t k = 0; k < s.length; ++k) {
            const std::uint64_t pos = first + k;
            const std::uint8_t m = static_cast<std::uint8_t>(1u << (7 - pos % 8));
            // Raw bit length - 1 goes to the first position, mirroring the order in ReadRaw.
            const bool set = (raw >> (s.length - 1 - k)) & 1u;
            data[pos / 8] = static_cast<std::uint8_t>(set ? data[pos / 8] | m : data[pos / 8] & ~m);
        }
    }
    return true;
}

// The list ends at a null pointer. Raw values of signed signals must be sign-extended as ReadRaw
// returns them, since a description for -1 is held as all ones.
const char* ValueText(const SIGBASE_Signal& s, std::uint64_t raw) {
    if (!s.valueDescriptions) return nullptr;
    for (const SIGBASE_ValDesc* const* d = s.valueDescriptions; *d; ++d)
        if ((*d)->value == raw) return (*d)->text;
    return nullptr;
}

SIGBASE_Status RawToPhysical(const SIGBASE_Signal* signal, std::uint64_t raw, double* physical) {
    if (!signal) return SIGBASE_FAILED;
    const SIGBASE_Signal& s = *signal;
    switch (s.valueType) {
    // The raw value is taken as signed 64-bit: 0xFFFFFFFFFFFFFFFE with factor 0.5 and offset 10
    // gives -2 * 0.5 + 10 = 9.
    case SIGBASE_VALUE_INTEGER:
        *physical = static_cast<double>(static_cast<std::int64_t>(raw)) * s.factor + s.offset;
        break;
    case SIGBASE_VALUE_FLOAT: {
        const std::uint32_t bits = static_cast<std::uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        *physical = static_cast<double>(f) * s.factor + s.offset;
        break;
    }
    case SIGBASE_VALUE_DOUBLE: {
        double d;
        std::memcpy(&d, &raw, sizeof(d));
        *physical = d * s.factor + s.offset;
        break;
    }
    default: break;
    }
    return SIGBASE_OK;
}

// Inverts the scaling: 9 with factor 0.5 and offset 10 gives -2. A zero factor divides by 1
// instead, which avoids an infinite or NaN quotient.
SIGBASE_Status PhysicalToRaw(const SIGBASE_Signal* signal, double physical, std::uint64_t* raw) {
    if (!signal) return SIGBASE_FAILED;
    const SIGBASE_Signal& s = *signal;
    const double q = (physical - s.offset) / (s.factor == 0 ? 1.0 : s.factor);
    switch (s.valueType) {
    case SIGBASE_VALUE_INTEGER: *raw = static_cast<std::uint64_t>(TruncateToInt64(q)); break;
    case SIGBASE_VALUE_FLOAT: {
        // Only the first four bytes of the caller's value are written.
        const float f = static_cast<float>(q);
        std::memcpy(raw, &f, sizeof(f));
        break;
    }
    case SIGBASE_VALUE_DOUBLE: std::memcpy(raw, &q, sizeof(q)); break;
    default: break;
    }
    return SIGBASE_OK;
}

SIGBASE_Status Encode(const SIGBASE_MessageData* in, bool useRaw, SIGBASE_Frame* frame) {
    if (!in || !in->message) return SIGBASE_FAILED;
    // The array and the count must both be present or both be absent. With neither, the result is
    // a frame of zero bytes.
    if ((in->values == nullptr) != (in->count == 0)) return SIGBASE_FAILED;
    if (!frame || !frame->data || frame->dataLength == 0) return SIGBASE_FAILED;
    // WriteRaw touches only its signal's bits, so this makes the bits no signal covers zero. A
    // failure further down leaves the data cleared or partly filled, with id, extended and remote
    // unchanged.
    std::memset(frame->data, 0, frame->dataLength);
    for (std::uint16_t i = 0; i < in->count; ++i) {
        const SIGBASE_SignalValue& v = in->values[i];
        // Unknown types are stopped here because PhysicalToRaw returns SIGBASE_OK for them without
        // storing a value.
        if (!v.signal || v.signal->valueType > SIGBASE_VALUE_DOUBLE) return SIGBASE_FAILED;
        // Must start at zero, as the float conversion fills only four of the eight bytes.
        std::uint64_t raw = 0;
        if (useRaw)
            raw = v.signal->valueType == SIGBASE_VALUE_FLOAT ? v.raw & 0xFFFFFFFFull : v.raw;
        else
            PhysicalToRaw(v.signal, v.physical, &raw);
        if (!WriteRaw(*v.signal, raw, frame->data, frame->dataLength)) return SIGBASE_FAILED;
    }
    // Splits the key again: 0x98FEF100 becomes identifier 0x18FEF100 with extended set to 1.
    frame->id = in->message->id & 0x1FFFFFFFu;
    frame->extended = static_cast<std::uint8_t>(in->message->id >> 31);
    frame->remote = 0;
    return SIGBASE_OK;
}

}  // namespace sigbase
