/*
 * Turns source frames into 40-byte little-endian records and lays the run's files out on disk. The
 * two Convert methods filter a record and pick out its flags, then both fill the layout in Build,
 * which RecordOffset and ReadRecvixDiSample read back: a field moved in one must move in the
 * others. OpenOutputFile copies the index beside the frame folders and keeps index_, indexMade_
 * and frames_, from which UnusedIndex later decides whether the index may go.
 */
#include "recfiles/framexport/RecvixExport.h"

#include "recfiles/framexport/ProjectFiles.h"
#include "recfiles/recstore/LeBytes.h"

#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace framexport {

void CExportForRECVIX::Build(const SourceRecord& record, std::uint64_t tenNanos, std::uint32_t id, bool remote,
                             bool extended, bool error) {
    std::uint8_t* p = NewRecord(recvix::kRecordSize);
    recstore::PutLe64(p, tenNanos);
    recstore::PutLe32(p + 8, record.channel & 7u);
    // Length in the low four bits, flags above: an extended remote frame of length 8 gives 0x08 |
    // 0x40 | 0x80 = 0xC8.
    p[26] = static_cast<std::uint8_t>((record.length & 0x0F) | (remote ? recvix::kRemote : 0) |
                                      (extended ? recvix::kExtended : 0));
    p[27] = error ? ProjectErrorCode(record.data, record.length) : 0;
    recstore::PutLe32(p + 28, id);
    std::memcpy(p + 32, record.data, 8);
}

bool CExportForRECVIX::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if (record.length > 8) return Refuse(kDropWideFrame);
    if (DroppedTrigger(record)) return Refuse(kDropTriggerPoint);
    // Offset counts microseconds, the record 10-nanosecond units: 1500 becomes 150000, which
    // RecordOffset divides back to 1500.
    Build(record, Offset(record) * 100, record.id, record.flags & kV3Remote, record.flags & kV3Extended,
          record.flags & kV3Error);
    *out = Built();
    return true;
}

bool CExportForRECVIX::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if (DroppedTrigger(record)) return Refuse(kDropTriggerPoint);
    // A digital-input sample keeps its kind bit for the text renderer.
    const std::uint32_t id = record.id & (record.Kind() == kKindDigitalInput ? 0x3FFFFFFFu : 0x1FFFFFFFu);
    // From the outputs' origin, as a version-3 frame's: a file after the
    // first does not count from its own header.
    Build(record, Offset(record) * 100, id, record.flags & kV2Remote, record.flags & kV2Extended,
          record.flags & kV2Error);
    *out = Built();
    return true;
}

std::uint64_t CExportForRECVIX::RecordOffset(const std::uint8_t* record, const IBuffer&) const {
    return recstore::GetLe64(record) / 100;
}

int CExportForRECVIX::Init(const FrameXportParams& params) {
    // An Init on an exporter already initialised keeps the index and the frame list, so frames
    // begun before it still count in UnusedIndex.
    if (!IsInitialised()) {
        index_.clear();
        indexMade_ = false;
        frames_.clear();
    }
    return CExport::Init(params);
}

bool CExportForRECVIX::OpenOutputFile(const std::wstring& folder) {
    CChannelBuffer* channel = CurrentChannel();
    if (!channel || folder.empty()) return SetFailure(ENOENT);
    if (channel->sequence == 0) {
        const std::wstring index = folder + L"/" + plat::Utf8ToWide(recvix::kTemplate);
        // Looked up once per index path, before the first copy: a later slot would find the file
        // this run wrote and take it for one that was there before.
        if (index_ != index) {
            std::error_code ec;
            index_ = index;
            indexMade_ = !std::filesystem::exists(plat::PathToNative(index), ec);
        }
        if (!CopyProjectTemplate(recvix::kTemplate, index)) return false;
    }
    std::wstring path;
    if (CurrentIsDigitalInput()) {
        path = plat::WFormat(L"%ls/%ls/%ls%ls", folder.c_str(), channel->FolderName().c_str(), OutputName().c_str(),
                             L".txt");
    } else {
        path = plat::WFormat(L"%ls/can%d.frame", (folder + L"/" + OutputName()).c_str(), channel->Slot());
    }
    const std::filesystem::path parent = std::filesystem::path(plat::PathToNative(path)).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    bool opened = false;
    // create_directories also returns false for a folder that already exists, so the error code
    // decides, not the result.
    if (ec) CannotCreate(plat::PathFromNative(parent.string()), ec.value(), true);
    else opened = OpenSlotFile(path);
    if (!opened) {
        RemoveUnusedIndex();
        return false;
    }
    // Only frame files hold the index in place; a digital-input text file does not.
    if (!CurrentIsDigitalInput()) frames_.push_back(path);
    return true;
}

std::wstring CExportForRECVIX::UnusedIndex() const {
    if (!indexMade_ || index_.empty()) return {};
    std::error_code ec;
    // The disk is asked, not just the list: a frame file removed since it was opened no longer
    // counts.
    for (const std::wstring& frame : frames_)
        if (std::filesystem::exists(plat::PathToNative(frame), ec)) return {};
    return index_;
}

void CExportForRECVIX::RemoveUnusedIndex() const {
    const std::wstring index = UnusedIndex();
    std::error_code ec;
    if (!index.empty()) std::filesystem::remove(plat::PathToNative(index), ec);
}

std::vector<std::wstring> CExportForRECVIX::CompanionFiles(const std::wstring& output) const {
    const std::wstring frames = kRecvixRow.extension;
    if (output.size() <= frames.size() || output.compare(output.size() - frames.size(), frames.size(), frames) != 0)
        return {};
    // While the output itself is still on disk as one of the run's frames, the answer is empty;
    // the index is named only once the last of them is gone.
    const std::wstring index = UnusedIndex();
    if (index.empty()) return {};
    return {index};
}

bool CExportForRECVIX::InsertHeader(int handle) {
    if (!CurrentIsDigitalInput()) return true;
    static const char kHeader[] = "Time(ms)\tDI\r\n";
    return WriteFileEx(handle, kHeader, sizeof(kHeader) - 1);
}

namespace {

// The identifier word at 28; the time in 10-nanosecond units at 0.
bool ReadRecvixDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    // The furthest field read is the four bytes at 28 to 31, so 32 bytes are enough.
    if (size < 32) return false;
    out->word = LoadLe32(record + 28);
    out->time = LoadLe64(record) * 10 / 1000;
    return true;
}

}  // namespace

const ExportRow kRecvixRow{kExportRecvix, L".frame", kExportHandlePlain, MakeExporter<CExportForRECVIX>,
                           {ReadRecvixDiSample}};

}  // namespace framexport
