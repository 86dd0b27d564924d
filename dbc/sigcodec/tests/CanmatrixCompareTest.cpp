// Physical values of decoded frames against python3-canmatrix reading the same
// DBC file, and encode-then-decode round trips of the same messages.
#include "SigCodecTestUtil.h"
#include "testkit/OutsideReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace sigtest {

namespace {

// One DBC text that covers both byte orders, signed and scaled values, multiplexing and float
// types. Bit 31 of a BO_ number marks an extended identifier: 2147484416 is 0x80000000 + 768, so
// Wide300 shares its number with the standard message Plain. Small lies inside byte 5 of Wide;
// both are decoded from the same frame, so they agree on the shared bits when encoded again.
const char* kDbc = R"(VERSION ""

BU_: Ecu Dash

BO_ 256 Intel: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash
 SG_ Flag : 24|1@1+ (1,0) [0|1] "" Dash
 SG_ Level : 25|7@1+ (1,100) [0|0] "" Dash
 SG_ Counter : 32|32@1- (1,0) [0|0] "" Dash

BO_ 257 Motorola: 8 Ecu
 SG_ Temp : 7|16@0- (0.1,-40) [0|0] "C" Dash
 SG_ Odd : 19|11@0+ (3,0) [0|0] "" Dash
 SG_ Small : 42|3@0- (1,0) [0|0] "" Dash
 SG_ Wide : 39|24@0+ (0.001,0) [0|0] "" Dash

BO_ 512 Mux: 8 Ecu
 SG_ Selector M : 0|8@1+ (1,0) [0|255] "" Dash
 SG_ ValueA m1 : 8|16@1+ (1,0) [0|0] "" Dash
 SG_ ValueB m2 : 8|16@0- (0.1,0) [0|0] "" Dash
 SG_ Common : 24|8@1+ (1,0) [0|0] "" Dash

BO_ 768 Plain: 8 Ecu
 SG_ Low : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 2147484416 Wide300: 8 Ecu
 SG_ High : 8|16@1+ (2,0) [0|0] "" Dash

BO_ 2566844416 Floats: 8 Ecu
 SG_ Single : 0|32@1- (1,0) [0|0] "" Dash
 SG_ Scaled : 32|32@1- (2,1) [0|0] "" Dash

BO_ 2566845184 Doubles: 8 Ecu
 SG_ Dbl : 0|64@1- (1,0) [0|0] "" Dash

SIG_VALTYPE_ 2566844416 Single : 1;
SIG_VALTYPE_ 2566844416 Scaled : 1;
SIG_VALTYPE_ 2566845184 Dbl : 2;
)";

// The id is kept without flag bits; each user adds the extended mark in its own form, bit 31 for
// the codec and a separate 0 or 1 column for the script.
struct TestFrame {
    std::uint32_t id;
    bool extended;
    std::vector<std::uint8_t> data;
};

