// The text reader: tokens, block tree, nesting limits, error lines, versions, file reading,
// number helpers and keyword tables.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lKeywords.h"
#include "testkit/TestUtil.h"

using a2ltest::LogCapture;
using a2ltest::LoggedLine;

namespace {

struct Tokens {
    std::vector<std::string> tokens;
    std::int32_t line = 1;
};

Tokens Tokenize(const std::string& text) {
    A2lTokenizer tokenizer(text);
    Tokens out;
    std::size_t pos = 0, next = 0;
    A2lToken tok;
    while (tokenizer.next(pos, tok, next, out.line)) {
        out.tokens.emplace_back(tok.text);
        EXPECT_GT(next, pos);
        pos = next;
    }
    return out;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
    return s;
}

}  // namespace

TEST(A2lTokenizer, Table) {
    struct Case {
        std::string text;
        std::string tokens;  // joined with '|'
        int lines;           // line counter at the end
    };
    const Case cases[] = {
        {"a b\tc\r\nd", "a|b|c|d", 2},
        {"a // comment /begin\nb", "a|b", 2},
        {"x // last line without line feed", "x", 1},
        {"a /* one\n two\n */ b", "a|b", 3},
        {"/*/ still a comment */x", "x", 1},
        {"a /* open to the end\n", "a", 2},
        {"a//b c/*d", "a//b|c/*d", 1},                 // comments begin only where a token could
        {"\"quoted /begin\" x", "quoted /begin|x", 1},
        {"\"a\\\"b\" c", "a\"b|c", 1},                 // \" inside a string
        {"\"a\\\\\" c", "a\\\\|c", 1},                 // \\ inside a string stays as written
        {"\"a\\nb\"", "a\\nb", 1},                     // any other backslash stays
        {"\"\" \"\"", "|", 1},                         // two empty strings
        {"\"\" x", "|x", 1},
        {"\"the \"\"v_cyl_tot\"\" counters\" x", "the \"v_cyl_tot\" counters|x", 1},  // "" is a quote
        {"\"\"\"\"", "\"", 1},
        {"\"ab\"\"cd\"", "ab\"cd", 1},
        {"\"a\"\"\" x", "a\"|x", 1},
        {"\"a\\\"\"\"b\"", "a\"\"b", 1},              // both ways side by side
        {"\"multi\nline\" z", "multi\nline|z", 2},
        {"\"open to the end\nx", "open to the end\nx", 2},
        {std::string("a\0b c", 5), "a", 1},            // the text ends at a NUL
        {"end\n", "end", 2},
        {"", "", 1},
    };
    for (const Case& c : cases) {
        Tokens t = Tokenize(c.text);
        EXPECT_EQ(Join(t.tokens), c.tokens) << c.text;
        EXPECT_EQ(t.line, c.lines) << c.text;
    }
}

TEST(A2lReader, BlockTreeShape) {
    A2LParser parser;
    A2lBlockTree tree;
    const std::string text =
        "ASAP2_VERSION 1 61\n"
        "/BEGIN OUTER first \"second value\"\n"
        "  /Begin INNER 1 2 /END INNER\n"
        "  \"/begin\" QUOTED /end QUOTED\n"
        "  after\n"
        "/end OUTER\n"
        "stray /end";
    ASSERT_TRUE(parser.parseTopLevel(text, tree));
    EXPECT_EQ(Join({tree.params.begin(), tree.params.end()}), "ASAP2_VERSION|1|61|stray|/end");
    ASSERT_EQ(tree.blocks.size(), 1u);
    const A2lBlock& outer = tree.blocks[0];
    EXPECT_EQ(outer.name, "OUTER");
    EXPECT_EQ(outer.line, 2);
    EXPECT_EQ(Join({outer.params.begin(), outer.params.end()}), "first|second value|after");
    ASSERT_EQ(outer.subBlocks.size(), 2u);
    EXPECT_EQ(outer.subBlocks[0].name, "INNER");
    EXPECT_EQ(outer.subBlocks[0].line, 3);
    EXPECT_EQ(outer.subBlocks[1].name, "QUOTED");
}

TEST(A2lReader, BlockLineIsTheLineAfterABeginThatEndsItsLine) {
    A2LParser parser;
    A2lBlockTree tree;
    ASSERT_TRUE(parser.parseTopLevel("\n/begin\nX a /end X", tree));
    ASSERT_EQ(tree.blocks.size(), 1u);
    EXPECT_EQ(tree.blocks[0].line, 3);
}

