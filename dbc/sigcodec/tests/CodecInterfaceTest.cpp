// The library's boundary: exported names, handles, sending, received
// transfers and asynchronous analysis through the SIGCODEC_ functions.
#include "SigCodecTestUtil.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace sigtest {

namespace {

// Long and Broadcast are 20 bytes, too big for one classic frame, and Tail at bit 152 is byte 19,
// the last one, so it shows whether the whole payload arrived. Without bit 31 their identifiers
// are 0x18EF0102, addressed from 02 to 01, and 0x18FF0000, a broadcast group. The ProtocolType
// attribute names J1939, which the transfers in these tests depend on.
const char* kInterfaceDbc = R"(BO_ 256 Short: 8 X
 SG_ A : 0|8@1+ (1,0) [0|0] "" X

BO_ 2565800194 Long: 20 X
 SG_ Head : 0|8@1+ (1,0) [0|0] "" X
 SG_ Tail : 152|8@1+ (1,0) [0|0] "" X

BO_ 2566848512 Broadcast: 20 X
 SG_ Tail : 152|8@1+ (1,0) [0|0] "" X

BA_DEF_ "ProtocolType" STRING;
BA_ "ProtocolType" "J1939";
)";

TEST(CodecInterface, ExportsExactlyTheDocumentedNames) {
    const std::set<std::string> documented = {
        "SIGCODEC_Init", "SIGCODEC_Release", "SIGCODEC_LoadFile", "SIGCODEC_SetProtocol", "SIGCODEC_GetProtocol",
        "SIGCODEC_SetFrameType", "SIGCODEC_GetFrameType", "SIGCODEC_GetMessageCount", "SIGCODEC_GetFirstMessage",
        "SIGCODEC_GetNextMessage", "SIGCODEC_GetMessageById", "SIGCODEC_GetNetworkNodeCount",
        "SIGCODEC_GetNetworkNodeAt", "SIGCODEC_GetValDescPairCount", "SIGCODEC_GetValDescPair", "SIGCODEC_Analyse",
        "SIGCODEC_AsyncAnalyse", "SIGCODEC_SetAsyncAnalyseCallback", "SIGCODEC_Decode", "SIGCODEC_Encode",
        "SIGCODEC_CalcActualValue", "SIGCODEC_CalcRawValue", "SIGCODEC_Send", "SIGCODEC_OnReceive",
        "SIGCODEC_SetSender", "SIGCODEC_SetCANFDSender", "SIGCODEC_SetOnMultiTransDoneFunc", "SIGCODEC_SetLogFile",
        // Beyond them: a DBC path of any length (the file record's field holds 259 bytes).
        "SIGCODEC_LoadPath"};
    // Lists the defined symbols of the dynamic table, one per line as address, type and name.
    // Comparing sets makes the test fail for a missing function and also for an extra symbol that
    // becomes visible by accident.
    const auto r = testkit::RunCommand("nm -D --defined-only " +
                                       testkit::ShellQuote(testkit::BinDir() + "/libsigcodec.so"));
    ASSERT_EQ(r.exitCode, 0);
    std::set<std::string> exported;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) exported.insert(name);
    }
    EXPECT_EQ(exported, documented);
}

TEST(CodecInterface, HandlesAreNeverReused) {
    const SIGCODEC_Handle a = SIGCODEC_Init(1, 0);
    const SIGCODEC_Handle b = SIGCODEC_Init(1, 0);
    EXPECT_NE(a, 0u);
    // Expects consecutive numbers, so nothing else in the process may call SIGCODEC_Init between
    // these calls.
    EXPECT_EQ(b, a + 1);
    SIGCODEC_Release(a);
    const SIGCODEC_Handle c = SIGCODEC_Init(1, 0);
    // The number freed by releasing a is not handed out again, so a stale handle cannot reach a
    // newer database.
    EXPECT_EQ(c, b + 1);
    // A released handle gives the unknown-handle results.
    auto m = NewMessage();
    // An unknown handle reports 1, plain CAN, and not 0, which would mean J1939.
    EXPECT_EQ(SIGCODEC_GetProtocol(a), 1);
    EXPECT_EQ(SIGCODEC_GetMessageCount(a), 0u);
    EXPECT_EQ(SIGCODEC_GetFirstMessage(a, m.get()), 0);
    EXPECT_EQ(SIGCODEC_Send(a, m.get(), 0), SIGCODEC_SEND_FAILED);
    SIGCODEC_Release(a);  // no effect
    SIGCODEC_Release(b);
    SIGCODEC_Release(c);
}

