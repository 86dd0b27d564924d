#include "recfiles/framexport/CsvDbcExport.h"

#include "recfiles/framexport/DbcFiles.h"

#include "dbc/sigcodec/DecodeSignals.h"

#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/TextForm.h"
#include "platform/WorkerPool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace framexport {

// ---- CCsvDBCBuffer -----------------------------------------------------------

CCsvDBCBuffer::CCsvDBCBuffer(const std::vector<std::uint32_t>& timedIds, DbcColumns columns,
                             std::shared_ptr<const sigcodec::SignalDecoder> decoder)
    : timedIds_(timedIds), columns_(std::move(columns)), decoder_(std::move(decoder)) {
    capacity_ = kDefaultCapacity;
    if (!timedIds_.empty()) {
        firstKey_ = timedIds_.front();
        lastKey_ = timedIds_.back();
    }
    slotKeys_ = timedIds_;
    std::sort(slotKeys_.begin(), slotKeys_.end());
    slotKeys_.erase(std::unique(slotKeys_.begin(), slotKeys_.end()), slotKeys_.end());
    smallSlot_.assign(kSmallKeys, -1);
    for (std::size_t s = 0; s < slotKeys_.size() && slotKeys_[s] < kSmallKeys; ++s)
        smallSlot_[slotKeys_[s]] = static_cast<std::int32_t>(s);
    for (std::uint32_t id : timedIds_) slotOfTimed_.push_back(SlotOf(id));
    came_.assign(slotKeys_.size(), 0);
    // Room for the most rows a batch holds, taken once; pages are used as rows fill.
    const std::size_t n = slotKeys_.size();
    const std::size_t rows =
        std::min<std::size_t>(capacity_, kMaxHeldFrames / std::max<std::size_t>(1, timedIds_.size()) + 1) + 1;
    frames_.Resize(rows * n);
    present_.Resize(rows * n);
    pages_.Restart(frames_.data(), frames_.size() * sizeof(DbcFrameRecord));
    std::fill_n(present_.data(), n, 0);
    heads_.reserve(rows);
}

CCsvDBCBuffer::RowScratch& CCsvDBCBuffer::Scratch(std::size_t slice) {
    RowScratch& s = scratch_[slice];
    PrepareScratch(s);
    return s;
}

void CCsvDBCBuffer::PrepareScratch(RowScratch& s) const {
    if (s.active) return;
    // Value room only for the messages the DBC holds.
    s.values.assign(columns_.columns, 0.0);
    s.active.reset(new bool[columns_.columns + 1]());
    s.decoded.assign(columns_.message.size(), 0);
}

CCsvDBCBuffer::~CCsvDBCBuffer() = default;

void CCsvDBCBuffer::SetAheadPool(plat::WorkerPool* pool) {
    if (rows_ != 0 || ahead_.Posted() != 0) return;
    ahead_.SetPool(pool);
    // The rows' room is mapped by a pool thread ahead of the rows that fill
    // it, instead of page by page as the placing thread first writes it.
    pages_.Follow(renderPool_, 0);
    // A piece holds some ten thousand values, however they fall into rows.
    rowsPerPiece_ = std::max<std::size_t>(1, 16384 / (columns_.columns + 1));
}

void CCsvDBCBuffer::ShareMemory(std::uint32_t parts) {
    if (parts < 2 || rows_ != 0) return;
    capacity_ = std::max<std::uint32_t>(1, capacity_ / parts);
    heldFrames_ = std::max<std::size_t>(1, kMaxHeldFrames / parts);
    ahead_.SetMostLent(kMostTextLent / parts);
}

std::size_t CCsvDBCBuffer::BatchRows() const {
    const std::size_t timed = std::max<std::size_t>(1, timedIds_.size());
    return std::min<std::size_t>(capacity_, (heldFrames_ + timed - 1) / timed);
}

void CCsvDBCBuffer::UseRunMemory(RunMemory* memory) {
    // A batch: the rows it holds at most, at their longest.
    if (ahead_.On()) ahead_.UseMemory(memory, static_cast<std::uint64_t>(BatchRows()) * RowBound() + 4096);
}

