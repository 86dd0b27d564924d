// Loading DBC files: the sections the codec reads, what it tolerates and logs,
// and the loads that fail.
#include "SigCodecTestUtil.h"

#include <gtest/gtest.h>

namespace sigtest {

namespace {

// The network that the first test loads and checks field by field through the exported calls. It
// sets ordinary cases beside exceptions: EngineData has a cycle time and MuxMsg has none, Gateway
// has a station address and Engine has none. Identifier 2566844416 is 0x98FEF000, that is
// 0x18FEF000 with bit 31 set to mark an extended frame. The expected values below are worked out
// from these numbers, so the two change together.
const char* kNetwork = R"(VERSION ""

NS_ :
	NS_DESC_
	CM_
	BA_DEF_

BS_:

BU_: Engine Gateway Dash Engine

BO_ 256 EngineData: 8 Engine
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Temp : 7|16@0- (1,0) [-32768|32767] "C" Dash
 SG_ Gear : 32|4@1+ (1,0) [0|15] "" Dash

BO_ 512 MuxMsg: 8 Gateway
 SG_ Selector M : 0|8@1+ (1,0) [0|255] "" Dash
 SG_ ValueA m1 : 8|16@1+ (1,0) [0|0] "" Dash
 SG_ ValueB m2 : 8|16@1+ (0.1,0) [0|0] "" Dash

BO_ 2566844416 FloatMsg: 8 Gateway
 SG_ Single : 0|32@1- (1,0) [0|0] "" Dash
 SG_ Dbl : 0|64@1- (1,0) [0|0] "" Dash

BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX
 SG_ Lost : 0|8@1+ (1,0) [0|0] "" Vector__XXX

CM_ BO_ 256 "Engine \"status\"";
CM_ SG_ 256 Speed "Vehicle speed";
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 10000;
BA_DEF_ BU_ "NmStationAddress" INT 0 255;
BA_DEF_ "ProtocolType" STRING;
BA_DEF_DEF_ "GenMsgCycleTime" 0;
BA_ "GenMsgCycleTime" BO_ 256 100;
BA_ "NmStationAddress" BU_ Gateway 23;
VAL_ 256 Gear 0 "Neutral" 1 "First" 2 "Second";
SIG_VALTYPE_ 2566844416 Single : 1;
SIG_VALTYPE_ 2566844416 Dbl : 2;
)";

TEST(DbcParser, ReadsMessagesSignalsNodesAndAttributes) {
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, kNetwork));
    EXPECT_EQ(SIGCODEC_GetMessageCount(h), 3u);  // the independent-signals pseudo message is dropped
    EXPECT_EQ(SIGCODEC_GetProtocol(h), 1);

    auto m = NewMessage();
    m->cycleTime = -1;
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 256, m.get()), 1);
    EXPECT_STREQ(m->name, "EngineData");
    EXPECT_STREQ(m->comment, "Engine \"status\"");
    EXPECT_EQ(m->size, 8u);
    EXPECT_EQ(m->extended, 0);
    EXPECT_EQ(m->cycleTime, 100.0);
    ASSERT_EQ(m->signalCount, 3u);
    // Record order: by start bit, then length.
    EXPECT_STREQ(m->signalList[0].name, "Speed");
    EXPECT_STREQ(m->signalList[1].name, "Temp");
    EXPECT_STREQ(m->signalList[2].name, "Gear");
    const SIGCODEC_Signal& speed = m->signalList[0];
    EXPECT_EQ(speed.bitLength, 12u);
    EXPECT_EQ(speed.factor, 0.5);
    EXPECT_EQ(speed.offset, -10.0);
    EXPECT_EQ(speed.maximum, 2000.0);
    // The field is the reverse of the digit in the file: @1 (Intel) reads as 0 here, and @0
    // (Motorola) reads as 1 for Temp below.
    EXPECT_EQ(speed.byteOrder, 0);
    EXPECT_STREQ(speed.unit, "km/h");
    EXPECT_STREQ(speed.comment, "Vehicle speed");
    // Speed is raw * 0.5 - 10, so physical 0 needs (0 + 10) / 0.5 = 20.
    EXPECT_EQ(speed.rawValue, 20u);  // the raw value of physical 0
    const SIGCODEC_Signal& temp = m->signalList[1];
    EXPECT_EQ(temp.byteOrder, 1);
    EXPECT_EQ(temp.isSigned, 1);
    // The start bit is reported as the file writes it; for a Motorola signal that is the most
    // significant bit, here bit 7 of byte 0.
    EXPECT_EQ(temp.startBit, 7u);

    // The record is not renewed between lookups, so it still carries EngineData's 100; a fresh
    // record here would break the cycle-time check that follows.
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 512, m.get()), 1);
    EXPECT_EQ(m->cycleTime, 100.0);  // no GenMsgCycleTime: the caller's value stays
    EXPECT_EQ(FindSignal(*m, "Selector")->muxKind, SIGCODEC_MUX_MULTIPLEXER);
    EXPECT_EQ(FindSignal(*m, "ValueB")->muxKind, SIGCODEC_MUX_MULTIPLEXED);
    EXPECT_EQ(FindSignal(*m, "ValueB")->muxValue, 2u);

    // The lookup accepts the 29-bit number without bit 31, and the record returns that bare number
    // with the kind kept apart in extended.
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 0x18FEF000, m.get()), 1);
    EXPECT_EQ(m->id, 0x18FEF000u);
    EXPECT_EQ(m->extended, 1);
    EXPECT_EQ(FindSignal(*m, "Single")->valueType, SIGCODEC_VALUE_FLOAT);
    EXPECT_EQ(FindSignal(*m, "Dbl")->valueType, SIGCODEC_VALUE_DOUBLE);

    // Nodes in the order they first appear; the repeated name is logged, not added.
    ASSERT_EQ(SIGCODEC_GetNetworkNodeCount(h), 3u);
    SIGCODEC_NetworkNode node{};
    // A marker for a node without the attribute: Engine has no NmStationAddress, so the call must
    // leave 0xAAAA alone, while Gateway's 23 overwrites it.
    node.stationAddress = 0xAAAA;
    ASSERT_EQ(SIGCODEC_GetNetworkNodeAt(h, 0, &node), 1);
    EXPECT_STREQ(node.name, "Engine");
    EXPECT_EQ(node.stationAddress, 0xAAAAu);
    ASSERT_EQ(SIGCODEC_GetNetworkNodeAt(h, 1, &node), 1);
    EXPECT_STREQ(node.name, "Gateway");
    EXPECT_EQ(node.stationAddress, 23u);
    EXPECT_EQ(SIGCODEC_GetNetworkNodeAt(h, 3, &node), 0);

    ASSERT_EQ(SIGCODEC_GetValDescPairCount(h, 256, "Gear"), 3u);
    DbcValDescPair pairs[3] = {};
    ASSERT_NE(SIGCODEC_GetValDescPair(h, 256, "Gear", pairs, 3), 0u);
    EXPECT_EQ(pairs[2].value, 2.0);
    EXPECT_STREQ(pairs[2].description, "Second");
    // Never more than the caller's array holds.
    DbcValDescPair two[3] = {};
    // The array has three zeroed places but the call is told two, so the third description stays
    // empty only if the count passed in is respected.
    ASSERT_NE(SIGCODEC_GetValDescPair(h, 256, "Gear", two, 2), 0u);
    EXPECT_STREQ(two[1].description, "First");
    EXPECT_EQ(two[2].description[0], '\0');
    EXPECT_EQ(SIGCODEC_GetValDescPairCount(h, 256, "Nope"), 0u);
    EXPECT_EQ(SIGCODEC_GetValDescPair(h, 256, "Nope", pairs, 3), 0u);
}

