#include "recfiles/framexport/TextExport.h"

#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/framexport/RunMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>


namespace framexport {
namespace {

// Longest line any text renderer writes, with room to spare.
constexpr std::size_t kMaxLine = 1000;
// Lines ahead of the one rendered whose sources are asked for.
constexpr std::uint32_t kSourcesAhead = 8;

}  // namespace

bool ReadFrameDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    if (size < sizeof(ExportFrame)) return false;
    ExportFrame frame;
    std::memcpy(&frame, record, sizeof(frame));
    out->word = frame.id;
    out->time = frame.offset;  // all 64 bits: 32 would wrap after 71.6 minutes
    out->base = frame.base;
    return true;
}

void FillFromVer3(const SourceRecord& record, ExportFrame& frame) {
    std::uint16_t flags = record.channel & kFrmChannelMask;
    if (record.flags & kV3Extended) flags |= kFrmExtended;
    if (record.flags & kV3Error) flags |= kFrmError;
    if (record.flags & kV3Remote) flags |= kFrmRemote;
    if (record.flags & kV3Fd) flags |= kFrmFd;
    if (record.flags & kV3Brs) flags |= kFrmBrs;
    if (record.flags & kV3Esi) flags |= kFrmEsi;
    frame.flags = flags;
    frame.errorCode = 0;
    frame.id = record.id;
    frame.length = record.length;
    std::memcpy(frame.data, record.data, 64);
}

void FillFromVer2(const SourceRecord& record, ExportFrame& frame) {
    std::uint16_t flags = record.channel & kFrmChannelMask;
    if (record.flags & kV2Extended) flags |= kFrmExtended;
    if (record.flags & kV2Error) flags |= kFrmError;
    if (record.flags & kV2Remote) flags |= kFrmRemote;
    frame.flags = flags;
    frame.errorCode = 0;
    frame.id = record.id;
    frame.length = record.length;
    std::memcpy(frame.data, record.data, 8);
    std::memset(frame.data + 8, 0, sizeof(frame.data) - 8);
}

// ---- CTxtBuffer ------------------------------------------------------------

CTxtBuffer::CTxtBuffer() { CTxtBuffer::SetCapacity(kDefaultCapacity); }

CTxtBuffer::~CTxtBuffer() {
    SettlePieces();
    LetEntriesGo();
    LetStoreGo();
}

void CTxtBuffer::SetCapacity(std::uint32_t records) {
    capacity_ = records;
    if (count_ > records) count_ = records;
    if (store_.size() > records) {
        ahead_.Await(ahead_.Posted());
        store_.Resize(records, count_);
    }
}

void CTxtBuffer::ShareMemory(std::uint32_t parts) {
    if (parts < 2) return;
    // Whole pieces still: a batch smaller than a piece would render on the placing thread.
    SetCapacity(std::max(kPiece, Capacity() / parts));
    ahead_.SetMostLent(kMostTextLent / parts);
}

void CTxtBuffer::SetAheadPool(plat::WorkerPool* pool) {
    // Only between batches; a renderer of no text of its own keeps no text either.
    if (count_ != 0 || !RendersText()) return;
    SettlePieces();
    ahead_.SetPool(pool);
}

void CTxtBuffer::UseRunMemory(RunMemory* memory) {
    if (!Ahead()) return;
    runMemory_ = memory;
    // A batch's text: its lines at twice the room most take, and the last
    // block of each piece, filled in part.
    const std::uint64_t records = Capacity();
    const std::uint64_t pieces = (records + kPiece - 1) / kPiece;
    ahead_.UseMemory(memory, records * kTextPerRecord * 2 + pieces * RunMemory::kBlockBytes);
}

bool CTxtBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (count_ >= capacity_) return false;
    const std::size_t bytes = std::min<std::size_t>(length, sizeof(ExportFrame));
    if (count_ == store_.size()) {
        ahead_.Await(ahead_.Posted());  // the pieces read the store: it moves only when they are done
        GrowStore();
    }
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    ExportFrame* slot = &store_[count_];
    if (Ahead()) {
        if (count_ == 0) std::memcpy(&first_, record, bytes);
        OpenPiece(false, false, nullptr, FrameBasis{});
    }
    ++count_;
    // Past the caches when other threads render: they read the store, and
    // taking its lines back from them for every record costs more than the copy.
    if (renderPool_ && renderPool_->Size() > 1 && length >= sizeof(ExportFrame)) StreamCopy(slot, record, sizeof(ExportFrame));
    else std::memcpy(slot, record, bytes);
    if (Ahead() && count_ - open_ == kPiece) PostOpen();
    return true;
}

