#pragma once
// Base of every exporter: filters the source records by time, trigger window
// and channel, has the concrete exporter convert each one into its output
// record, sorts them into eleven slots with one renderer each, and writes the
// rendered bytes into per-slot output files that it names, rotates and closes.
#include "recfiles/framexport/ChannelBuffer.h"
#include "recfiles/framexport/ChosenHeld.h"
#include "recfiles/framexport/ExportFrame.h"
#include "recfiles/framexport/ExportRow.h"
#include "recfiles/framexport/FrameXport.h"
#include "recfiles/framexport/OutputHeld.h"
#include "recfiles/framexport/OutputRecord.h"
#include "recfiles/framexport/SourceAccount.h"
#include "recfiles/framexport/SourceRecord.h"

#include "platform/WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace framexport {

class ConversionRun;
class IOutputWriter;
class OutputLanes;

class CExport {
public:
    class IOnTransListener {
    public:
        virtual void OnProgress(double fraction) = 0;  // of the current chunk, 0..1

    protected:
        ~IOnTransListener() = default;
    };

    CExport(int exportType, std::uint32_t recordSize);
    virtual ~CExport();
    CExport(const CExport&) = delete;
    CExport& operator=(const CExport&) = delete;

    // 0, or 2 when the target folder cannot be created.
    virtual int Init(const FrameXportParams& params);
    // Writes what every used slot holds, closes all outputs, marks stopped.
    // False when a write failed.
    virtual bool Finish();
    // Ends a run that a failed write cut short: nothing more is written,
    // every output still open is closed and removed (it lacks what the run
    // did not get to), and each is named in OutputIssues.
    void Abandon();
    // One chunk of source records. False when stopped or when an output failed.
    virtual bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t* processed);
    // The same chunk handed over in pieces of whole records, as they are read
    // (not for the trigger pass, which needs the whole chunk at once):
    // StartPieces, then WritePiece for each piece with the length the chunk
    // should come to, then PiecesOk, false where Write would have been. A
    // piece's bytes must stay until the second WritePiece after it has
    // returned, or ReleaseSources; with `kept` (the same for every piece of
    // the chunk), until ReleaseSources. Once a WritePiece failed (PiecesOk
    // false) and returned, no piece's bytes are read any more.
    bool TakesPieces() const { return params_.extractAroundTrigger != 1; }
    void StartPieces();
    void WritePiece(const std::uint8_t* data, std::uint32_t length, std::uint32_t expected, bool kept = false);
    bool PiecesOk() const { return !pieces_.failed; }
    // A piece's records are read until the next piece has been written, or
    // until this: then the bytes of every piece may go.
    void ReleaseSources() { ReleaseSources(false); }
    // Microseconds of the record at `index` of the current slot's renderer.
    virtual void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) = 0;
    virtual void Stop() { stopped_.store(true); }
    virtual bool OpenOutputFile(const std::wstring& folder) { return true; }
    virtual bool WriteFileEx(int handle, const void* data, std::uint32_t length);
    virtual bool AcceptRecord(const SourceRecord& record, std::uint32_t index) { return true; }
    // The furthest a frame's time may lie from its outputs' origin, microseconds:
    // a format that counts time on fewer bits begins new outputs past it.
    virtual std::uint64_t LongestOffset() const { return ~std::uint64_t{0}; }
    // The exporter's output record of a frame (RecordSize() bytes); false
    // for a frame the format cannot carry, with its reason given by Refuse
    // (without one, the frame is counted as dropped for another reason).
    virtual bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) = 0;
    virtual bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) = 0;
    // Exporters whose output record is an ExportFrame made from the source
    // record and the times of the export alone (the text exports): how it is
    // made, so that it is made where its line is rendered; null for the
    // others. Their conversion is Admits, then this build.
    virtual FrameBuild FrameBuildOf(bool v3) const { return nullptr; }
    // Whether such an exporter takes the record: false refuses it, as a
    // failed conversion does.
    virtual bool Admits(const SourceRecord& record) { return true; }
    // Exporters whose records are admitted only (Admits) where they are
    // placed, renderers that take sources building what they need of them
    // (the frame builds above, or a renderer's own); a renderer that takes no
    // sources gets the converted record. Those of frame builds, by default.
    virtual bool AdmitsSources() const { return FrameBuildOf(true) && FrameBuildOf(false); }
    virtual void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {}
    // The last step before an output file is closed; false when what it
    // writes could not be written.
    virtual bool BeforeClose(int handle) { return true; }
    // The header of a new output file; false when it could not be written.
    virtual bool InsertHeader(int handle) { return true; }
    // What an export keeps from one source file that shows in the outputs of
    // the files after it (the text exports' data columns once wide data came):
    // whether it is kept, whether this export wrote an output it would have
    // changed, and keeping it as a file before would have left it.
    virtual bool KeepsForLaterFiles() const { return false; }
    virtual bool WroteWithoutKept() const { return false; }
    virtual void TakeKept() {}
    // Files made beside an output that are no use without it (a project that
    // points at its frames); they go when the output is removed.
    virtual std::vector<std::wstring> CompanionFiles(const std::wstring& output) const { return {}; }
    // What the run asked for besides its frames (chosen signals, timed and
    // chosen identifiers) that no output holds, once the run is over.
    virtual ChosenHeld Chosen() const { return {}; }
    // Whether every frame placed shows in the output its slot writes: not so
    // where a row is a cycle of the timed identifiers, which takes the frames
    // of other identifiers and shows none of them.
    virtual bool ShowsEveryFramePlaced() const { return true; }

    // Driven by the manager.
    void SetHandle(int handle, int slot);
    // Slots without a handle get one from `make` when a record first claims
    // them, so that exporters of several files at once hold only the handles they use.
    void SetHandleMaker(std::function<int()> make) { handleMaker_ = std::move(make); }
    void SetLimit(std::uint64_t bytes);
    void SetDataType(std::uint8_t type);
    // False when closing the earlier outputs failed.
    bool SetBaseTime(std::uint64_t micros);
    // The source converted next: its base name and its place in the run.
    void SetSourceName(const std::wstring& baseName, std::uint32_t index = 0);
    // What the outputs of the source named last are named when each source
    // has its own (empty: its base name).
    void SetOutputName(const std::wstring& name) { outputName_ = name; }
    // The output names of every source of the run (they outlive it): a
    // source whose outputs begin again names the new ones apart from them.
    void SetTakenNames(const std::vector<std::wstring>* names) { takenNames_ = names; }
    // A recording joined inside the current version-2 source that its
    // reader delivers on the source's clock, beginning `ticks` (100 us) after
    // the source's start: its first frame's word is read near there, not
    // near the frame before it (a join days later lies further on than half
    // a word's range).
    void NoteJoinedStart(std::int64_t ticks) { joinedTicks_.push_back(ticks); }
    // A recording joined inside the current source, read after it from its
    // own start `micros`: one that began before the source's own begins new
    // outputs, as an earlier source does (with an output per source, the
    // source's next part), and the place is told. False when closing the
    // outputs so far failed.
    bool BeginJoinedRecording(std::uint64_t micros);
    // False when closing the outputs failed.
    bool SourceFileEnded();
    // The reading of the current source ended before the source did (the
    // card refused a read): the outputs that take its last frames lack the
    // rest of it. Before SourceFileEnded.
    void SourceCutShort();
    bool Flush(bool close);
    void SetProgressListener(IOnTransListener* listener) { progress_ = listener; }
    void SetWriter(IOutputWriter* writer);
    // The run whose threads and memory the export uses (its renderers' pool,
    // the output lanes its text is written behind on); it outlives
    // the export. Before Init and before the first record. Without one,
    // everything runs on the caller's thread.
    void UseRun(ConversionRun* run);
    // Renders, writes and does its outputs' own work on the caller's thread
    // only, the run's memory still shared: for files converted side by side
    // on as many threads as the run has workers, where a hand-over to another
    // thread only wakes a thread that takes a processor from another file.
    // After UseRun, before Init.
    void KeepToCallersThread();
    // Threads the outputs may use for their own work (BLF deflate).
    std::uint32_t Workers() const;
    // The output of the handle does its own work (BLF deflate, MAT columns)
    // on the run's workers, given them.
    void LendWorkers(int handle) const;
    // The export is one of `parts` that run at once: its renderers hold their share of the memory.
    void SetMemoryShare(std::uint32_t parts) { memoryShare_ = parts; }
    // Whether a file may be closed behind its writes on a handle of its own
    // (on by default): exporters of files converted at once take no more
    // handles than their slots.
    void SetClosesBehind(bool on) { closesBehind_ = on; }

    // The account of the source file named last (SetSourceName starts it
    // afresh): what became of each of its frames.
    const SourceAccount& Account() const { return account_; }
    // Closes that account once the file was read to its end (SourceAccount::Close).
    bool CloseAccount() { return account_.Close(); }

    bool IsStopped() const { return stopped_.load(); }
    // Whether a record has been placed since Init: until then a new source
    // file's times keep the first one's origin.
    bool HasPlaced() const { return current_ != nullptr || placedBefore_; }
    // The record-file handles its slots hold.
    std::size_t HandlesHeld() const {
        return static_cast<std::size_t>(std::count_if(handles_.begin(), handles_.end(), [](int h) { return h >= 0; }));
    }
    // Between source files: the exports of the files before (converted apart)
    // placed records, so that the next file starts afresh as after its own.
    void FollowsPlacedRecords();
    // The output files this run opened and the folders it created, in order:
    // a run whose work is given up takes them away again.
    const std::vector<std::wstring>& MadeFiles() const { return madeFiles_; }
    const std::vector<std::wstring>& MadeFolders() const { return madeFolders_; }
    // The slot folders this run put files in (made or found).
    const std::vector<std::wstring>& UsedFolders() const { return usedFolders_; }
    bool IsInitialised() const { return initialised_; }
    // errno of the last failed output operation (0 when none).
    int LastError() const { return lastError_; }
    // Whether a write to one of its outputs failed this run (a Stop does not undo that).
    bool WriteFailed() const {
        return std::any_of(slotError_.begin(), slotError_.end(), [](int error) { return error != 0; });
    }
    // What each output file of the run holds of its sources, as MadeFiles
    // lists the files.
    const std::vector<OutputHeld>& OutputsHeld() const { return held_; }
    // Frames placed that reached no output file: the run ended before they were written.
    std::vector<SourceSpan> Unwritten() const;
    // One message for each output file of the run whose bytes did not all
    // reach it (the file is removed), in the order they were found.
    const std::vector<std::wstring>& OutputIssues() const { return outputIssues_; }
    // The output files of the run left on disk without all they should hold
    // (cut by a Stop, or a failed one that could not be removed), each named in OutputIssues.
    const std::vector<std::wstring>& IncompleteFiles() const { return incompleteFiles_; }
    int ExportType() const { return exportType_; }
    std::uint32_t RecordSize() const { return recordSize_; }
    std::uint64_t BaseTime() const { return baseTime_; }
    std::uint64_t FirstBaseTime() const { return firstBaseTime_; }

