// The exporters' decode path against SIGCODEC_Analyse: the same messages, the
// same signal order and exactly the same physical values, multiplexing included.
#include "dbc/sigcodec/DecodeSignals.h"

#include "SigCodecTestUtil.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace sigtest {

namespace {

// The network that the handle and the SignalDecoder both load, so that their results can be
// compared on one text. The unit degC_long_unit has 14 characters, more than the 11 that the unit
// comparison reads, so it checks that both sides cut a long unit alike.
const char* kDecodeDbc = R"(VERSION ""

BU_: Ecu Dash

BO_ 256 Intel: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash
 SG_ Counter : 32|32@1- (1,0) [0|0] "" Dash

BO_ 257 Motorola: 8 Ecu
 SG_ Temp : 7|16@0- (0.1,-40) [0|0] "degC_long_unit" Dash
 SG_ Wide : 39|24@0+ (0.001,0) [0|0] "" Dash

BO_ 512 Mux: 8 Ecu
 SG_ Selector M : 0|8@1+ (1,0) [0|255] "" Dash
 SG_ ValueA m1 : 8|16@1+ (1,0) [0|0] "" Dash
 SG_ ValueB m2 : 8|16@0- (0.1,0) [0|0] "" Dash
 SG_ Common : 24|8@1+ (1,0) [0|0] "" Dash

BO_ 2566844416 Floats: 8 Ecu
 SG_ Single : 0|32@1- (1,0) [0|0] "" Dash

BO_ 1024 Long: 64 Ecu
 SG_ Head : 0|16@1+ (1,0) [0|0] "" Dash
 SG_ Tail : 496|16@1+ (0.5,1) [0|0] "" Dash

SIG_VALTYPE_ 2566844416 Single : 1;
)";

// A frame to decode: kind 1 sends the data as a CAN FD frame, 0 as a classic one. The data needs
// at least 8 bytes for either kind, because the test fills the classic frame from it every time.
struct Case {
    std::uint32_t id;  // with bit 31 for extended
    std::uint8_t kind;
    std::vector<std::uint8_t> data;
};

