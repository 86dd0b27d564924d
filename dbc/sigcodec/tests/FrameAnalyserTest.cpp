// Frames into message records and back: multiplex filter, value texts,
// J1939 matching, CAN FD payloads and the frame-type forms.
#include "SigCodecTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace sigtest {

namespace {

const char* kFrames = R"(BO_ 256 Status: 8 X
 SG_ Mode : 0|8@1+ (1,0) [0|0] "" X
 SG_ Doubled : 8|8@1+ (2,0) [0|0] "" X

BO_ 512 Mux: 8 X
 SG_ Selector M : 0|8@1+ (0.1,0) [0|0] "" X
 SG_ Three m3 : 8|8@1+ (1,0) [0|0] "" X
 SG_ Four m4 : 8|8@1+ (1,0) [0|0] "" X
 SG_ Plain : 16|8@1+ (1,0) [0|0] "" X

BO_ 513 WideMux: 8 X
 SG_ Selector M : 0|32@1+ (1,0) [0|0] "" X
 SG_ Two m2 : 32|8@1+ (1,0) [0|0] "" X
 SG_ Other m5 : 40|8@1+ (1,0) [0|0] "" X

BO_ 768 Long: 20 X
 SG_ Head : 0|8@1+ (1,0) [0|0] "" X
 SG_ Tail : 152|8@1+ (1,0) [0|0] "" X

BO_ 2566844695 EngineExt: 8 X
 SG_ Rpm : 0|16@1+ (0.125,0) [0|0] "" X

VAL_ 256 Mode 1 "On" 0 "Off";
VAL_ 256 Doubled 1 "One" 2 "Two";
)";

class Analyser : public ::testing::Test {
protected:
    void SetUp() override {
        SIGCODEC_SetFrameType(0);
        ASSERT_TRUE(LoadText(h_, dir_, kFrames));
    }
    void TearDown() override { SIGCODEC_SetFrameType(0); }
    testkit::TempDir dir_;
    Handle h_;
    std::unique_ptr<SIGCODEC_Message> m_ = NewMessage();
};

TEST_F(Analyser, DecodesAFrameWithValueDescriptions) {
    const SIGCODEC_CanFrame f = Frame(256, false, {1, 1});
    ASSERT_EQ(SIGCODEC_Analyse(h_, &f, SIGCODEC_KIND_CAN, m_.get()), 1);
    EXPECT_STREQ(m_->name, "Status");
    ASSERT_EQ(m_->signalCount, 2u);
    EXPECT_STREQ(FindSignal(*m_, "Mode")->valueText, "On");
    // A scaled signal's text is its physical value 2, which names entry 2, not 1.
    EXPECT_EQ(Physical(*FindSignal(*m_, "Doubled")), 2.0);
    EXPECT_STREQ(FindSignal(*m_, "Doubled")->valueText, "Two");

    const SIGCODEC_CanFrame unknown = Frame(257, false, {1});
    EXPECT_EQ(SIGCODEC_Analyse(h_, &unknown, SIGCODEC_KIND_CAN, m_.get()), 0);
    EXPECT_EQ(SIGCODEC_Analyse(h_, &f, 7, m_.get()), 0);
    EXPECT_EQ(SIGCODEC_Analyse(h_, &f, SIGCODEC_KIND_CAN, nullptr), 0);
    EXPECT_EQ(SIGCODEC_Analyse(h_, nullptr, SIGCODEC_KIND_CAN, m_.get()), 0);
    EXPECT_EQ(SIGCODEC_Analyse(999, &f, SIGCODEC_KIND_CAN, m_.get()), 0);
}

TEST_F(Analyser, MultiplexerSelectsByItsTruncatedPhysicalValue) {
    struct Case {
        std::uint32_t id;
        std::vector<std::uint8_t> data;
        std::vector<std::string> names;
    } cases[] = {
        {512, {37, 9, 8}, {"Selector", "Three", "Plain"}},  // 3.7 selects 3
        {512, {40, 9, 8}, {"Selector", "Four", "Plain"}},
        {512, {99, 9, 8}, {"Selector", "Plain"}},
        {513, {0x02, 0x00, 0x01, 0x00, 7, 8}, {"Selector", "Two"}},  // 65538: only the low 16 bits count
    };
    for (const Case& c : cases) {
        SIGCODEC_CanFrame f{};
        f.id = c.id;
        f.length = 8;
        std::copy(c.data.begin(), c.data.end(), f.data);
        ASSERT_EQ(SIGCODEC_Analyse(h_, &f, SIGCODEC_KIND_CAN, m_.get()), 1);
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < m_->signalCount; ++i) names.push_back(m_->signalList[i].name);
        EXPECT_EQ(names, c.names) << c.id << " " << int(c.data[0]);
    }
}

