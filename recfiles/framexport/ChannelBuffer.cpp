/*
 * Holds one slot's buffer and its base time, and derives the channel's folder name and number from
 * slot and kind.
 */
#include "recfiles/framexport/ChannelBuffer.h"

#include "recfiles/framexport/SourceRecord.h"

#include "platform/NumText.h"

namespace framexport {

void CChannelBuffer::SetBuffer(int slot, int kind, std::unique_ptr<IBuffer> buffer) {
    slot_ = slot;
    kind_ = kind;
    buffer_ = std::move(buffer);
    takesSources_ = buffer_ && buffer_->TakesSources();
    // Null unless the buffer is a CGeneralBuffer; buffer_ keeps ownership.
    raw_ = dynamic_cast<CGeneralBuffer*>(buffer_.get());
    // Hands on a base time set before this buffer arrived.
    if (buffer_) buffer_->SetBaseTime(baseTime_);
}

void CChannelBuffer::SetBaseTime(std::uint64_t micros) {
    baseTime_ = micros;
    if (buffer_) buffer_->SetBaseTime(micros);
}

std::wstring CChannelBuffer::FolderName() const {
    switch (kind_) {
    // Digital inputs are numbered after slot 8: slot 9 gives DIN1_CHANNEL.
    case kKindDigitalInput: return plat::WFormat(L"DIN%d_CHANNEL", slot_ - 8);
    case kKindLin: return L"LIN_CHANNEL";
    default: return plat::WFormat(L"CAN%d_CHANNEL", slot_);
    }
}

int CChannelBuffer::ChannelNumber() const {
    switch (kind_) {
    case kKindDigitalInput: return slot_ - 8;
    case kKindLin: return slot_ - 10;
    default: return slot_;
    }
}

}  // namespace framexport
