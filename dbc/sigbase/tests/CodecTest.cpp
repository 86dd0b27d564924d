// Signal bits in frames, raw/physical conversion, encoding and decoding, checked against
// tables and against python3-canmatrix on a shared file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/tests/DbcFixture.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

namespace {

// One message with one signal described by its DBC signal line (and an optional value type).
std::string OneSignal(const std::string& layout, int valueType = 0) {
    std::string text = "BO_ 1 M: 8 Vector__XXX\n SG_ X : " + layout + " \"\" Vector__XXX\n";
    if (valueType) text += "SIG_VALTYPE_ 1 X : " + std::to_string(valueType) + ";\n";
    return text;
}

struct Decoded {
    SIGBASE_Status status;
    std::vector<SIGBASE_SignalValue> values;
};

Decoded DecodeAll(const DbcFixture& db, const SIGBASE_Frame& frame, uint32_t subscribed = 0) {
    SIGBASE_MessageData probe{};
    SIGBASE_Status s = SIGBASE_GetMessageByData(db.handle, &frame, &probe);
    if (s != SIGBASE_OK) return {s, {}};
    std::vector<SIGBASE_SignalValue> values(probe.count);
    SIGBASE_MessageData data{values.data(), nullptr, probe.count};
    s = SIGBASE_Decode(db.handle, &frame, &data, subscribed);
    values.resize(s == SIGBASE_OK ? data.count : 0);
    return {s, values};
}

std::vector<std::string> DecodedNames(const Decoded& d) {
    std::vector<std::string> out;
    for (const auto& v : d.values) out.push_back(v.signal->name);
    return out;
}

}  // namespace

TEST(Codec, DecodeTable) {
    struct Row {
        const char* layout;
        int valueType;
        std::vector<uint8_t> data;
        uint64_t raw;
        double physical;
    };
    const Row rows[] = {
        {"4|12@1+ (1,0) [0|0]", 0, {0xF0, 0xAB}, 0xABF, 0xABF},
        {"7|12@0+ (1,0) [0|0]", 0, {0xF0, 0xAB}, 0xF0A, 0xF0A},
        {"0|8@1- (2,5) [0|0]", 0, {0xFF}, ~0ull, 3.0},  // all bits of a signed signal: -1
        {"0|8@1- (1,0) [0|0]", 0, {0x7F}, 0x7F, 127.0},
        {"7|16@0- (1,0) [0|0]", 0, {0x80, 0x00}, 0xFFFFFFFFFFFF8000ull, -32768.0},
        {"0|32@1+ (2,1) [0|0]", 1, {0x00, 0x00, 0xC0, 0x3F}, 0x3FC00000, 4.0},  // 1.5 in single precision
        {"0|64@1+ (1,0) [0|0]", 2, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, 0xC004000000000000ull, -2.5},
        {"56|1@0+ (1,0) [0|0]", 0, {0, 0, 0, 0, 0, 0, 0, 0x01}, 1, 1.0},   // bit 0 of byte 7
        {"56|2@0+ (1,0) [0|0]", 0, {0, 0, 0, 0, 0, 0, 0, 0xFF}, 0, 0.0},   // does not fit: raw 0
        {"60|4@1+ (1,0) [0|0]", 0, {0, 0, 0, 0, 0, 0, 0, 0xA0}, 0xA, 10.0},
        {"61|4@1+ (1,0) [0|0]", 0, {0, 0, 0, 0, 0, 0, 0, 0xFF}, 0, 0.0},
        {"0|16@1+ (1,0) [0|0]", 0, {0xFF}, 0, 0.0},                         // beyond a 1-byte frame
        {"0|0@1+ (1,7) [0|0]", 0, {0xFF}, 0, 7.0},                          // no length
    };
    for (const Row& r : rows) {
        DbcFixture db(OneSignal(r.layout, r.valueType));
        TestFrame f(1, r.data);
        Decoded d = DecodeAll(db, f.frame);
        ASSERT_EQ(d.status, SIGBASE_OK) << r.layout;
        ASSERT_EQ(d.values.size(), 1u) << r.layout;
        EXPECT_EQ(d.values[0].raw, r.raw) << r.layout;
        EXPECT_DOUBLE_EQ(d.values[0].physical, r.physical) << r.layout;
    }
}