void CCsvDBCBuffer::PostRows() {
    RowSpec& spec = ahead_.Next();
    spec.first = postedRows_;
    spec.rows = rows_ - postedRows_;
    postedRows_ = rows_;
    // Made here, not on the worker: a row longer than what is left of a block goes there first.
    if (spec.spare.size() < RowBound()) spec.spare.resize(RowBound());
    StreamFence();  // the streamed frames are in memory before the workers read them
    ahead_.Post();
}

std::size_t CCsvDBCBuffer::RowsOfNextPiece() const {
    // The Render waits for every piece, rendering those not begun itself: the
    // last pieces before the batch is full are of a row each, so that the
    // workers take them side by side.
    return rows_ + 2 * rowsPerPiece_ >= BatchRows() ? 1 : rowsPerPiece_;
}

std::size_t CCsvDBCBuffer::RenderPiece(RowSpec& spec, BlockText& text) const {
    PrepareScratch(spec.scratch);
    const std::size_t bound = RowBound();
    for (std::size_t row = spec.first; row < spec.first + spec.rows; ++row) {
        TextOut out = text.Line(bound, spec.spare.data());
        RenderRow(row, out, spec.scratch);
        text.Took(out);
    }
    return text.Bytes();
}

std::size_t CCsvDBCBuffer::RenderRows(std::size_t first, std::size_t last, RowScratch& scratch,
                                      plat::RawArea<char>& area) const {
    const std::size_t bound = RowBound();
    std::size_t at = 0;
    for (std::size_t row = first; row < last; ++row) {
        if (area.size() - at < bound) area.Resize(std::max(area.size() * 2, at + bound * (last - row)), at);
        TextOut out(area.data() + at, area.size() - at);
        RenderRow(row, out, scratch);
        at += out.Size();
    }
    return at;
}

int CCsvDBCBuffer::SlotOf(std::uint32_t key) const {
    if (key < kSmallKeys) return smallSlot_[key];
    auto it = std::lower_bound(slotKeys_.begin(), slotKeys_.end(), key);
    return it != slotKeys_.end() && *it == key ? static_cast<int>(it - slotKeys_.begin()) : -1;
}

void CCsvDBCBuffer::Restart() {
    if (keys_ == 0) return;
    const std::size_t n = slotKeys_.size();
    std::fill_n(present_.data() + rows_ * n, n, 0);
    keys_ = 0;
    otherKeys_.clear();
}

// The frame replaces an earlier one of its key in the open cycle. Frames of
// timed keys, nearly all of them, are copied once, straight into their slot.
std::uint32_t CCsvDBCBuffer::Put(const void* record, std::uint32_t length) {
    if (length < sizeof(DbcFrameRecord)) {  // a short record reads as zeros after its end
        shortRecord_ = DbcFrameRecord{};
        std::memcpy(&shortRecord_, record, length);
        record = &shortRecord_;
    }
    std::uint32_t id;
    std::memcpy(&id, static_cast<const char*>(record) + offsetof(DbcFrameRecord, frame), sizeof(id));
    const bool streamed = renderPool_ && renderPool_->Size() > 1;
    return PutBuilt(id, [record, streamed](DbcFrameRecord* at) {
        // Past the caches when other threads render: they read these rows.
        if (streamed) StreamCopy(at, record, sizeof(DbcFrameRecord));
        else std::memcpy(at, record, sizeof(DbcFrameRecord));
    });
}

template <class Fill>
std::uint32_t CCsvDBCBuffer::PutBuilt(std::uint32_t id, const Fill& fill) {
    const std::uint32_t key = id & ~0x60000000u;  // as DbcFrameRecord::Key()
    if (key == firstKey_) Restart();
    const int slot = SlotOf(key);
    if (slot >= 0) {
        came_[static_cast<std::size_t>(slot)] = 1;
        const std::size_t at = rows_ * slotKeys_.size() + static_cast<std::size_t>(slot);
        fill(&frames_[at]);
        if (!present_[at]) {
            present_[at] = 1;
            ++keys_;
        }
        return key;
    }
    auto it = std::lower_bound(otherKeys_.begin(), otherKeys_.end(), key);
    if (it == otherKeys_.end() || *it != key) {
        it = otherKeys_.insert(it, key);
        ++keys_;
    }
    if (it == otherKeys_.begin()) fill(&otherLow_);
    return key;
}