TEST(A2lReader, A2mlIsKeptRaw) {
    struct Case {
        std::string content;  // between "/begin A2ML" and "/end A2ML"
        std::string raw;
    };
    const Case cases[] = {
        {" block \"IF_DATA\" /begin X /end Y struct { uint; };\n  ", "block \"IF_DATA\" /begin X /end Y struct { uint; };"},
        {" a \"quoted\" /* c */ ", "a \"quoted"},  // the closing quote of a last string is not part of it
        {" /end A2ml more ", "/end A2ml more"},  // /end with another name is content
        {" ", ""},
    };
    for (const Case& c : cases) {
        A2LParser parser;
        A2lBlockTree tree;
        const std::string text = "/begin A2ML" + c.content + "/end A2ML";  // the tree views into it
        ASSERT_TRUE(parser.parseTopLevel(text, tree)) << c.content;
        ASSERT_EQ(tree.blocks.size(), 1u);
        ASSERT_EQ(tree.blocks[0].params.size(), 1u);
        EXPECT_EQ(tree.blocks[0].params[0], c.raw);
        EXPECT_TRUE(tree.blocks[0].subBlocks.empty());
    }
}

TEST(A2lReader, SyntaxFailuresWriteTheirLines) {
    struct Case {
        std::string text;
        int sourceLine;
        std::string message;
    };
    const Case cases[] = {
        {"/begin", 419, "[Line 1] get block begin id failed!"},
        {"/begin A2ML x\n", 431, "[Line 2] parse A2ML failed!"},
        {"/begin MODULE x /end module", 446, "[Line 1] parse block failed, end id not eq begin id! block id = MODULE"},
        {"/begin B x\n/end", 450, "[Line 2] parse block failed, no end id! block id = B"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lText(c.text, model), A2lResultCode::A2L_SYNTAX) << c.text;
        std::vector<LoggedLine> lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].origin, "ParseBlock");
        EXPECT_EQ(lines[0].sourceLine, c.sourceLine);
        EXPECT_EQ(lines[0].message, c.message);
    }
    // The text ending inside a block fails without a line.
    LogCapture capture;
    A2lAsap2 model;
    EXPECT_EQ(ParseA2lText("/begin B x y", model), A2lResultCode::A2L_SYNTAX);
    EXPECT_TRUE(capture.raw.empty());
}

TEST(A2lReader, FailureAtDepthDWritesOneLinePerEnclosingBlock) {
    for (int depth = 1; depth <= 4; ++depth) {
        std::string text;
        for (int k = 1; k <= depth; ++k) text += "/begin B" + std::to_string(k) + "\n";
        text += "x /end WRONG";
        LogCapture capture;
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lText(text, model), A2lResultCode::A2L_SYNTAX);
        std::vector<LoggedLine> lines = capture.lines();
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(depth)) << depth;
        EXPECT_EQ(lines[0].sourceLine, 446);
        EXPECT_EQ(lines[0].message, "[Line " + std::to_string(depth + 1) +
                                        "] parse block failed, end id not eq begin id! block id = B" +
                                        std::to_string(depth));
        for (int k = 1; k < depth; ++k) {
            const int parent = depth - k;  // innermost enclosing block first
            EXPECT_EQ(lines[k].sourceLine, 463);
            EXPECT_EQ(lines[k].message, "[Line " + std::to_string(parent + 1) + "] parse failed! block id = B" +
                                            std::to_string(parent) + ", sub block id = B" +
                                            std::to_string(parent + 1));
        }
    }
}

TEST(A2lReader, NestingIsLimited) {
    auto nested = [](const std::string& outer, const std::string& name, int levels) {
        std::string text = outer.empty() ? "" : "/begin " + outer + " x\n";
        for (int k = 0; k < levels; ++k) text += "/begin " + name + " ";
        for (int k = 0; k < levels; ++k) text += "/end " + name + " ";
        if (!outer.empty()) text += "/end " + outer;
        return text;
    };
    struct Case {
        std::string text;
        A2lResultCode result;
    };
    const Case cases[] = {
        // A2L_SYNTAX only when nesting is too deep; otherwise no PROJECT gives GENERATE_BLOCK.
        {nested("", "B", A2LParser::kMaxBlockDepth), A2lResultCode::GENERATE_BLOCK},
        {nested("", "B", A2LParser::kMaxBlockDepth + 1), A2lResultCode::A2L_SYNTAX},
        {nested("IF_DATA", "N", A2LParser::kMaxIfDataDepth), A2lResultCode::GENERATE_BLOCK},
        {nested("IF_DATA", "N", A2LParser::kMaxIfDataDepth + 1), A2lResultCode::A2L_SYNTAX},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lText(c.text, model), c.result);
        if (c.result == A2lResultCode::A2L_SYNTAX) {
            std::vector<std::string> m = capture.messages();
            ASSERT_FALSE(m.empty());
            EXPECT_NE(m[0].find("nesting too deep!"), std::string::npos) << m[0];
        }
    }
}

