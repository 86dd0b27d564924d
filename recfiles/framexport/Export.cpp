#include "recfiles/framexport/Export.h"

#include "recfiles/framexport/OutputWriter.h"
#include "recfiles/framexport/ConversionRun.h"
#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/RecStore.h"

#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace framexport {

CExport::CExport(int exportType, std::uint32_t recordSize) : exportType_(exportType), recordSize_(recordSize) {
    handles_.fill(-1);
    slotOutput_.fill(-1);
    readySlots_.fill(-1);
    writer_ = &RecstoreWriter();
    // Slot kinds are fixed by position: a record of another kind never claims a slot.
    for (int slot = 0; slot < kFrameXportSlots; ++slot)
        channels_[slot].SetSlot(slot, slot < 8 ? kKindCan : slot < 10 ? kKindDigitalInput : kKindLin);
}

CExport::~CExport() {
    // What was handed over is written before the handles go.
    if (outputLanes_) {
        Reap(true);
        for (int handle : behindHandles_) outputLanes_->Forget(handle);
        behindHandles_.clear();
    }
    // Pieces rendered ahead end before their renderers do.
    for (CChannelBuffer& channel : channels_)
        if (channel.HasBuffer()) channel.Buffer()->Reset();
    for (int handle : handles_)
        if (handle >= 0) DTU_Release(handle);
}

void CExport::UseRun(ConversionRun* run) {
    run_ = run;
    outputLanes_ = run && !callersThreadOnly_ ? run->Outputs() : nullptr;
}

void CExport::KeepToCallersThread() {
    callersThreadOnly_ = true;
    outputLanes_ = nullptr;
    if (!callersPool_) callersPool_ = std::make_unique<plat::WorkerPool>(1);
}

std::uint32_t CExport::Workers() const { return run_ && !callersThreadOnly_ ? run_->Workers() : 1; }

void CExport::LendWorkers(int handle) const {
    const std::uint32_t workers = Workers();
    DTU_SetParam(handle, DTU_PARAM_WORKERS, &workers);
    if (!run_ || workers < 2) return;
    plat::WorkerPool* pool = &run_->Pool();
    DTU_SetParam(handle, DTU_PARAM_POOL, &pool);
}

void CExport::NoteBehind(int handle) {
    if (std::find(behindHandles_.begin(), behindHandles_.end(), handle) == behindHandles_.end())
        behindHandles_.push_back(handle);
}

void CExport::ReleaseHandle(int handle) {
    if (outputLanes_) {
        const auto it = std::find(behindHandles_.begin(), behindHandles_.end(), handle);
        if (it != behindHandles_.end()) {
            outputLanes_->Forget(handle);
            behindHandles_.erase(it);
        }
    }
    DTU_Release(handle);
}

void CExport::SetWriter(IOutputWriter* writer) {
    DrainWrites();
    writer_ = writer ? writer : &RecstoreWriter();
}

bool CExport::DrainWrites() {
    if (!outputLanes_) return true;
    const bool reaped = Reap(true);
    bool sound = true;
    for (int handle : behindHandles_)
        if (const int error = outputLanes_->Drain(handle); error != 0) sound = MarkCut(handle, error);
    return sound && reaped;
}

bool CExport::DrainWrites(int handle) {
    if (!outputLanes_) return true;
    const int error = outputLanes_->Drain(handle);
    return error == 0 || MarkCut(handle, error);
}

bool CExport::SetFailure(int error) {
    lastError_ = error != 0 ? error : EIO;
    return false;
}

bool CExport::OpenCurrentFile() {
    const int before = lastError_;
    lastError_ = 0;
    if (!OpenOutputFile(targetFolder_)) return SetFailure(lastError_);
    // Another slot's failure, which the run ends with.
    lastError_ = before;
    return true;
}

int CExport::SlotOfHandle(int handle) const {
    if (handle < 0) return -1;
    for (int slot = 0; slot < kFrameXportSlots; ++slot)
        if (handles_[slot] == handle) return slot;
    for (const Retired& r : retired_)
        if (r.handle == handle) return r.slot;
    return -1;
}

bool CExport::MarkCut(int handle, int error) {
    SetFailure(error);
    const int slot = SlotOfHandle(handle);
    if (slot >= 0 && cutError_[slot] == 0) cutError_[slot] = lastError_;
    if (slot >= 0 && slotError_[slot] == 0) slotError_[slot] = lastError_;
    return false;
}

bool CExport::SlotFailed(int handle) {
    const int slot = SlotOfHandle(handle);
    if (slot < 0 || slotError_[slot] == 0) return false;
    lastError_ = slotError_[slot];
    return true;
}

void CExport::DiscardIfCut(int handle) {
    const int slot = SlotOfHandle(handle);
    if (slot < 0 || cutError_[slot] == 0) return;
    const int error = cutError_[slot];
    cutError_[slot] = 0;
    RemoveOutput(handle, error);
}

void CExport::RemoveOutput(int handle, int error) {
    const char* native = DTU_GetFilePath(handle);
    if (!native || !*native) return;
    const std::wstring path = plat::PathFromNative(native);
    // A cut file looks like a whole one to every reader: it goes.
    std::error_code ec;
    const bool removed = std::filesystem::remove(plat::PathToNative(path), ec) && !ec;
    if (removed)
        for (const std::wstring& companion : CompanionFiles(path))
            std::filesystem::remove(plat::PathToNative(companion), ec);
    else
        incompleteFiles_.push_back(path);
    // What it held of its sources went with it, or is there in part.
    if (const int held = HeldOf(path); held >= 0) held_[static_cast<std::size_t>(held)].end = removed ? OutputEnd::Removed : OutputEnd::Cut;
    const XportSettings& texts = XportSettings::Instance();
    std::wstring message;
    if (error != 0)
        message = plat::WFormat(texts.GetString(removed ? kMsgOutputRemoved : kMsgOutputCut).c_str(), path.c_str(),
                                texts.ErrorText(error).c_str());
    else
        message = plat::WFormat(texts.GetString(removed ? kMsgOutputUnfinished : kMsgOutputUnfinishedKept).c_str(),
                                path.c_str());
    AddOutputIssue("CExport::CloseHandle", message);
}

