// Bit coding in both byte orders, value texts, packets of long payloads and
// the raw/physical conversions.
#include "SigCodecTestUtil.h"

#include "dbc/sigcodec/DBCCoder.h"
#include "dbc/sigcodec/KqSupport.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace sigcodec {

namespace {

// These tests pin down the coder layer by layer: single bit fields first, then whole messages
// turned into value texts and back into frames, then the raw and physical conversions of the C
// interface. The bit and conversion tests are tables whose rows carry input and expected result,
// so a new edge case is one more row. The message tests share a fixture that loads a small DBC
// into db_ and then rebuilds coder_ from its protocol; without that order there would be nothing
// to code with.
struct BitCase {
    std::uint32_t start, length;
    bool motorola;
    std::vector<std::uint8_t> payload;
    std::uint64_t raw;
};

TEST(SignalCoder, ExtractsAndInsertsBitsInBothByteOrders) {
    // For Motorola signals the start is the most significant bit: the walk goes down to bit 0 of a
    // byte and on to bit 7 of the next. Row three takes 0101 from byte 0 and 11 from byte 1,
    // giving 010111 or 0x17. Intel starts at the least significant bit and climbs, so bit 60 takes
    // F from byte 7 and A from byte 8, giving 0xAF.
    const BitCase cases[] = {
        {0, 12, false, {0x34, 0x12}, 0x234},
        {7, 16, true, {0x12, 0x34}, 0x1234},
        {3, 6, true, {0x05, 0xC0}, 0x17},  // bits 3-0 of byte 0 high, bits 7-6 of byte 1 low
        {4, 4, false, {0xA0}, 0xA},
        {0, 64, false, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201ull},
        {7, 64, true, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708ull},
        {0, 16, true, {0x01, 0xFF, 0x80}, 0xFFC0},  // MSB at bit 0: runs on into the following bytes
        {60, 8, false, {0, 0, 0, 0, 0, 0, 0, 0xF0, 0x0A}, 0xAF},
    };
    for (const BitCase& c : cases) {
        // The calls are told 16 bytes, so the shorter payloads are copied into a zeroed buffer of
        // that size.
        std::vector<std::uint8_t> buf(16, 0);
        std::copy(c.payload.begin(), c.payload.end(), buf.begin());
        EXPECT_EQ(ExtractBits(buf.data(), 16, c.start, c.length, c.motorola), c.raw) << c.start << "|" << c.length;
        // Writing into a buffer of ones touches only the signal's bits.
        std::vector<std::uint8_t> ones(16, 0xFF);
        ASSERT_TRUE(InsertBits(ones.data(), 16, c.start, c.length, c.motorola, c.raw));
        EXPECT_EQ(ExtractBits(ones.data(), 16, c.start, c.length, c.motorola), c.raw);
        // Filling the signal with ones again must restore the whole buffer; a zero left anywhere
        // means the first insert cleared a bit of a neighbour.
        ASSERT_TRUE(InsertBits(ones.data(), 16, c.start, c.length, c.motorola, ~0ull));
        EXPECT_EQ(ones, std::vector<std::uint8_t>(16, 0xFF)) << c.start << "|" << c.length;
    }
    // Nothing outside the buffer is read or written.
    std::uint8_t small[2] = {0xFF, 0xFF};
    // Bits 12 to 19 need a third byte. The Motorola case below starts at the top bit of byte 1, so
    // its 16 bits need byte 2 as well.
    EXPECT_EQ(ExtractBits(small, 2, 12, 8, false), 0u);
    EXPECT_FALSE(InsertBits(small, 2, 12, 8, false, 0));
    EXPECT_FALSE(InsertBits(small, 2, 15, 16, true, 0));
}

TEST(SignalCoder, LengthsOver64AreLogged) {
    // The 65 bits would fit in these 128, so it is the length limit that refuses them, and the
    // nonzero first byte shows that the 0 is a refusal and not the data.
    std::uint8_t buf[16] = {0xFF};
    // The log may already hold text from earlier tests, so only what is appended after this size
    // is searched.
    const std::size_t before = testkit::ReadFile(kq::LibraryLogPath()).size();
    EXPECT_EQ(ExtractBits(buf, 16, 0, 65, false), 0u);
    EXPECT_FALSE(InsertBits(buf, 16, 0, 65, false, 1));
    const std::string out = testkit::ReadFile(kq::LibraryLogPath()).substr(before);
    EXPECT_NE(out.find("not support the signal bit length > 64"), std::string::npos);
}

class CoderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir_.file("c.dbc");
        // Zero and F overlap on purpose of the layout at bit 32, and the SIG_VALTYPE_ line makes F
        // a 32-bit float. Last sits at bit 152, which is byte 19, the final byte of the 20.
        testkit::WriteFile(path,
                           "BO_ 256 Texts: 8 X\n"
                           " SG_ S8 : 0|8@1- (1,0) [0|0] \"\" X\n"
                           " SG_ U8 : 8|8@1+ (1,0) [0|0] \"\" X\n"
                           " SG_ Bit : 16|1@1- (1,0) [0|0] \"\" X\n"
                           " SG_ Scaled : 24|8@1+ (0.5,1) [0|0] \"\" X\n"
                           " SG_ Zero : 32|8@1+ (0,0) [0|0] \"\" X\n"
                           " SG_ F : 32|32@1+ (2,0) [0|0] \"\" X\n"
                           "\n"
                           "BO_ 512 Long: 20 X\n"
                           " SG_ First : 0|8@1+ (1,0) [0|0] \"\" X\n"
                           " SG_ Last : 152|8@1+ (1,0) [0|0] \"\" X\n"
                           "\n"
                           "SIG_VALTYPE_ 256 F : 1;\n");
        ASSERT_TRUE(db_.Load(path, false));
        coder_.Rebuild(db_.Protocol());
    }
    // A refused decode gives an empty map, which the tests use as the sign of failure. Keys and
    // values are copied into strings, so the result does not depend on the list.
    std::map<std::string, std::string> Texts(const VCI_CanFrame* frames, std::uint32_t count) {
        const kq::Ref<kq::CommandInfo> list = kq::CommandInfo::Make();
        std::map<std::string, std::string> out;
        if (!coder_.Decode(*list, frames, count, false)) return out;
        list->ForEach([&](std::uint32_t, std::string_view k, std::string_view v) { out[std::string(k)] = v; });
        return out;
    }
    testkit::TempDir dir_;
    // Must stay declared before coder_, which is constructed from it; members are built in
    // declaration order.
    DBCImpl db_;
    DBCCoder coder_{db_};
};

