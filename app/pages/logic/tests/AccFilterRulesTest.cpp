/*
 * Tests how acceptance code and mask pairs are classified, described and edited in the filter
 * calculator. In the words used here bit 31 is REM, bit 30 EXT, a standard ID starts at bit 19 and
 * an extended one at bit 1; a set mask bit means the code bit is compared, a clear one that it is
 * free. Most calculator tests build a state from a pair, drive the calculator as the dialog's
 * controls would, and then check the state, the shown texts and the pair that Accept returns.
 * Expected numbers such as 465 are string ids of refusals, with 0 for success.
 */
#include "app/pages/logic/AccFilterRules.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint32_t kRem = 1u << 31;
constexpr std::uint32_t kExt = 1u << 30;

// Index of the cell of a word bit in the calculator's report.
size_t CellOf(const CAccFilterCalc& calc, int bit) {
    // Cells are looked up by their word bit, so the tests do not depend on where the report places
    // them.
    const auto& cells = calc.Cells();
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].bit == bit) return i;
    // FAIL would not compile in a function that returns a value; ADD_FAILURE records the failure
    // and lets it go on.
    ADD_FAILURE() << "no cell for bit " << bit;
    return cells.size();
}

TEST(AccFilterRulesTest, KindsAndDescriptions) {
    struct Case {
        std::uint32_t code, mask;
        int kind;
        const wchar_t* text;  // built-in texts
    };
    // 0x7FF80000 compares EXT and all 11 standard ID bits, which makes an exact ID. 0x7FF00000
    // lets ID bit 0 go and turns the kind into the free standard one. With EXT itself not
    // compared, as in 0x3FFFFFFF, the frame type is open and the kind is custom. Mask 1 still
    // receives everything, since bit 0 belongs to no ID.
    const Case cases[] = {
        {0x12345678, 0, AccKindAll, L"接收所有"},
        {0x12345678, 1, AccKindAll, L"接收所有"},
        {0x123u << 19, 0x7FF80000, AccKindStdId, L"标准帧 ID:291(0x123)"},
        {kRem | 0x123u << 19, kRem | 0x7FF80000, AccKindStdId, L"标准帧 ID:291(0x123)"},
        {kExt | 0x123u << 1, 0x7FFFFFFE, AccKindExtId, L"扩展帧 ID:291(0x123)"},
        {kExt | 0x123u << 1, 0x7FFFFFFC, AccKindExtFree, L"扩展帧 ID REM自由设定"},  // ID bit 0 free
        {0x123u << 19, 0x7FF00000, AccKindStdFree, L"标准帧 ID REM自由设定"},
        {kExt, 0x3FFFFFFF, AccKindCustom, L"自定义"},
        {0, 0x80000000, AccKindCustom, L"自定义"},
        {kExt, 0x40000000, AccKindExtFree, nullptr},
        {0, 0x40000000, AccKindStdFree, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << "/" << c.mask);
        EXPECT_EQ(ClassifyAccCodeMask(c.code, c.mask), c.kind);
        // A null text marks rows that check the kind alone.
        if (c.text) {
            EXPECT_EQ(DescribeAccCodeMask(c.code, c.mask), c.text);
        }
    }
    // Stands after the loop because the table expects the Chinese texts. The ID is the largest of
    // 29 bits.
    EnglishScope english;
    EXPECT_EQ(DescribeAccCodeMask(kExt | 0x1FFFFFFFu << 1, 0x7FFFFFFE), L"Ext ID:536870911(0x1FFFFFFF)");
}

TEST(AccFilterRulesTest, StartStateFollowsTheKind) {
    struct Case {
        std::uint32_t code, mask;
        AccFilterCalcState want;
    };
    // An exact standard ID opens in mode 1, an exact extended one in mode 2, and a pair that
    // compares only EXT in mode 4. Mask 0 gives mode 0 but still keeps the ID 7 found in the code.
    // The last mask leaves out just EXT, so the state is custom, with -1 for the ID and 2 for both
    // frame types.
    const Case cases[] = {
        {0x123u << 19, 0x7FF80000, {1, 0, 0x123, 0, 0x123u << 19, 0x7FF80000}},
        {kExt | 0x55u << 1, 0x7FFFFFFE, {2, 0, 0x55, 1, kExt | 0x55u << 1, 0x7FFFFFFE}},
        {kExt | 0x55u << 1, kExt, {4, 0, 0x55, 1, kExt | 0x55u << 1, kExt}},
        {0x7u << 19, 0, {0, 0, 7, 0, 0x7u << 19, 0}},
        {0x123, 0xBFFFFFFF, {0, 1, -1, 2, 0x123, 0xBFFFFFFF}},
    };
    for (const Case& c : cases) {
        const AccFilterCalcState s = MakeAccFilterCalcState(c.code, c.mask);
        EXPECT_EQ(s.Mode, c.want.Mode);
        EXPECT_EQ(s.Custom, c.want.Custom);
        EXPECT_EQ(s.SpecId, c.want.SpecId);
        EXPECT_EQ(s.FrameType, c.want.FrameType);
        EXPECT_EQ(s.Code, c.want.Code);
        EXPECT_EQ(s.Mask, c.want.Mask);
    }
}