int CExport::Init(const FrameXportParams& params) {
    if (initialised_) return 0;
    params_ = params;
    targetFolder_ = params.dstDir;
    lastError_ = 0;
    cutError_.fill(0);
    slotError_.fill(0);
    outputIssues_.clear();
    incompleteFiles_.clear();
    datedNames_.clear();
    madeFiles_.clear();
    held_.clear();
    for (std::vector<SourceSpan>& spans : slotSpans_) spans.clear();
    slotOutput_.fill(-1);
    unwritten_.clear();
    madeFolders_.clear();
    usedFolders_.clear();
    std::error_code ec;
    std::filesystem::create_directories(plat::PathToNative(targetFolder_), ec);
    if (targetFolder_.empty() || ec) {
        // The folder that could not be made is named, and why.
        if (ec) CannotCreate(targetFolder_, ec.value(), true);
        else SetFailure(ENOENT);
        return kXportOpenFailed;
    }
    firstFile_ = true;
    placedBefore_ = false;
    initialised_ = true;
    stopped_.store(false);
    admitsSources_ = AdmitsSources();
    frameBuilds_[0] = FrameBuildOf(false);
    frameBuilds_[1] = FrameBuildOf(true);
    baseTime_ = 0;
    firstBaseTime_ = 0;
    originOpen_ = false;
    longestOffset_ = LongestOffset();
    timeFilter_ = false;
    current_ = nullptr;
    currentHandle_ = -1;
    readySlots_.fill(-1);
    folderMade_.fill(false);
    for (CChannelBuffer& channel : channels_) {
        if (IBuffer* buffer = channel.Buffer()) {
            buffer->Reset();
            buffer->ResetTail();
        }
        channel.collected = 0;
        channel.sequence = 0;
        channel.rotate = false;
    }
    return 0;
}

void CExport::SetHandle(int handle, int slot) {
    if (slot < 0 || slot >= kFrameXportSlots) return;
    if (handles_[slot] >= 0 && handles_[slot] != handle) ReleaseHandle(handles_[slot]);
    handles_[slot] = handle;
}

void CExport::SetLimit(std::uint64_t bytes) {
    for (CChannelBuffer& channel : channels_) channel.limit = bytes;
}

void CExport::SetDataType(std::uint8_t type) {
    dataType_ = type;
    sourceRecordSize_ = type == 1 ? kV3RecordSize : kV2RecordSize;
}

bool CExport::SetBaseTime(std::uint64_t micros) {
    // Version-3 files all count from one origin: the renderers learn of the
    // new file from this call, not from a change of their base time.
    for (CChannelBuffer& channel : channels_) channel.SourceBegins();
    // The origin is a whole second: the headers that carry it (ASC's date,
    // BLF's start, TRC's start time) hold no finer part, and a reader adds
    // each frame's offset to what they hold. A version-2 header starts at
    // any millisecond, which the offsets then carry. A start before
    // 1970-01-01 00:00 UTC is the one the reader gives a file whose start
    // is lost, whose frames lie from that moment on: the outputs count from
    // there, the first a calendar shows (a date header before it has none).
    std::uint64_t origin = micros - micros % 1000000;
    if (micros != 0 && origin < kUtc8Micros) origin = kUtc8Micros;
    bool ok = true;
    if (micros < baseTime_) {
        if (micros == 0) return true;
        ok = Flush(true);  // an earlier recording starts new output files
        // ... whose times count from it: from the first base they would run backwards.
        if (origin < firstBaseTime_) {
            firstBaseTime_ = origin;
            originOpen_ = true;
        }
    }
    baseTime_ = micros;
    // A recording's words count from its own start.
    clockTicks_ = 0;
    wrapMicros_ = 0;
    doubt_ = {};
    joinedTicks_.clear();
    if (firstFile_) {
        timeFilter_ = params_.startTimeMs != 0 && params_.endTimeMs != 0;
        filterLow_ = params_.startTimeMs + kUtc8Millis;
        filterHigh_ = params_.endTimeMs + kUtc8Millis;
        firstFile_ = false;
        firstBaseTime_ = origin;
        originOpen_ = true;
    }
    return ok;
}

void CExport::SetSourceName(const std::wstring& baseName, std::uint32_t index) {
    sourceName_ = baseName;
    sourceIndex_ = index;
    partNumber_ = 1;
    account_ = SourceAccount{};
    sourceChannel_ = -1;
    std::size_t at = baseName.find(L"CAN");
    if (at == std::wstring::npos) return;
    std::size_t digits = at + 3;
    int channel = 0;
    std::size_t i = digits;
    for (; i < baseName.size() && i < digits + 3 && baseName[i] >= L'0' && baseName[i] <= L'9'; ++i)
        channel = channel * 10 + (baseName[i] - L'0');
    if (i > digits) sourceChannel_ = channel;
}

bool CExport::BeginJoinedRecording(std::uint64_t micros) {
    const bool earlier = micros < baseTime_;
    if (earlier && account_.restarts++ == 0) account_.firstRestartAt = account_.frames + 1;
    const bool ok = SetBaseTime(micros);
    // After the outputs so far were written under the source's name.
    if (earlier && params_.splitMode == 2) NextPartName();
    return ok;
}

void CExport::FollowsPlacedRecords() {
    placedBefore_ = true;
    if (params_.splitMode == 2) firstFile_ = true;
}

bool CExport::SourceFileEnded() {
    if (params_.splitMode != 2 || !HasPlaced()) return true;
    firstFile_ = true;
    if (!current_) return true;
    current_->rotate = true;
    // The source file's outputs are whole, or their failure known, before
    // the next source file is read: a run fails at the file it failed at.
    const bool flushed = Flush(true);
    return (retired_.empty() || Reap(true)) && flushed;
}

void CExport::SourceCutShort() {
    for (std::vector<SourceSpan>& spans : slotSpans_)
        if (!spans.empty() && spans.back().source == sourceIndex_) spans.back().cutShort = true;
}

int CExport::SettleHeld(int slot) {
    const int at = slotOutput_[static_cast<std::size_t>(slot)];
    if (at < 0) return -1;
    OutputHeld& held = held_[static_cast<std::size_t>(at)];
    std::vector<SourceSpan>& spans = slotSpans_[static_cast<std::size_t>(slot)];
    for (const SourceSpan& span : spans) held.cutShort = held.cutShort || span.cutShort;
    held.spans.insert(held.spans.end(), spans.begin(), spans.end());
    spans.clear();
    if (held.end == OutputEnd::Open) held.end = OutputEnd::Whole;
    slotOutput_[static_cast<std::size_t>(slot)] = -1;
    return at;
}

void CExport::TellIfPartKept(int index) {
    if (index < 0) return;
    OutputHeld& held = held_[static_cast<std::size_t>(index)];
    if (!held.cutShort || held.end != OutputEnd::Whole) return;
    const std::wstring& path = madeFiles_[static_cast<std::size_t>(index)];
    std::error_code ec;
    if (!std::filesystem::exists(plat::PathToNative(path), ec)) return;
    // Sound in itself, but without the rest of its source: it looks whole to any reader.
    held.end = OutputEnd::Incomplete;
    incompleteFiles_.push_back(path);
    AddOutputIssue("CExport::CloseHandle",
                   plat::WFormat(XportSettings::Instance().GetString(kMsgOutputPartKept).c_str(), path.c_str()));
}

