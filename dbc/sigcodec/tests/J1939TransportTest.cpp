// J1939 transport: the sender's RTS/CTS connection under a hand-driven clock,
// and the passive listener's BAM and RTS/CTS reassembly.
#include "SigCodecTestUtil.h"

#include "dbc/sigcodec/Analyser.h"
#include "dbc/sigcodec/Exchange.h"
#include "dbc/sigcodec/FrameForms.h"
#include "dbc/sigcodec/MultiFrmListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sigcodec {
using sigtest::Eventually;

namespace {

// Time moves only when the test says so; a waiter gives up once the clock
// has passed its deadline.
class ManualClock : public kq::Clock {
public:
    std::uint32_t NowMs() override { return now_; }
    bool WaitFor(plat::Event& event, std::uint32_t ms) override {
        const std::uint32_t deadline = now_ + ms;
        ++waits_;
        for (;;) {
            if (event.Wait(std::chrono::milliseconds(1))) return true;
            const std::uint32_t now = now_;
            ++looks_;
            if (static_cast<std::int32_t>(now - deadline) >= 0) return false;
        }
    }
    void SleepMs(std::uint32_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    void Advance(std::uint32_t ms) { now_ += ms; }
    int Waits() const { return waits_; }
    // How often a waiter has held the time against its deadline: once this
    // grows after an Advance, the waiter has seen the new time.
    int Looks() const { return looks_; }

private:
    std::atomic<std::uint32_t> now_{1000};
    std::atomic<int> waits_{0};
    std::atomic<int> looks_{0};
};

struct TpWire {
    std::mutex lock;
    std::vector<VCI_CanFrame> frames;
    size_t Count() {
        std::lock_guard l(lock);
        return frames.size();
    }
    VCI_CanFrame At(size_t i) {
        std::lock_guard l(lock);
        return frames.at(i);
    }
    static std::uint8_t Send(void* context, const void* frame) {
        auto* self = static_cast<TpWire*>(context);
        std::lock_guard l(self->lock);
        self->frames.push_back(*static_cast<const VCI_CanFrame*>(frame));
        return 1;
    }
};

struct Reports : IOnMultiTransDoneListener {
    struct Report {
        std::uint32_t id;
        std::vector<std::uint8_t> payload;
        std::uint32_t direction;
        size_t frames;
    };
    std::mutex lock;
    std::vector<Report> done;
    void OnMultiTransDone(std::uint32_t id, const std::vector<VCI_CanFrame>& frames, const std::uint8_t* data,
                          std::uint32_t length, std::uint32_t direction) override {
        std::lock_guard l(lock);
        done.push_back({id, std::vector<std::uint8_t>(data, data + length), direction, frames.size()});
    }
    size_t Count() {
        std::lock_guard l(lock);
        return done.size();
    }
};

VCI_CanFrame Cm(std::uint32_t id, std::initializer_list<std::uint8_t> data) {
    VCI_CanFrame f{};
    f.ID = id;
    f.ExternFlag = 1;
    f.DataLen = 8;
    std::copy(data.begin(), data.end(), f.Data);
    return f;
}

std::vector<std::uint8_t> Bytes(const VCI_CanFrame& f) { return std::vector<std::uint8_t>(f.Data, f.Data + 8); }

class Sender : public ::testing::Test {
protected:
    void SetUp() override {
        SetFrameType(1);  // the sender callback sees VCI frames
        testkit::WriteFile(dir_.file("tp.dbc"), "BO_ 2565800194 Tp: 20 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                                                " SG_ Z : 152|8@1+ (1,0) [0|0] \"\" X\n");
        ASSERT_TRUE(analyser_.Load(dir_.file("tp.dbc"), false));
        auto m = sigtest::NewMessage();
        ASSERT_TRUE(analyser_.MessageById(0x18EF0102, m.get()));
        m->signalList[0].rawValue = 0x11;
        m->signalList[1].rawValue = 0x99;
        ASSERT_TRUE(analyser_.Encode(m.get(), packets_));
        ASSERT_EQ(packets_.size(), 3u);
        exchange_.SetSender(&TpWire::Send, &wire_);
        exchange_.SetListener(&reports_);
    }
    void TearDown() override {
        if (worker_.joinable()) {
            exchange_.Stop();  // a connection still waiting after a failed check ends at once
            worker_.join();
        }
        SetFrameType(0);
    }
    void Connect() {
        finished_ = false;
        worker_ = std::thread([this] {
            exchange_.RunConnection(0x18EF0102, 20, packets_);
            finished_ = true;
        });
    }
    // The connection ended by itself (bounded: a stuck one fails the test, and
    // TearDown stops it).
    bool Finished() {
        if (!Eventually([&] { return finished_.load(); })) return false;
        worker_.join();
        return true;
    }
    // The connection has sent `frames` frames and waits for an answer.
    bool WaitingAfter(size_t frames, int waits) {
        return Eventually([&] { return wire_.Count() == frames && clock_.Waits() == waits; });
    }
    // Frames from the receiver (0x01) back to the sender (0x02).
    static VCI_CanFrame Cts(std::uint8_t count, std::uint8_t next) {
        return Cm(0x1CEC0201, {0x11, count, next, 0xFF, 0xFF, 0x00, 0xEF, 0x00});
    }

