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

void CTxtBuffer::SetCapacity(std::uint32_t records) {
    capacity_ = records;
    if (count_ > records) count_ = records;
    if (store_.size() > records) store_.Resize(records, count_);
}

bool CTxtBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (count_ >= capacity_) return false;
    if (count_ == store_.size())
        store_.Resize(std::min<std::size_t>(capacity_, std::max<std::size_t>(kFirstRoom, 2 * store_.size())), count_);
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    ExportFrame* slot = &store_[count_];
    ++count_;
    // Past the caches when other threads render: they read the store, and
    // taking its lines back from them for every record costs more than the copy.
    if (renderPool_ && renderPool_->Size() > 1 && length >= sizeof(ExportFrame)) StreamCopy(slot, record, sizeof(ExportFrame));
    else std::memcpy(slot, record, std::min<std::size_t>(length, sizeof(ExportFrame)));
    return true;
}

bool CTxtBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const {
    const std::uint64_t records = (static_cast<std::uint64_t>(length) + sizeof(ExportFrame) - 1) / sizeof(ExportFrame);
    if (count_ < index + records) return false;
    std::memcpy(out, &store_[index], length);
    return true;
}

bool CTxtBuffer::GetRecord(std::uint32_t index, void* out, std::uint32_t length) {
    if (index >= count_) return false;
    std::memcpy(out, &store_[index], std::min<std::size_t>(length, sizeof(ExportFrame)));
    return true;
}

std::size_t CTxtBuffer::RenderRange(std::size_t first, std::size_t last, RawArea<char>& area) {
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
        RenderLine(frame, static_cast<std::uint32_t>(i), out);
        used += out.Size();
    }
    return used;
}

const char* CTxtBuffer::RenderText(TextSlices* pieces) {
    textLength_ = 0;
    if (pieces) pieces->clear();
    if (count_ == 0 || !RendersText()) return nullptr;
    StreamFence();  // the streamed records are in memory before other threads read them
    const std::size_t used =
        sliced_.Render(renderPool_, count_, kMinSlice, text_,
                       [this](std::size_t, std::size_t first, std::size_t last, RawArea<char>& area) {
                           return RenderRange(first, last, area);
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
