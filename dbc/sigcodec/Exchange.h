#pragma once
// J1939 sender of one handle: messages longer than eight bytes queued by Send
// go out over one RTS/CTS connection each on the send thread; CTS, end-of-message
// acknowledgements and aborts come in through OnControlFrame.
#include "dbc/sigcodec/Analyser.h"
#include "dbc/sigcodec/KqSupport.h"
#include "dbc/sigcodec/KqThread.h"
#include "dbc/sigcodec/MultiFrmListener.h"
#include "dbc/sigcodec/SigCodec.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace sigcodec {

class CExchange {
public:
    enum State : std::uint32_t { kIdle = 0, kRtsSent = 1, kCtsReceived = 3, kSending = 4, kAcked = 5, kAborted = 6 };
    enum Mode : std::uint32_t { kNone = 0, kSendingMode = 1, kPeerRts = 2 };
    static constexpr std::uint32_t kAnswerMs = 1250;     // for a CTS or EOMA after RTS or a burst
    static constexpr std::uint32_t kDataPhaseMs = 5000;  // whole data phase
    static constexpr std::uint32_t kQueuePollMs = 50;

    // The analyser encodes the queued records; it belongs to the same handle.
    CExchange(CAnalyser& analyser, bool noSendThread, kq::Clock& clock = kq::SteadyClock());
    virtual ~CExchange();
    CExchange(const CExchange&) = delete;
    CExchange& operator=(const CExchange&) = delete;

    void SetListener(IOnMultiTransDoneListener* listener);
    void SetSender(SIGCODEC_SenderFunc sender, void* context);
    bool HasSendThread() const { return !noSendThread_; }

    // Sends one frame through the handle's classic sender in the form the
    // current frame type asks for; false when it fails or none is set.
    bool SendFrame(const VCI_CanFrame& frame);

    // Back to idle from an acknowledged or aborted connection.
    void ResetFinished();
    void Queue(const SIGCODEC_Message& record);
    void OnControlFrame(const VCI_CanFrame& frame);
    void Stop();

    std::uint32_t State() const;
    std::uint32_t Mode() const;

    // One connection for an encoded message (the send thread's step; public so
    // that the transport can be driven without the thread).
    void RunConnection(std::uint32_t id, std::uint16_t size, const std::vector<VCI_CanFrame>& packets);

private:
    static int SendThreadEntry(void* self);
    void SendLoop();
    VCI_CanFrame ControlFrame(const std::uint8_t data[8]) const;
    bool Abort();
    // Checks group number and crossed addresses of a frame against the connection.
    bool Matches(const VCI_CanFrame& f) const;

    CAnalyser& analyser_;
    kq::Clock& clock_;
    const bool noSendThread_;

    std::mutex senderLock_;
    SIGCODEC_SenderFunc sender_ = nullptr;
    void* senderContext_ = nullptr;
    IOnMultiTransDoneListener* listener_ = nullptr;

    // Connection, shared by the send thread and the thread that feeds control frames.
    mutable std::mutex conn_;
    std::uint8_t priority_ = 0, source_ = 0, dest_ = 0;
    std::uint32_t group_ = 0;
    std::uint16_t size_ = 0;
    std::uint8_t packetCount_ = 0;
    std::uint32_t state_ = kIdle;
    std::uint32_t mode_ = kNone;
    std::uint8_t ctsCount_ = 0, ctsNext_ = 0;
    bool ctsReceived_ = false;
    std::vector<std::uint8_t> bitmap_;
    std::vector<VCI_CanFrame> sent_;
    std::vector<VCI_CanFrame> packets_;
    bool waiting_ = false;
    std::uint32_t lastRtsMs_ = 0;

    std::atomic<bool> cancel_{false};
    std::atomic<bool> stop_{false};
    kq::ConditionVariable event_;

    std::mutex queueLock_;
    std::deque<std::unique_ptr<SIGCODEC_Message>> queue_;

    kq::Thread thread_;
};

}  // namespace sigcodec
