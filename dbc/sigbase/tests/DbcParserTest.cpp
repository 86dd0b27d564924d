// The DBC reader: its error reports and the way it reads each kind of line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/tests/DbcFixture.h"
#include "platform/CodePage.h"
#include "platform/TextForm.h"
#include "testkit/ForeignTexts.h"

namespace {

std::vector<std::string> Names(const SIGBASE_Signal* s) {
    std::vector<std::string> out;
    for (const SIGBASE_NetworkNode* const* n = s->receivers; *n; ++n) out.push_back((*n)->name);
    return out;
}

std::vector<std::pair<uint64_t, std::string>> ValDescs(const SIGBASE_Signal* s) {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (const SIGBASE_ValDesc* const* d = s->valueDescriptions; *d; ++d) out.emplace_back((*d)->value, (*d)->text);
    return out;
}

}  // namespace

// Every kind of report, each on its own line, with the line the reader stands on.
TEST(DbcParser, MalformedFileReports) {
    const std::string text =
        "VERSION \"\"\n"                                           // 1
        "BU_: A B A C\n"                                           // 2 A twice
        "BU_ X\n"                                                  // 3 no colon
        "BO_ 100 M1: 8 A\n"                                        // 4
        " SG_ S1 : 0|8@1+ (1,0) [0|255] \"\" A\n"                  // 5
        " SG_ S1 : 8|8@1+ (1,0) [0|255] \"\" A\n"                  // 6 signal twice
        "BO_ 4294967296 Big: 8 A\n"                                // 7 identifier too large
        "BO_ 200 M2: 8 A\n"                                        // 8
        " SG_ Bad : 0|8@1+ (1,0 [0|255] \"\" A\n"                  // 9 layout short of eight fields
        "BO_ 300 M3: 8 A\n"                                        // 10
        " SG_ NoColon 0|8@1+ (1,0) [0|255] \"\" A\n"               // 11
        "BO_ 400 M4: 8 A\n"                                        // 12
        " SG_ NoReceiver : 0|8@1+ (1,0) [0|255] \"\"\n"            // 13
        "BO_ 100 Dup: 8 A\n"                                       // 14 identifier used before
        " SG_ D1 : 0|8@1+ (1,0) [0|255] \"\" A\n"                  // 15
        "\n"                                                       // 16
        "CM_ XX_ 5 \"c\";\n"                                       // 17
        "BA_DEF_ XX_ \"K\" INT 0 1;\n"                             // 18
        "BA_DEF_ \"\" INT 0 1;\n"                                  // 19
        "BA_DEF_ BO_ \"T1\" BOGUS 0 1;\n"                          // 20
        "BA_DEF_ BO_ \"T2\" INT 0;\n"                              // 21
        "BA_DEF_ BO_ \"T3\" ENUM ;\n"                              // 22
        "BA_DEF_ BO_ \"T4\" INT 0 10;\n"                           // 23
        "BA_DEF_ BO_ \"T4\" INT 0 10;\n"                           // 24
        "BA_ \"T4\" XX_ 1 2;\n"                                    // 25
        "VAL_ 100 S1 0 \"\";\n"                                    // 26
        "VAL_ 100 S1 ;\n"                                          // 27
        "VAL_ ;\n"                                                 // 28
        "BA_DEF_ BO_ \"T5\" ;\n"                                   // 29 no type
        "BO_ 500 M5: 8 A\n"                                        // 30
        " SG_ NoBracket : 0|8@1+ (1,0) [0|255 \"\" A\n";           // 31
    testing::internal::CaptureStdout();
    DbcFixture db(text);
    const std::string diagnostics = testing::internal::GetCapturedStdout();
    ASSERT_EQ(db.loadStatus, SIGBASE_OK);  // errors never change the result

    const std::vector<LoadReport> expected = {
        {2, 3, 1, "A"},
        {3, 2, 1, "<null>"},
        {6, 3, 3, "S1"},
        {7, 4, 2, "Big"},
        {9, 2, 3, "Bad"},
        {11, 2, 3, "NoColon"},
        {13, 2, 3, "NoReceiver"},
        {17, 3, 2, "Dup"},  // known once its signal block has been read
        {17, 1, 5, "<null>"},
        {18, 1, 6, "<null>"},
        {19, 2, 6, ""},
        {20, 2, 6, "T1"},
        {21, 2, 6, "T2"},
        {22, 2, 6, "T3"},
        {24, 3, 6, "T4"},
        {25, 1, 6, "T4"},
        {26, 2, 7, "<null>"},
        {27, 2, 7, "<null>"},
        {28, 2, 7, "<null>"},
        {29, 2, 6, "T5"},
        {31, 2, 3, "NoBracket"},
    };
    EXPECT_EQ(db.reports, expected);
    for (const std::string& p : db.reportPaths) EXPECT_EQ(p, db.path());
    EXPECT_NE(diagnostics.find("[3] Unknown typeBOGUS\n"), std::string::npos) << diagnostics;

    // What parsed stays: M1 with its first S1, the nodes A and B.
    uint32_t count = 0;
    SIGBASE_GetMessageCount(db.handle, &count);
    EXPECT_EQ(count, 1u);
    ASSERT_NE(db.Message(100), nullptr);
    EXPECT_STREQ(db.Message(100)->name, "M1");
    EXPECT_EQ(DbcFixture::SignalNames(db.Message(100)), std::vector<std::string>{"S1"});
    EXPECT_EQ(db.Signal(100, "S1")->startBit, 0u);
    SIGBASE_GetNetworkNodeCount(db.handle, &count);
    EXPECT_EQ(count, 2u);
    const SIGBASE_NetworkNode* node = nullptr;
    EXPECT_EQ(SIGBASE_GetNetworkNodeByName(db.handle, "C", &node), SIGBASE_NOT_FOUND);
}

