#include "recfiles/framexport/FrameXportMgr.h"

#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/RecStore.h"

#include "platform/CodePage.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <new>

namespace framexport {

namespace {

std::wstring WithoutTrailingSlash(std::wstring path) {
    if (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

// The file name without folder and extension.
std::wstring BaseName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

CFrameXportMgr::CFrameXportMgr(IOutputWriter* writer) : writer_(writer) {
    reader_ = factory_.CreateHandle(CTransFactory::kHandleReader);
}

CFrameXportMgr::~CFrameXportMgr() {
    {
        std::lock_guard lock(exporterMutex_);
        if (exporter_) exporter_->Finish();
        exporter_.reset();
    }
    if (reader_ >= 0) DTU_Release(reader_);
    XportNotifier::Instance().ClearListener(listener_);
}

void CFrameXportMgr::ReloadSettings(std::int32_t) { XportSettings::Instance().Reload(); }

void CFrameXportMgr::ScanFiles(const std::wstring& folder, std::vector<SourceFileInfo>** out, std::int32_t) {
    found_.clear();
    if (!out) return;
    try {
        CollectFiles(folder, L".crf", found_);
        sources_.assign(found_.begin(), found_.end());
        infos_.assign(sources_.size(), SourceFileInfo{});
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            infos_[i].path = sources_[i];
            GetFileTimes(reader_, sources_[i], infos_[i].firstTime, infos_[i].lastTime);
        }
    } catch (...) {  // nothing leaves the library as an exception
        infos_.clear();
    }
    *out = &infos_;
}

void CFrameXportMgr::GetIssues(std::vector<std::wstring>* out) {
    if (out) *out = issues_;
}

void CFrameXportMgr::AddIssue(const std::wstring& message) {
    issues_.push_back(message);
    XportNotifier::Instance().Notify(message);
    FX_TRACE("CFrameXportMgr::Start", "%s\n", plat::WideToUtf8(message).c_str());
}

bool CFrameXportMgr::Init(const FrameXportParams* params) {
    stopLatched_.store(false);
    issues_.clear();
    sourceDamaged_ = false;
    XportNotifier::Instance().SetListener(listener_);
    {
        std::lock_guard lock(exporterMutex_);
        if (exporter_) exporter_->Finish();
        exporter_.reset();
    }
    if (!params) return false;
    try {
        std::unique_ptr<CExport> exporter = factory_.CreateExport(params->type);
        if (!exporter) return false;

        selection_.assign(params->fileSelected.begin(), params->fileSelected.end());
        selection_.resize(params->fileCount > 0 ? static_cast<std::size_t>(params->fileCount) : 0, 0);
        srcDir_ = WithoutTrailingSlash(params->srcDir);
        dstDir_ = WithoutTrailingSlash(params->dstDir);

        sources_.clear();
        if (!srcDir_.empty()) {
            found_.clear();
            CollectFiles(srcDir_, L".crf", found_);
            if (found_.size() == selection_.size()) {
                std::size_t i = 0;
                for (const std::wstring& path : found_)
                    if (selection_[i++] != 0) sources_.push_back(path);
            } else {
                selection_.clear();
            }
        }

        idle_.store(true);
        params_ = *params;
        params_.srcDir = srcDir_;
        params_.dstDir = dstDir_;
        // For the DBC-signal export the timed-record lists come from this
        // folder's configuration only; the other formats take the caller's.
        if (params_.type == kExportCsvDbc)
            for (auto& ids : params_.timedIds) ids.clear();

        std::uint64_t limit = CChannelBuffer::kNoLimit;
        if (params_.splitMode == 0) limit = static_cast<std::uint64_t>(params_.splitValue) * exporter->RecordSize();
        else if (params_.splitMode == 1) limit = params_.splitValue;
        exporter->SetLimit(limit);
        exporter->SetAbortOnError(params_.abortOnError);
        exporter->SetProgressListener(this);
        exporter->SetWriter(writer_);
        exporter->SetWorkers(workers_);

        const int kind = CTransFactory::Row(params_.type)->handleKind;
        for (int slot = 0; slot < kFrameXportSlots; ++slot) exporter->SetHandle(factory_.CreateHandle(kind), slot);

        std::lock_guard lock(exporterMutex_);
        exporter_ = std::move(exporter);
        return true;
    } catch (...) {
        return false;
    }
}

void CFrameXportMgr::Stop() {
    stopLatched_.store(true);
    idle_.store(true);
    std::lock_guard lock(exporterMutex_);
    if (exporter_) exporter_->Stop();
}

void CFrameXportMgr::OnProgress(double fraction) {
    if (!listener_ || fileCount_ == 0) return;
    // The chunks read before the current one: the bar is never a chunk ahead
    // of the records. Reads past the chunk count (a file's damaged end) stay
    // at the file's share.
    const double k = static_cast<double>(std::min(chunkIndex_ > 0 ? chunkIndex_ - 1 : 0, chunkCount_));
    const double kk = static_cast<double>(chunkCount_);
    const double i = static_cast<double>(fileIndex_);
    const double n = static_cast<double>(fileCount_);
    double percent = ((k / kk + fraction / kk) * ((i + 1) / n - i / n) + i / n) * 100.0;
    listener_->OnProgress(percent > 100.0 ? 100.0 : percent);
}

std::int32_t CFrameXportMgr::WriteFailure() const {
    switch (exporter_->LastError()) {
    case ENOSPC:
    case EDQUOT: return kXportDiskFull;
    case EBADF: return kXportBadHandle;
    default: return kXportWriteFailed;
    }
}

std::int32_t CFrameXportMgr::Start() {
    try {
        return Run();
    } catch (...) {
        FX_TRACE("CFrameXportMgr::Start", "conversion ended by an exception\n");
        if (exporter_) exporter_->Finish();
        if (reader_ >= 0) DTU_Close(reader_);
        idle_.store(true);
        return kXportReadFailed;
    }
}

std::int32_t CFrameXportMgr::Run() {
    if (sources_.empty()) return kXportNoSource;
    if (!exporter_) return kXportNoExporter;
    if (params_.type == kExportCsvDbc) {
        if (int rc = ReadDeviceConfig(srcDir_, params_); rc != 0) return rc;
    }
    exporter_->Finish();
    issues_.clear();
    sourceDamaged_ = false;
    if (int rc = exporter_->Init(params_); rc != 0) return rc;
    idle_.store(false);
    // The exporter's start cleared its stop flag: a Stop that came earlier is
    // applied again, so the first record ends the run.
    if (stopLatched_.load()) Stop();

    std::int32_t result = kXportOk;
    fileCount_ = sources_.size();
    std::size_t through = 0;  // files gone through to their end
    for (fileIndex_ = 0; fileIndex_ < fileCount_; ++fileIndex_) {
        bool ended = false;
        result = ConvertFile(fileIndex_, &ended);
        DTU_Close(reader_);  // the reader starts afresh with the next file
        if (result == kXportOk && !exporter_->IsStopped()) ++through;
        if (ended) break;
    }

    DTU_Close(reader_);
    const bool stopped = exporter_->IsStopped();
    if (result == kXportDiskFull || result == kXportBadHandle || result == kXportWriteFailed) {
        // Cut short by a failed write: what is open lacks the rest of the
        // run, so it goes instead of being finished.
        exporter_->Abandon();
    } else {
        // Whatever the renderers still hold goes out now; a failure here is a
        // failed write like any other.
        bool flushed = exporter_->Flush(false);
        flushed = exporter_->Finish() && flushed;
        if (!flushed && result == kXportOk && !stopped) result = WriteFailure();
    }
    // Outputs that did not reach their files end the list.
    issues_.insert(issues_.end(), exporter_->OutputIssues().begin(), exporter_->OutputIssues().end());
    // A run that lost records to damaged sources is no plain success.
    if (result == kXportOk && sourceDamaged_ && !stopped) result = kXportDamaged;
    // The end is reported only when the run got there: a stopped or failed
    // run leaves its last report, which tells how far it got.
    const bool whole = through == fileCount_ && !stopped && (result == kXportOk || result == kXportDamaged);
    if (listener_ && whole) listener_->OnProgress(100.0);
    idle_.store(true);
    return result;
}

void CFrameXportMgr::ReportDamage(const std::wstring& path) {
    DTU_DamagedBlock block{};
    while (DTU_GetDamagedBlock(reader_, damageReported_, &block)) {
        ++damageReported_;
        sourceDamaged_ = true;
        AddIssue(DamagedBlockMessage(path, block));
    }
}

void CFrameXportMgr::TakePiece(void* context, const void* data, std::uint32_t length, std::uint32_t expected) {
    static_cast<CFrameXportMgr*>(context)->exporter_->WritePiece(static_cast<const std::uint8_t*>(data), length,
                                                                 expected);
}

std::int32_t CFrameXportMgr::SkipUnreadable(const std::wstring& path, bool* ended) {
    // Skipped, but not in silence: its records are missing from the output.
    sourceDamaged_ = true;
    AddIssue(plat::WFormat(XportSettings::Instance().GetString(kMsgSourceSkipped).c_str(), path.c_str()));
    if (params_.abortOnError == 1) *ended = true;
    return kXportOk;
}

std::int32_t CFrameXportMgr::ConvertFile(std::size_t index, bool* ended) {
    const std::wstring& path = sources_[index];
    const std::string legacy = plat::WideToLegacy(path);
    DTU_OpenParams open{legacy.c_str(), DTU_MODE_READ};
    if (!DTU_Open(reader_, &open)) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(plat::WideToUtf8(path), error);
        if (!error && size < kProbeBytes) return SkipUnreadable(path, ended);  // cut inside its header
        AddIssue(plat::WFormat(XportSettings::Instance().GetString(kMsgSourceNotOpened).c_str(), path.c_str()));
        *ended = true;
        return kXportOpenFailed;
    }
    DTU_SetParam(reader_, DTU_PARAM_WORKERS, &workers_);
    exporter_->SetSourceName(BaseName(path));
    const std::uint8_t dataType = DTU_GetDataType(reader_);
    exporter_->SetDataType(dataType);
    chunkCount_ = (static_cast<std::uint64_t>(DTU_GetFileSize(reader_)) + kReadSize - 1) / kReadSize;
    if (chunkCount_ == 0) chunkCount_ = 1;
    chunkIndex_ = 0;
    damageReported_ = 0;

    std::uint64_t base = 0;
    bool header = false;
    if (dataType == 1) {
        DTU_Ver3Header v3;
        header = DTU_GetVer3HeaderInfo(reader_, &v3);
        // Every time of a version-3 file is UTC, its start as much as its
        // records: on the loggers' clock (UTC+8) like the records' times. A
        // start of 0 is none: the first record then gives the base.
        if (v3.tm_start != 0) base = (static_cast<std::uint64_t>(v3.tm_start) + kUtc8Seconds) * 1000000u;
    } else {
        DTU_Ver2Header v2;
        header = DTU_GetVer2HeaderInfo(reader_, &v2);
        base = v2.time * 1000u;
    }
    if (!header) return SkipUnreadable(path, ended);
    if (!exporter_->SetBaseTime(base)) {
        *ended = true;
        idle_.store(true);
        return WriteFailure();
    }

    if (readBuffer_.size() == 0) readBuffer_.Resize(kReadSize);
    const std::wstring reading = XportSettings::Instance().GetString(kMsgReading) + path;
    // Read until the reader has nothing more, not by the chunk count: the
    // read that finds a file's damaged end comes after its last records.
    for (std::uint64_t k = 0;; ++k) {
        if (idle_.load() && exporter_->IsStopped()) {
            *ended = true;
            return kXportOk;
        }
        // One line for each read of the file's size; the read that finds
        // nothing more (or a damaged end) says nothing.
        if (k < chunkCount_) XportNotifier::Instance().Notify(reading);
        FX_TRACE("CFrameXportMgr::Start", "%s\n", plat::WideToUtf8(reading).c_str());
        std::uint32_t consumed = 0, length = 0;
        if (dataType == 1 && exporter_->TakesPieces()) {
            // Version-3 records go to the exporter piece by piece while the
            // reader inflates the next piece on its workers.
            exporter_->StartPieces();
            ++chunkIndex_;
            const bool read = DTU_ReadInPieces(reader_, readBuffer_.data(), kReadSize, &consumed, &length, &TakePiece, this);
            exporter_->ReleaseSources();  // the reader's pieces are its own again
            ReportDamage(path);
            if (!read) {
                if (k == 0 && damageReported_ == 0) {
                    *ended = true;
                    return kXportReadFailed;
                }
                break;
            }
            if (length == 0) break;
            if (!exporter_->PiecesOk()) {
                *ended = true;
                if (exporter_->IsStopped()) return kXportOk;
                idle_.store(true);
                return WriteFailure();
            }
            continue;
        }
        std::uint8_t compressed = 0;
        const bool read = DTU_ReadAsFrm(reader_, readBuffer_.data(), kReadSize, &consumed, &length, &compressed);
        ReportDamage(path);
        if (!read) {
            // A version-3 reader fails once its data are used up; only a file
            // that gives nothing at all, and names no damage, failed to read.
            if (k == 0 && damageReported_ == 0) {
                *ended = true;
                return kXportReadFailed;
            }
            break;
        }
        ++chunkIndex_;
        const std::uint8_t* data =
            compressed ? static_cast<const std::uint8_t*>(DTU_GetUnCompressData(reader_)) : readBuffer_.data();
        // A read of nothing is the end: a version-2 reader says it so, and a
        // version-3 one steps over damage until it delivers or has nothing.
        if (length == 0) break;
        if (!data || length < (dataType == 1 ? kV3RecordSize : kV2RecordSize)) continue;  // nothing to hand over
        std::uint32_t processed = 0;
        if (!exporter_->Write(data, length, &processed)) {
            *ended = true;
            if (exporter_->IsStopped()) return kXportOk;
            idle_.store(true);
            return WriteFailure();
        }
    }
    if (!exporter_->SourceFileEnded()) {
        *ended = true;
        idle_.store(true);
        return WriteFailure();
    }
    // With "abort" chosen, a damaged file is the last one converted.
    if (damageReported_ != 0 && params_.abortOnError == 1) *ended = true;
    return kXportOk;
}

}  // namespace framexport