TEST(DecodeSignals, SameValuesAsTheExportedAnalyse) {
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, kDecodeDbc));
    sigcodec::SignalDecoder decoder;
    // The decoder reads the file that LoadText has just written into the directory, so the handle
    // has to be loaded first.
    ASSERT_TRUE(decoder.Load(dir.file("net.dbc"), false));

    std::vector<std::uint8_t> longData(64);
    // Gives bytes that differ from their neighbours, so a misplaced read shows. Tail lies in bytes
    // 62 and 63, which are 0xB3 and 0xBA: raw 0xBAB3 is 47795, and 47795 * 0.5 + 1 = 23898.5.
    for (int i = 0; i < 64; ++i) longData[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // In the first row Speed is 0x234 = 564, giving 564 * 0.5 - 10 = 272, and Delta is 0xFF1, a
    // signed 12-bit -15, giving -3.75. The three rows for 512 select ValueA, ValueB and, with 7,
    // neither of them. In the extended row the bytes form 0xC14C0000, the float -12.75.
    const std::vector<Case> cases = {
        {256, 0, {0x34, 0x12, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x84}},
        {256, 1, {0x00, 0xF8, 0x7F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
        {257, 0, {0xFF, 0xFF, 0x80, 0x00, 0x80, 0xFF, 0x00, 0x00}},
        {512, 0, {1, 0x34, 0x12, 9, 0, 0, 0, 0}},
        {512, 0, {2, 0x34, 0x12, 9, 0, 0, 0, 0}},
        {512, 0, {7, 0x34, 0x12, 9, 0, 0, 0, 0}},
        {0x98FEF000u, 0, {0x00, 0x00, 0x4C, 0xC1, 0, 0, 0, 0}},
        {1024, 1, longData},
    };
    auto record = NewMessage();
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        SIGCODEC_CanFdFrame fd{};
        fd.id = k.id;
        fd.length = static_cast<std::uint8_t>(k.data.size());
        std::copy(k.data.begin(), k.data.end(), fd.data);
        // The two frame types are given the identifier differently: the FD frame above takes it
        // with bit 31 in place, while this helper takes the bare number and the extended flag as
        // separate arguments.
        SIGCODEC_CanFrame classic = Frame(k.id & 0x7FFFFFFFu, (k.id >> 31) != 0, {});
        classic.length = 8;
        std::copy(k.data.begin(), k.data.begin() + 8, classic.data);
        // Both decoders receive an untyped pointer, so the kind passed with it must match the
        // structure chosen here.
        const void* frame = k.kind == 1 ? static_cast<const void*>(&fd) : &classic;

        ASSERT_EQ(SIGCODEC_Analyse(h, frame, k.kind, record.get()), 1) << c;
        // Collected by name because the two results have different shapes: the record lists its
        // signals up to signalCount, while the decoder fills one place for every signal of the
        // message and marks the active ones.
        std::map<std::string, double> theirs;
        for (std::uint32_t s = 0; s < record->signalCount; ++s) theirs[record->signalList[s].name] = Physical(record->signalList[s]);

        const int index = decoder.FindMessage(k.id);
        ASSERT_GE(index, 0) << c;
        const sigcodec::DecodedMessageInfo& info = decoder.Message(index);
        auto listed = NewMessage();
        ASSERT_EQ(SIGCODEC_GetMessageById(h, k.id, listed.get()), 1);
        EXPECT_EQ(info.name, listed->name);
        ASSERT_EQ(info.signalList.size(), listed->signalCount);
        for (std::size_t s = 0; s < info.signalList.size(); ++s) {
            EXPECT_EQ(info.signalList[s].name, listed->signalList[s].name);
            // The length is bounded at 11 because a unit that fills the field need not end in a
            // zero; degC_long_unit compares as "degC_long_u".
            EXPECT_EQ(info.signalList[s].unit, std::string(listed->signalList[s].unit, strnlen(listed->signalList[s].unit, 11)));
        }

        std::vector<double> values(info.signalList.size());
        // A plain bool array, since std::vector<bool> packs its elements and cannot supply the
        // bool pointer that Decode takes.
        std::unique_ptr<bool[]> active(new bool[info.signalList.size()]);
        ASSERT_TRUE(decoder.Decode(frame, k.kind, index, values.data(), active.get())) << c;
        std::map<std::string, double> ours;
        for (std::size_t s = 0; s < values.size(); ++s)
            if (active[s]) ours[info.signalList[s].name] = values[s];
        EXPECT_EQ(ours, theirs) << c;  // exactly equal: the same arithmetic
    }
}

// Signals of every length at seeded places in both byte orders, in classic
// and 64-byte messages: the values are exactly those of SIGCODEC_Analyse.
TEST(DecodeSignals, SignalsAnywhereInThePayloadReadAsAnalyseReadsThem) {
    // The seed is fixed and the numbers are reduced with % alone, so every run builds the same
    // messages and a failing identifier can be reproduced. Adding or moving a call to random
    // changes everything drawn after it.
    std::mt19937 random(79);
    std::string text = "VERSION \"\"\n\nBU_: Ecu\n\n";
    struct Message {
        std::uint32_t id, size;
    };
    std::vector<Message> messages;
    for (std::uint32_t m = 0; m < 120; ++m) {
        const std::uint32_t size = m % 3 == 0 ? 64 : 8;
        const std::uint32_t length = 1 + random() % 64;
        const bool motorola = random() % 2 == 0;
        std::uint32_t start;
        if (!motorola) {
            // The length is at most 64 and the size at least 8 bytes, so the divisor is never
            // below 1. A 64-bit signal in an 8-byte message can only start at 0.
            start = random() % (size * 8 - length + 1);
        } else {
            // The most significant bit, counted within its byte from bit 7 down, then byte by byte.
            const std::uint32_t msb = random() % (size * 8 - length + 1);  // bits before it, in wire order
            // Turns a position in wire order into DBC numbering: position 10 is the third bit from
            // the top of byte 1, so the start is 8 + (7 - 2) = 13.
            start = (msb / 8) * 8 + (7 - msb % 8);
        }
        const std::uint32_t id = 0x100 + m;
        messages.push_back({id, size});
        text += "BO_ " + std::to_string(id) + " M" + std::to_string(m) + ": " + std::to_string(size) + " Ecu\n";
        text += " SG_ S" + std::to_string(m) + " : " + std::to_string(start) + "|" + std::to_string(length) + "@" +
                (motorola ? "0" : "1") + (random() % 2 ? "-" : "+") + " (0.5,-3) [0|0] \"\" Ecu\n\n";
    }
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, text));
    sigcodec::SignalDecoder decoder;
    ASSERT_TRUE(decoder.Load(dir.file("net.dbc"), false));
    auto record = NewMessage();
    for (const Message& m : messages) {
        for (int k = 0; k < 4; ++k) {
            SIGCODEC_CanFdFrame fd{};
            fd.id = m.id;
            fd.length = static_cast<std::uint8_t>(m.size);
            for (std::uint32_t i = 0; i < m.size; ++i) fd.data[i] = static_cast<std::uint8_t>(random());
            SIGCODEC_CanFrame classic = Frame(m.id, false, {});
            classic.length = 8;
            std::copy(fd.data, fd.data + 8, classic.data);
            const std::uint8_t kind = m.size > 8 ? 1 : 0;
            const void* frame = kind == 1 ? static_cast<const void*>(&fd) : &classic;
            ASSERT_EQ(SIGCODEC_Analyse(h, frame, kind, record.get()), 1) << m.id;
            // Each message is written with one signal, which is why a single double and a single
            // bool are enough room for Decode below.
            ASSERT_EQ(record->signalCount, 1u);
            const int index = decoder.FindMessage(m.id);
            double value = 0;
            bool active = false;
            ASSERT_TRUE(decoder.Decode(frame, kind, index, &value, &active)) << m.id;
            EXPECT_EQ(value, Physical(record->signalList[0])) << m.id;
        }
    }
}

