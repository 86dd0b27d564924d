#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace sigcodec {

// The low `bits` bits set (all of them from 64 on).
inline std::uint64_t LowMask(std::uint32_t bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// A read of a signal's bits as ExtractBits (DBCCoder.h) reads them, its walk
// through the payload made once for a signal that is read many times:
// ExtractPlanned(payload, PlanBits(...)) is ExtractBits(payload, ...) for a
// payload of bufferBytes bytes of which the first `Reach()` are written.
// The walk shared by reading and writing: `first` bits of the least
// significant byte from bit `bit` up, then whole bytes, then the low bits of
// the last byte, upward through the payload for Intel and downward for Motorola.
struct BitWalk {
    std::int64_t byte = 0;
    std::uint32_t bit = 0;
    std::uint32_t first = 0;  // bits in the first byte
    std::uint32_t whole = 0;  // whole bytes after it
    std::uint32_t rest = 0;   // low bits of the last byte
    int step = 1;
};

struct BitPlan {
    enum Kind : std::uint8_t { kZero, kWord, kWalk, kUnplanned } kind = kZero;
    BitWalk walk;  // kWord and kWalk
    std::uint32_t startBit = 0, bitLength = 0, bufferBytes = 0;  // kUnplanned: read by ExtractBits
    bool motorola = false;
    // Payload bytes the read looks at, from the first.
    std::uint32_t Reach() const;
};
BitPlan PlanBits(std::uint32_t bufferBytes, std::uint32_t startBit, std::uint32_t bitLength, bool motorola);
std::uint64_t ExtractWalked(const std::uint8_t* payload, const BitPlan& plan);
inline std::uint64_t ExtractPlanned(const std::uint8_t* payload, const BitPlan& plan) {
    if (plan.kind != BitPlan::kWord) return ExtractWalked(payload, plan);
    std::uint64_t word;
    std::memcpy(&word, payload + plan.walk.byte, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    word >>= plan.walk.bit;
    return word & LowMask(plan.bitLength);
}

}  // namespace sigcodec