int CExport::HeldOf(const std::wstring& path) const {
    for (std::size_t i = madeFiles_.size(); i-- > 0;)
        if (madeFiles_[i] == path) return static_cast<int>(i);
    return -1;
}

std::vector<SourceSpan> CExport::Unwritten() const {
    std::vector<SourceSpan> all = unwritten_;
    // Spans still waiting for their file reached none.
    for (const std::vector<SourceSpan>& spans : slotSpans_) all.insert(all.end(), spans.begin(), spans.end());
    return all;
}

ChosenHeld CExport::ChannelsHeld(const std::function<ChosenHeld::Channel(int slot)>& channel) const {
    ChosenHeld chosen;
    for (int slot = 0; slot < (params_.channelMerge ? 1 : 8); ++slot) {
        ChosenHeld::Channel c = channel(slot);
        c.channel = slot;
        if (!c.neverCame.empty() || !c.inNoRow.empty()) chosen.channels.push_back(std::move(c));
    }
    return chosen;
}

bool CExport::RefusesAllButMessageFrames(const SourceRecord& record) {
    if (!TakesNoErrorFrame(record)) return false;
    if (record.IsTriggerPoint() || ((record.id & 0x80000000u) && params_.triggerMode != 0))
        return Refuse(kDropTriggerPoint);
    return true;
}

[[gnu::always_inline]] inline SourceRecord CExport::Decode(const std::uint8_t* data, std::uint32_t i) const {
    return dataType_ == 1 ? DecodeV3Record(data + static_cast<std::size_t>(i) * kV3RecordSize)
                          : DecodeV2Record(data + static_cast<std::size_t>(i) * kV2RecordSize);
}

std::int64_t CExport::RecordMillis(const SourceRecord& record) const {
    return static_cast<std::int64_t>(DeviceMicros(record, WordBase()) / 1000);
}

// (Inline in the passes over the records: every version-2 record reads its word.)
inline void CExport::ReadClock(const SourceRecord& record) {
    if (record.v3) return;
    const auto word = static_cast<std::uint32_t>(record.time);
    // (The step of nearly every frame: on by less than a day, in a file of
    // one recording. Read as ReadWord reads it, in doubt never.)
    const std::int64_t on = (static_cast<std::int64_t>(word) - clockTicks_) & (recstore::kWordSpan - 1);
    if (on <= recstore::kShortStepTicks && joinedTicks_.empty()) {
        clockTicks_ += on;
        doubt_ = {};
        wrapMicros_ = (clockTicks_ - static_cast<std::int64_t>(word)) * 100;
        return;
    }
    ReadWordStep(word);
}

void CExport::ReadWordStep(std::uint32_t word) {
    recstore::WordReading read = recstore::ReadWord(word, clockTicks_);
    std::int64_t ticks = read.ticks;
    for (const std::int64_t start : joinedTicks_) {
        const std::int64_t there = WordTicks(word, start);
        if (std::llabs(there - start) < std::llabs(ticks - clockTicks_)) read = {ticks = there, there};
    }
    // (The step as read and as it could as well be, from the frame before.)
    doubt_ = read.Doubt() ? std::pair{ticks - clockTicks_, read.other - clockTicks_} : std::pair<std::int64_t, std::int64_t>{};
    clockTicks_ = ticks;
    wrapMicros_ = (ticks - static_cast<std::int64_t>(word)) * 100;
}

bool CExport::InTimeFilter(std::int64_t ms) const { return !timeFilter_ || (ms >= filterLow_ && ms < filterHigh_); }

void CExport::Count(const SourceRecord& record) {
    // A clock set back while recording (a time sync, a GPS fix) leaves the
    // frames after it earlier than those before: they are frames all the
    // same, kept in the file's order, and the place is told.
    account_.Read(DeviceMicros(record, WordBase()));
    if (doubt_.first != doubt_.second) account_.Doubt(doubt_.first, doubt_.second);
}

void CExport::CountRefusal() {
    account_.Drop(refusal_);
    refusal_ = kDropOther;
}

inline bool CExport::TakeOrigin(const SourceRecord& record) {
    if (record.length > (record.v3 ? 64 : 8)) return true;  // dropped for its length
    // Times count from a whole second: the headers that carry the origin
    // (ASC's date, BLF's start, TRC's start time) hold no finer part, and a
    // reader adds each frame's offset to what they hold.
    const std::uint64_t at = DeviceMicros(record, WordBase());
    // Most frames lie at or after the origin, within what the format's
    // times reach from it: that is all they are asked.
    const bool past = firstBaseTime_ != 0 && at >= firstBaseTime_ && at - firstBaseTime_ > longestOffset_;
    if (firstBaseTime_ != 0 && at >= firstBaseTime_ && !past) {
        originOpen_ = false;
        return true;
    }
    return MoveOrigin(record, at, past);
}

bool CExport::MoveOrigin(const SourceRecord& record, std::uint64_t at, bool past) {
    const std::uint64_t second = at - at % 1000000;
    // (A version-2 record's word counts from its header's start, which stays.)
    const bool ownTime = record.v3;
    if (firstBaseTime_ == 0 || originOpen_) {
        // No start field, or one after the first record: the times count from
        // that record's second instead, so that none comes before their origin.
        firstBaseTime_ = second;
        if (ownTime && (baseTime_ == 0 || baseTime_ > second)) baseTime_ = second;
        for (CChannelBuffer& channel : channels_) channel.SetBaseTime(TimeOrigin());
        originOpen_ = false;
        return true;
    }
    // A frame before the start of the outputs (a clock set back past the
    // start, a second recording joined that is the earlier): its offset
    // would be negative, which BLF cannot hold and readers of the text
    // formats refuse. As for a source that starts before the one before it,
    // the outputs so far close, and new ones count from this frame's second;
    // the engine streams, so the earliest frame is not known before. So too
    // for a frame further on than the format's times reach (days on, in a
    // format that counts them on 32 bits).
    const bool closed = Flush(true);
    if (past) {
        if (account_.passes++ == 0) account_.firstPassAt = account_.frames;
    } else if (account_.restarts++ == 0) {
        account_.firstRestartAt = account_.frames;
    }
    firstBaseTime_ = second;
    if (ownTime && baseTime_ > second) baseTime_ = second;
    for (CChannelBuffer& channel : channels_) channel.SetBaseTime(TimeOrigin());
    if (params_.splitMode == 2) NextPartName();
    return closed;
}