// The open cycle becomes a completed row; the next one opens empty.
void CCsvDBCBuffer::Complete() {
    const std::size_t n = slotKeys_.size();
    const std::size_t base = rows_ * n;
    std::size_t low = 0;
    while (low < n && !present_[base + low]) ++low;
    // The rows rendered ahead read the heads and the rows: they move only once those are done.
    if (heads_.size() == heads_.capacity()) ahead_.Await(ahead_.Posted());
    if (low < n && (otherKeys_.empty() || slotKeys_[low] < otherKeys_.front())) heads_.push_back(frames_[base + low]);
    else heads_.push_back(otherLow_);
    ++rows_;
    if (frames_.size() < (rows_ + 1) * n) {
        ahead_.Await(ahead_.Posted());
        pages_.Wait();
        const std::size_t room = std::max((rows_ + 1) * n, frames_.size() * 2);
        frames_.Resize(room);
        present_.Resize(room);
        pages_.Restart(frames_.data(), frames_.size() * sizeof(DbcFrameRecord));
    }
    pages_.Follow(renderPool_, (rows_ + 1) * n * sizeof(DbcFrameRecord));
    if (ahead_.On() && rows_ - postedRows_ >= RowsOfNextPiece()) PostRows();
    keys_ = 0;
    otherKeys_.clear();
    std::fill_n(present_.data() + rows_ * n, n, 0);
}

bool CCsvDBCBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    completedNow_ = 0;
    if (timedIds_.empty()) return true;
    return Took(Put(record, length));
}

bool CCsvDBCBuffer::AddSource(const std::uint8_t* source, bool v3, FrameBuild, const FrameBasis& basis) {
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    completedNow_ = 0;
    if (timedIds_.empty()) return true;
    const SourceRecord record = v3 ? DecodeV3Record(source) : DecodeV2Record(source);
    const std::uint32_t id = ExportForCsvDBC::IdWord(record);
    const bool streamed = renderPool_ && renderPool_->Size() > 1;
    return Took(PutBuilt(id, [&](DbcFrameRecord* at) {
        // Past the caches when other threads render, as Put copies.
        if (streamed) StreamBuild(record, basis, at);
        else ExportForCsvDBC::Build(record, basis, at);
    }));
}

// ExportForCsvDBC::Build, its record's six 16-byte lines made in registers
// and stored past the caches.
void CCsvDBCBuffer::StreamBuild(const SourceRecord& record, const FrameBasis& basis, DbcFrameRecord* at) {
#if defined(__SSE2__)
    static_assert(sizeof(DbcFrameRecord) == 96 && offsetof(DbcFrameRecord, frame) == 0 &&
                  offsetof(DbcFrameRecord, frame.data) == 8 && offsetof(DbcFrameRecord, fd) == 72 &&
                  offsetof(DbcFrameRecord, offset) == 80 && offsetof(DbcFrameRecord, base) == 88);
    if (reinterpret_cast<std::uintptr_t>(at) % 16 == 0) {
        const bool fd = record.v3 && (record.flags & kV3Fd);
        const std::uint64_t flags = fd ? (record.flags >> 8) & 3 : 0;
        const std::uint64_t head = ExportForCsvDBC::IdWord(record) | std::uint64_t{record.length} << 32 | flags << 40;
        std::uint64_t first;
        std::memcpy(&first, record.data, 8);
        auto* line = reinterpret_cast<__m128i*>(at);
        _mm_stream_si128(line, _mm_set_epi64x(static_cast<long long>(first), static_cast<long long>(head)));
        if (fd) {
            std::uint64_t last;
            std::memcpy(&last, record.data + 56, 8);
            for (int i = 0; i < 3; ++i)
                _mm_stream_si128(line + 1 + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.data + 8 + 16 * i)));
            _mm_stream_si128(line + 4, _mm_set_epi64x(1, static_cast<long long>(last)));
        } else {
            for (int i = 1; i < 5; ++i) _mm_stream_si128(line + i, _mm_setzero_si128());
        }
        const std::uint64_t offset = FrameOffset(record, basis);
        _mm_stream_si128(line + 5, _mm_set_epi64x(static_cast<long long>(basis.origin), static_cast<long long>(offset)));
        return;
    }