TEST(Codec, ValueTextsAndUnknownValueTypes) {
    DbcFixture db(OneSignal("0|8@1+ (1,0) [0|0]") + "VAL_ 1 X 1 \"One\" 2 \"Two\" 1 \"Again\";\n");
    TestFrame two(1, {2});
    EXPECT_STREQ(DecodeAll(db, two.frame).values.at(0).text, "Two");
    TestFrame one(1, {1});
    EXPECT_STREQ(DecodeAll(db, one.frame).values.at(0).text, "One");
    TestFrame three(1, {3});
    EXPECT_EQ(DecodeAll(db, three.frame).values.at(0).text, nullptr);

    DbcFixture odd(OneSignal("0|8@1+ (1,0) [0|0]", 3));
    EXPECT_EQ(DecodeAll(odd, one.frame).status, SIGBASE_FAILED);
    const SIGBASE_Signal* s = odd.Signal(1, "X");
    double physical = 42;
    EXPECT_EQ(SIGBASE_RawToPhysical(s, 1, &physical), SIGBASE_OK);
    EXPECT_EQ(physical, 42);  // nothing written for an unknown type
}

TEST(Codec, PhysicalToRawTruncatesWithoutClamping) {
    struct Row { const char* layout; int valueType; double physical; uint64_t raw; };
    const Row rows[] = {
        {"0|8@1+ (1,0) [0|10]", 0, 10.7, 10},
        {"0|8@1- (1,0) [0|10]", 0, -10.7, static_cast<uint64_t>(-10)},
        {"0|8@1+ (0,5) [0|10]", 0, 12.9, 7},            // factor 0 divides by 1
        {"0|8@1+ (0.5,-1) [0|10]", 0, 1000, 2002},      // far outside the range and the length
        {"0|8@1+ (1,0) [0|10]", 0, 1e300, 0x7FFFFFFFFFFFFFFFull},   // saturates instead of undefined
        {"0|8@1+ (1,0) [0|10]", 0, std::nan(""), 0},
        {"0|64@1+ (2,0) [0|0]", 2, 5.0, 0x4004000000000000ull},     // 2.5
    };
    for (const Row& r : rows) {
        DbcFixture db(OneSignal(r.layout, r.valueType));
        uint64_t raw = 0x1234;
        ASSERT_EQ(SIGBASE_PhysicalToRaw(db.Signal(1, "X"), r.physical, &raw), SIGBASE_OK) << r.layout;
        EXPECT_EQ(raw, r.raw) << r.layout << " " << r.physical;
    }
    // Single precision fills the first four bytes only.
    DbcFixture single(OneSignal("0|32@1+ (1,0) [0|0]", 1));
    uint64_t raw = 0xAAAAAAAA00000000ull;
    ASSERT_EQ(SIGBASE_PhysicalToRaw(single.Signal(1, "X"), 1.5, &raw), SIGBASE_OK);
    EXPECT_EQ(raw, 0xAAAAAAAA3FC00000ull);

    EXPECT_EQ(SIGBASE_PhysicalToRaw(nullptr, 1, &raw), SIGBASE_FAILED);
    double physical = 0;
    EXPECT_EQ(SIGBASE_RawToPhysical(nullptr, 1, &physical), SIGBASE_FAILED);
}