TEST(DecodeSignals, FramesOfOtherMessagesAndUnknownIdsDecodeNothing) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("net.dbc"), kDecodeDbc);
    sigcodec::SignalDecoder decoder;
    ASSERT_TRUE(decoder.Load(dir.file("net.dbc"), false));
    EXPECT_EQ(decoder.FindMessage(0x7FF), -1);
    const int intel = decoder.FindMessage(256);
    ASSERT_GE(intel, 0);
    // A frame of message 257 offered with the index of 256: Decode must compare the identifiers
    // and refuse, leaving the 7 in the first value as it was. The arrays have three places, one
    // for each signal of Intel.
    SIGCODEC_CanFrame other = Frame(257, false, {1, 2, 3, 4, 5, 6, 7, 8});
    double values[3] = {7, 7, 7};
    bool active[3] = {};
    EXPECT_FALSE(decoder.Decode(&other, SIGCODEC_KIND_CAN, intel, values, active));
    EXPECT_EQ(values[0], 7);
    EXPECT_FALSE(decoder.Decode(&other, SIGCODEC_KIND_CAN, -1, values, active));
}

// A standard and an extended message of one number, decoded in turn: each
// frame finds its own message whatever was decoded before it.
TEST(DecodeSignals, FramesOfOneNumberFindTheirKindsMessageInTurn) {
    testkit::TempDir dir;
    // 2147483904 is 256 with bit 31 set, so the two messages differ only in kind. Their factors
    // are 1 and 2, so the same data byte 5 reads as 5 or 10 and the value tells which message was
    // used.
    testkit::WriteFile(dir.file("net.dbc"), "VERSION \"\"\n\nBO_ 256 Std: 8 Ecu\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" Ecu\n\n"
                                            "BO_ 2147483904 Ext: 8 Ecu\n SG_ Y : 0|8@1+ (2,0) [0|0] \"\" Ecu\n");
    sigcodec::SignalDecoder decoder;
    ASSERT_TRUE(decoder.Load(dir.file("net.dbc"), false));
    // FindMessage finds the message the codec's own lookup finds, for either kind.
    Handle h;
    ASSERT_TRUE(Load(h, dir.file("net.dbc")));
    auto listed = NewMessage();
    for (std::uint32_t id : {256u, 256u | 0x80000000u}) {
        ASSERT_EQ(SIGCODEC_GetMessageById(h, id, listed.get()), 1);
        const int index = decoder.FindMessage(id);
        ASSERT_GE(index, 0);
        EXPECT_EQ(decoder.Message(index).name, listed->name) << id;
    }
    // The indexes by their records.
    const int standard = decoder.Message(0).id == 256 ? 0 : 1, extended = 1 - standard;
    ASSERT_EQ(decoder.Message(extended).id, 256 | 0x80000000u);
    const SIGCODEC_CanFrame s = Frame(256, false, {5}), x = Frame(256, true, {5});
    double value = 0;
    bool active = false;
    // The order within a round is standard, extended, extended, standard, so accepted and refused
    // frames follow one another. The second round repeats it with the decoder already used, where
    // a result carried over from the frame before would show.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(decoder.Decode(&s, SIGCODEC_KIND_CAN, standard, &value, &active));
        EXPECT_EQ(value, 5.0);
        EXPECT_FALSE(decoder.Decode(&x, SIGCODEC_KIND_CAN, standard, &value, &active));
        EXPECT_TRUE(decoder.Decode(&x, SIGCODEC_KIND_CAN, extended, &value, &active));
        EXPECT_EQ(value, 10.0);
        EXPECT_FALSE(decoder.Decode(&s, SIGCODEC_KIND_CAN, extended, &value, &active));
    }
}

