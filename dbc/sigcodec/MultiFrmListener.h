#pragma once
// Passive J1939 transport listener: watches TP.CM and TP.DT frames of transfers
// that other nodes carry out (broadcast or point to point), reassembles them
// and reports each complete one; it never answers.
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/SigCodec.h"

#include <cstdint>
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
    enum State : std::uint32_t { kIdle = 0, kRts = 1, kBam = 2, kCts = 3, kData = 4 };
    // A stalled point-to-point connection gives way to a new RTS after this long.
    static constexpr std::uint32_t kReplaceAfterMs = 5000;

    explicit CMultiFrmListener(kq::Clock& clock = kq::SteadyClock()) : clock_(clock) {}
    virtual ~CMultiFrmListener() = default;

    void SetListener(IOnMultiTransDoneListener* listener) { listener_ = listener; }
    // True when the frame belonged to the transport protocol.
    bool Feed(const VCI_CanFrame& frame);
    std::uint32_t State() const { return state_; }

private:
    void Open(const VCI_CanFrame& frame);
    void Complete();

    kq::Clock& clock_;
    IOnMultiTransDoneListener* listener_ = nullptr;
    std::uint32_t state_ = kIdle;
    std::uint16_t size_ = 0;
    std::uint8_t packets_ = 0;
    std::uint32_t group_ = 0;
    std::uint32_t openingId_ = 0;
    std::vector<VCI_CanFrame> slots_;
    std::vector<std::uint8_t> received_;
    std::vector<std::uint8_t> buffer_;  // valid until the next completion
    std::uint32_t startMs_ = 0;
    bool broadcast_ = false;
};

}  // namespace sigcodec
