/*
 * Sends queued messages as J1939 transport connections and follows the peer's answers. Queue
 * stores a copy; the send thread takes it, has the analyser encode it into packets and runs one
 * connection at a time: RTS, wait for CTS, a burst of data, then another CTS or the
 * acknowledgement. OnControlFrame takes the peer's control frames, changes the connection state
 * and wakes the sender through event_. That state is guarded by conn_, which is released while
 * frames go out and the listener is called.
 */
#include "dbc/sigcodec/Exchange.h"

#include "dbc/sigcodec/FrameForms.h"
#include "dbc/sigcodec/J1939.h"

#include <algorithm>
#include <cstring>

namespace sigcodec {
CExchange::CExchange(CAnalyser& analyser, bool noSendThread, kq::Clock& clock)
    : analyser_(analyser), clock_(clock), noSendThread_(noSendThread) {
    if (!noSendThread_) thread_.Start(&CExchange::SendThreadEntry, this);
}

CExchange::~CExchange() { Stop(); }

void CExchange::SetListener(IOnMultiTransDoneListener* listener) {
    std::lock_guard lock(conn_);
    listener_ = listener;
}

void CExchange::SetSender(SIGCODEC_SenderFunc sender, void* context) {
    std::lock_guard lock(senderLock_);
    sender_ = sender;
    senderContext_ = context;
}

// Copies function and context under one lock so that they belong together, then calls without it,
// so the callback may itself call SetSender. A missing sender counts as a failed send.
bool CExchange::SendFrame(const VCI_CanFrame& frame) {
    SIGCODEC_SenderFunc sender;
    void* context;
    {
        std::lock_guard lock(senderLock_);
        sender = sender_;
        context = senderContext_;
    }
    if (!sender) return false;
    if (FrameTypeIsVci()) return sender(context, &frame) != 0;
    struct {
        SIGCODEC_CanFrame frame;
        std::uint32_t sendType;
    } wire{FromVci(frame), 0};
    static_assert(sizeof(wire) == 20);
    return sender(context, &wire) != 0;
}

std::uint32_t CExchange::State() const {
    std::lock_guard lock(conn_);
    return state_;
}

std::uint32_t CExchange::Mode() const {
    std::lock_guard lock(conn_);
    return mode_;
}

void CExchange::ResetFinished() {
    std::lock_guard lock(conn_);
    if (state_ == kAcked || state_ == kAborted) state_ = kIdle;
}

void CExchange::Queue(const SIGCODEC_Message& record) {
    auto copy = std::make_unique<SIGCODEC_Message>(record);
    std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(copy));
}

void CExchange::Stop() {
    // The order matters: the flags keep the loop from taking up more work, and the state is
    // cleared before the event is set, so that a woken connection finds kIdle and leaves. conn_ is
    // released before the join, since the send thread needs it to finish.
    stop_ = true;
    cancel_ = true;
    {
        std::lock_guard lock(conn_);
        waiting_ = false;
        state_ = kIdle;
        mode_ = kNone;
        size_ = 0;
        packetCount_ = 0;
    }
    event_.Set();  // a connection in its wait ends at once
    if (thread_.Started()) thread_.Join();
}

int CExchange::SendThreadEntry(void* self) {
    static_cast<CExchange*>(self)->SendLoop();
    return 0;
}