void CExport::NextPartName() {
    // The outputs of a source are named by it: those of its next part take
    // the first number no source of the run gives its outputs.
    const std::wstring own = outputName_.empty() ? sourceName_ : outputName_;
    for (++partNumber_;; ++partNumber_) {
        const std::wstring name = own + L"_" + std::to_wstring(partNumber_);
        if (!takenNames_ || std::find(takenNames_->begin(), takenNames_->end(), name) == takenNames_->end()) break;
    }
}

inline bool CExport::Convert(const SourceRecord& record, OutputRecord* out) {
    if (!record.v3 && sourceChannel_ >= 0 && record.channel != sourceChannel_) return Refuse(kDropOtherChannel);
    // A damaged length would read past the record's data.
    if (record.length > (record.v3 ? 64 : 8)) return Refuse(kDropLength);
    return !out ? Admits(record) : record.v3 ? ConvertVer3Record(record, out) : ConvertVer2Record(record, out);
}

namespace {

// What picks a record's slot: its kind bits and its channel.
std::uint32_t SlotKey(const SourceRecord& record) { return (record.id >> 29) << 8 | record.channel; }

}  // namespace

inline CChannelBuffer* CExport::SetCurBuffer(const SourceRecord& record) {
    const int slot = readySlots_[SlotKey(record)];
    if (slot < 0) return FindCurBuffer(record);
    current_ = &channels_[slot];
    currentHandle_ = handles_[slot];
    return current_;
}

CChannelBuffer* CExport::FindCurBuffer(const SourceRecord& record) {
    const int kind = record.Kind();
    int slot = 10;
    if (kind == kKindCan) slot = params_.channelMerge ? 0 : record.channel;
    else if (kind == kKindDigitalInput) slot = params_.channelMerge ? 8 : 8 + record.channel % 2;
    if (slot >= kFrameXportSlots) {
        FX_TRACE("CExport::SetCurBuffer", "Invalid Chnl:%d Type:%d\n", slot, kind);
        account_.Drop(kDropNoSlot);
        return nullptr;
    }
    CChannelBuffer& channel = channels_[slot];
    if (channel.Kind() != kind) {
        FX_TRACE("CExport::SetCurBuffer", "ChnlBuf:%d Type:%d Set RawChnl:%d, Type:%d\n", slot, channel.Kind(),
                 record.channel, kind);
        account_.Drop(kDropNoSlot);
        return nullptr;
    }
    if (!used_[slot]) {
        if (handles_[slot] < 0 && handleMaker_) handles_[slot] = handleMaker_();
        CreateChannelBuffer(slot, kind, params_);
        used_[slot] = true;
    }
    if (!channel.HasBuffer()) {
        account_.Drop(kDropNoRenderer);
        return nullptr;
    }
    current_ = &channel;
    currentHandle_ = handles_[slot];
    readySlots_[SlotKey(record)] = static_cast<std::int8_t>(slot);
    return current_;
}

void CExport::Report(std::uint32_t i, std::uint32_t n) {
    // Every progressStep_-th record of the chunk, counted without a division.
    if (i < nextReport_) return;
    while (nextReport_ <= i) nextReport_ += progressStep_;
    if (progress_ && i % progressStep_ == 0) progress_->OnProgress(static_cast<double>(i) / n);
}

void CExport::BeginChunk(std::uint32_t n) {
    progressStep_ = n / 10 > 0 ? n / 10 : 1;
    nextReport_ = 0;
    for (CChannelBuffer& channel : channels_) channel.SetBaseTime(TimeOrigin());
}

bool CExport::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t* processed) {
    *processed = 0;
    if (!initialised_ || !data || length < sourceRecordSize_) return false;
    const std::uint32_t n = length / sourceRecordSize_;
    BeginChunk(n);
    bool ok;
    if (params_.extractAroundTrigger == 1) {
        ok = TriggerPass(data, n, processed);
    } else {
        ok = PlainPass(data, 0, n, n, processed);
    }
    ReleaseSources(false);  // the chunk is the caller's again
    return ok;
}

void CExport::ReleaseSources(bool older) {
    if (!admitsSources_) return;
    for (CChannelBuffer& channel : channels_)
        if (channel.HasBuffer()) channel.Buffer()->ReleaseSources(older);
}

void CExport::StartPieces() { pieces_ = Pieces{}; }

void CExport::WritePiece(const std::uint8_t* data, std::uint32_t length, std::uint32_t expected, bool kept) {
    if (!pieces_.started) {
        pieces_.started = true;
        // What Write would refuse, or what the manager would not hand over.
        if (!initialised_ || !data) pieces_.failed = true;
        else if (expected < sourceRecordSize_) pieces_.ended = true;
        if (pieces_.failed || pieces_.ended) return;
        pieces_.count = expected / sourceRecordSize_;
        BeginChunk(pieces_.count);
    }
    if (pieces_.failed || pieces_.ended || !data) return;
    std::uint32_t count = length / sourceRecordSize_;
    if (count > pieces_.count - pieces_.next) count = pieces_.count - pieces_.next;
    // Pieces that stay until ReleaseSources need not be rendered before the next ones come.
    if (admitsSources_ && !kept)
        for (CChannelBuffer& channel : channels_)
            if (channel.HasBuffer()) channel.Buffer()->BeginSources();
    if (!PlainPass(data, pieces_.next, count, pieces_.count, &pieces_.processed)) {
        // (A Stop, or an output that failed: no later piece lets these go,
        // and the reader goes on filling its pieces, so every piece's bytes
        // are let go before this returns.)
        pieces_.failed = true;
        ReleaseSources(false);
    } else if (!kept) {
        // The piece before the last is the reader's again; this one two pieces later.
        ReleaseSources(true);
    }
    pieces_.next += count;
}