// The text lists the messages in the opposite order to the one expected, so file order cannot pass
// for sorting. Standard identifiers come first in rising order, 8 then 0x7FF; the extended one
// follows although its number, 2147483649 less bit 31, is only 1.
TEST(DbcParser, ListsStandardBeforeExtendedAndIteratesWithACursor) {
    testkit::TempDir dir;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, "BO_ 2147483649 ExtOne: 8 X\n\nBO_ 0x7FF StdMax: 8 X\n\nBO_ 010 Octal: 8 X\n"));
    auto m = NewMessage();
    // A fresh handle's cursor is 0, so Next gives the first message.
    ASSERT_EQ(SIGCODEC_GetNextMessage(h, m.get()), 1);
    EXPECT_STREQ(m->name, "Octal");
    EXPECT_EQ(m->id, 8u);  // a leading 0 is octal
    // Fetching the first message also moves the cursor: the next call gives the second message,
    // StdMax, and not Octal again.
    ASSERT_EQ(SIGCODEC_GetFirstMessage(h, m.get()), 1);
    ASSERT_EQ(SIGCODEC_GetNextMessage(h, m.get()), 1);
    EXPECT_STREQ(m->name, "StdMax");
    ASSERT_EQ(SIGCODEC_GetNextMessage(h, m.get()), 1);
    EXPECT_STREQ(m->name, "ExtOne");
    EXPECT_EQ(m->id, 1u);
    EXPECT_EQ(m->extended, 1);
    // Marks the record, to show that a call past the last message leaves it untouched as well as
    // returning 0.
    std::strcpy(m->name, "unchanged");
    EXPECT_EQ(SIGCODEC_GetNextMessage(h, m.get()), 0);
    EXPECT_STREQ(m->name, "unchanged");

    Handle empty;
    EXPECT_EQ(SIGCODEC_GetFirstMessage(empty, m.get()), 0);
}