TEST(DbcParser, AMessageWithMoreSignalsThanAFrameRecordCountsIsRefused) {
    // A decoded frame counts its signals in 16 bits: 65,535 is the most a message may have.
    auto message = [](std::uint32_t id, const std::string& name, std::uint32_t signals) {
        std::string text = "BO_ " + std::to_string(id) + " " + name + ": 8 A\n";
        for (std::uint32_t i = 0; i < signals; ++i) text += " SG_ S" + std::to_string(i) + " : 0|1@1+ (1,0) [0|1] \"\" A\n";
        return text;
    };
    const std::string text = "BU_: A\n" + message(1, "Most", 65535) + message(2, "TooMany", 65536) +
                             message(3, "After", 2);
    DbcFixture db(text);
    ASSERT_EQ(db.loadStatus, SIGBASE_OK);
    const int tooManyLine = 1 + 1 + 65535 + 1 + 65536;  // the line of its 65,536th signal
    EXPECT_EQ(db.reports, (std::vector<LoadReport>{{tooManyLine, 2, 2, "TooMany"}}));
    EXPECT_EQ(db.Message(2), nullptr);
    ASSERT_NE(db.Message(1), nullptr);
    ASSERT_NE(db.Message(3), nullptr);
    EXPECT_EQ(DbcFixture::SignalNames(db.Message(3)).size(), 2u);

    TestFrame most(1, {0xFF, 0, 0, 0, 0, 0, 0, 0});
    SIGBASE_MessageData data{};
    ASSERT_EQ(SIGBASE_GetMessageByData(db.handle, &most.frame, &data), SIGBASE_OK);
    EXPECT_EQ(data.count, 65535u);
    std::vector<SIGBASE_SignalValue> values(data.count);
    data.values = values.data();
    ASSERT_EQ(SIGBASE_Decode(db.handle, &most.frame, &data, 0), SIGBASE_OK);
    EXPECT_EQ(data.count, 65535u);
    EXPECT_EQ(values[65534].raw, 1u);
}

TEST(DbcParser, LineNumbersCountLineEndsInsideTexts) {
    const std::string text =
        "BO_ 1 M: 8 Vector__XXX\r\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\r\n"
        "\r\n"
        "CM_ SG_ 1 S \"two\r\nlines\";\r\n"
        "CM_ XX_ \"x\";\r"
        "CM_ YY_ \"y\";\n";
    DbcFixture db(text);
    EXPECT_STREQ(db.Signal(1, "S")->comment, "two\r\nlines");
    EXPECT_EQ(db.reports, (std::vector<LoadReport>{{6, 1, 5, "<null>"}, {7, 1, 5, "<null>"}}));
}

