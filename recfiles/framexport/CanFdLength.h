#pragma once
// The CAN FD data length codes, shared by every export that writes them.
#include <cstdint>

namespace framexport {

// DLC code of a CAN FD data length (0 for a length no code stands for).
constexpr std::uint8_t CanFdDlcCode(std::uint8_t length) {
    if (length <= 8) return length;
    switch (length) {
    case 12: return 9;
    case 16: return 10;
    case 20: return 11;
    case 24: return 12;
    case 32: return 13;
    case 48: return 14;
    case 64: return 15;
    default: return 0;
    }
}

}  // namespace framexport