    testkit::TempDir dir_;
    ManualClock clock_;
    CAnalyser analyser_;
    CExchange exchange_{analyser_, true, clock_};
    std::vector<VCI_CanFrame> packets_;
    TpWire wire_;
    Reports reports_;
    std::thread worker_;
    std::atomic<bool> finished_{false};
};

TEST_F(Sender, AcknowledgedTransferByteExact) {
    Connect();
    ASSERT_TRUE(WaitingAfter(1, 1));
    const VCI_CanFrame rts = wire_.At(0);
    EXPECT_EQ(rts.ID, 0x1CEC0102u);
    EXPECT_EQ(rts.ExternFlag, 1);
    EXPECT_EQ(Bytes(rts), (std::vector<std::uint8_t>{0x10, 0x14, 0x00, 0x03, 0xFF, 0x00, 0xEF, 0x00}));
    EXPECT_EQ(exchange_.State(), CExchange::kRtsSent);

    // A CTS from another address pair is ignored.
    exchange_.OnControlFrame(Cm(0x1CEC0209, {0x11, 2, 1, 0xFF, 0xFF, 0x00, 0xEF, 0x00}));
    EXPECT_EQ(exchange_.State(), CExchange::kRtsSent);

    exchange_.OnControlFrame(Cts(2, 1));
    ASSERT_TRUE(WaitingAfter(3, 2));  // packets 1 and 2, then the wait for the next CTS
    EXPECT_EQ(wire_.At(1).ID, 0x1CEB0102u);
    EXPECT_EQ(Bytes(wire_.At(1)), (std::vector<std::uint8_t>{1, 0x11, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(wire_.At(2).Data[0], 2);

    exchange_.OnControlFrame(Cts(1, 3));
    ASSERT_TRUE(WaitingAfter(4, 3));
    // The last packet carries 6 payload bytes; the byte beyond is 0xFF.
    EXPECT_EQ(Bytes(wire_.At(3)), (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0x99, 0xFF}));
    EXPECT_EQ(wire_.At(3).DataLen, 8);

    exchange_.OnControlFrame(Cm(0x1CEC0201, {0x13, 0x14, 0x00, 0x03, 0xFF, 0x00, 0xEF, 0x00}));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(exchange_.State(), CExchange::kAcked);
    EXPECT_EQ(wire_.Count(), 4u);  // no abort
    ASSERT_EQ(reports_.Count(), 1u);
    EXPECT_EQ(reports_.done[0].id, 0x18EF0102u);
    EXPECT_EQ(reports_.done[0].direction, 0u);
    ASSERT_EQ(reports_.done[0].payload.size(), 20u);
    EXPECT_EQ(reports_.done[0].payload[0], 0x11);
    EXPECT_EQ(reports_.done[0].payload[19], 0x99);
}

TEST_F(Sender, NoCtsAbortsAfterTheAnswerTime) {
    Connect();
    ASSERT_TRUE(WaitingAfter(1, 1));
    clock_.Advance(CExchange::kAnswerMs - 1);
    // The waiter held the new time against its deadline and went on waiting:
    // the second look after this one read the new time, and a third follows
    // only if that one did not give up.
    const int looks = clock_.Looks();
    ASSERT_TRUE(Eventually([&] { return clock_.Looks() >= looks + 3; }));
    EXPECT_EQ(wire_.Count(), 1u);  // not yet
    clock_.Advance(1);
    ASSERT_TRUE(Finished());
    ASSERT_EQ(wire_.Count(), 2u);
    EXPECT_EQ(wire_.At(1).ID, 0x1CEC0102u);
    EXPECT_EQ(Bytes(wire_.At(1)), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xEF, 0x00}));
    EXPECT_EQ(exchange_.State(), CExchange::kAborted);
    EXPECT_EQ(exchange_.Mode(), CExchange::kNone);
    EXPECT_EQ(reports_.Count(), 0u);
}

TEST_F(Sender, SilenceAfterABurstAborts) {
    Connect();
    ASSERT_TRUE(WaitingAfter(1, 1));
    exchange_.OnControlFrame(Cts(2, 1));
    ASSERT_TRUE(WaitingAfter(3, 2));
    clock_.Advance(CExchange::kAnswerMs);
    ASSERT_TRUE(Finished());
    ASSERT_EQ(wire_.Count(), 4u);
    EXPECT_EQ(wire_.At(3).Data[0], 0xFF);
    EXPECT_EQ(exchange_.State(), CExchange::kAborted);
}

TEST_F(Sender, TheDataPhaseEndsAfterFiveSeconds) {
    Connect();
    ASSERT_TRUE(WaitingAfter(1, 1));
    exchange_.OnControlFrame(Cts(1, 1));
    ASSERT_TRUE(WaitingAfter(2, 2));
    // The receiver keeps asking for packet 1 again, slowly, until the phase is over.
    for (int i = 0; i < 4; ++i) {
        clock_.Advance(1200);
        exchange_.OnControlFrame(Cts(1, 1));
        ASSERT_TRUE(WaitingAfter(3 + i, 3 + i));
    }
    clock_.Advance(200);  // 5000 ms since the data phase began
    exchange_.OnControlFrame(Cts(1, 1));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(exchange_.State(), CExchange::kAborted);
    EXPECT_EQ(wire_.At(wire_.Count() - 1).Data[0], 0xFF);
}

TEST_F(Sender, PeerAbortAndBadCtsEndTheConnection) {
    Connect();
    ASSERT_TRUE(WaitingAfter(1, 1));
    exchange_.OnControlFrame(Cm(0x1CEC0201, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xEF, 0x00}));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(exchange_.State(), CExchange::kAborted);
    EXPECT_EQ(wire_.Count(), 1u);  // ended as done: nothing more sent

