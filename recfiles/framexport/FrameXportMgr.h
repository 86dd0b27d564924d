#pragma once
// The conversion manager behind IFrameXport: scans the source folder, creates
// the exporter of the chosen format and feeds it the source files chunk by chunk.
#include "recfiles/framexport/ConversionRun.h"
#include "recfiles/framexport/Export.h"
#include "recfiles/framexport/FrameXport.h"
#include "platform/RawArea.h"
#include "recfiles/framexport/SourceScan.h"
#include "recfiles/framexport/TransFactory.h"
#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/RecStore.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace framexport {

class IOutputWriter;

// Frames not converted, as counted where they were lost: a sum, whether a
// count was only the least number, and whether any could not be counted.
struct LossTally {
    std::uint64_t frames = 0;
    bool atLeast = false;
    bool unknown = false;
    void Add(const LossTally& other) {
        frames += other.frames;
        atLeast = atLeast || other.atLeast;
        unknown = unknown || other.unknown;
    }
};

class CFrameXportMgr final : public IFrameXport {
public:
    static constexpr std::uint32_t kReadSize = 5242880;
    // Source files converted at once at most. Each may take a handle for
    // every slot, besides its lane's reader, and the process has
    // DTU_MAX_HANDLES: a file is taken only while that many are left to it.
    static constexpr std::size_t kMostFilesAtOnce = 4;
    // Inflated bytes the reader hands over at once to a file converted beside others.
    static constexpr std::uint32_t kBesidePieceBytes = 128u << 10;
    // A card whose recordings are mostly this short on disk (a few thousand
    // frames, a piece or two of text each) is converted at most
    // kShortFilesAtOnce files at a time: each such file gives the workers
    // too little to share, and every file more at once holds its records,
    // its text and its lane's arena for nothing but wake-ups. Two, not one:
    // a lane's file waits on its reads and its writes, and the other lane's
    // file is converted meanwhile; one at a time, such a card takes about
    // twice as long for a few hundred KiB less. (On no more workers than
    // that, one file after the other on one thread: see Init.)
    static constexpr std::uintmax_t kShortFileBytes = 64u << 10;
    static constexpr std::size_t kShortFilesAtOnce = 2;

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
    std::wstring RetextMessage(const std::wstring& text) override { return framexport::RetextMessage(text); }

    // Threads a conversion may use: 0 (the default) one per hardware thread,
    // 1 everything on the caller's thread. The output is the same for every
    // count. Before Init: the threads are made with the exporter.
    void SetWorkers(std::uint32_t workers) { workers_ = workers; }
    // What the last Start started and held: its threads and the bytes of the run's memory.
    const RunCounts& LastRunCounts() const { return lastCounts_; }
    // The closed account of each source file of the last Start that was read
    // to its end (empty for the others), in the order of the sources.
    std::vector<SourceAccount> LastAccounts() const { return accounts_.All(); }
    // Hears, on the thread that waits, when a part of a run waits until what
    // it lent is written (tests hold the disk and look at what is held then).
    void WatchMemory(std::function<void(std::uint64_t held, std::uint64_t bound)> watch) {
        memoryWatch_ = std::move(watch);
    }
    // Source files converted at once at most when each has outputs of its
    // own (0: as the threads allow). The output is the same for every count.
    void SetFilesAtOnce(std::uint32_t files) { filesAtOnce_ = files; }

    // How the source files are read: DTU_ReadRecords, unless a test has a
    // read fail through another. Called on the threads that convert the files.
    using RecordReads = std::function<DTU_ReadResult(int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink,
                                                     void* context)>;
    void SetRecordReads(RecordReads reads) { reads_ = std::move(reads); }