bool CTxtBuffer::AddSource(const std::uint8_t* source, bool v3, FrameBuild build, const FrameBasis& basis) {
    if (count_ >= capacity_) return false;
    if (!Ahead()) {
        const SourceRecord record = v3 ? DecodeV3Record(source) : DecodeV2Record(source);
        ExportFrame frame;
        build(record, basis, frame);
        return AddRecord(&frame, sizeof(frame));
    }
    if (count_ == entries_.size()) {
        ahead_.Await(ahead_.Posted());  // the pieces read the entries: they move only when those are done
        GrowEntries();
    }
    if (count_ == 0) {
        firstRecordBaseTime_ = baseTime_;
        const SourceRecord record = v3 ? DecodeV3Record(source) : DecodeV2Record(source);
        build(record, basis, first_);
    }
    OpenPiece(true, v3, build, basis);
    entries_[count_++] = source;
    if (count_ - open_ == kPiece) PostOpen();
    return true;
}

void CTxtBuffer::GrowEntries() {
    if (!runMemory_) {
        // Grown as the store grows, not to the batch's capacity at once: a
        // short recording's renderer keeps the room of its records only.
        entries_.Resize(std::min<std::size_t>(capacity_, std::max<std::size_t>(kFirstRoom, 2 * entries_.size())), count_);
        return;
    }
    // The run's table for a whole batch, mapped: a short recording's
    // entries take the pages they fill only, and the table serves the next
    // file's renderer instead of coming from (and going back to) the
    // allocator's arena of the thread that places this file.
    plat::RawArea<const std::uint8_t*> table = runMemory_->BorrowTable<const std::uint8_t*>(capacity_);
    if (count_ != 0) std::memcpy(table.data(), entries_.data(), count_ * sizeof(*table.data()));
    LetEntriesGo();
    entries_ = std::move(table);
}

void CTxtBuffer::LetEntriesGo() {
    if (runMemory_) runMemory_->GiveBackTable(std::move(entries_));
    entries_ = plat::RawArea<const std::uint8_t*>();
}

void CTxtBuffer::GrowStore() {
    if (!runMemory_) {
        store_.Resize(std::min<std::size_t>(capacity_, std::max<std::size_t>(kFirstRoom, 2 * store_.size())), count_);
        return;
    }
    // As the table of sources: the run's, for a whole batch, kept for the
    // next file's renderer. Grown afresh for every file, a card's renderers
    // took their store's pages from the system again and again.
    plat::RawArea<ExportFrame> table = runMemory_->BorrowTable<ExportFrame>(capacity_);
    if (count_ != 0) std::memcpy(static_cast<void*>(table.data()), store_.data(), count_ * sizeof(ExportFrame));
    LetStoreGo();
    store_ = std::move(table);
}

void CTxtBuffer::LetStoreGo() {
    if (runMemory_ && store_.size() != 0) runMemory_->GiveBackTable(std::move(store_));
    store_ = plat::RawArea<ExportFrame>();
}

void CTxtBuffer::BeginSources() {
    if (!Ahead()) return;
    if (count_ > open_ && openSources_) PostOpen();
    olderStill_ = older_;
    older_ = ahead_.Posted();
}

void CTxtBuffer::ReleaseSources(bool older) {
    if (!Ahead()) return;
    if (!older && count_ > open_ && openSources_) PostOpen();
    ahead_.Await(older ? olderStill_ : ahead_.Posted());
}

bool CTxtBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const {
    const std::uint64_t records = (static_cast<std::uint64_t>(length) + sizeof(ExportFrame) - 1) / sizeof(ExportFrame);
    if (count_ < index + records) return false;
    if (Ahead()) {
        // Rendering ahead, only the first record is kept as a frame.
        if (index != 0 || length > sizeof(ExportFrame)) return false;
        std::memcpy(out, &first_, length);
        return true;
    }
    std::memcpy(out, &store_[index], length);
    return true;
}