[[gnu::always_inline]] inline bool CExport::Place(CChannelBuffer* channel, const OutputRecord* out, const SourceRecord& record,
                    std::uint32_t* processed) {
    IBuffer* buffer = channel->Buffer();
    if (channel->IsFull() || channel->collected >= channel->limit || channel->rotate) {
        if (!NextFile()) return false;
    }
    bool added;
    if (out) {
        added = channel->Append(out->Data(), out->Size());
    } else if (channel->TakesSources()) {
        added = channel->AppendSource(record.bytes, record.v3, frameBuilds_[record.v3 ? 1 : 0], Basis(), recordSize_);
    } else {
        // The admitted record converted now, for a renderer of converted records.
        OutputRecord converted;
        if (buildsInRoom_) room_ = channel->Room(recordSize_);
        added = (record.v3 ? ConvertVer3Record(record, &converted) : ConvertVer2Record(record, &converted)) &&
                channel->Append(converted.Data(), converted.Size());
        room_ = nullptr;
    }
    if (!added) {
        // A renderer that shows only what was chosen of the frames (MAT's
        // signals) leaves the others out by that choice; any other refusal
        // is what the account's balance names.
        if (buffer->SelectsFrames()) ++account_.unchosen;
    } else {
        ++account_.placed;
        NoteHeld(channel->Slot());
        if (run_ && stopped_.load(std::memory_order_relaxed)) run_->CountPlacedAfterStop();
        if (params_.matStep != 0) {
            // UTC, as the samples the grid takes are stamped, for either version.
            const std::uint64_t recordMicros = UtcMicros(record, WordBase());
            // Times that go back stay inside the grid: it spans the earliest and the latest.
            if (buffer->GetCount() == 1) {
                gridStart_ = gridEnd_ = recordMicros;
            } else {
                gridStart_ = std::min(gridStart_, recordMicros);
                gridEnd_ = std::max(gridEnd_, recordMicros);
            }
        }
        *processed += sourceRecordSize_;
    }
    return true;
}

bool CExport::PlainPass(const std::uint8_t* data, std::uint32_t first, std::uint32_t count, std::uint32_t n,
                        std::uint32_t* processed) {
    const bool build = !admitsSources_;  // else the records are admitted, and built where they are placed
    // (The record's size and version are the source's, the same for the whole pass.)
    const std::size_t size = sourceRecordSize_;
    const bool v3 = dataType_ == 1;
    const std::uint32_t last = first + count;
    const std::uint8_t* at = data;
    OutputRecord out;
    for (std::uint32_t i = first; i < last; ++i, at += size) {
        if (stopped_.load(std::memory_order_relaxed)) {
            Finish();
            return false;
        }
        // The records were just inflated on other threads: fetched ahead, they
        // are at hand when their turn comes.
        if (i + kFetchAhead < last) {
            const std::uint8_t* ahead = at + kFetchAhead * size;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + size - 1);  // a record's data may reach into the next line
        }
        const SourceRecord record = v3 ? DecodeV3Record(at) : DecodeV2Record(at);
        ReadClock(record);
        Count(record);
        if (timeFilter_ && !InTimeFilter(RecordMillis(record))) {
            ++account_.outside;
            continue;
        }
        // A refused record ends nothing, whatever the failure policy: a
        // frame the format has no record for is its limit, and damage of the
        // source (a length no frame has) ends the run only after its file.
        if (!AcceptRecord(record, i)) {
            CountRefusal();
            continue;
        }
        if (!TakeOrigin(record)) return false;
        if (!Convert(record, build ? &out : nullptr)) {
            CountRefusal();
            continue;
        }
        CChannelBuffer* channel = SetCurBuffer(record);
        if (!channel) continue;
        if (!Place(channel, build ? &out : nullptr, record, processed)) return false;
        Report(i, n);
    }
    return true;
}

bool CExport::TriggerPass(const std::uint8_t* data, std::uint32_t n, std::uint32_t* processed) {
    std::vector<std::int64_t> triggers;
    // The chunk's clock read twice alike: for its trigger points, then for its records.
    const std::int64_t clockTicks = clockTicks_, wrapMicros = wrapMicros_;
    for (std::uint32_t i = 0; i < n; ++i) {
        const SourceRecord record = Decode(data, i);
        ReadClock(record);
        if (record.IsTriggerPoint()) triggers.push_back(RecordMillis(record));
    }
    clockTicks_ = clockTicks;
    wrapMicros_ = wrapMicros;
    doubt_ = {};
    if (triggers.empty()) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const SourceRecord record = Decode(data, i);
            ReadClock(record);
            Count(record);
        }
        account_.outside += n;
        return true;
    }
    // The windows in time order, those that meet joined: a frame is kept in
    // any of them, also one a clock set back brought into a window the
    // frames before it had passed.
    const std::int64_t window = static_cast<std::int64_t>(params_.extractMinutes) * 60000;
    std::sort(triggers.begin(), triggers.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> windows;
    for (const std::int64_t t : triggers) {
        const std::int64_t from = t <= window ? 0 : t - window, to = t + window;
        if (!windows.empty() && from <= windows.back().second)
            windows.back().second = std::max(windows.back().second, to);
        else
            windows.emplace_back(from, to);
    }
    auto inWindow = [&](std::int64_t ms) {
        const auto after = std::upper_bound(windows.begin(), windows.end(), ms,
                                            [](std::int64_t t, const std::pair<std::int64_t, std::int64_t>& w) { return t < w.first; });
        return after != windows.begin() && ms <= std::prev(after)->second;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        if (stopped_.load(std::memory_order_relaxed)) {
            Finish();
            return false;
        }
        const SourceRecord record = Decode(data, i);
        ReadClock(record);
        Count(record);
        // Outside the windows (or the time range) before anything else: such
        // a frame was not chosen, whatever else would have kept it out.
        const std::int64_t ms = RecordMillis(record);
        if (!InTimeFilter(ms) || !inWindow(ms)) {
            ++account_.outside;
            continue;
        }
        // As in the plain pass: a record the format does not take at all (a
        // version-2 digital input in BLF, which keeps no mark of its kind)
        // ends no chunk.
        if (!AcceptRecord(record, i)) {
            CountRefusal();
            continue;
        }
        if (!TakeOrigin(record)) return false;
        OutputRecord out;
        const bool build = !admitsSources_;
        if (!Convert(record, build ? &out : nullptr)) {
            CountRefusal();
            continue;
        }
        CChannelBuffer* channel = SetCurBuffer(record);
        if (!channel) continue;
        if (!Place(channel, build ? &out : nullptr, record, processed)) return false;
        Report(i, n);
    }
    return true;
}

bool CExport::WriteHeld(CChannelBuffer& channel, int handle, bool mayWriteBehind) {
    IBuffer* buffer = channel.Buffer();
    if (!mayWriteBehind || !outputLanes_ || !buffer->KeepsTextUntilNextRender()) {
        // Written here (after the writes behind), as it is rendered.
        struct Here final : ITextSink {
            CExport& exporter;
            int handle;
            bool begun = false;
            bool failed = false;
            Here(CExport& e, int h) : exporter(e), handle(h) {}
            bool Take(const TextSlices& text) override {
                std::uint64_t length = 0;
                for (const DTU_Slice& s : text) length += s.length;
                if (length == 0) return true;
                if (!begun) {
                    begun = true;
                    if (!exporter.DrainWrites(handle) || !exporter.AnnounceWrite(handle, length)) return !(failed = true);
                }
                int error = 0;
                if (exporter.writer_->WriteGather(handle, text, &error) == length) return true;
                failed = true;
                return exporter.MarkCut(handle, error);
            }
        } here(*this, handle);
        return buffer->RenderThrough(here) && !here.failed;
    }
    const TextSlices& slices = buffer->RenderSlices();
    // Every Render is answered (TextWritten): here, or by the write behind.
    const std::uint64_t tag = buffer->RenderTag();
    if (buffer->GetTextLength() == 0) {
        buffer->TextWritten(tag);
        return true;
    }
    return WriteBehind(handle, slices, *buffer, tag);
}