// Has no lock, as it is used only with a handle that has no send thread and calls the sender
// within SIGCODEC_Send.
struct FdWire {
    std::vector<SIGCODEC_CanFdFrame> frames;
    static std::uint8_t Send(void* c, const SIGCODEC_CanFdFrame* f) {
        static_cast<FdWire*>(c)->frames.push_back(*f);
        return 1;
    }
};

// Records classic frames under a lock, because a handle with a send thread calls Send from that
// thread while the test reads. It works only under frame type 0, where a SIGCODEC_CanFrame with a
// trailing send type is passed.
struct Wire {
    std::mutex lock;
    std::vector<SIGCODEC_CanFrame> frames;
    std::vector<std::uint32_t> sendTypes;
    static std::uint8_t Send(void* c, const void* frame) {
        auto* self = static_cast<Wire*>(c);
        std::lock_guard l(self->lock);
        const auto* f = static_cast<const SIGCODEC_CanFrame*>(frame);
        self->frames.push_back(*f);
        std::uint32_t sendType;
        // The send type starts directly after the 16-byte frame record, at f + 1. memcpy reads it
        // without treating that memory as a declared object.
        std::memcpy(&sendType, f + 1, 4);
        self->sendTypes.push_back(sendType);
        return 1;
    }
    size_t Count() {
        std::lock_guard l(lock);
        return frames.size();
    }
};