bool CTxtBuffer::GetRecord(std::uint32_t index, void* out, std::uint32_t length) {
    if (index >= count_) return false;
    const std::size_t bytes = std::min<std::size_t>(length, sizeof(ExportFrame));
    if (Ahead()) {
        if (index != 0) return false;
        std::memcpy(out, &first_, bytes);
        return true;
    }
    std::memcpy(out, &store_[index], bytes);
    return true;
}

std::size_t CTxtBuffer::RenderRange(std::size_t first, std::size_t last, std::uint32_t firstNumber,
                                    plat::RawArea<char>& area) {
    std::size_t used = 0;
    // Sized from the records to render; kept for the next batch when larger.
    const std::size_t wanted = (last - first) * kTextPerRecord + kMaxLine;
    if (area.size() < wanted) area.Resize(wanted, 0);
    for (std::size_t i = first; i < last; ++i) {
        if (area.size() - used < kMaxLine)
            area.Resize(area.size() + area.size() / 2 + (last - i) * kTextPerRecord / 4 + kMaxLine, used);
        TextOut out(area.data() + used, area.size() - used);
        // A copy: a line may change its frame (trigger identifier), and the
        // store is read by other threads while rendering.
        ExportFrame frame = store_[i];
        RenderLine(frame, firstNumber + static_cast<std::uint32_t>(i), out);
        used += out.Size();
    }
    return used;
}

const char* CTxtBuffer::RenderText(TextSlices* pieces) {
    textLength_ = 0;
    if (pieces) pieces->clear();
    if (count_ == 0 || !RendersText()) return nullptr;
    if (Ahead()) {
        CollectPieces();
        if (pieces) {
            if (pieces != &slices_) *pieces = slices_;
            return pieces->empty() ? nullptr : static_cast<const char*>(pieces->front().data);
        }
        JoinSlices(slices_, text_);  // one area: the pieces joined, which are free again
        ahead_.Reclaim(ahead_.LastTag());
        return text_.data();
    }
    StreamFence();  // the streamed records are in memory before other threads read them
    const std::uint32_t number = FirstLineNumber();
    const std::size_t used =
        sliced_.Render(renderPool_, count_, kMinSlice, text_,
                       [this, number](std::size_t, std::size_t first, std::size_t last, plat::RawArea<char>& area) {
                           return RenderRange(first, last, number, area);
                       },
                       pieces);
    textLength_ = static_cast<std::uint32_t>(used);
    Rendered();
    return pieces ? (pieces->empty() ? nullptr : static_cast<const char*>(pieces->front().data)) : text_.data();
}

const char* CTxtBuffer::Render() { return RenderText(nullptr); }

const TextSlices& CTxtBuffer::RenderSlices() {
    RenderText(&slices_);
    return slices_;
}

void CTxtBuffer::Reset() {
    SettlePieces();
    count_ = 0;
}

void CTxtBuffer::TextWritten(std::uint64_t tag) {
    if (Ahead()) ahead_.Reclaim(tag);
}

void CTxtBuffer::OutputClosed() {
    if (!Ahead() || count_ != 0) return;
    ahead_.LetGo();
    // Nor the room of its sources and frames: a file done ahead of its turn keeps its renderers until told.
    LetEntriesGo();
    LetStoreGo();
}

void CTxtBuffer::OpenPiece(bool sources, bool v3, FrameBuild build, const FrameBasis& basis) {
    // A piece holds records of one kind, built one way: another cuts it.
    if (count_ > open_ && (openSources_ != sources || openV3_ != v3 || openBuild_ != build || !(openBasis_ == basis)))
        PostOpen();
    if (count_ == open_) {
        openSources_ = sources;
        openV3_ = v3;
        openBuild_ = build;
        openBasis_ = basis;
    }
}

void CTxtBuffer::DescribeOpen(LineSpec& spec, std::uint32_t firstNumber) const {
    spec.first = open_;
    spec.count = count_ - open_;
    spec.sources = openSources_;
    spec.v3 = openV3_;
    // Where its records are, so that rendering reads nothing the placing writes.
    spec.entries = openSources_ ? entries_.data() + open_ : nullptr;
    spec.frames = openSources_ ? nullptr : store_.data() + open_;
    spec.build = openBuild_;
    spec.basis = openBasis_;
    spec.number = firstNumber + spec.first;
}