#endif
    DbcFrameRecord built;
    ExportForCsvDBC::Build(record, basis, &built);
    StreamCopy(at, &built, sizeof(built));
}

bool CCsvDBCBuffer::Took(std::uint32_t key) {
    if (key == lastKey_) {
        if (keys_ == timedIds_.size()) {
            Complete();
            completedNow_ = 1;
            ++count_;
            ++completedRows_;
        } else {
            Restart();
        }
    }
    return true;
}

bool CCsvDBCBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t) const {
    if (rows_ == 0) return false;
    std::memcpy(out, &heads_.front(), std::min<std::size_t>(length, sizeof(DbcFrameRecord)));
    return true;
}

void CCsvDBCBuffer::Reset() {
    ahead_.Settle();  // the pieces read the rows that move now
    postedRows_ = 0;
    // The open cycle moves to the front.
    const std::size_t n = slotKeys_.size();
    if (rows_ > 0) {
        std::copy_n(frames_.data() + rows_ * n, n, frames_.data());
        std::copy_n(present_.data() + rows_ * n, n, present_.data());
    }
    count_ = 0;
    rows_ = 0;
    heads_.clear();
}

void CCsvDBCBuffer::SetBaseTime(std::uint64_t micros) {
    if (micros != baseTime_) SourceBegins();
    baseTime_ = micros;
}

void CCsvDBCBuffer::SourceBegins() {
    if (keys_ != 0 && keys_ != timedIds_.size()) Restart();
}

void CCsvDBCBuffer::RenderRow(std::size_t row, TextOut& out, RowScratch& scratch) const {
    // Date and time of the lowest-key frame, from the one absolute time text.
    const DbcFrameRecord& first = heads_[row];
    char stamp[40];
    TextOut when(stamp, sizeof(stamp));
    PutAbsoluteTime(when, first.base + first.offset);
    const std::string_view text(stamp, when.Size());
    const std::size_t split = text.find('_');
    if (split != std::string_view::npos) out.Put(text.substr(0, split));
    out.Char(',');
    if (split != std::string_view::npos) out.Put(text.substr(split + 1));
    out.Char(',');

    const std::size_t base = row * slotKeys_.size();
    std::vector<char>& decoded = scratch.decoded;
    double* values = scratch.values.data();
    bool* active = scratch.active.get();
    std::fill(decoded.begin(), decoded.end(), 0);
    for (std::size_t t = 0; t < timedIds_.size(); ++t) {
        const int p = columns_.positionOfTimed[t];
        const int slot = slotOfTimed_[t];
        if (p < 0 || slot < 0 || !present_[base + static_cast<std::size_t>(slot)]) continue;
        const DbcFrameRecord& r = frames_[base + static_cast<std::size_t>(slot)];
        const std::size_t at = columns_.first[static_cast<std::size_t>(p)];
        bool ok;
        if (r.fd) {
            ok = decoder_->Decode(&r.frame, SIGCODEC_KIND_CANFD, columns_.message[p], values + at,
                                  active + at);
        } else {
            SIGCODEC_CanFrame classic{};
            classic.id = r.frame.id;
            classic.length = std::min<std::uint8_t>(r.frame.length, 8);
            std::memcpy(classic.data, r.frame.data, 8);
            ok = decoder_->Decode(&classic, SIGCODEC_KIND_CAN, columns_.message[p], values + at,
                                  active + at);
        }
        if (ok) decoded[static_cast<std::size_t>(p)] = 1;
    }
    for (std::size_t p = 0; p < columns_.message.size(); ++p) {
        const std::size_t end = p + 1 < columns_.first.size() ? columns_.first[p + 1] : columns_.columns;
        for (std::size_t c = columns_.first[p]; c < end; ++c) {
            // Signals the multiplexer does not select read 0, like an undecoded message.
            if (decoded[p] && active[c]) out.General(values[c], 16);
            else out.Char('0');
            out.Char(',');
        }
    }
    out.Char('\n');
}

