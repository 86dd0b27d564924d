#pragma once
// Raw packages of the device channel: a 16-byte header (numbers big-endian), the
// data, and a CRC-16/MODBUS of header and data, high byte first. Packages from a
// device carry four more leading bytes that are kept but not read.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t kRawHeaderSize = 16;
inline constexpr std::size_t kRawCrcSize = 2;
inline constexpr std::size_t kRawReceivedPrefix = 4;
inline constexpr std::size_t kRawMinReceived = 20;  // prefix and header

// Raw package types.
enum RawPackageType : std::uint8_t {
    kRawCanData = 1,
    kRawGpsData = 2,
    kRawCanDataFd = 17,
    kRawGpsData2 = 18,
    kRawLogData = 33,
    kRawConfigData = 34,
    kRawFirmware = 35,
    kRawRecordFile = 49,
    kRawTransferAborted = 50,
};

inline constexpr std::uint8_t kRawControlCompressed = 0x01;
inline constexpr std::uint8_t kRawControlCancel = 2;
inline constexpr std::uint8_t kRawControlFirmware = 4;

struct RawPackageHeader {
    std::uint8_t serial = 0;
    std::uint8_t reserved = 0;
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t total = 0;
    std::uint32_t number = 0;
    std::uint32_t length = 0;  // of the data
};

// CRC-16/MODBUS with a 16-bit byte count: only the low 16 bits of `count` are
// used, so a package whose header and data make 65536 + 16 bytes is checked over
// its header alone; a count of 0 gives the initial value 0xFFFF.
std::uint16_t RawPackageCrc(const std::uint8_t* bytes, std::size_t count);

// The sent form of one package (header.length is taken from `length`).
std::vector<std::uint8_t> BuildRawPackage(const RawPackageHeader& header, const std::uint8_t* data,
                                          std::uint32_t length);

enum class RawParse { kOk, kTooShort, kBadLength, kBadCrc };

// Reads a package in received form. On kOk the header is filled and `data`
// points at its data inside `bytes`.
RawParse ParseRawPackage(const std::uint8_t* bytes, std::size_t length, RawPackageHeader* header,
                         const std::uint8_t** data);