// The file an /include line names is not read: the log and the load's result name the line
// and the file, so a user learns of the objects missing.
TEST(A2lReader, IncludeIsLoggedAndSkipped) {
    LogCapture capture;
    A2lAsap2 model;
    A2lReadNotes notes;
    const std::string text = a2ltest::WrapModule("/include \"supp1_if.aml\"\n/INCLUDE /begin GROUP G \"\" /end GROUP");
    ASSERT_EQ(ParseA2lText("/include top.aml\n" + text, model, &notes), A2lResultCode::OK);
    using Kind = A2lReadNote::Kind;
    EXPECT_EQ(notes.listed, (std::vector<A2lReadNote>{{.kind = Kind::IncludeNotRead, .line = 1, .name = "top.aml"},
                                                      {.kind = Kind::IncludeNotRead, .line = 5, .name = "supp1_if.aml"},
                                                      {.kind = Kind::IncludeNotRead, .line = 6}}));
    std::vector<std::string> m = capture.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], "[Line 1] /include top.aml is not supported, skipped!");
    EXPECT_EQ(m[1], "[Line 5] /include supp1_if.aml is not supported, skipped!");
    EXPECT_EQ(m[2], "[Line 6] /include is not supported, skipped!");
    ASSERT_EQ(model.project.modules.size(), 1u);
    EXPECT_EQ(model.project.modules[0].groups.size(), 1u);
    EXPECT_EQ(model.asap2Version, "1.6.1");  // the skipped name is not a top-level token
}

TEST(A2lReader, Versions) {
    struct Case {
        std::string top;
        std::string asap2;
        std::string a2ml;
    };
    const Case cases[] = {
        {"ASAP2_VERSION 1 61", "1.6.1", ""},
        {"ASAP2_VERSION 1 070", "1.5.6", ""},  // octal
        {"ASAP2_VERSION 1 5 A2ML_VERSION 1 31", "1.0.5", "1.3.1"},
        {"ASAP2_VERSION 1 60 ASAP2_VERSION 1 71", "1.7.1", ""},  // the later one wins
        {"A2ML_VERSION 1", "", ""},
        {"asap2_version 1 61", "", ""},
    };
    for (const Case& c : cases) {
        A2lAsap2 model;
        // A2ML_VERSION with one number is last, so the project's tokens are not counted as values.
        const std::string text = "/begin PROJECT P \"\" /end PROJECT\n" + c.top;
        EXPECT_EQ(ParseA2lText(text, model), A2lResultCode::OK) << c.top;
        EXPECT_EQ(model.asap2Version, c.asap2) << c.top;
        EXPECT_EQ(model.a2mlVersion, c.a2ml) << c.top;
    }
}

TEST(A2lReader, ResultCodes) {
    struct Case {
        std::string text;
        A2lResultCode result;
    };
    const Case cases[] = {
        {"", A2lResultCode::GENERATE_BLOCK},
        {"  // only a comment\n/* and another */", A2lResultCode::GENERATE_BLOCK},
        {"/begin OTHER x /end OTHER", A2lResultCode::GENERATE_BLOCK},
        {"/begin PROJECT P /end PROJECT", A2lResultCode::GENERATE_BLOCK},
        {"/begin PROJECT P \"\" /end PROJECT", A2lResultCode::OK},
        {"/begin PROJECT P \"\" /end PROJECT /begin", A2lResultCode::A2L_SYNTAX},
    };
    for (const Case& c : cases) {
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lText(c.text, model), c.result) << c.text;
    }
    EXPECT_STREQ(A2lResultCodeText(A2lResultCode::A2L_SYNTAX), "A2L_SYNTAX");
    EXPECT_STREQ(A2lResultCodeText(static_cast<A2lResultCode>(42)), "UNKNOWN");
}

TEST(A2lReader, ReadWholeFile) {
    testkit::TempDir dir;
    struct Case {
        std::string bytes;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"", false, ""},
        {"\xEF\xBB\xBF", true, ""},
        {"\xEF\xBB\xBF/begin", true, "/begin"},
        {"\xEF\xBB", true, "\xEF\xBB"},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("f.a2l");
        ASSERT_TRUE(testkit::WriteFile(path, c.bytes));
        std::string text = "stale";
        EXPECT_EQ(ReadWholeFile(path, text), c.ok);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    EXPECT_FALSE(ReadWholeFile(dir.file("missing.a2l"), text));
    EXPECT_FALSE(ReadWholeFile(dir.path(), text));

    // A file holding only the byte-order mark reads, and then has no project.
    ASSERT_TRUE(testkit::WriteFile(dir.file("bom.a2l"), "\xEF\xBB\xBF"));
    ASSERT_TRUE(ReadWholeFile(dir.file("bom.a2l"), text));
    A2lAsap2 model;
    EXPECT_EQ(ParseA2lText(text, model), A2lResultCode::GENERATE_BLOCK);
}

TEST(A2lNumbers, IsA2lNumber) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},     {"-", true},     {"+", true},     {".5", true},  {"12", true},  {"-3.25", true},
        {"1.", false},  {"1e3", false},  {"0x10", false}, {" 1", false}, {"1 ", false}, {"1.2.3", false},
        {"abc", false}, {"+.5", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(IsA2lNumber(text), expected) << text;
}