    // The files the next Start converts, in order.
    const std::vector<std::wstring>& Sources() const { return sources_; }
    // The manager's copy of the parameter block.
    const FrameXportParams& CurrentParams() const { return params_; }

private:
    // Source files going through one exporter: its reader and read buffer,
    // where the file's place in the run is. `held`: converted beside other
    // files, its messages and issues wait until the files before it are told.
    struct Lane final : CExport::IOnTransListener {
        CFrameXportMgr* owner = nullptr;
        CExport* exporter = nullptr;
        std::unique_ptr<CExport> own;  // the exporter of a file converted beside others
        // The reader and read area of the thread that converts the file, lent for it.
        int reader = -1;
        plat::RawArea<char>* readArea = nullptr;
        // The workers its reader inflates on: the run's, or none but the lane's thread.
        plat::WorkerPool* readPool = nullptr;
        std::size_t index = 0;
        // The file's bar, in chunks: those a version-2 file's plan takes (0
        // for other files), then one for each read of the file's size (a
        // recording read again after the file adds its own), `perRead` of
        // them the chunks a read's size of the file takes.
        std::uint64_t chunkCount = 1;
        std::uint64_t planChunks = 0;
        double perRead = 1.0;
        // Whether the file's first read is planning it (the reader tells the
        // plan within that read's share).
        bool planning = false;
        // In chunks: as far as the reader told its reads came (the records
        // it took, the bytes a search passed), whether it told so since the
        // read at work began, and the stretch that read's records move the
        // bar over as they go out.
        double reached = 0.0;
        bool toldInRead = false;
        double readFrom = 0.0, readTo = 0.0;
        // The stretch of the read at work: from where the reads came, a
        // read's share of the file, or the rest of it for the read that ends it.
        void Stretch(bool last);
        // The bar at `chunks` of the file.
        void Tell(double chunks);
        std::uint32_t damageReported = 0;  // damaged blocks of the current file already reported
        std::uint32_t damagedBlocks = 0;   // of those, the ones that are more than a note (they end a run at damage)
        bool readRefused = false;          // the card refused to read the current file from some byte on
        bool readFailed = false;           // a read of the current file failed (named with where it stopped)
        bool damagedFrames = false;        // frames of the current file were dropped as damaged
        bool readingTold = false;          // the current file's "Reading" line was told
        // Where the damaged blocks the reader names lie in the source: a
        // recording joined inside it is read as a file of its own.
        std::uint64_t damageOffset = 0;
        std::uint32_t damageBlock = 0;
        // A version-2 source: its start (ms on the loggers' clock), the
        // headers of the recordings joined to it (file offsets), and those of
        // them its reading left out, to be converted after it.
        std::uint64_t firstStartMs = 0;
        std::vector<std::uint64_t> joins;
        std::vector<DTU_DamagedBlock> leftOut;
        bool held = false;
        std::vector<std::wstring> issues;    // held source issues
        std::vector<std::wstring> messages;  // held messages
        std::vector<std::string> logLines;   // the log lines of the held issues
        bool sourceDamaged = false;
        // The frames its damage lost, as the reader counts them: a sum, and
        // whether a count was only a least one or none could be told.
        LossTally lost;
        bool staleHeader = false;  // a header left stale: blocks lost behind its count cannot be told
        bool formatLimits = false;  // frames the format cannot hold were left out
        bool timesInDoubt = false;  // a version-2 time word read two ways
        // How the file went: its result, whether it ended the run, and its
        // header's base time once the exporter was given one.
        std::int32_t result = kXportOk;
        bool ended = false;
        bool based = false;
        std::uint64_t base = 0;
        bool done = false;                // under the run's lock
        std::size_t handles = 0;          // under the run's lock: the handles it holds or may take
        std::atomic<double> share{0.0};  // of its file converted
        void OnProgress(double fraction) override;
        // The reader's watch (DTU_PARAM_WATCH): the bar follows its reads
        // through the file, a long search through damage too, and a Stop
        // ends them.
        static int Going(void* context, std::uint64_t at, std::uint64_t size);
    };

    // How far a run got with a source file (fileState_).
    enum class SourceState : std::uint8_t {
        Untouched,  // nothing of it reached the exporter
        Partly,     // some of its records reached the exporter
        Through,    // read to its end
        Named,      // not converted, and already named why (cannot be opened, header unreadable)
    };