TEST(DbcParser, SignalBlocks) {
    const std::string text =
        "BU_: A B\n"
        "BO_ 1 BlankAfterHeader: 8 A\n"
        "\n"
        " SG_ Lost : 0|8@1+ (1,0) [0|255] \"\" A\n"
        "BO_ 2 EmptyLinesBetween: 8 A\n"
        " SG_ First : 0|8@1+ (1,0) [0|255] \"\" A\n"
        "\n"
        "\n"
        "\tsg_ Second : 8|8@1+ (1,0) [0|255] \"\" A\n"
        "SG_ Third : 16|8@1+ (1,0) [0|255] \"\" A\n"
        "BO_ 3 BlankOnlyLine: 8 A\n"
        " SG_ Kept : 0|8@1+ (1,0) [0|255] \"\" A\n"
        "  \n"
        " SG_ Dropped : 8|8@1+ (1,0) [0|255] \"\" A\n"
        "BO_ 4 TrailingBlanks: 8 A\n"
        " SG_ Kept : 0|8@1+ (1,0) [0|255] \"\" A   \n"
        " SG_ Dropped : 8|8@1+ (1,0) [0|255] \"\" A\n";
    DbcFixture db(text, false);
    EXPECT_TRUE(db.reports.empty());
    EXPECT_TRUE(DbcFixture::SignalNames(db.Message(1)).empty());
    EXPECT_EQ(DbcFixture::SignalNames(db.Message(2)), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(DbcFixture::SignalNames(db.Message(3)), std::vector<std::string>{"Kept"});
    EXPECT_EQ(DbcFixture::SignalNames(db.Message(4)), std::vector<std::string>{"Kept"});
}

TEST(DbcParser, MessageLines) {
    const std::string text =
        "BU_: Tx\n"
        "BO_ 1 Tight: 8 Tx\n"
        "BO_ 2 Loose : 8 Tx\n"
        "BO_ 3 Octal: 010 Tx\n"
        "BO_ 4 Hex: 0x10 Tx\n"
        "BO_ 2566914048 Extended: 8 Undeclared\n"
        "BO_ 0x10 HexId: 8 Tx\n"
        "bo_ 6 LowerCase: 8 Tx\n";
    DbcFixture db(text);
    struct Row { uint32_t id; const char* name; uint32_t size; const char* transmitter; };
    const Row rows[] = {
        {1, "Tight", 8, "Tx"},
        {2, "Loose", 0, nullptr},  // a blank before the colon swallows size and transmitter
        {3, "Octal", 8, "Tx"},
        {4, "Hex", 16, "Tx"},
        {0x99000000u, "Extended", 8, nullptr},
        {0, "HexId", 8, "Tx"},     // identifiers are decimal only
    };
    for (const Row& r : rows) {
        const SIGBASE_Message* m = db.Message(r.id);
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_STREQ(m->name, r.name);
        EXPECT_EQ(m->size, r.size) << r.name;
        if (r.transmitter) {
            ASSERT_NE(m->transmitter, nullptr) << r.name;
            EXPECT_STREQ(m->transmitter->name, r.transmitter);
        } else {
            EXPECT_EQ(m->transmitter, nullptr) << r.name;
        }
    }
    uint32_t count = 0;
    SIGBASE_GetMessageCount(db.handle, &count);
    EXPECT_EQ(count, 6u);  // keywords are case-sensitive
}

TEST(DbcParser, SignalLines) {
    const std::string text =
        "BU_: A B\n"
        "BO_ 1 M: 8 A\n"
        " SG_ IntelUnsigned : 3|5@1+ (0.5,-2) [-2|13.5] \"V\" A,B\n"
        " SG_ MotorolaSigned : 15|12@0- ( 2 , 1 ) [ -10 | 10 ] \"\" A,Unknown,B\n"
        " SG_ Mux M : 32|4@1+ (1,0) [0|15] \"\" B\n"
        " SG_ Muxed m12 : 36|4@1+ (1,0) [0|15] \"\" B\n";
    DbcFixture db(text, false);
    EXPECT_TRUE(db.reports.empty());
    const SIGBASE_Signal* a = db.Signal(1, "IntelUnsigned");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->startBit, 3u);
    EXPECT_EQ(a->length, 5u);
    EXPECT_EQ(a->byteOrder, SIGBASE_INTEL);
    EXPECT_EQ(a->isSigned, 0);
    EXPECT_DOUBLE_EQ(a->factor, 0.5);
    EXPECT_DOUBLE_EQ(a->offset, -2);
    EXPECT_DOUBLE_EQ(a->minimum, -2);
    EXPECT_DOUBLE_EQ(a->maximum, 13.5);
    EXPECT_STREQ(a->unit, "V");
    EXPECT_STREQ(a->comment, "");
    EXPECT_EQ(a->multiplexKind, SIGBASE_PLAIN);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"A", "B"}));

    const SIGBASE_Signal* b = db.Signal(1, "MotorolaSigned");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->byteOrder, SIGBASE_MOTOROLA);
    EXPECT_EQ(b->isSigned, 1);
    EXPECT_DOUBLE_EQ(b->factor, 2);
    EXPECT_DOUBLE_EQ(b->minimum, -10);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"A", "B"}));

    EXPECT_EQ(db.Signal(1, "Mux")->multiplexKind, SIGBASE_MULTIPLEXOR);
    EXPECT_EQ(db.Message(1)->multiplexor, db.Signal(1, "Mux"));
    EXPECT_EQ(db.Signal(1, "Muxed")->multiplexKind, SIGBASE_MULTIPLEXED);
    EXPECT_EQ(db.Signal(1, "Muxed")->multiplexerValue, 12u);
}

TEST(DbcParser, CommentsValueDescriptionsAndValueTypes) {
    const std::string text =
        "BO_ 1 M: 8 Vector__XXX\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
        " SG_ F : 8|32@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        " SG_ T : 40|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        "SIG_VALTYPE_ 2 X : 1;\n"
        "BO_ 2 Late: 8 Vector__XXX\n"
        " SG_ X : 0|32@1+ (1,0) [0|0] \"\" Vector__XXX\n"
        "CM_ \"network\";\n"
        "CM_ BO_ 1 \"message \\\"one\\\" \\\\ done\";\n"
        "CM_ SG_ 1 S \"first\";\n"
        "CM_ SG_ 1 S \"second\";\n"
        "CM_ SG_ 9 S \"nowhere\";\n"
        "VAL_ 1 S 0 \"Off\" 1 \"On\" -1 \"Minus\" ;\n"
        "VAL_ 1 T 0 \"A\";\n"
        "VAL_ 1 T 2 \"B\" 3 \"C\";\n"
        "VAL_ EnvVar 0 \"x\";\n"
        "SIG_VALTYPE_ 1 F : 1;\n"
        "SIG_VALTYPE_ 1 F : 0;\n";
    DbcFixture db(text);
    EXPECT_TRUE(db.reports.empty());
    EXPECT_STREQ(db.Message(1)->comment, "message \"one\" \\ done");
    EXPECT_STREQ(db.Signal(1, "S")->comment, "second");
    // A negative value is kept, in the two's-complement form of a sign-extended raw value.
    EXPECT_EQ(ValDescs(db.Signal(1, "S")),
              (std::vector<std::pair<uint64_t, std::string>>{{0, "Off"}, {1, "On"}, {~uint64_t{0}, "Minus"}}));
    EXPECT_EQ(ValDescs(db.Signal(1, "T")), (std::vector<std::pair<uint64_t, std::string>>{{2, "B"}, {3, "C"}}));
    EXPECT_EQ(db.Signal(1, "F")->valueType, static_cast<uint32_t>(SIGBASE_VALUE_FLOAT));  // type 0 changes nothing
    EXPECT_EQ(db.Signal(1, "S")->valueType, static_cast<uint32_t>(SIGBASE_VALUE_INTEGER));
    EXPECT_EQ(db.Signal(2, "X")->valueType, static_cast<uint32_t>(SIGBASE_VALUE_INTEGER));  // written before its message
}