void CTxtBuffer::PostOpen() {
    LineSpec& spec = ahead_.Next();
    DescribeOpen(spec, ExpectedFirstLineNumber());
    open_ = count_;
    StreamFence();  // the streamed records are in memory before the workers read them
    ahead_.Post();
}

void CTxtBuffer::FrameOf(const LineSpec& spec, std::uint32_t k, ExportFrame& frame) {
    if (!spec.sources) {
        frame = spec.frames[k];
        return;
    }
    // The sources were inflated on other threads: asked for a few lines ahead, they are here when needed.
    if (k + kSourcesAhead < spec.count) {
        const std::uint8_t* ahead = spec.entries[k + kSourcesAhead];
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 63);
    }
    const std::uint8_t* source = spec.entries[k];
    spec.build(spec.v3 ? DecodeV3Record(source) : DecodeV2Record(source), spec.basis, frame);
}

std::size_t CTxtBuffer::RenderPiece(LineSpec& spec, BlockText& text) {
    // A copy: a line may change its frame (trigger identifier). Built or
    // copied whole for each line, so it is cleared once for the piece.
    ExportFrame frame;
    char spare[kMaxLine];
    for (std::uint32_t k = 0; k < spec.count; ++k) {
        TextOut out = text.Line(kMaxLine, spare);
        FrameOf(spec, k, frame);
        RenderLine(frame, spec.number + k, out);
        text.Took(out);
    }
    return text.Bytes();
}

std::uint64_t CTxtBuffer::CollectPosted() {
    const std::uint32_t number = FirstLineNumber();
    // A piece rendered ahead under another number than the Render gives is
    // rendered again, from its frames. Sources are rendered under the number
    // they get at the Render (ExpectedFirstLineNumber tells it exactly).
    return ahead_.Collect(slices_, [number](LineSpec& spec) {
        if (spec.number == number + spec.first || spec.sources) return false;
        spec.number = number + spec.first;
        return true;
    });
}

void CTxtBuffer::CollectPieces() {
    if (count_ > open_) PostOpen();  // the last records, short of a piece
    const std::uint64_t length = CollectPosted();
    older_ = olderStill_ = 0;
    open_ = 0;
    textLength_ = static_cast<std::uint32_t>(length);
    Rendered();
}

bool CTxtBuffer::RenderThrough(ITextSink& sink) {
    if (!Ahead() || count_ == open_ || !RendersText()) return IBuffer::RenderThrough(sink);
    // The pieces posted go as they were rendered; their blocks are free once taken.
    std::uint64_t length = CollectPosted();
    bool ok = slices_.empty() || sink.Take(slices_);
    ahead_.Reclaim(ahead_.LastTag());
    // The records not posted, as a piece of them would be rendered at this Render.
    LineSpec rest;
    DescribeOpen(rest, FirstLineNumber());
    char part[kPart];
    std::size_t used = 0, all = 0;
    ExportFrame frame;
    for (std::uint32_t k = 0; ok && k < rest.count; ++k) {
        if (kPart - used < kMaxLine) {
            slices_.assign(1, DTU_Slice{part, static_cast<std::uint32_t>(used)});
            all += used;
            used = 0;
            if (!(ok = sink.Take(slices_))) break;
        }
        TextOut out(part + used, kPart - used);
        FrameOf(rest, k, frame);
        RenderLine(frame, rest.number + k, out);
        used += out.Size();
    }
    if (ok && used != 0) {
        slices_.assign(1, DTU_Slice{part, static_cast<std::uint32_t>(used)});
        ok = sink.Take(slices_);
    }
    all += used;
    slices_.clear();
    length += all;
    older_ = olderStill_ = 0;
    open_ = 0;
    textLength_ = static_cast<std::uint32_t>(length);
    Rendered();
    return ok;
}

void CTxtBuffer::SettlePieces() {
    ahead_.Settle();
    older_ = olderStill_ = 0;
    open_ = 0;
}

void CTxtBuffer::ApplyTriggerId(ExportFrame& frame) const {
    if (frame.kind == kFrmTriggerKind && triggerMode_ == 0) frame.id = triggerId_;
}

