#include "recfiles/framexport/TextExport.h"

#include "recfiles/framexport/DIBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>


namespace framexport {
namespace {

// Longest line any text renderer writes, with room to spare.
constexpr std::size_t kMaxLine = 1000;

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

CTxtBuffer::~CTxtBuffer() { SettlePieces(); }

void CTxtBuffer::SetCapacity(std::uint32_t records) {
    capacity_ = records;
    if (count_ > records) count_ = records;
    if (store_.size() > records) store_.Resize(records, count_);
}

void CTxtBuffer::SetRenderCrew(RenderCrew* crew) {
    // Only between batches; a renderer of no text of its own keeps no text either.
    if (count_ != 0 || !RendersText() || crew == crew_) return;
    SettlePieces();
    crew_ = crew;
    if (crew_ && ring_.size() == 0) ring_.Resize(kRing);
}

bool CTxtBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (count_ >= capacity_) return false;
    const std::size_t bytes = std::min<std::size_t>(length, sizeof(ExportFrame));
    if (Ahead()) {
        if (count_ % kPiece == 0) {
            const std::uint32_t p = count_ / kPiece;
            if (p == 0) {
                const std::uint32_t need = (capacity_ + kPiece - 1) / kPiece;
                if (pieceRoom_ < need) {
                    pieces_ = std::make_unique<Piece[]>(need);
                    pieceRoom_ = need;
                }
            }
            // The ring's room of this piece held a piece of kRingPieces before: rendered by now?
            if (p >= kRingPieces) crew_->WaitWhile(pieces_[p - kRingPieces].state, kQueued);
        }
        ExportFrame* slot = &ring_[count_ % kRing];
        // Past the caches: the crew's threads read the ring, and taking its
        // lines back from them for every record costs more than the copy.
        if (length >= sizeof(ExportFrame)) StreamCopy(slot, record, sizeof(ExportFrame));
        else std::memcpy(slot, record, bytes);
        if (count_ == 0) {
            firstRecordBaseTime_ = baseTime_;
            std::memcpy(&first_, record, bytes);
        }
        ++count_;
        if (count_ % kPiece == 0) PostPiece(count_ / kPiece - 1);
        return true;
    }
    if (count_ == store_.size())
        store_.Resize(std::min<std::size_t>(capacity_, std::max<std::size_t>(kFirstRoom, 2 * store_.size())), count_);
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    ExportFrame* slot = &store_[count_];
    ++count_;
    // Past the caches when other threads render: they read the store, and
    // taking its lines back from them for every record costs more than the copy.
    if (renderPool_ && renderPool_->Size() > 1 && length >= sizeof(ExportFrame)) StreamCopy(slot, record, sizeof(ExportFrame));
    else std::memcpy(slot, record, bytes);
    return true;
}

bool CTxtBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const {
    const std::uint64_t records = (static_cast<std::uint64_t>(length) + sizeof(ExportFrame) - 1) / sizeof(ExportFrame);
    if (count_ < index + records) return false;
    if (Ahead()) {
        // The first record is kept; the others while the ring holds them.
        if (index == 0 && length <= sizeof(ExportFrame)) {
            std::memcpy(out, &first_, length);
            return true;
        }
        if (index + kRing < count_ || records > kRing) return false;
        for (std::uint32_t i = 0; i < records; ++i) {
            const std::size_t part = std::min<std::size_t>(sizeof(ExportFrame), length - i * sizeof(ExportFrame));
            std::memcpy(static_cast<char*>(out) + i * sizeof(ExportFrame), &ring_[(index + i) % kRing], part);
        }
        return true;
    }
    std::memcpy(out, &store_[index], length);
    return true;
}

bool CTxtBuffer::GetRecord(std::uint32_t index, void* out, std::uint32_t length) {
    if (index >= count_) return false;
    const std::size_t bytes = std::min<std::size_t>(length, sizeof(ExportFrame));
    if (Ahead()) {
        if (index == 0) std::memcpy(out, &first_, bytes);
        else if (index + kRing >= count_) std::memcpy(out, &ring_[index % kRing], bytes);
        else return false;
        return true;
    }
    std::memcpy(out, &store_[index], bytes);
    return true;
}

std::size_t CTxtBuffer::RenderRange(std::size_t first, std::size_t last, std::uint32_t firstNumber,
                                    RawArea<char>& area) {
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
        // One area: the pieces joined.
        if (text_.size() < textLength_) text_.Resize(textLength_ + textLength_ / 4, 0);
        std::size_t at = 0;
        for (const DTU_Slice& s : slices_) {
            std::memcpy(text_.data() + at, s.data, s.length);
            at += s.length;
        }
        return text_.data();
    }
    StreamFence();  // the streamed records are in memory before other threads read them
    const std::uint32_t number = FirstLineNumber();
    const std::size_t used =
        sliced_.Render(renderPool_, count_, kMinSlice, text_,
                       [this, number](std::size_t, std::size_t first, std::size_t last, RawArea<char>& area) {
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
    if (Ahead()) SettlePieces();
    count_ = 0;
}

CTxtBuffer::TextBlock* CTxtBuffer::TakeBlock() {
    {
        std::lock_guard lock(blockMutex_);
        if (!free_.empty()) {
            TextBlock* block = free_.back();
            free_.pop_back();
            return block;
        }
    }
    blocks_.push_back(std::make_unique<TextBlock>());
    return blocks_.back().get();
}

void CTxtBuffer::ReclaimLent() {
    std::lock_guard lock(blockMutex_);
    free_.insert(free_.end(), lent_.begin(), lent_.end());
    lent_.clear();
}

void CTxtBuffer::TextWritten() {
    if (Ahead()) ReclaimLent();
}

void CTxtBuffer::PostPiece(std::uint32_t p) {
    Piece& piece = pieces_[p];
    piece.first = p * kPiece;
    piece.count = std::min(kPiece, count_ - piece.first);
    piece.number = ExpectedFirstLineNumber() + piece.first;
    piece.block = TakeBlock();
    piece.used = 0;
    piece.state.store(kQueued, std::memory_order_relaxed);
    posted_ = p + 1;
    StreamFence();  // the streamed records are in memory before the crew reads them
    crew_->Post(RenderCrew::Job{&CTxtBuffer::RunPiece, this, p});
}

void CTxtBuffer::RunPiece(void* owner, std::uint32_t p) {
    auto* self = static_cast<CTxtBuffer*>(owner);
    Piece& piece = self->pieces_[p];
    self->RenderPiece(piece);
    piece.state.store(kDone, std::memory_order_release);
    RenderCrew::Done(piece.state);
}

void CTxtBuffer::RenderPiece(Piece& piece) {
    RawArea<char>& area = piece.block->text;
    const std::size_t wanted = static_cast<std::size_t>(kPiece) * kTextPerRecord + kMaxLine;
    if (area.size() < wanted) area.Resize(wanted, 0);
    std::size_t used = 0;
    for (std::uint32_t k = 0; k < piece.count; ++k) {
        if (area.size() - used < kMaxLine) area.Resize(area.size() + area.size() / 2 + kMaxLine, used);
        TextOut out(area.data() + used, area.size() - used);
        // A copy: a line may change its frame (trigger identifier).
        ExportFrame frame = ring_[(piece.first + k) % kRing];
        RenderLine(frame, piece.number + k, out);
        used += out.Size();
    }
    piece.used = used;
}

void CTxtBuffer::CollectPieces() {
    ReclaimLent();  // the text of the Render before is written by now
    slices_.clear();
    const std::uint32_t whole = count_ / kPiece;
    // The last records, short of a piece.
    if (count_ > whole * kPiece && posted_ == whole) PostPiece(whole);
    const std::uint32_t number = FirstLineNumber();
    std::uint64_t length = 0;
    for (std::uint32_t p = 0; p < posted_; ++p) {
        Piece& piece = pieces_[p];
        crew_->WaitWhile(piece.state, kQueued);
        // Rendered ahead under another number (a file opened since): again, here.
        if (piece.number != number + piece.first) {
            piece.number = number + piece.first;
            RenderPiece(piece);
        }
        if (piece.used != 0) slices_.push_back({piece.block->text.data(), static_cast<std::uint32_t>(piece.used)});
        length += piece.used;
        piece.state.store(kIdle, std::memory_order_relaxed);
    }
    {
        std::lock_guard lock(blockMutex_);
        for (std::uint32_t p = 0; p < posted_; ++p) lent_.push_back(pieces_[p].block);
    }
    posted_ = 0;
    textLength_ = static_cast<std::uint32_t>(length);
    Rendered();
}

void CTxtBuffer::SettlePieces() {
    if (!crew_ || posted_ == 0) return;
    for (std::uint32_t p = 0; p < posted_; ++p) {
        crew_->WaitWhile(pieces_[p].state, kQueued);
        pieces_[p].state.store(kIdle, std::memory_order_relaxed);
    }
    std::lock_guard lock(blockMutex_);
    for (std::uint32_t p = 0; p < posted_; ++p) free_.push_back(pieces_[p].block);
    posted_ = 0;
}

void CTxtBuffer::ApplyTriggerId(ExportFrame& frame) const {
    if (frame.kind == kFrmTriggerKind && triggerMode_ == 0) frame.id = triggerId_;
}

void CTxtBuffer::PutTime(const ExportFrame& frame, TextOut& out, char separator) const {
    if (relativeTime_) PutRelativeMillis(out, frame.offset);
    else PutAbsoluteTime(out, frame.base + frame.offset);
    out.Char(separator);
}

bool CTxtBuffer::PutLineStart(ExportFrame& frame, TextOut& out, char separator) const {
    ApplyTriggerId(frame);
    PutTime(frame, out, separator);
    out.Dec(static_cast<std::uint64_t>(frame.Channel()));
    out.Char(separator);
    if (frame.kind == kFrmTriggerKind && triggerMode_ != 0) {
        out.Put(triggerText_);
        out.Put("\r\n");
        return false;
    }
    return true;
}

void CTxtBuffer::PutLineEnd(const ExportFrame& frame, TextOut& out, char separator) const {
    if (frame.flags & kFrmError) {
        out.Put("Err");
    } else {
        out.Put("Rx");
        out.Char(frame.flags & kFrmRemote ? 'r' : 'd');
        if (frame.flags & kFrmExtended) out.Char('X');
    }
    out.Char(separator);
    out.Dec(frame.length);
    out.Char(separator);
    if (frame.flags & kFrmRemote) {
        out.Char(separator);
    } else {
        out.HexBytes(frame.data, frame.length, separator, false);
    }
    out.Put("\r\n");
}

void CTxtBuffer::RenderLine(ExportFrame& frame, std::uint32_t, TextOut& out) {
    if (!PutLineStart(frame, out, '\t')) return;
    out.Put("0x");
    out.Hex(frame.Ident(), 2, true);
    out.Char('\t');
    PutLineEnd(frame, out, '\t');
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

void CTextExport::ConvertTxtVer3(const SourceRecord& record) {
    FillFromVer3(record, frm_);
    frm_.kind = record.flags & kV3Trigger ? kFrmTriggerKind : 0;
    frm_.base = TimeOrigin();
    frm_.offset = Ver3Offset(record);
    if (record.length > 8) wideData_ = true;
}

void CTextExport::ConvertTxtVer2(const SourceRecord& record) {
    FillFromVer2(record, frm_);
    frm_.kind = record.flags & kV2Trigger ? kFrmTriggerKind : 0;
    frm_.base = TimeOrigin();
    frm_.offset = record.time * 100;
}

// ---- CExportForTxt ---------------------------------------------------------

bool CExportForTxt::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    ConvertTxtVer3(record);
    *out = OutputRecord(frm_);
    return true;
}

bool CExportForTxt::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    ConvertTxtVer2(record);
    *out = OutputRecord(frm_);
    return true;
}

std::unique_ptr<IBuffer> CExportForTxt::MakeRenderer(int kind) {
    if (kind == kKindDigitalInput)
        return std::make_unique<CDIBuffer>(std::make_unique<CTxtBuffer>(), RecordSize(), kExportTxt);
    return std::make_unique<CTxtBuffer>();
}

bool CExportForTxt::InsertHeader(int handle) {
    const bool relative = Params().relativeTime != 0;
    if (CurrentIsDigitalInput()) return WriteText(handle, relative ? "Time(ms)\tDI\r\n" : "Time\tDI\r\n");
    std::string header = relative ? "Time(ms)\tCAN\tID\tType\tDLC\t" : "Time\tCAN\tID\tType\tDLC\t";
    const int columns = wideData_ ? 64 : 8;
    for (int i = 0; i < columns; ++i) header += "Data" + std::to_string(i) + " ";
    header += "\r\n";
    return WriteText(handle, header);
}

// Relative time off: the digital-input lines show absolute times, as the frame lines do.
const ExportRow kTxtRow{kExportTxt, L".txt", kExportHandlePlain, MakeExporter<CExportForTxt>,
                        {ReadFrameDiSample, true}};

}  // namespace framexport