TEST(DbcParser, AttributeDefinitionsDefaultsAndValues) {
    const std::string text =
        "BU_: N\n"
        "BO_ 1 M: 8 N\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" N\n"
        "BA_DEF_ \"NetInt\" INT -5 50;\n"
        "BA_DEF_ \"NetEnum\" ENUM \"Zero\",\"\",\"One\",\"Two\";\n"
        "BA_DEF_ \"NetEnumFar\" ENUM \"Zero\",\"One\";\n"
        "BA_DEF_ \"NetFloat\" FLOAT 0.5 9.5;\n"
        "BA_DEF_ BU_ \"NodeHex\" HEX 0 255;\n"
        "BA_DEF_ BO_ \"MsgString\" STRING ;\n"
        "BA_DEF_ SG_ \"SigInt\" INT 0 100;\n"
        "BA_DEF_DEF_ \"NetInt\" 7;\n"
        "BA_DEF_DEF_ \"NetEnum\" 2;\n"
        "BA_DEF_DEF_ \"NetEnumFar\" 2;\n"
        "BA_DEF_DEF_ \"NetFloat\" 1.25;\n"
        "BA_DEF_DEF_ \"MsgString\" \"dflt\";\n"
        "BA_DEF_DEF_ \"Undefined\" 3;\n"
        "BA_ \"NetInt\" 42;\n"
        "BA_ \"NodeHex\" BU_ N 17;\n"
        "BA_ \"MsgString\" BO_ 1 \"first\";\n"
        "BA_ \"MsgString\" BO_ 1 \"second\";\n"
        "BA_ \"SigInt\" SG_ 1 S 9;\n"
        "BA_ \"SigInt\" SG_ 1 Missing 9;\n"
        "BA_ \"Undefined\" 5;\n";
    DbcFixture db(text);
    EXPECT_TRUE(db.reports.empty());
    const SIGBASE_Attribute* a = nullptr;

    ASSERT_EQ(SIGBASE_GetNetworkAttribute(db.handle, "NetInt", &a), SIGBASE_OK);
    EXPECT_EQ(a->objectKind, static_cast<uint32_t>(SIGBASE_OBJ_NETWORK));
    EXPECT_EQ(a->owner, nullptr);
    EXPECT_EQ(a->valueType, static_cast<uint32_t>(SIGBASE_ATTR_INT));
    EXPECT_EQ(a->range.intRange.min, -5);
    EXPECT_EQ(a->range.intRange.max, 50);
    EXPECT_EQ(a->defaultValue.intValue, 7);
    EXPECT_EQ(a->value.intValue, 42);

    ASSERT_EQ(SIGBASE_GetNetworkAttribute(db.handle, "NetEnum", &a), SIGBASE_OK);
    std::vector<std::string> texts;
    for (const char* const* t = a->range.enumTexts; *t; ++t) texts.push_back(*t);
    EXPECT_EQ(texts, (std::vector<std::string>{"Zero", "One", "Two"}));  // empty texts left out
    EXPECT_STREQ(a->defaultValue.text, "Two");
    EXPECT_STREQ(a->value.text, "Two");  // no value given: the default

    ASSERT_EQ(SIGBASE_GetNetworkAttribute(db.handle, "NetEnumFar", &a), SIGBASE_OK);
    EXPECT_STREQ(a->defaultValue.text, "");

    ASSERT_EQ(SIGBASE_GetNetworkAttribute(db.handle, "NetFloat", &a), SIGBASE_OK);
    EXPECT_DOUBLE_EQ(a->range.floatMin, 0.5);
    EXPECT_DOUBLE_EQ(a->floatMax, 9.5);
    EXPECT_DOUBLE_EQ(a->value.floatValue, 1.25);

    uint32_t count = 0;
    SIGBASE_GetNetworkAttributeCount(db.handle, &count);
    EXPECT_EQ(count, 4u);

    ASSERT_EQ(SIGBASE_GetNodeAttribute(db.handle, "N", "NodeHex", &a), SIGBASE_OK);
    EXPECT_EQ(a->objectKind, static_cast<uint32_t>(SIGBASE_OBJ_NODE));
    EXPECT_EQ(a->range.hexRange.max, 255u);
    EXPECT_EQ(a->value.hexValue, 17u);
    const SIGBASE_NetworkNode* node = nullptr;
    SIGBASE_GetNetworkNodeByName(db.handle, "N", &node);
    EXPECT_EQ(a->owner, node);

    // A message given the same attribute twice keeps both values; the lookup finds the first.
    const SIGBASE_Message* m = db.Message(1);
    ASSERT_NE(m->attributes[0], nullptr);
    ASSERT_NE(m->attributes[1], nullptr);
    EXPECT_EQ(m->attributes[2], nullptr);
    EXPECT_STREQ(m->attributes[1]->value.text, "second");
    ASSERT_EQ(SIGBASE_GetMessageAttribute(db.handle, 1, "MsgString", &a), SIGBASE_OK);
    EXPECT_STREQ(a->value.text, "first");
    EXPECT_STREQ(a->defaultValue.text, "dflt");
    EXPECT_EQ(a->owner, m);

    ASSERT_EQ(SIGBASE_GetSignalAttribute(db.handle, 1, "S", "SigInt", &a), SIGBASE_OK);
    EXPECT_EQ(a->value.intValue, 9);
    EXPECT_EQ(a->objectKind, static_cast<uint32_t>(SIGBASE_OBJ_SIGNAL));
    EXPECT_EQ(a->owner, db.Signal(1, "S"));
}

