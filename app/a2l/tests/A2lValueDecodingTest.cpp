// Raw values from memory bytes (byte orders, data types, masks, bit operations) and their
// physical values through every conversion type, with formulas and system constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "A2lDatabaseTestSupport.h"

using a2ldbtest::Load;
using a2ldbtest::Measurement;
using Bytes = std::vector<std::uint8_t>;
using R = A2lResultCode;

namespace {

// Plain ints, because the reader takes order and type as ints and the table also passes 0, which
// stands for no byte order.
constexpr int LE = SerializeA2l::BO_LITTLE_ENDIAN, BE = SerializeA2l::BO_BIG_ENDIAN, ML = SerializeA2l::BO_MSB_LAST,
              MF = SerializeA2l::BO_MSB_FIRST, MFWL = SerializeA2l::BO_MSB_FIRST_MSW_LAST,
              MLWF = SerializeA2l::BO_MSB_LAST_MSW_FIRST;

}  // namespace

TEST(A2lValueDecoding, ByteOrdersAndDataTypes) {
    using namespace SerializeA2l;
    // The mixed orders arrange 16-bit words separately from the bytes within them. MFWL reads 11
    // 22 33 44 as the words 0x1122 and 0x3344 and takes the last as the high one: 0x33441122. MLWF
    // reads 22 11 44 33 as the same two words with the first one high: 0x11223344. The 64-bit row
    // extends this to four words. Its value needs more than the 53 bits of a double, so the
    // expected number goes through a cast and is rounded too.
    const struct {
        Bytes bytes;
        int order;
        int type;
        double value;
    } cases[] = {
        // LITTLE_ENDIAN reads like MSB_FIRST and BIG_ENDIAN like MSB_LAST, as the files
        // written for this reader use the two old keywords.
        {{0x12, 0x34}, MF, DT_UWORD, 0x1234},
        {{0x12, 0x34}, LE, DT_UWORD, 0x1234},
        {{0x12, 0x34}, ML, DT_UWORD, 0x3412},
        {{0x12, 0x34}, BE, DT_UWORD, 0x3412},
        {{0x11, 0x22, 0x33, 0x44}, LE, DT_ULONG, 0x11223344},
        {{0x11, 0x22, 0x33, 0x44}, BE, DT_ULONG, 0x44332211},
        {{0x12, 0x34}, 0, DT_UWORD, 0},  // no byte order: the value 0
        {{0x11, 0x22, 0x33, 0x44}, MFWL, DT_ULONG, 0x33441122},
        {{0x22, 0x11, 0x44, 0x33}, MLWF, DT_ULONG, 0x11223344},
        {{0x12, 0x34}, MFWL, DT_UWORD, 0x1234},  // one word: nothing to swap
        {{1, 2, 3, 4, 5, 6, 7, 8}, MFWL, DT_A_UINT64, static_cast<double>(0x0708050603040102ull)},
        {{0xFF}, ML, DT_SBYTE, -1},
        {{0xFF}, ML, DT_UBYTE, 255},
        {{0xFE, 0xFF}, ML, DT_SWORD, -2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, ML, DT_SLONG, 0x7FFFFFFF},
        {{0x00, 0x00, 0x00, 0x80}, ML, DT_SLONG, -2147483648.0},
        {{0x00, 0x00, 0x00, 0x80}, ML, DT_ULONG, 2147483648.0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ML, DT_A_INT64, -1},
        {{0x00, 0x00, 0x80, 0x3F}, ML, DT_FLOAT32, 1.0},
        {{0x3F, 0x80, 0x00, 0x00}, MF, DT_FLOAT32, 1.0},
        {{0xBF, 0xF8, 0, 0, 0, 0, 0, 0}, LE, DT_FLOAT64, -1.5},
        {{0, 0, 0, 0, 0, 0, 0xF8, 0xBF}, BE, DT_FLOAT64, -1.5},
        {{0x12, 0x34, 0x56}, MF, DT_UWORD, 0x1234},  // longer buffers read only the type's bytes
        {{0x12}, MF, DT_UWORD, 0},                   // too short
        {{0x12}, MF, DT_STRING, 0},                  // no size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " type " << c.type);
        a2ltest::LogCapture capture;
        // The function is static and works on bare bytes, so no database is loaded. A failed read
        // returns 0, the same as a genuine zero; only the log tells them apart.
        EXPECT_EQ(A2lDatabase::getInternalValue(c.order, c.type, c.bytes.data(), c.bytes.size()), c.value);
    }
    // Declared after the loop for a reason: the destructor of each row's capture clears the debug
    // sink, so a capture opened before the loop would be cut off after the first row.
    a2ltest::LogCapture capture;
    const Bytes one{1};
    // A ULONG needs four bytes and gets one, which must produce exactly one line naming both
    // sizes.
    A2lDatabase::getInternalValue(MF, DT_ULONG, one.data(), one.size());
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"Actual data size 4, buffer size 1"}));
}

