#pragma once
// Renderer of the binary exports: collects fixed-size output records as raw
// bytes and hands them out as they are.
#include "recfiles/framexport/IBuffer.h"
#include "recfiles/framexport/PageAhead.h"
#include "platform/RawArea.h"

#include <cstring>
#include <vector>

namespace framexport {

class CGeneralBuffer final : public IBuffer {
public:
    static constexpr std::uint32_t kAreaBytes = 4194304;

    // The area holds whole records only (the largest multiple of the record
    // size within 4 MiB), so a record never straddles two writes: a BLF
    // element always reaches recstore whole, and a digital-input renderer
    // reading records back never sees a split one.
    // (`areaBytes`: a smaller area for records that are read again right
    // after it is handed out, while they are still in the processor's cache.)
    explicit CGeneralBuffer(std::uint32_t recordSize, std::uint32_t areaBytes = kAreaBytes);
    ~CGeneralBuffer() override;

    std::uint32_t GetTextLength() const override { return count_; }
    [[gnu::always_inline]] bool AddRecord(const void* record, std::uint32_t length) override {
        if (static_cast<std::uint64_t>(count_) + length > area_.size()) return false;
        if (count_ == 0) firstRecordBaseTime_ = baseTime_;
        // (A record built in place, at Room, is there already.)
        if (record != area_.data() + count_) std::memcpy(area_.data() + count_, record, length);
        count_ += length;
        pages_.Follow(renderPool_, count_);
        return true;
    }
    // Where the next record of `length` bytes goes, null when it finds no room.
    std::uint8_t* Room(std::uint32_t length) {
        return static_cast<std::uint64_t>(count_) + length <= area_.size() ? area_.data() + count_ : nullptr;
    }
    bool IsFull() const override { return count_ + recordSize_ > area_.size(); }
    bool IsEmpty() const override { return count_ == 0; }
    // Record `index` of `length` bytes.
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    const char* Render() override { return count_ == 0 ? nullptr : reinterpret_cast<const char*>(area_.data()); }
    void Reset() override { count_ = 0; }
    bool GetRecord(std::uint32_t index, void* out, std::uint32_t length) override {
        return PeekRecords(out, length, index);
    }
    bool CountsBytes() const override { return true; }

private:
    std::uint32_t recordSize_;
    plat::RawArea<std::uint8_t> area_;
    PageAhead pages_;  // of area_, mapped ahead of the records
};

}  // namespace framexport
