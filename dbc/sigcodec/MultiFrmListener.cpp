#include "dbc/sigcodec/MultiFrmListener.h"

#include "dbc/sigcodec/J1939.h"

#include <algorithm>
#include <cstring>

namespace sigcodec {
namespace {

std::uint32_t GroupOf(const VCI_CanFrame& f) { return f.Data[5] | (f.Data[6] << 8) | (std::uint32_t(f.Data[7]) << 16); }
std::uint16_t SizeOf(const VCI_CanFrame& f) { return static_cast<std::uint16_t>(f.Data[1] | (f.Data[2] << 8)); }

}  // namespace

void CMultiFrmListener::Open(const VCI_CanFrame& f) {
    size_ = SizeOf(f);
    packets_ = f.Data[3];
    group_ = GroupOf(f);
    openingId_ = f.ID;
    slots_.assign(packets_, VCI_CanFrame{});
    received_.assign(packets_, 0);
}

bool CMultiFrmListener::Feed(const VCI_CanFrame& f) {
    const std::uint32_t key = PgnMaskedId(f.ID);
    if (key == kTpDt) {
        if (state_ != kBam && state_ != kCts && state_ != kData) return true;
        const std::uint32_t n = f.Data[0];
        if (n >= 1 && n <= slots_.size()) {
            slots_[n - 1] = f;
            received_[n - 1] = 1;
            state_ = kData;
            if (broadcast_ && n == packets_) Complete();
        }
        return true;
    }
    if (key != kTpCm) return false;
    switch (f.Data[0]) {
    case kTpRts:
        if (state_ != kIdle && clock_.NowMs() - startMs_ < kReplaceAfterMs) break;
        Open(f);
        state_ = kRts;
        startMs_ = clock_.NowMs();
        broadcast_ = false;
        break;
    case kTpBam:
        if (state_ != kIdle) break;
        Open(f);
        state_ = kBam;
        broadcast_ = true;
        break;
    case kTpCts:
        if ((state_ == kRts || state_ == kCts) && GroupOf(f) == group_) state_ = kCts;
        break;
    case kTpEoma:
        if (state_ == kData && GroupOf(f) == group_ && SizeOf(f) == size_ && f.Data[3] == packets_) Complete();
        break;
    case kTpAbort:
        if (GroupOf(f) == group_) state_ = kIdle;
        break;
    default:
        break;
    }
    return true;
}

void CMultiFrmListener::Complete() {
    if (std::find(received_.begin(), received_.end(), 0) != received_.end()) return;
    buffer_.assign(size_, 0);
    std::uint32_t filled = 0;
    for (const VCI_CanFrame& s : slots_) {
        const std::uint32_t n = std::min<std::uint32_t>(7, size_ - filled);
        std::memcpy(buffer_.data() + filled, s.Data + 1, n);
        filled += n;
        if (filled >= size_) break;
    }
    std::fill(received_.begin(), received_.end(), 0);
    const std::uint32_t mask = ((group_ >> 8) & 0xFF) >= 0xF0 ? 0xFC0000FFu : 0xFC00FFFFu;
    const std::uint32_t id = (group_ << 8) | (openingId_ & mask);
    state_ = kIdle;
    if (listener_) listener_->OnMultiTransDone(id, slots_, buffer_.data(), size_, 1);
}

}  // namespace sigcodec