TEST(DecodeSignals, MergedFilesAddTheirMessages) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("a.dbc"), "VERSION \"\"\n\nBO_ 100 A: 8 Ecu\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" Ecu\n");
    testkit::WriteFile(dir.file("b.dbc"), "VERSION \"\"\n\nBO_ 200 B: 8 Ecu\n SG_ Y : 0|8@1+ (2,0) [0|0] \"\" Ecu\n");
    sigcodec::SignalDecoder decoder;
    ASSERT_TRUE(decoder.Load(dir.file("a.dbc"), false));
    // Passing true adds to what is loaded: 100 from the first file must still be found beside 200.
    // Y has factor 2, so its data byte 21 reads as 42.
    ASSERT_TRUE(decoder.Load(dir.file("b.dbc"), true));
    ASSERT_GE(decoder.FindMessage(100), 0);
    const int b = decoder.FindMessage(200);
    ASSERT_GE(b, 0);
    SIGCODEC_CanFrame f = Frame(200, false, {21, 0, 0, 0, 0, 0, 0, 0});
    double value = 0;
    bool active = false;
    ASSERT_TRUE(decoder.Decode(&f, SIGCODEC_KIND_CAN, b, &value, &active));
    EXPECT_EQ(value, 42.0);
}

// Units as the file that holds them reads, one reading per file: a sign alone or glued to a Chinese
// word in UTF-8, with and without a byte-order mark, and a GBK file beside it whose characters
// alone would read as UTF-8 signs; a GBK character whose second byte is a backslash (誠) ends
// where its quote does, and the next signal is read.
TEST(DecodeSignals, UnitsReadAsTheirFileHoldsThem) {
    const auto utf8 = [](const std::wstring& w) { return plat::WideToUtf8(w); };
    const auto gbk = [](const std::wstring& w) { return plat::WideToLegacy(w); };
    // One file to write: mark goes before the text, and bytes encodes each unit. It is a plain
    // function pointer, which the two lambdas above convert to only because they capture nothing.
    struct File {
        const char* what;
        std::string mark;
        std::string (*bytes)(const std::wstring&);
        std::vector<std::wstring> units;
    };
    // In the third row 掳 has the GBK bytes C2 B0, which in UTF-8 are the degree sign, and 惟 has CE
    // A9, which are the ohm sign's letter. Only 摄氏度 in the same file does not fit UTF-8, so
    // judging each unit alone would misread its neighbours.
    const File files[] = {
        {"UTF-8", "", utf8, {L"°", L"Ω", L"˚/s", L"水温°C"}},
        {"UTF-8 behind a mark", "\xEF\xBB\xBF", utf8, {L"°", L"Ω", L"˚/s", L"水温°C"}},
        {"GBK", "", gbk, {L"锚", L"掳", L"摄氏度", L"惟"}},
        {"GBK with a backslash byte", "", gbk, {L"誠", L"km/h", L"車速", L"誠"}},
    };
    testkit::TempDir dir;
    for (const File& f : files) {
        std::string text = f.mark + "VERSION \"\"\n\nBO_ 100 A: 8 Ecu\n";
        for (std::size_t i = 0; i < f.units.size(); ++i)
            text += " SG_ S" + std::to_string(i) + " : " + std::to_string(i * 8) + "|8@1+ (1,0) [0|0] \"" +
                    f.bytes(f.units[i]) + "\" Ecu\n";
        testkit::WriteFile(dir.file("u.dbc"), text);
        sigcodec::SignalDecoder decoder;
        ASSERT_TRUE(decoder.Load(dir.file("u.dbc"), false)) << f.what;
        const int m = decoder.FindMessage(100);
        ASSERT_GE(m, 0) << f.what;
        std::vector<std::string> got, want;
        for (const auto& s : decoder.Message(m).signalList) got.push_back(s.name + " " + s.unit);
        // The expected unit is UTF-8 whatever encoding the file used. Pairing it with the signal
        // name also shows a signal lost or shifted when a quote is missed, as could happen behind
        // 誠.
        for (std::size_t i = 0; i < f.units.size(); ++i) want.push_back("S" + std::to_string(i) + " " + utf8(f.units[i]));
        EXPECT_EQ(got, want) << f.what;
    }
}

}  // namespace

}  // namespace sigtest
