#pragma once
// Type 6: PROVIX frame files ".can": a 20-byte title, then one 24-byte record
// per classic frame.
#include "recfiles/framexport/RawExport.h"

namespace framexport {

extern const ExportRow kProvixRow;

namespace provix {
constexpr std::uint32_t kRecordSize = 24;
constexpr char kTitle[20] = {'M', 'o', 'r', 't', 'a', 'n', 'e', ' ', 'C', 'A', 'N', ' ', 'D', 'a', 't', 'a', 0, 0, 0, 0};
}  // namespace provix

class CExportForPROVIX : public CRawExport {
public:
    CExportForPROVIX() : CRawExport(kExportProvix, provix::kRecordSize) {}

    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    // A record's time is 32 bits of 100 us from its output's origin (4.97 days).
    std::uint64_t LongestOffset() const override { return std::uint64_t{0xFFFFFFFF} * 100; }
    bool OpenOutputFile(const std::wstring& folder) override {
        return OpenChannelFile(folder, CurrentIsDigitalInput() ? L".txt" : kProvixRow.extension);
    }
    bool InsertHeader(int handle) override;

protected:
    std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const override;

private:
    // `time` in 100-microsecond units.
    void Build(const SourceRecord& record, std::uint32_t id, std::uint32_t time, bool remote, bool extended);
};

}  // namespace framexport