    std::int32_t Run();
    // The files from `first` on, one after the other through the lane; the
    // files gone through to their end are counted in `through`.
    std::int32_t RunInTurn(Lane& lane, std::size_t first, std::size_t* through);
    // Several files at once, each through an exporter of its own, told and
    // counted in their order; falls back to RunInTurn where a file's times
    // would depend on the files before it.
    // `ender`: the exporter the run ends through; `earlierIssues`: the output
    // issues of the files before its own, in order.
    std::int32_t RunBeside(std::size_t lanes, std::size_t* through, CExport** ender,
                           std::vector<std::wstring>* earlierIssues);
    struct Beside;
    struct FileOrder;
    // A file lane of RunBeside: takes the next file while it is among the
    // `Beside::Ahead()` next to be told, converts it through an exporter of its own and
    // leaves it to the telling (FileOrder).
    void FileLane(Beside& run);
    // A file lane's file is done: told to the telling when it is the file at the bar.
    void FileDone(Beside& run, Lane& lane, std::int32_t result, bool ended);
    // The read area of a file lane: borrowed from the run's memory at its
    // first read, given back when the lane ends.
    void LendReadArea(plat::RawArea<char>& area);
    void GiveBackReadArea(plat::RawArea<char>& area);
    // How many files RunBeside may take at once (1: not at all).
    std::size_t FilesAtOnce() const;
    // Each source file has outputs of its own, none of them rotated by size.
    bool FilesHaveOwnOutputs() const;
    // The end of a run through the lane whose file was the last: what is
    // open is finished (or, after a failed write, removed), the result told.
    // The result of a source that did not end the run ("Ignore" went on past
    // it): kept as the run's failure, and kXportOk for the files after it.
    std::int32_t PassedOver(std::int32_t result);
    std::int32_t EndRun(CExport& exporter, std::int32_t result, std::size_t through,
                        const std::vector<std::wstring>& earlierIssues);
    // The files an exporter of the run made, those of them left incomplete,
    // and what they hold of each source on the disk: the lines that name its
    // outputs no longer there.
    std::vector<std::wstring> KeepMade(const CExport& exporter);
    // At the end of a run that did not get through: the sources it did not
    // convert (whole) and how many whole outputs it left, told, and put among
    // the issues after those that say why.
    void TellWhatIsLeft();
    // The verdict of a run that went through, from what its outputs hold
    // against what was asked: the chosen signals and identifiers they lack,
    // and the frames placed that no output kept, told and put among the
    // issues; `result` no plain success where any is missing.
    std::int32_t JudgeWhatIsHeld(const CExport& exporter, std::int32_t result);
    // The first line of a run whose frames were not all converted: how many
    // were not (from the damage counts, the frames dropped as damaged and
    // those placed in no output kept), or that none was lost.
    std::wstring LossVerdict(const CExport& exporter) const;
    // Refuses a run before anything is converted: what it was asked that
    // cannot be (a DBC file that does not load, a signal format with no
    // signal chosen), told; 0 when nothing. A DBC file whose texts read in doubt is told too.
    std::int32_t RefuseWhatCannotBe();
    // A new exporter of the run's format set up as Init sets one up; with
    // `handlesOnUse` its slots get their handles when first used.
    std::unique_ptr<CExport> MakeExporter(bool handlesOnUse);
    std::int32_t ConvertFile(Lane& lane, bool* ended);
    // ConvertFile but for the records of its last read, which may be left
    // to be rendered as its outputs are written (ConvertFile renders them
    // when they were not).
    std::int32_t ConvertReads(Lane& lane, bool* ended);
    // Reads the open file of the lane to its end into its exporter (`path`
    // names it in the first `reads` "Reading: " messages, one a read of its
    // size); a result when that ended the file early.
    std::optional<std::int32_t> ReadThrough(Lane& lane, const std::wstring& path, std::uint8_t dataType,
                                            std::uint64_t reads, bool* ended);
    // The recordings joined inside a version-2 source that its reading left
    // out (one that began before it: its times cannot be counted from the
    // file's start), each read from its own header as a file of its own and
    // converted as an earlier file is. A result when that ended the file.
    std::optional<std::int32_t> ConvertLeftOut(Lane& lane, const std::wstring& path, bool* ended);
    // A source whose header cannot be read: named, and the run goes on
    // unless it ends at damage.
    std::int32_t SkipUnreadable(Lane& lane, const std::wstring& path, bool* ended);
    // The bytes the reader needs to tell a record file's version.
    static constexpr std::uintmax_t kProbeBytes = 4;
    // Tells the listener and the log of the damaged blocks the reader found
    // since the last call for this file.
    void ReportDamage(Lane& lane, const std::wstring& path);
    // After a file: the frames its exporter did not hand on (a file with any
    // is damaged), and a note where its time goes back.
    void ReportAccount(Lane& lane, const std::wstring& path);
    void AddIssue(Lane& lane, const std::wstring& message);
    static std::int32_t WriteFailure(const CExport& exporter);
    // A file ended by a Stop alone: a write that failed as well (a full
    // disk) is the run's news, not the Stop.
    static bool StoppedWhole(const CExport& exporter) { return exporter.IsStopped() && !exporter.WriteFailed(); }
    // Takes back what a file converted ahead of its turn made: its outputs,
    // said to nobody; adds the folders it made to `madeFolders`, which go
    // once every file given up took back its outputs.
    static void GiveUp(Lane& lane, std::vector<std::wstring>* madeFolders);
    void TellProgress(std::size_t index, double share);
    // DTU_PieceSink: hands a piece of the current read to the exporter.
    static void TakePiece(void* context, const void* data, std::uint32_t length, std::uint32_t expected);