protected:
    const FrameXportParams& Params() const { return params_; }
    // Where the record being converted may be built: the free room of its
    // slot's renderer of raw records, when the exporter builds there
    // (buildsInRoom_, converting where it places: AdmitsSources) and the
    // renderer is one; null otherwise. Built there, it is not copied again.
    std::uint8_t* Room() const { return room_; }
    bool buildsInRoom_ = false;
    // A conversion (AcceptRecord, Admits, ConvertVer*Record) refuses the
    // frame for `why`, which the file's account counts. Always false.
    bool Refuse(DropKind why) {
        refusal_ = why;
        return false;
    }
    // A frame taken whose data the format holds only in part (a CAN FD
    // frame's first 8 bytes): the file's account counts it.
    void NoteShortened() { ++account_.shortened; }
    // What no row holds of each CAN channel's asked identifiers, as
    // `channel` tells it of the slot; with the channels merged, only the
    // first slot has rows.
    ChosenHeld ChannelsHeld(const std::function<ChosenHeld::Channel(int slot)>& channel) const;
    // Whether the record is a frame of a message, the only records whose
    // signals a signal export decodes: an error frame, a trigger point and
    // (the trigger given by text) a trigger record are refused, whatever
    // their identifier field holds.
    bool RefusesAllButMessageFrames(const SourceRecord& record);
    // False for an error frame, refused and named as one the format cannot
    // hold: a format without a record of its own for it leaves it out rather
    // than write a frame of a message the bus never carried.
    bool TakesNoErrorFrame(const SourceRecord& record) { return !record.IsErrorFrame() || Refuse(kDropErrorFrame); }
    CChannelBuffer* CurrentChannel() { return current_; }
    CChannelBuffer& Channel(int slot) { return channels_[slot]; }
    int CurrentHandle() const { return currentHandle_; }
    std::uint8_t DataType() const { return dataType_; }
    // The time every offset counts from, of records of either version: the
    // export's first base time. A version-2 file after the first counts from
    // it too, not from its own header: one time for every file and format.
    std::uint64_t TimeOrigin() const { return firstBaseTime_; }
    FrameBasis Basis() const { return {firstBaseTime_, WordBase()}; }
    // Microseconds of the record after the export's origin.
    std::uint64_t Offset(const SourceRecord& record) const { return FrameOffset(record, Basis()); }

    // The usual open of a text output: the slot's folder (made once per run),
    // the output name plus `extension`, the slot's handle reopened for writing,
    // then InsertHeader.
    bool OpenChannelFile(const std::wstring& folder, const std::wstring& extension);
    // The output name of the current slot (no folder, no extension).
    std::wstring OutputName();
    // The folder of the current slot below `folder` ("CAN%d_CHANNEL" ...),
    // created once per run; empty (lastError set) when it cannot be made.
    std::wstring SlotFolder(const std::wstring& folder);
    bool CurrentIsDigitalInput() const { return current_ && current_->Kind() == kKindDigitalInput; }
    // Hands a new renderer the block's trigger settings and relative-time flag
    // and gives it to the slot.
    void InstallBuffer(int slot, int kind, const FrameXportParams& params, std::unique_ptr<IBuffer> buffer);
    // The offset of the first held record on the current slot: an ExportFrame
    // on a digital-input slot, else the exporter's record R.
    template <typename R>
    void PeekOffset(std::uint64_t* out, std::uint32_t index);
    // Opens the current slot's handle for writing on the path, then InsertHeader.
    bool OpenSlotFile(const std::wstring& path);
    // The output file (or, with `folder`, the folder) at `path` could not be
    // made for the reason `error`: the failure is kept and the messages name
    // it. Always false.
    bool CannotCreate(const std::wstring& path, int error, bool folder = false);
    // Names a missing template in the messages (the failure ENOENT, or what
    // reading it met). Always false.
    bool TemplateMissing(const std::wstring& path, int error);
    bool SetFailure(int error);
    // Opens the current slot's file; false, with its error noted, when it
    // cannot be made. A failure noted before stays the one reported.
    bool OpenCurrentFile();
    // A write or close of the handle's file failed: the failure is kept and
    // the file, now cut, is removed when it is closed. Always false.
    bool MarkCut(int handle, int error);
    // Writes what the slot's renderer holds to the handle's file (it stays
    // held until the caller resets the renderer). With `mayWriteBehind`, text
    // that stays until the next render may go to the run's output lanes.
    // False when a write failed.
    virtual bool WriteHeld(CChannelBuffer& channel, int handle, bool mayWriteBehind);
    // The "Writing: " message of the first write of `length` bytes to the
    // handle's file (said once a file); false (nothing said) when the file is
    // not open.
    bool AnnounceWrite(int handle, std::uint64_t length);
    // Waits for the writes handed to the output lanes; false (last
    // error set, each failed output cut) when one failed.
    bool DrainWrites();
    // The same for the writes of one output only.
    bool DrainWrites(int handle);
    // False (last error set, the output cut) when a write behind to the
    // output failed; waits only then.
    bool WritesSound(int handle);
    // Makes the slot current and waits for what its file has written behind:
    // all of it, or, where its text stays until written, until it is known to
    // have gone well. False when a write failed.
    bool SettleSlot(int slot);
    // Batches of one output that may wait to be written behind.
    static constexpr std::size_t kWritesQueued = 2;
    IOutputWriter& Writer() { return *writer_; }