bool CExport::WriteRendered(CChannelBuffer& channel, int handle) {
    const bool ok = WriteHeld(channel, handle, true);
    channel.Buffer()->Reset();
    return ok;
}

bool CExport::CloseHandle(int handle) {
    const int slot = SlotOfHandle(handle);
    // What the slot took since its file began is the file's.
    const int held = slot >= 0 && handles_[slot] == handle ? SettleHeld(slot) : -1;
    bool ok = true;
    bool before = false;  // BeforeClose done
    if (closesBehind_ && slot >= 0 && handles_[slot] == handle && channels_[slot].HasBuffer() &&
        channels_[slot].Buffer()->KeepsTextUntilWritten() && outputLanes_ && outputLanes_->Busy(handle) &&
        WritesSound(handle)) {
        // Closed behind its writes: the next file of the slot need not wait for them.
        const int fresh = DTU_Create(DTU_KIND_PLAIN);
        if (fresh >= 0) {
            before = true;
            ok = BeforeClose(handle);  // what it writes goes behind too
            // Unless a write of it failed meanwhile and what it wrote last
            // found out: that failure is the slot's now, and the close behind
            // would hear of none. The cut file goes here instead.
            if (cutError_[slot] == 0) {
                NoteBehind(handle);
                outputLanes_->SubmitClose(*writer_, handle);
                channels_[slot].Buffer()->OutputClosed();
                retired_.push_back({handle, slot, held});
                handles_[slot] = fresh;
                if (currentHandle_ == handle) currentHandle_ = fresh;
                return ok;
            }
            DTU_Release(fresh);
        }
    }
    ok = DrainWrites(handle) && ok;
    if (!before) ok = BeforeClose(handle) && ok;
    errno = 0;
    if (!DTU_Close(handle)) ok = MarkCut(handle, errno);
    if (const int slot = SlotOfHandle(handle); slot >= 0 && channels_[slot].HasBuffer())
        channels_[slot].Buffer()->OutputClosed();
    DiscardIfCut(handle);
    TellIfPartKept(held);
    return ok;
}

bool CExport::NextFile() {
    if (!current_) return false;
    if (!retired_.empty() && !Reap(false)) return false;
    const int handle = handles_[current_->Slot()];
    if (handle < 0) return SetFailure(EBADF);
    // The slot's batches written behind are done before its file is opened or
    // closed, and before its text is rendered again unless that text stays
    // until it is written. A failed one ends the batches here.
    if (!current_->Buffer()->KeepsTextUntilWritten() || !DTU_IsFileOpened(handle) ? !DrainWrites(handle)
                                                                                   : !WritesSound(handle))
        return false;
    currentHandle_ = handle;
    if (params_.matStep != 0) DTU_SetCustomTime(handle, static_cast<std::int32_t>(params_.matStep), gridStart_, gridEnd_);
    if (!DTU_IsFileOpened(handle) && !OpenCurrentFile()) return false;
    if (!WriteRendered(*current_, handle)) return false;
    if (current_->collected < current_->limit && !current_->rotate) return true;
    IBuffer* buffer = current_->Buffer();
    const char* tail = buffer->RenderTail();
    const std::uint32_t tailLength = buffer->GetTailLength();
    if (tailLength != 0 && !WriteFileEx(handle, tail, tailLength)) return false;
    buffer->ResetTail();
    ++current_->sequence;
    current_->collected = 0;
    // A gridded MAT file stays open and grows over rotations.
    const bool closed = params_.matStep == 0 ? CloseHandle(handle) : DrainWrites(handle) && BeforeClose(handle);
    current_->rotate = false;
    return closed;
}

bool CExport::SettleSlot(int slot) {
    CChannelBuffer& channel = channels_[slot];
    current_ = &channel;
    const int handle = currentHandle_ = handles_[slot];
    if (handle < 0) return true;
    return channel.Buffer()->KeepsTextUntilWritten() ? WritesSound(handle) : DrainWrites(handle);
}

bool CExport::Flush(bool close) {
    bool all = retired_.empty() || Reap(false);
    // Every slot's text goes first, the slots' files written side by side;
    // then, once it is written, each file's tail. A slot whose output failed
    // takes no more bytes; the others are written all the same, so that none
    // is closed without what it holds.
    std::array<bool, kFrameXportSlots> ok{};
    for (int slot = 0; slot < kFrameXportSlots; ++slot) {
        if (!used_[slot] || !channels_[slot].HasBuffer()) continue;
        // What was written behind is done before text that does not wait for
        // it is rendered; a failure shows either way.
        all = SettleSlot(slot) && all;
        CChannelBuffer& channel = channels_[slot];
        const int handle = handles_[slot];
        IBuffer* buffer = channel.Buffer();
        ok[slot] = !SlotFailed(handle);
        if (!ok[slot] || buffer->IsEmpty()) continue;
        if (handle < 0) {
            ok[slot] = SetFailure(EBADF);
            continue;
        }
        if (params_.matStep != 0)
            DTU_SetCustomTime(handle, static_cast<std::int32_t>(params_.matStep), gridStart_, gridEnd_);
        // Opened before rendering: a new file may restart the renderer's numbering.
        if (!DTU_IsFileOpened(handle)) ok[slot] = OpenCurrentFile();
        // A file closed right after waits for its writes anyway: written
        // here, the text costs no hand-over to a writer and back.
        if (ok[slot]) ok[slot] = WriteHeld(channel, handle, !close || closesBehind_);
    }
    for (int slot = 0; slot < kFrameXportSlots; ++slot) {
        if (!used_[slot] || !channels_[slot].HasBuffer()) continue;
        // The tail goes after the text: behind it when the text waits to be
        // written and stays until then, else once it is written.
        all = SettleSlot(slot) && all;
        CChannelBuffer& channel = channels_[slot];
        const int handle = handles_[slot];
        IBuffer* buffer = channel.Buffer();
        if (ok[slot] && SlotFailed(handle)) ok[slot] = false;
        if (ok[slot] && handle >= 0 && DTU_IsFileOpened(handle)) {
            const char* tail = buffer->RenderTail();
            const std::uint32_t tailLength = buffer->GetTailLength();
            if (tailLength != 0) ok[slot] = WriteFileEx(handle, tail, tailLength);
        }
        buffer->Reset();
        buffer->ResetTail();
        ++channel.sequence;
        channel.collected = 0;
        channel.rotate = false;
        all = ok[slot] && all;
    }
    if (close) {
        for (int handle : handles_)
            if (handle >= 0 && DTU_IsFileOpened(handle)) all = CloseHandle(handle) && all;
    }
    return all;
}

