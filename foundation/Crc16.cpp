#include "foundation/Crc16.h"

#include <array>

namespace {

// The usual 16-bit table of the reflected polynomial, kept as its low and its
// high bytes so that the register runs as two bytes.
struct Crc16Tables {
    std::array<BYTE, 256> low{};
    std::array<BYTE, 256> high{};
};

constexpr Crc16Tables MakeTables() {
    Crc16Tables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        t.low[i] = static_cast<BYTE>(crc & 0xFF);
        t.high[i] = static_cast<BYTE>(crc >> 8);
    }
    return t;
}

constexpr Crc16Tables kTables = MakeTables();

}  // namespace

std::uint16_t Crc16Modbus(const BYTE* data, int length) {
    if (!data || length <= 0) return 0;
    const unsigned count = static_cast<unsigned>(length) & 0xFFFF;
    if (count == 0) return 0;

    BYTE lo = 0xFF, hi = 0xFF;
    for (unsigned n = 0; n < count; ++n) {
        const BYTE i = data[n] ^ lo;
        lo = kTables.low[i] ^ hi;
        hi = kTables.high[i];
    }
    return static_cast<std::uint16_t>(hi << 8 | lo);
}