TEST(Codec, EncodeTable) {
    struct Row {
        const char* layout;
        double physical;
        uint64_t raw;
        uint8_t useRaw;
        std::vector<uint8_t> expected;  // empty: encoding fails
    };
    const Row rows[] = {
        {"4|12@1+ (1,0) [0|0]", 0xABF, 0, 0, {0xF0, 0xAB}},
        {"7|12@0+ (1,0) [0|0]", 0, 0xF0A, 1, {0xF0, 0xA0}},
        {"7|12@0+ (1,0) [0|0]", 0, 0xFFFFF0A, 1, {0xF0, 0xA0}},  // raw masked to the length
        {"0|8@1- (1,0) [0|0]", -2, 0, 0, {0xFE, 0x00}},
        {"0|4@1+ (1,0) [0|15]", 20, 0, 0, {0x04, 0x00}},          // out of range: the low bits that fit
        {"3|4@1+ (0.5,0) [0|0]", 3.9, 0, 0, {0x38, 0x00}},
        {"8|16@1+ (1,0) [0|0]", 1, 0, 0, {}},                     // does not fit two bytes
        {"7|0@0+ (1,0) [0|0]", 1, 0, 0, {}},                      // no length
    };
    for (const Row& r : rows) {
        DbcFixture db(OneSignal(r.layout));
        SIGBASE_SignalValue v{r.raw, r.physical, db.Signal(1, "X"), nullptr};
        SIGBASE_MessageData in{&v, db.Message(1), 1};
        uint8_t bytes[3] = {0x55, 0x55, 0x77};
        SIGBASE_Frame frame{2, 0, 9, 9, bytes};
        const SIGBASE_Status s = SIGBASE_Encode(&in, r.useRaw, &frame);
        EXPECT_EQ(bytes[2], 0x77) << r.layout;  // nothing past the data length
        if (r.expected.empty()) {
            EXPECT_EQ(s, SIGBASE_FAILED) << r.layout;
            continue;
        }
        ASSERT_EQ(s, SIGBASE_OK) << r.layout;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2), r.expected) << r.layout;
        EXPECT_EQ(frame.id, 1u);
        EXPECT_EQ(frame.extended, 0);
        EXPECT_EQ(frame.remote, 0);
        EXPECT_EQ(frame.dataLength, 2u);
    }
}

TEST(Codec, EncodeSeveralSignalsAndArgumentChecks) {
    DbcFixture db(
        "BO_ 2566844926 Ext: 8 Vector__XXX\n"
        " SG_ A : 0|4@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ B : 4|4@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ C : 15|8@0+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ F : 16|32@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        "SIG_VALTYPE_ 2566844926 F : 1;\n");
    const uint32_t id = 2566844926u;
    SIGBASE_SignalValue v[4] = {{0, 0xA, db.Signal(id, "A"), nullptr},
                                {0, 0x5, db.Signal(id, "B"), nullptr},
                                {0, 0xC3, db.Signal(id, "C"), nullptr},
                                {0xFFFFFFFF3FC00000ull, 0, db.Signal(id, "F"), nullptr}};
    SIGBASE_MessageData in{v, db.Message(id), 3};
    uint8_t bytes[8];
    std::memset(bytes, 0xEE, sizeof(bytes));
    SIGBASE_Frame frame{8, 0, 0, 1, bytes};
    ASSERT_EQ(SIGBASE_Encode(&in, 0, &frame), SIGBASE_OK);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0x5A, 0xC3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(frame.id, 0x18FEF1FEu);
    EXPECT_EQ(frame.extended, 1);
    EXPECT_EQ(frame.remote, 0);

    // The single-precision raw value goes in as its low 32 bits.
    SIGBASE_MessageData withFloat{&v[3], db.Message(id), 1};
    ASSERT_EQ(SIGBASE_Encode(&withFloat, 1, &frame), SIGBASE_OK);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0, 0x00, 0x00, 0xC0, 0x3F, 0, 0}));

    // No values: the data is cleared and the identifier set.
    SIGBASE_MessageData none{nullptr, db.Message(id), 0};
    std::memset(bytes, 0xEE, sizeof(bytes));
    ASSERT_EQ(SIGBASE_Encode(&none, 0, &frame), SIGBASE_OK);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(8, 0));

    SIGBASE_MessageData pointerNoCount{v, db.Message(id), 0};
    EXPECT_EQ(SIGBASE_Encode(&pointerNoCount, 0, &frame), SIGBASE_FAILED);
    SIGBASE_MessageData countNoPointer{nullptr, db.Message(id), 2};
    EXPECT_EQ(SIGBASE_Encode(&countNoPointer, 0, &frame), SIGBASE_FAILED);
    SIGBASE_Frame noData{8, 0, 0, 0, nullptr};
    EXPECT_EQ(SIGBASE_Encode(&in, 0, &noData), SIGBASE_FAILED);
    SIGBASE_Frame noLength{0, 0, 0, 0, bytes};
    EXPECT_EQ(SIGBASE_Encode(&in, 0, &noLength), SIGBASE_FAILED);
    EXPECT_EQ(SIGBASE_Encode(&in, 0, nullptr), SIGBASE_FAILED);
}