TEST(A2lValueDecoding, MasksAndBitOperations) {
    // Marks the operation as present even if neither shift is. That makes op(false, 0, false, 0,
    // false) the counterpart of an empty BIT_OPERATION block, which is not the same as having no
    // operation.
    auto op = [](bool left, std::uint32_t l, bool right, std::uint32_t r, bool sign) {
        A2lBitOperation b;
        b.valid = true;
        b.leftShitValid = left;
        b.leftShit = l;
        b.rightShitValid = right;
        b.rightShit = r;
        b.signExtend = sign;
        return b;
    };
    // Default-constructed and left that way: the case in which a signal has no BIT_OPERATION.
    const A2lBitOperation none;
    // Without an operation the mask also shifts: 0x1234 & 0x0F00 is 0x0200, and the lowest mask
    // bit is bit 8, giving 2. An operation, even an empty one, turns this shift off and leaves
    // 0x200. Shifting a 64-bit value by 64 or more is undefined in C++, so such counts must be
    // caught and give 0. For sign extension, bit 63 of the value before masking decides whether it
    // is negative; ~0 is the bit pattern of -1, and a field that is zero after masking stays 0.
    const struct {
        std::uint64_t value;
        bool isSigned;
        bool maskValid;
        std::uint64_t mask;
        A2lBitOperation bits;
        std::uint64_t expected;
    } cases[] = {
        {0x1234, false, true, 0x0F00, none, 2},                           // masked, shifted by the mask
        {0x1234, false, true, 0x0F00, op(false, 0, false, 0, false), 0x200},  // masked only
        {0x1234, false, true, 0, none, 0},                                // zero mask
        {0x1234, false, false, 0, none, 0x1234},
        {0x1234, false, false, 0, op(true, 4, false, 0, false), 0x12340},
        {0x1234, false, false, 0, op(false, 0, true, 8, false), 0x12},
        {0x1234, false, false, 0, op(true, 64, false, 0, false), 0},      // counts of 64 or more
        {0x1234, false, false, 0, op(false, 0, true, 200, false), 0},
        {0x8000000000000F00ull, true, true, 0x0F00, op(false, 0, true, 8, true), ~std::uint64_t{0}},
        {0x8000000000000100ull, true, true, 0x0F00, op(false, 0, true, 8, true), ~std::uint64_t{0}},
        {0x8000000000000F00ull, false, true, 0x0F00, op(false, 0, true, 8, true), 0xF},  // unsigned
        {0x0000000000000F00ull, true, true, 0x0F00, op(false, 0, true, 8, true), 0xF},   // not negative
        {0x8000000000000000ull, true, true, 0x0F00, op(false, 0, true, 8, true), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << " mask " << c.mask);
        // A fresh input for each row, with the mask and its valid flag set separately, because a
        // mask of 0 that is valid gives 0 while an absent mask leaves the value whole.
        A2lBitMaskInput in;
        in.bitMaskValid = c.maskValid;
        in.bitMask = c.mask;
        in.bitOperation = c.bits;
        EXPECT_EQ(A2lDatabase::applyBitOperation(c.value, c.isSigned, in), c.expected);
    }
}

