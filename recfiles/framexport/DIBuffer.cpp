#include "recfiles/framexport/DIBuffer.h"

#include "recfiles/framexport/ExportFrame.h"
#include "recfiles/framexport/FrameXport.h"
#include "recfiles/framexport/SourceRecord.h"
#include "recfiles/framexport/TextOut.h"

#include <cstring>

namespace framexport {

bool ReadDiSample(int exportType, const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    *out = DiSample{};
    auto fits = [size](std::uint32_t end) { return end <= size; };
    switch (exportType) {
    case kExportScopix:
        if (!fits(24)) return false;
        out->word = LoadLe32(record + 20);
        out->time = ((static_cast<std::uint64_t>(LoadLe32(record + 4)) << 16) + LoadLe16(record + 8)) * 10 / 1000;
        return true;
    case kExportRecvix:
        if (!fits(32)) return false;
        out->word = LoadLe32(record + 28);
        out->time = LoadLe64(record) * 10 / 1000;
        return true;
    case kExportTxt:
    case kExportAsc:
    case kExportTrc: {
        if (!fits(sizeof(ExportFrame))) return false;
        ExportFrame frame;
        std::memcpy(&frame, record, sizeof(frame));
        out->word = frame.id;
        out->time = frame.offset;  // all 64 bits: 32 would wrap after 71.6 minutes
        if (exportType != kExportAsc) out->base = frame.base;
        return true;
    }
    case kExportProvix:
        if (!fits(8)) return false;
        out->word = LoadLe32(record);
        out->time = static_cast<std::uint64_t>(LoadLe32(record + 4)) * 100;
        return true;
    case kExportMat:
        if (!fits(96)) return false;
        out->word = LoadLe32(record) & 0x1FFFFFFF;
        out->time = LoadLe64(record + 88) / 100;
        return true;
    case kExportBlf:
        if (!fits(40)) return false;
        out->word = LoadLe32(record + 36);
        out->time = LoadLe64(record + 24) / 1000;
        return true;
    default: return false;
    }
}

CDIBuffer::CDIBuffer(std::unique_ptr<IBuffer> inner, std::uint32_t recordSize, int exportType)
    : inner_(std::move(inner)), recordSize_(recordSize), exportType_(exportType), text_(kTextArea) {
    capacity_ = kTextArea;
}

bool CDIBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    bool ok = inner_->AddRecord(record, length);
    count_ = inner_->GetCount();
    return ok;
}

void CDIBuffer::Reset() {
    count_ = 0;
    inner_->Reset();
}

void CDIBuffer::RenderSample(const std::uint8_t* record) {
    DiSample sample;
    ReadDiSample(exportType_, record, recordSize_, &sample);
    char line[10000];
    TextOut out(line, sizeof(line));
    if (relativeTime_ || exportType_ != kExportTxt) PutRelativeMillis(out, sample.time);
    else PutAbsoluteTime(out, sample.base + sample.time);
    if (sample.word & 0x20000000) {
        out.Char('\t');
        out.Dec(sample.word & 1);
        out.Put("\r\n");
    }
    if (textLength_ + out.Size() > text_.size()) return;  // a line that does not fit is dropped
    std::memcpy(text_.data() + textLength_, line, out.Size());
    textLength_ += static_cast<std::uint32_t>(out.Size());
}

const char* CDIBuffer::Render() {
    textLength_ = 0;
    if (count_ == 0) return nullptr;
    const std::uint32_t n = inner_->CountsBytes() ? count_ / recordSize_ : count_;
    std::vector<std::uint8_t> scratch(recordSize_);
    for (std::uint32_t i = 0; i < n; ++i)
        if (inner_->GetRecord(i, scratch.data(), recordSize_)) RenderSample(scratch.data());
    return text_.data();
}

const char* CDIBuffer::RenderTail() {
    textLength_ = 0;
    if (count_ == 0) return nullptr;
    const std::uint32_t n = (inner_->GetTailLength() + recordSize_ - 1) / recordSize_;
    std::vector<std::uint8_t> scratch(recordSize_);
    for (std::uint32_t i = 0; i < n; ++i)
        if (inner_->GetTailRecord(i, scratch.data(), recordSize_)) RenderSample(scratch.data());
    return text_.data();
}

}  // namespace framexport