TEST_F(Analyser, J1939MatchesByParameterGroup) {
    SIGCODEC_SetProtocol(h_, 0);
    // Same group, other source address than the DBC's 0x98FEF117.
    ASSERT_EQ(SIGCODEC_GetMessageById(h_, 0x18FEF100, m_.get()), 1);
    EXPECT_STREQ(m_->name, "EngineExt");
    EXPECT_EQ(m_->id, 0x18FEF117u);
    // A standard identifier has no group fields: the first standard message matches.
    ASSERT_EQ(SIGCODEC_GetMessageById(h_, 0x123, m_.get()), 1);
    EXPECT_STREQ(m_->name, "Status");

    const SIGCODEC_CanFrame f = Frame(0x18FEF100, true, {0x40, 0x1F});
    ASSERT_EQ(SIGCODEC_Analyse(h_, &f, SIGCODEC_KIND_CAN, m_.get()), 1);
    EXPECT_EQ(m_->id, 0x18FEF100u);  // the frame's identifier, not the DBC's
    EXPECT_EQ(Physical(*FindSignal(*m_, "Rpm")), 1000.0);

    SIGCODEC_SetProtocol(h_, 1);
    EXPECT_EQ(SIGCODEC_GetMessageById(h_, 0x18FEF100, m_.get()), 0);
    EXPECT_EQ(SIGCODEC_Analyse(h_, &f, SIGCODEC_KIND_CAN, m_.get()), 0);
}

SIGCODEC_CanFdFrame Fd(std::uint32_t id, std::uint8_t length) {
    SIGCODEC_CanFdFrame f{};
    f.id = id;
    f.length = length;
    for (int i = 0; i < 64; ++i) f.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    return f;
}

TEST_F(Analyser, CanFdPayloadsBecomeNumberedPackets) {
    // A 20-byte payload: three 7-byte packets for the 20-byte message.
    const SIGCODEC_CanFdFrame fd = Fd(768, 20);
    ASSERT_EQ(SIGCODEC_Analyse(h_, &fd, SIGCODEC_KIND_CANFD, m_.get()), 1);
    EXPECT_EQ(FindSignal(*m_, "Head")->rawValue, 0xA0u);
    EXPECT_EQ(FindSignal(*m_, "Tail")->rawValue, 0xA0u + 19);
    // Up to 8 bytes a CAN FD frame is a classic frame.
    const SIGCODEC_CanFdFrame shortFd = Fd(256, 8);
    ASSERT_EQ(SIGCODEC_Analyse(h_, &shortFd, SIGCODEC_KIND_CANFD, m_.get()), 1);
    EXPECT_EQ(FindSignal(*m_, "Mode")->rawValue, 0xA0u);

    // Decode: the pieces of several CAN FD frames are numbered across frames.
    SIGCODEC_CanFdFrame parts[2] = {Fd(768, 12), Fd(768, 8)};
    for (int i = 0; i < 8; ++i) parts[1].data[i] = static_cast<std::uint8_t>(0xB0 + i);
    ASSERT_EQ(SIGCODEC_Decode(h_, m_.get(), parts, 2, SIGCODEC_KIND_CANFD), 1);
    EXPECT_EQ(FindSignal(*m_, "Tail")->rawValue, 0xB5u);  // payload byte 19: the third piece
    SIGCODEC_CanFdFrame empty = Fd(256, 0);
    EXPECT_EQ(SIGCODEC_Decode(h_, m_.get(), &empty, 1, SIGCODEC_KIND_CANFD), 1);  // one short frame: a classic one
    SIGCODEC_CanFdFrame empties[2] = {Fd(768, 0), Fd(768, 0)};
    EXPECT_EQ(SIGCODEC_Decode(h_, m_.get(), empties, 2, SIGCODEC_KIND_CANFD), 0);  // no piece at all
    // A length byte beyond the 64 data bytes reads no further than the record.
    SIGCODEC_CanFdFrame wild = Fd(768, 200);
    EXPECT_EQ(SIGCODEC_Analyse(h_, &wild, SIGCODEC_KIND_CANFD, m_.get()), 1);
}

