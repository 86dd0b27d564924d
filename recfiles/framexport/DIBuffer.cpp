/*
 * Wraps another buffer that stores the digital-input records, and renders them as lines of time
 * and level. How a record is read comes from the export type's row in the factory table, so one
 * class serves several record layouts. The text area is taken at the first render that has
 * records, reused by later ones, and handed back to the run's memory on destruction.
 */
#include "recfiles/framexport/DIBuffer.h"

#include "recfiles/framexport/RunMemory.h"
#include "recfiles/framexport/TextOut.h"
#include "recfiles/framexport/TransFactory.h"

#include <cstring>

namespace framexport {

CDIBuffer::CDIBuffer(std::unique_ptr<IBuffer> inner, std::uint32_t recordSize, int exportType)
    : inner_(std::move(inner)), recordSize_(recordSize) {
    capacity_ = kTextArea;
    if (const ExportRow* row = CTransFactory::Row(exportType)) reading_ = row->digitalInput;
}

CDIBuffer::~CDIBuffer() {
    if (runMemory_) runMemory_->GiveBackTable(std::move(text_));
}

void CDIBuffer::TakeTextArea() {
    if (text_.size() != 0) return;
    // Every file of a card has its own digital input renderer: an area of
    // its own would be mapped and given back to the system file by file.
    if (runMemory_) text_ = runMemory_->BorrowTable<char>(kTextArea);
    else text_.Resize(kTextArea);
}

bool CDIBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    bool ok = inner_->AddRecord(record, length);
    // The inner buffer decides what it took and in which unit it counts, bytes or records, so its
    // count is copied and not incremented here.
    count_ = inner_->GetCount();
    return ok;
}

void CDIBuffer::Reset() {
    count_ = 0;
    inner_->Reset();
}

void CDIBuffer::RenderSample(const std::uint8_t* record) {
    DiSample sample;
    if (reading_.read) reading_.read(record, recordSize_, &sample);
    char line[10000];
    TextOut out(line, sizeof(line));
    // Relative time is also the fallback for layouts whose reading offers no absolute time.
    if (relativeTime_ || !reading_.absoluteTime) PutRelativeMillis(out, sample.time);
    else PutAbsoluteTime(out, sample.base + sample.time);
    if (sample.word & 0x20000000) {
        out.Char('\t');
        out.Dec(sample.word & 1);
        out.Put("\r\n");
    }
    if (textLength_ + out.Size() > kTextArea) return;  // a line that does not fit is dropped
    std::memcpy(text_.data() + textLength_, line, out.Size());
    textLength_ += static_cast<std::uint32_t>(out.Size());
}

const char* CDIBuffer::Render() {
    textLength_ = 0;
    if (count_ == 0) return nullptr;
    TakeTextArea();
    // Brings a count in bytes down to records; recordSize_ must not be 0.
    const std::uint32_t n = inner_->CountsBytes() ? count_ / recordSize_ : count_;
    std::vector<std::uint8_t> scratch(recordSize_);
    for (std::uint32_t i = 0; i < n; ++i)
        if (inner_->GetRecord(i, scratch.data(), recordSize_)) RenderSample(scratch.data());
    return text_.data();
}

const char* CDIBuffer::RenderTail() {
    textLength_ = 0;
    if (count_ == 0) return nullptr;
    TakeTextArea();
    // Rounds up, so that a partly filled last record is asked for too: a tail of 50 bytes with
    // records of 24 gives 3. GetTailRecord may refuse an index, which is then skipped.
    const std::uint32_t n = (inner_->GetTailLength() + recordSize_ - 1) / recordSize_;
    std::vector<std::uint8_t> scratch(recordSize_);
    for (std::uint32_t i = 0; i < n; ++i)
        if (inner_->GetTailRecord(i, scratch.data(), recordSize_)) RenderSample(scratch.data());
    return text_.data();
}

}  // namespace framexport