bool CTxtBuffer::PutTriggerText(const ExportFrame& frame, TextOut& out, char separator) const {
    if (frame.kind != kFrmTriggerKind || triggerMode_ == 0) return false;
    PutLine(out, [&](char* p) { return PutLineStart(p, frame, separator); });
    out.Put(triggerText_);
    out.Put("\r\n");
    return true;
}

char* CTxtBuffer::PutLineStart(char* p, const ExportFrame& frame, char separator) const {
    p = relativeTime_ ? linetext::RelativeMillis(p, frame.offset) : linetext::AbsoluteTime(p, frame.base + frame.offset);
    *p++ = separator;
    return linetext::SmallDec(p, static_cast<unsigned>(frame.Channel()), separator);
}

char* CTxtBuffer::PutLineEnd(char* p, const ExportFrame& frame, char separator) {
    p = linetext::FrameType(p, frame.flags, separator);
    p = linetext::SmallDec(p, frame.length, separator);
    // No more than a frame holds, whatever length a record claimed.
    const int count = frame.length < sizeof(frame.data) ? frame.length : static_cast<int>(sizeof(frame.data));
    if (frame.flags & kFrmRemote) *p++ = separator;
    else p = linetext::HexBytes(p, frame.data, count, separator, false);
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

void CTxtBuffer::RenderLine(ExportFrame& frame, std::uint32_t, TextOut& out) {
    PutFrameLine(frame, out, '\t', 2, [](char* p) { return p; });
}

// ---- CTextExport -----------------------------------------------------------

void CTextExport::GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) {
    CChannelBuffer* channel = CurrentChannel();
    ExportFrame frame;
    if (channel && channel->HasBuffer() && channel->Buffer()->PeekRecords(&frame, sizeof(frame), index))
        *out = frame.offset;
}

void CTextExport::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    std::unique_ptr<IBuffer> buffer = MakeRenderer(kind);
    if (!buffer) return;
    InstallBuffer(slot, kind, params, std::move(buffer));
}

bool CTextExport::Admits(const SourceRecord& record) {
    if (record.v3 && record.length > 8) wideData_ = true;
    return true;
}

bool CTextExport::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if (!Admits(record)) return false;
    FrameBuildOf(true)(record, Basis(), frm_);
    *out = OutputRecord(frm_);
    return true;
}

bool CTextExport::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if (!Admits(record)) return false;
    FrameBuildOf(false)(record, Basis(), frm_);
    *out = OutputRecord(frm_);
    return true;
}

void CTextExport::BuildTxtVer3(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame) {
    FillFromVer3(record, frame);
    frame.kind = record.flags & kV3Trigger ? kFrmTriggerKind : 0;
    frame.base = basis.origin;
    frame.offset = FrameOffset(record, basis);
}

void CTextExport::BuildTxtVer2(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame) {
    FillFromVer2(record, frame);
    frame.kind = record.flags & kV2Trigger ? kFrmTriggerKind : 0;
    // From the outputs' origin, as a version-3 frame's: relative times of
    // files of both versions are one column of one meaning.
    frame.base = basis.origin;
    frame.offset = FrameOffset(record, basis);
}

// ---- CExportForTxt ---------------------------------------------------------

std::unique_ptr<IBuffer> CExportForTxt::MakeRenderer(int kind) {
    if (kind == kKindDigitalInput)
        return std::make_unique<CDIBuffer>(std::make_unique<CTxtBuffer>(), RecordSize(), kExportTxt);
    return std::make_unique<CTxtBuffer>();
}

bool CExportForTxt::InsertHeader(int handle) {
    const bool relative = Params().relativeTime != 0;
    if (CurrentIsDigitalInput()) return WriteText(handle, relative ? "Time(ms)\tDI\r\n" : "Time\tDI\r\n");
    std::string header = relative ? "Time(ms)\tCAN\tID\tType\tDLC\t" : "Time\tCAN\tID\tType\tDLC\t";
    const int columns = DataColumns();
    for (int i = 0; i < columns; ++i) header += "Data" + std::to_string(i) + " ";
    header += "\r\n";
    return WriteText(handle, header);
}

// Relative time off: the digital-input lines show absolute times, as the frame lines do.
const ExportRow kTxtRow{kExportTxt, L".txt", kExportHandlePlain, MakeExporter<CExportForTxt>,
                        {ReadFrameDiSample, true}};

}  // namespace framexport