TEST(CodecInterface, SendResults) {
    testkit::TempDir dir;
    Handle noThread(1, 0);
    ASSERT_TRUE(LoadText(noThread, dir, kInterfaceDbc));
    auto shortMsg = NewMessage();
    auto longMsg = NewMessage();
    ASSERT_EQ(SIGCODEC_GetMessageById(noThread, 256, shortMsg.get()), 1);
    ASSERT_EQ(SIGCODEC_GetMessageById(noThread, 0x18EF0102, longMsg.get()), 1);
    shortMsg->signalList[0].rawValue = 0x5A;

    // A long classic message needs a multi-packet transfer, which this handle without a send
    // thread cannot run. No sender is set yet, so the result also shows that this case is reported
    // ahead of the missing sender.
    EXPECT_EQ(SIGCODEC_Send(noThread, longMsg.get(), SIGCODEC_KIND_CAN), SIGCODEC_SEND_NO_TRANSPORT);
    EXPECT_EQ(SIGCODEC_Send(noThread, shortMsg.get(), SIGCODEC_KIND_CAN), SIGCODEC_SEND_FAILED);  // no sender
    Wire wire;
    SIGCODEC_SetSender(noThread, &Wire::Send, &wire);
    EXPECT_EQ(SIGCODEC_Send(noThread, shortMsg.get(), SIGCODEC_KIND_CAN), SIGCODEC_SEND_OK);
    ASSERT_EQ(wire.Count(), 1u);
    EXPECT_EQ(wire.frames[0].id, 256u);
    EXPECT_EQ(wire.frames[0].data[0], 0x5A);
    EXPECT_EQ(wire.sendTypes[0], 0u);

    EXPECT_EQ(SIGCODEC_Send(noThread, shortMsg.get(), SIGCODEC_KIND_CANFD), SIGCODEC_SEND_FAILED);  // no FD sender
    FdWire fdWire;
    SIGCODEC_SetCANFDSender(noThread, &FdWire::Send, &fdWire);
    // Entry 1 is Tail, whose bit 152 puts the value into data[19]. CAN FD carries all 20 bytes in
    // one frame, so no transfer is needed.
    longMsg->signalList[1].rawValue = 0x77;
    EXPECT_EQ(SIGCODEC_Send(noThread, longMsg.get(), SIGCODEC_KIND_CANFD), SIGCODEC_SEND_OK);
    ASSERT_EQ(fdWire.frames.size(), 1u);
    EXPECT_EQ(fdWire.frames[0].id, 0x18EF0102u | SIGCODEC_ID_EXTENDED);
    EXPECT_EQ(fdWire.frames[0].length, 20);
    EXPECT_EQ(fdWire.frames[0].data[19], 0x77);

    // The frame type takes no handle and applies to the whole library. Under type 1 the FD send
    // fails even with an FD sender set; it must go back to 0 because Wire::Send reads the type 0
    // layout.
    SIGCODEC_SetFrameType(1);
    EXPECT_EQ(SIGCODEC_Send(noThread, shortMsg.get(), SIGCODEC_KIND_CANFD), SIGCODEC_SEND_FAILED);
    SIGCODEC_SetFrameType(0);

    // With a send thread the long message is queued and its RTS goes out.
    Handle withThread(0, 0);
    ASSERT_TRUE(LoadText(withThread, dir, kInterfaceDbc));
    Wire tp;
    SIGCODEC_SetSender(withThread, &Wire::Send, &tp);
    EXPECT_EQ(SIGCODEC_Send(withThread, longMsg.get(), SIGCODEC_KIND_CAN), SIGCODEC_SEND_QUEUED);
    // The frame comes from the send thread, so the test has to wait for it rather than check at
    // once.
    ASSERT_TRUE(Eventually([&] { return tp.Count() >= 1; }));
    std::lock_guard l(tp.lock);
    // 0x1CEC0102 is the J1939 connection management group with the destination 01 and source 02 of
    // Long; control byte 0x10 is the request to send.
    EXPECT_EQ(tp.frames[0].id, 0x1CEC0102u | SIGCODEC_ID_EXTENDED);
    EXPECT_EQ(tp.frames[0].data[0], 0x10);
}

// Collects the reports of both callback kinds. Only names is filled by both, so indexes match
// across the vectors only while a test registers one of the two.
struct Done {
    std::mutex lock;
    std::vector<std::string> names;
    std::vector<std::uint32_t> ids, values;
    std::vector<std::vector<std::uint8_t>> payloads;
    std::vector<std::uint32_t> directions;
    static void OnTransfer(void* c, const SIGCODEC_Message* m, const std::uint8_t* data, std::uint32_t length,
                           std::uint32_t direction) {
        auto* self = static_cast<Done*>(c);
        std::lock_guard l(self->lock);
        self->names.push_back(m->name);
        self->ids.push_back(m->id);
        // Copies the payload, so the test does not depend on how long the callback's buffer lives.
        self->payloads.emplace_back(data, data + length);
        self->directions.push_back(direction);
    }
    static void OnAnalysed(void* c, const SIGCODEC_Message* m, std::uint32_t v1, std::uint32_t v2) {
        auto* self = static_cast<Done*>(c);
        std::lock_guard l(self->lock);
        self->names.push_back(m->name);
        // Packs both caller values into one number: 1 and 2 become 1002, 13 and 0 become 13000. It
        // stays unambiguous while v2 is below 1000.
        self->values.push_back(v1 * 1000 + v2);
    }
    size_t Count() {
        std::lock_guard l(lock);
        return names.size();
    }
};

std::vector<SIGCODEC_CanFrame> BroadcastFrames() {
    std::vector<SIGCODEC_CanFrame> frames;
    // The broadcast announcement: control byte 0x20, length 0x0014 = 20 with the low byte first, 3
    // packets, and group 0x00FF00 in the last three bytes. The data frames that follow start with
    // their sequence number and carry 7 bytes each, 21 in all, so the last byte of packet 3 is
    // padding.
    frames.push_back(Frame(0x1CECFF00, true, {0x20, 0x14, 0x00, 0x03, 0xFF, 0x00, 0xFF, 0x00}));
    for (std::uint8_t n = 1; n <= 3; ++n)
        frames.push_back(Frame(0x1CEBFF00, true, {n, 1, 2, 3, 4, 5, std::uint8_t(n * 2), std::uint8_t(n * 3)}));
    return frames;
}