TEST(A2lNumbers, IntegerConversions) {
    struct Case {
        const char* text;
        std::uint32_t u32;
        std::int32_t i32;
        std::uint64_t u64;
    };
    constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {"0x10", 16, 16, 16},
        {"010", 8, 8, 8},
        {"10abc", 10, 10, 10},
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
        {"  +7", 7, 7, 7},
        {"-1", kU32Max, -1, std::numeric_limits<std::uint64_t>::max()},
        {"0x", 0, 0, 0},                                   // "0" then a stray x
        {"4294967295", kU32Max, kI32Max, 4294967295u},
        {"4294967296", kU32Max, kI32Max, 4294967296u},     // saturates to 32 bits
        {"0xFFFFFFFF", kU32Max, kI32Max, 0xFFFFFFFFu},
        {"-2147483648", 2147483648u, kI32Min, 0ull - 2147483648ull},
        {"-2147483649", 2147483647u, kI32Min, 0ull - 2147483649ull},
        {"-4294967296", kU32Max, kI32Min, 0ull - 4294967296ull},
        {"0xFFFFFFFFFFFFFFFF", kU32Max, kI32Max, 0xFFFFFFFFFFFFFFFFu},
        {"0x1FFFFFFFFFFFFFFFF", kU32Max, kI32Max, std::numeric_limits<std::uint64_t>::max()},
        {"09", 0, 0, 0},                                   // octal stops at 9
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseA2lUInt(c.text), c.u32) << c.text;
        EXPECT_EQ(ParseA2lInt(c.text), c.i32) << c.text;
        EXPECT_EQ(ParseA2lUInt64(c.text), c.u64) << c.text;
    }
}

TEST(A2lNumbers, DoublesIgnoreTheProcessLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = saved ? saved : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5}, {"-2.25e2", -225.0}, {"+3", 3.0}, {"0x10", 16.0}, {"7abc", 7.0}, {"abc", 0.0}, {"", 0.0},
        {" 4.5", 4.5},
    };
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(ParseA2lDouble(text), expected) << text;
    std::setlocale(LC_NUMERIC, restore.c_str());
    if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; checked in the C locale only";
}

TEST(A2lKeywords, Mappers) {
    EXPECT_EQ(ParseA2lByteOrder("LITTLE_ENDIAN"), SerializeA2l::BO_LITTLE_ENDIAN);
    EXPECT_EQ(ParseA2lByteOrder("little_endian"), SerializeA2l::BO_UNKNOWN);
    EXPECT_EQ(ParseA2lByteOrder("MSB_LAST_MSW_FIRST"), SerializeA2l::BO_MSB_LAST_MSW_FIRST);
    EXPECT_EQ(ParseA2lCharaType("CUBE_5"), SerializeA2l::CT_CUBE_5);
    EXPECT_EQ(ParseA2lAxisAttribute("STD_AXIS"), SerializeA2l::STD_AXIS);
    EXPECT_EQ(ParseA2lMonotony("NOT_MON"), SerializeA2l::MT_NOT_MON);
    EXPECT_EQ(ParseA2lCalibAccess("OFFLINE_CALIBRATION"), SerializeA2l::CAT_OFFLINE_CALIBRATION);
    EXPECT_EQ(ParseA2lAddressType("DIRECT"), SerializeA2l::AT_DIRECT);
    EXPECT_EQ(ParseA2lDataType("FLOAT64_IEEE"), SerializeA2l::DT_FLOAT64);
    EXPECT_EQ(ParseA2lDataType("FLOAT64"), SerializeA2l::DT_UNKNOWN);
    EXPECT_EQ(ParseA2lConversionType("TAB_VERB"), SerializeA2l::CVT_TAB_VERB);
    EXPECT_EQ(ParseA2lSegmentPrgType("VARIABLES"), SerializeA2l::MSPT_VARIABLES);
    EXPECT_EQ(ParseA2lMemoryType("NOT_IN_ECU"), SerializeA2l::MEMT_NOT_IN_ECU);
    EXPECT_EQ(ParseA2lIndexMode("ROW_DIR"), SerializeA2l::RLIM_ROW_DIR);
    EXPECT_EQ(ParseA2lIndexMode(""), SerializeA2l::RLIM_UNKNOWN);
}