const char* CCsvDBCBuffer::Render() {
    textLength_ = 0;
    if (rows_ == 0) return nullptr;
    if (ahead_.On()) {
        JoinSlices(RenderSlices(), text_);  // the pieces joined in one area, which are free again
        ahead_.Reclaim(ahead_.LastTag());
        return text_.data();
    }
    StreamFence();  // the streamed frames are in memory before other threads read them
    // A slice holds some thousands of values, however they fall into rows.
    const std::size_t minSlice = std::max<std::size_t>(1, 4096 / (columns_.columns + 1));
    scratch_.resize(std::max<std::size_t>(1, SlicedText::SliceCount(renderPool_, rows_, minSlice)));
    const std::size_t used = sliced_.Render(
        renderPool_, rows_, minSlice, text_,
        [this](std::size_t slice, std::size_t first, std::size_t last, plat::RawArea<char>& area) {
            return RenderRows(first, last, Scratch(slice), area);
        });
    textLength_ = static_cast<std::uint32_t>(used);
    return text_.data();
}

const TextSlices& CCsvDBCBuffer::RenderSlices() {
    if (!ahead_.On()) return IBuffer::RenderSlices();
    textLength_ = 0;
    slices_.clear();
    if (rows_ == 0) return slices_;
    if (rows_ > postedRows_) PostRows();
    textLength_ = static_cast<std::uint32_t>(ahead_.Collect(slices_, [](RowSpec&) { return false; }));
    postedRows_ = 0;
    return slices_;
}

// ---- CCsvDBCBufferForDI ------------------------------------------------------

bool CCsvDBCBufferForDI::AddRecord(const void* record, std::uint32_t length) {
    DbcFrameRecord r;
    std::memcpy(&r, record, std::min<std::size_t>(length, sizeof(r)));
    ExportFrame frame;
    frame.base = r.base;
    frame.offset = r.offset;
    frame.id = r.frame.id;
    return CCsvBufferForDI::AddRecord(&frame, sizeof(frame));
}

// ---- ExportForCsvDBC ---------------------------------------------------------

ExportForCsvDBC::ExportForCsvDBC() : CExport(kExportCsvDbc, sizeof(DbcFrameRecord)) {}

ExportForCsvDBC::~ExportForCsvDBC() = default;

int ExportForCsvDBC::Init(const FrameXportParams& params) {
    if (IsInitialised()) return 0;
    // Several DBC files are joined with '&'; they load into one database.
    auto decoder = std::make_shared<sigcodec::SignalDecoder>();
    const std::vector<std::wstring> paths = DbcFilesOf(params.dbcPath);
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!decoder->Load(plat::PathToNative(paths[i]), i > 0)) return kDbcFailed;
    if (paths.empty()) return kDbcFailed;
    decoder_ = std::move(decoder);
    for (CCsvDBCBuffer* rows : rows_)
        if (rows) rows->ForgetHeld();
    return CExport::Init(params);
}

ChosenHeld ExportForCsvDBC::Chosen() const {
    return ChannelsHeld([this](int slot) {
        ChosenHeld::Channel c;
        const std::vector<std::uint32_t>& timed = Params().timedIds[slot];
        const CCsvDBCBuffer* rows = rows_[static_cast<std::size_t>(slot)];
        // A row needs a frame of every timed identifier.
        for (const std::uint32_t key : timed)
            if ((!rows || !rows->Came(key)) && std::find(c.neverCame.begin(), c.neverCame.end(), key) == c.neverCame.end())
                c.neverCame.push_back(key);
        if (!timed.empty() && c.neverCame.empty() && rows->CompletedRows() == 0) c.inNoRow = timed;
        return c;
    });
}

