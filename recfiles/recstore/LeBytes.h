/*
 * Integers are put together and taken apart by shifts, so neither the host's byte order nor the
 * pointer's alignment matters; the caller answers for the 2, 4 or 8 bytes at the pointer, as no
 * length is checked.
 */
#pragma once
// Little-endian fields of the record and log formats, read and written byte by byte.
#include <cstdint>
#include <cstring>
#include <string>

namespace recstore {

inline std::uint16_t GetLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetLe32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t GetLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(GetLe32(p)) | (static_cast<std::uint64_t>(GetLe32(p + 4)) << 32);
}

inline void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    // Byte i takes bits 8i to 8i+7: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Appending forms for building byte strings.
inline void AppendLe16(std::string& out, std::uint16_t v) {
    std::uint8_t b[2];
    PutLe16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}
inline void AppendLe32(std::string& out, std::uint32_t v) {
    std::uint8_t b[4];
    PutLe32(b, v);
    // The length is given, so zero bytes are kept: 14 appends 0E 00 00 00.
    out.append(reinterpret_cast<const char*>(b), 4);
}
inline void AppendLe64(std::string& out, std::uint64_t v) {
    std::uint8_t b[8];
    PutLe64(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
}

}  // namespace recstore