    IOnTransDataListener* listener_ = nullptr;
    IOutputWriter* writer_;
    // The threads and memory of the runs, made by Init before the exporter:
    // every exporter and reader of a run ends before it.
    std::unique_ptr<ConversionRun> run_;
    RunCounts lastCounts_;
    std::size_t fileLanes_ = 0;  // threads of the last run's own that took files
    std::function<void(std::uint64_t, std::uint64_t)> memoryWatch_;
    RecordReads reads_;
    plat::RawArea<char> readArea_;  // the read area of the files converted in turn
    std::wstring srcDir_;
    std::wstring dstDir_;
    std::vector<std::wstring> sources_;
    std::vector<std::uint8_t> selection_;
    std::vector<SourceFileInfo> infos_;
    FrameXportParams params_;
    std::mutex exporterMutex_;  // Stop reads the exporters from another thread
    std::unique_ptr<CExport> exporter_;
    std::vector<CExport*> besides_;
    std::vector<std::unique_ptr<Lane>> lanes_;  // of the files converted at once, until the run ends  // under exporterMutex_: the exporters of files converted at once
    CTransFactory factory_;
    int reader_ = -1;
    std::atomic<bool> idle_{true};
    // A Stop between Init and the exporter's start must still end the run:
    // only Init clears it.
    std::atomic<bool> stopLatched_{false};
    // Under exporterMutex_: the run has read its last record and writes out
    // what it holds, whole whether stopped or not; a Stop then cuts nothing.
    bool finishing_ = false;
    std::size_t fileCount_ = 0;
    std::vector<std::wstring> issues_;  // of the last run; what is left, source damage, outputs at the end
    // Of the run: the output name of each source when each has outputs of its
    // own, how far each got, the output files its exporters made and those
    // left incomplete (UTF-8, as the disk names them).
    std::vector<std::wstring> outputNames_;
    std::vector<SourceState> fileState_;
    AccountBook accounts_;
    // Of each source: what the outputs of the exporters done with hold of it,
    // and the spans they held (the run's count).
    std::vector<SourceHeld> heldOf_;
    std::uint64_t spansKept_ = 0;
    // Where the lines of the file converted (or told) last begin in issues_.
    std::size_t fileIssuesAt_ = 0;
    // The first source the run passed over (PassedOver), and where its lines begin.
    LossTally lost_;  // of the last run: what its sources' damage lost
    std::int32_t passedOver_ = kXportOk;
    std::size_t passedOverIssuesAt_ = 0;
    bool outputsGone_ = false;  // of the last run: an output written is no longer on the disk
    std::vector<std::string> made_;
    std::vector<std::string> incomplete_;
    bool sourceDamaged_ = false;        // of the last run
    bool staleHeader_ = false;          // of the last run: a source's header left stale, nothing else lost
    bool formatLimits_ = false;         // of the last run: frames the format cannot hold were left out
    bool timesInDoubt_ = false;         // of the last run: a version-2 time word read two ways
    std::uint32_t workers_ = 0;
    std::uint32_t filesAtOnce_ = 0;
    // Init found a card of short recordings and workers too few to share them: in turn, on the caller's thread.
    bool shortOnFewWorkers_ = false;
    plat::WorkerPool callersWorkers_{1};  // its reader's workers then: none but the caller's thread
    // The run's lock and the signal of a file converted ahead or of its progress.
    std::mutex runMutex_;
    std::condition_variable tellSignal_;  // the file at the bar is done or moved on
    std::condition_variable laneSignal_;  // a lane may take a file more, or the run is over
    std::uint64_t progressTicks_ = 0;  // under runMutex_
    const Beside* beside_ = nullptr;   // under runMutex_: the run of files at once going on
    double lastPercent_ = -1.0;
};

}  // namespace framexport
