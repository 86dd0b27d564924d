#include "recfiles/framexport/GeneralBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace framexport {

CGeneralBuffer::CGeneralBuffer(std::uint32_t recordSize, std::uint32_t areaBytes)
    : recordSize_(recordSize == 0 ? 1 : recordSize), area_(std::max(areaBytes / recordSize_, 1u) * recordSize_) {
    capacity_ = static_cast<std::uint32_t>(area_.size());
    pages_.Restart(area_.data(), area_.size());
}

CGeneralBuffer::~CGeneralBuffer() = default;

bool CGeneralBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (static_cast<std::uint64_t>(count_) + length > area_.size()) return false;
    if (count_ == 0) firstRecordBaseTime_ = baseTime_;
    std::memcpy(area_.data() + count_, record, length);
    count_ += length;
    pages_.Follow(renderPool_, count_);
    return true;
}

bool CGeneralBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const {
    const std::uint64_t end = (static_cast<std::uint64_t>(index) + 1) * length;
    if (length == 0 || end > count_) return false;
    std::memcpy(out, area_.data() + end - length, length);
    return true;
}

}  // namespace framexport
