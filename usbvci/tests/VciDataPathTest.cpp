// CAN and LIN traffic: batches and acknowledgements, the receive queues, the
// conversion of received records and the error map, the LIN commands.
#include "SimFixture.h"

#include <cstring>

namespace vcitest {
using usbsim::SimFault;
using usbsim::SimStore;
using usbsim::SimRecord;

namespace {

// Flag bit 7 of a data record: an error record.
constexpr WORD kErrorRecord = 0x80;

class VciDataPathTest : public SimFixture {
protected:
    // Turns each write on the data pipe into its number of records, so a test can compare how a
    // call was split, in sending order.
    std::vector<std::size_t> BatchSizes() const {
        std::vector<std::size_t> sizes;
        for (const auto& w : sim_->DataWrites()) sizes.push_back(w.size() / SimRecord::kSize);
        return sizes;
    }

    // The fixed time stamp lets a test recognise it after conversion. The data must fit into the
    // record's array, since the copy does not check its length.
    static SimRecord Record(DWORD idWord, WORD flags, BYTE channel, std::vector<BYTE> data) {
        SimRecord r;
        r.timeStamp = 0x01020304;
        r.idWord = idWord;
        r.flags = flags;
        r.channel = channel;
        r.dataLen = static_cast<BYTE>(data.size());
        std::copy(data.begin(), data.end(), r.data.begin());
        return r;
    }

    // Delivers records on the data-in pipe and waits until the receive thread
    // has sorted them (a marker frame on channel 0 comes last). A marker that
    // never comes (records the library cannot read) fails the test.
    void Deliver(std::vector<SimRecord> records) {
        records.push_back(Record(0x7FF, 0, 0, {0xEE}));
        sim_->SendDataRecords(records);
        VCI_CanFrame frames[64];
        bool marker = false;
        // Bounds the wait: 100 rounds of at most 100 ms each give up after about 10 s instead of
        // hanging.
        for (int round = 0; round < 100 && !marker; ++round) {
            const DWORD n = lib_->Receive(32, 0, 0, frames, 64, 100);
            for (DWORD i = 0; i < n; ++i) {
                // Reading for the marker also takes the test's own channel 0 frames out of the
                // library, so they are kept in channel0_. A test must not send ID 0x7FF with first
                // byte 0xEE itself.
                if (frames[i].ID == 0x7FF && frames[i].Data[0] == 0xEE) marker = true;
                else channel0_.push_back(frames[i]);
            }
        }
        ASSERT_TRUE(marker) << "the records did not come through";
    }

    // Channel 0 frames that Deliver took out while looking for its marker, in order of arrival.
    // Check these instead of calling Receive again; channel 1, LIN and error records stay queued
    // in the library.
    std::vector<VCI_CanFrame> channel0_;
};

std::vector<VCI_CanFrame> Frames(int count, BYTE channelTag = 0) {
    std::vector<VCI_CanFrame> frames(count);
    for (int i = 0; i < count; ++i) {
        frames[i] = {};
        frames[i].ID = 0x100 + i;
        // Has high bits set on purpose: only 0x01 of it may reach the record's flags, as the
        // 23-frame test checks.
        frames[i].SendType = 0xF1;
        frames[i].DataLen = 8;
        frames[i].Data[0] = static_cast<BYTE>(i + channelTag);
    }
    return frames;
}

TEST_F(VciDataPathTest, TwentyThreeFramesGoAs3And10And10) {
    OpenDevice();
    auto frames = Frames(23);
    frames[0].RemoteFlag = 1;
    frames[0].ExternFlag = 3;  // only bit 0 counts
    frames[0].Reserved[0] = 0x99;
    EXPECT_EQ(lib_->Transmit(32, 0, 1, frames.data(), 23), 23u);
    // The remainder goes first: 23 % 10 = 3 frames, then full batches of ten. LIN does it the
    // other way round.
    EXPECT_EQ(BatchSizes(), (std::vector<std::size_t>{3, 10, 10}));
    const SimRecord first = SimRecord::Decode(sim_->DataWrites()[0].data());
    EXPECT_EQ(first.idWord, 0x100u);
    // 0x01 comes from SendType 0xF1, 0x20 from RemoteFlag and 0x40 from ExternFlag. The 3 in
    // ExternFlag and the 0x99 in Reserved must leave no other bits behind.
    EXPECT_EQ(first.flags, 0x01 | 0x20 | 0x40);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.dataLen, 8);