// Comments, units and value descriptions come out as UTF-8 whatever the file's encoding;
// attribute texts stay as the file holds them.
TEST(DbcParser, LegacyCodePageTextsBecomeUtf8) {
    const std::string gbkTemp = plat::WideToLegacy(L"温度");
    const std::string gbkUnit = plat::WideToLegacy(L"摄氏度");
    const std::string gbkOn = plat::WideToLegacy(L"开");
    const std::string utf8Temp = "\xE6\xB8\xA9\xE5\xBA\xA6";
    ASSERT_EQ(gbkTemp, "\xCE\xC2\xB6\xC8");
    const std::string text =
        "BO_ 1 M: 8 Vector__XXX\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"" + gbkUnit + "\" Vector__XXX\n"
        "CM_ SG_ 1 S \"" + gbkTemp + "\";\n"
        "VAL_ 1 S 1 \"" + gbkOn + "\";\n"
        "BA_DEF_ \"Label\" STRING ;\n"
        "BA_ \"Label\" \"" + gbkTemp + "\";\n";
    DbcFixture db(text);
    const SIGBASE_Signal* s = db.Signal(1, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->comment), utf8Temp);
    EXPECT_EQ(std::string(s->unit), plat::WideToUtf8(L"摄氏度"));
    EXPECT_EQ(std::string(s->valueDescriptions[0]->text), plat::WideToUtf8(L"开"));
    const SIGBASE_Attribute* a = nullptr;
    ASSERT_EQ(SIGBASE_GetNetworkAttribute(db.handle, "Label", &a), SIGBASE_OK);
    EXPECT_EQ(std::string(a->value.text), gbkTemp);

    // A UTF-8 file is taken as it is, four-byte sequences included.
    const std::string utf8Text = "\xF0\x9F\x9A\x97 " + utf8Temp;
    DbcFixture utf8(
        "BO_ 1 M: 8 Vector__XXX\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
        "CM_ SG_ 1 S \"" + utf8Text + "\";\n");
    EXPECT_EQ(std::string(utf8.Signal(1, "S")->comment), utf8Text);
}

namespace {

// A message whose signal S has the unit and the comment as written.
std::string TextsDbc(const std::string& unit, const std::string& comment) {
    return "BO_ 1 M: 8 Vector__XXX\n"
           " SG_ S : 0|8@1+ (1,0) [0|255] \"" + unit + "\" Vector__XXX\n"
           "CM_ SG_ 1 S \"" + comment + "\";\n";
}

std::string Latin1(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);  // the names below are all Latin-1
    return out;
}

}  // namespace

// The file's texts are read in the one page the whole file reads best in, as every file of
// another tool is, not in UTF-8 wherever the bytes are valid UTF-8 and else in the legacy page: a GBK comment whose bytes happen to be UTF-8 (状态) is Chinese, a German file
// written in Windows-1252 is German, not GBK (°C, not 癈), and a UTF-8 file with one word pasted
// from a GBK tool keeps both.
TEST(DbcParser, TextsAreReadInThePageTheFileReadsBestIn) {
    struct Case {
        const char* what;
        std::string unit, comment;
        std::wstring unitRead, commentRead;
    };
    const Case cases[] = {
        {"a GBK comment that is UTF-8 too", "", plat::WideToLegacy(L"状态"), L"", L"状态"},
        {"a German file in Windows-1252", Latin1(L"°C"), Latin1(L"Kühler"), L"°C", L"Kühler"},
        {"a Windows-1252 unit alone", Latin1(L"°C"), "", L"°C", L""},
        {"UTF-8 German", plat::WideToUtf8(L"°C"), plat::WideToUtf8(L"Kühler"), L"°C", L"Kühler"},
        {"UTF-8 Chinese", plat::WideToUtf8(L"摄氏度"), plat::WideToUtf8(L"冷却液温度"), L"摄氏度", L"冷却液温度"},
        {"UTF-8 with one GBK word", plat::WideToUtf8(L"摄氏度"),
         plat::WideToUtf8(L"冷却液 温度 ") + plat::WideToLegacy(L"状态"), L"摄氏度", L"冷却液 温度 状态"},
        {"UTF-8 with one GBK word that is not UTF-8", plat::WideToUtf8(L"摄氏度"),
         plat::WideToUtf8(L"冷却液 ") + plat::WideToLegacy(L"温度"), L"摄氏度", L"冷却液 温度"},
        // Ü– is the bytes of a Syriac letter, which no word glues to Latin ones.
        {"Windows-1252 whose bytes are UTF-8 too", "",
         plat::Utf8ToPageText(plat::WideToUtf8(L"TÜ–Wert"), plat::TextPage::Windows1252), L"", L"TÜ–Wert"},
    };
    for (const Case& c : cases) {
        DbcFixture db(TextsDbc(c.unit, c.comment));
        const SIGBASE_Signal* s = db.Signal(1, "S");
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(std::string(s->unit), plat::WideToUtf8(c.unitRead)) << c.what;
        EXPECT_EQ(std::string(s->comment), plat::WideToUtf8(c.commentRead)) << c.what;
    }
}

