#pragma once
// Type 11: BLF bus-log files. Every frame becomes one 192-byte element (a
// "LOBJ" object followed by its tag at byte 184) that recstore's BLF writer
// packs into the file.
#include "recfiles/framexport/RawExport.h"

namespace framexport {

extern const ExportRow kBlfRow;

class CExportForBLF : public CRawExport {
public:
    CExportForBLF();

    // Version-2 digital inputs are not exported.
    bool AcceptRecord(const SourceRecord& record, std::uint32_t index) override;
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    bool OpenOutputFile(const std::wstring& folder) override;
    // Converted where placed: built straight in the slot's room.
    bool AdmitsSources() const override { return true; }
    // Stamps the file with the measurement start (the export's first base time).
    bool BeforeClose(int handle) override;

    // Enhanced LIN checksum over the protected identifier (classic, from 0, for
    // the diagnostic frames 0x3C and 0x7D) and the data bytes.
    static std::uint8_t LinChecksum(std::uint8_t pid, const std::uint8_t* data, std::uint8_t length);

protected:
    std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const override;

private:
    // (The object's size a constant: its bytes are cleared in a few stores, not a call.)
    // (Built in the work area, the slot's room where it has one; returned.)
    template <std::uint32_t kSize>
    [[gnu::always_inline]] inline std::uint8_t* Header(std::uint32_t type, std::uint64_t nanos, std::uint8_t tag);
    void BuildLin(const SourceRecord& record, std::uint64_t nanos);
    // `id` the record's, or (version 2) without its kind bits.
    // (Inline: nearly every frame is one.)
    [[gnu::always_inline]] inline void BuildCan(const SourceRecord& record, std::uint32_t id, bool extended, bool remote,
                                                std::uint64_t nanos);
    // An error frame as the format's own error object, its bytes kept.
    void BuildError(const SourceRecord& record, bool extended, std::uint64_t nanos);
};

}  // namespace framexport