TEST(DbcParser, ToleratedOddities) {
    testkit::TempDir dir;
    Handle h;
    const char* text =
        "bo_ 100 Lower: 8 X\n"
        " SG_ Mux M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Sel m2 : 8|8@1+ (1,0) [0|0] \"\" X\n"
        "\n"
        "BO_ 101 Blank : 8 X\n"
        " SG_ Early m3 : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Mux M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        "\n"
        "BO_ 102 Vals: 8 X\n"
        " SG_ Neg : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Frac : 8|8@1+ (1,0) [0|0] \"\" X\n"
        "\n"
        "VAL_ 102 Neg -1 \"minus\" 2 \"two\";\n"
        "VAL_ 102 Frac 1.5 \"one and a half\" 3 \"three\";\n";
    ASSERT_TRUE(LoadText(h, dir, text));
    auto m = NewMessage();
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 100, m.get()), 1);
    EXPECT_STREQ(m->name, "Lower");
    // A multiplexed signal after its multiplexer names its value in the multiplexer's table.
    ASSERT_EQ(SIGCODEC_GetValDescPairCount(h, 100, "Mux"), 1u);
    // No VAL_ line names Mux: the pair comes from Sel, whose m2 supplies both the value 2 and the
    // description.
    DbcValDescPair pair{};
    SIGCODEC_GetValDescPair(h, 100, "Mux", &pair, 1);
    EXPECT_EQ(pair.value, 2.0);
    EXPECT_STREQ(pair.description, "m2");
    // A blank before the colon leaves the size unread; a multiplexed signal
    // before its multiplexer adds nothing.
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 101, m.get()), 1);
    EXPECT_EQ(m->size, 0u);
    EXPECT_EQ(m->signalCount, 2u);
    EXPECT_EQ(SIGCODEC_GetValDescPairCount(h, 101, "Mux"), 0u);
    // A negative value is read with its sign; a decimal point gives the integer part only.
    ASSERT_EQ(SIGCODEC_GetValDescPairCount(h, 102, "Neg"), 2u);
    DbcValDescPair pairs[2]{};
    SIGCODEC_GetValDescPair(h, 102, "Neg", pairs, 2);
    EXPECT_EQ(pairs[0].value, -1.0);
    EXPECT_STREQ(pairs[0].description, "minus");
    EXPECT_EQ(pairs[1].value, 2.0);
    EXPECT_STREQ(pairs[1].description, "two");
    // Reading stops at the point in 1.5, which leaves one pair of value 1 with an empty
    // description. The pair 3 "three" behind it is lost, yet the load succeeds.
    ASSERT_EQ(SIGCODEC_GetValDescPairCount(h, 102, "Frac"), 1u);
    SIGCODEC_GetValDescPair(h, 102, "Frac", &pair, 1);
    EXPECT_EQ(pair.value, 1.0);
    EXPECT_STREQ(pair.description, "");
}