TEST(AccFilterRulesTest, CalculatorOpensOnAKindFivePairInCustomMode) {
    CAccFilterCalc calc(MakeAccFilterCalcState(0x123, 0xBFFFFFFF));
    EXPECT_EQ(calc.State().Custom, 1);
    EXPECT_EQ(calc.State().FrameType, 2);
    // The shown mode is not the stored one: the state built from this pair has Mode 0, yet the
    // custom view displays 4.
    EXPECT_EQ(calc.ShownMode(), 4);
    EXPECT_FALSE(calc.ModeListEnabled());
    EXPECT_TRUE(calc.FrameTypeEnabled());
    EXPECT_FALSE(calc.ReportEnabled());
    EXPECT_FALSE(calc.IdControlsShown());
    EXPECT_EQ(calc.CodeText(), L"00000123");
    EXPECT_EQ(calc.MaskText(), L"BFFFFFFF");
    EXPECT_FALSE(calc.ClickCell(CellOf(calc, 31)));  // the report is disabled
    // Custom settings give the edits read with the frame type at OK.
    calc.EditsChanged(L"00000123", L"FFFFFFFF");
    EXPECT_EQ(calc.Cells()[CellOf(calc, 30)].value, L"X");  // both frame types: EXT not compared
    const AccFilterCalcState& done = calc.Accept();
    EXPECT_EQ(done.Code, 0x123u);
    // The typed mask was FFFFFFFF; frame type 2 takes bit 30 out of it, which leaves BFFFFFFF.
    EXPECT_EQ(done.Mask, 0xBFFFFFFFu);
}

