#pragma once
// One source frame record of a record file, read field by field: version 2
// (20 bytes, time in 100 us units) or version 3 (80 bytes, UTC microseconds).
#include <cstdint>

namespace framexport {

constexpr std::uint32_t kV2RecordSize = 20;
constexpr std::uint32_t kV3RecordSize = 80;

// Record kinds in bits 29..31 of the identifier word.
enum RecordKind : int { kKindCan = 0, kKindDigitalInput = 1, kKindLin = 2 };

// Version-2 flag byte.
constexpr std::uint16_t kV2Trigger = 0x10, kV2Remote = 0x20, kV2Extended = 0x40, kV2Error = 0x80;
// Version-3 flag word.
constexpr std::uint16_t kV3Fd = 0x10, kV3Remote = 0x20, kV3Extended = 0x40, kV3Error = 0x80, kV3Brs = 0x100,
                        kV3Esi = 0x200, kV3Trigger = 0x8000;

struct SourceRecord {
    std::uint64_t time = 0;   // version 2: 100 us units after the header time; version 3: us since 1970 UTC
    std::uint32_t id = 0;     // identifier bits 0..28 and the kind bits
    std::uint16_t flags = 0;  // the flag byte (version 2) or word (version 3) as stored
    std::uint8_t channel = 0;
    std::uint8_t length = 0;
    const std::uint8_t* data = nullptr;  // 8 (version 2) or 64 (version 3) bytes
    const std::uint8_t* bytes = nullptr;  // the whole record as stored
    bool v3 = false;

    int Kind() const {
        switch (id >> 29) {
        case 1: return kKindDigitalInput;
        case 2: return kKindLin;
        default: return kKindCan;
        }
    }
    bool IsTriggerPoint() const { return v3 ? (flags & kV3Trigger) != 0 : (flags & kV2Trigger) != 0; }
    bool IsErrorFrame() const { return v3 ? (flags & kV3Error) != 0 : (flags & kV2Error) != 0; }
};

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(LoadLe32(p)) | static_cast<std::uint64_t>(LoadLe32(p + 4)) << 32;
}

inline SourceRecord DecodeV2Record(const std::uint8_t* p) {
    SourceRecord r;
    r.time = LoadLe32(p);
    r.id = LoadLe32(p + 4);
    r.flags = p[8];
    r.channel = p[10];
    r.length = p[11];
    r.data = p + 12;
    r.bytes = p;
    return r;
}

inline SourceRecord DecodeV3Record(const std::uint8_t* p) {
    SourceRecord r;
    r.time = LoadLe64(p);
    r.id = LoadLe32(p + 8);
    r.flags = LoadLe16(p + 12);
    r.channel = p[14];
    r.length = p[15];
    r.data = p + 16;
    r.bytes = p;
    r.v3 = true;
    return r;
}

}  // namespace framexport
