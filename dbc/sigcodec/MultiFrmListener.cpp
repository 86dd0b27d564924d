/*
 * Rebuilds multi-packet J1939 messages from the frames given to Feed. Control frames drive the
 * state of the single point-to-point connection or open a broadcast entry for their sender; data
 * packets fill numbered slots. Once a transfer is complete, Report joins the slots and calls the
 * listener before Feed returns. No lock guards the members, so calls on one object must not
 * overlap.
 */
#include "dbc/sigcodec/MultiFrmListener.h"

#include "dbc/sigcodec/J1939.h"

#include <algorithm>
#include <cstring>

namespace sigcodec {
namespace {

constexpr std::uint8_t kGlobalAddress = 0xFF;

std::uint16_t SizeOf(const VCI_CanFrame& f) { return static_cast<std::uint16_t>(f.Data[1] | (f.Data[2] << 8)); }
std::uint8_t SourceOf(const VCI_CanFrame& f) { return static_cast<std::uint8_t>(f.ID & 0xFF); }
std::uint8_t DestinationOf(const VCI_CanFrame& f) { return static_cast<std::uint8_t>((f.ID >> 8) & 0xFF); }

// An announcement is believed only when its packets can carry its size with none to spare.
bool Plausible(const VCI_CanFrame& f) {
    const std::uint32_t packets = f.Data[3];
    const std::uint32_t size = SizeOf(f);
    // Three packets, for example, accept sizes 15 to 21.
    return packets != 0 && size > (packets - 1) * 7 && size <= packets * 7;
}

}  // namespace

void CMultiFrmListener::Transfer::Open(const VCI_CanFrame& f) {
    size = SizeOf(f);
    packets = f.Data[3];
    group = GroupOf(f);
    openingId = f.ID;
    slots.assign(packets, VCI_CanFrame{});
    received.assign(packets, 0);
}

bool CMultiFrmListener::Transfer::Store(const VCI_CanFrame& f) {
    const std::uint32_t n = f.Data[0];
    // Packets are numbered from 1; number 0 and those past the announced count are refused. A
    // repeated packet replaces the earlier copy.
    if (n < 1 || n > slots.size()) return false;
    slots[n - 1] = f;
    received[n - 1] = 1;
    return true;
}

bool CMultiFrmListener::Transfer::AllReceived() const {
    return std::find(received.begin(), received.end(), 0) == received.end();
}

bool CMultiFrmListener::Feed(const VCI_CanFrame& f) {
    const std::uint32_t key = PgnMaskedId(f.ID);
    if (key != kTpDt && key != kTpCm) return false;
    // There is no timer, so each transport frame first clears out the broadcasts that have gone
    // quiet.
    DropSilentBroadcasts();
    if (key == kTpDt) {
        // Broadcast data go to the global address; anything else belongs to the
        // point-to-point connection.
        if (DestinationOf(f) == kGlobalAddress) {
            FeedBroadcast(f, false);
            return true;
        }
        // Packets count only after a CTS. Others are ignored, yet still return true as transport
        // frames.
        if (state_ != kCts && state_ != kData) return true;
        if (p2p_.Store(f)) state_ = kData;
        return true;
    }
    switch (f.Data[0]) {
    case kTpRts:
        // The age runs from the RTS, not from the last packet; the unsigned difference survives a
        // wrap of the clock.
        if (state_ != kIdle && clock_.NowMs() - startMs_ < kReplaceAfterMs) break;
        p2p_.Open(f);
        state_ = kRts;
        startMs_ = clock_.NowMs();
        break;
    case kTpBam:
        FeedBroadcast(f, true);
        break;
    case kTpCts:
        // A CTS between bursts arrives in kData and need not change the state, since packets are
        // accepted there as well.
        if ((state_ == kRts || state_ == kCts) && GroupOf(f) == p2p_.group) state_ = kCts;
        break;
    case kTpEoma:
        if (state_ == kData && GroupOf(f) == p2p_.group && SizeOf(f) == p2p_.size && f.Data[3] == p2p_.packets &&
            p2p_.AllReceived()) {
            std::fill(p2p_.received.begin(), p2p_.received.end(), 0);
            // Idle before the report, so a listener that asks for the state sees the connection
            // finished.
            state_ = kIdle;
            Report(p2p_);
        }
        break;
    case kTpAbort: {
        if (GroupOf(f) == p2p_.group) state_ = kIdle;
        // The same abort also ends a broadcast of that group by the frame's sender.
        auto it = broadcasts_.find(SourceOf(f));
        if (it != broadcasts_.end() && it->second.group == GroupOf(f)) broadcasts_.erase(it);
        break;
    }
    default:
        break;
    }
    return true;
}

void CMultiFrmListener::FeedBroadcast(const VCI_CanFrame& f, bool announcement) {
    const std::uint8_t source = SourceOf(f);
    if (announcement) {
        // A new announcement ends whatever the sender broadcast before.
        broadcasts_.erase(source);
        if (!Plausible(f)) return;
        Transfer& t = broadcasts_[source];
        t.Open(f);
        t.lastMs = clock_.NowMs();
        return;
    }
    auto it = broadcasts_.find(source);
    if (it == broadcasts_.end() || !it->second.Store(f)) return;
    it->second.lastMs = clock_.NowMs();
    if (!it->second.AllReceived()) return;
    // Out of the table before the listener hears of it.
    const Transfer done = std::move(it->second);
    broadcasts_.erase(it);
    Report(done);
}

void CMultiFrmListener::DropSilentBroadcasts() {
    const std::uint32_t now = clock_.NowMs();
    std::erase_if(broadcasts_, [&](const auto& entry) { return now - entry.second.lastMs >= kBroadcastTimeoutMs; });
}

void CMultiFrmListener::Report(const Transfer& t) {
    buffer_.assign(t.size, 0);
    std::uint32_t filled = 0;
    for (const VCI_CanFrame& s : t.slots) {
        if (filled >= t.size) break;
        // The last packet may be padded: a size of 9 takes seven bytes, then two.
        const std::uint32_t n = std::min<std::uint32_t>(7, t.size - filled);
        std::memcpy(buffer_.data() + filled, s.Data + 1, n);
        filled += n;
    }
    // The priority and source address come from the opening frame; below PDU format 0xF0 the
    // destination is kept too. Group 0xFECA opened by 0x1CECFF00 is reported as 0x1CFECA00.
    const std::uint32_t mask = ((t.group >> 8) & 0xFF) >= 0xF0 ? 0xFC0000FFu : 0xFC00FFFFu;
    const std::uint32_t id = (t.group << 8) | (t.openingId & mask);
    if (listener_) listener_->OnMultiTransDone(id, t.slots, buffer_.data(), t.size, 1);
}

}  // namespace sigcodec
