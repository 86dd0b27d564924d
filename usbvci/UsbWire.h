#pragma once
// The byte layouts on the device's pipes: the command header, the data record of
// the data pipes, the file record and the page and chunk headers of the paged
// transfers. Every record is read and written field by field, little-endian,
// so host and device code (and the simulator) share one definition.
#include "platform/WinTypes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace usbwire {

inline void PutLe16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutLe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline WORD GetLe16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD GetLe32(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

constexpr BYTE kStartMark = 0x7E;
constexpr int kMaxCommandCode = 35;

// Pipes of one device interface.
constexpr int kPipeCmdOut = 0;
constexpr int kPipeCmdIn = 1;
constexpr int kPipeDataOut = 2;
constexpr int kPipeDataIn = 3;

// Command codes the host and device use by name.
enum UsbCmdCode : BYTE {
    CMD_DEVICE_INFO = 1,
    CMD_SET_CLOCK = 2,
    CMD_GET_CLOCK = 3,
    CMD_CAN_TRANSFER = 4,
    CMD_WRITE_CONFIG = 5,
    CMD_READ_CONFIG = 6,
    CMD_CLEAR_STORAGE = 7,
    CMD_RECORD = 8,
    CMD_STATUS = 9,
    CMD_DATA_ACK = 10,
    CMD_FIRMWARE_CHUNK = 11,
    CMD_FIRMWARE_STATE = 12,
    CMD_COMMAND13 = 13,
    CMD_COMMAND14 = 14,
    CMD_AUTH = 15,
    CMD_CLOUD_SN = 16,
    CMD_MOBILE = 17,
    CMD_LOG_PAGE = 18,
    CMD_FILE_LIST = 19,
    CMD_FILE_CHUNK = 20,
    CMD_CLEAR_LOG = 21,
    CMD_MASS_STORAGE = 22,
    CMD_PASSWORD_STATE = 23,
    CMD_PASSWORD_ENABLE = 24,
    CMD_PASSWORD_VERIFY = 25,
    CMD_RESET_DATA = 26,
    CMD_RESET_CODE = 27,
    CMD_PASSWORD_CHANGE = 28,
    CMD_LIN_SETUP = 29,
    CMD_LIN_CONTROL = 30,
    CMD_LIN_SLAVE = 31,
    CMD_LIN_SLAVE_CLEAR = 32,
    CMD_EXCHANGE256 = 33,
    CMD_WRITE_GBT32960 = 34,
    CMD_READ_GBT32960 = 35,
};

// Answers of these codes carry nothing but their status byte.
inline bool IsStatusOnlyAnswer(BYTE code) {
    switch (code) {
    case 2: case 4: case 5: case 7: case 8: case 11: case 13: case 21: case 22:
    case 29: case 30: case 31: case 32: case 34:
        return true;
    default:
        return false;
    }
}

// 8 bytes, the same in both directions.
struct UsbCmdHeader {
    static constexpr std::size_t kSize = 8;
    BYTE mark = kStartMark;
    BYTE code = 0;
    BYTE status = 0;
    BYTE reserved = 0;
    DWORD length = 0;

    std::array<BYTE, kSize> Encode() const {
        std::array<BYTE, kSize> b{};
        b[0] = mark;
        b[1] = code;
        b[2] = status;
        b[3] = reserved;
        PutLe32(&b[4], length);
        return b;
    }
    static UsbCmdHeader Decode(const BYTE* b) {
        UsbCmdHeader h;
        h.mark = b[0];
        h.code = b[1];
        h.status = b[2];
        h.reserved = b[3];
        h.length = GetLe32(b + 4);
        return h;
    }
};

// Answer of command 1.
struct UsbDevInfo {
    static constexpr std::size_t kSize = 8;
    WORD hwVersion = 0;
    WORD fwVersion = 0;
    DWORD serial = 0;

    std::array<BYTE, kSize> Encode() const {
        std::array<BYTE, kSize> b{};
        PutLe16(&b[0], hwVersion);
        PutLe16(&b[2], fwVersion);
        PutLe32(&b[4], serial);
        return b;
    }
    static UsbDevInfo Decode(const BYTE* b) { return {GetLe16(b), GetLe16(b + 2), GetLe32(b + 4)}; }
};

// One CAN, LIN or error record on the data pipes.
struct UsbWireFrame {
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kDataOffset = 12;
    static_assert(kDataOffset + 8 == kSize);

    DWORD timeStamp = 0;
    DWORD idWord = 0;  // bits 29-31 the kind (0 CAN, 2 LIN)
    WORD flags = 0;
    BYTE channel = 0;
    BYTE dataLen = 0;
    std::array<BYTE, 8> data{};

    void EncodeTo(BYTE* b) const {
        PutLe32(b, timeStamp);
        PutLe32(b + 4, idWord);
        PutLe16(b + 8, flags);
        b[10] = channel;
        b[11] = dataLen;
        std::memcpy(b + kDataOffset, data.data(), 8);
    }
    static UsbWireFrame Decode(const BYTE* b) {
        UsbWireFrame f;
        f.timeStamp = GetLe32(b);
        f.idWord = GetLe32(b + 4);
        f.flags = GetLe16(b + 8);
        f.channel = b[10];
        f.dataLen = b[11];
        std::memcpy(f.data.data(), b + kDataOffset, 8);
        return f;
    }
};

// Kinds and flag bits of a data record.
constexpr DWORD kWireKindLin = 0x40000000;
constexpr WORD kWireFlagRemote = 0x20;
constexpr WORD kWireFlagExtended = 0x40;
constexpr WORD kWireFlagError = 0x80;

// One file on the device's storage: char path[76] (8-bit text, '/' separated), u32 size.
struct DevFileRecord {
    static constexpr std::size_t kSize = 80;
    static constexpr std::size_t kPathSize = 76;
    static_assert(kPathSize + 4 == kSize);

    std::array<char, kPathSize> path{};
    DWORD size = 0;

    std::string PathText() const { return std::string(path.data(), strnlen(path.data(), kPathSize)); }
    void SetPath(const std::string& text) {
        path.fill(0);
        std::memcpy(path.data(), text.data(), std::min(text.size(), kPathSize - 1));
    }
    void EncodeTo(BYTE* b) const {
        std::memcpy(b, path.data(), kPathSize);
        PutLe32(b + kPathSize, size);
    }
    static DevFileRecord Decode(const BYTE* b) {
        DevFileRecord r;
        std::memcpy(r.path.data(), b, kPathSize);
        r.size = GetLe32(b + kPathSize);
        return r;
    }
};

// Request and answer header of command 20.
struct FileChunkHeader {
    static constexpr std::size_t kSize = 100;
    static constexpr std::size_t kSizeOffset = 88;
    static_assert(kSizeOffset + 12 == kSize);

    std::array<char, DevFileRecord::kPathSize> path{};
    DWORD fileSize = 0;
    DWORD offset = 0;  // request: where to read; answer: end offset of the chunk's data
    DWORD length = 0;  // request: length asked for; answer: length of the chunk's data

    std::array<BYTE, kSize> Encode() const {
        std::array<BYTE, kSize> b{};
        std::memcpy(b.data(), path.data(), path.size());
        PutLe32(&b[kSizeOffset], fileSize);
        PutLe32(&b[kSizeOffset + 4], offset);
        PutLe32(&b[kSizeOffset + 8], length);
        return b;
    }
    static FileChunkHeader Decode(const BYTE* b) {
        FileChunkHeader h;
        std::memcpy(h.path.data(), b, h.path.size());
        h.fileSize = GetLe32(b + kSizeOffset);
        h.offset = GetLe32(b + kSizeOffset + 4);
        h.length = GetLe32(b + kSizeOffset + 8);
        return h;
    }
};

// Page header of command 18 (16 bytes) and of command 19 (12 bytes), and the
// 16-byte prefix of a firmware chunk (command 11).
constexpr std::size_t kLogPageHeaderSize = 16;
constexpr std::size_t kFileListHeaderSize = 12;
constexpr std::size_t kFirmwarePrefixSize = 16;
constexpr DWORD kFileListPageRecords = 625;
constexpr DWORD kFirmwareChunk = 4096;

}  // namespace usbwire