// A byte-order mark is no text: the line it stands on is read. It settles UTF-8: bytes that are
// UTF-8 read so (GBK's 状态 behind a mark is what its writer said, "״̬"), and only bytes that are
// not are read in the page that reads them.
TEST(DbcParser, AByteOrderMarkIsNoTextOfTheFirstLine) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string comment;
        std::wstring read;
    };
    const Case cases[] = {
        {"GBK that is UTF-8 too", plat::WideToLegacy(L"状态"), L"\u05F4\u032C"},
        {"UTF-8 Chinese", plat::WideToUtf8(L"冷却液温度"), L"冷却液温度"},
        {"UTF-8 signs", plat::WideToUtf8(L"° Ω ˚/s"), L"° Ω ˚/s"},
        {"Windows-1252 after a mark", Latin1(L"Kühler"), L"Kühler"},
    };
    for (const Case& c : cases) {
        DbcFixture db(mark + TextsDbc("", c.comment));
        const SIGBASE_Signal* s = db.Signal(1, "S");
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(std::string(s->comment), plat::WideToUtf8(c.read)) << c.what;
    }
}

// The texts of files as GBK, Windows-1252 and UTF-8 tools write them, in one run of the one rule:
// every common and rarer GB2312 character alone and in two-character names, words in traditional
// characters, European names and letters, and the units UTF-8 files hold (a sign alone, glued to
// a Chinese word, a replacement character before a letter). Each is the comment of a file that
// holds it alone, beside another text of its file's page (a unit), and for UTF-8 behind a
// byte-order mark too; each comes back as written. A file whose one text is GBK whose bytes are
// UTF-8 that reads plainly (掳 is the bytes of °, 邪 of а) gives no proof of its page: it reads as
// that UTF-8, its doubt named; every such text is counted.
TEST(DbcParser, EveryTextReadsAsItsFileWasWrittenInEveryPage) {
    const auto gbk = [](const std::wstring& w) { return plat::WideToLegacy(w); };
    const auto utf8 = [](const std::wstring& w) { return plat::WideToUtf8(w); };
    struct Page {
        const char* name;
        const std::vector<std::wstring>* words;
        std::string (*bytes)(const std::wstring&);
        std::wstring beside;  // another text such a file holds
        bool utf8;
        bool alone = true;    // also as the file's one text
    };
    const Page pages[] = {
        {"GBK characters", &testkit::CommonChineseCharacters(), gbk, L"摄氏度", false},
        {"GBK names", &testkit::CommonChineseNames(), gbk, L"摄氏度", false},
        {"GBK rarer characters", &testkit::LessCommonChineseCharacters(), gbk, L"摄氏度", false},
        // A word whose every character takes an ASCII byte (門鎖) reads as Windows-1252 letters
        // too: alone in its file its doubt is named, not settled.
        {"GBK traditional words", &testkit::TraditionalChineseWords(), gbk, L"攝氏度", false, false},
        {"UTF-8 characters", &testkit::CommonChineseCharacters(), utf8, L"摄氏度", true},
        {"UTF-8 names", &testkit::CommonChineseNames(), utf8, L"°C", true},
        {"UTF-8 units", &testkit::Utf8UnitTexts(), utf8, L"冷却液温度", true},
        {"UTF-8 units beside European names", &testkit::Utf8UnitTexts(), utf8, L"Kühler", true},
        {"Windows-1252 names", &testkit::EuropeanNames(), Latin1, L"°C", false},
        {"Windows-1252 letters", &testkit::EuropeanLetters(), Latin1, L"Kühler", false},
        {"UTF-8 European names", &testkit::EuropeanNames(), utf8, L"µs", true},
    };
    DbcFixture db(TextsDbc("", ""));
    std::size_t plainUtf8 = 0, silent = 0;
    for (const Page& page : pages) {
        const std::string beside = page.bytes(page.beside);
        struct Shape {
            const char* name;
            std::string before, unit;
        };
        std::vector<Shape> shapes = {{"beside another", "", beside}};
        if (page.alone) shapes.push_back({"alone", "", ""});
        if (page.utf8) shapes.push_back({"behind a mark", "\xEF\xBB\xBF", beside});
        for (const Shape& shape : shapes) {
            std::size_t wrong = 0;
            std::string first;
            for (const std::wstring& word : *page.words) {
                const std::string bytes = page.bytes(word);
                const bool loaded = db.Reload(shape.before + TextsDbc(shape.unit, bytes)) == SIGBASE_OK;
                const SIGBASE_Signal* s = loaded ? db.Signal(1, "S") : nullptr;
                const std::string got = s ? std::string(s->comment) : "(not loaded)";
                const std::string unit = s ? std::string(s->unit) : "(not loaded)";
                if (got == plat::WideToUtf8(word) && unit == plat::WideToUtf8(shape.unit.empty() ? L"" : page.beside))
                    continue;
                // The one text of a file, GBK bytes that are UTF-8 reading plainly: that UTF-8, in doubt.
                if (!page.utf8 && shape.unit.empty() && testkit::ReadAsTheUtf8ItIsToo(bytes, got)) {
                    ++plainUtf8;
                    silent += plat::ForeignFileReading(db.path()).why == plat::PageChoice::Why::Sure;
                    continue;
                }
                if (wrong++ == 0) first = plat::WideToUtf8(word) + " read as " + got + " (unit " + unit + ")";
            }
            EXPECT_EQ(wrong, 0u) << page.name << ", " << shape.name << ": of " << page.words->size()
                                 << " read otherwise, first " << first;
        }
    }
    // 掳 (°), 茅 (é), 惟 (Ω), 邪 (а), 铡 (ա) and their kind, of the 14,273 GBK texts alone:
    // characters whose two bytes read as a Latin-1 sign or letter, a Latin, Greek, Cyrillic,
    // Armenian, Hebrew or Arabic letter, and names of two such; of the 1,704 whose bytes are UTF-8,
    // the others carry GBK's signature (a combining mark on no letter, a Hebrew point, a code point
    // Unicode leaves unassigned, letters of two alphabets in one word). A file of more than one
    // text tells them apart. Their doubt is named but where GBK's reading is one of its rarer
    // characters and UTF-8's a digit or letter alone (佟 is the bytes of ١).
    EXPECT_LE(plainUtf8, 1337u);
    EXPECT_LE(silent, 153u);
}