    // A CTS asking for packet 0 (or beyond the last) aborts instead of reading outside.
    exchange_.ResetFinished();
    Connect();
    ASSERT_TRUE(WaitingAfter(2, 2));
    exchange_.OnControlFrame(Cts(2, 0));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(wire_.At(2).Data[0], 0xFF);
    EXPECT_EQ(exchange_.State(), CExchange::kAborted);
}

struct ListenerCase : ::testing::Test {
    ManualClock clock;
    CMultiFrmListener listener{clock};
    Reports reports;
    void SetUp() override { listener.SetListener(&reports); }
    static VCI_CanFrame Dt(std::uint32_t id, std::uint8_t n) {
        VCI_CanFrame f = Cm(id, {n});
        for (int i = 1; i < 8; ++i) f.Data[i] = static_cast<std::uint8_t>(n * 10 + i);
        return f;
    }
};

TEST_F(ListenerCase, BroadcastTransferIsReassembled) {
    listener.Feed(Cm(0x1CECFF00, {0x20, 0x14, 0x00, 0x03, 0xFF, 0xF1, 0xFE, 0x00}));
    listener.Feed(Dt(0x1CEBFF00, 1));
    listener.Feed(Dt(0x1CEBFF00, 2));
    listener.Feed(Dt(0x1CEBFF00, 3));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.done[0].id, 0x1CFEF100u);
    EXPECT_EQ(reports.done[0].direction, 1u);
    EXPECT_EQ(reports.done[0].frames, 3u);
    ASSERT_EQ(reports.done[0].payload.size(), 20u);
    EXPECT_EQ(reports.done[0].payload[0], 11);
    EXPECT_EQ(reports.done[0].payload[19], 36);  // packet 3 byte 6
    EXPECT_EQ(listener.State(), CMultiFrmListener::kIdle);

    // A missing packet reports nothing.
    listener.Feed(Cm(0x1CECFF00, {0x20, 0x14, 0x00, 0x03, 0xFF, 0xF1, 0xFE, 0x00}));
    listener.Feed(Dt(0x1CEBFF00, 1));
    listener.Feed(Dt(0x1CEBFF00, 3));
    EXPECT_EQ(reports.Count(), 1u);
    // Frames outside the transport protocol are not looked at.
    EXPECT_FALSE(listener.Feed(Cm(0x18FEF100, {0x20})));
}