void CExchange::SendLoop() {
    while (!stop_) {
        std::unique_ptr<SIGCODEC_Message> record;
        {
            std::lock_guard lock(queueLock_);
            if (!queue_.empty()) {
                record = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (!record) {
            clock_.SleepMs(kQueuePollMs);
            continue;
        }
        std::vector<VCI_CanFrame> packets;
        analyser_.Encode(record.get(), packets);
        {
            // Clears the outcome of the previous connection; a leftover kAcked or kAborted would
            // make RunConnection refuse this one.
            std::lock_guard lock(conn_);
            state_ = kIdle;
            mode_ = kNone;
            size_ = 0;
            packetCount_ = 0;
        }
        if (!cancel_)
            RunConnection(record->id & 0x7FFFFFFFu, static_cast<std::uint16_t>(std::min<std::uint32_t>(record->size, 0xFFFF)),
                          packets);
    }
}

// Call with conn_ held, since dest_ and source_ are read. For dest_ 0x21 and source_ 0x03 the
// identifier is 0x1CEC2103.
VCI_CanFrame CExchange::ControlFrame(const std::uint8_t data[8]) const {
    VCI_CanFrame f{};
    f.ID = 0x1CEC0000u | (std::uint32_t(dest_) << 8) | source_;
    f.ExternFlag = 1;
    f.DataLen = 8;
    std::memcpy(f.Data, data, 8);
    return f;
}

// Marks the connection aborted whether or not the frame could be sent. The group goes low byte
// first: 0x00FECA becomes CA FE 00. Call with conn_ released, as it is locked here.
bool CExchange::Abort() {
    std::uint8_t data[8];
    VCI_CanFrame frame;
    {
        std::lock_guard lock(conn_);
        const std::uint8_t d[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, std::uint8_t(group_), std::uint8_t(group_ >> 8),
                                   std::uint8_t(group_ >> 16)};
        std::memcpy(data, d, 8);
        frame = ControlFrame(data);
    }
    SendFrame(frame);
    std::lock_guard lock(conn_);
    state_ = kAborted;
    mode_ = kNone;
    return false;
}

void CExchange::RunConnection(std::uint32_t x, std::uint16_t z, const std::vector<VCI_CanFrame>& packets) {
    event_.Reset();
    // Rounds up to packets of 7 bytes: 20 bytes give 26 / 7 = 3, and 1785 give 255.
    const std::uint8_t count = static_cast<std::uint8_t>((z + 6) / 7);
    bool idle;
    VCI_CanFrame rts{};
    {
        std::lock_guard lock(conn_);
        mode_ = kSendingMode;
        priority_ = static_cast<std::uint8_t>((x >> 26) & 7);
        source_ = static_cast<std::uint8_t>(x & 0xFF);
        dest_ = static_cast<std::uint8_t>((x >> 8) & 0xFF);
        group_ = GroupNumber(x);
        idle = state_ == kIdle;  // a peer's RTS may hold the state
        const std::uint8_t d[8] = {kTpRts, std::uint8_t(z), std::uint8_t(z >> 8), count, 0xFF,
                                   std::uint8_t(group_), std::uint8_t(group_ >> 8), std::uint8_t(group_ >> 16)};
        rts = ControlFrame(d);
    }
    if (!idle || !SendFrame(rts)) {
        Abort();
        return;
    }
    {
        std::lock_guard lock(conn_);
        size_ = z;
        packetCount_ = count;
        bitmap_.assign(count, 0);
        packets_ = packets;
        state_ = kRtsSent;
        waiting_ = true;
    }
    clock_.WaitFor(event_, kAnswerMs);

    std::int32_t next = 0, allowed = 0;
    // From the last CTS: the first packet to send and how many; false when it
    // points past the encoded packets.
    auto window = [&]() {
        // Needs conn_ held. The peer counts packets from 1: with 10 packets, a CTS for 5 from
        // number 8 gives next 7 and allowed 3, as only three are left. Number 0, or one above 10,
        // returns false.
        next = std::int32_t(ctsNext_) - 1;
        allowed = ctsCount_;
        const std::int32_t total = static_cast<std::int32_t>(packets_.size());
        if (next < 0 || next >= total) return false;
        if (next + allowed > total) allowed = total - next;
        return true;
    };
    {
        std::unique_lock lock(conn_);
        // After an abort by the peer or a Stop no abort frame is owed; a timeout or a CTS outside
        // the packets does send one.
        if (state_ == kAborted || !waiting_) {
            mode_ = kNone;
            return;
        }
        if (state_ != kCtsReceived || !window()) {
            lock.unlock();
            Abort();
            return;
        }
        state_ = kSending;
        sent_.clear();
    }
    const std::uint32_t start = clock_.NowMs();
    for (;;) {
        {
            std::lock_guard lock(conn_);
            if (!waiting_) break;
            // The limit covers all bursts since the first CTS and is tested between bursts only.
            // The jump leaves the guard's scope, so conn_ is free again when Abort locks it.
            if (clock_.NowMs() - start >= kDataPhaseMs || !ctsReceived_) {
                goto abort;
            }
            ctsReceived_ = false;
            // Every burst is sent in state 4, also after a second CTS, so that
            // the acknowledgement of a transfer of several bursts is accepted.
            state_ = kSending;
        }
        for (std::int32_t p = next; p < next + allowed; ++p) {
            VCI_CanFrame frame;
            {
                std::lock_guard lock(conn_);
                if (static_cast<size_t>(p) < bitmap_.size()) bitmap_[p] = 1;
                frame = packets_[p];
                frame.ID = 0x1CEB0000u | (std::uint32_t(dest_) << 8) | source_;
            }
            frame.ExternFlag = 1;
            frame.RemoteFlag = 0;
            frame.SendType = 0;
            // Data frames go out with 8 bytes; a packet of 6 gets 0xFF in bytes 6 and 7.
            for (std::uint32_t b = std::min<std::uint32_t>(frame.DataLen, 8); b < 8; ++b) frame.Data[b] = 0xFF;
            frame.DataLen = 8;
            if (!SendFrame(frame)) goto abort;
            std::lock_guard lock(conn_);
            // Recorded as sent, so a packet the peer asks for again appears twice in the
            // listener's frames.
            sent_.push_back(frame);
        }
        clock_.WaitFor(event_, kAnswerMs);
        {
            std::lock_guard lock(conn_);
            // Stopped, acknowledged or aborted by the peer: nothing more to send. A timeout leaves
            // kSending in place and so ends in the abort below.
            if (state_ == kIdle || state_ == kAcked || state_ == kAborted) {
                mode_ = kNone;
                return;
            }
            if (state_ != kCtsReceived || !window()) goto abort;
        }
    }
abort:
    Abort();
}

// An answer runs the other way, so its source must be our destination and the reverse: after
// sending from 0x03 to 0x21, the identifier of an answer ends in 0x0321. Call with conn_ held.
bool CExchange::Matches(const VCI_CanFrame& f) const {
    return GroupOf(f) == group_ && (f.ID & 0xFF) == dest_ && ((f.ID >> 8) & 0xFF) == source_;
}

void CExchange::OnControlFrame(const VCI_CanFrame& f) {
    if (f.DataLen != 8) return;
    IOnMultiTransDoneListener* report = nullptr;
    std::uint32_t reportId = 0;
    std::vector<VCI_CanFrame> reportFrames;
    std::vector<std::uint8_t> payload;
    {
        std::lock_guard lock(conn_);
        switch (f.Data[0]) {
        case kTpRts:
            if (state_ == kAcked || state_ == kAborted) state_ = kIdle;
            if (mode_ == kNone && state_ == kIdle) {
                // Noted only; reassembly of a peer's transfer is the listeners' work.
                size_ = static_cast<std::uint16_t>(f.Data[1] | (f.Data[2] << 8));
                packetCount_ = f.Data[3];
                priority_ = static_cast<std::uint8_t>((f.ID >> 26) & 7);
                source_ = static_cast<std::uint8_t>(f.ID & 0xFF);
                dest_ = static_cast<std::uint8_t>((f.ID >> 8) & 0xFF);
                group_ = GroupOf(f);
                sent_.assign(packetCount_, VCI_CanFrame{});
                bitmap_.assign(packetCount_, 0);
                mode_ = kPeerRts;
                state_ = kRtsSent;
                lastRtsMs_ = clock_.NowMs();
            }
            break;
        case kTpCts:
            if (mode_ != kSendingMode || state_ == kIdle || state_ == kAcked) break;
            if (state_ == kAborted) {
                ctsReceived_ = true;
                event_.Set();
                break;
            }
            if (!Matches(f)) break;
            ctsCount_ = f.Data[1];
            ctsNext_ = f.Data[2];
            state_ = kCtsReceived;
            ctsReceived_ = true;
            event_.Set();
            break;
        case kTpEoma:
            if (mode_ != kSendingMode || state_ != kSending || !Matches(f)) break;
            // The acknowledgement must repeat the announced size and packet count, for example 20
            // bytes and 3 packets; otherwise it is ignored and the sender is not woken.
            if ((f.Data[1] | (f.Data[2] << 8)) != size_ || f.Data[3] != packetCount_) break;
            state_ = kAcked;
            mode_ = kNone;
            event_.Set();
            // Without as many packets as the size calls for, the transfer still ends as
            // acknowledged but is not reported. Byte 0 of each packet is skipped and the last
            // gives only the rest: 20 bytes come as 7, 7 and 6.
            if (packets_.size() == (size_ + 6u) / 7u) {
                payload.reserve(size_);
                for (const VCI_CanFrame& p : packets_) {
                    const size_t n = std::min<size_t>(7, size_ - payload.size());
                    payload.insert(payload.end(), p.Data + 1, p.Data + 1 + n);
                    if (payload.size() >= size_) break;
                }
                std::fill(bitmap_.begin(), bitmap_.end(), 0);
                report = listener_;
                // Rebuilds the identifier without bit 31: priority 6, group 0xEF00, dest_ 0x21 and
                // source_ 0x03 give 0x18EF2103.
                reportId = (std::uint32_t(priority_) << 26) | ((group_ | dest_) << 8) | source_;
                reportFrames = sent_;
            }
            break;
        case kTpAbort:
            if (mode_ == kNone) {
                event_.Set();
                break;
            }
            if (!Matches(f)) break;
            waiting_ = false;
            state_ = kAborted;
            mode_ = kNone;
            event_.Set();
            break;
        default:
            break;
        }
    }
    // With conn_ released the listener may call State or SetListener. Frames and payload are
    // locals and last only for the call.
    if (report) report->OnMultiTransDone(reportId, reportFrames, payload.data(), static_cast<std::uint32_t>(payload.size()), 0);
}

}  // namespace sigcodec