// A repeated identifier stops the parse at that message but does not undo what was read. 0x100 is
// 256, so Second clashes with First across the two notations; First stays and Third is not
// reached, which gives a count of 1. A caller must not take a failed load to mean an empty or
// unchanged database.
TEST(DbcParser, DuplicateIdentifierFailsTheLoadAfterWhatCameBefore) {
    testkit::TempDir dir;
    LogCapture log;
    Handle h;
    EXPECT_FALSE(LoadText(h, dir, "BO_ 256 First: 8 X\n\nBO_ 0x100 Second: 8 X\n\nBO_ 300 Third: 8 X\n"));
    EXPECT_EQ(SIGCODEC_GetMessageCount(h), 1u);
    EXPECT_NE(log.Text().find("BO_ id not unique : 0x100"), std::string::npos);
    EXPECT_NE(log.Text().find("ParseBO()"), std::string::npos);

    // Against a message of an earlier file when merging.
    Handle merged;
    ASSERT_TRUE(LoadText(merged, dir, "BO_ 256 First: 8 X\n", "a.dbc"));
    // The last argument asks for a merge. The refused one leaves the handle usable: 256 from a.dbc
    // remains and 257 joins it next, which makes two.
    EXPECT_FALSE(LoadText(merged, dir, "BO_ 256 Again: 8 X\n", "b.dbc", true));
    EXPECT_TRUE(LoadText(merged, dir, "BO_ 257 Other: 8 X\n", "c.dbc", true));
    EXPECT_EQ(SIGCODEC_GetMessageCount(merged), 2u);
    // Without the merge flag the database is replaced.
    EXPECT_TRUE(LoadText(merged, dir, "BO_ 258 Only: 8 X\n", "d.dbc"));
    EXPECT_EQ(SIGCODEC_GetMessageCount(merged), 1u);
}

// Unlike a duplicate identifier, a file that gives nothing to parse must leave the earlier
// database whole. An empty file, a missing file and an empty path are tried in turn on a handle
// that holds one message.
TEST(DbcParser, UnreadableFilesFailAndKeepTheDatabase) {
    testkit::TempDir dir;
    LogCapture log;
    Handle h;
    ASSERT_TRUE(LoadText(h, dir, "BO_ 256 Kept: 8 X\n"));
    EXPECT_FALSE(LoadText(h, dir, "", "empty.dbc"));
    EXPECT_NE(log.Text().find("Fail to load file: " + dir.file("empty.dbc")), std::string::npos);
    EXPECT_FALSE(Load(h, dir.file("missing.dbc")));
    EXPECT_FALSE(Load(h, ""));
    EXPECT_EQ(SIGCODEC_GetMessageCount(h), 1u);
    EXPECT_EQ(SIGCODEC_LoadFile(h, nullptr), 0);
    EXPECT_EQ(SIGCODEC_LoadFile(9999, nullptr), 0);
}