TEST_F(CoderFixture, ValueTextsFollowTypeSignAndScale) {
    VCI_CanFrame f{};
    f.ID = 256;
    f.DataLen = 8;
    const float single = 1.25f;
    std::uint8_t data[8] = {0xFF, 0xFF, 0x01, 0x04};
    // Copies the float in the host's byte order, which matches the Intel signal F only on a
    // little-endian machine.
    std::memcpy(data + 4, &single, 4);
    std::memcpy(f.Data, data, 8);
    auto t = Texts(&f, 1);
    // Signed S8 is printed with six decimals even at factor 1, while unsigned U8 at factor 1 and
    // offset 0 is printed as an integer. Scaled is 4 * 0.5 + 1 = 3, and F is 1.25 * 2 = 2.5.
    EXPECT_EQ(t["S8"], "-1.000000");
    EXPECT_EQ(t["U8"], "255");
    EXPECT_EQ(t["Bit"], "1");  // a 1-bit signed signal is not sign-extended in the text
    EXPECT_EQ(t["Scaled"], "3.000000");
    EXPECT_EQ(t["F"], "2.500000");
    EXPECT_EQ(db_.SignalOf(256, "U8")->raw, 255u);  // the last decoded raw value is kept
}

TEST_F(CoderFixture, LongPayloadsTravelInNumberedPackets) {
    const kq::Ref<kq::CommandInfo> list = kq::CommandInfo::Make();
    list->AppendUnsigned("First", 0x11);
    list->AppendUnsigned("Last", 0x99);
    auto frames = coder_.Encode("Long", *list);
    // Each frame spends its first byte on a packet number counted from 1, leaving 7 for payload,
    // so 20 bytes split into 7, 7 and 6.
    ASSERT_EQ(frames.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].Data[0], i + 1);
        EXPECT_EQ(frames[i].ID, 512u);
    }
    EXPECT_EQ(frames[0].Data[1], 0x11);
    // The number byte plus the 6 remaining payload bytes; the unused eighth byte is filled with
    // 0xFF.
    EXPECT_EQ(frames[2].DataLen, 7);
    EXPECT_EQ(frames[2].Data[6], 0x99);  // payload byte 19
    EXPECT_EQ(frames[2].Data[7], 0xFF);

    EXPECT_EQ(Texts(frames.data(), 3)["Last"], "153");
    EXPECT_TRUE(Texts(frames.data(), 2).empty());  // too few packets
    std::swap(frames[1], frames[2]);               // numbered 1, 3, 2
    EXPECT_TRUE(Texts(frames.data(), 3).empty());

    // An unknown signal name and an unknown message name both give no frames at all.
    const kq::Ref<kq::CommandInfo> unknown = kq::CommandInfo::Make();
    unknown->AppendUnsigned("Nope", 1);
    EXPECT_TRUE(coder_.Encode("Long", *unknown).empty());
    EXPECT_TRUE(coder_.Encode("NoSuchMessage", *list).empty());
}