// A file has one reading, its texts are not weighed one by one: in a GBK file the characters whose
// bytes alone read as UTF-8 signs and letters (锚 é, 掳 °, 惟 Ω) stay Chinese; in a UTF-8 file the
// signs a GBK reading would take alone (°, ˚/s, Ω, a unit glued to a Chinese word) stay signs.
TEST(DbcParser, EveryTextOfAFileIsReadInTheFilesOneReading) {
    struct File {
        const char* what;
        std::string (*bytes)(const std::wstring&);
        std::vector<std::wstring> texts;  // the comments of signals S0, S1, ...
    };
    const File files[] = {
        {"GBK", [](const std::wstring& w) { return plat::WideToLegacy(w); },
         {L"锚", L"掳", L"惟", L"冷却液温度", L"开关状态"}},
        {"UTF-8", [](const std::wstring& w) { return plat::WideToUtf8(w); },
         {L"°", L"˚/s", L"Ω", L"水温°C", L"冷却液温度"}},
    };
    for (const File& f : files) {
        std::string text = "BO_ 1 M: 8 Vector__XXX\n";
        for (std::size_t i = 0; i < f.texts.size(); ++i)
            text += " SG_ S" + std::to_string(i) + " : " + std::to_string(i) + "|1@1+ (1,0) [0|1] \"\" Vector__XXX\n";
        for (std::size_t i = 0; i < f.texts.size(); ++i)
            text += "CM_ SG_ 1 S" + std::to_string(i) + " \"" + f.bytes(f.texts[i]) + "\";\n";
        DbcFixture db(text);
        std::vector<std::string> got, want;
        for (std::size_t i = 0; i < f.texts.size(); ++i) {
            const SIGBASE_Signal* s = db.Signal(1, ("S" + std::to_string(i)).c_str());
            got.push_back(s ? s->comment : "(none)");
            want.push_back(plat::WideToUtf8(f.texts[i]));
        }
        EXPECT_EQ(got, want) << f.what;
    }
}

// A GBK character whose second byte is a backslash (誠, D5 5C) is that character: the backslash
// escapes nothing, so its text ends at its quote and the next text is read as written.
TEST(DbcParser, AGbkCharacterWhoseSecondByteIsABackslashStaysInItsText) {
    const std::string text = "BO_ 1 M: 8 Vector__XXX\n"
                             " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
                             " SG_ T : 8|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
                             "CM_ SG_ 1 S \"" + plat::WideToLegacy(L"诚信 誠") + "\";\n"
                             "CM_ SG_ 1 T \"" + plat::WideToLegacy(L"车速") + " \\\"km/h\\\"\";\n"
                             "VAL_ 1 T 0 \"" + plat::WideToLegacy(L"關") + "\" 1 \"" + plat::WideToLegacy(L"開") + "\";\n";
    DbcFixture db(text);
    const SIGBASE_Signal* s = db.Signal(1, "S");
    const SIGBASE_Signal* t = db.Signal(1, "T");
    ASSERT_TRUE(s && t);
    EXPECT_EQ(std::string(s->comment), plat::WideToUtf8(L"诚信 誠"));
    EXPECT_EQ(std::string(t->comment), plat::WideToUtf8(L"车速 \"km/h\""));
    EXPECT_EQ(ValDescs(t), (std::vector<std::pair<uint64_t, std::string>>{{0, plat::WideToUtf8(L"關")},
                                                                          {1, plat::WideToUtf8(L"開")}}));
}

