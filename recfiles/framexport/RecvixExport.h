#pragma once
// Type 1: RECVIX frame folders: 40-byte frame records in "can<slot>.frame"
// files beside a copy of the "can.rec" project template.
#include "recfiles/framexport/RawExport.h"

namespace framexport {

extern const ExportRow kRecvixRow;

namespace recvix {
constexpr std::uint32_t kRecordSize = 40;
constexpr const char* kTemplate = "can.rec";
constexpr std::uint8_t kRemote = 0x40, kExtended = 0x80;
}  // namespace recvix

class CExportForRECVIX : public CRawExport {
public:
    CExportForRECVIX() : CRawExport(kExportRecvix, recvix::kRecordSize) {}

    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    bool InsertHeader(int handle) override;

protected:
    std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const override;

private:
    void Build(const SourceRecord& record, std::uint64_t tenNanos, std::uint32_t id, bool remote, bool extended,
               bool error);
};

}  // namespace framexport
