#pragma once
// One output slot of an exporter: its renderer and the bookkeeping of the
// output file it feeds (bytes collected, sequence number, rotation).
#include "recfiles/framexport/GeneralBuffer.h"
#include "recfiles/framexport/IBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framexport {

class CChannelBuffer {
public:
    static constexpr std::uint64_t kNoLimit = ~0ull;

    CChannelBuffer() = default;
    void SetSlot(int slot, int kind) {
        slot_ = slot;
        kind_ = kind;
    }
    void SetBuffer(int slot, int kind, std::unique_ptr<IBuffer> buffer);
    bool HasBuffer() const { return buffer_ != nullptr; }
    IBuffer* Buffer() { return buffer_.get(); }

    // Adds through the renderer and counts the record towards the file limit.
    // (A renderer of raw records is called directly: the binary formats
    // append every frame.)
    [[gnu::always_inline]] bool Append(const void* record, std::uint32_t length) {
        if (raw_) {
            if (!raw_->AddRecord(record, length)) return false;
            collected += length;  // (one row a record)
            return true;
        }
        if (!buffer_ || !buffer_->AddRecord(record, length)) return false;
        collected += static_cast<std::uint64_t>(length) * buffer_->GetCompletedRows();
        return true;
    }
    // Where a record of `length` bytes is appended, for it to be built
    // there, where the renderer is one of raw records with room for it; null
    // otherwise.
    std::uint8_t* Room(std::uint32_t length) { return raw_ ? raw_->Room(length) : nullptr; }
    // Whether the renderer is full (its records must be written first).
    bool IsFull() const { return raw_ ? raw_->IsFull() : buffer_->IsFull(); }
    // Whether the renderer takes records as their sources (asked once: a
    // renderer says so from its start).
    bool TakesSources() const { return takesSources_; }
    // The same for a record the renderer takes as its source, counted as
    // `length` bytes for each row it completed.
    bool AppendSource(const std::uint8_t* source, bool v3, FrameBuild build, const FrameBasis& basis,
                      std::uint32_t length) {
        if (!buffer_ || !buffer_->AddSource(source, v3, build, basis)) return false;
        collected += static_cast<std::uint64_t>(length) * buffer_->GetCompletedRows();
        return true;
    }
    void SetBaseTime(std::uint64_t micros);
    void SourceBegins() {
        if (buffer_) buffer_->SourceBegins();
    }

    int Slot() const { return slot_; }
    int Kind() const { return kind_; }
    // "CAN%d_CHANNEL", "DIN%d_CHANNEL" or "LIN_CHANNEL".
    std::wstring FolderName() const;
    // The channel number of the output names: slot, slot - 8 or slot - 10.
    int ChannelNumber() const;

    std::uint64_t collected = 0;
    std::uint32_t sequence = 0;
    std::uint64_t limit = kNoLimit;
    bool rotate = false;

private:
    std::unique_ptr<IBuffer> buffer_;
    CGeneralBuffer* raw_ = nullptr;  // buffer_, where it is a renderer of raw records
    bool takesSources_ = false;
    std::uint64_t baseTime_ = 0;
    int slot_ = 0;
    int kind_ = 0;
};

}  // namespace framexport