TEST(A2lReader, ParseFileMatchesReadingTheWholeText) {
    testkit::TempDir dir;
    const std::string demo = testkit::TestDataDir() + "/a2l/ASAP2_Demo_V161.a2l";
    std::string text;
    ASSERT_TRUE(ReadWholeFile(demo, text));
    A2lAsap2 fromText, fromFile;
    ASSERT_EQ(ParseA2lText(text, fromText), A2lResultCode::OK);
    ASSERT_EQ(ParseA2lFile(demo, fromFile), A2lResultCode::OK);
    ASSERT_EQ(fromFile.project.modules.size(), 1u);
    EXPECT_EQ(fromFile.project.name, fromText.project.name);
    EXPECT_EQ(fromFile.project.modules[0].measurements.size(), fromText.project.modules[0].measurements.size());
    EXPECT_EQ(fromFile.project.modules[0].characteristics.size(),
              fromText.project.modules[0].characteristics.size());

    struct Case {
        std::string bytes;
        A2lResultCode result;
    };
    const Case cases[] = {
        {"", A2lResultCode::FILE_ACCESS},
        {"\xEF\xBB\xBF", A2lResultCode::GENERATE_BLOCK},
        {"\xEF\xBB\xBF/begin PROJECT P \"\" /end PROJECT", A2lResultCode::OK},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testkit::WriteFile(dir.file("f.a2l"), c.bytes));
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lFile(dir.file("f.a2l"), model), c.result);
    }
    A2lAsap2 model;
    EXPECT_EQ(ParseA2lFile(dir.file("missing.a2l"), model), A2lResultCode::FILE_ACCESS);
    EXPECT_EQ(ParseA2lFile(dir.path(), model), A2lResultCode::FILE_ACCESS);
}

TEST(A2lReader, ParseFileKeepsWhatItNeedsAfterLettingTheTextGo) {
    // The names and header near the start are used after megabytes of text behind them
    // were handed back.
    testkit::TempDir dir;
    std::string text =
        "ASAP2_VERSION 1 71\n/begin PROJECT Proj \"project text\"\n"
        "/begin HEADER \"head\" PROJECT_NO No1 /end HEADER\n"
        "/begin MODULE First \"first module\"\n"
        "/begin MEASUREMENT A \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n/*";
    text.append(12u << 20, 'x');
    text += "*/\n/begin MEASUREMENT B \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n/*";
    text.append(12u << 20, 'y');
    text += "*/\n/begin MEASUREMENT C \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
            "/end MODULE\n/begin MODULE Second \"\" /end MODULE\n/end PROJECT\n";
    ASSERT_TRUE(testkit::WriteFile(dir.file("big.a2l"), text));
    A2lAsap2 model;
    ASSERT_EQ(ParseA2lFile(dir.file("big.a2l"), model), A2lResultCode::OK);
    EXPECT_EQ(model.asap2Version, "1.7.1");
    EXPECT_EQ(model.project.name, "Proj");
    EXPECT_EQ(model.project.longIdentifier, "project text");
    EXPECT_EQ(model.project.header.comment, "head");
    EXPECT_EQ(model.project.header.projectNo, "No1");
    ASSERT_EQ(model.project.modules.size(), 2u);
    EXPECT_EQ(model.project.modules[0].name, "First");
    EXPECT_EQ(model.project.modules[0].longIdentifier, "first module");
    ASSERT_EQ(model.project.modules[0].measurements.size(), 3u);
    EXPECT_EQ(model.project.modules[0].measurements[2].name, "C");
    EXPECT_EQ(model.project.modules[1].name, "Second");
}

TEST(A2lReader, ParseFileEndsTheTextAtItsFirstNulInAnyPartReadSideBySide) {
    // Three projects far apart in a file large enough to be read in parts side by side (17 MB,
    // four parts of 6 MB: the projects lie in the first three); a NUL byte after the first or
    // second ends the text there, whichever part it lies in.
    testkit::TempDir dir;
    std::string text;
    std::vector<std::size_t> ends;
    for (int i = 1; i <= 3; ++i) {
        text += "/begin PROJECT P \"\" /begin MODULE M" + std::to_string(i) + " \"\" /end MODULE /end PROJECT\n";
        ends.push_back(text.size());
        text += "/*";
        text.append(i < 3 ? 7u << 20 : 3u << 20, 'x');
        text += "*/\n";
    }
    struct Case {
        std::vector<std::size_t> nulAfter;  // projects after which a NUL byte stands
        std::size_t modules;
    };
    const Case cases[] = {{{}, 3}, {{1}, 1}, {{2}, 2}, {{2, 3}, 2}, {{1, 3}, 1}};
    for (const Case& c : cases) {
        std::string bytes = text;
        for (std::size_t project : c.nulAfter) bytes[ends[project - 1]] = '\0';
        ASSERT_TRUE(testkit::WriteFile(dir.file("nul.a2l"), bytes));
        A2lAsap2 model;
        ASSERT_EQ(ParseA2lFile(dir.file("nul.a2l"), model), A2lResultCode::OK);
        EXPECT_EQ(model.project.modules.size(), c.modules) << c.nulAfter.size();
    }
}

// A module whose measurement A has a long identifier and a unit as written, after a comment.
std::string TextsFile(const std::string& comment, const std::string& id, const std::string& unit) {
    return "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n"
           "/* " + comment + " */\n"
           "/begin MEASUREMENT A \"" + id + "\" UBYTE NO_COMPU_METHOD 0 0 0 1\n"
           "  PHYS_UNIT \"" + unit + "\" /end MEASUREMENT\n"
           "/end MODULE\n/end PROJECT\n";
}

