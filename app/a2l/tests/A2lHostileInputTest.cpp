// Hostile input ends in a result code. This file is also built with AddressSanitizer and
// UBSan, where it runs a bounded, deterministic mutation run over the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LogFile.h"
#include "app/a2l/A2LParser.h"
#include "platform/DebugOutput.h"
#include "testkit/TestUtil.h"

namespace {

// Error lines of broken input are many; they are not what these tests look at.
class QuietLog {
public:
    // The log singleton is fetched before the sink is replaced, so whatever its first use does to
    // debug output is over when the discarding sink goes in.
    QuietLog() {
        CLogFile::GetInstance();
        plat::SetDebugSink([](const std::string&) {});
    }
    // Sets an empty sink and does not bring back an earlier one, so two of these objects must not
    // overlap: the first to go would end the quiet for both.
    ~QuietLog() { plat::SetDebugSink({}); }
};

// Parses from a buffer of exactly the text's size, so a read past the end is a
// sanitizer error instead of a read of spare string capacity.
A2lResultCode ParseExact(const std::string& text) {
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::copy(text.begin(), text.end(), buffer.get());
    A2lAsap2 model;
    // The view carries its own length, so a zero byte inside the text does not end it. Mutate
    // inserts such bytes.
    return ParseA2lText(std::string_view(buffer.get(), text.size()), model);
}

// times must not be negative: the cast for reserve would turn -1 into an enormous size.
std::string Repeat(const std::string& piece, int times) {
    std::string s;
    s.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Has to parse as OK, since the mutation run starts from it and returns to it. It touches many
// block kinds and holds awkward spots on purpose: strings with a backslash before the closing
// quote, a lone quote in a line comment and a block comment across two lines.
const std::string kSeed =
    "ASAP2_VERSION 1 61\n"
    "/begin PROJECT P \"demo \\\"project\\\"\"\n"
    " /begin HEADER \"h\" VERSION \"1\" PROJECT_NO X /end HEADER\n"
    " /begin MODULE M \"\"\n"
    "  /begin A2ML block \"IF_DATA\" struct { uint; }; /end A2ML\n"
    "  /begin MOD_PAR \"c\" ADDR_EPK 0x10 SYSTEM_CONSTANT \"a\" \"1\"\n"
    "   /begin MEMORY_SEGMENT S \"\" DATA RAM INTERN 0 16 -1 -1 -1 -1 -1\n"
    "    /begin IF_DATA XCP /begin SEGMENT 0 1 0 0 0 /begin CHECKSUM XCP_ADD_11 /end CHECKSUM\n"
    "     /begin PAGE 0 ECU_ACCESS_DONT_CARE XCP_READ_ACCESS_DONT_CARE XCP_WRITE_ACCESS_DONT_CARE /end PAGE\n"
    "    /end SEGMENT /end IF_DATA\n"
    "   /end MEMORY_SEGMENT\n"
    "   /begin CALIBRATION_METHOD M 1 /begin CALIBRATION_HANDLE 1 CALIBRATION_HANDLE_TEXT t /end CALIBRATION_HANDLE /end CALIBRATION_METHOD\n"
    "  /end MOD_PAR\n"
    "  /begin MOD_COMMON \"\" BYTE_ORDER MSB_LAST ALIGNMENT_BYTE 1 /end MOD_COMMON\n"
    "  /begin COMPU_METHOD CM \"\" RAT_FUNC \"%6.2\" \"u\" COEFFS 0 1 0 0 0 1 /begin FORMULA \"X1\" /end FORMULA /end COMPU_METHOD\n"
    "  /begin COMPU_METHOD CF \"C:\\tmp\\\" IDENTICAL \"%6.2\" \"Pipe 2\\\" \" /end COMPU_METHOD // 3\" pipe\n"
    "  /begin COMPU_TAB T \"\" TAB_INTP 2 1 2 3 4 DEFAULT_VALUE_NUMERIC 1 /end COMPU_TAB\n"
    "  /begin COMPU_VTAB V \"\" TAB_VERB 1 0 \"z\" /end COMPU_VTAB\n"
    "  /begin COMPU_VTAB_RANGE R \"\" 1 0 1 \"r\" /end COMPU_VTAB_RANGE\n"
    "  /begin RECORD_LAYOUT RL FNC_VALUES 1 UBYTE ROW_DIR DIRECT AXIS_PTS_X 2 UBYTE INDEX_INCR DIRECT /end RECORD_LAYOUT\n"
    "  /begin CHARACTERISTIC C \"\" CURVE 0x10 RL 0 CM 0 1 MATRIX_DIM 2 3 // comment\n"
    "   /begin AXIS_DESCR STD_AXIS In CM 2 0 1 FIX_AXIS_PAR 0 1 2 /begin FIX_AXIS_PAR_LIST 1 2 /end FIX_AXIS_PAR_LIST /end AXIS_DESCR\n"
    "   /begin ANNOTATION ANNOTATION_LABEL l /begin ANNOTATION_TEXT \"t\" /end ANNOTATION_TEXT /end ANNOTATION\n"
    "  /end CHARACTERISTIC\n"
    "  /begin MEASUREMENT Me \"\" UWORD CM 1 0 0 1 ECU_ADDRESS 0x20 /* block\n comment */\n"
    "   /begin BIT_OPERATION LEFT_SHIFT 1 /end BIT_OPERATION /begin IF_DATA X /begin B /begin C 1 /end C /end B /end IF_DATA\n"
    "  /end MEASUREMENT\n"
    "  /begin AXIS_PTS A \"\" 0 In RL 0 CM 4 0 1 /end AXIS_PTS\n"
    "  /begin GROUP G \"\" ROOT /begin REF_MEASUREMENT Me /end REF_MEASUREMENT /end GROUP\n"
    " /end MODULE\n"
    "/end PROJECT\n";

// The "\0" entry has length zero once it is viewed as a C string; Mutate turns it back into one
// zero byte.
const char* const kPieces[] = {"/begin ", "/end ", "\"", "\\", "\\\" ", "/*", "*/", "//", "\n", " ", "\0",
                               "0x", "-", "IF_DATA", "MODULE", "A2ML", "/include ", "4294967295", "PROJECT"};

std::string Mutate(const std::string& in, std::mt19937& rng) {
    std::string s = in;
    // One to eight edits, each applied to the result of the one before. Plain remainders of the
    // generator's output are used instead of standard distributions, whose results may differ
    // between library implementations. Adding or reordering a draw changes the inputs that follow.
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        // Ranges over 0 to size inclusive. The end position is valid for insert, erase, substr and
        // resize, but not for indexing, hence the check in the byte flip.
        const std::size_t at = rng() % (s.size() + 1);
        switch (rng() % 5) {
        case 0:  // flip a byte
            if (at < s.size()) s[at] = static_cast<char>(rng() & 0xFF);
            break;
        case 1: {  // insert a piece of A2L syntax
            std::string_view piece = kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
            if (piece.empty()) piece = std::string_view("\0", 1);
            s.insert(at, piece);
            break;
        }
        case 2:  // delete a range
            // Removes 0 to 63 bytes; erase itself clips a length that runs past the end.
            s.erase(at, rng() % 64);
            break;
        case 3: {  // duplicate a range
            // The length is 0 to 255, clipped to what is left: with 1000 bytes, position 990 and a
            // draw of 200, ten bytes are copied.
            const std::size_t len = std::min<std::size_t>(rng() % 256, s.size() - std::min(at, s.size()));
            s.insert(at, s.substr(std::min(at, s.size()), len));
            break;
        }
        default:  // cut the text
            // The position never exceeds the size, so this only shortens. Position 0 empties the
            // text, which also ends the edit loop.
            s.resize(at);
            break;
        }
    }
    return s;
}

// The only codes a parse of in-memory text may give here; another value fails the mutation run.
bool IsParseResult(A2lResultCode rc) {
    return rc == A2lResultCode::OK || rc == A2lResultCode::A2L_SYNTAX || rc == A2lResultCode::GENERATE_BLOCK;
}

}  // namespace