SIGCODEC_Signal Sig(std::uint32_t length, bool isSigned, double factor, double offset, std::uint8_t type = 0) {
    SIGCODEC_Signal s{};
    s.bitLength = length;
    s.isSigned = isSigned;
    s.factor = factor;
    s.offset = offset;
    s.valueType = type;
    return s;
}

TEST(SignalCoder, RawValuesAreClampedAndRounded) {
    // The raw value is (physical - offset) / factor, rounded and clamped to the signal's range:
    // 200 / 0.5 = 400 becomes 255, and 255 * 0.5 = 127.5 is written back. With an offset, (272 +
    // 10) / 0.5 = 564. Halves do not round away from zero: 2.5 gives 2 and -2.5 gives -2.
    struct Case {
        SIGCODEC_Signal sig;
        double physical;
        std::uint64_t raw;
        double written;  // physical value written back
    } cases[] = {
        {Sig(8, false, 0.5, 0), 200, 255, 127.5},
        {Sig(8, false, 0, 0), 7, 7, 0},  // factor 0 counts as 1; the actual value of factor 0 is the offset
        {Sig(8, false, 1, 0), 2.9999999, 3, 3},
        {Sig(8, false, 1, 0), 2.5, 2, 2},
        {Sig(8, false, 1, 0), -5, 0, 0},
        {Sig(8, true, 1, 0), -1, 0xFF, -1},
        {Sig(8, true, 1, 0), -200, 0x80, -128},
        {Sig(8, true, 1, 0), 300, 0x7F, 127},
        {Sig(8, true, 1, 0), -2.5, 0xFE, -2},
        {Sig(12, false, 0.5, -10), 272, 564, 272},
        {Sig(64, false, 1, 0), 1e30, ~0ull, 18446744073709551615.0},
        {Sig(64, true, 1, 0), 1e30, 0x7FFFFFFFFFFFFFFFull, 9223372036854775807.0},
        {Sig(64, true, 1, 0), -1e30, 0x8000000000000000ull, -9223372036854775808.0},
        {Sig(1, true, 1, 0), 1, 0, 0},  // range of a signed bit is [-1, 0]
    };
    for (const Case& c : cases) {
        // A copy, because the call writes the value actually reached back through the pointer.
        double physical = c.physical;
        EXPECT_EQ(SIGCODEC_CalcRawValue(&c.sig, &physical), c.raw) << c.physical;
        EXPECT_DOUBLE_EQ(physical, c.written) << c.physical;
    }
    // Float types give the bit patterns and leave the physical value alone.
    SIGCODEC_Signal f = Sig(32, false, 2, 1, SIGCODEC_VALUE_FLOAT);
    double physical = 4;
    // (4 - 1) / 2 = 1.5, compared as a bit pattern because the raw value of a float signal is its
    // encoding, not a number to round.
    const float expected = 1.5f;
    std::uint32_t bits;
    std::memcpy(&bits, &expected, 4);
    EXPECT_EQ(SIGCODEC_CalcRawValue(&f, &physical), bits);
    EXPECT_EQ(physical, 4.0);
    SIGCODEC_Signal d = Sig(64, false, 1, 0, SIGCODEC_VALUE_DOUBLE);
    std::uint64_t dbits = SIGCODEC_CalcRawValue(&d, &physical);
    EXPECT_EQ(SIGCODEC_CalcActualValue(&d, &dbits), 4.0);
    EXPECT_EQ(SIGCODEC_CalcRawValue(nullptr, &physical), 0u);
}

TEST(SignalCoder, ActualValuesMaskAndSignExtend) {
    // Bits above the length are dropped before the sign is applied: 0x1FF in 8 bits is 0xFF, which
    // is -1 when signed. The raw value written back is masked but not sign-extended. In 4 bits 0x8
    // is -8, and -8 * 2 + 1 = -15. A signed single bit gives -1 here, unlike its text above, and
    // length 0 masks everything away.
    struct Case {
        SIGCODEC_Signal sig;
        std::uint64_t raw;
        double actual;
        std::uint64_t rawAfter;
    } cases[] = {
        {Sig(8, true, 1, 0), 0x1FF, -1, 0xFF},
        {Sig(8, false, 1, 0), 0x1FF, 255, 0xFF},
        {Sig(1, true, 1, 0), 1, -1, 1},
        {Sig(4, true, 2, 1), 0x8, -15, 0x8},
        {Sig(64, true, 1, 0), ~0ull, -1, ~0ull},
        {Sig(8, false, 0, 5), 3, 5, 3},
        {Sig(0, true, 1, 0), 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t raw = c.raw;
        EXPECT_EQ(SIGCODEC_CalcActualValue(&c.sig, &raw), c.actual) << c.raw;
        EXPECT_EQ(raw, c.rawAfter);
    }
    EXPECT_EQ(SIGCODEC_CalcActualValue(nullptr, nullptr), 0.0);
}

}  // namespace

}  // namespace sigcodec
