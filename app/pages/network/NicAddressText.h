#pragma once
// Interface addresses as the CAN FD records hold them ("a.b.c.d", 8-bit) and
// as the address controls take them (first field in the high byte). A
// malformed text shows as 0.0.0.0.
#include "app/Utility.h"
#include "app/comm/NetAddressHelpers.h"

#include <cstdint>
#include <string>

inline std::uint32_t NicAddress(const std::string& text) { return Ipv4TextToU32(AnsiToWide(text)); }

inline std::string NicAddressText(std::uint32_t a) {
    const BYTE b[4] = {BYTE(a >> 24), BYTE(a >> 16), BYTE(a >> 8), BYTE(a)};
    return FormatIpv4A(b);
}
