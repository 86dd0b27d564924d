#include "recfiles/framexport/ProvixExport.h"

#include "recfiles/recstore/LeBytes.h"

#include <cstring>

namespace framexport {

void CExportForPROVIX::Build(const SourceRecord& record, std::uint32_t id, std::uint32_t time, bool remote,
                             bool extended) {
    std::uint8_t* p = NewRecord(provix::kRecordSize);
    recstore::PutLe32(p, id);
    recstore::PutLe32(p + 4, time);
    // The time in milliseconds, most significant byte first, the first with bit 7 set.
    const std::uint32_t ms = time / 10;
    p[8] = static_cast<std::uint8_t>((ms >> 24) | 0x80);
    p[9] = 0xFF;
    p[10] = remote ? 1 : 0;
    p[11] = extended ? 1 : 0;
    p[12] = record.length;
    std::memcpy(p + 13, record.data, 8);
    p[21] = static_cast<std::uint8_t>(ms >> 16);
    p[22] = static_cast<std::uint8_t>(ms >> 8);
    p[23] = static_cast<std::uint8_t>(ms);
}

bool CExportForPROVIX::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if (record.length > 8) return Refuse(kDropWideFrame);
    if (DroppedTrigger(record)) return Refuse(kDropTriggerPoint);
    // Its records have no mark of an error frame.
    if (!TakesNoErrorFrame(record)) return false;
    Build(record, record.id, static_cast<std::uint32_t>(Offset(record) / 100), record.flags & kV3Remote,
          record.flags & kV3Extended);
    *out = Built();
    return true;
}

bool CExportForPROVIX::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if (DroppedTrigger(record)) return Refuse(kDropTriggerPoint);
    if (!TakesNoErrorFrame(record)) return false;
    // A digital-input sample keeps its kind bit for the text renderer.
    const std::uint32_t id = record.id & (record.Kind() == kKindDigitalInput ? 0x3FFFFFFFu : 0x1FFFFFFFu);
    // From the outputs' origin, as a version-3 frame's: a file after the
    // first does not count from its own header.
    Build(record, id, static_cast<std::uint32_t>(Offset(record) / 100), record.flags & kV2Remote,
          record.flags & kV2Extended);
    *out = Built();
    return true;
}

std::uint64_t CExportForPROVIX::RecordOffset(const std::uint8_t* record, const IBuffer&) const {
    return static_cast<std::uint64_t>(recstore::GetLe32(record + 4)) * 100;
}

bool CExportForPROVIX::InsertHeader(int handle) {
    if (CurrentIsDigitalInput()) {
        static const char kHeader[] = "Time(ms)\tDI\r\n";
        return WriteFileEx(handle, kHeader, sizeof(kHeader) - 1);
    }
    return WriteFileEx(handle, provix::kTitle, sizeof(provix::kTitle));
}

namespace {

// The identifier word at 0; the time in 100-microsecond units at 4.
bool ReadProvixDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    if (size < 8) return false;
    out->word = LoadLe32(record);
    out->time = static_cast<std::uint64_t>(LoadLe32(record + 4)) * 100;
    return true;
}

}  // namespace

const ExportRow kProvixRow{kExportProvix, L".can", kExportHandlePlain, MakeExporter<CExportForPROVIX>,
                           {ReadProvixDiSample}};

}  // namespace framexport