TEST(DbcParser, ProtocolTypeDecidesTheProtocol) {
    // The attributes are appended to a fixed one-message file. The ENUM row assigns 0, the
    // position of "J1939" in its list, and still expects 1; among these rows only the string value
    // "J1939" gives 0.
    struct Case {
        const char* attributes;
        int protocol;
    } cases[] = {
        {"BA_DEF_ \"ProtocolType\" STRING;\nBA_ \"ProtocolType\" \"J1939\";\n", 0},
        {"BA_DEF_ \"ProtocolType\" STRING;\nBA_ \"ProtocolType\" \"StandardCAN\";\n", 1},
        {"BA_DEF_ \"ProtocolType\" ENUM \"J1939\",\"CAN\";\nBA_ \"ProtocolType\" 0;\n", 1},
        {"", 1},
    };
    testkit::TempDir dir;
    for (const Case& c : cases) {
        Handle h;
        ASSERT_TRUE(LoadText(h, dir, std::string("BO_ 256 M: 8 X\n\n") + c.attributes)) << c.attributes;
        EXPECT_EQ(SIGCODEC_GetProtocol(h), c.protocol) << c.attributes;
        // 7 becomes 1 rather than being ignored: in the first row the protocol is 0 before this
        // call and 1 after it.
        SIGCODEC_SetProtocol(h, 7);
        EXPECT_EQ(SIGCODEC_GetProtocol(h), 1);
        SIGCODEC_SetProtocol(h, 0);
        EXPECT_EQ(SIGCODEC_GetProtocol(h), 0);
    }
}

TEST(DbcParser, LogsWhatItCannotReadAndGoesOn) {
    // Each row pairs a flawed text with a fragment of the log line it must cause. The flaws cost
    // different amounts: a repeated name loses only the second A, while a missing sign after @1
    // also loses the well-formed B behind it. The signed one-bit signal is logged yet kept.
    struct Case {
        std::string text;
        std::string logged;
        std::uint32_t signals;  // of message 256 after the load
    } cases[] = {
        {"BO_ 256 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|0 \"\" X\n", "m_char==']'", 0},
        {"BO_ 256 M: 8 X\n SG_ A 0|8@1+ (1,0) [0|0] \"\" X\n", "m_char==':'", 0},
        {"BO_ 256 M: 8 X\n SG_ A : 0|8@1 (1,0) [0|0] \"\" X\n SG_ B : 8|8@1+ (1,0) [0|0] \"\" X\n", "n==8", 0},
        {"BO_ 256 M: 8 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ A : 8|8@1+ (1,0) [0|0] \"\" X\n",
         "SG_ name not unique A", 1},
        {"BO_ 256 M: 8 X\n\nBA_DEF_ BO_ \"Cyc\" INT 0 1;\nBA_DEF_ SG_ \"Cyc\" INT 0 1;\n", "BA_DEF name errorCyc", 0},
        {"BO_ 256 M: 8 X\n\nBA_ \"Nowhere\" BO_ 256 1;\n", "can not find BA_DEF_DEF_ attribute_nameNowhere", 0},
        {"BO_ 256 M: 8 X\n\nBA_DEF_ BO_ \"Cyc\" INT 0 1;\nBA_ \"Cyc\" BO_ 999 1;\n", "Find msg failed! BO_ id=999", 0},
        {"BO_ 256 M: 8 X\n\nCM_ SG_ 256 Nope \"x\";\n", "NULL!=signal", 0},
        {"BO_ 256 M: 8 X\n\nCM_ BO_ 9 \"x\";\n", "NULL!=msg", 0},
        {"BO_ 256 M: 8 X\n\nBU_ A B\n", "loss ':' behind BU", 0},
        {"BO_ 256 M: 8 X\n\nCM_ BO_ 256 \"open", "string not match", 0},
        {"BO_ 256 M: 8 X\n SG_ S : 0|8@1- (1,0) [0|0] \"\" X\n", "signed signal... ", 1},
    };
    testkit::TempDir dir;
    for (const Case& c : cases) {
        LogCapture log;
        Handle h;
        EXPECT_TRUE(LoadText(h, dir, c.text)) << c.text;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.text << "\n" << log.Text();
        auto m = NewMessage();
        ASSERT_EQ(SIGCODEC_GetMessageById(h, 256, m.get()), 1) << c.text;
        EXPECT_EQ(m->signalCount, c.signals) << c.text;
    }
}

