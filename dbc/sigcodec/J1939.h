#pragma once
// Fields of a 29-bit J1939 identifier and the keys the codec matches them by.
#include <cstdint>

namespace sigcodec {

constexpr std::uint32_t PduFormat(std::uint32_t id) { return (id >> 16) & 0xFF; }

// Key that drops the source address (and, below PDU format 0xF0, the
// destination address); identifiers below 0x800 stay as they are.
constexpr std::uint32_t GroupKey(std::uint32_t id) {
    if (id < 0x800) return id;
    return PduFormat(id) >= 0xF0 ? (id & 0x3FFFF00u) : (id & 0x3FF0000u);
}

// Same reduction without the standard-identifier exception (TP frame filters).
constexpr std::uint32_t PgnMaskedId(std::uint32_t id) {
    return PduFormat(id) >= 0xF0 ? (id & 0x3FFFF00u) : (id & 0x3FF0000u);
}

// Parameter group number carried by an identifier.
constexpr std::uint32_t GroupNumber(std::uint32_t id) {
    return PduFormat(id) < 0xF0 ? ((id >> 8) & 0x3FF00u) : ((id >> 8) & 0x3FFFFu);
}

// The parameter group a transport-protocol frame names (bytes 5 to 7 of its data).
template <class Frame>
constexpr std::uint32_t GroupOf(const Frame& f) {
    return f.Data[5] | (f.Data[6] << 8) | (std::uint32_t(f.Data[7]) << 16);
}

constexpr std::uint32_t kTpCm = 0xEC0000;
constexpr std::uint32_t kTpDt = 0xEB0000;

enum : std::uint8_t {
    kTpRts = 0x10,
    kTpCts = 0x11,
    kTpEoma = 0x13,
    kTpBam = 0x20,
    kTpAbort = 0xFF,
};

}  // namespace sigcodec