// Runs the whole path from bytes to physical value: type and byte order of the signal, then mask
// and shift, then conversion. The bytes 12 34 read as 0x1234 in the module's order, and Little
// turns them round to 0x3412 with its own. Masked gives 2, and Shifted 0x200 because of its empty
// BIT_OPERATION. Lin is a UBYTE, so it takes only 0x12 and doubles it to 0x24.
TEST(A2lValueDecoding, SignalValuesUseTheirMaskAndByteOrder) {
    A2lDatabase db;
    // The conversion Twice stands after the measurement that names it, so the reference has to be
    // resolved by name whatever the order in the text.
    Load(db, "/begin MOD_COMMON \"\" BYTE_ORDER MSB_FIRST /end MOD_COMMON\n" +
                 Measurement("Masked", "UWORD", "BIT_MASK 0x0F00") +
                 Measurement("Shifted", "UWORD", "BIT_MASK 0x0F00 /begin BIT_OPERATION /end BIT_OPERATION") +
                 Measurement("Little", "UWORD", "BYTE_ORDER MSB_LAST") +
                 Measurement("Lin", "UBYTE", "", "Twice") +
                 "/begin COMPU_METHOD Twice \"\" LINEAR \"%4.1\" \"\" COEFFS_LINEAR 2 0 /end COMPU_METHOD\n");
    const Bytes bytes{0x12, 0x34};
    const struct {
        const char* name;
        double value;
    } cases[] = {{"Masked", 2}, {"Shifted", 0x200}, {"Little", 0x3412}, {"Lin", 0x24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -1, so a value that was never written is noticed.
        double v = -1;
        EXPECT_EQ(db.calcSignalPhysicsValue(db.findSignal(c.name), bytes.data(), bytes.size(), v), R::OK);
        EXPECT_EQ(v, c.value);
    }
}

namespace {

// One module text for both conversion tests. Tab lists its entries in descending order (10 to 100,
// then 0 to 0), so a lookup must not rely on ascending input. It is declared TAB_NOINTP but also
// serves Interp, which means that the method's type, not the table's, decides about interpolation.
// LoopA and LoopB refer to each other and Self to itself, so resolving constants has to notice a
// cycle.
const std::string kConversions =
    "/begin MOD_PAR \"\" SYSTEM_CONSTANT \"OFFS\" \"3\" SYSTEM_CONSTANT \"Twice\" \"OFFS*2\"\n"
    "  SYSTEM_CONSTANT \"LoopA\" \"LoopB+1\" SYSTEM_CONSTANT \"LoopB\" \"LoopA+1\" SYSTEM_CONSTANT \"Self\" \"Self\"\n"
    "/end MOD_PAR\n"
    "/begin COMPU_METHOD Ident \"\" IDENTICAL \"%4.1\" \"\" /end COMPU_METHOD\n"
    "/begin COMPU_METHOD Lin \"\" LINEAR \"%4.1\" \"\" COEFFS_LINEAR 2 5 /end COMPU_METHOD\n"
    "/begin COMPU_METHOD LinNone \"\" LINEAR \"%4.1\" \"\" /end COMPU_METHOD\n"
    "/begin COMPU_METHOD Rat \"\" RAT_FUNC \"%4.1\" \"\" COEFFS 0 2 0 0 0 1 /end COMPU_METHOD\n"
    "/begin COMPU_METHOD RatA \"\" RAT_FUNC \"%4.1\" \"\" COEFFS 1 2 0 0 0 1 /end COMPU_METHOD\n"
    "/begin COMPU_METHOD RatZero \"\" RAT_FUNC \"%4.1\" \"\" COEFFS 0 0 0 0 0 1 /end COMPU_METHOD\n"
    "/begin COMPU_METHOD RatNone \"\" RAT_FUNC \"%4.1\" \"\" /end COMPU_METHOD\n"
    "/begin COMPU_METHOD Nearest \"\" TAB_NOINTP \"%4.1\" \"\" COMPU_TAB_REF Tab /end COMPU_METHOD\n"
    "/begin COMPU_METHOD Interp \"\" TAB_INTP \"%4.1\" \"\" COMPU_TAB_REF Tab /end COMPU_METHOD\n"
    "/begin COMPU_METHOD NoTab \"\" TAB_INTP \"%4.1\" \"\" COMPU_TAB_REF Missing /end COMPU_METHOD\n"
    "/begin COMPU_METHOD Verb \"\" TAB_VERB \"%4.1\" \"\" COMPU_TAB_REF VT /end COMPU_METHOD\n"
    "/begin COMPU_TAB Tab \"\" TAB_NOINTP 2 10 100 0 0 /end COMPU_TAB\n"
    "/begin COMPU_METHOD Form \"\" FORM \"%4.1\" \"\" /begin FORMULA \"X*2+sysc(OFFS)\" /end FORMULA /end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormSq \"\" FORM \"%4.1\" \"\" /begin FORMULA \"2^X1\" /end FORMULA /end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormTiny \"\" FORM \"%4.1\" \"\" /begin FORMULA \"X*1000000000\" /end FORMULA /end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormSquare \"\" FORM \"%4.1\" \"\" /begin FORMULA \"X^2\" /end FORMULA /end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormNested \"\" FORM \"%4.1\" \"\" /begin FORMULA \"sysc ( Twice )-X\" /end FORMULA "
    "/end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormMissing \"\" FORM \"%4.1\" \"\" /begin FORMULA \"X+sysc(NONE)\" /end FORMULA "
    "/end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormLoop \"\" FORM \"%4.1\" \"\" /begin FORMULA \"sysc(LoopA)\" /end FORMULA "
    "/end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormSelf \"\" FORM \"%4.1\" \"\" /begin FORMULA \"sysc(Self)\" /end FORMULA "
    "/end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormBad \"\" FORM \"%4.1\" \"\" /begin FORMULA \"X+\" /end FORMULA /end COMPU_METHOD\n"
    "/begin COMPU_METHOD FormNone \"\" FORM \"%4.1\" \"\" /end COMPU_METHOD\n";

}  // namespace

TEST(A2lValueDecoding, ConversionTypes) {
    A2lDatabase db;
    Load(db, kConversions);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // RAT_FUNC coefficients map physical to raw, so the reader must invert them: for Rat, raw = 2
    // * phys, and 10 gives 5. This is done only without the square terms, which is why RatA with a
    // = 1 fails. Interp gives 4 / 10 * 100 = 40 between its entries and holds the end value
    // outside them. Verb returns the raw number although its table VT is not defined here. Form
    // computes 4 * 2 + 3 = 11, and FormNested resolves Twice to 3 * 2 before subtracting 1.
    const struct {
        const char* method;
        double raw;
        R rc;
        double value;
    } cases[] = {
        {"NO_COMPU_METHOD", 7, R::OK, 7},
        {"Ident", 7, R::OK, 7},
        {"Verb", 7, R::OK, 7},
        {"Lin", 10, R::OK, 25},
        {"LinNone", 10, R::CONVERSION_ERR, 0},
        {"Rat", 10, R::OK, 5},
        {"RatA", 10, R::CONVERSION_ERR, 0},
        {"RatZero", 10, R::CONVERSION_ERR, 0},  // denominator 0
        {"RatNone", 10, R::CONVERSION_ERR, 0},
        {"Nearest", 4, R::OK, 0},
        {"Nearest", 6, R::OK, 100},
        {"Nearest", 5, R::OK, 0},  // a tie goes to the lower entry
        {"Nearest", -3, R::OK, 0},
        {"Nearest", 30, R::OK, 100},
        {"Nearest", nan, R::CONVERSION_ERR, 0},
        // TAB_INTP interpolates between its entries, as its tables are written for, where the
        // nearest entry (0 for 4, 100 for 6) would step halfway.
        {"Interp", 4, R::OK, 40},
        {"Interp", 5, R::OK, 50},
        {"Interp", 12, R::OK, 100},
        {"NoTab", 4, R::CONVERSION_ERR, 0},
        {"Form", 4, R::OK, 11},
        {"Form", -3.5, R::OK, -4},     // a negative raw value in parentheses
        {"FormSq", -1, R::OK, 0.5},     // 2^(-1)
        {"FormTiny", 1e-9, R::OK, 0},   // the raw value goes in with six decimals
        {"FormTiny", 4e-6, R::OK, 4000},
        // The raw value goes in brackets also before an operator: -3 squared is 9, where
        // the value put in bare would read 0-3^2, -9.
        {"FormSquare", -3, R::OK, 9},
        {"FormNested", 1, R::OK, 5},    // a constant that uses another
        {"FormMissing", 4, R::CONVERSION_ERR, 0},
        {"FormLoop", 4, R::CONVERSION_ERR, 0},
        {"FormSelf", 4, R::CONVERSION_ERR, 0},
        {"FormBad", 4, R::CONVERSION_ERR, 0},
        {"FormNone", 4, R::CONVERSION_ERR, 0},
        {"Unknown", 4, R::CONVERSION_ERR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.raw);
        // Catches the error lines of the rows that are meant to fail; their wording is checked in
        // ConversionLogLines.
        a2ltest::LogCapture capture;
        double v = 0;
        EXPECT_EQ(db.getPhyValueByCompuMethod(c.raw, c.method, "M", v), c.rc);
        if (c.rc == R::OK) {
            // The tolerance is for formulas evaluated in floating point. It is still far too small
            // to hide a wrong case: FormTiny with the full 1e-9 would give 1, not 0.
            EXPECT_NEAR(v, c.value, 1e-9);
        }
    }
}

TEST(A2lValueDecoding, ConversionLogLines) {
    A2lDatabase db;
    Load(db, kConversions);
    // The texts show the order of the steps. FormMissing reports the formula with X still in it,
    // so system constants are replaced before the raw value goes in. FormBad reports
    // "(4.000000)+", the text after that replacement, as it reaches the evaluator.
    const struct {
        const char* method;
        std::vector<std::string> lines;
    } cases[] = {
        {"Unknown", {"Unknown conversion not found!"}},
        {"RatA", {"RatA, RAT_FUNC convert, but a=1.000 d=0.000, can not calculate!"}},
        {"NoTab", {"NoTab, can not found CompuTab Missing!"}},
        {"FormNone", {"FormNone, FORMULA not valid!"}},
        {"FormMissing", {"X+sysc(NONE), can not found NONE in SYSTEM_CONSTANT!"}},
        {"FormBad", {"Evaluate \"(4.000000)+\" error, More operators or functions, or fewer numbers than expected!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        a2ltest::LogCapture capture;
        double v = 0;
        // The result code is ignored here, since ConversionTypes checks it. The raw value 4 must
        // stay as it is, because it appears in the FormBad line.
        db.getPhyValueByCompuMethod(4, c.method, "M", v);
        // Compares the complete list, so a second line for the same failure is an error as well.
        EXPECT_EQ(capture.messages(), c.lines);
    }
}

TEST(A2lValueDecoding, SystemConstantCalls) {
    // A is defined twice around B to show that constants are looked up when they are used: B is
    // expanded with the later A, 5, although only the first A precedes it.
    const std::vector<A2lSystemConstant> constants{{"A", "1"}, {"B", "A*2"}, {"A", "5"}};
    // Each replaced constant is put in brackets, nested ones too, so that B becomes ((5)*2) and
    // binds as one operand in the product. The word sysc without a complete call is an error, not
    // an ordinary name.
    const struct {
        const char* text;
        bool ok;
        const char* result;
    } cases[] = {
        {"sysc(A)+1", true, "(5)+1"},  // a later equal name replaces the value
        {"sysc( A )*sysc(B)", true, "(5)*((5)*2)"},
        {"no constants", true, "no constants"},
        {"sysc x", false, ""},
        {"sysc", false, ""},
        {"sysc()", false, ""},
        {"sysc(A", false, ""},
        {"sysc(C)", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        a2ltest::LogCapture capture;
        // The text is replaced in place, so each row works on its own copy.
        std::string text = c.text;
        EXPECT_EQ(A2lDatabase::replaceFormulaBySystemConstant(constants, text), c.ok);
        // After a failure the text is not checked, and callers should not count on what it holds.
        if (c.ok) {
            EXPECT_EQ(text, c.result);
        }
    }
}

TEST(A2lValueDecoding, VariableSubstitution) {
    // X is the beginning of X1, so replacing by plain text search would damage X1; names have to
    // be matched whole.
    const std::map<std::string, std::string> vars{{"X", "-3.5"}, {"X1", "2"}};
    // XX stays as it is because it is a different name, and an unknown name is not an error at
    // this stage. Spaces are dropped from the result. The brackets of sin(X) remain around those
    // of the value, hence the double pair.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        // In brackets wherever the name stands: a bare negative value before an operator
        // would take that operator's operand into its sign.
        {"X*2", "(-3.5)*2"},
        {"2*X", "2*(-3.5)"},
        {" X1 +sin(X)", "(2)+sin((-3.5))"},
        {"XX+X", "XX+(-3.5)"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_TRUE(A2lDatabase::substituteVariables(vars, text));
        EXPECT_EQ(text, c.result);
    }
    std::string cyclic = "a+1";
    // a becomes b, b becomes a*2, and a turns up again. The function must stop and return false,
    // since replacing would never end.
    EXPECT_FALSE(A2lDatabase::substituteVariables({{"a", "b"}, {"b", "a*2"}}, cyclic));
    // Numbers go into formulas with six fixed decimals and without an exponent, even large ones.
    // Anything below half a millionth is therefore lost, which is why FormTiny yields 0 for 1e-9.
    EXPECT_EQ(A2lDatabase::formulaNumber(-3.5), "-3.500000");
    EXPECT_EQ(A2lDatabase::formulaNumber(1e-9), "0.000000");
    EXPECT_EQ(A2lDatabase::formulaNumber(0.1), "0.100000");
    EXPECT_EQ(A2lDatabase::formulaNumber(4294967295.0), "4294967295.000000");
}
