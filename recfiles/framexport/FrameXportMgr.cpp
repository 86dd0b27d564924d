#include "recfiles/framexport/FrameXportMgr.h"

#include "recfiles/framexport/DbcFiles.h"
#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/RecStore.h"

#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/NumText.h"
#include "platform/WorkerPool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <new>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

namespace framexport {

namespace {

std::wstring WithoutTrailingSlash(std::wstring path) {
    if (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

// The output names of a file converted beside others are its own when no
// other source file's outputs take its name and no file of the target folder
// already carries it: one given up is then only ever its own.
bool OutputsAreOwn(const std::vector<std::wstring>& outputNames, const std::wstring& target) {
    std::set<std::wstring> names;
    for (const std::wstring& name : outputNames)
        if (!names.insert(name).second) return false;
    std::error_code ec;
    const std::filesystem::path dst(plat::PathToNative(target));
    if (!std::filesystem::exists(dst, ec)) return !ec;
    for (std::filesystem::recursive_directory_iterator it(dst, ec), end; !ec && it != end; it.increment(ec)) {
        // The outputs lie in the slot folders right below the target.
        if (it.depth() >= 1) it.disable_recursion_pending();
        const std::wstring stem = plat::PathFromNative(it->path().stem().string());
        for (const std::wstring& name : names)
            if (stem.size() >= name.size() && stem.compare(stem.size() - name.size(), name.size(), name) == 0)
                return false;
    }
    return !ec;
}

// The files of `found` that `selection` selects are `sources` already, as
// the scan just before named them: they need not be made again.
bool SameSelection(const PathSet& found, const std::vector<std::uint8_t>& selection,
                   const std::vector<std::wstring>& sources) {
    std::size_t i = 0, j = 0;
    for (const std::wstring& path : found) {
        if (selection[i++] == 0) continue;
        if (j == sources.size() || sources[j] != path) return false;
        ++j;
    }
    return j == sources.size();
}

// More than half of the files no larger than CFrameXportMgr::kShortFileBytes.
bool MostlyShort(const std::vector<std::wstring>& sources) {
    std::size_t shortOnes = 0, others = 0;
    // (Only until more than half are of one kind: the rest cannot change it.)
    for (std::size_t i = 0; i < sources.size() && 2 * shortOnes <= sources.size() && 2 * others < sources.size(); ++i) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(plat::PathToNative(sources[i]), ec);
        ++(!ec && size <= CFrameXportMgr::kShortFileBytes ? shortOnes : others);
    }
    return 2 * shortOnes > sources.size();
}

// The formats whose outputs of one source file depend on nothing of another
// when each source file has outputs of its own, and that gain from converting
// several such files at once (a BLF file keeps the threads busy deflating it).
bool HasOwnOutputs(int type) {
    return type == kExportTxt || type == kExportAsc || type == kExportCsv || type == kExportTrc;
}

// The parts of the run's memory a file of such outputs holds a share of:
// while it waits for its turn its text stays, and a quarter keeps a lane
// within one file's memory.
constexpr std::uint32_t kShareOfAFile = 4;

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
    if (!out) return;
    try {
        PathSet found;
        CollectFiles(folder, L".crf", found);
        sources_.clear();
        sources_.reserve(found.size());
        // The names move, not copied: a card's thousand are made once.
        while (!found.empty()) sources_.push_back(std::move(found.extract(found.begin()).value()));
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

void CFrameXportMgr::AddIssue(Lane& lane, const std::wstring& message) {
    (lane.held ? lane.issues : issues_).push_back(message);
    XportNotifier::Instance().Notify(message);
    FX_TRACE_ISSUE("CFrameXportMgr::Start", message);
}

std::unique_ptr<CExport> CFrameXportMgr::MakeExporter(bool handlesOnUse) {
    std::unique_ptr<CExport> exporter = factory_.CreateExport(params_.type);
    if (!exporter) return exporter;
    std::uint64_t limit = CChannelBuffer::kNoLimit;
    if (params_.splitMode == 0) limit = static_cast<std::uint64_t>(params_.splitValue) * exporter->RecordSize();
    else if (params_.splitMode == 1) limit = params_.splitValue;
    exporter->SetLimit(limit);
    exporter->SetWriter(writer_);
    exporter->SetTakenNames(&outputNames_);
    exporter->UseRun(run_.get());
    const int kind = CTransFactory::Row(params_.type)->handleKind;
    if (handlesOnUse) {
        exporter->SetHandleMaker([this, kind] { return factory_.CreateHandle(kind); });
        return exporter;
    }
    for (int slot = 0; slot < kFrameXportSlots; ++slot) exporter->SetHandle(factory_.CreateHandle(kind), slot);
    return exporter;
}

bool CFrameXportMgr::Init(const FrameXportParams* params) {
    stopLatched_.store(false);
    issues_.clear();
    sourceDamaged_ = false;
    staleHeader_ = false;
    formatLimits_ = false;
    timesInDoubt_ = false;
    XportNotifier::Instance().SetListener(listener_);
    {
        std::lock_guard lock(exporterMutex_);
        if (exporter_) exporter_->Finish();
        exporter_.reset();
    }
    if (!params) return false;
    try {
        if (!CTransFactory::Row(params->type)) return false;

        selection_.assign(params->fileSelected.begin(), params->fileSelected.end());
        selection_.resize(params->fileCount > 0 ? static_cast<std::size_t>(params->fileCount) : 0, 0);
        srcDir_ = WithoutTrailingSlash(params->srcDir);
        dstDir_ = WithoutTrailingSlash(params->dstDir);

        PathSet found;
        if (!srcDir_.empty()) CollectFiles(srcDir_, L".crf", found);
        if (found.size() != selection_.size()) {
            selection_.clear();
            sources_.clear();
        } else if (!SameSelection(found, selection_, sources_)) {
            // Moved out of the scan, not copied: a card's thousand names are made once.
            sources_.clear();
            for (std::size_t i = 0; !found.empty(); ++i) {
                auto name = found.extract(found.begin());
                if (selection_[i] != 0) sources_.push_back(std::move(name.value()));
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

        // The run's threads are made for the worker count asked for; the
        // exporter that used those before is gone.
        const std::uint32_t workers = workers_ != 0 ? workers_ : plat::DefaultWorkerCount();
        if (!run_ || run_->Workers() != workers) {
            // The reader lets go of the old run's pool first.
            plat::WorkerPool* none = nullptr;
            DTU_SetParam(reader_, DTU_PARAM_POOL, &none);
            readArea_ = plat::RawArea<char>();
            run_ = std::make_unique<ConversionRun>(workers);
        }
        // The formats that may convert several files at once take their
        // handles as their slots are used, so that those files find enough.
        std::unique_ptr<CExport> exporter = MakeExporter(HasOwnOutputs(params_.type));
        if (!exporter) return false;
        // Files converted one after the other, and one long recording alone,
        // take the share a file on a lane takes: the text lent to the writers
        // is what a writer falls behind by, and a whole share held it at its
        // most on a long file, more the longer the file; a whole batch of a
        // short recording would hold its text at once, and its blocks, which
        // go to the run's shelf at the file's end for the next, would not fit
        // there: every file would map its text afresh.
        exporter->SetMemoryShare(kShareOfAFile);
        // A card of short recordings on no more workers than the files it
        // would convert at once goes one file after the other on this thread:
        // each file is a few hand-overs' work, and files side by side make
        // their outputs in the same folders, which the system makes one at a
        // time (two lanes took as long as one and a third more processor time).
        shortOnFewWorkers_ = workers <= kShortFilesAtOnce && sources_.size() > 1 && MostlyShort(sources_);
        if (shortOnFewWorkers_) exporter->KeepToCallersThread();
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
    // Too late to cut anything: told to the exporter, it would name whole outputs as cut.
    if (finishing_) return;
    if (exporter_) exporter_->Stop();
    for (CExport* exporter : besides_) exporter->Stop();
}

// What the file lanes and the telling of a run of files at once share, under runMutex_.
struct CFrameXportMgr::Beside {
    std::size_t lanes = 0;  // file lanes
    // How far ahead of the bar a file may be taken: a lane whose file is done
    // takes the next while the files before it wait to be told, instead of
    // sleeping until the telling moves the bar (a card of short recordings
    // would wake it for every file). A done file's renderers hold neither
    // text nor reserve: that went to its outputs.
    std::size_t Ahead() const { return 2 * lanes; }
    std::vector<std::unique_ptr<Lane>>& files;
    std::size_t next = 0;   // the next file a lane takes
    std::size_t front = 0;  // the file told next
    bool over = false;      // no more files are taken
    // As many lanes as the run has workers: each file is rendered and written
    // on its lane's thread alone (every processor has a file already).
    bool lanesOnly = false;
    // Someone is told the progress: without a listener the telling waits
    // for files done only, not for each tenth of a file at the bar.
    bool tellsProgress = false;
    // The handles of the run: the lanes' readers, every slot of a file being
    // converted, and only those its exporter holds once it is done.
    std::size_t handles = 0;
    // The exporters of the files told and retired while the lanes take
    // files, with the handles counted for each: a lane lets them go (they
    // were made on the lanes; let go by the telling, their room would serve
    // the telling's names, which stay, and the lanes' allocator arenas would
    // grow with the files of a card). Their handles count until then.
    struct Spent {
        std::unique_ptr<CExport> exporter;
        std::size_t handles = 0;
    };
    std::vector<Spent> spent{};
};

void CFrameXportMgr::Lane::OnProgress(double fraction) { Tell(readFrom + fraction * (readTo - readFrom)); }

void CFrameXportMgr::Lane::Stretch(bool last) {
    // (A reader that told nothing since the read before began, as a
    // version-2 file's reads after its plan, goes on from that read's stretch.)
    readFrom = std::exchange(toldInRead, false) ? std::max(readFrom, reached) : std::max(readTo, reached);
    readTo = last ? static_cast<double>(chunkCount) : std::min(static_cast<double>(chunkCount), readFrom + perRead);
}

void CFrameXportMgr::Lane::Tell(double chunks) {
    const double part = std::min(chunks / static_cast<double>(chunkCount), 1.0);
    if (!held) {
        owner->TellProgress(index, part);
        return;
    }
    share.store(part, std::memory_order_relaxed);
    // Only the file at the bar moves it: the files ahead wake nobody.
    {
        std::lock_guard lock(owner->runMutex_);
        if (!owner->beside_ || owner->beside_->front != index || !owner->beside_->tellsProgress) return;
        ++owner->progressTicks_;
    }
    owner->tellSignal_.notify_one();
}

int CFrameXportMgr::Lane::Going(void* context, std::uint64_t at, std::uint64_t size) {
    Lane& lane = *static_cast<Lane*>(context);
    if (lane.exporter->IsStopped()) return 0;
    if (size == 0) return 1;
    // The bar stands where the reads came, the work done (the records
    // they took, the bytes a search passed), and the records of the read at
    // work move it on from there as they go out. A version-2 file's plan,
    // told as a share of its first read, fills the plan's chunks.
    const double where =
        lane.planning ? std::min(1.0, static_cast<double>(at) / std::min(static_cast<double>(size), static_cast<double>(kReadSize))) *
                            static_cast<double>(lane.planChunks)
                      : static_cast<double>(lane.planChunks) + static_cast<double>(at) / kReadSize * lane.perRead;
    lane.reached = std::max(lane.reached, where);
    lane.toldInRead = lane.toldInRead || !lane.planning;
    lane.Tell(where);
    return 1;
}

void CFrameXportMgr::TellProgress(std::size_t index, double share) {
    if (!listener_ || fileCount_ == 0) return;
    const double i = static_cast<double>(index);
    const double n = static_cast<double>(fileCount_);
    // A file's end is told by what comes after it, the next file or the
    // run's end, never on the way: a run that fails after a file's last
    // records never showed the end.
    // A bar shown in whole percents rounds: the file stays half a percent
    // (or half its share of the bar, where that is less) short of its end,
    // so that no bar shows 100 before the run ended.
    const double end = (i + 1) / n * 100.0 - std::min(0.5, 50.0 / n);
    const double percent = std::min((share * ((i + 1) / n - i / n) + i / n) * 100.0, std::nextafter(end, 0.0));
    // The bar never goes back, also where a file converted ahead is converted again.
    // (A share told again tells nothing: the end is told once.)
    if (percent <= lastPercent_) return;
    lastPercent_ = percent;
    listener_->OnProgress(percent);
}

std::int32_t CFrameXportMgr::WriteFailure(const CExport& exporter) {
    switch (exporter.LastError()) {
    case ENOSPC:
    case EDQUOT: return kXportDiskFull;
    case EBADF: return kXportBadHandle;
    default: return kXportWriteFailed;
    }
}

std::int32_t CFrameXportMgr::Start() {
    const std::uint64_t threadsBefore = plat::ThreadsStarted();
    fileLanes_ = 0;
    if (run_) {
        run_->Memory().StartCounting();
        run_->Memory().SetWaitWatch(memoryWatch_);
        run_->TakePlacedAfterStop();
    }
    // What the run started and held, however it ended.
    struct Count {
        CFrameXportMgr& mgr;
        std::uint64_t before;
        std::uint64_t ticksBefore;
        ~Count() {
            RunCounts& c = mgr.lastCounts_;
            c = RunCounts{};
            c.threadsStarted = plat::ThreadsStarted() - before;
            c.progressWakes = mgr.progressTicks_ - ticksBefore;
            if (!mgr.run_) return;
            c.threadBound = mgr.run_->ThreadBound(mgr.fileLanes_);
            const RunMemory& memory = mgr.run_->Memory();
            c.mostBytesHeld = memory.MostHeld();
            c.boundBytes = memory.MostBound();
            c.mostBytesKept = memory.MostKept();
            c.mostBytesShelved = memory.MostShelved();
            c.bytesOverBound = memory.MostOver();
            c.bytesMade = memory.Made();
            c.areasGrown = memory.TimesGrown();
            c.placedAfterStop = mgr.run_->TakePlacedAfterStop();
            c.sourceSpans = mgr.spansKept_;
        }
    } count{*this, threadsBefore, progressTicks_};
    try {
        return Run();
    } catch (...) {
        FX_TRACE("CFrameXportMgr::Start", "conversion ended by an exception\n");
        XportNotifier::HoldOnThisThread(nullptr);
        if (exporter_) exporter_->Finish();
        if (reader_ >= 0) DTU_Close(reader_);
        idle_.store(true);
        return kXportReadFailed;
    }
}

bool CFrameXportMgr::FilesHaveOwnOutputs() const {
    return HasOwnOutputs(params_.type) && params_.splitMode == 2 && sources_.size() > 1;
}

std::size_t CFrameXportMgr::FilesAtOnce() const {
    // Each source file has outputs of its own, none of them rotated by size:
    // the files are independent but for their order, which the run keeps.
    if (!FilesHaveOwnOutputs() || shortOnFewWorkers_) return 1;
    if (writer_ && !writer_->ServesFilesAtOnce()) return 1;
    const std::uint32_t threads = workers_ != 0 ? workers_ : plat::DefaultWorkerCount();
    // Two threads for each file, its placing and its rendering; and two files
    // on two or three: a file's placing waits on its reads and its writes,
    // and the other file's is done meanwhile, on a processor that would wait.
    std::size_t files = threads < 2 ? 1 : std::max<std::size_t>(2, threads / 2);
    if (filesAtOnce_ != 0) files = std::min<std::size_t>(files, filesAtOnce_);
    // The handles of the process are few: each file takes one for each slot it uses.
    files = std::min(files, kMostFilesAtOnce);
    files = std::min(files, sources_.size());
    if (files > kShortFilesAtOnce && MostlyShort(sources_)) files = kShortFilesAtOnce;
    if (files < 2 || !OutputsAreOwn(outputNames_, dstDir_)) return 1;
    return files;
}

std::int32_t CFrameXportMgr::Run() {
    if (sources_.empty()) return kXportNoSource;
    if (!exporter_) return kXportNoExporter;
    {
        std::lock_guard lock(exporterMutex_);
        finishing_ = false;
    }
    if (params_.type == kExportCsvDbc) {
        if (int rc = ReadDeviceConfig(srcDir_, params_); rc != 0) return rc;
    }
    exporter_->Finish();
    issues_.clear();
    sourceDamaged_ = false;
    staleHeader_ = false;
    formatLimits_ = false;
    timesInDoubt_ = false;
    lastPercent_ = -1.0;
    passedOver_ = kXportOk;
    passedOverIssuesAt_ = 0;
    outputsGone_ = false;
    lost_ = LossTally{};
    fileCount_ = sources_.size();
    fileState_.assign(fileCount_, SourceState::Untouched);
    accounts_.Reset(fileCount_);
    heldOf_.assign(fileCount_, SourceHeld{});
    spansKept_ = 0;
    fileIssuesAt_ = 0;
    made_.clear();
    incomplete_.clear();
    // Each source's outputs have a name of their own before anything is written.
    outputNames_ = SourceOutputNames(sources_, srcDir_);
    if (params_.splitMode == 2) {
        const std::wstring renamed = XportSettings::Instance().GetString(kMsgOutputRenamed);
        for (std::size_t i = 0; i < fileCount_; ++i)
            if (outputNames_[i] != plat::PathShown(SourceBaseName(sources_[i]))) {
                const std::wstring note = plat::WFormat(renamed.c_str(), sources_[i].c_str(), outputNames_[i].c_str());
                XportNotifier::Instance().Notify(note);
                FX_TRACE("CFrameXportMgr::Start", "%s\n", plat::WideToUtf8(note).c_str());
            }
    }
    run_->ForgetSetUps();
    if (const std::int32_t refused = RefuseWhatCannotBe(); refused != 0) {
        TellWhatIsLeft();
        return refused;
    }
    if (int rc = exporter_->Init(params_); rc != 0) {
        // Nothing converted: the folder that could not be made is named, and the files.
        issues_ = exporter_->OutputIssues();
        TellWhatIsLeft();
        return rc;
    }
    idle_.store(false);
    // The exporter's start cleared its stop flag: a Stop that came earlier is
    // applied again, so the first record ends the run.
    if (stopLatched_.load()) Stop();

    std::size_t through = 0;  // files gone through to their end
    const std::size_t atOnce = FilesAtOnce();
    // The reader inflates on the run's threads.
    plat::WorkerPool* pool = &run_->Pool();
    DTU_SetParam(reader_, DTU_PARAM_POOL, &pool);
    if (atOnce < 2) {
        Lane lane;
        lane.owner = this;
        lane.exporter = exporter_.get();
        lane.reader = reader_;
        lane.readArea = &readArea_;
        if (shortOnFewWorkers_) lane.readPool = &callersWorkers_;
        lane.exporter->SetProgressListener(&lane);
        const std::int32_t result = RunInTurn(lane, 0, &through);
        sourceDamaged_ = sourceDamaged_ || lane.sourceDamaged;
        lost_.Add(lane.lost);
        staleHeader_ = staleHeader_ || lane.staleHeader;
        formatLimits_ = formatLimits_ || lane.formatLimits;
        timesInDoubt_ = timesInDoubt_ || lane.timesInDoubt;
        const std::int32_t ended = EndRun(*exporter_, result, through, {});
        exporter_->SetProgressListener(nullptr);
        GiveBackReadArea(readArea_);
        return ended;
    }
    CExport* ender = nullptr;
    std::vector<std::wstring> earlier;
    fileLanes_ = atOnce;
    const std::int32_t result = RunBeside(atOnce, &through, &ender, &earlier);
    const std::int32_t ended = EndRun(ender ? *ender : *exporter_, result, through, earlier);
    {
        std::lock_guard lock(exporterMutex_);
        besides_.clear();
    }
    lanes_.clear();
    GiveBackReadArea(readArea_);
    return ended;
}

void CFrameXportMgr::LendReadArea(plat::RawArea<char>& area) {
    if (area.size() != 0) return;
    RunMemory& memory = run_->Memory();
    memory.Reserve(kReadSize);
    area = memory.Borrow(kReadSize);
}

void CFrameXportMgr::GiveBackReadArea(plat::RawArea<char>& area) {
    if (area.size() == 0) return;
    RunMemory& memory = run_->Memory();
    memory.GiveBack(std::move(area));
    memory.Unreserve(kReadSize);
    area = plat::RawArea<char>();
}

std::int32_t CFrameXportMgr::RunInTurn(Lane& lane, std::size_t first, std::size_t* through) {
    std::int32_t result = kXportOk;
    for (std::size_t i = first; i < fileCount_; ++i) {
        lane.index = i;
        fileIssuesAt_ = issues_.size();
        bool ended = false;
        result = ConvertFile(lane, &ended);
        DTU_Close(lane.reader);  // the reader starts afresh with the next file
        if (result == kXportOk && !lane.exporter->IsStopped()) ++*through;
        if (ended) break;
        result = PassedOver(result);
    }
    DTU_Close(lane.reader);
    return result;
}

std::int32_t CFrameXportMgr::PassedOver(std::int32_t result) {
    if (result == kXportOk) return result;
    if (passedOver_ == kXportOk) {
        passedOver_ = result;
        passedOverIssuesAt_ = fileIssuesAt_;
    }
    return kXportOk;
}

std::int32_t CFrameXportMgr::EndRun(CExport& exporter, std::int32_t result, std::size_t through,
                                    const std::vector<std::wstring>& earlierIssues) {
    {
        std::lock_guard lock(exporterMutex_);
        finishing_ = true;
    }
    const bool stopped = exporter.IsStopped();
    // A source "Ignore" passed over is the run's failure once the rest went through.
    if (result == kXportOk && passedOver_ != kXportOk) {
        result = passedOver_;
        fileIssuesAt_ = passedOverIssuesAt_;
    }
    if (result == kXportDiskFull || result == kXportBadHandle || result == kXportWriteFailed) {
        // Cut short by a failed write: what is open lacks the rest of the
        // run, so it goes instead of being finished.
        exporter.Abandon();
    } else {
        // Whatever the renderers still hold goes out now; a failure here is a
        // failed write like any other.
        bool flushed = exporter.Flush(false);
        flushed = exporter.Finish() && flushed;
        // A Stop hides no failed write: the run ends with it.
        if (result == kXportOk && ((!flushed && !stopped) || exporter.WriteFailed())) result = WriteFailure(exporter);
    }
    // What happened to the outputs, file by file.
    std::vector<std::wstring> outputs = earlierIssues;
    outputs.insert(outputs.end(), exporter.OutputIssues().begin(), exporter.OutputIssues().end());
    const std::vector<std::wstring> gone = KeepMade(exporter);
    outputs.insert(outputs.end(), gone.begin(), gone.end());
    if ((result == kXportOk || result == kXportDamaged) && !stopped && through < fileCount_) {
        // "Abort" ended the run at a damaged file: the files after it are missing.
        result = kXportEndedAtDamage;
    } else if (result == kXportOk && sourceDamaged_ && !stopped) {
        // A run that lost records to damaged sources is no plain success.
        result = kXportDamaged;
    } else if (result == kXportOk && staleHeader_ && !stopped) {
        // Nor one that cannot tell whether it lost any.
        result = kXportStaleHeader;
    } else if (result == kXportOk && timesInDoubt_ && !stopped) {
        // Nor one where a frame's time reads two ways: the box says which.
        result = kXportTimesInDoubt;
    } else if (result == kXportOk && formatLimits_ && !stopped) {
        // Every frame the format can hold is converted; the others were named by kind.
        result = kXportFormatLimits;
    }
    // The end is reported only when the run got there: a stopped or failed
    // run leaves its last report, which tells how far it got, and says what it left.
    const bool whole = through == fileCount_ && !stopped &&
                       (result == kXportOk || result == kXportDamaged || result == kXportStaleHeader ||
                        result == kXportTimesInDoubt || result == kXportFormatLimits);
    if (whole) {
        issues_.insert(issues_.end(), outputs.begin(), outputs.end());
        result = JudgeWhatIsHeld(exporter, result);
    } else {
        // The list leads with why the run ended, then what it kept and left,
        // then the lines of the files before: a list shown cut keeps the
        // cause. A failed write or a Stop is told by the outputs; any other
        // end by the lines of the file it ended at (its damage, the read the
        // card refused, the file that could not be opened).
        std::vector<std::wstring> files = std::move(issues_);
        const bool byOutputs = stopped || result == kXportDiskFull || result == kXportBadHandle ||
                               result == kXportWriteFailed;
        const auto at = files.begin() + static_cast<std::ptrdiff_t>(byOutputs ? files.size() : std::min(fileIssuesAt_, files.size()));
        issues_.assign(at, files.end());
        issues_.insert(issues_.end(), outputs.begin(), outputs.end());
        TellWhatIsLeft();
        issues_.insert(issues_.end(), files.begin(), at);
    }
    if (listener_ && whole && lastPercent_ < 100.0) {
        lastPercent_ = 100.0;
        listener_->OnProgress(100.0);
    }
    idle_.store(true);
    return result;
}

std::vector<std::wstring> CFrameXportMgr::KeepMade(const CExport& exporter) {
    // As the disk names them: a card's thousands of outputs take a quarter of the room wide names would.
    for (const std::wstring& file : exporter.MadeFiles()) made_.push_back(plat::PathToNative(file));
    for (const std::wstring& file : exporter.IncompleteFiles()) incomplete_.push_back(plat::PathToNative(file));
    // What its outputs hold of each source, summed by the source: the
    // outputs' spans go with the exporter.
    const auto take = [this](const SourceSpan& span, bool kept, bool cut) {
        ++spansKept_;
        if (span.source >= heldOf_.size()) return;
        SourceHeld& held = heldOf_[span.source];
        held.placed += span.frames;
        if (kept) held.kept += span.frames;
        held.cutKept = held.cutKept || cut;
    };
    // What the outputs hold is what is on the disk at the end: an output
    // written whole and since removed (its folder taken by a clean-up tool,
    // a share reset; writes to an open file go on without error) holds nothing.
    std::vector<std::wstring> gone;
    const std::vector<std::wstring>& files = exporter.MadeFiles();
    const std::vector<OutputHeld>& outputs = exporter.OutputsHeld();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputHeld& output = outputs[i];
        // An output still open at the end is one its exporter never closed: its file stays as it is.
        bool kept = output.end == OutputEnd::Whole || output.end == OutputEnd::Incomplete || output.end == OutputEnd::Open;
        std::error_code ec;
        if (kept && i < files.size() && !std::filesystem::exists(plat::PathToNative(files[i]), ec)) {
            kept = false;
            outputsGone_ = true;
            // (A file made twice, as parts that begin again, is named once.)
            if (std::find(gone.begin(), gone.end(), files[i]) == gone.end()) gone.push_back(files[i]);
        }
        for (const SourceSpan& span : output.spans) take(span, kept, output.end == OutputEnd::Cut);
    }
    for (const SourceSpan& span : exporter.Unwritten()) take(span, false, false);
    for (std::wstring& file : gone) {
        file = plat::WFormat(XportSettings::Instance().GetString(kMsgOutputGone).c_str(), file.c_str());
        XportNotifier::Instance().Notify(file);
        FX_TRACE_ISSUE("CFrameXportMgr::Start", file);
    }
    return gone;
}

void CFrameXportMgr::TellWhatIsLeft() {
    const XportSettings& texts = XportSettings::Instance();
    std::vector<std::wstring> left;
    // A source is named by what the outputs kept hold of it, however far it
    // was read: read to its end with every frame placed in an output kept,
    // it is converted; with none there (its output removed, or nothing
    // placed yet), not converted; else converted in part.
    for (std::size_t i = 0; i < fileState_.size() && i < sources_.size(); ++i) {
        const SourceState state = fileState_[i];
        if (state == SourceState::Named) continue;
        const SourceHeld held = i < heldOf_.size() ? heldOf_[i] : SourceHeld{};
        if (state == SourceState::Through && held.kept == held.placed && !held.cutKept) continue;
        const bool none = held.kept == 0 && !held.cutKept;
        left.push_back(plat::WFormat(texts.GetString(none ? kMsgSourceLeftOut : kMsgSourcePartly).c_str(),
                                     sources_[i].c_str()));
        FX_TRACE("CFrameXportMgr::Start", "%s: %llu of %llu frames placed are in the outputs kept\n",
                 plat::WideToUtf8(sources_[i]).c_str(), static_cast<unsigned long long>(held.kept),
                 static_cast<unsigned long long>(held.placed));
    }
    // Whole: made by the run, still there, and not one of those named incomplete.
    std::set<std::string> counted;
    unsigned whole = 0;
    for (const std::string& file : made_) {
        if (!counted.insert(file).second || std::find(incomplete_.begin(), incomplete_.end(), file) != incomplete_.end())
            continue;
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) ++whole;
    }
    left.push_back(plat::WFormat(texts.GetString(kMsgKeptWhole).c_str(), whole));
    for (const std::wstring& line : left) {
        XportNotifier::Instance().Notify(line);
        FX_TRACE("CFrameXportMgr::Start", "%s\n", plat::WideToUtf8(line).c_str());
    }
    // The issues lead with why the run ended (a damaged block, a folder that
    // could not be made), then what it kept, then the files it left: a list
    // shown cut loses the files left before the cause.
    std::rotate(left.begin(), left.end() - 1, left.end());
    issues_.insert(issues_.end(), left.begin(), left.end());
}

std::int32_t CFrameXportMgr::RefuseWhatCannotBe() {
    const XportSettings& texts = XportSettings::Instance();
    std::vector<std::wstring> lines;
    std::int32_t refused = 0;
    // A signal format decodes with every DBC file named: one moved or
    // renamed since it was chosen would leave its signals out of a run that
    // looks whole.
    if (params_.type == kExportMat || params_.type == kExportCsvDbc) {
        for (const std::wstring& path : DbcFilesThatDoNotLoad(params_.dbcPath))
            lines.push_back(plat::WFormat(texts.GetString(kMsgDbcNotLoaded).c_str(), path.c_str()));
        if (!lines.empty()) refused = kXportDbcMissing;
    }
    // The units and names the signal formats write read as their DBC file does: where that
    // reading is in doubt, the run says so with the file, as the signal page does.
    if (refused == 0 && (params_.type == kExportMat || params_.type == kExportCsvDbc)) {
        for (const std::wstring& path : DbcFilesOf(params_.dbcPath)) {
            const std::wstring line = DbcReadingMessage(path, plat::ForeignFileReading(plat::PathToNative(path)));
            if (line.empty()) continue;
            XportNotifier::Instance().Notify(line);
            FX_TRACE("CFrameXportMgr::Start", "%s\n", plat::WideToUtf8(line).c_str());
        }
    }
    const auto noSignal = [](const auto& chosen) { return chosen.second.empty(); };
    if (refused == 0 && params_.type == kExportMat &&
        std::all_of(params_.selectedSignals.begin(), params_.selectedSignals.end(), noSignal)) {
        lines.push_back(texts.GetString(kMsgNothingChosen));
        refused = kXportNothingChosen;
    }
    for (const std::wstring& line : lines) {
        issues_.push_back(line);
        XportNotifier::Instance().Notify(line);
        FX_TRACE_ISSUE("CFrameXportMgr::Start", line);
    }
    return refused;
}

std::int32_t CFrameXportMgr::JudgeWhatIsHeld(const CExport& exporter, std::int32_t result) {
    // Every frame read outside the chosen time range (or trigger windows):
    // nothing was written, and that is what the run says; what was chosen
    // is in no output for that reason alone.
    std::uint64_t read = 0, outside = 0;
    for (const SourceAccount& account : accounts_.All()) {
        read += account.frames;
        outside += account.outside;
    }
    if (read != 0 && outside == read && !sourceDamaged_ && made_.empty() &&
        (result == kXportOk || result == kXportFormatLimits || result == kXportTimesInDoubt)) {
        const std::wstring line = XportSettings::Instance().GetString(kMsgNothingWritten);
        issues_.push_back(line);
        XportNotifier::Instance().Notify(line);
        FX_TRACE_ISSUE("CFrameXportMgr::Start", line);
        return kXportNothingInRange;
    }
    // What was chosen and is in no output, then the frames placed that no
    // output kept (only where each frame placed shows in its output).
    std::vector<std::wstring> lines = ChosenMissingMessages(exporter.Chosen());
    const bool chosenMissing = !lines.empty();
    bool framesMissing = false;
    if (exporter.ShowsEveryFramePlaced()) {
        for (std::size_t i = 0; i < heldOf_.size() && i < sources_.size(); ++i) {
            if (heldOf_[i].kept >= heldOf_[i].placed) continue;
            framesMissing = true;
            lines.push_back(plat::WFormat(XportSettings::Instance().GetString(kMsgFramesInNoOutput).c_str(),
                                          sources_[i].c_str(),
                                          static_cast<unsigned long long>(heldOf_[i].placed - heldOf_[i].kept)));
        }
    }
    for (const std::wstring& line : lines) {
        issues_.push_back(line);
        XportNotifier::Instance().Notify(line);
        FX_TRACE_ISSUE("CFrameXportMgr::Start", line);
    }
    // Damage may explain what is missing, and says so: the run stays damaged.
    const bool plain = result == kXportOk || result == kXportFormatLimits || result == kXportStaleHeader ||
                       result == kXportTimesInDoubt;
    if (plain && chosenMissing) result = kXportChosenMissing;
    else if (plain && (framesMissing || outputsGone_)) result = kXportDamaged;
    // A run that left no output on the disk says so first, and why where
    // its rows are cycles of the timed identifiers: the lines after tell which never came.
    std::vector<std::wstring> first;
    if (result == kXportDamaged) first.push_back(LossVerdict(exporter));
    const bool anyOnDisk = std::any_of(made_.begin(), made_.end(), [](const std::string& file) {
        std::error_code ec;
        return std::filesystem::exists(file, ec);
    });
    if (!anyOnDisk && (chosenMissing || result == kXportDamaged))
        first.push_back(XportSettings::Instance().GetString(exporter.ShowsEveryFramePlaced() ? kMsgNothingWritten : kMsgNoCompleteCycle));
    // (The verdict of a damaged run is its closing line: the caller says it
    // once, with the run's time, where the run's result is said.)
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i != 0 || result != kXportDamaged) XportNotifier::Instance().Notify(first[i]);
        FX_TRACE_ISSUE("CFrameXportMgr::Start", first[i]);
    }
    issues_.insert(issues_.begin(), first.begin(), first.end());
    return result;
}

std::wstring CFrameXportMgr::LossVerdict(const CExport& exporter) const {
    LossTally lost = lost_;
    // The frames its sources' accounts dropped as damage, and those placed
    // that no output on the disk holds (where each frame placed shows).
    for (const SourceAccount& account : accounts_.All())
        for (int kind = 0; kind < kDropKinds; ++kind)
            if (!IsFormatLimit(static_cast<DropKind>(kind))) lost.frames += account.dropped[kind];
    if (exporter.ShowsEveryFramePlaced()) {
        for (const SourceHeld& held : heldOf_)
            if (held.kept < held.placed) lost.frames += held.placed - held.kept;
    } else if (outputsGone_) {
        lost.unknown = true;
    }
    const XportSettings& texts = XportSettings::Instance();
    const auto count = static_cast<unsigned long long>(lost.frames);
    // (A count of "at least none" tells no more than none could be counted.)
    if (lost.unknown || (lost.atLeast && count == 0))
        return count == 0 ? texts.GetString(kMsgLostUnknown) : plat::WFormat(texts.GetString(kMsgLostAtLeastMore).c_str(), count);
    if (count == 0) return texts.GetString(kMsgLostNone);
    return plat::WFormat(texts.GetString(lost.atLeast ? kMsgLostAtLeast : kMsgLostCount).c_str(), count);
}

void CFrameXportMgr::GiveUp(Lane& lane, std::vector<std::wstring>* madeFolders) {
    std::vector<std::wstring> unsaid;
    XportNotifier::HoldOnThisThread(&unsaid);
    lane.exporter->Abandon();
    XportNotifier::HoldOnThisThread(nullptr);
    std::error_code ec;
    for (const std::wstring& file : lane.exporter->MadeFiles()) {
        std::filesystem::remove(plat::PathToNative(file), ec);
        for (const std::wstring& companion : lane.exporter->CompanionFiles(file))
            std::filesystem::remove(plat::PathToNative(companion), ec);
    }
    const std::vector<std::wstring>& made = lane.exporter->MadeFolders();
    madeFolders->insert(madeFolders->end(), made.begin(), made.end());
}


// The order in which files converted at once are told, as a run in turn
// would have told them, and the rules that keep it: which file is told
// next, when the rest goes in turn after all, and when an exporter goes.
struct CFrameXportMgr::FileOrder {
    CFrameXportMgr& mgr;
    Beside& run;
    std::size_t& through;
    std::vector<std::wstring>& earlierIssues;
    std::int32_t result = kXportOk;
    bool everBased = false;   // a file before has had its base time
    bool everPlaced = false;  // a file before has placed a record
    bool everKept = false;    // a file before left what shows in the outputs of later ones
    Lane* carrier = nullptr;  // the lane whose exporter holds the times the next file would start from
    Lane* last = nullptr;     // the last lane told
    std::vector<std::wstring> kept;  // the folders of the files told
    std::size_t redo;                // the file from which the files go in turn after all

    FileOrder(CFrameXportMgr& m, Beside& r, std::size_t& t, std::vector<std::wstring>& e)
        : mgr(m), run(r), through(t), earlierIssues(e), redo(m.fileCount_) {}

    // Waits until the file at the bar is done, moving the bar with its progress meanwhile.
    Lane& AwaitFront(std::unique_lock<std::mutex>& lock) {
        std::uint64_t seen = mgr.progressTicks_ - 1;
        for (;;) {
            Lane* lane = run.files[run.front].get();
            if (lane->done) return *lane;
            if (mgr.progressTicks_ != seen) {
                seen = mgr.progressTicks_;
                const double part = lane->share.load(std::memory_order_relaxed);
                const double percent =
                    (part + static_cast<double>(run.front)) / static_cast<double>(mgr.fileCount_) * 100.0;
                if (mgr.listener_ && percent > mgr.lastPercent_) {
                    lock.unlock();
                    mgr.TellProgress(run.front, part);
                    lock.lock();
                    continue;
                }
            }
            mgr.tellSignal_.wait(lock);
        }
    }

    // A file's times count from its own start only when the one exporter of
    // a run in turn would have started it afresh: some record placed before
    // (or no base time at all), and a start of its own. Nor may it have
    // written what a file before would have changed.
    bool NeedsRedo(const Lane& lane) const {
        return (lane.based && everBased && (!everPlaced || lane.base == 0)) ||
               (everKept && lane.exporter->WroteWithoutKept());
    }

    // Tells the file in its place: its held messages and issues, its result;
    // the exporter it no longer needs goes. Not under the run's lock.
    void Tell(Lane& lane) {
        for (const std::wstring& message : lane.messages) XportNotifier::Instance().Notify(message);
        TraceHeld(lane.logLines);
        std::vector<std::string>().swap(lane.logLines);
        // Told: a card's thousand files keep none of their messages' room.
        std::vector<std::wstring>().swap(lane.messages);
        mgr.fileIssuesAt_ = mgr.issues_.size();
        mgr.issues_.insert(mgr.issues_.end(), lane.issues.begin(), lane.issues.end());
        std::vector<std::wstring>().swap(lane.issues);
        mgr.sourceDamaged_ = mgr.sourceDamaged_ || lane.sourceDamaged;
        mgr.lost_.Add(lane.lost);
        mgr.staleHeader_ = mgr.staleHeader_ || lane.staleHeader;
        mgr.formatLimits_ = mgr.formatLimits_ || lane.formatLimits;
        mgr.timesInDoubt_ = mgr.timesInDoubt_ || lane.timesInDoubt;
        result = lane.result;
        if (result == kXportOk && !lane.exporter->IsStopped()) ++through;
        if (!lane.ended) result = mgr.PassedOver(result);
        everPlaced = everPlaced || lane.exporter->HasPlaced();
        everKept = everKept || lane.exporter->KeepsForLaterFiles();
        // Once each: a card's files all write into the same few slot folders.
        for (const std::wstring& folder : lane.exporter->UsedFolders())
            if (std::find(kept.begin(), kept.end(), folder) == kept.end()) kept.push_back(folder);
        if (lane.based) {
            everBased = true;
            if (carrier) Retire(*carrier);
            carrier = &lane;
        } else if (last && last != carrier) {
            Retire(*last);
        }
        last = &lane;
        if (lane.ended && result != kXportOk && result != kXportDamaged) mgr.idle_.store(true);
    }

    // A file told whose exporter no later file needs: its outputs are all
    // closed; its issues are kept and its memory goes.
    void Retire(Lane& lane) {
        lane.exporter->Finish();
        // A stopped file's writes that failed end the run as a failed write.
        if (result == kXportOk && lane.exporter->WriteFailed()) result = mgr.WriteFailure(*lane.exporter);
        earlierIssues.insert(earlierIssues.end(), lane.exporter->OutputIssues().begin(),
                             lane.exporter->OutputIssues().end());
        const std::vector<std::wstring> gone = mgr.KeepMade(*lane.exporter);
        earlierIssues.insert(earlierIssues.end(), gone.begin(), gone.end());
        {
            std::lock_guard stopLock(mgr.exporterMutex_);
            const auto it = std::find(mgr.besides_.begin(), mgr.besides_.end(), lane.exporter);
            if (it != mgr.besides_.end()) mgr.besides_.erase(it);
        }
        lane.exporter = nullptr;
        std::unique_ptr<CExport> going;  // once the lanes take no more files: here, outside the run's lock
        {
            std::lock_guard lock(mgr.runMutex_);
            if (!run.over) {
                run.spent.push_back({std::move(lane.own), lane.handles});
            } else {
                going = std::move(lane.own);
                run.handles -= lane.handles;
            }
            lane.handles = 0;
            // Told and done with: a card's thousand files keep none of their lanes.
            if (run.files[lane.index].get() == &lane) run.files[lane.index].reset();
        }
        going.reset();
        // Its handles may let a file more be taken.
        mgr.laneSignal_.notify_one();
    }

    // The files from the one after the last told on leave nothing: converted
    // ahead of a run that ended, or to be converted again in turn.
    // A folder goes only after the outputs of every file given up: the file
    // that made it may not be the only one that wrote into it.
    void GiveUpAfter() {
        std::vector<std::wstring> made;
        for (std::size_t i = mgr.fileCount_; i-- > run.front;) {
            if (run.files[i]->exporter) GiveUp(*run.files[i], &made);
            mgr.fileState_[i] = SourceState::Untouched;
            mgr.heldOf_[i] = SourceHeld{};
            mgr.accounts_.Keep(i, SourceAccount{});
        }
        // Deepest first, whichever file made the folder above.
        std::sort(made.begin(), made.end(),
                  [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
        std::error_code ec;
        for (const std::wstring& folder : made)
            if (std::find(kept.begin(), kept.end(), folder) == kept.end())
                std::filesystem::remove(plat::PathToNative(folder), ec);  // only when empty
    }

    // The rest in turn from `redo`, through the exporter that holds the times they start from.
    void RedoInTurn() {
        Lane& rest = *run.files[redo];
        rest.issues.clear();
        rest.messages.clear();
        rest.logLines.clear();
        rest.sourceDamaged = false;
        rest.lost = LossTally{};
        rest.staleHeader = false;
        rest.formatLimits = false;
        rest.timesInDoubt = false;
        rest.held = false;
        rest.damageReported = 0;
        rest.reader = mgr.reader_;
        rest.readArea = &mgr.readArea_;
        if (last != carrier) Retire(*last);
        last = carrier;
        CExport* exporter = carrier->exporter;
        if (everKept) exporter->TakeKept();
        if (everPlaced && !exporter->HasPlaced()) exporter->FollowsPlacedRecords();
        rest.exporter = exporter;
        exporter->SetProgressListener(&rest);
        result = mgr.RunInTurn(rest, redo, &through);
        mgr.sourceDamaged_ = mgr.sourceDamaged_ || rest.sourceDamaged;
        mgr.lost_.Add(rest.lost);
        mgr.staleHeader_ = mgr.staleHeader_ || rest.staleHeader;
        mgr.formatLimits_ = mgr.formatLimits_ || rest.formatLimits;
        mgr.timesInDoubt_ = mgr.timesInDoubt_ || rest.timesInDoubt;
    }
};

void CFrameXportMgr::FileLane(Beside& run) {
    // One reader and one read area for every file the lane takes.
    // (The lane's own workers first: its reader, ended below, may hold them.)
    plat::WorkerPool ownWorkers(1);
    plat::WorkerPool* const readPool = run.lanesOnly ? &ownWorkers : &run_->Pool();
    const int reader = factory_.CreateHandle(CTransFactory::kHandleReader);
    plat::RawArea<char> readArea;
    struct Ends {
        CFrameXportMgr& mgr;
        int reader;
        plat::RawArea<char>& area;
        ~Ends() {
            if (reader >= 0) DTU_Release(reader);
            mgr.GiveBackReadArea(area);
        }
    } ends{*this, reader, readArea};
    std::vector<Beside::Spent> spent;
    for (;;) {
        Lane* lane = nullptr;
        {
            std::unique_lock lock(runMutex_);
            // A file is taken only while it is among the `Ahead()` next to be told.
            const auto takes = [&] {
                return run.next < run.front + run.Ahead() && run.handles + kFrameXportSlots <= DTU_MAX_HANDLES;
            };
            laneSignal_.wait(lock, [&] { return run.over || run.next >= fileCount_ || !run.spent.empty() || takes(); });
            if (run.over || run.next >= fileCount_) return;
            spent.swap(run.spent);
            if (takes()) {
                lane = run.files[run.next++].get();
                lane->handles = kFrameXportSlots;
                run.handles += kFrameXportSlots;
            }
        }
        if (!spent.empty()) {
            // Outside the run's lock, before a new exporter takes their room.
            std::size_t handles = 0;
            for (Beside::Spent& s : spent) handles += s.handles;
            spent.clear();
            {
                std::lock_guard lock(runMutex_);
                run.handles -= handles;
            }
            laneSignal_.notify_all();  // their handles may let a file more be taken
        }
        if (!lane) continue;
        // Its exporter is made outside the run's lock: the other lanes and the
        // telling go on meanwhile.
        std::unique_ptr<CExport> made;
        bool begun = false;
        try {
            made = MakeExporter(true);
            if (run.lanesOnly) made->KeepToCallersThread();
            made->SetMemoryShare(static_cast<std::uint32_t>(run.lanes * kShareOfAFile));
            made->SetClosesBehind(false);
            made->SetProgressListener(lane);
            begun = reader >= 0 && made->Init(params_) == 0;
        } catch (...) {
            begun = false;
        }
        {
            std::lock_guard stopLock(exporterMutex_);
            lane->own = std::move(made);
            lane->exporter = lane->own.get();
            if (begun) {
                lane->reader = reader;
                lane->readArea = &readArea;
                lane->readPool = readPool;
                besides_.push_back(lane->exporter);
                if (stopLatched_.load()) lane->exporter->Stop();
            }
        }
        if (!begun) {
            // Not converted: the run ends at it as at a file that could not be read.
            FileDone(run, *lane, kXportReadFailed, true);
            continue;
        }
        XportNotifier::HoldOnThisThread(&lane->messages, &lane->logLines);
        bool ended = false;
        std::int32_t result = kXportReadFailed;
        try {
            result = ConvertFile(*lane, &ended);
        } catch (...) {
            ended = true;
        }
        // The reader starts afresh with the lane's next file.
        DTU_Close(reader);
        lane->reader = -1;
        lane->readArea = nullptr;
        lane->readPool = nullptr;
        XportNotifier::HoldOnThisThread(nullptr);
        FileDone(run, *lane, result, ended);
    }
}

void CFrameXportMgr::FileDone(Beside& run, Lane& lane, std::int32_t result, bool ended) {
    bool front = false, fewerHandles = false;
    {
        std::lock_guard lock(runMutex_);
        lane.result = result;
        lane.ended = ended;
        lane.done = true;
        const std::size_t held = lane.exporter ? lane.exporter->HandlesHeld() : 0;
        fewerHandles = held < lane.handles;
        run.handles -= lane.handles;
        lane.handles = held;
        run.handles += held;
        front = run.front == lane.index;
    }
    // Only the telling waits for the file at the bar; a file ahead of it wakes nobody.
    if (front) tellSignal_.notify_one();
    // The handles it let go may let a lane take the next file.
    if (fewerHandles) laneSignal_.notify_one();
}

std::int32_t CFrameXportMgr::RunBeside(std::size_t lanes, std::size_t* through, CExport** ender,
                                       std::vector<std::wstring>* earlierIssues) {
    lanes_.clear();
    for (std::size_t i = 0; i < fileCount_; ++i) {
        lanes_.push_back(std::make_unique<Lane>());
        lanes_.back()->owner = this;
        lanes_.back()->index = i;
        lanes_.back()->held = true;
    }
    Beside run{lanes, lanes_};
    run.handles = (reader_ >= 0 ? 1 : 0) + exporter_->HandlesHeld() + lanes;
    run.tellsProgress = listener_ != nullptr;
    run.lanesOnly = lanes >= run_->Workers();
    {
        std::lock_guard lock(runMutex_);
        beside_ = &run;
    }
    struct Forget {
        CFrameXportMgr& mgr;
        ~Forget() {
            std::lock_guard lock(mgr.runMutex_);
            mgr.beside_ = nullptr;
        }
    } forget{*this};
    std::vector<std::thread> threads;
    threads.reserve(lanes);
    // However the telling ends, the lanes end first, none taking a new file;
    // the files ahead of the last one told end where they are.
    auto stopAll = [&] {
        {
            std::lock_guard lock(runMutex_);
            run.over = true;
        }
        laneSignal_.notify_all();
        std::lock_guard stopLock(exporterMutex_);
        for (std::size_t i = run.front; i < fileCount_; ++i)
            if (run.files[i]->exporter) run.files[i]->exporter->Stop();
    };
    struct Join {
        std::vector<std::thread>& threads;
        const std::function<void()>& stopAll;
        ~Join() {
            if (threads.empty() || !threads.front().joinable()) return;  // ended as it should
            stopAll();
            for (std::thread& thread : threads)
                if (thread.joinable()) thread.join();
        }
    };
    const std::function<void()> stopping = stopAll;
    Join join{threads, stopping};
    // The bar starts from nothing, as it does for files in turn, even when the
    // first file is done before its first report could be told.
    TellProgress(0, 0.0);
    for (std::size_t t = 0; t < lanes; ++t) {
        plat::CountThreadStart();
        threads.emplace_back([this, &run] { FileLane(run); });
    }

    FileOrder order(*this, run, *through, *earlierIssues);
    {
        std::unique_lock lock(runMutex_);
        for (run.front = 0; run.front < fileCount_; ++run.front) {
            Lane& lane = order.AwaitFront(lock);
            if (!lane.exporter) {  // not even begun
                order.result = lane.result;
                ++run.front;
                break;
            }
            if (order.NeedsRedo(lane)) {
                order.redo = run.front;
                break;
            }
            lock.unlock();
            order.Tell(lane);
            lock.lock();
            // A Stop ends the run at the file the bar is on: those after it,
            // converted ahead or not, leave nothing.
            if (lane.ended || lane.exporter->IsStopped()) {
                ++run.front;
                break;
            }
            laneSignal_.notify_one();  // a file more may be taken
        }
    }
    stopAll();
    for (std::thread& thread : threads) thread.join();
    run.spent.clear();  // with their handles, before any file goes on in turn
    order.GiveUpAfter();
    if (order.redo < fileCount_) order.RedoInTurn();
    // The run ends through the exporter that holds what may still be open;
    // the issues of the others come first.
    if (order.last && order.carrier && order.last != order.carrier) order.Retire(*order.last);
    *ender = order.carrier ? order.carrier->exporter : order.last ? order.last->exporter : nullptr;
    return order.result;
}

namespace {

// The start of the recording whose version-2 header lies at `offset` of the
// file, ms on the loggers' clock (its time and seconds offset, as the reader
// repairs a header's); 0 when it cannot be read.
std::uint64_t JoinedStartMs(const std::wstring& path, std::uint64_t offset) {
    std::FILE* file = std::fopen(plat::PathToNative(path).c_str(), "rb");
    if (!file) return 0;
    std::uint8_t head[24];
    const bool read = ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read) return 0;
    const std::int64_t seconds = static_cast<std::int32_t>(LoadLe32(head + 20));
    return LoadLe64(head + 8) + static_cast<std::uint64_t>(seconds * 1000);
}

// The bytes [from, to) of a file as a file of their own, in memory: the
// descriptor, -1 when it cannot be made.
int BytesAsFile(const std::wstring& path, std::uint64_t from, std::uint64_t to) {
    const int in = ::open(plat::PathToNative(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    const int out = ::memfd_create("joined-recording", MFD_CLOEXEC);
    std::vector<char> buffer(std::size_t{1} << 20);
    bool ok = out >= 0;
    for (std::uint64_t at = from; ok && at < to;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
        const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
        ok = got > 0 && ::write(out, buffer.data(), static_cast<std::size_t>(got)) == got;
        at += got > 0 ? static_cast<std::uint64_t>(got) : 0;
    }
    ::close(in);
    if (!ok && out >= 0) ::close(out);
    return ok ? out : -1;
}

// What a damaged range lost, as the reader counts it. (A header left stale
// tells no loss, nor rules one out: in a run that lost frames elsewhere, how
// many in all cannot be told.)
void CountLost(LossTally& tally, const DTU_DamagedBlock& block) {
    if (block.kind == DTU_DAMAGE_STALE || block.framesLost == DTU_FRAMES_UNKNOWN) {
        tally.unknown = true;
        return;
    }
    tally.frames += block.framesLost;
    tally.atLeast = tally.atLeast || (block.flags & DTU_LOST_AT_LEAST) != 0;
}

}  // namespace

void CFrameXportMgr::ReportDamage(Lane& lane, const std::wstring& path) {
    DTU_DamagedBlock block{};
    while (DTU_GetDamagedBlock(lane.reader, lane.damageReported, &block)) {
        ++lane.damageReported;
        // Where it lies in the source, when the reader reads a part of it.
        block.offset += lane.damageOffset;
        block.block += lane.damageBlock;
        // A header left stale while every block was still read lost nothing
        // the file shows, and ends no run; but what blocks behind its count
        // were lost nothing tells either, so the run is no plain success.
        if (block.kind == DTU_DAMAGE_STALE) {
            lane.staleHeader = true;
        } else {
            lane.sourceDamaged = true;
            ++lane.damagedBlocks;
        }
        if (block.kind == DTU_DAMAGE_READ) lane.readRefused = true;
        if (block.kind == DTU_DAMAGE_JOINED && lane.damageOffset == 0 && lane.firstStartMs != 0) {
            lane.joins.push_back(block.offset);
            // A recording that began before the file's own cannot have its
            // times counted from the file's start: the reading leaves it out
            // (and counts its frames lost, or did not), and it is converted
            // after the file, told then.
            const std::uint64_t startMs = JoinedStartMs(path, block.offset);
            if (block.framesLost != 0 || startMs < lane.firstStartMs) {
                lane.leftOut.push_back(block);
                continue;
            }
            // Read on the file's clock: its frames' words lie near its start.
            lane.exporter->NoteJoinedStart(static_cast<std::int64_t>(startMs - lane.firstStartMs) * 10);
        }
        CountLost(lane.lost, block);
        AddIssue(lane, DamagedBlockMessage(path, block));
    }
}

std::optional<std::int32_t> CFrameXportMgr::ConvertLeftOut(Lane& lane, const std::wstring& path, bool* ended) {
    const std::vector<DTU_DamagedBlock> leftOut = std::move(lane.leftOut);
    lane.leftOut.clear();
    for (DTU_DamagedBlock join : leftOut) {
        // Its bytes up to the next recording's header, or the end.
        std::error_code error;
        std::uint64_t end = std::filesystem::file_size(plat::PathToNative(path), error);
        for (const std::uint64_t other : lane.joins)
            if (other > join.offset && other < end) end = other;
        const int part = error || end <= join.offset ? -1 : BytesAsFile(path, join.offset, end);
        const std::string view = "/proc/self/fd/" + std::to_string(part);
        // What the exporter holds of the file's records is its own before the reader goes.
        lane.exporter->ReleaseSources();
        DTU_Close(lane.reader);
        DTU_OpenParams open{view.c_str(), DTU_MODE_READ};
        DTU_Ver2Header header{};
        const bool opened = part >= 0 && DTU_Open(lane.reader, &open) && DTU_GetDataType(lane.reader) == 0 &&
                            DTU_GetVer2HeaderInfo(lane.reader, &header);
        // Its frames are converted after all: none is lost to the join.
        join.framesLost = opened ? 0u : static_cast<std::uint32_t>(DTU_FRAMES_UNKNOWN);
        CountLost(lane.lost, join);
        AddIssue(lane, DamagedBlockMessage(path, join));
        std::optional<std::int32_t> result;
        if (opened) {
            FX_TRACE("CFrameXportMgr::Start", "%s: a recording joined at %llu, start %llu, read from its own header\n",
                     plat::WideToUtf8(path).c_str(), static_cast<unsigned long long>(join.offset),
                     static_cast<unsigned long long>(header.time));
            lane.damageOffset = join.offset;
            lane.damageBlock = join.block - 1;
            lane.damageReported = 0;
            const std::uint64_t reads = (end - join.offset + kReadSize - 1) / kReadSize;
            lane.chunkCount += reads;
            lane.perRead = 1.0;
            if (!lane.exporter->BeginJoinedRecording(header.time * 1000u)) {
                *ended = true;
                if (!lane.held) idle_.store(true);
                result = WriteFailure(*lane.exporter);
            } else {
                result = ReadThrough(lane, path, 0, reads, ended);
            }
            lane.exporter->ReleaseSources();
            DTU_Close(lane.reader);
        }
        if (part >= 0) ::close(part);
        if (result) return result;
    }
    return std::nullopt;
}

void CFrameXportMgr::ReportAccount(Lane& lane, const std::wstring& path) {
    // The file was read to its end: its account closes, every frame placed,
    // left outside what was chosen, or dropped for a reason it names.
    if (!lane.exporter->CloseAccount())
        FX_TRACE("CFrameXportMgr::Start", "%s: more frames accounted for than read\n", plat::WideToUtf8(path).c_str());
    const SourceAccount& account = lane.exporter->Account();
    accounts_.Keep(lane.index, account);
    if (account.backSteps != 0)
        AddIssue(lane, TimeGoesBackMessage(path, account.backSteps, account.largestBackAt, account.largestBack));
    if (account.doubts != 0) {
        lane.timesInDoubt = true;
        AddIssue(lane, TimeInDoubtMessage(path, account.doubts, account.firstDoubtAt, static_cast<std::int64_t>(account.doubtRead),
                                          static_cast<std::int64_t>(account.doubtOther)));
    }
    if (account.restarts != 0) AddIssue(lane, OutputsBeginAgainMessage(path, account.firstRestartAt));
    if (account.passes != 0) AddIssue(lane, OutputsBeginPastMessage(path, account.firstPassAt));
    for (int kind = 0; kind < kDropKinds; ++kind) {
        if (account.dropped[kind] == 0) continue;
        // A kind of frame the format has no record for is its limit, no damage of the source.
        if (IsFormatLimit(static_cast<DropKind>(kind))) {
            lane.formatLimits = true;
        } else {
            lane.sourceDamaged = true;
            lane.damagedFrames = true;
        }
        AddIssue(lane, FramesDroppedMessage(path, account.dropped[kind], DropMessage(static_cast<DropKind>(kind))));
    }
    if (account.shortened != 0) {
        lane.formatLimits = true;
        AddIssue(lane, FramesShortenedMessage(path, account.shortened));
    }
}

void CFrameXportMgr::TakePiece(void* context, const void* data, std::uint32_t length, std::uint32_t expected) {
    const Lane& lane = *static_cast<Lane*>(context);
    std::uint32_t kept = 0;
    DTU_GetParam(lane.reader, DTU_GETPARAM_V3_PIECES_KEPT, &kept);
    lane.exporter->WritePiece(static_cast<const std::uint8_t*>(data), length, expected, kept != 0);
}

std::int32_t CFrameXportMgr::SkipUnreadable(Lane& lane, const std::wstring& path, bool* ended) {
    // Skipped, but not in silence: its records are missing from the output.
    lane.sourceDamaged = true;
    lane.lost.unknown = true;
    fileState_[lane.index] = SourceState::Named;
    AddIssue(lane, plat::WFormat(XportSettings::Instance().GetString(kMsgSourceSkipped).c_str(), path.c_str()));
    if (params_.abortOnError == 1) *ended = true;
    return kXportOk;
}

std::int32_t CFrameXportMgr::ConvertFile(Lane& lane, bool* ended) {
    std::int32_t result;
    try {
        result = ConvertReads(lane, ended);
    } catch (...) {
        lane.exporter->ReleaseSources();
        throw;
    }
    // Whatever ended the file, what the exporter still holds as sources is
    // rendered before the reader reads the next file.
    lane.exporter->ReleaseSources();
    return result;
}

std::optional<std::int32_t> CFrameXportMgr::ReadThrough(Lane& lane, const std::wstring& path, std::uint8_t dataType,
                                                        std::uint64_t reads, bool* ended) {
    CExport* const exporter = lane.exporter;
    const int reader = lane.reader;
    LendReadArea(*lane.readArea);
    auto* const readBuffer = reinterpret_cast<std::uint8_t*>(lane.readArea->data());
    const std::wstring reading = XportSettings::Instance().GetString(kMsgReading) + path;
    // Read until the reader has nothing more, not by the chunk count: the
    // read that finds a file's damaged end comes after its last records.
    for (std::uint64_t k = 0;; ++k) {
        // Once the file is being read, a Stop ends it at its next record, not
        // before the next read: a Stop that comes after the read of its last
        // records (as the damage that read met is told) leaves it whole.
        if (k == 0 && idle_.load() && exporter->IsStopped()) {
            *ended = true;
            return std::optional<std::int32_t>(kXportOk);
        }
        // One line a file, however many reads it takes (a recording joined
        // inside it is read on under the same line).
        if (!std::exchange(lane.readingTold, true)) {
            XportNotifier::Instance().Notify(reading);
            FX_TRACE("CFrameXportMgr::Start", "%s\n", plat::WideToUtf8(reading).c_str());
        }
        // Version-3 records go to the exporter piece by piece while the
        // reader inflates the next piece on its workers.
        const bool pieces = dataType == 1 && exporter->TakesPieces();
        if (pieces) exporter->StartPieces();
        // The stretch the read's records move the bar over: pieces go out
        // as the read goes; records read whole go out after it, from where
        // it told it came (which the records of the read that planned the
        // file go on from the plan's end), over the rest of the file when
        // it ends it.
        DTU_PieceSink sink = pieces ? &TakePiece : nullptr;
        if (pieces) lane.Stretch(false);
        const DTU_ReadResult got = reads_ ? reads_(reader, readBuffer, kReadSize, sink, &lane)
                                          : DTU_ReadRecords(reader, readBuffer, kReadSize, sink, &lane);
        if (std::exchange(lane.planning, false)) {
            lane.reached = std::max(lane.reached, static_cast<double>(lane.planChunks));
            // The plan knows what the reads deliver: the records, not the
            // zeros of a file made whole before it was written (or what
            // damage left out). The bar moves over the rest of the file with
            // them, instead of standing while they go out and leaping at the end.
            std::uint32_t records = 0;
            if (DTU_GetParam(reader, DTU_GETPARAM_V2_RECORD_BYTES, &records) && records != 0)
                lane.perRead = std::max(lane.perRead, static_cast<double>(lane.chunkCount - lane.planChunks) * kReadSize /
                                                          static_cast<double>(records));
        }
        if (!pieces) lane.Stretch(got.end != DTU_READ_MORE);
        // The reader's pieces are its own again; those of the read that
        // took the file's last records only once the reader reads the next
        // file: the records not rendered yet are rendered as the outputs are
        // written, their text never held whole.
        std::uint32_t all = 0;
        if (pieces && (!DTU_GetParam(reader, DTU_GETPARAM_V3_READ_ALL, &all) || all == 0)) exporter->ReleaseSources();
        ReportDamage(lane, path);
        lane.readRefused = lane.readRefused || got.end == DTU_READ_REFUSED;
        std::uint32_t processed = 0;
        const bool written = pieces ? exporter->PiecesOk()
                             : got.length < (dataType == 1 ? kV3RecordSize : kV2RecordSize) ||
                                   exporter->Write(static_cast<const std::uint8_t*>(got.data), got.length, &processed);
        if (exporter->Account().frames != 0) fileState_[lane.index] = SourceState::Partly;
        // (A read the Stop ended, a long search through damage too.)
        if (!written || got.end == DTU_READ_STOPPED) {
            *ended = true;
            if (StoppedWhole(*exporter)) return std::optional<std::int32_t>(kXportOk);
            if (!lane.held) idle_.store(true);
            return std::optional<std::int32_t>(WriteFailure(*exporter));
        }
        if (got.end == DTU_READ_FAILED) {
            // Whichever read it is, a failed one is no end of the file: what
            // was read before it is converted, and where it stopped is named.
            lane.readFailed = true;
            AddIssue(lane, ReadFailedMessage(path, exporter->Account().frames));
            break;
        }
        // (A read of nothing is the end: the reader steps over damage until it delivers or has nothing.)
        if (got.end != DTU_READ_MORE || got.length == 0) break;
    }
    return std::nullopt;
}

std::int32_t CFrameXportMgr::ConvertReads(Lane& lane, bool* ended) {
    const std::wstring& path = sources_[lane.index];
    CExport* const exporter = lane.exporter;
    const int reader = lane.reader;
    const std::string native = plat::PathToNative(path);
    DTU_OpenParams open{native.c_str(), DTU_MODE_READ};
    if (!DTU_Open(reader, &open)) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(plat::PathToNative(path), error);
        if (!error && size < kProbeBytes) return SkipUnreadable(lane, path, ended);  // cut inside its header
        // Gone or unreadable since the scan (a card pulled): the run fails
        // to read it, as it would a read of it. "Ignore" goes on with the
        // sources after it, "Abort" ends there.
        AddIssue(lane, plat::WFormat(XportSettings::Instance().GetString(kMsgSourceNotOpened).c_str(), path.c_str()));
        fileState_[lane.index] = SourceState::Named;
        *ended = params_.abortOnError == 1;
        return kXportReadFailed;
    }
    const std::uint32_t workers = exporter->Workers();
    DTU_SetParam(reader, DTU_PARAM_WORKERS, &workers);
    plat::WorkerPool* pool = lane.readPool ? lane.readPool : &run_->Pool();
    DTU_SetParam(reader, DTU_PARAM_POOL, &pool);
    const DTU_Watch watch{&Lane::Going, &lane};
    DTU_SetParam(reader, DTU_PARAM_WATCH, &watch);
    if (lane.held) {
        // Beside other files, on a few threads each: smaller pieces reach the
        // exporter sooner after the open, and the files' read-ahead stays small.
        const std::uint32_t pieceBytes = kBesidePieceBytes;
        DTU_SetParam(reader, DTU_PARAM_PIECE_BYTES, &pieceBytes);
    }
    exporter->SetSourceName(plat::PathShown(SourceBaseName(path)), static_cast<std::uint32_t>(lane.index));
    exporter->SetOutputName(outputNames_[lane.index]);
    const std::uint8_t dataType = DTU_GetDataType(reader);
    exporter->SetDataType(dataType);
    const std::uint64_t size = DTU_GetFileSize(reader);
    lane.chunkCount = (size + kReadSize - 1) / kReadSize;
    if (lane.chunkCount == 0) lane.chunkCount = 1;
    const std::uint64_t reads = lane.chunkCount;
    lane.perRead = size == 0 ? 1.0 : static_cast<double>(reads) * kReadSize / static_cast<double>(size);
    // A version-2 file is read whole and planned within its first read,
    // which costs about half what its reads and outputs cost after it (a
    // 200 MB file to ASC: 1.2-1.5 of 4.1-4.6 processor-seconds, damaged or
    // not): the plan takes a third of the file's bar, before the reads.
    lane.planChunks = dataType == 0 ? (reads + 1) / 2 : 0;
    lane.chunkCount += lane.planChunks;
    lane.planning = lane.planChunks != 0;
    lane.reached = lane.readFrom = lane.readTo = 0.0;
    lane.toldInRead = false;
    lane.readingTold = false;
    lane.damageReported = 0;
    lane.damagedBlocks = 0;
    lane.readRefused = false;
    lane.readFailed = false;
    lane.damagedFrames = false;
    lane.damageOffset = 0;
    lane.damageBlock = 0;
    lane.firstStartMs = 0;
    lane.joins.clear();
    lane.leftOut.clear();

    std::uint64_t base = 0;
    bool header = false;
    if (dataType == 1) {
        DTU_Ver3Header v3;
        header = DTU_GetVer3HeaderInfo(reader, &v3);
        // Every time of a version-3 file is UTC, its start as much as its
        // records: on the loggers' clock (UTC+8) like the records' times. A
        // start of 0 is none: the first record then gives the base.
        if (v3.tm_start != 0) base = (static_cast<std::uint64_t>(v3.tm_start) + kUtc8Seconds) * 1000000u;
    } else {
        DTU_Ver2Header v2;
        header = DTU_GetVer2HeaderInfo(reader, &v2);
        base = v2.time * 1000u;
        lane.firstStartMs = header ? v2.time : 0;
    }
    if (!header) return SkipUnreadable(lane, path, ended);
    lane.based = true;
    lane.base = base;
    if (!exporter->SetBaseTime(base)) {
        *ended = true;
        if (!lane.held) idle_.store(true);
        return WriteFailure(*exporter);
    }

    if (const std::optional<std::int32_t> early = ReadThrough(lane, path, dataType, reads, ended))
        return *early;
    if (!lane.leftOut.empty() && !lane.readFailed)
        if (const std::optional<std::int32_t> early = ConvertLeftOut(lane, path, ended)) return *early;
    ReportAccount(lane, path);
    if (lane.readRefused || lane.readFailed) exporter->SourceCutShort();
    if (!exporter->SourceFileEnded()) {
        *ended = true;
        if (!lane.held) idle_.store(true);
        return WriteFailure(*exporter);
    }
    if (lane.readRefused || lane.readFailed) {
        // The card refused to read the file from a byte on, or a read failed
        // (its line names it): what was read before it is converted, and the
        // run fails to read; "Abort" ends it there, "Ignore" goes on with
        // the readable sources after it.
        fileState_[lane.index] = SourceState::Partly;
        *ended = params_.abortOnError == 1;
        return kXportReadFailed;
    }
    fileState_[lane.index] = SourceState::Through;
    // With "abort" chosen, a damaged file (its blocks, or frames no format
    // has) is the last one converted; frames the format cannot hold are no damage.
    if ((lane.damagedBlocks != 0 || lane.damagedFrames) && params_.abortOnError == 1) *ended = true;
    return kXportOk;
}

}  // namespace framexport