private:
    // Prepares a chunk of n records: time order starts afresh, progress steps.
    void BeginChunk(std::uint32_t n);
    // Records [first, first + count) of a chunk of n, `data` holding the first.
    // False when stopped or an output failed.
    bool PlainPass(const std::uint8_t* data, std::uint32_t first, std::uint32_t count, std::uint32_t n,
                   std::uint32_t* processed);
    bool TriggerPass(const std::uint8_t* data, std::uint32_t n, std::uint32_t* processed);
    // Records fetched ahead of the one placed.
    static constexpr std::uint32_t kFetchAhead = 12;
    SourceRecord Decode(const std::uint8_t* data, std::uint32_t i) const;
    // Counts the record in the source's account and notes a time that goes back.
    void Count(const SourceRecord& record);
    std::int64_t RecordMillis(const SourceRecord& record) const;
    // Reads a version-2 record's time word from its neighbour (WordTicks):
    // the frame before it, or the start of a recording joined there.
    void ReadClock(const SourceRecord& record);
    // The word of a step that may be in doubt, or of a file with recordings joined.
    void ReadWordStep(std::uint32_t word);
    // What the version-2 record read last counts from (Basis().base).
    std::uint64_t WordBase() const { return baseTime_ + static_cast<std::uint64_t>(wrapMicros_); }
    bool InTimeFilter(std::int64_t ms) const;
    // The origin of a version-3 frame's time: set by the first frame where
    // the start field is missing or later, or moved to the frame's second by
    // a frame before the outputs' start, which begins new outputs. False
    // when closing the outputs so far failed.
    bool TakeOrigin(const SourceRecord& record);
    // TakeOrigin for a frame the origin does not take.
    bool MoveOrigin(const SourceRecord& record, std::uint64_t at, bool past);
    // The name of the next part of a source's outputs (each source has its own).
    void NextPartName();
    // Drops and converts (without `out`, for an exporter of frame builds,
    // only admits); false for a refused record, counted in the account.
    bool Convert(const SourceRecord& record, OutputRecord* out);
    // Counts the refusal the last conversion gave (kDropOther when it named none).
    void CountRefusal();
    // Slot selection; null for a rejected record.
    CChannelBuffer* SetCurBuffer(const SourceRecord& record);
    CChannelBuffer* FindCurBuffer(const SourceRecord& record);
    // Rotation check, then append: `out`, or without it the record, whose
    // frame is built where it is rendered. False when an output failed.
    bool Place(CChannelBuffer* channel, const OutputRecord* out, const SourceRecord& record,
               std::uint32_t* processed);
    // Every renderer has rendered what it took as sources (`older`: before the
    // current hand-over of records): their bytes may go.
    void ReleaseSources(bool older);
    bool NextFile();
    bool WriteRendered(CChannelBuffer& channel, int handle);
    // Rendered slices handed to the output lanes, to be written in one
    // gathering write; `owner`, whose text of the Render `tag` they are,
    // hears when they are written.
    bool WriteBehind(int handle, const TextSlices& slices, IBuffer& owner, std::uint64_t tag);
    // BeforeClose and the close; false when either failed. A cut file goes.
    // A file whose text is still being written behind is closed behind it:
    // the slot takes a new handle for its next file meanwhile, and the old
    // one is reaped (its failure kept, its file removed if cut) once done.
    bool CloseHandle(int handle);
    // The handles closed behind whose writes are done (all, with `wait`):
    // false (last error set) when one's file did not get all its bytes.
    bool Reap(bool wait);
    void DiscardIfCut(int handle);
    // Removes the closed output of the handle and says so: cut by `error`, or
    // (0) left unfinished.
    void RemoveOutput(int handle, int error);
    // True (lastError set) when a write to the handle's slot failed this run.
    bool SlotFailed(int handle);
    // One line of OutputIssues, told to the listener and traced under `function`.
    void AddOutputIssue(const char* function, const std::wstring& message);
    // A record placed on the slot: the slot's current output holds it.
    void NoteHeld(int slot) {
        std::vector<SourceSpan>& spans = slotSpans_[static_cast<std::size_t>(slot)];
        const std::uint64_t frame = account_.frames - 1;
        if (spans.empty() || spans.back().source != sourceIndex_) spans.push_back({sourceIndex_, false, frame, frame, 0});
        spans.back().last = frame;
        ++spans.back().frames;
    }
    // The file open on the slot is about to close: it holds what the slot
    // took since it began. Its entry in held_, -1 when none is open.
    int SettleHeld(int slot);
    // The output of held_ at `index` held a source cut short: kept, it is named incomplete.
    void TellIfPartKept(int index);
    // The entry of held_ of the output at `path` (the last made of it), -1 when none.
    int HeldOf(const std::wstring& path) const;
    int SlotOfHandle(int handle) const;
    void Report(std::uint32_t i, std::uint32_t n);

    const int exportType_;
    const std::uint32_t recordSize_;
    FrameXportParams params_;
    std::wstring targetFolder_;
    std::wstring sourceName_;
    std::wstring outputName_;  // of the source's outputs when each source has its own
    std::uint32_t partNumber_ = 1;  // of the source's outputs: a part after 1 is named with its number
    const std::vector<std::wstring>* takenNames_ = nullptr;  // the run's output names of its sources
    int sourceChannel_ = -1;  // from "CAN<digits>" in the source name
    bool initialised_ = false;
    std::atomic<bool> stopped_{false};
    IOnTransListener* progress_ = nullptr;
    std::uint32_t progressStep_ = 1;
    std::uint32_t nextReport_ = 0;  // the record of the chunk reported next
    // The run's, which outlives every renderer.
    ConversionRun* run_ = nullptr;
    bool callersThreadOnly_ = false;  // KeepToCallersThread
    // Its renderers' pool then: one of no threads, whose jobs run as they are posted.
    std::unique_ptr<plat::WorkerPool> callersPool_;
    std::array<CChannelBuffer, kFrameXportSlots> channels_;
    std::array<bool, kFrameXportSlots> used_{};
    std::array<bool, kFrameXportSlots> folderMade_{};
    std::array<bool, kFrameXportSlots> announced_{};  // the slot's open file was named in a "Writing: " message
    std::array<int, kFrameXportSlots> handles_;
    int currentHandle_ = -1;
    CChannelBuffer* current_ = nullptr;
    // The slot found ready for each record kind and channel (SlotKey), -1
    // until one is: a slot once ready stays so.
    std::array<std::int8_t, 8 * 256> readySlots_;
    std::uint8_t dataType_ = 0;
    std::uint32_t sourceRecordSize_ = kV2RecordSize;
    SourceAccount account_;
    DropKind refusal_ = kDropOther;  // of the last conversion that refused
    std::uint64_t baseTime_ = 0;
    // Of the current version-2 recording: the ticks of the frame read last,
    // how far its word wrapped (microseconds, whole word ranges), and where
    // recordings joined behind it begin.
    std::int64_t clockTicks_ = 0;
    std::int64_t wrapMicros_ = 0;
    // The step to the frame read last, as read and as its word could as well
    // be read (both 0 where it is sure), in ticks.
    std::pair<std::int64_t, std::int64_t> doubt_{};
    std::vector<std::int64_t> joinedTicks_;
    std::uint64_t firstBaseTime_ = 0;
    // The first base time was just set from a start field: the first record
    // may still move it back.
    bool originOpen_ = false;
    std::uint64_t longestOffset_ = ~std::uint64_t{0};  // LongestOffset, which never changes
    bool timeFilter_ = false;
    std::int64_t filterLow_ = 0;
    std::int64_t filterHigh_ = 0;
    bool firstFile_ = true;
    std::uint64_t gridStart_ = 0;
    std::uint64_t gridEnd_ = 0;
    IOutputWriter* writer_;
    // Rendered text is written on the run's writer threads when the export may use more than one.
    OutputLanes* outputLanes_ = nullptr;
    // The handles whose writes went behind: drained before they go.
    std::vector<int> behindHandles_;
    // Drains the handle's writes behind and forgets them, then releases it.
    void ReleaseHandle(int handle);
    // Remembers that writes of the handle went to the output lanes.
    void NoteBehind(int handle);
    int lastError_ = 0;
    std::array<int, kFrameXportSlots> cutError_{};  // per slot: errno that cut its open file, 0 none
    std::array<int, kFrameXportSlots> slotError_{};  // per slot: errno of its failed write this run, 0 none
    std::vector<std::wstring> outputIssues_;
    std::vector<std::wstring> incompleteFiles_;
    std::set<std::wstring> datedNames_;  // output names by date and time given this run, with their folders
    std::vector<std::wstring> madeFiles_;
    std::vector<OutputHeld> held_;  // of each of madeFiles_
    // Per slot: the spans placed since its output began, and that output's entry in held_ (-1: none open).
    std::array<std::vector<SourceSpan>, kFrameXportSlots> slotSpans_;
    std::array<int, kFrameXportSlots> slotOutput_;
    std::vector<SourceSpan> unwritten_;
    std::uint32_t sourceIndex_ = 0;
    std::vector<std::wstring> madeFolders_;
    std::vector<std::wstring> usedFolders_;
    // Handles whose files are closed behind their writes, with their slots.
    struct Retired {
        int handle;
        int slot;
        int held;  // its file's entry in held_
    };
    std::vector<Retired> retired_;
    std::function<int()> handleMaker_;
    std::uint32_t memoryShare_ = 1;
    bool closesBehind_ = true;
    bool placedBefore_ = false;
    // AdmitsSources, and the frame builds (version 2, version 3) handed with the sources.
    bool admitsSources_ = false;
    std::uint8_t* room_ = nullptr;  // Room()
    FrameBuild frameBuilds_[2] = {nullptr, nullptr};
    struct Pieces {
        bool started = false;
        bool ended = false;
        bool failed = false;
        std::uint32_t next = 0;   // index of the next record of the chunk
        std::uint32_t count = 0;  // records of the chunk
        std::uint32_t processed = 0;
    } pieces_;
};

template <typename R>
void CExport::PeekOffset(std::uint64_t* out, std::uint32_t index) {
    if (!current_ || !current_->HasBuffer()) return;
    if (current_->Kind() == kKindDigitalInput) {
        ExportFrame frame;
        if (current_->Buffer()->PeekRecords(&frame, sizeof(frame), index)) *out = frame.offset;
        return;
    }
    R record;
    if (current_->Buffer()->PeekRecords(&record, sizeof(record), index)) *out = record.offset;
}

}  // namespace framexport
