#include "recfiles/framexport/GeneralBuffer.h"

#include "platform/WorkerPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace framexport {

CGeneralBuffer::CGeneralBuffer(std::uint32_t recordSize)
    : recordSize_(recordSize == 0 ? 1 : recordSize), area_(kAreaBytes / recordSize_ * recordSize_) {
    capacity_ = static_cast<std::uint32_t>(area_.size());
}

CGeneralBuffer::~CGeneralBuffer() {
    if (mapping_.valid()) mapping_.wait();
}

void CGeneralBuffer::MapAhead() {
    // Fresh megabytes are otherwise mapped under the placing thread's first
    // writes, which then wait for the pages to be cleared; a pool thread maps
    // them meanwhile. Their bytes stay as they are.
    if (!renderPool_ || renderPool_->Size() < 2) return;
    const long page = sysconf(_SC_PAGESIZE);
    const auto from = reinterpret_cast<std::uintptr_t>(area_.data());
    const std::uintptr_t start = page > 0 ? (from + page - 1) / page * page : from;
    const std::uintptr_t end = from + area_.size();
    if (page <= 0 || end <= start) return;
    mapping_ = renderPool_->Submit(
        [start, end] { madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE); });
}

bool CGeneralBuffer::AddRecord(const void* record, std::uint32_t length) {
    if (static_cast<std::uint64_t>(count_) + length > area_.size()) return false;
    if (count_ == 0) {
        firstRecordBaseTime_ = baseTime_;
        if (!mapping_.valid()) MapAhead();
    }
    std::memcpy(area_.data() + count_, record, length);
    count_ += length;
    return true;
}

bool CGeneralBuffer::PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const {
    const std::uint64_t end = (static_cast<std::uint64_t>(index) + 1) * length;
    if (length == 0 || end > count_) return false;
    std::memcpy(out, area_.data() + end - length, length);
    return true;
}

}  // namespace framexport
