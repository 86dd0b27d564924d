/*
 * Gathers frames into rows, one per cycle of a channel's timed identifiers, and renders each
 * completed row as a CSV line. The Convert methods turn source records into IdColumnRecord,
 * AddRecord collects these by key and closes rows, and Render writes the closed ones until Reset
 * drops them. What came and which rows held it is counted apart from the batches: it outlives
 * Reset, feeds Chosen after the rows are gone, and is cleared by Init through ForgetHeld.
 * Digital-input channels bypass the rows and use a line renderer of their own.
 */
#include "recfiles/framexport/CsvMultiExport.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace framexport {

// ---- CCsvMultiBuffer ---------------------------------------------------------

CCsvMultiBuffer::CCsvMultiBuffer(const std::vector<std::uint32_t>& timedIds,
                                 const std::vector<std::uint32_t>& exportIds, std::uint32_t periodMs)
    : exportIds_(exportIds), timedCount_(timedIds.size()), periodMs_(periodMs == 0 ? 100 : periodMs),
      rowsWith_(exportIds.size(), 0) {
    capacity_ = kDefaultCapacity;
    // The order of the timed list matters: its front opens a row and its back closes it. An empty
    // list leaves both keys 0, and AddRecord returns before it compares them.
    if (!timedIds.empty()) {
        firstKey_ = timedIds.front();
        lastKey_ = timedIds.back();
    }
}

// The first timed key discards whatever is open and starts afresh, and the last one closes the
// row, itself included. With timed keys 0x100 and 0x200, the frames 0x100, 0x300, 0x300, 0x200
// make one row of three entries, the later 0x300 replacing the earlier. With a single timed key,
// each of its frames is a row by itself.
bool CCsvMultiBuffer::AddRecord(const void* record, std::uint32_t length) {
    IdColumnRecord r;
    std::memcpy(&r, record, std::min<std::size_t>(length, sizeof(r)));
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    completedNow_ = 0;
    const std::uint32_t key = RowKey(r.id, r.extended != 0);
    came_.insert(key);
    if (timedCount_ == 0) return true;  // without timed identifiers no row ever closes
    if (key == firstKey_) current_.clear();
    current_[key] = r;
    if (key == lastKey_) {
        // Counted before the move below empties the row.
        for (std::size_t i = 0; i < exportIds_.size(); ++i) rowsWith_[i] += current_.count(exportIds_[i]);
        completed_.push_back(std::move(current_));
        // A moved-from map is valid but its content is unspecified, so it is cleared before the
        // next cycle uses it.
        current_.clear();
        completedNow_ = 1;
        ++count_;
    }
    return true;
}

// A Row is ordered by key, so begin() is its lowest key, the same frame that gives the row its
// time in PutTimeColumn. The index is ignored.
bool CCsvMultiBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t) const {
    if (completed_.empty() || completed_.front().empty()) return false;
    std::memcpy(out, &completed_.front().begin()->second, std::min<std::size_t>(length, sizeof(IdColumnRecord)));
    return true;
}

// Zero for a key outside the export list, even if its frames were in rows.
std::uint64_t CCsvMultiBuffer::RowsWith(std::uint32_t key) const {
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < exportIds_.size(); ++i)
        if (exportIds_[i] == key) rows += rowsWith_[i];
    return rows;
}

void CCsvMultiBuffer::ForgetHeld() {
    came_.clear();
    std::fill(rowsWith_.begin(), rowsWith_.end(), 0);
}

void CCsvMultiBuffer::SetBaseTime(std::uint64_t micros) {
    // This must run before baseTime_ changes, as the comparison needs the old value. Setting the
    // same base again leaves the open row alone.
    if (micros != baseTime_) SourceBegins();
    baseTime_ = micros;
    // The earliest: an export's times may come to count from an earlier origin.
    if (firstBase_ == 0 || micros < firstBase_) firstBase_ = micros;
}

void CCsvMultiBuffer::SourceBegins() {
    if (!current_.empty() && current_.size() != timedCount_) current_.clear();
}

// The open cycle goes too. Right after a row has closed it is empty anyway, so a reset at that
// point loses no frames.
void CCsvMultiBuffer::Reset() {
    completed_.clear();
    current_.clear();
    count_ = 0;
}

// The row takes the time of its lowest key, not of its earliest frame. Extended keys carry bit 31
// and so sort after all standard ones.
void CCsvMultiBuffer::PutTimeColumn(const Row& row, TextOut& out) {
    const IdColumnRecord& r = row.begin()->second;
    if (relativeTime_) {
        const std::int64_t ms = static_cast<std::int64_t>((r.base + r.offset) / 1000) -
                                static_cast<std::int64_t>(firstBase_ / 1000);
        const std::int64_t period = periodMs_;
        // Rounds down to the period, then moves on one step if that would not pass the row before.
        // With a period of 100, rows at 250 and 290 ms both round to 200 and are written as 200
        // and 300. As Render starts previousGrid_ at 0, a first row at 40 ms is written as 100.
        std::int64_t grid = ms / period * period;
        if (grid <= previousGrid_) grid = previousGrid_ + period;
        out.SignedDec(grid);
        previousGrid_ = grid;
    } else {
        PutAbsoluteTime(out, r.base + r.offset);
    }
    out.Char(',');
}

