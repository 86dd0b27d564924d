/*
 * Sizes the byte area to a whole number of records and copies held records back out by index.
 */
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

// Record 2 of 10 bytes ends at byte 30, so 30 bytes must be held; a zero length fails.
bool CGeneralBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const {
    const std::uint64_t end = (static_cast<std::uint64_t>(index) + 1) * length;
    if (length == 0 || end > count_) return false;
    std::memcpy(out, area_.data() + end - length, length);
    return true;
}

}  // namespace framexport
