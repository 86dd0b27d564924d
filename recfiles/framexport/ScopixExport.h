#pragma once
// Type 0: SCOPIX projects: 48-byte frame records in ".frame" files, each
// beside a copy of the "temple.can" project template that names the time of
// its first record.
#include "recfiles/framexport/RawExport.h"

#include <string>

namespace framexport {

extern const ExportRow kScopixRow;

namespace scopix {
constexpr std::uint32_t kRecordSize = 48;
constexpr const char* kTemplate = "temple.can";
constexpr std::uint8_t kRemote = 0x40, kExtended = 0x80;
}  // namespace scopix

class CExportForSCOPIX : public CRawExport {
public:
    CExportForSCOPIX() : CRawExport(kExportScopix, scopix::kRecordSize) {}

    int Init(const FrameXportParams& params) override;
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    bool InsertHeader(int handle) override;
    std::vector<std::wstring> CompanionFiles(const std::wstring& output) const override;

    // Sets StartSystemTime of SCOPIX/Views/View/Frame/ListView in the project
    // file to the local time of a device time (microseconds, UTC+8). False when
    // the file does not load or has no such element; the file is then unchanged.
    // False too when the edited file could not be written: *writeError then
    // holds the errno, and the file is the one before the edit.
    static bool SetProjectStartTime(const std::string& path, std::uint64_t deviceMicros, int* writeError = nullptr);

protected:
    std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const override;

private:
    void Build(const SourceRecord& record, std::uint64_t tenNanos, std::uint32_t id, bool remote, bool extended,
               bool error);

    std::uint32_t sequence_ = 0;
};

}  // namespace framexport
