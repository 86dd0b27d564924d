#pragma once
// Type 11: BLF bus-log files. Every frame becomes one 192-byte element (a
// "LOBJ" object followed by its tag at byte 184) that recstore's BLF writer
// packs into the file.
#include "recfiles/framexport/RawExport.h"

namespace framexport {

namespace blfobj {
constexpr std::uint32_t kElementSize = 192;
constexpr std::uint32_t kTagOffset = 184;
constexpr std::uint8_t kTagCan = 0, kTagCanFd = 1, kTagLin = 2;
constexpr std::uint16_t kHeaderSize = 32, kHeaderVersion = 1;
constexpr std::uint32_t kTimeNanos = 2;  // object flag: time stamp in nanoseconds
constexpr std::uint32_t kTypeCan = 1, kTypeLin = 57, kTypeCanFd64 = 101;
constexpr std::uint32_t kSizeCan = 48, kSizeLin = 184, kSizeCanFd64 = 144;
constexpr std::uint32_t kCanFdData = 72;
constexpr std::uint32_t kFdEdl = 0x1000, kFdBrs = 0x2000, kFdEsi = 0x4000, kFdRemote = 0x10;
constexpr std::uint8_t kCanRemote = 0x80;
constexpr std::uint32_t kIdExtended = 0x80000000u;
}  // namespace blfobj

class CExportForBLF : public CRawExport {
public:
    CExportForBLF();

    // Version-2 digital inputs are not exported.
    bool AcceptRecord(const SourceRecord& record, std::uint32_t index) override;
    bool ConvertVer3Record(const SourceRecord& record, const void** out) override;
    bool ConvertVer2Record(const SourceRecord& record, const void** out) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    // Stamps the file with the measurement start (the export's first base time).
    void BeforeClose(int handle) override;

    // The CAN FD data length code of a byte count (0 for a count no code gives).
    static std::uint8_t FdDlc(std::uint8_t length);
    // Enhanced LIN checksum over the protected identifier (classic, from 0, for
    // the diagnostic frames 0x3C and 0x7D) and the data bytes.
    static std::uint8_t LinChecksum(std::uint8_t pid, const std::uint8_t* data, std::uint8_t length);

protected:
    std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const override;

private:
    void Header(std::uint32_t type, std::uint32_t size, std::uint64_t nanos, std::uint8_t tag);
    void BuildLin(const SourceRecord& record, std::uint64_t nanos);
    void BuildCan(const SourceRecord& record, bool extended, bool remote, std::uint64_t nanos);
};

}  // namespace framexport