// Must cover what RenderRow can write, since Render checks the room just once per line. An
// identifier takes at most 8 digits, 8 data bytes at most 24 characters with their spaces, and the
// commas 2: 34 of the 40 allowed.
std::size_t CCsvMultiBuffer::LineBound() const { return 64 + 40 * exportIds_.size(); }

void CCsvMultiBuffer::RenderRow(const Row& row, TextOut& out) {
    PutTimeColumn(row, out);
    for (std::uint32_t key : exportIds_) {
        auto it = row.find(key);
        if (it == row.end()) {
            // An absent identifier still fills its two cells, so that later ones stay under their
            // headings.
            out.Put(",,");
            continue;
        }
        const IdColumnRecord& r = it->second;
        out.Hex(r.id & 0x1FFFFFFFu, 1, false);
        out.Char(',');
        out.HexBytes(r.data, std::min<int>(r.length, 8), ' ', false);
        out.Char(',');
    }
    out.Char('\n');
}

const char* CCsvMultiBuffer::Render() {
    textLength_ = 0;
    previousGrid_ = 0;
    if (completed_.empty()) return nullptr;
    const std::size_t bound = LineBound();
    std::size_t used = 0;
    for (const Row& row : completed_) {
        if (row.empty()) continue;
        // Grows at least twofold, so that many rows cost few copies, and passes the bytes already
        // used so that the lines written so far are kept. The pointer to the text is taken anew
        // for each row because growing may move it.
        if (text_.size() - used < bound) text_.Resize(std::max(text_.size() * 2, used + bound), used);
        TextOut out(text_.data() + used, text_.size() - used);
        RenderRow(row, out);
        used += out.Size();
    }
    textLength_ = static_cast<std::uint32_t>(used);
    return text_.data();
}

// ---- CCsvSingleBuffer --------------------------------------------------------

std::size_t CCsvSingleBuffer::LineBound() const { return 64 + 45 * exportIds_.size(); }

void CCsvSingleBuffer::RenderRow(const Row& row, TextOut& out) {
    PutTimeColumn(row, out);
    for (std::uint32_t key : exportIds_) {
        auto it = row.find(key);
        // Without columns there is nothing to align, so an absent identifier leaves no trace in
        // the line.
        if (it == row.end()) continue;
        const IdColumnRecord& r = it->second;
        const std::uint32_t id = r.id & 0x1FFFFFFFu;
        out.HexByte(r.length, false);
        out.Char(' ');
        // Four bytes, highest first, for standard identifiers as well: 0x123 gives 00 00 01 23.
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.HexByte(static_cast<std::uint8_t>(id >> shift), false);
            out.Char(' ');
        }
        out.HexBytes(r.data, std::min<int>(r.length, 8), ' ', false);
    }
    out.Char('\n');
}

// ---- CCsvBufferForDIEx -------------------------------------------------------

bool CCsvBufferForDIEx::AddRecord(const void* record, std::uint32_t length) {
    // The inherited renderer reads ExportFrame records, so the fields are carried over by name.
    // The identifier word goes over unmasked, because RenderLine tests its bit 29 and takes the
    // level from bit 0.
    IdColumnRecord r;
    std::memcpy(&r, record, std::min<std::size_t>(length, sizeof(r)));
    ExportFrame frame;
    frame.base = r.base;
    frame.offset = r.offset;
    frame.id = r.id;
    frame.flags = r.extended ? kFrmExtended : 0;
    return CCsvBufferForDI::AddRecord(&frame, sizeof(frame));
}

// ---- CExportForCsvMulti ------------------------------------------------------

std::string DigitalInputCsvHeader() { return plat::WideToLegacy(L"时间(ms),DI\r\n"); }

void CExportForCsvMulti::GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) {
    PeekOffset<IdColumnRecord>(out, index);
}

bool CExportForCsvMulti::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    if ((record.id & 0x80000000u) && Params().triggerMode != 0) return Refuse(kDropTriggerPoint);
    // A row holds frames of messages by their identifiers: an error frame
    // would take the place of identifier 0, and with the row's lowest
    // identifier its time.
    if (!TakesNoErrorFrame(record)) return false;
    // A row's data column holds 8 bytes: a longer CAN FD frame shows its first 8, and is counted so.
    if (record.length > 8) NoteShortened();
    rec_ = IdColumnRecord{};
    rec_.id = record.id;
    rec_.extended = record.flags & kV3Extended ? 1 : 0;
    // The full length is kept although 8 data bytes are stored. The row renderers limit the data
    // to 8 themselves, and the single-column one prints this length as it is.
    rec_.length = record.length;
    std::memcpy(rec_.data, record.data, 8);
    rec_.base = TimeOrigin();
    rec_.offset = Offset(record);
    *out = OutputRecord(rec_);
    return true;
}