TEST(CodecInterface, ReceivedTransfersReachTheCallback) {
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, kInterfaceDbc));
    auto m = NewMessage();
    Done done;
    // Until a callback is set, completed transfers are not reported.
    for (const auto& f : BroadcastFrames()) SIGCODEC_Analyse(h, &f, SIGCODEC_KIND_CAN, m.get());
    SIGCODEC_SetOnMultiTransDoneFunc(h, &Done::OnTransfer, &done);
    for (const auto& f : BroadcastFrames()) SIGCODEC_Analyse(h, &f, SIGCODEC_KIND_CAN, m.get());
    // The same transfer ran twice, but only the second pass had a callback, so one report is
    // expected and the first is not delivered late.
    ASSERT_EQ(done.Count(), 1u);
    EXPECT_EQ(done.names[0], "Broadcast");
    // The reported identifier has priority 7, as the transport frames do, while the DBC entry has
    // priority 6. The message was therefore found by its parameter group and not by the full
    // identifier.
    EXPECT_EQ(done.ids[0], 0x1CFF0000u);
    EXPECT_EQ(done.directions[0], 1u);
    ASSERT_EQ(done.payloads[0].size(), 20u);
    // Packets 1 and 2 fill payload bytes 0 to 13, so index 19 is the sixth payload byte of packet
    // 3, which is n * 2 = 6.
    EXPECT_EQ(done.payloads[0][19], 6);  // packet 3 byte 6
}

TEST(CodecInterface, AsynchronousAnalysisReportsWithTheCallersValues) {
    testkit::TempDir dir;
    Handle sync;
    const SIGCODEC_CanFrame f = Frame(256, false, {9});
    EXPECT_EQ(SIGCODEC_AsyncAnalyse(sync, &f, SIGCODEC_KIND_CAN, 1, 2), 0);  // not an asynchronous handle

    Handle h(1, 1);
    ASSERT_TRUE(LoadText(h, dir, kInterfaceDbc));
    Done done;
    SIGCODEC_SetAsyncAnalyseCallback(h, &Done::OnAnalysed, &done);
    EXPECT_EQ(SIGCODEC_AsyncAnalyse(h, nullptr, SIGCODEC_KIND_CAN, 1, 2), 0);
    // Kind 3 is neither CAN nor CAN FD and is refused at the call, so it adds no report to those
    // counted below.
    EXPECT_EQ(SIGCODEC_AsyncAnalyse(h, &f, 3, 1, 2), 0);
    ASSERT_EQ(SIGCODEC_AsyncAnalyse(h, &f, SIGCODEC_KIND_CAN, 1, 2), 1);
    // A transfer completed in the analysis stream reports with its last frame's values.
    std::uint32_t v = 10;
    // The four frames carry 10, 11, 12 and 13. The transfer is complete at the last one, hence 13
    // * 1000 + 0 = 13000.
    for (const auto& frame : BroadcastFrames()) ASSERT_EQ(SIGCODEC_AsyncAnalyse(h, &frame, SIGCODEC_KIND_CAN, v++, 0), 1);
    // Five frames were accepted but two reports are awaited: Short, and the finished Broadcast.
    // Short comes first because it was handed over first.
    ASSERT_TRUE(Eventually([&] { return done.Count() >= 2; }));
    std::lock_guard l(done.lock);
    EXPECT_EQ(done.names[0], "Short");
    EXPECT_EQ(done.values[0], 1002u);
    EXPECT_EQ(done.names[1], "Broadcast");
    EXPECT_EQ(done.values[1], 13000u);
}

}  // namespace

}  // namespace sigtest
