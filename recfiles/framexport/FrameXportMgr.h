#pragma once
// The conversion manager behind IFrameXport: scans the source folder, creates
// the exporter of the chosen format and feeds it the source files chunk by chunk.
#include "recfiles/framexport/Export.h"
#include "recfiles/framexport/FrameXport.h"
#include "recfiles/framexport/RawArea.h"
#include "recfiles/framexport/SourceScan.h"
#include "recfiles/framexport/TransFactory.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace framexport {

class IOutputWriter;

class CFrameXportMgr final : public IFrameXport, public CExport::IOnTransListener {
public:
    static constexpr std::uint32_t kReadSize = 5242880;

    // `writer` replaces the recstore writer of every output (tests make writes fail through it).
    explicit CFrameXportMgr(IOutputWriter* writer = nullptr);
    ~CFrameXportMgr() override;

    bool Init(const FrameXportParams* params) override;
    std::int32_t Start() override;
    void Stop() override;
    void Release() override { delete this; }
    bool IsRunning() override { return !idle_.load(); }
    void Reserved(void*) override {}
    void SetListener(IOnTransDataListener* listener) override { listener_ = listener; }
    void ScanFiles(const std::wstring& folder, std::vector<SourceFileInfo>** out, std::int32_t kind) override;
    void ReloadSettings(std::int32_t) override;
    void GetIssues(std::vector<std::wstring>* out) override;

    void OnProgress(double fraction) override;

    // Threads a conversion may use: 0 (the default) one per hardware thread,
    // 1 everything on the caller's thread. The output is the same for every count.
    void SetWorkers(std::uint32_t workers) { workers_ = workers; }

    // The files the next Start converts, in order.
    const std::vector<std::wstring>& Sources() const { return sources_; }
    // The manager's copy of the parameter block.
    const FrameXportParams& CurrentParams() const { return params_; }

private:
    std::int32_t Run();
    std::int32_t ConvertFile(std::size_t index, bool* ended);
    // A source whose header cannot be read: named, and the run goes on
    // unless it ends at damage.
    std::int32_t SkipUnreadable(const std::wstring& path, bool* ended);
    // The bytes the reader needs to tell a record file's version.
    static constexpr std::uintmax_t kProbeBytes = 4;
    // Tells the listener and the log of the damaged blocks the reader found
    // since the last call for this file.
    void ReportDamage(const std::wstring& path);
    void AddIssue(const std::wstring& message);
    std::int32_t WriteFailure() const;
    // DTU_PieceSink: hands a piece of the current read to the exporter.
    static void TakePiece(void* context, const void* data, std::uint32_t length, std::uint32_t expected);

    IOnTransDataListener* listener_ = nullptr;
    IOutputWriter* writer_;
    std::wstring srcDir_;
    std::wstring dstDir_;
    std::vector<std::wstring> sources_;
    PathSet found_;
    std::vector<std::uint8_t> selection_;
    std::vector<SourceFileInfo> infos_;
    FrameXportParams params_;
    std::mutex exporterMutex_;  // only Stop reads the exporter from another thread
    std::unique_ptr<CExport> exporter_;
    CTransFactory factory_;
    int reader_ = -1;
    RawArea<std::uint8_t> readBuffer_;  // only plain records are read into it
    std::atomic<bool> idle_{true};
    // A Stop between Init and the exporter's start must still end the run:
    // only Init clears it.
    std::atomic<bool> stopLatched_{false};
    std::size_t fileIndex_ = 0;
    std::size_t fileCount_ = 0;
    std::uint64_t chunkIndex_ = 0;
    std::uint32_t damageReported_ = 0;  // damaged blocks of the current file already reported
    std::vector<std::wstring> issues_;  // of the last run; source damage first, outputs at the end
    bool sourceDamaged_ = false;        // of the last run
    std::uint64_t chunkCount_ = 1;
    std::uint32_t workers_ = 0;
};

}  // namespace framexport