// Reads `bytes` by both routes into a model, from a text and from a file, and has `check` look
// at what each gives.
template <class Check>
void ReadBothWays(const std::string& what, const std::string& bytes, Check check) {
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("t.a2l"), bytes));
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(what + (fromFile ? ", from the file" : ", from the text"));
        LogCapture quiet;
        A2lAsap2 model;
        A2lReadNotes notes;
        const A2lResultCode rc =
            fromFile ? ParseA2lFile(dir.file("t.a2l"), model, &notes) : ParseA2lText(bytes, model, &notes);
        check(rc, model, notes);
    }
}

// Texts as European and Chinese tools wrote them, with a byte-order mark or in UTF-16: every
// route into the model reads them alike, as UTF-8 (what the screen shows and the device gets),
// and each text read in a code page the file had to be taken to be in is named with its line,
// with the page. A comment is not a text: it helps tell the page, and is not named.
TEST(A2lReader, TextsAreReadAsUtf8ByOneRuleAndTheAssumedOnesNamed) {
    const std::string radiator = "Temperatur \xC3\xBC" "ber K\xC3\xBC" "hler", celsius = "\xC2\xB0" "C";
    const std::string fan = "Drehzahl f\xC3\xBCr L\xC3\xBC" "fter";
    const std::string engineSpeed = "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA\xE8\xBD\xAC\xE9\x80\x9F";  // 发动机转速
    const std::string utf8File = TextsFile("Gr\xC3\xBC\xC3\x9F" "e", radiator, celsius);
    struct Case {
        const char* what;
        std::string bytes;
        std::string id, unit;     // as read
        A2lCodePage page;         // of the texts named
        std::vector<int> named;   // lines of the texts named
    };
    const Case cases[] = {
        {"Latin-1", TextsFile("H\xF6henkirchen", "Temperatur \xFC" "ber K\xFC" "hler", "\xB0" "C"), radiator, celsius,
         A2lCodePage::Windows1252, {5, 6}},
        {"CP437", TextsFile("Gr\x94\xE1" "e", "Drehzahl f\x81r L\x81" "fter", "\xF8" "C"), fan, celsius,
         A2lCodePage::Cp437, {5, 6}},
        {"the legacy page", TextsFile("\xD7\xA2\xCA\xCD", "\xB7\xA2\xB6\xAF\xBB\xFA\xD7\xAA\xCB\xD9", "\xA1\xE6"),
         engineSpeed, "\xE2\x84\x83", A2lCodePage::Legacy, {5, 6}},
        {"UTF-8", utf8File, radiator, celsius, A2lCodePage::Utf8, {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8File, radiator, celsius, A2lCodePage::Utf8, {}},
        {"UTF-16, little-endian", a2ltest::Utf16Bytes(utf8File, true), radiator, celsius, A2lCodePage::Utf8, {}},
        {"UTF-16, big-endian", a2ltest::Utf16Bytes(utf8File, false), radiator, celsius, A2lCodePage::Utf8, {}},
        {"Latin-1 in the comment only", TextsFile("H\xF6henkirchen", "plain", "s"), "plain", "s", A2lCodePage::Utf8, {}},
        // GBK words whose bytes happen to be UTF-8 as well (״̬, ģʽ, Сʱ) are read in the file's
        // one page, alone in the file or beside words that are not UTF-8.
        {"the legacy page, only words that are UTF-8 too", TextsFile("", "BMS\xD7\xB4\xCC\xAC", "\xD0\xA1\xCA\xB1"),
         "BMS\xE7\x8A\xB6\xE6\x80\x81", "\xE5\xB0\x8F\xE6\x97\xB6", A2lCodePage::Legacy, {5, 6}},
        {"the legacy page, words of both kinds", TextsFile("\xB7\xA2\xB6\xAF\xBB\xFA", "CAN1\xC4\xA3\xCA\xBD", "\xCE\xC2\xB6\xC8"),
         "CAN1\xE6\xA8\xA1\xE5\xBC\x8F", "\xE6\xB8\xA9\xE5\xBA\xA6", A2lCodePage::Legacy, {5, 6}},
        // A letter CP850 has where CP437 has a sign: "Sj\xF8" is a lake, not "Sj\xA2".
        {"CP850", TextsFile("", "Vannstand Sj\x9B", "\xF8" "C"), "Vannstand Sj\xC3\xB8", celsius, A2lCodePage::Cp850,
         {5, 6}},
    };
    for (const Case& c : cases) {
        ReadBothWays(c.what, c.bytes, [&c](A2lResultCode rc, const A2lAsap2& model, const A2lReadNotes& notes) {
            ASSERT_EQ(rc, A2lResultCode::OK);
            EXPECT_EQ(model.asap2Version, "1.6.1");
            ASSERT_EQ(model.project.modules.size(), 1u);
            ASSERT_EQ(model.project.modules[0].measurements.size(), 1u);
            EXPECT_EQ(model.project.modules[0].measurements[0].longIdentifier, c.id);
            EXPECT_EQ(model.project.modules[0].measurements[0].physUnit, c.unit);
            std::vector<int> named;
            for (const A2lReadNote& n : notes.listed)
                if (n.kind == A2lReadNote::Kind::TextDecoded) named.push_back(n.line);
            EXPECT_EQ(named, c.named);
            EXPECT_EQ(notes.count(A2lReadNote::Kind::TextDecoded), c.named.size());
            if (!c.named.empty()) {
                EXPECT_EQ(notes.codePage, c.page);
            }
        });
    }
}

// What the reader does not read is named with its line and counted, not only logged: blocks
// whose keyword is written in another letter case (keywords compare exactly, so they are not
// read), an object the reader could not make a record of, the bytes after a NUL that ends the
// text, and a file whose byte-order mark promises UTF-16 its bytes do not keep.
TEST(A2lReader, WhatTheReaderLeavesOutIsNamed) {
    using Kind = A2lReadNote::Kind;
    auto note = [](Kind kind, int line, std::string name, std::string other = {}, std::uint64_t count = 0) {
        A2lReadNote n;
        n.kind = kind;
        n.line = line;
        n.name = std::move(name);
        n.other = std::move(other);
        n.count = count;
        return n;
    };
    struct Case {
        const char* what;
        std::string bytes;
        A2lResultCode result;
        std::vector<A2lReadNote> notes;
        std::vector<std::pair<std::string, std::size_t>> groups;  // keyword and count
    };
    const Case cases[] = {
        {"objects in lower case and one too short",
         a2ltest::WrapModule("/begin characteristic C1 \"\" VALUE 0x1 RL 0 CM 0 1 /end characteristic\n"
                             "/begin Measurement M1 \"\" UBYTE CM 0 0 0 1 /end Measurement\n"
                             "/begin characteristic C2 \"\" VALUE 0x2 RL 0 CM 0 1 /end characteristic\n"
                             "/begin CHARACTERISTIC Short \"\" VALUE /end CHARACTERISTIC\n"
                             "/begin MEASUREMENT Ok \"\" UBYTE CM 0 0 0 1 /end MEASUREMENT"),
         A2lResultCode::OK,
         {note(Kind::KeywordCase, 4, "characteristic", "CHARACTERISTIC"),
          note(Kind::KeywordCase, 5, "Measurement", "MEASUREMENT"),
          note(Kind::KeywordCase, 6, "characteristic", "CHARACTERISTIC"),
          note(Kind::ObjectNotRead, 7, "CHARACTERISTIC", "Short")},
         {{"characteristic", 2}, {"Measurement", 1}, {"CHARACTERISTIC", 1}}},
        {"a project in lower case", "/begin project P \"\" /end project\n", A2lResultCode::GENERATE_BLOCK,
         {note(Kind::KeywordCase, 1, "project", "PROJECT")}, {{"project", 1}}},
        {"a NUL byte before the last object",
         a2ltest::WrapModule("/begin MEASUREMENT A \"\" UBYTE CM 0 0 0 1 /end MEASUREMENT\n") + std::string(1, '\0') +
             "/begin MEASUREMENT B \"\" UBYTE CM 0 0 0 1 /end MEASUREMENT\n",
         A2lResultCode::OK, {note(Kind::TextEndsAtNul, 8, "", "", 58)}, {}},
        {"UTF-16 with a lone surrogate", std::string("\xFF\xFE/\0b\0\x00\xD8x\0", 10), A2lResultCode::A2L_SYNTAX,
         {note(Kind::NotUnicode, 0, "UTF-16 (little-endian)", "", 6)}, {}},
    };
    for (const Case& c : cases) {
        ReadBothWays(c.what, c.bytes, [&c](A2lResultCode rc, const A2lAsap2&, const A2lReadNotes& notes) {
            EXPECT_EQ(rc, c.result);
            EXPECT_EQ(notes.listed, c.notes);
            std::vector<std::pair<std::string, std::size_t>> groups;
            for (const A2lReadNotes::Group& g : notes.groups) groups.emplace_back(g.first.name, g.count);
            EXPECT_EQ(groups, c.groups);
        });
    }
}

// A whole file's PROJECT written into a MODULE of another (a file pasted into a module, as
// tools that gather files do): its modules are read as modules of the file, after the one they
// stand in, and the load names the project with its line, where it was passed over as an
// unknown block with all its objects. Wrapped around modules large enough to be generated on a
// thread of their own too.
TEST(A2lReader, AProjectInsideAModuleIsReadAndNamed) {
    auto measurements = [](const char* prefix, int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += std::string("/begin MEASUREMENT ") + prefix + std::to_string(i) + " \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n";
        return s;
    };
    for (int count : {1, 700}) {
        const std::string text = "ASAP2_VERSION 1 61\n/begin PROJECT Outer \"\"\n/begin MODULE Wrapper \"\"\n" +
                                 measurements("W", count) +
                                 "/begin PROJECT Inner \"written whole\"\n"
                                 "/begin HEADER \"inner header\" /end HEADER\n"
                                 "/begin MODULE Engine \"engine\"\n" + measurements("E", count) + "/end MODULE\n"
                                 "/begin MODULE Body \"\" /end MODULE\n"
                                 "/end PROJECT\n" + measurements("V", 1) +
                                 "/end MODULE\n/begin MODULE Last \"\" /end MODULE\n/end PROJECT\n";
        const int projectLine = 4 + count;
        ReadBothWays(std::to_string(count), text, [&](A2lResultCode rc, const A2lAsap2& model, const A2lReadNotes& notes) {
            ASSERT_EQ(rc, A2lResultCode::OK);
            EXPECT_EQ(model.project.name, "Outer");
            std::vector<std::string> modules;
            for (const A2lModule& m : model.project.modules) modules.emplace_back(m.name);
            ASSERT_EQ(modules, (std::vector<std::string>{"Wrapper", "Engine", "Body", "Last"}));
            const A2lModule& wrapper = model.project.modules[0];
            const A2lModule& engine = model.project.modules[1];
            ASSERT_EQ(wrapper.measurements.size(), static_cast<std::size_t>(count) + 1);
            EXPECT_EQ(wrapper.measurements.back().name, "V0");
            ASSERT_EQ(engine.measurements.size(), static_cast<std::size_t>(count));
            EXPECT_EQ(engine.measurements.back().name, "E" + std::to_string(count - 1));
            EXPECT_EQ(engine.longIdentifier, "engine");
            A2lReadNote note;
            note.kind = A2lReadNote::Kind::ProjectInModule;
            note.line = projectLine;
            note.name = "Inner";
            note.other = "Wrapper";
            EXPECT_EQ(notes.listed, std::vector<A2lReadNote>{note});
        });
    }
}

TEST(A2lReader, ALargeModuleKeepsFileOrderInItsRecordsAndItsLines) {
    // Thousands of sub-blocks, every seventh measurement short of its parameters, and a
    // syntax fault in a second module after them: the records come in file order, the
    // generation's lines in file order after the reader's own, as with a small module.
    std::string body;
    std::vector<std::string> names, expected;
    std::vector<std::uint32_t> addresses;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "Signal_with_a_longer_name_" + std::to_string(i);
        const int line = 4 + i;  // after the three lines of the wrapping
        if (i % 7 == 3) {
            body += "/begin MEASUREMENT " + name + " \"short\" /end MEASUREMENT\n";
            expected.push_back("[Line " + std::to_string(line) + "] Parse " + name + " error, loss params!");
        } else if (i % 5 == 0) {
            body += "/begin CHARACTERISTIC C" + std::to_string(i) + " \"\" VALUE 0x" + std::to_string(i) +
                    " RL 0 CM 0 10 /end CHARACTERISTIC\n";
        } else {
            // The address's digits read as hexadecimal.
            body += "/begin MEASUREMENT " + name + " \"long identifier " + std::to_string(i) +
                    "\" UWORD CM 1 100 0 10 ECU_ADDRESS 0x" + std::to_string(1000 + i) + " /end MEASUREMENT\n";
            names.push_back(name);
            addresses.push_back(static_cast<std::uint32_t>(std::stoul(std::to_string(1000 + i), nullptr, 16)));
        }
    }
    a2ltest::LogCapture capture;
    A2lAsap2 model;
    A2lReadNotes notes;
    ASSERT_EQ(ParseA2lText(a2ltest::WrapModule(body), model, &notes), A2lResultCode::OK);
    ASSERT_EQ(model.project.modules.size(), 1u);
    const A2lModule& m = model.project.modules[0];
    // The short measurements are named too, in file order, those generated on a thread of
    // their own as well: the first ones listed, all counted.
    std::vector<int> shortLines, notedLines;
    for (int i = 3; i < 3000; i += 7) shortLines.push_back(4 + i);
    for (const A2lReadNote& n : notes.listed)
        if (n.kind == A2lReadNote::Kind::ObjectNotRead) notedLines.push_back(n.line);
    ASSERT_EQ(notedLines.size(), A2lReadNotes::kMaxListedOfKind);
    EXPECT_EQ(notedLines, std::vector<int>(shortLines.begin(), shortLines.begin() + notedLines.size()));
    EXPECT_EQ(notes.count(A2lReadNote::Kind::ObjectNotRead), shortLines.size());
    ASSERT_EQ(notes.groups.size(), 1u);
    EXPECT_EQ(notes.groups[0].count, shortLines.size());
    ASSERT_EQ(m.measurements.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(m.measurements[i].name, names[i]);
        ASSERT_EQ(m.measurements[i].ecuAddress, addresses[i]);
    }
    EXPECT_EQ(m.characteristics.size(), 600u - 86u);  // every fifth, less those that fell on a short one
    EXPECT_EQ(capture.messages(), expected);
}
