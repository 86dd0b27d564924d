#pragma once
// One output slot of an exporter: its renderer and the bookkeeping of the
// output file it feeds (bytes collected, sequence number, rotation).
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
    bool Append(const void* record, std::uint32_t length);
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
    bool takesSources_ = false;
    std::uint64_t baseTime_ = 0;
    int slot_ = 0;
    int kind_ = 0;
};

}  // namespace framexport
