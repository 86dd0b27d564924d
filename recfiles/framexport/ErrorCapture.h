#pragma once
// The error capture code of an error frame, shared by every export that
// writes one (ASC's error lines, BLF's error-frame objects).
#include <cstdint>

namespace framexport {

// The code of an error frame from its first two data bytes, the
// controller's: E1 and the bit of the error.
constexpr std::uint8_t ErrorCaptureCode(std::uint8_t byte0, std::uint8_t byte1) {
    if (byte0 == 0x00) return 0x00;
    if (byte0 != 0xE1) return 0xFF;
    switch (byte1) {
    case 0x00: return 0x00;
    case 0x01: return 0xC0;
    case 0x02: return 0xD9;
    case 0x04: return 0x84;
    case 0x08: return 0x81;
    case 0x10: return 0x82;
    case 0x40:
    case 0x80: return 0xDC;
    default: return 0xFF;
    }
}

}  // namespace framexport