// The public DBC files (all UTF-8), and one written as they write their texts (units alone, a
// degree written as a ring, a replacement character an earlier tool left before a letter, a
// combining accent an earlier tool left without its letter): every
// comment, unit and value text comes back as the file holds it, byte for byte.
TEST(DbcParser, EveryTextOfPublicFilesReadsAsTheFileHoldsIt) {
    testkit::TempDir dir;
    const std::string shaped = dir.file("shaped.dbc");
    testkit::WriteFile(shaped, plat::WideToUtf8(
        L"BO_ 1 M: 8 Vector__XXX\n"
        L" SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"°\" Vector__XXX\n"
        L" SG_ Yaw : 8|8@1- (0.1,0) [-12.8|12.7] \"˚/s\" Vector__XXX\n"
        L" SG_ Res : 16|8@1+ (10,0) [0|2550] \"Ω\" Vector__XXX\n"
        L" SG_ Mode : 24|2@1+ (1,0) [0|3] \"\" Vector__XXX\n"
        L"CM_ SG_ 1 Temp \"K\uFFFDhlmitteltemperatur \uFFFDber Grenze\";\n"
        L"CM_ SG_ 1 Yaw \"Gierrate, Wert=2 f\u00FChrt zu Zustand \u00BFACC_aktiv\";\n"
        L"CM_ SG_ 1 Res \"Widerstand \u0308ber Grenze, \u0301ltimo valor\";\n"
        L"VAL_ 1 Mode 0 \"aus\" 1 \"Stra\u00DFe\" 2 \"\uFFFD\" 3 \"gro\u00DF\";\n"));
    std::vector<std::string> files = {shaped};
    for (const auto& e : std::filesystem::directory_iterator(testkit::TestDataDir() + "/dbc"))
        if (e.path().extension() == ".dbc") files.push_back(e.path().string());
    std::size_t texts = 0, changed = 0;
    std::string first;
    for (const std::string& path : files) {
        const std::string bytes = testkit::ReadFile(path);
        ASSERT_TRUE(plat::IsUtf8(bytes)) << path;
        DbcFixture db(bytes);
        uint32_t count = 0;
        ASSERT_EQ(SIGBASE_GetMessageCount(db.handle, &count), SIGBASE_OK);
        auto check = [&](const char* text) {
            const std::string t = text ? text : "";
            if (!plat::HoldsHighByte(t)) return;
            ++texts;
            // As the file holds it: its bytes stand in the file, between quotes or within a text.
            if (bytes.find(t) != std::string::npos) return;
            if (changed++ == 0) first = path + ": " + t;
        };
        for (uint32_t i = 0; i < count; ++i) {
            const SIGBASE_Message* m = nullptr;
            ASSERT_EQ(SIGBASE_GetMessageByIndex(db.handle, i, &m), SIGBASE_OK);
            check(m->comment);
            for (const SIGBASE_Signal* const* s = m->signals; *s; ++s) {
                check((*s)->comment);
                check((*s)->unit);
                for (const SIGBASE_ValDesc* const* d = (*s)->valueDescriptions; *d; ++d) check((*d)->text);
            }
        }
    }
    EXPECT_EQ(changed, 0u) << "of " << texts << " texts, first " << first;
    EXPECT_GE(texts, 16u);
}

// A UTF-8 file without a mark is UTF-8 whatever script it holds: Cyrillic glued to Latin symbols,
// Greek signs, box lines, Hebrew, pinyin, Chinese beside Western words. Each text as the file's
// one text, beside another as its unit and as the unit of another, and all of them in one file:
// every text comes back as the file holds it. No text of them is GBK or Windows-1252 text whose
// bytes happen to be UTF-8, so none may make the file read in a page.
TEST(DbcParser, AUtf8FileOfAnyScriptReadsAsUtf8) {
    const std::vector<testkit::ScriptText>& texts = testkit::Utf8TextsOfEveryScript();
    const std::wstring companions[] = {L"°C", L"об/мин", L"Température", L"公里/小时"};
    struct Shape {
        std::wstring unit, comment;
    };
    DbcFixture db(TextsDbc("", ""));
    std::size_t files = 0;
    std::vector<std::string> wrong;
    auto check = [&](const std::string& what, const Shape& shape) {
        ++files;
        const std::string unit = plat::WideToUtf8(shape.unit), comment = plat::WideToUtf8(shape.comment);
        const bool loaded = db.Reload(TextsDbc(unit, comment)) == SIGBASE_OK;
        const SIGBASE_Signal* s = loaded ? db.Signal(1, "S") : nullptr;
        if (s && s->unit == unit && s->comment == comment) return;
        wrong.push_back(what + ": " + (s ? std::string(s->unit) + " | " + s->comment : "(not loaded)"));
    };
    for (const testkit::ScriptText& t : texts) {
        const std::string what = std::string(t.script) + " " + plat::WideToUtf8(t.text);
        check(what + " alone", {L"", t.text});
        for (const std::wstring& other : companions) {
            check(what + " beside " + plat::WideToUtf8(other), {other, t.text});
            check(what + " as the unit beside " + plat::WideToUtf8(other), {t.text, other});
        }
    }
    // All of them in one file, each the comment of a signal and the unit of the one before it.
    std::string many = "BO_ 1 M: 8 Vector__XXX\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        many += " SG_ S" + std::to_string(i) + " : 0|1@1+ (1,0) [0|1] \"" +
                plat::WideToUtf8(texts[(i + 1) % texts.size()].text) + "\" Vector__XXX\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        many += "CM_ SG_ 1 S" + std::to_string(i) + " \"" + plat::WideToUtf8(texts[i].text) + "\";\n";
    ASSERT_EQ(db.Reload(many), SIGBASE_OK);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const SIGBASE_Signal* s = db.Signal(1, ("S" + std::to_string(i)).c_str());
        ASSERT_NE(s, nullptr);
        const std::string unit = plat::WideToUtf8(texts[(i + 1) % texts.size()].text);
        const std::string comment = plat::WideToUtf8(texts[i].text);
        if (s->unit != unit || s->comment != comment)
            wrong.push_back("in one file: " + comment + " read as " + s->unit + " | " + s->comment);
    }
    std::string first;
    for (std::size_t i = 0; i < wrong.size() && i < 8; ++i) first += "\n  " + wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << files + texts.size() << " read otherwise, first:" << first;
}
