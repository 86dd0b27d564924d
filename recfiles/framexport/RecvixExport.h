#pragma once
// Type 1: RECVIX frame folders: 40-byte frame records in "can<slot>.frame"
// files beside a copy of the "can.rec" project template.
#include "recfiles/framexport/RawExport.h"

#include <string>
#include <vector>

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

    int Init(const FrameXportParams& params) override;
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    bool InsertHeader(int handle) override;
    // The index goes with the last frame file of the run it was made for.
    std::vector<std::wstring> CompanionFiles(const std::wstring& output) const override;

protected:
    std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const override;

private:
    void Build(const SourceRecord& record, std::uint64_t tenNanos, std::uint32_t id, bool remote, bool extended,
               bool error);
    // The index this run made (it was not there before), when none of the
    // run's frame files is left beside it: it lists nothing then.
    std::wstring UnusedIndex() const;
    void RemoveUnusedIndex() const;

    std::wstring index_;                // the run's "can.rec"
    bool indexMade_ = false;            // the run made it: it was not there before
    std::vector<std::wstring> frames_;  // the frame files the run began
};

}  // namespace framexport
