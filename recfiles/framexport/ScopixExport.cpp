#include "recfiles/framexport/ScopixExport.h"

#include "recfiles/framexport/ProjectFiles.h"
#include "recfiles/recstore/LeBytes.h"

#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace framexport {

int CExportForSCOPIX::Init(const FrameXportParams& params) {
    if (!IsInitialised()) sequence_ = 0;  // each run numbers its records from 1
    return CExport::Init(params);
}

void CExportForSCOPIX::Build(const SourceRecord& record, std::uint64_t tenNanos, std::uint32_t id, bool remote,
                             bool extended, bool error) {
    std::uint8_t* p = NewRecord(scopix::kRecordSize);
    recstore::PutLe32(p, ++sequence_);
    // 48 bits of time: bits 16..47 at 4, the low 32 bits at 8.
    recstore::PutLe32(p + 4, static_cast<std::uint32_t>(tenNanos >> 16));
    recstore::PutLe32(p + 8, static_cast<std::uint32_t>(tenNanos));
    p[18] = error ? ProjectErrorCode(record.data, record.length) : 0;
    p[19] = static_cast<std::uint8_t>((record.length & 0x0F) | (remote ? scopix::kRemote : 0) |
                                      (extended ? scopix::kExtended : 0));
    // A digital-input sample keeps its whole identifier word for the text renderer.
    if (extended || record.Kind() == kKindDigitalInput) {
        recstore::PutLe32(p + 20, id);
        std::memcpy(p + 24, record.data, 8);
    } else {
        recstore::PutLe16(p + 20, static_cast<std::uint16_t>(id));
        std::memcpy(p + 22, record.data, 8);
    }
}

bool CExportForSCOPIX::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if (record.length > 8) return Refuse(kDropWideFrame);
    if (DroppedTrigger(record)) return Refuse(kDropTriggerPoint);
    Build(record, Offset(record) * 100, record.id, record.flags & kV3Remote, record.flags & kV3Extended,
          record.flags & kV3Error);
    *out = Built();
    return true;
}

bool CExportForSCOPIX::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if (DroppedTrigger(record)) return Refuse(kDropTriggerPoint);
    // Bit 4 of the flag byte marks a trigger point, not an extended
    // identifier. The time from the project's start (the outputs' origin),
    // as a version-3 frame's, not from the file's own header.
    Build(record, Offset(record) * 100, record.id, record.flags & kV2Remote, record.flags & kV2Extended,
          record.flags & kV2Error);
    *out = Built();
    return true;
}

std::uint64_t CExportForSCOPIX::RecordOffset(const std::uint8_t* record, const IBuffer&) const {
    const std::uint64_t tenNanos =
        (static_cast<std::uint64_t>(recstore::GetLe32(record + 4)) << 16) | recstore::GetLe16(record + 8);
    return tenNanos / 100;
}

bool CExportForSCOPIX::SetProjectStartTime(const std::string& path, std::uint64_t deviceMicros, int* writeError) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) return false;
    TiXmlElement* list = TiXmlHandle(&doc)
                             .FirstChildElement("SCOPIX")
                             .FirstChildElement("Views")
                             .FirstChildElement("View")
                             .FirstChildElement("Frame")
                             .FirstChildElement("ListView")
                             .ToElement();
    if (!list) return false;
    SYSTEMTIME st;
    if (!plat::SecondsToLocal(static_cast<std::int64_t>(deviceMicros / 1000000) - kUtc8Seconds, &st)) return false;
    const std::string text =
        plat::Format("%04d/%02d/%02d %02d:%02d:%02d.%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                     st.wSecond, static_cast<int>(deviceMicros / 1000 % 1000));
    list->SetAttribute("StartSystemTime", text);
    // TinyXML leaves the close of its file unchecked: the project is printed
    // into memory and written whole, so that a full disk cannot cut it.
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    if (!memory) return false;
    const bool printed = doc.SaveFile(memory);
    std::fclose(memory);
    std::unique_ptr<char, decltype(&std::free)> owned(bytes, &std::free);
    if (!printed || !plat::WriteFileAtomic(path, std::string(bytes, size))) {
        if (writeError) *writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool CExportForSCOPIX::OpenOutputFile(const std::wstring& folder) {
    const std::wstring dir = SlotFolder(folder);
    if (dir.empty()) return false;
    const std::wstring name = dir + OutputName();
    if (CurrentIsDigitalInput()) return OpenSlotFile(name + L".txt");
    if (!CopyProjectTemplate(scopix::kTemplate, name + L".can")) return false;
    const std::string project = plat::PathToNative(name + L".can");
    if (!OpenSlotFile(name + kScopixRow.extension)) {
        std::remove(project.c_str());  // a project of no frames
        return false;
    }
    if (CChannelBuffer* channel = CurrentChannel(); channel && channel->HasBuffer()) {
        int error = 0;
        if (!SetProjectStartTime(project, channel->Buffer()->FirstRecordBaseTime(), &error) && error != 0) {
            // Neither half of the pair stays: the frames without their project are no SCOPIX output.
            std::remove(project.c_str());
            return MarkCut(CurrentHandle(), error);
        }
    }
    return true;
}

std::vector<std::wstring> CExportForSCOPIX::CompanionFiles(const std::wstring& output) const {
    const std::wstring frames = kScopixRow.extension;
    if (output.size() <= frames.size() || output.compare(output.size() - frames.size(), frames.size(), frames) != 0)
        return {};
    return {output.substr(0, output.size() - frames.size()) + L".can"};
}

bool CExportForSCOPIX::InsertHeader(int handle) {
    if (!CurrentIsDigitalInput()) return true;
    static const char kHeader[] = "Time(ms)\tDI\r\n";
    return WriteFileEx(handle, kHeader, sizeof(kHeader) - 1);
}

namespace {

// The identifier word at 20; the 48-bit time in 10-nanosecond units at 4 (high 32 bits) and 8 (low 16).
bool ReadScopixDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    if (size < 24) return false;
    out->word = LoadLe32(record + 20);
    out->time = ((static_cast<std::uint64_t>(LoadLe32(record + 4)) << 16) + LoadLe16(record + 8)) * 10 / 1000;
    return true;
}

}  // namespace

const ExportRow kScopixRow{kExportScopix, L".frame", kExportHandlePlain, MakeExporter<CExportForSCOPIX>,
                           {ReadScopixDiSample}};

}  // namespace framexport