TEST(Codec, EncodeDecodeRoundTrip) {
    DbcFixture db(
        "BO_ 7 M: 8 Vector__XXX\n"
        " SG_ Speed : 7|16@0+ (0.01,0) [0|655.35] \"\" Vector__XXX\n"
        " SG_ Temp : 16|10@1- (0.5,-20) [0|0] \"\" Vector__XXX\n"
        " SG_ Flag : 63|1@0+ (1,0) [0|1] \"\" Vector__XXX\n");
    SIGBASE_SignalValue in[3] = {{0, 123.45, db.Signal(7, "Speed"), nullptr},
                                 {0, -75.5, db.Signal(7, "Temp"), nullptr},
                                 {0, 1, db.Signal(7, "Flag"), nullptr}};
    SIGBASE_MessageData data{in, db.Message(7), 3};
    TestFrame f(7, std::vector<uint8_t>(8, 0));
    ASSERT_EQ(SIGBASE_Encode(&data, 0, &f.frame), SIGBASE_OK);
    Decoded d = DecodeAll(db, f.frame);
    ASSERT_EQ(d.status, SIGBASE_OK);
    std::map<std::string, double> got;
    for (const auto& v : d.values) got[v.signal->name] = v.physical;
    EXPECT_NEAR(got["Speed"], 123.45, 0.011);
    EXPECT_DOUBLE_EQ(got["Temp"], -75.5);
    EXPECT_DOUBLE_EQ(got["Flag"], 1);
}

TEST(Codec, DecodeFindsTheMessage) {
    DbcFixture db(
        "BO_ 100 Std: 1 Vector__XXX\n"
        " SG_ S : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        "BO_ 2147483748 Ext: 1 Vector__XXX\n"  // extended identifier 100
        " SG_ E : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n");
    TestFrame f(100, {5});
    EXPECT_EQ(DecodedNames(DecodeAll(db, f.frame)), std::vector<std::string>{"S"});
    f.frame.extended = 1;
    EXPECT_EQ(DecodedNames(DecodeAll(db, f.frame)), std::vector<std::string>{"E"});
    f.frame.extended = 2;  // only exactly 1 marks an extended frame
    EXPECT_EQ(DecodedNames(DecodeAll(db, f.frame)), std::vector<std::string>{"S"});
    f.frame.id = 101;
    EXPECT_EQ(DecodeAll(db, f.frame).status, SIGBASE_NOT_FOUND);

    // A message given in the record wins over the frame's identifier.
    SIGBASE_SignalValue v[1];
    SIGBASE_MessageData data{v, db.Message(0x80000064u), 1};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &f.frame, &data, 0), SIGBASE_OK);
    EXPECT_STREQ(v[0].signal->name, "E");
    SIGBASE_Message stray{};
    data = SIGBASE_MessageData{v, &stray, 1};
    EXPECT_EQ(SIGBASE_Decode(db.handle, &f.frame, &data, 0), SIGBASE_NOT_FOUND);
    EXPECT_EQ(SIGBASE_Decode(db.handle, &f.frame, nullptr, 0), SIGBASE_NOT_FOUND);
}

