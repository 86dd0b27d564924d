// The result cells' converters and the command-line reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bittimer/common/BaudConverter.h"
#include "bittimer/common/CommandLine.h"
#include "bittimer/common/FloatPercentConverter.h"

namespace {

// The text is copied into a std::string because `out`, which holds it, dies with the call. A
// failed conversion is recorded without ending the test, so the comparison still shows what came
// out.
std::string Convert(vm::IConverter& c, const base::Value& in) {
    base::Value out;
    EXPECT_TRUE(c.Convert(in, out));
    return out.Str();
}

}  // namespace

TEST(ValueConverterTest, CellTexts) {
    auto* baud = new BaudConverter;
    auto* pct = new FloatPercentConverter(2);
    struct Case {
        vm::IConverter* c;
        base::Value in;
        const char* expected;
    };
    // The number cases pin the rounding at two places (-0.0634 gives -0.06, 0.0000001 gives plain
    // 0.00) and that 1e20 is written out in full, without an exponent.
    const Case cases[] = {
        {baud, base::Value(500000), "500000 bps"},
        {baud, base::Value("123"), "123 bps"},
        {baud, base::Value("abc"), "0 bps"},
        {pct, base::Value(87.5), "87.50 %"},
        {pct, base::Value(-0.0634), "-0.06 %"},
        {pct, base::Value(0.0), "0.00 %"},
        {pct, base::Value(0.0000001), "0.00 %"},
        {pct, base::Value(12345.678), "12345.68 %"},
        {pct, base::Value(1e20), "100000000000000000000.00 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(*c.c, c.in), c.expected);

    // Nothing converts back: true and out untouched.
    base::Value out("kept");
    EXPECT_TRUE(baud->ConvertBack(base::Value("7 bps"), out));
    EXPECT_TRUE(pct->ConvertBack(base::Value("7 %"), out));
    EXPECT_STREQ(out.Str(), "kept");

    EXPECT_EQ(pct->precision, 2);
    // The conversions above must leave no reference behind. The cases hold bare pointers, so the
    // Unref calls come after the last use.
    EXPECT_EQ(baud->RefCount(), 1);
    baud->Unref();
    pct->Unref();
}

TEST(ValueConverterTest, TypeIdArgument) {
    struct Case {
        std::vector<std::string> args;
        int expected;
    };
    // 0x38d is 3 * 256 + 8 * 16 + 13 = 909, so both spellings must give the same id. A missing,
    // empty or non-numeric argument gives 0.
    const Case cases[] = {
        {{"bittimer", "909"}, 909},
        {{"bittimer", "0x38d"}, 909},
        {{"bittimer"}, 0},
        {{"bittimer", "abc"}, 0},
        {{"bittimer", ""}, 0},
        {{"bittimer", "909", "77"}, 909},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers lead into the strings of `c.args`, which outlive both checks below.
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        CommandLine::Instance().Set(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(CommandLine::Instance().GetTypeIdArg(), c.expected) << (c.args.size() > 1 ? c.args[1] : "-");
        EXPECT_EQ(CommandLine::Instance().args, c.args);
    }
}