// A reader that recursed once per level without a bound would exhaust the stack here instead of
// returning a code. The second text closes each block, so missing ends alone do not explain the
// error.
TEST(A2lHostileInput, DeepNestingIsASyntaxError) {
    QuietLog quiet;
    const std::string open = Repeat("/begin B ", 100000);
    EXPECT_EQ(ParseExact(open), A2lResultCode::A2L_SYNTAX);
    EXPECT_EQ(ParseExact(open + Repeat("/end B ", 100000)), A2lResultCode::A2L_SYNTAX);
    // kSeed shows that nested unknown blocks inside IF_DATA are accepted, so here it is the depth
    // of 100000 that makes the text an error.
    const std::string ifData = "/begin PROJECT P \"\" /begin MODULE M \"\" /begin IF_DATA X " +
                               Repeat("/begin N ", 100000) + Repeat("/end N ", 100000) +
                               "/end IF_DATA /end MODULE /end PROJECT";
    EXPECT_EQ(ParseExact(ifData), A2lResultCode::A2L_SYNTAX);
}

// The outcome depends on where the text breaks off. Inside an open block it is A2L_SYNTAX, after
// the project has been closed the loose tail does no harm and the result is OK, and text without a
// /begin gives GENERATE_BLOCK.
TEST(A2lHostileInput, UnterminatedTextEndsTheParse) {
    QuietLog quiet;
    struct Case {
        std::string text;
        A2lResultCode result;
    };
    const Case cases[] = {
        {"/begin PROJECT P \"open string", A2lResultCode::A2L_SYNTAX},
        {"/begin PROJECT P \"\" /end PROJECT \"open string\n\n", A2lResultCode::OK},
        {"/begin PROJECT P \"\" /* open comment /end PROJECT", A2lResultCode::A2L_SYNTAX},
        {"/begin PROJECT P \"\" /end PROJECT /* open comment", A2lResultCode::OK},
        {"/begin PROJECT P \"\\", A2lResultCode::A2L_SYNTAX},
        {"/begin PROJECT P \"a\\\"", A2lResultCode::A2L_SYNTAX},
        {"/begin A2ML \"/end A2ML", A2lResultCode::A2L_SYNTAX},
        {"/begin PROJECT P \"\" /end", A2lResultCode::A2L_SYNTAX},
        {"/*", A2lResultCode::GENERATE_BLOCK},
        {"\"", A2lResultCode::GENERATE_BLOCK},
        {"/", A2lResultCode::GENERATE_BLOCK},
        {"/include", A2lResultCode::GENERATE_BLOCK},
        {"/begin PROJECT P \"\" /include", A2lResultCode::A2L_SYNTAX},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseExact(c.text), c.result) << c.text;
}