TEST(Codec, DecodeOrderFollowsTheCodecFlag) {
    const char* text =
        "BO_ 1 M: 8 Vector__XXX\n"
        " SG_ b : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ A : 8|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ a : 16|8@1+ (1,0) [0|0] \"\" Vector__XXX\n";
    DbcFixture db(text, true);
    TestFrame f(1, {1, 2, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(DecodedNames(DecodeAll(db, f.frame)), (std::vector<std::string>{"A", "a", "b"}));
    SIGBASE_SetSignalOrder(db.handle, 0);
    EXPECT_EQ(DecodedNames(DecodeAll(db, f.frame)), (std::vector<std::string>{"b", "A", "a"}));
}

TEST(Codec, MultiplexedMessages) {
    // The signal array order (by name here) differs from the file order on purpose.
    DbcFixture db(
        "BO_ 5 Mux: 8 Vector__XXX\n"
        " SG_ Y m2 : 16|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ P : 8|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ X m1 : 16|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ M M : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        "BO_ 6 OddMux: 8 Vector__XXX\n"
        " SG_ M M : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ X m1 : 16|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        "SIG_VALTYPE_ 6 M : 3;\n");
    struct Row { uint8_t mux; std::vector<std::string> names; };
    const Row rows[] = {{1, {"M", "P", "X"}}, {2, {"M", "P", "Y"}}, {3, {"M", "P"}}};
    for (const Row& r : rows) {
        TestFrame f(5, {r.mux, 0x22, 0x33, 0, 0, 0, 0, 0});
        SIGBASE_MessageData probe{};
        ASSERT_EQ(SIGBASE_GetMessageByData(db.handle, &f.frame, &probe), SIGBASE_OK);
        EXPECT_EQ(probe.count, r.names.size());
        EXPECT_EQ(probe.values, nullptr);
        EXPECT_EQ(probe.message, db.Message(5));
        Decoded d = DecodeAll(db, f.frame);
        ASSERT_EQ(d.status, SIGBASE_OK);
        EXPECT_EQ(DecodedNames(d), r.names) << int(r.mux);
    }
    // A multiplexor that cannot be read.
    TestFrame odd(6, {1, 0, 0, 0, 0, 0, 0, 0});
    SIGBASE_MessageData probe{};
    EXPECT_EQ(SIGBASE_GetMessageByData(db.handle, &odd.frame, &probe), SIGBASE_NOT_FOUND);
    SIGBASE_SignalValue v[4];
    SIGBASE_MessageData data{v, nullptr, 4};
    EXPECT_EQ(SIGBASE_Decode(db.handle, &odd.frame, &data, 0), SIGBASE_FAILED);
}

// Decode takes the announced number of entries from the caller's array and reads no count
// in the record: a record that a caller filled with its array alone (count 0), or that an
// earlier frame of fewer values left behind, decodes every value.
TEST(Codec, DecodeReadsNoCountFromTheRecord) {
    DbcFixture db(
        "BO_ 5 Mux: 8 Vector__XXX\n"
        " SG_ M M : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ X m1 : 8|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ Y m1 : 16|8@1+ (1,0) [0|0] \"\" Vector__XXX\n");
    TestFrame small(5, {9, 0, 0, 0, 0, 0, 0, 0});
    TestFrame large(5, {1, 7, 8, 0, 0, 0, 0, 0});
    SIGBASE_MessageData probe{};
    ASSERT_EQ(SIGBASE_GetMessageByData(db.handle, &large.frame, &probe), SIGBASE_OK);
    ASSERT_EQ(probe.count, 3);

    SIGBASE_SignalValue values[3] = {};
    SIGBASE_MessageData data{values, nullptr, 0};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &large.frame, &data, 0), SIGBASE_OK);
    EXPECT_EQ(data.count, 3);
    ASSERT_EQ(SIGBASE_Decode(db.handle, &small.frame, &data, 0), SIGBASE_OK);
    EXPECT_EQ(data.count, 1);
    ASSERT_EQ(SIGBASE_Decode(db.handle, &large.frame, &data, 0), SIGBASE_OK);
    EXPECT_EQ(data.count, 3);
    EXPECT_EQ(values[2].raw + values[1].raw, 15u);

    const SIGBASE_SignalRef refs[] = {{5, "X"}, {5, "Y"}};
    SIGBASE_SubscribeSignals(db.handle, refs, 2);
    data = SIGBASE_MessageData{values, nullptr, 0};
    ASSERT_EQ(SIGBASE_Decode(db.handle, &large.frame, &data, 1), SIGBASE_OK);
    EXPECT_EQ(data.count, 2);

    // Values to write and no array: refused, nothing written.
    for (uint32_t subscribed : {0u, 1u}) {
        data = SIGBASE_MessageData{nullptr, nullptr, 5};
        EXPECT_EQ(SIGBASE_Decode(db.handle, &large.frame, &data, subscribed), SIGBASE_FAILED);
    }
}

// Physical values agree with python3-canmatrix reading the same file and frames.
TEST(Codec, PhysicalValuesMatchCanmatrix) {
    const std::string dbc =
        "VERSION \"\"\n\n"
        "NS_ :\n\tCM_\n\tBA_\n\n"
        "BS_:\n\n"
        "BU_: ECU\n\n"
        "BO_ 291 Mixed: 8 ECU\n"
        " SG_ IntelU : 0|12@1+ (0.25,-10) [0|0] \"\" ECU\n"
        " SG_ IntelS : 12|9@1- (1.5,3) [0|0] \"\" ECU\n"
        " SG_ MotoU : 31|10@0+ (0.1,0) [0|0] \"\" ECU\n"
        " SG_ MotoS : 37|14@0- (3,-7) [0|0] \"\" ECU\n"
        " SG_ Tail : 63|3@0+ (1,0) [0|0] \"\" ECU\n\n"
        "BO_ 2364539904 Floats: 8 ECU\n"
        " SG_ Single : 0|32@1- (2,1) [0|0] \"\" ECU\n"
        " SG_ Wide : 32|32@1+ (0.001,0) [0|0] \"\" ECU\n\n"
        "BO_ 1024 Big: 8 ECU\n"
        " SG_ Whole : 7|64@0- (1,0) [0|0] \"\" ECU\n\n"
        "SIG_VALTYPE_ 2364539904 Single : 1;\n";
    DbcFixture db(dbc);
    ASSERT_TRUE(db.reports.empty());

    // Frames from a fixed pseudo-random sequence.
    const uint32_t ids[] = {291, 0x8CF00400u, 1024};
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frames;
    uint32_t state = 12345;
    for (int i = 0; i < 24; ++i) {
        std::vector<uint8_t> bytes(8);
        for (auto& b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<uint8_t>(state >> 16);
        }
        if (i % 8 == 7) bytes.assign(8, 0xFF);
        if (i % 8 == 6) bytes.assign(8, 0x00);
        if (ids[i % 3] == 0x8CF00400u) {  // keep the single-precision value finite
            bytes[3] &= 0x7F;
            bytes[2] &= 0x7F;
        }
        frames.emplace_back(ids[i % 3], bytes);
    }

    std::ostringstream script;
    script << "import sys, canmatrix, canmatrix.formats\n"
              "db = canmatrix.formats.loadp_flat(sys.argv[1])\n"
              "for line in sys.stdin:\n"
              "    ident, ext, hexdata = line.split()\n"
              "    f = db.frame_by_id(canmatrix.ArbitrationId(int(ident), extended=ext == '1'))\n"
              "    for name, v in f.decode(bytearray.fromhex(hexdata)).items():\n"
              "        print(ident, name, repr(float(v.phys_value)))\n";
    std::ostringstream input;
    for (const auto& [id, bytes] : frames) {
        input << (id & 0x1FFFFFFFu) << ' ' << (id >> 31) << ' ';
        for (uint8_t b : bytes) input << std::hex << std::setw(2) << std::setfill('0') << int(b) << std::dec;
        input << '\n';
    }
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("frames.txt"), input.str());
    auto r = testkit::RunPython(script.str(), {db.path()},
                                " < " + testkit::ShellQuote(dir.file("frames.txt")) + " 2>/dev/null");
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::vector<std::string> expected;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);

    size_t k = 0;
    size_t compared = 0;
    for (const auto& [id, bytes] : frames) {
        TestFrame f(id, bytes);
        Decoded d = DecodeAll(db, f.frame);
        ASSERT_EQ(d.status, SIGBASE_OK);
        std::map<std::string, double> ours;
        for (const auto& v : d.values) ours[v.signal->name] = v.physical;
        for (size_t n = 0; n < ours.size(); ++n, ++k) {
            ASSERT_LT(k, expected.size());
            std::istringstream fields(expected[k]);
            uint32_t ident = 0;
            std::string name;
            double value = 0;
            fields >> ident >> name >> value;
            ASSERT_EQ(ident, id & 0x1FFFFFFFu);
            ASSERT_TRUE(ours.count(name)) << name;
            EXPECT_NEAR(ours[name], value, 1e-9 * std::max(1.0, std::fabs(value))) << name << " of " << expected[k];
            ++compared;
        }
    }
    EXPECT_EQ(k, expected.size());
    EXPECT_GT(compared, 0u);
}