// Broadcasts of several senders on one bus, with the losses a real bus has.
struct BroadcastCase : ListenerCase {
    // TP.CM BAM and TP.DT of sender `src` for group `pgn`; data bytes tell the
    // sender and the packet apart so that a spliced transfer shows.
    static VCI_CanFrame Bam(std::uint8_t src, std::uint32_t pgn, std::uint16_t size, std::uint8_t packets) {
        return Cm(0x1CECFF00u | src, {0x20, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                      packets, 0xFF, static_cast<std::uint8_t>(pgn),
                                      static_cast<std::uint8_t>(pgn >> 8), static_cast<std::uint8_t>(pgn >> 16)});
    }
    static VCI_CanFrame Data(std::uint8_t src, std::uint8_t n) {
        VCI_CanFrame f = Cm(0x1CEBFF00u | src, {n});
        for (int i = 1; i < 8; ++i) f.Data[i] = static_cast<std::uint8_t>(src + n * 10 + i);
        return f;
    }
    static std::vector<std::uint8_t> Payload(std::uint8_t src, std::uint16_t size) {
        std::vector<std::uint8_t> p;
        for (std::uint8_t n = 1; p.size() < size; ++n)
            for (int i = 1; i < 8 && p.size() < size; ++i) p.push_back(static_cast<std::uint8_t>(src + n * 10 + i));
        return p;
    }
    void Send(std::uint8_t src, std::uint32_t pgn, std::uint16_t size) {
        const auto packets = static_cast<std::uint8_t>((size + 6) / 7);
        listener.Feed(Bam(src, pgn, size, packets));
        for (std::uint8_t n = 1; n <= packets; ++n) listener.Feed(Data(src, n));
    }
};

TEST_F(BroadcastCase, ALostPacketDoesNotStopLaterBroadcasts) {
    listener.Feed(Bam(0x00, 0xFEF1, 20, 3));
    listener.Feed(Data(0x00, 1));
    listener.Feed(Data(0x00, 3));  // packet 2 was lost
    EXPECT_EQ(reports.Count(), 0u);
    // The next announcements of the sender replace the stalled broadcast; their
    // data are reported under their own group, every one of them.
    for (std::uint32_t k = 0; k < 20; ++k) {
        clock.Advance(100);
        Send(0x00, 0xFE00 + k, 15);
    }
    ASSERT_EQ(reports.Count(), 20u);
    for (std::uint32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(reports.done[k].id, 0x1C000000u | ((0xFE00 + k) << 8)) << k;
        EXPECT_EQ(reports.done[k].payload, Payload(0x00, 15)) << k;
    }
}

TEST_F(BroadcastCase, InterleavedSendersAreReassembledApart) {
    listener.Feed(Bam(0x00, 0xFEF1, 20, 3));
    listener.Feed(Bam(0x17, 0xFEE5, 10, 2));
    listener.Feed(Data(0x00, 1));
    listener.Feed(Data(0x17, 1));
    listener.Feed(Data(0x00, 2));
    listener.Feed(Data(0x17, 2));
    listener.Feed(Data(0x00, 3));
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.done[0].id, 0x1CFEE517u);
    EXPECT_EQ(reports.done[0].payload, Payload(0x17, 10));
    EXPECT_EQ(reports.done[1].id, 0x1CFEF100u);
    EXPECT_EQ(reports.done[1].payload, Payload(0x00, 20));
    EXPECT_EQ(listener.Broadcasts(), 0u);
}

TEST_F(BroadcastCase, DataOfOtherSourcesAreNotSplicedIn) {
    listener.Feed(Bam(0x00, 0xFEF1, 20, 3));
    listener.Feed(Data(0x00, 1));
    listener.Feed(Data(0x42, 2));  // a sender without an announcement
    listener.Feed(Data(0x42, 3));
    EXPECT_EQ(reports.Count(), 0u);
    listener.Feed(Data(0x00, 2));
    listener.Feed(Data(0x00, 3));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.done[0].payload, Payload(0x00, 20));
}