std::string ExportForCsvDBC::BuildHeader(const sigcodec::SignalDecoder& decoder,
                                         const std::vector<std::uint32_t>& timedIds, DbcColumns* columns) {
    std::wstring header = L"日期,时间,";
    *columns = DbcColumns{};
    for (std::uint32_t id : timedIds) {
        const int index = decoder.FindMessage(id);
        if (index < 0) {
            columns->positionOfTimed.push_back(-1);
            continue;
        }
        columns->positionOfTimed.push_back(static_cast<int>(columns->message.size()));
        columns->message.push_back(index);
        columns->first.push_back(columns->columns);
        for (const sigcodec::DecodedSignalInfo& s : decoder.Message(index).signalList) {
            header += plat::Utf8ToWide(s.name);
            if (!s.unit.empty()) header += L"(" + plat::Utf8ToWide(s.unit) + L")";
            header += L",";
            ++columns->columns;
        }
    }
    // The rows are ASCII: the header decides the file's encoding, the legacy page where it holds
    // every text, else UTF-8 behind its mark, as the settings files are written.
    return plat::WideToDocument(header, plat::FormToWrite(plat::TextForm{}, header));
}

void ExportForCsvDBC::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    std::unique_ptr<IBuffer> buffer;
    if (kind == kKindDigitalInput) {
        buffer = std::make_unique<CCsvDBCBufferForDI>();
    } else {
        if (!decoder_) return;
        DbcColumns columns;
        headers_[slot] = BuildHeader(*decoder_, params.timedIds[slot], &columns);
        auto rows = std::make_unique<CCsvDBCBuffer>(params.timedIds[slot], std::move(columns), decoder_);
        rows_[static_cast<std::size_t>(slot)] = rows.get();
        buffer = std::move(rows);
    }
    InstallBuffer(slot, kind, params, std::move(buffer));
}

bool ExportForCsvDBC::WriteCsvHeader(int handle) {
    std::string header = CurrentIsDigitalInput() ? DigitalInputCsvHeader() : headers_[CurrentChannel()->Slot()] + "\r\n";
    return WriteFileEx(handle, header.data(), static_cast<std::uint32_t>(header.size()));
}

void ExportForCsvDBC::GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) {
    PeekOffset<DbcFrameRecord>(out, index);
}

bool ExportForCsvDBC::Admits(const SourceRecord& record) {
    // Digital inputs have lines of their own.
    return record.Kind() == kKindDigitalInput || RefusesAllButMessageFrames(record);
}

std::uint32_t ExportForCsvDBC::IdWord(const SourceRecord& record) {
    const bool v3 = record.v3;
    return record.id | ((v3 ? record.flags & kV3Remote : record.flags & kV2Remote) ? 0x40000000u : 0u) |
           ((v3 ? record.flags & kV3Extended : record.flags & kV2Extended) ? 0x80000000u : 0u);
}

void ExportForCsvDBC::Build(const SourceRecord& record, const FrameBasis& basis, DbcFrameRecord* out) {
    // Field by field, every byte of the frame written once (a whole-record
    // clear first costs more than the rest of the frame's placing).
    const bool v3 = record.v3;
    out->frame.id = IdWord(record);
    out->frame.length = record.length;
    out->fd = v3 && (record.flags & kV3Fd) ? 1 : 0;
    out->frame.reserved[0] = out->fd ? static_cast<std::uint8_t>((record.flags >> 8) & 3) : 0;
    out->frame.reserved[1] = out->frame.reserved[2] = 0;
    if (out->fd) {
        std::memcpy(out->frame.data, record.data, 64);
    } else {
        std::memcpy(out->frame.data, record.data, 8);
        std::memset(out->frame.data + 8, 0, 56);
    }
    out->base = basis.origin;
    out->offset = FrameOffset(record, basis);
}

bool ExportForCsvDBC::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if (!Admits(record)) return false;
    rec_ = DbcFrameRecord{};
    Build(record, Basis(), &rec_);
    *out = OutputRecord(rec_);
    return true;
}

bool ExportForCsvDBC::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if (!Admits(record)) return false;
    rec_ = DbcFrameRecord{};
    Build(record, Basis(), &rec_);
    *out = OutputRecord(rec_);
    return true;
}

const ExportRow kCsvDbcRow{kExportCsvDbc, L".csv", kExportHandlePlain, MakeExporter<ExportForCsvDBC>};

}  // namespace framexport