bool CExportForCsvMulti::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    if ((record.id & 0x80000000u) && Params().triggerMode != 0) return Refuse(kDropTriggerPoint);
    if (!TakesNoErrorFrame(record)) return false;
    rec_ = IdColumnRecord{};
    rec_.id = record.id;
    rec_.extended = record.flags & kV2Extended ? 1 : 0;
    rec_.length = record.length;
    std::memcpy(rec_.data, record.data, 8);
    rec_.base = TimeOrigin();
    rec_.offset = Offset(record);
    *out = OutputRecord(rec_);
    return true;
}

void CExportForCsvMulti::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    if (kind == kKindDigitalInput) InstallBuffer(slot, kind, params, std::make_unique<CCsvBufferForDIEx>());
    else TakeBuffer(slot, kind, std::make_unique<CCsvMultiBuffer>(params.timedIds[slot], params.exportIds[slot], Period()), params);
}

void CExportForCsvMulti::TakeBuffer(int slot, int kind, std::unique_ptr<CCsvMultiBuffer> buffer,
                                    const FrameXportParams& params) {
    // Kept as a plain pointer for Init and Chosen; ownership passes to the slot on the next line.
    rows_[static_cast<std::size_t>(slot)] = buffer.get();
    InstallBuffer(slot, kind, params, std::move(buffer));
}

int CExportForCsvMulti::Init(const FrameXportParams& params) {
    if (IsInitialised()) return 0;
    // Buffers left from an earlier run would otherwise report its identifiers as having come. A
    // call while already initialised returns above and keeps the counts.
    for (CCsvMultiBuffer* rows : rows_)
        if (rows) rows->ForgetHeld();
    return CExport::Init(params);
}

ChosenHeld CExportForCsvMulti::Chosen() const {
    return ChannelsHeld([this](int slot) {
        ChosenHeld::Channel c;
        const std::vector<std::uint32_t>& exported = Params().exportIds[slot];
        const std::vector<std::uint32_t>& timed = Params().timedIds[slot];
        if (exported.empty()) return c;  // nothing of the channel asked for
        // Its columns, and the first and last timed identifiers, which make its rows.
        std::vector<std::uint32_t> asked;
        // Keeps the first mention of each key. Timed 0x100, 0x200 and exported 0x100, 0x300 give
        // 0x100, 0x300, 0x200. If 0x200 never came, it alone is reported, although the other two
        // are in no row either.
        const auto ask = [&](std::uint32_t key) {
            if (std::find(asked.begin(), asked.end(), key) == asked.end()) asked.push_back(key);
        };
        if (!timed.empty()) ask(timed.front());
        for (const std::uint32_t key : exported) ask(key);
        if (!timed.empty()) ask(timed.back());
        const CCsvMultiBuffer* rows = rows_[static_cast<std::size_t>(slot)];
        for (const std::uint32_t key : asked) {
            const bool column = std::find(exported.begin(), exported.end(), key) != exported.end();
            if (!rows || !rows->Came(key)) c.neverCame.push_back(key);
            else if (column && rows->RowsWith(key) == 0) c.inNoRow.push_back(key);
        }
        // Without the last timed identifier no row closes: that one is the cause to name.
        if (!timed.empty() && std::find(c.neverCame.begin(), c.neverCame.end(), timed.back()) != c.neverCame.end())
            c.inNoRow.clear();
        return c;
    });
}

bool CExportForCsvMulti::WriteCsvHeader(int handle) {
    if (CurrentIsDigitalInput()) return WriteText(handle, DigitalInputCsvHeader());
    std::string header = plat::WideToLegacy(L"时间(ms),");
    const CChannelBuffer* channel = CurrentChannel();
    // One heading pair per export identifier, in step with the two cells RenderRow writes for
    // each. Without a current channel just the time heading remains.
    const std::size_t columns = channel ? Params().exportIds[channel->Slot()].size() : 0;
    for (std::size_t i = 1; i <= columns; ++i)
        header += "ID" + std::to_string(i) + "(0x),data" + std::to_string(i) + "(0x),";
    header += "\n";
    return WriteText(handle, header);
}

// ---- CExportForCsvSingle -----------------------------------------------------

void CExportForCsvSingle::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    if (kind == kKindDigitalInput) InstallBuffer(slot, kind, params, std::make_unique<CCsvBufferForDIEx>());
    else TakeBuffer(slot, kind, std::make_unique<CCsvSingleBuffer>(params.timedIds[slot], params.exportIds[slot], Period()), params);
}

bool CExportForCsvSingle::WriteCsvHeader(int handle) {
    if (CurrentIsDigitalInput()) return WriteText(handle, DigitalInputCsvHeader());
    return WriteText(handle, plat::WideToLegacy(L"时间(ms),CAN ID和数据(Hex)\r\n"));
}

const ExportRow kCsvMultiRow{kExportCsvMulti, L".csv", kExportHandlePlain, MakeExporter<CExportForCsvMulti>};

const ExportRow kCsvSingleRow{kExportCsvSingle, L".csv", kExportHandlePlain, MakeExporter<CExportForCsvSingle>};

}  // namespace framexport