// The limit is the 1785-byte payload, not the message's own 8 bytes. Its 14280 bits are numbered 0
// to 14279: Edge fills the last byte, 14272 to 14279, and Far starts one bit too late. MotoFar
// starts at the top bit of the last byte and would run 8 bits beyond it. Huge guards the sum:
// 4294967295 + 64 wraps to 63 in 32 bits and would seem to fit.
TEST(DbcParser, RefusesSignalsOutsideThePayloadAndOverlongLayouts) {
    testkit::TempDir dir;
    LogCapture log;
    Handle h;
    const std::string text = "BO_ 256 M: 8 X\n"
                             " SG_ Far : 14280|8@1+ (1,0) [0|0] \"\" X\n"
                             " SG_ Edge : 14272|8@1+ (1,0) [0|0] \"\" X\n"
                             " SG_ MotoFar : 14279|16@0+ (1,0) [0|0] \"\" X\n"
                             " SG_ Huge : 4294967295|64@1+ (1,0) [0|0] \"\" X\n"
                             " SG_ Long : 0|" + std::string(10000, '0') + "8@1+ (1,0) [0|0] \"\" X\n"
                             " SG_ Ok : 0|8@1+ (1,0) [0|0] \"\" X\n";
    // Ok is well formed but stands behind Long, so it is lost with the rest of the list; the load
    // itself still succeeds.
    ASSERT_TRUE(LoadText(h, dir, text));
    auto m = NewMessage();
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 256, m.get()), 1);
    // Only the signal whose bits stay inside the 1785-byte payload is kept; the
    // long layout ends the signal list as a syntax error.
    ASSERT_EQ(m->signalCount, 1u);
    EXPECT_STREQ(m->signalList[0].name, "Edge");
    EXPECT_NE(log.Text().find("SG_ outside the frame Far"), std::string::npos);
    EXPECT_NE(log.Text().find("SG_ outside the frame MotoFar"), std::string::npos);
    EXPECT_NE(log.Text().find("n==8"), std::string::npos);
}

// S0 starts at bit 299 and S299 at bit 0. The cut to 256 comes before the sort, so S0 to S255
// stay, with start bits 299 down to 44, and sorting puts S255 first and S0 last. Sorting before
// the cut would keep S299 to S44 instead.
TEST(DbcParser, AMessageRecordHoldsTheFirst256SignalsInFileOrder) {
    testkit::TempDir dir;
    Handle h;
    std::string text = "BO_ 256 Many: 8 X\n";
    for (int i = 0; i < 300; ++i)  // reversed start bits: the record sorts them back
        text += " SG_ S" + std::to_string(i) + " : " + std::to_string(299 - i) + "|1@1+ (1,0) [0|0] \"\" X\n";
    ASSERT_TRUE(LoadText(h, dir, text));
    auto m = NewMessage();
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 256, m.get()), 1);
    ASSERT_EQ(m->signalCount, 256u);
    EXPECT_STREQ(m->signalList[0].name, "S255");
    EXPECT_STREQ(m->signalList[255].name, "S0");
}

// A 130-letter name fills the 128-byte field to its end with no room for a zero. Readers must
// bound the read by the field size, as the checks here do; treating such a name as a C string
// would read past the field.
TEST(DbcParser, FullNameFieldsAreCopiedWithoutTerminator) {
    testkit::TempDir dir;
    Handle h;
    const std::string longName(130, 'N');
    ASSERT_TRUE(LoadText(h, dir, "BU_: " + longName + "\nBO_ 256 " + longName + ": 8 X\n"));
    auto m = NewMessage();
    // The filling shows how far the call writes: a field cleared or padded as a whole would lose
    // the c at index 1.
    std::memset(m->comment, 'c', sizeof m->comment);
    ASSERT_EQ(SIGCODEC_GetMessageById(h, 256, m.get()), 1);
    EXPECT_EQ(std::string(m->name, sizeof m->name), std::string(128, 'N'));
    EXPECT_EQ(m->comment[0], '\0');  // terminator of the empty comment, the rest kept
    EXPECT_EQ(m->comment[1], 'c');
    SIGCODEC_NetworkNode node;
    std::memset(&node, 'x', sizeof node);
    ASSERT_EQ(SIGCODEC_GetNetworkNodeAt(h, 0, &node), 1);
    EXPECT_EQ(std::string(node.name, sizeof node.name), std::string(128, 'N'));
}

}  // namespace

}  // namespace sigtest