std::vector<TestFrame> Frames() {
    std::vector<TestFrame> frames = {
        {256, false, {0x34, 0x12, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x84}},
        {256, false, {0x00, 0xF8, 0x7F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
        {257, false, {0x12, 0x34, 0xAB, 0xCD, 0xEF, 0x55, 0x66, 0x77}},
        {257, false, {0xFF, 0xFF, 0x80, 0x00, 0x80, 0xFF, 0x00, 0x00}},
        {512, false, {1, 0x34, 0x12, 9, 0, 0, 0, 0}},
        {512, false, {2, 0x34, 0x12, 9, 0, 0, 0, 0}},
        {512, false, {7, 0x34, 0x12, 9, 0, 0, 0, 0}},
        // A standard and an extended message of the same number: each frame is its own.
        {768, false, {0x11, 0x22, 0x33, 0, 0, 0, 0, 0}},
        {768, true, {0x11, 0x22, 0x33, 0, 0, 0, 0, 0}},
    };
    TestFrame floats{0x18FEF000, true, std::vector<std::uint8_t>(8)};
    const float a = -12.75f, b = 3.5e5f;
    // Copies the host's float bytes as they are, which fits the Intel signals on a little-endian
    // machine. Scaled then reads 3.5e5 * 2 + 1 = 700001.
    std::memcpy(floats.data.data(), &a, 4);
    std::memcpy(floats.data.data() + 4, &b, 4);
    frames.push_back(floats);
    TestFrame doubles{0x18FEF300, true, std::vector<std::uint8_t>(8)};
    const double d = -1234.5678e-3;
    std::memcpy(doubles.data.data(), &d, 8);
    frames.push_back(doubles);
    return frames;
}

// Prints one line per decoded signal: frame index, name and value. repr keeps enough digits for
// strtod to restore the same double.
const char* kScript = R"(import sys, canmatrix, canmatrix.formats
db = canmatrix.formats.loadp_flat(sys.argv[1])
for index, line in enumerate(open(sys.argv[2])):
    ident, ext, data = line.split()
    frame = db.frame_by_id(canmatrix.ArbitrationId(int(ident), extended=ext == "1"))
    for name, value in frame.decode(bytes.fromhex(data)).items():
        print(index, name, repr(float(value.phys_value)))
)";

// index -> signal name -> physical value, as canmatrix decodes the frames.
std::map<int, std::map<std::string, double>> CanmatrixValues(const testkit::TempDir& dir,
                                                              const std::vector<TestFrame>& frames) {
    // Only frames.txt is written here; net.dbc must already be in dir, so LoadText has to run
    // first with the same directory. A line reads like "256 0 3412fffe01020384".
    std::string list;
    for (const TestFrame& f : frames) {
        char hex[3];
        list += std::to_string(f.id) + (f.extended ? " 1 " : " 0 ");
        for (std::uint8_t b : f.data) std::snprintf(hex, sizeof hex, "%02x", b), list += hex;
        list += "\n";
    }
    testkit::WriteFile(dir.file("frames.txt"), list);
    const auto r = testkit::RunPython(kScript, {dir.file("net.dbc"), dir.file("frames.txt")}, " 2>/dev/null");
    // An ASSERT_ macro needs a function returning void, so a failed script is only recorded here
    // and the caller's size check ends the test.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::map<int, std::map<std::string, double>> values;
    std::istringstream in(r.out);
    int index;
    std::string name, value;
    while (in >> index >> name >> value) values[index][name] = std::strtod(value.c_str(), nullptr);
    return values;
}

TEST(CanmatrixCompare, DecodedPhysicalValuesMatch) {
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, kDbc));
    const auto frames = Frames();
    const auto expected = CanmatrixValues(dir, frames);
    // A frame for which the script printed nothing has no key, so this check comes before
    // expected.at below.
    ASSERT_EQ(expected.size(), frames.size());

    auto m = NewMessage();
    for (size_t i = 0; i < frames.size(); ++i) {
        SIGCODEC_CanFrame f{};
        f.id = frames[i].id | (frames[i].extended ? SIGCODEC_ID_EXTENDED : 0u);
        f.length = 8;
        // data holds 8 bytes, so each test frame must have no more than that.
        std::copy(frames[i].data.begin(), frames[i].data.end(), f.data);
        ASSERT_EQ(SIGCODEC_Analyse(h, &f, SIGCODEC_KIND_CAN, m.get()), 1) << i;
        std::map<std::string, double> ours;
        for (std::uint32_t s = 0; s < m->signalCount; ++s) ours[m->signalList[s].name] = Physical(m->signalList[s]);
        const auto& theirs = expected.at(static_cast<int>(i));
        // Equal counts plus the lookup of each expected name prove that both name sets are the
        // same, including which multiplexed signals are present.
        ASSERT_EQ(ours.size(), theirs.size()) << "frame " << i;
        for (const auto& [name, value] : theirs) {
            ASSERT_TRUE(ours.count(name)) << "frame " << i << " " << name;
            // The tolerance is relative above 1 and stays at 1e-9 below it; for 700001 it is about
            // 0.0007.
            EXPECT_NEAR(ours[name], value, 1e-9 * std::max(1.0, std::fabs(value))) << "frame " << i << " " << name;
        }
    }
}

TEST(CanmatrixCompare, EncodeThenDecodeRoundTrips) {
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, kDbc));
    auto m = NewMessage();
    auto back = NewMessage();
    for (const TestFrame& tf : Frames()) {
        SIGCODEC_CanFrame f{};
        f.id = tf.id | (tf.extended ? SIGCODEC_ID_EXTENDED : 0u);
        f.length = 8;
        std::copy(tf.data.begin(), tf.data.end(), f.data);
        ASSERT_EQ(SIGCODEC_Analyse(h, &f, SIGCODEC_KIND_CAN, m.get()), 1);
        // Physical values back to raw values, then to a frame and decoded again.
        for (std::uint32_t s = 0; s < m->signalCount; ++s) {
            double physical = Physical(m->signalList[s]);
            // Overwrites the decoded raw value with the one computed back from the physical value,
            // so an inexact inverse shows up after encoding. For Speed, 272 has to become 564
            // again.
            m->signalList[s].rawValue = SIGCODEC_CalcRawValue(&m->signalList[s], &physical);
        }
        SIGCODEC_CanFrame encoded;
        std::uint32_t count = 1;
        ASSERT_EQ(SIGCODEC_Encode(h, &encoded, &count, m.get(), SIGCODEC_KIND_CAN), 1) << tf.id;
        ASSERT_EQ(count, 1u);
        // Bit 31 must come back too, or the two messages numbered 768 would be confused.
        EXPECT_EQ(encoded.id, f.id);
        ASSERT_EQ(SIGCODEC_Analyse(h, &encoded, SIGCODEC_KIND_CAN, back.get()), 1);
        ASSERT_EQ(back->signalCount, m->signalCount);
        for (std::uint32_t s = 0; s < m->signalCount; ++s) {
            EXPECT_STREQ(back->signalList[s].name, m->signalList[s].name);
            // Exact equality is right here, because the same raw value and scaling give the same
            // double. Signals are compared rather than frame bytes, since bytes that no signal
            // covers, such as 0x22 and 0x33 in the Plain frame, are not held in the message.
            EXPECT_EQ(Physical(back->signalList[s]), Physical(m->signalList[s])) << tf.id << " " << m->signalList[s].name;
        }
    }
}

}  // namespace

}  // namespace sigtest