// Each table declares about four billion rows, the last one through -1, but carries a single row.
// Reserving memory from the declared count would fail, so reading has to be driven by the tokens
// present.
TEST(A2lHostileInput, HugeDeclaredCountsStopAtTheData) {
    QuietLog quiet;
    const std::string text = "/begin PROJECT P \"\" /begin MODULE M \"\"\n"
                             "/begin COMPU_VTAB V \"\" TAB_VERB 4294967295 0 \"a\" /end COMPU_VTAB\n"
                             "/begin COMPU_TAB T \"\" TAB_INTP 0xFFFFFFFF 1 2 /end COMPU_TAB\n"
                             "/begin COMPU_VTAB_RANGE R \"\" -1 0 1 \"a\" /end COMPU_VTAB_RANGE\n"
                             "/end MODULE /end PROJECT";
    EXPECT_EQ(ParseExact(text), A2lResultCode::OK);
}

TEST(A2lHostileInput, BoundedMutationRun) {
    QuietLog quiet;
    // Without a valid start, falling back to kSeed would feed broken text to each later round.
    ASSERT_EQ(ParseExact(kSeed), A2lResultCode::OK);
    std::mt19937 rng(20240611u);  // fixed: every run sees the same inputs
    std::string current = kSeed;
    // Ten thousand inputs in CI; a search by hand asks for more.
    const int inputs = testkit::EnvCount("LS_A2L_MUTATIONS", 10000);
    for (int i = 0; i < inputs; ++i) {
        const std::string input = Mutate(current, rng);
        const A2lResultCode rc = ParseExact(input);
        // Stops at the first bad code; with the fixed seed, the iteration number is enough to
        // reach the same input again.
        ASSERT_TRUE(IsParseResult(rc)) << "iteration " << i;
        // Walk on from inputs that still parse, so mutations pile up on valid structure.
        current = rc == A2lResultCode::OK && input.size() < 64 * 1024 ? input : kSeed;
    }
}
