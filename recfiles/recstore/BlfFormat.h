#pragma once
// The BLF file format, as the writer and the BLF export build it: the "LOGG"
// file header, "LOBJ" object headers, log containers and the objects the
// exports write (CAN, CAN FD, CAN error frames, LIN).
#include <cstdint>

namespace recstore::blf {

constexpr char kFileSignature[4] = {'L', 'O', 'G', 'G'};
constexpr char kObjectSignature[4] = {'L', 'O', 'B', 'J'};
constexpr std::uint32_t kFileHeaderSize = 144;
constexpr std::uint16_t kBaseHeaderSize = 16;      // signature, header size, header version, object size, type
constexpr std::uint16_t kObjectHeaderV1Size = 32;  // + flags, client index, object version, time stamp
constexpr std::uint16_t kObjectHeaderVersion1 = 1;
constexpr std::uint32_t kContainerHeaderSize = 32;  // base header + method, reserved, inflated size, reserved
constexpr std::uint32_t kMaxContainerData = 128 * 1024;

constexpr std::uint32_t kObjCanMessage = 1;
constexpr std::uint32_t kObjLogContainer = 10;
constexpr std::uint32_t kObjCanErrorExt = 73;
constexpr std::uint32_t kObjLinMessage2 = 57;
constexpr std::uint32_t kObjCanFdMessage64 = 101;

// Object sizes and fields of the objects the exports write.
constexpr std::uint32_t kSizeCanMessage = 48, kSizeLinMessage2 = 184, kSizeCanFdMessage64 = 144, kSizeCanErrorExt = 64;
constexpr std::uint32_t kCanFdDataOffset = 72;
constexpr std::uint32_t kCanFdEdl = 0x1000, kCanFdBrs = 0x2000, kCanFdEsi = 0x4000, kCanFdRemote = 0x10;
constexpr std::uint8_t kCanRemote = 0x80;
constexpr std::uint32_t kIdExtended = 0x80000000u;

constexpr std::uint16_t kCompressionNone = 0;
constexpr std::uint16_t kCompressionZlib = 2;

constexpr std::uint32_t kTimeTenMicros = 1;  // object flag: time stamp in 10 us units
constexpr std::uint32_t kTimeOneNanos = 2;   // object flag: time stamp in ns

// The writing library's own version in the file header.
constexpr std::uint8_t kWriterVersion[4] = {4, 5, 2, 0};

}  // namespace recstore::blf