TEST_F(Analyser, EncodeDecodeRoundTripsInEveryForm) {
    ASSERT_EQ(SIGCODEC_GetMessageById(h_, 768, m_.get()), 1);
    ASSERT_EQ(m_->signalCount, 2u);
    double head = 0x12, tail = 0x34;
    m_->signalList[0].rawValue = SIGCODEC_CalcRawValue(&m_->signalList[0], &head);
    m_->signalList[1].rawValue = SIGCODEC_CalcRawValue(&m_->signalList[1], &tail);

    SIGCODEC_CanFrame classic[8];
    std::uint32_t count = 8;
    ASSERT_EQ(SIGCODEC_Encode(h_, classic, &count, m_.get(), SIGCODEC_KIND_CAN), 1);
    ASSERT_EQ(count, 3u);
    auto out = NewMessage();
    ASSERT_EQ(SIGCODEC_Decode(h_, out.get(), classic, count, SIGCODEC_KIND_CAN), 1);
    EXPECT_EQ(FindSignal(*out, "Head")->rawValue, 0x12u);
    EXPECT_EQ(FindSignal(*out, "Tail")->rawValue, 0x34u);

    // Never more frames than the caller has room for.
    SIGCODEC_CanFrame two[3] = {};
    std::memset(&two[2], 0x5A, sizeof two[2]);
    count = 2;
    EXPECT_EQ(SIGCODEC_Encode(h_, two, &count, m_.get(), SIGCODEC_KIND_CAN), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(two[2].length, 0x5A);

    // CAN FD: the packet payloads joined into one frame of 20 bytes.
    SIGCODEC_CanFdFrame fd[2];
    count = 2;
    ASSERT_EQ(SIGCODEC_Encode(h_, fd, &count, m_.get(), SIGCODEC_KIND_CANFD), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(fd[0].length, 20);
    EXPECT_EQ(fd[0].data[0], 0x12);
    EXPECT_EQ(fd[0].data[19], 0x34);
    ASSERT_EQ(SIGCODEC_Analyse(h_, &fd[0], SIGCODEC_KIND_CANFD, out.get()), 1);
    EXPECT_EQ(FindSignal(*out, "Tail")->rawValue, 0x34u);

    // Frame type 1: VCI frames both ways, and no CAN FD kind.
    SIGCODEC_SetFrameType(5);
    EXPECT_EQ(SIGCODEC_GetFrameType(), 1u);
    VCI_CanFrame vci[4];
    count = 4;
    ASSERT_EQ(SIGCODEC_Encode(h_, vci, &count, m_.get(), SIGCODEC_KIND_CAN), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(vci[2].DataLen, 7);
    ASSERT_EQ(SIGCODEC_Decode(h_, out.get(), vci, 3, SIGCODEC_KIND_CANFD), 1);  // the kind does not matter here
    EXPECT_EQ(FindSignal(*out, "Tail")->rawValue, 0x34u);
    EXPECT_EQ(SIGCODEC_Analyse(h_, &vci[0], SIGCODEC_KIND_CANFD, out.get()), 0);
    SIGCODEC_SetFrameType(0);
    EXPECT_EQ(SIGCODEC_GetFrameType(), 0u);

    // Encoding fails without signals or for a message the DBC lacks.
    m_->signalCount = 0;
    count = 8;
    EXPECT_EQ(SIGCODEC_Encode(h_, classic, &count, m_.get(), SIGCODEC_KIND_CAN), 0);
    std::strcpy(m_->name, "Unknown");
    m_->signalCount = 2;
    EXPECT_EQ(SIGCODEC_Encode(h_, classic, &count, m_.get(), SIGCODEC_KIND_CAN), 0);
}

TEST_F(Analyser, EncodeKeepsOnlyTheSelectedMultiplexedSignals) {
    ASSERT_EQ(SIGCODEC_GetMessageById(h_, 512, m_.get()), 1);
    for (std::uint32_t i = 0; i < m_->signalCount; ++i) m_->signalList[i].rawValue = 0xEE;
    for (std::uint32_t i = 0; i < m_->signalCount; ++i)
        if (std::string(m_->signalList[i].name) == "Selector") m_->signalList[i].rawValue = 40;  // 4.0
    SIGCODEC_CanFrame f[1];
    std::uint32_t count = 1;
    ASSERT_EQ(SIGCODEC_Encode(h_, f, &count, m_.get(), SIGCODEC_KIND_CAN), 1);
    EXPECT_EQ(f[0].data[0], 40);
    EXPECT_EQ(f[0].data[1], 0xEE);
    EXPECT_EQ(f[0].data[2], 0xEE);
    ASSERT_EQ(SIGCODEC_Analyse(h_, &f[0], SIGCODEC_KIND_CAN, m_.get()), 1);
    EXPECT_NE(FindSignal(*m_, "Four"), nullptr);
    EXPECT_EQ(FindSignal(*m_, "Three"), nullptr);
}

}  // namespace

}  // namespace sigtest