bool CExport::Finish() {
    // Stopped in the middle of a run: what was converted up to the Stop goes
    // out all the same, and each file it leaves short of what the run would
    // have put in it is named: it looks whole to any reader.
    const bool stoppedInRun = initialised_ && stopped_.load();
    std::array<bool, kFrameXportSlots> cut{};
    bool ok = true;
    if (stoppedInRun) {
        for (int slot = 0; slot < kFrameXportSlots; ++slot) {
            CChannelBuffer& channel = channels_[slot];
            const int handle = handles_[slot];
            cut[slot] = used_[slot] && channel.HasBuffer() && handle >= 0 &&
                        (channel.limit == CChannelBuffer::kNoLimit || channel.collected < channel.limit) &&
                        (DTU_IsFileOpened(handle) || !channel.Buffer()->IsEmpty());
        }
        ok = Flush(false);
    }
    initialised_ = false;
    stopped_.store(true);
    ok = DrainWrites() && ok;
    for (int slot = 0; slot < kFrameXportSlots; ++slot) {
        if (!used_[slot] || !channels_[slot].HasBuffer()) continue;
        IBuffer* buffer = channels_[slot].Buffer();
        const int handle = handles_[slot];
        if (handle >= 0 && DTU_IsFileOpened(handle) && !SlotFailed(handle)) {
            current_ = &channels_[slot];
            currentHandle_ = handle;
            ok = WriteRendered(channels_[slot], handle) && ok;
            const char* tail = buffer->RenderTail();
            const std::uint32_t tailLength = buffer->GetTailLength();
            if (tailLength != 0) ok = WriteFileEx(handle, tail, tailLength) && ok;
        }
        buffer->Reset();
        buffer->ResetTail();
    }
    ok = DrainWrites() && ok;
    for (int slot = 0; slot < kFrameXportSlots; ++slot) {
        const int handle = handles_[slot];
        if (handle < 0 || !DTU_IsFileOpened(handle)) continue;
        const char* path = cut[slot] ? DTU_GetFilePath(handle) : nullptr;
        const std::wstring cutFile = path ? plat::PathFromNative(path) : std::wstring();
        ok = CloseHandle(handle) && ok;
        std::error_code ec;
        if (!cutFile.empty() && std::filesystem::exists(plat::PathToNative(cutFile), ec)) {
            if (const int held = HeldOf(cutFile); held >= 0) held_[static_cast<std::size_t>(held)].end = OutputEnd::Incomplete;
            incompleteFiles_.push_back(cutFile);
            AddOutputIssue("CExport::Finish",
                           plat::WFormat(XportSettings::Instance().GetString(kMsgOutputStopped).c_str(), cutFile.c_str()));
        }
    }
    return ok;
}

void CExport::Abandon() {
    initialised_ = false;
    stopped_.store(true);
    DrainWrites();
    for (int slot = 0; slot < kFrameXportSlots; ++slot) {
        if (!channels_[slot].HasBuffer()) continue;
        channels_[slot].Buffer()->Reset();
        channels_[slot].Buffer()->ResetTail();
    }
    for (int slot = 0; slot < kFrameXportSlots; ++slot) {
        const int handle = handles_[slot];
        if (handle < 0 || !DTU_IsFileOpened(handle)) {
            // Placed, and never written to a file.
            std::vector<SourceSpan>& spans = slotSpans_[static_cast<std::size_t>(slot)];
            unwritten_.insert(unwritten_.end(), spans.begin(), spans.end());
            spans.clear();
            continue;
        }
        SettleHeld(slot);
        errno = 0;
        if (!DTU_Close(handle)) MarkCut(handle, errno);
        if (channels_[slot].HasBuffer()) channels_[slot].Buffer()->OutputClosed();
        // The file of a failed write goes as cut; any other open one lacks
        // what the run did not get to.
        if (cutError_[slot] != 0) {
            DiscardIfCut(handle);
        } else {
            RemoveOutput(handle, 0);
        }
    }
}

bool CExport::WriteFileEx(int handle, const void* data, std::uint32_t length) {
    if (outputLanes_ && outputLanes_->Busy(handle)) {
        // After the text waiting for the file, as a copy.
        if (!WritesSound(handle) || !AnnounceWrite(handle, length)) return false;
        if (length != 0) {
            NoteBehind(handle);
            outputLanes_->SubmitBytes(*writer_, handle, data, length);
        }
        return true;
    }
    if (!DrainWrites(handle)) return false;
    if (!AnnounceWrite(handle, length)) return false;
    if (length == 0) return true;
    int error = 0;
    if (writer_->Write(handle, data, length, &error) != length) return MarkCut(handle, error);
    return true;
}

bool CExport::Reap(bool wait) {
    bool ok = true;
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (!wait && outputLanes_->Busy(it->handle)) {
            ++it;
            continue;
        }
        const int error = outputLanes_->Drain(it->handle);
        if (error != 0) {
            // Its file lacks bytes: it goes, and the slot takes no more.
            SetFailure(error);
            if (slotError_[it->slot] == 0) slotError_[it->slot] = lastError_;
            RemoveOutput(it->handle, lastError_);
            ok = false;
        } else {
            TellIfPartKept(it->held);
        }
        const int handle = it->handle;
        it = retired_.erase(it);
        ReleaseHandle(handle);
    }
    return ok;
}

bool CExport::AnnounceWrite(int handle, std::uint64_t length) {
    if (SlotFailed(handle)) return false;  // nothing more goes to an output once a write to it failed
    if (!DTU_IsFileOpened(handle)) return SetFailure(EBADF);
    if (length == 0) return true;
    // Once an output file: a line a batch would bury the lines that matter.
    const int slot = SlotOfHandle(handle);
    if (slot >= 0) {
        if (announced_[slot]) return true;
        announced_[slot] = true;
    }
    const char* path = DTU_GetFilePath(handle);
    std::wstring message = XportSettings::Instance().GetString(kMsgWriting) + plat::PathFromNative(path ? path : "");
    XportNotifier::Instance().Notify(message);
    FX_TRACE("CExport::WriteFileEx", "%s\n", plat::WideToUtf8(message).c_str());
    return true;
}

