#pragma once
// Passive J1939 transport listener: watches TP.CM and TP.DT frames of transfers
// that other nodes carry out (broadcast or point to point), reassembles them
// and reports each complete one; it never answers.
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/SigCodec.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace sigcodec {

class IOnMultiTransDoneListener {
public:
    virtual void OnMultiTransDone(std::uint32_t id, const std::vector<VCI_CanFrame>& frames, const std::uint8_t* data,
                                  std::uint32_t length, std::uint32_t direction) = 0;
    virtual ~IOnMultiTransDoneListener() = default;
};

class CMultiFrmListener {
public:
    // State of the point-to-point connection; broadcasts are kept apart, one per sender.
    enum State : std::uint32_t { kIdle = 0, kRts = 1, kBam = 2, kCts = 3, kData = 4 };
    // A stalled point-to-point connection gives way to a new RTS after this long.
    static constexpr std::uint32_t kReplaceAfterMs = 5000;
    // A broadcast that hears nothing for this long is given up, as J1939 receivers do.
    static constexpr std::uint32_t kBroadcastTimeoutMs = 750;

    explicit CMultiFrmListener(kq::Clock& clock = kq::SteadyClock()) : clock_(clock) {}
    virtual ~CMultiFrmListener() = default;

    void SetListener(IOnMultiTransDoneListener* listener) { listener_ = listener; }
    // True when the frame belonged to the transport protocol.
    bool Feed(const VCI_CanFrame& frame);
    std::uint32_t State() const { return state_; }
    // Broadcasts under way (one at most per sender).
    std::size_t Broadcasts() const { return broadcasts_.size(); }

private:
    struct Transfer {
        std::uint16_t size = 0;
        std::uint8_t packets = 0;
        std::uint32_t group = 0;
        std::uint32_t openingId = 0;
        std::vector<VCI_CanFrame> slots;
        std::vector<std::uint8_t> received;
        std::uint32_t lastMs = 0;  // broadcasts: when the sender was last heard

        void Open(const VCI_CanFrame& frame);
        // Stores data packet n (1-based); false when it has no slot.
        bool Store(const VCI_CanFrame& frame);
        bool AllReceived() const;
    };

    void FeedBroadcast(const VCI_CanFrame& frame, bool announcement);
    void DropSilentBroadcasts();
    // Reassembles a transfer whose slots are all filled and reports it.
    void Report(const Transfer& transfer);

    kq::Clock& clock_;
    IOnMultiTransDoneListener* listener_ = nullptr;
    std::uint32_t state_ = kIdle;
    Transfer p2p_;
    std::uint32_t startMs_ = 0;
    std::map<std::uint8_t, Transfer> broadcasts_;  // by source address
    std::vector<std::uint8_t> buffer_;             // valid until the next completion
};

}  // namespace sigcodec
