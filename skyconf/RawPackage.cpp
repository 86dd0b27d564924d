/*
 * Packs a header, data and a CRC into one block of bytes, and checks and unpacks received blocks.
 * Numbers go high byte first in both directions. The CRC spans header and data, so the builder
 * computes it last, and the parser needs the data length to find it.
 */
#include "skyconf/RawPackage.h"

#include "foundation/Crc16.h"

namespace {

void PutU32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t GetU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
           static_cast<std::uint32_t>(in[2]) << 8 | in[3];
}

}  // namespace

// The count is taken modulo 65536: 65546 bytes give a CRC over the first 10. Builder and parser
// share this function and so agree.
std::uint16_t RawPackageCrc(const std::uint8_t* bytes, std::size_t count) {
    const int n = static_cast<int>(count & 0xFFFF);
    return n == 0 ? 0xFFFF : Crc16Modbus(bytes, n);
}

std::vector<std::uint8_t> BuildRawPackage(const RawPackageHeader& header, const std::uint8_t* data,
                                          std::uint32_t length) {
    std::vector<std::uint8_t> out(kRawHeaderSize + length + kRawCrcSize);
    std::uint8_t* p = out.data();
    p[0] = header.serial;
    p[1] = header.reserved;
    p[2] = header.type;
    p[3] = header.control;
    PutU32(p + 4, header.total);
    PutU32(p + 8, header.number);
    // The length argument is what goes out; header.length is not read.
    PutU32(p + 12, length);
    for (std::uint32_t i = 0; i < length; ++i) p[kRawHeaderSize + i] = data[i];
    const std::uint16_t crc = RawPackageCrc(p, kRawHeaderSize + length);
    p[kRawHeaderSize + length] = static_cast<std::uint8_t>(crc >> 8);
    p[kRawHeaderSize + length + 1] = static_cast<std::uint8_t>(crc);
    return out;
}

RawParse ParseRawPackage(const std::uint8_t* bytes, std::size_t length, RawPackageHeader* header,
                         const std::uint8_t** data) {
    if (!bytes || length < kRawMinReceived) return RawParse::kTooShort;
    const std::uint8_t* p = bytes + kRawReceivedPrefix;
    const std::uint32_t dataLength = GetU32(p + 12);
    // Summed in 64 bits so that a dataLength near 2^32 cannot wrap and match. This must come
    // before the CRC, which reads dataLength bytes.
    if (static_cast<std::uint64_t>(dataLength) + kRawReceivedPrefix + kRawHeaderSize + kRawCrcSize != length)
        return RawParse::kBadLength;
    const std::uint16_t crc = RawPackageCrc(p, kRawHeaderSize + dataLength);
    const std::uint8_t* c = p + kRawHeaderSize + dataLength;
    if (crc != static_cast<std::uint16_t>(c[0] << 8 | c[1])) return RawParse::kBadCrc;
    // The outputs are written only from here on, so a failed parse leaves them unchanged. The data
    // pointer refers into the caller's bytes, not to a copy.
    header->serial = p[0];
    header->reserved = p[1];
    header->type = p[2];
    header->control = p[3];
    header->total = GetU32(p + 4);
    header->number = GetU32(p + 8);
    header->length = dataLength;
    *data = p + kRawHeaderSize;
    return RawParse::kOk;
}