bool CExport::WriteBehind(int handle, const TextSlices& slices, IBuffer& owner, std::uint64_t tag) {
    std::uint64_t length = 0;
    for (const DTU_Slice& s : slices) length += s.length;
    const bool announced = AnnounceWrite(handle, length);
    if (!announced || length == 0) {
        owner.TextWritten(tag);
        return announced;
    }
    // A few batches wait for the file at most: their text holds memory.
    NoteBehind(handle);
    outputLanes_->Submit(*writer_, handle, slices, &owner, tag, kWritesQueued);
    return true;
}

bool CExport::WritesSound(int handle) {
    if (!outputLanes_ || !outputLanes_->Failed(handle)) return true;
    return DrainWrites(handle);
}

std::wstring CExport::SlotFolder(const std::wstring& folder) {
    if (folder.empty() || !current_) {
        SetFailure(ENOENT);
        return std::wstring();
    }
    const int slot = current_->Slot();
    const std::wstring dir = folder + L"/" + current_->FolderName() + L"/";
    if (!folderMade_[slot]) {
        std::error_code ec;
        const bool made = std::filesystem::create_directories(plat::PathToNative(dir), ec);
        if (ec) {
            CannotCreate(dir.substr(0, dir.size() - 1), ec.value(), true);
            return std::wstring();
        }
        folderMade_[slot] = true;
        usedFolders_.push_back(dir);
        if (made) madeFolders_.push_back(dir);
    }
    return dir;
}

void CExport::InstallBuffer(int slot, int kind, const FrameXportParams& params, std::unique_ptr<IBuffer> buffer) {
    if (!buffer) return;
    buffer->SetTrigger(params.triggerMode, params.triggerId, params.triggerText);
    buffer->SetRelativeTime(params.relativeTime != 0);
    buffer->ShareMemory(memoryShare_);
    plat::WorkerPool* pool = callersThreadOnly_ ? callersPool_.get() : run_ ? &run_->Pool() : nullptr;
    buffer->SetRenderPool(pool);
    // The pool renders while records are placed; the placing thread helps it when it waits.
    if (run_ && run_->RendersAhead() && buffer->RendersAhead()) buffer->SetAheadPool(pool);
    if (run_) buffer->UseRunMemory(&run_->Memory());
    if (!run_ || run_->FirstSetUp(slot, kind))
        FX_TRACE("CChannelBuffer::SetBuffer", "Chnl:%d frmtype:%d pBuffer:%p\n", slot, kind,
                 static_cast<void*>(buffer.get()));
    channels_[slot].SetBuffer(slot, kind, std::move(buffer));
}

bool CExport::OpenChannelFile(const std::wstring& folder, const std::wstring& extension) {
    const std::wstring dir = SlotFolder(folder);
    if (dir.empty()) return false;
    return OpenSlotFile(dir + OutputName() + extension);
}

bool CExport::OpenSlotFile(const std::wstring& path) {
    if (!current_) return SetFailure(ENOENT);
    const int handle = handles_[current_->Slot()];
    if (handle < 0) return SetFailure(EBADF);
    if (SlotFailed(handle)) return false;  // the file a write failed on is never begun again
    const std::string native = plat::PathToNative(path);
    DTU_Close(handle);
    std::error_code ec;
    const bool there = std::filesystem::exists(plat::PathToNative(path), ec);
    errno = 0;
    DTU_OpenParams open{native.c_str(), DTU_MODE_WRITE};
    if (!DTU_Open(handle, &open)) {
        const int error = errno;
        // A file begun and not made (a full disk took its header) is no
        // output; one that was there before is not the run's to remove.
        if (!there && std::filesystem::is_regular_file(plat::PathToNative(path), ec))
            std::filesystem::remove(plat::PathToNative(path), ec);
        return CannotCreate(path, error);
    }
    madeFiles_.push_back(path);
    held_.emplace_back();
    slotOutput_[static_cast<std::size_t>(current_->Slot())] = static_cast<int>(held_.size() - 1);
    announced_[current_->Slot()] = false;
    return InsertHeader(handle);
}

bool CExport::CannotCreate(const std::wstring& path, int error, bool folder) {
    SetFailure(error);
    const XportSettings& texts = XportSettings::Instance();
    const std::wstring text = texts.GetString(folder ? kMsgFolderNotCreated : kMsgOutputNotCreated);
    AddOutputIssue("CExport::OpenOutputFile",
                   plat::WFormat(text.c_str(), path.c_str(), texts.ErrorText(lastError_).c_str()));
    return false;
}

bool CExport::TemplateMissing(const std::wstring& path, int error) {
    SetFailure(error);
    const std::wstring text = XportSettings::Instance().GetString(kMsgTemplateMissing);
    AddOutputIssue("CExport::OpenOutputFile", plat::WFormat(text.c_str(), path.c_str()));
    return false;
}

void CExport::AddOutputIssue(const char* function, const std::wstring& message) {
    outputIssues_.push_back(message);
    XportNotifier::Instance().Notify(message);
    FX_TRACE_ISSUE(function, message);
}

std::wstring CExport::OutputName() {
    std::wstring name;
    const std::uint32_t sequence = current_ ? current_->sequence : 0;
    if (params_.splitMode == 2) {
        name = outputName_.empty() ? sourceName_ : outputName_;
        if (partNumber_ > 1) name += L"_" + std::to_wstring(partNumber_);
    } else if (params_.nameMode == 0) {
        name = params_.fileName + params_.folderName + std::to_wstring(sequence);
    } else if (params_.nameMode == 1) {
        name = params_.fileName + std::to_wstring(sequence);
    } else {
        name = params_.fileName;
        if (current_ && current_->HasBuffer()) {
            std::uint64_t offset = 0;
            GetFirstRecordOffset(&offset, 0);
            const std::uint64_t micros = offset + current_->Buffer()->FirstRecordBaseTime();
            SYSTEMTIME st;
            if (plat::SecondsToLocal(static_cast<std::int64_t>(micros / 1000000) - kUtc8Seconds, &st))
                name += plat::WFormat(L"%04d-%02d-%02d_%02d-%02d-%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                                      st.wMinute, st.wSecond);
        }
    }
    if (current_) name = plat::WFormat(L"CH%d_", current_->ChannelNumber()) + name;
    if (params_.splitMode != 2 && params_.nameMode == 2 && current_) {
        // Outputs whose first records lie in one second would take one name,
        // the later replacing the earlier: those after the first are numbered.
        const std::wstring own = name;
        for (int n = 2; !datedNames_.insert(current_->FolderName() + L"/" + name).second; ++n)
            name = own + L"_" + std::to_wstring(n);
    }
    return name;
}

}  // namespace framexport