TEST_F(BroadcastCase, AnnouncementsThatCannotBeTrueAreIgnored) {
    // 0 packets, and sizes that 3 packets cannot carry (or carry with one to spare).
    for (auto [size, packets] : {std::pair<std::uint16_t, std::uint8_t>{20, 0}, {22, 3}, {14, 3}, {0, 3}}) {
        listener.Feed(Bam(0x00, 0xFEF1, size, packets));
        EXPECT_EQ(listener.Broadcasts(), 0u) << size << "/" << int(packets);
    }
    listener.Feed(Data(0x00, 1));
    EXPECT_EQ(reports.Count(), 0u);
    Send(0x00, 0xFEF1, 20);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.done[0].payload, Payload(0x00, 20));
}

TEST_F(BroadcastCase, ASilentBroadcastIsDroppedAfter750ms) {
    listener.Feed(Bam(0x00, 0xFEF1, 20, 3));
    listener.Feed(Data(0x00, 1));
    clock.Advance(CMultiFrmListener::kBroadcastTimeoutMs - 1);
    listener.Feed(Data(0x00, 2));  // still in time: the silence starts again
    clock.Advance(CMultiFrmListener::kBroadcastTimeoutMs);
    listener.Feed(Data(0x00, 3));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(listener.Broadcasts(), 0u);
}

TEST_F(BroadcastCase, BroadcastsRunBesideAPointToPointTransfer) {
    listener.Feed(Cm(0x1CEC0102, {0x10, 0x0A, 0x00, 0x02, 0xFF, 0x00, 0xEF, 0x00}));
    listener.Feed(Cm(0x1CEC0201, {0x11, 0x02, 0x01, 0xFF, 0xFF, 0x00, 0xEF, 0x00}));
    Send(0x02, 0xFEF1, 10);  // the same sender broadcasts meanwhile
    listener.Feed(Dt(0x1CEB0102, 1));
    listener.Feed(Dt(0x1CEB0102, 2));
    listener.Feed(Cm(0x1CEC0201, {0x13, 0x0A, 0x00, 0x02, 0xFF, 0x00, 0xEF, 0x00}));
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.done[0].id, 0x1CFEF102u);
    EXPECT_EQ(reports.done[0].payload, Payload(0x02, 10));
    EXPECT_EQ(reports.done[1].id, 0x1CEF0102u);
    EXPECT_EQ(reports.done[1].payload[0], 11);
}

TEST_F(ListenerCase, PointToPointTransferAndTheStalledConnectionRule) {
    listener.Feed(Cm(0x1CEC0102, {0x10, 0x0A, 0x00, 0x02, 0xFF, 0x00, 0xEF, 0x00}));
    clock.Advance(4999);
    // A second RTS within 5000 ms of the unfinished one is refused.
    listener.Feed(Cm(0x1CEC0304, {0x10, 0x09, 0x00, 0x02, 0xFF, 0x00, 0xEE, 0x00}));
    listener.Feed(Cm(0x1CEC0201, {0x11, 0x02, 0x01, 0xFF, 0xFF, 0x00, 0xEF, 0x00}));
    EXPECT_EQ(listener.State(), CMultiFrmListener::kCts);
    listener.Feed(Dt(0x1CEB0102, 1));
    listener.Feed(Dt(0x1CEB0102, 2));
    EXPECT_EQ(reports.Count(), 0u);  // point to point waits for the acknowledgement
    listener.Feed(Cm(0x1CEC0201, {0x13, 0x0A, 0x00, 0x02, 0xFF, 0x00, 0xEF, 0x00}));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.done[0].id, 0x1CEF0102u);
    EXPECT_EQ(reports.done[0].payload.size(), 10u);
    EXPECT_EQ(reports.done[0].payload[9], 23);

    // After 5000 ms a new RTS replaces a stalled connection.
    listener.Feed(Cm(0x1CEC0102, {0x10, 0x0A, 0x00, 0x02, 0xFF, 0x00, 0xEF, 0x00}));
    clock.Advance(5000);
    listener.Feed(Cm(0x1CEC0304, {0x10, 0x09, 0x00, 0x02, 0xFF, 0x00, 0xEE, 0x00}));
    listener.Feed(Cm(0x1CEC0403, {0x11, 0x02, 0x01, 0xFF, 0xFF, 0x00, 0xEE, 0x00}));
    listener.Feed(Dt(0x1CEB0304, 1));
    listener.Feed(Dt(0x1CEB0304, 2));
    listener.Feed(Cm(0x1CEC0403, {0x13, 0x09, 0x00, 0x02, 0xFF, 0x00, 0xEE, 0x00}));
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.done[1].id, 0x1CEE0304u);
    EXPECT_EQ(reports.done[1].payload.size(), 9u);
}

}  // namespace

}  // namespace sigcodec
