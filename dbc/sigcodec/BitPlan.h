#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace sigcodec {

// A read of a signal's bits as ExtractBits (DBCCoder.h) reads them, its walk
// through the payload made once for a signal that is read many times:
// ExtractPlanned(payload, PlanBits(...)) is ExtractBits(payload, ...) for a
// payload of bufferBytes bytes of which the first `Reach()` are written.
struct BitPlan {
    enum Kind : std::uint8_t { kZero, kWord, kWalk, kUnplanned } kind = kZero;
    std::uint32_t byte = 0;  // the least significant byte
    std::uint32_t bit = 0, first = 0, whole = 0, rest = 0;
    int step = 1;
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
    std::memcpy(&word, payload + plan.byte, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    word >>= plan.bit;
    return plan.bitLength >= 64 ? word : word & ((std::uint64_t{1} << plan.bitLength) - 1);
}

}  // namespace sigcodec