    sim_->ClearTraffic();
    EXPECT_EQ(lib_->Transmit(32, 0, 0, frames.data(), 10), 10u);
    // An exact multiple of ten has no remainder, and no empty batch may be sent for it.
    EXPECT_EQ(BatchSizes(), (std::vector<std::size_t>{10}));
}

TEST_F(VciDataPathTest, AcknowledgementDecidesWhatCountsAsSent) {
    OpenDevice();
    auto frames = Frames(23);
    struct Case {
        const char* what;
        // Called with the batch index; a returned value replaces the acknowledged count, and
        // nullopt leaves the normal acknowledgement.
        std::function<std::optional<BYTE>(std::size_t, BYTE)> ack;
        DWORD sent;
    };
    // A batch counts only when all of it is acknowledged, and sending stops at the first that is
    // not. With 9 of 10 accepted in the second batch the result is 3, not 12.
    const Case cases[] = {
        {"second batch short", [](std::size_t b, BYTE) { return b == 1 ? std::optional<BYTE>(9) : std::nullopt; }, 3},
        {"first batch short", [](std::size_t b, BYTE) { return b == 0 ? std::optional<BYTE>(0) : std::nullopt; }, 0},
        {"all accepted", nullptr, 23},
    };
    for (const Case& c : cases) {
        sim_->ClearTraffic();
        sim_->SetAckCount(c.ack);
        EXPECT_EQ(lib_->Transmit(32, 0, 0, frames.data(), 23), c.sent) << c.what;
    }
    sim_->SetAckCount(nullptr);
    // Two acknowledgements pass and the third is refused, so 3 + 10 = 13 frames count as sent.
    sim_->SetFault(10, SimFault().Status(1).After(2));
    EXPECT_EQ(lib_->Transmit(32, 0, 0, frames.data(), 23), 13u);
    // Without an acknowledgement the batch counts as unsent, even though its records may have been
    // written.
    sim_->SetFault(10, SimFault().Swallow());
    EXPECT_EQ(lib_->Transmit(32, 0, 0, frames.data(), 5), 0u);
}

TEST_F(VciDataPathTest, RejectedArgumentsSendNothing) {
    OpenDevice();
    auto frames = Frames(3);
    EXPECT_EQ(lib_->Transmit(32, 0, 0, frames.data(), 0), 0u);
    EXPECT_EQ(lib_->Transmit(32, 0, 2, frames.data(), 3), 0u);
    VCI_LinFrame lin[2] = {};
    // CAN has channels 0 and 1 here, while LIN traffic is accepted for index 0 only.
    EXPECT_EQ(lib_->TransmitLIN(32, 0, 1, lin, 2), 0u);
    EXPECT_EQ(lib_->TransmitLIN(32, 0, 0, lin, 0), 0u);
    EXPECT_TRUE(sim_->DataWrites().empty());
    VCI_CanFrame out[1];
    EXPECT_EQ(lib_->Receive(32, 0, 2, out, 1, 0), 0u);
    // This channel is valid: the 0 means an empty queue with no wait, not a refused argument.
    EXPECT_EQ(lib_->Receive(32, 0, 0, out, 1, 0), 0u);
    EXPECT_EQ(lib_->GetReceiveNum(32, 0, 2), 0u);
    EXPECT_EQ(lib_->ClearBuffer(32, 0, 2), 0u);
}

TEST_F(VciDataPathTest, ReceivedRecordsAreSortedAndConverted) {
    OpenDevice();
    // The bits above the 29-bit identifier tell the kind: 0x40000000 is LIN, and 0x60000000
    // matches neither kind. Flags 0x40 and 0x20 mean extended and remote for CAN records.
    Deliver({
        Record(0x123, 0, 1, {1, 2, 3}),                 // channel 1, standard
        Record(0x1ABCDEF1, 0x40, 0, {9}),               // extended keeps 29 bits
        Record(0x1ABCDEF1, 0x20, 0, {}),                // standard remote keeps 11 bits
        Record(0x40000000 | 0x3C, 0x1234, 0, {5, 6}),   // LIN
        Record(0x40000000 | 0x3D, 0, 1, {5}),           // LIN of another channel: dropped
        Record(0x60000000, 0, 0, {}),                   // unknown kind: dropped
        Record(0x124, 0, 2, {}),                        // channel 2: dropped
    });
    ASSERT_EQ(lib_->GetReceiveNum(32, 0, 1), 1u);
    VCI_CanFrame f;
    ASSERT_EQ(lib_->Receive(32, 0, 1, &f, 5, 0), 1u);
    EXPECT_EQ(f.ID, 0x123u);
    // SendType 255 and TimeFlag 1 are filled in by the conversion; the record's flags were 0.
    EXPECT_EQ(f.SendType, 255);
    EXPECT_EQ(f.TimeFlag, 1);
    EXPECT_EQ(f.TimeStamp, 0x01020304u);
    EXPECT_EQ(f.ExternFlag, 0);
    EXPECT_EQ(f.DataLen, 3);
    EXPECT_EQ(f.Reserved[0], 0);

    // Just the two CAN frames: the LIN record with channel 0 went to its own queue and the unknown
    // kind is gone.
    ASSERT_EQ(channel0_.size(), 2u);
    EXPECT_EQ(channel0_[0].ID, 0x1ABCDEF1u);
    EXPECT_EQ(channel0_[0].ExternFlag, 1);
    // Without the extended flag the ID is cut to 11 bits: 0x1ABCDEF1 & 0x7FF = 0x6F1.
    EXPECT_EQ(channel0_[1].ID, 0x6F1u);
    EXPECT_EQ(channel0_[1].RemoteFlag, 1);

    ASSERT_EQ(lib_->GetLINReceiveNum(32, 0, 0), 1u);
    VCI_LinFrame lin;
    ASSERT_EQ(lib_->ReceiveLIN(32, 0, 0, &lin, 4, 0), 1u);
    EXPECT_EQ(lin.ID, 0x3C);
    // LIN keeps all 16 flag bits as they came, unlike CAN, where single bits are turned into
    // fields.
    EXPECT_EQ(lin.Flags, 0x1234);
    EXPECT_EQ(lin.DataLen, 2);
    EXPECT_EQ(lib_->ReceiveLIN(32, 0, 0, &lin, 4, 0), 0u);
}

TEST_F(VciDataPathTest, ClearBufferEmptiesTheQueue) {
    OpenDevice();
    Deliver({Record(0x1, 0, 1, {}), Record(0x2, 0, 1, {})});
    EXPECT_EQ(lib_->GetReceiveNum(32, 0, 1), 2u);
    EXPECT_EQ(lib_->ClearBuffer(32, 0, 1), 1u);
    VCI_CanFrame f;
    // The wait of 20 ms gives a frame still on its way a chance to show up; none may.
    EXPECT_EQ(lib_->Receive(32, 0, 1, &f, 1, 20), 0u);
}

struct ErrorCase {
    BYTE type, sub, channel, length;
    DWORD code;
    BYTE detail0;
};

// Type 0xE1 is decided by its sub code as a whole value, not bit by bit: 0x01 and 0x02 each give
// code 4, but 0x03 gives 0. Types without an entry, such as 0x17, give 0, and so does a known type
// whose record has length 0.
TEST_F(VciDataPathTest, ErrorRecordsFollowTheErrorMap) {
    const ErrorCase cases[] = {
        {0xE1, 0x01, 0, 2, 4, 0x00}, {0xE1, 0x02, 1, 2, 4, 0xC1}, {0xE1, 0x04, 0, 2, 4, 0xC8},
        {0xE1, 0x08, 0, 2, 4, 0x40}, {0xE1, 0x10, 0, 2, 4, 0x80}, {0xE1, 0x20, 0, 2, 4, 0xDC},
        {0xE1, 0x40, 0, 2, 1, 0x00}, {0xE1, 0x80, 0, 2, 1, 0x00}, {0xE1, 0x03, 0, 2, 0, 0x00},
        {0xE2, 0x00, 0, 2, 2, 0x00}, {0xE3, 0x00, 0, 2, 4, 0xD6}, {0xE4, 0x00, 0, 2, 0x20, 0x00},
        {0xE5, 0x00, 0, 2, 4, 0xDC}, {0xE6, 0x00, 0, 2, 0, 0x00}, {0x17, 0x00, 0, 2, 0, 0x00},
        {0xE4, 0x00, 0, 0, 0, 0x00},
    };
    for (const ErrorCase& c : cases) {
        usbwire::UsbWireFrame r;
        r.flags = kErrorRecord;
        r.channel = c.channel;
        r.dataLen = c.length;
        // 0x33 and 0x44 are planted behind the two valid bytes; Detail[1] must stay 0 because the
        // length does not cover them.
        r.data = {c.type, c.sub, 0, 0x33, 0x44, 0, 0, 0};
        const VCI_ErrInfo e = CCanDevice::ConvertErrorRecord(r);
        EXPECT_EQ(e.ErrCode, c.code) << std::hex << int(c.type) << "/" << int(c.sub);
        EXPECT_EQ(e.Detail[0], c.detail0) << std::hex << int(c.type) << "/" << int(c.sub);
        EXPECT_EQ(e.Detail[1], 0);
    }
    usbwire::UsbWireFrame five;
    five.flags = kErrorRecord;
    // With length 5 the bytes at positions 3 and 4 are valid and move to Detail[1] and Detail[2].
    five.dataLen = 5;
    five.data = {0xE2, 0, 0, 0x33, 0x44, 0, 0, 0};
    const VCI_ErrInfo e = CCanDevice::ConvertErrorRecord(five);
    EXPECT_EQ(e.Detail[1], 0x33);
    EXPECT_EQ(e.Detail[2], 0x44);
    EXPECT_EQ(e.Spare, 0);
}

TEST_F(VciDataPathTest, ErrorRecordsReachTheirChannelQueue) {
    OpenDevice();
    Deliver({Record(0, kErrorRecord, 1, {0xE4, 0})});
    VCI_ErrInfo err{};
    ASSERT_EQ(lib_->ReadErrInfo(32, 0, 1, &err), 1u);
    EXPECT_EQ(err.ErrCode, 0x20u);
    // Reading an empty error queue also returns 1, with ErrCode 0, so a caller must look at
    // ErrCode to know whether there was an error.
    ASSERT_EQ(lib_->ReadErrInfo(32, 0, 1, &err), 1u);
    EXPECT_EQ(err.ErrCode, 0u);
}

TEST_F(VciDataPathTest, LinFramesGoInBatchesOfTen) {
    OpenDevice();
    std::vector<VCI_LinFrame> lin(23);
    for (int i = 0; i < 23; ++i) {
        lin[i] = {};
        lin[i].ID = static_cast<BYTE>(i);
        lin[i].Flags = 0xBEEF;
    }
    EXPECT_EQ(lib_->TransmitLIN(32, 0, 0, lin.data(), 23), 23u);
    // Full batches first and the remainder last, the reverse of the CAN order.
    EXPECT_EQ(BatchSizes(), (std::vector<std::size_t>{10, 10, 3}));
    // Skips one record to look at the second frame, i = 1: its ID is joined with the LIN mark
    // 0x40000000, and its flags go out unchanged.
    const SimRecord r = SimRecord::Decode(sim_->DataWrites()[0].data() + SimRecord::kSize);
    EXPECT_EQ(r.idWord, 0x40000001u);
    EXPECT_EQ(r.flags, 0xBEEF);
}

TEST_F(VciDataPathTest, LinCommands) {
    OpenDevice();
    VCI_LinInit init{};
    init.Setting = 0x12;
    init.Mode = 0xFF;
    init.Value = 19200;
    EXPECT_EQ(lib_->InitLIN(32, 0, 0, &init), 1u);
    EXPECT_EQ(lib_->InitLIN(32, 0, 1, &init), 0u);
    // The start takes index 5 although InitLIN has just refused index 1: the LIN calls do not
    // share one index check.
    EXPECT_EQ(lib_->StartLIN(32, 0, 5), 1u);
    EXPECT_EQ(lib_->ResetLIN(32, 0, 0), 1u);
    std::vector<VCI_LinFrame> responses(70);
    // More than 63 entries are cut, not refused: the call returns 1 although only the first 63 of
    // 70 go out. An empty list is refused.
    EXPECT_EQ(lib_->SetLINSlaveMsg(32, 0, 0, responses.data(), 70), 1u);
    EXPECT_EQ(lib_->SetLINSlaveMsg(32, 0, 0, responses.data(), 0), 0u);
    std::vector<BYTE> ids(80, 7);
    EXPECT_EQ(lib_->ClearLINSlaveMsg(32, 0, 0, ids.data(), 80), 1u);
    EXPECT_EQ(lib_->ClearLINSlaveMsg(32, 0, 1, ids.data(), 80), 0u);
    const auto commands = sim_->Commands();
    // Eight calls, five commands: the three that returned 0 sent nothing.
    ASSERT_EQ(commands.size(), 5u);
    // Mode 0xFF goes out as 0x03, and 19200 = 0x4B00 goes low byte first, as 0x00 0x4B.
    EXPECT_EQ(commands[0].payload, (std::vector<BYTE>{0x12, 0x03, 0x00, 0x4B}));
    EXPECT_EQ(commands[1].payload, std::vector<BYTE>{0x55});
    EXPECT_EQ(commands[2].payload, std::vector<BYTE>{0xAA});
    // 63 responses of 20 bytes each make 1260 bytes; the clear command below carries one byte per
    // ID, also capped at 63.
    EXPECT_EQ(commands[3].payload.size(), 63u * 20u);
    EXPECT_EQ(commands[4].payload.size(), 63u);
}

TEST_F(VciDataPathTest, ReceiveThreadSurvivesAnUnplug) {
    OpenDevice();
    sim_->Unplug();
    auto frames = Frames(2);
    EXPECT_EQ(lib_->Transmit(32, 0, 0, frames.data(), 2), 0u);
    // Closing must succeed with the device gone; otherwise index 0 could not be opened again after
    // replugging.
    EXPECT_EQ(lib_->CloseDevice(32, 0), 1u);
    sim_->Plug();
    OpenDevice();
    // Frames arriving after the second open show that receiving works again, not just that the
    // open returned 1.
    Deliver({Record(0x5, 0, 0, {})});
    ASSERT_EQ(channel0_.size(), 1u);
}

}  // namespace

}  // namespace vcitest