TEST(AccFilterRulesTest, CalculatorSubmitsAnIdentifier) {
    struct Case {
        int mode;
        const wchar_t* text;
        UINT error;
        std::uint32_t code, mask;
        const wchar_t* cleaned;
    };
    // The limits are tested on both sides: 7FF is the largest 11-bit ID and 800 is refused,
    // 1FFFFFFF is the largest 29-bit ID and 20000000 is refused. Underscores and blanks at the
    // ends are removed, but an underscore between digits counts as 0, so "1_2" becomes 102.
    const Case cases[] = {
        {1, L"7FF", 0, 0x3FF80000, 0x7FF80000, L"7FF"},
        {1, L"800", 465, 0, 0, L"800"},
        {1, L" _12_ ", 0, 0x12u << 19, 0x7FF80000, L"12"},
        {1, L"1_2", 0, 0x102u << 19, 0x7FF80000, L"102"},
        {1, L"", 465, 0, 0, L""},
        {2, L"1FFFFFFF", 0, kExt | 0x1FFFFFFFu << 1, 0x7FFFFFFE, L"1FFFFFFF"},
        {2, L"20000000", 466, 0, 0, L"20000000"},
        {2, L"FFFFFFFFFF", 466, 0, 0, L"FFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        // Copying wide characters one by one into a narrow string works because the case texts are
        // plain ASCII; it serves the trace only.
        SCOPED_TRACE(testing::Message() << c.mode << " " << std::string(c.text, c.text + wcslen(c.text)));
        CAccFilterCalc calc(MakeAccFilterCalcState(0, 0));
        calc.SelectMode(c.mode);
        // Taken after SelectMode, which may change the pair itself, so that the comparison below
        // shows the effect of Submit alone.
        const AccFilterCalcState before = calc.State();
        EXPECT_TRUE(calc.IdControlsShown());
        EXPECT_EQ(calc.Submit(c.text), c.error);
        EXPECT_EQ(calc.IdText(), c.cleaned);
        // A refused ID must leave code and mask as they were, although the cleaned text stays in
        // the field.
        if (c.error) {
            EXPECT_EQ(calc.State().Code, before.Code);
            EXPECT_EQ(calc.State().Mask, before.Mask);
            continue;
        }
        EXPECT_EQ(calc.State().Code, c.code);
        EXPECT_EQ(calc.State().Mask, c.mask);
        EXPECT_EQ(calc.CodeText(), AccWordText(c.code));
        EXPECT_EQ(calc.Accept().Mask, c.mask);
    }
}

TEST(AccFilterRulesTest, CalculatorModeChanges) {
    // Mode 0 receives everything.
    CAccFilterCalc all(MakeAccFilterCalcState(0x123u << 19, 0x7FF80000));
    // Starts from an exact ID, so the zeros below show that the old pair is really cleared and the
    // frame type opened to both.
    all.SelectMode(0);
    EXPECT_EQ(all.State().Code, 0u);
    EXPECT_EQ(all.State().Mask, 0u);
    EXPECT_EQ(all.State().FrameType, 2);
    EXPECT_EQ(ClassifyAccCodeMask(all.State().Code, all.State().Mask), AccKindAll);

    // From mode 4 to 3: REM and bits 29-19 stay, EXT compared as 0, bits 18-0 cleared.
    const std::uint32_t code = kRem | kExt | 0x2AAAAAAA;
    const std::uint32_t mask = kRem | kExt | 0x3FF7F0F0;  // ID bit 0 (word bit 19) free
    CAccFilterCalc calc(MakeAccFilterCalcState(code, mask));
    ASSERT_EQ(calc.State().Mode, 4);
    EXPECT_TRUE(calc.ReportEnabled());
    calc.SelectMode(3);
    EXPECT_EQ(calc.State().FrameType, 0);
    // Word bit 19 is set in the code but free in the mask, so it has to become 0 as well. The code
    // ends as 0xAAA00000 and the mask as 0xFFF00000.
    EXPECT_EQ(calc.State().Code, code & mask & 0xBFF80000u);  // EXT 0, free bits normalised
    EXPECT_EQ(calc.State().Mask, (mask & 0xFFF80000u) | kExt);
    EXPECT_EQ(calc.MaskText(), AccWordText(calc.State().Mask));
    EXPECT_EQ(calc.Cells()[CellOf(calc, 30)].value, L"0");

    // Mode 3: EXT is inert; an ID bit cycles back to "X" in three clicks.
    const AccFilterCalcState before = calc.State();
    // EXT is fixed by the mode, so the click is expected to return false and to leave the pair
    // alone.
    EXPECT_FALSE(calc.ClickCell(CellOf(calc, 30)));
    EXPECT_EQ(calc.State().Code, before.Code);
    EXPECT_EQ(calc.State().Mask, before.Mask);
    const size_t id0 = CellOf(calc, 19);
    const std::uint32_t bit19 = 1u << 19;
    // The bit is free after the mode change. Two clicks bring it to a compared 0, with the mask
    // bit set and the code bit clear; the third frees it again.
    calc.ClickCell(id0);
    calc.ClickCell(id0);
    EXPECT_EQ(calc.Cells()[id0].value, L"0");
    EXPECT_EQ(calc.State().Mask & bit19, bit19);
    EXPECT_EQ(calc.State().Code & bit19, 0u);
    EXPECT_TRUE(calc.ClickCell(id0));
    EXPECT_EQ(calc.Cells()[id0].value, L"X");
    EXPECT_EQ(calc.State().Mask & bit19, 0u);
    EXPECT_EQ(calc.MaskText(), AccWordText(calc.State().Mask));
}

TEST(AccFilterRulesTest, CustomBoxAndFrameTypes) {
    CAccFilterCalc calc(MakeAccFilterCalcState(0x123u << 19, 0x7FF80000));
    EXPECT_EQ(calc.IdText(), L"123");
    calc.SetCustom(true);
    // Ticking the custom box moves the exact ID of mode 1 to the free standard mode 3.
    EXPECT_EQ(calc.State().Mode, 3);  // standard frames
    EXPECT_EQ(calc.ShownMode(), 3);
    EXPECT_FALSE(calc.IdControlsShown());
    // The underscores read as zeros, so the typed code is 0 and any bit in the result must come
    // from the frame type.
    calc.EditsChanged(L"0000__00", L"FFFFFFFF");
    calc.SelectFrameType(1);
    EXPECT_EQ(calc.ShownMode(), 4);
    EXPECT_EQ(calc.Cells()[CellOf(calc, 1)].value, L"0");  // the extended layout shows the typed pair
    const AccFilterCalcState& done = calc.Accept();
    // Frame type 1 sets EXT in the code. The mask stays FFFFFFFF, since EXT is compared here,
    // unlike with frame type 2.
    EXPECT_EQ(done.Code, kExt);
    EXPECT_EQ(done.Mask, 0xFFFFFFFFu);
    EXPECT_EQ(done.FrameType, 1);

    // Leaving custom mode shows the kept pair again.
    CAccFilterCalc back(MakeAccFilterCalcState(0x123u << 19, 0x7FF80000));
    back.SetCustom(true);
    back.EditsChanged(L"11111111", L"22222222");
    back.SetCustom(false);
    // 0x123 shifted left by 19 is 0x09180000: the pair typed in custom mode is dropped, not taken
    // over.
    EXPECT_EQ(back.CodeText(), L"09180000");
    EXPECT_EQ(back.Accept().Mask, 0x7FF80000u);
}

TEST(AccFilterRulesTest, PageHelpers) {
    // Trailing underscores keep their digit places here and read as zeros, unlike in Submit, which
    // strips them from an ID.
    EXPECT_EQ(ReadMaskedHex(L"1234____"), 0x12340000u);
    EXPECT_EQ(ReadMaskedHex(L" 7FF80000 "), 0x7FF80000u);
    EXPECT_EQ(ReadMaskedHex(L""), 0u);
    // Seven entries leave room for an eighth; with eight present the add is refused with 365.
    EXPECT_EQ(CheckAccFilterAdd(7), 0u);
    EXPECT_EQ(CheckAccFilterAdd(8), 365u);
    EXPECT_EQ(AccFilterFullMessage(), L"最多只能设置8条过滤项，请删除部分条目后再试!");
}

}  // namespace
