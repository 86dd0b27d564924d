/*
 * Pins the rules for data variables: their text form, the texts and colours shown for them, the
 * checks of the variable dialog, and the zoom and scroll state of a bit track. Text is parsed into
 * DataVariableField entries and formatted back; the dialog follows the same pattern, with
 * DataVarToFields filling the edit fields and DataVarFromFields checking them and building a
 * variable again. Refusals come back as an errorId, with 0 for accepted input. The track test
 * reuses one CTrackZoom and sets its view before each table row, because SetSlider and ScrollBy
 * both work from the current view.
 */
#include "app/pages/logic/DataVarRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(DataVarRulesTest, TextForm) {
    // The number after "|" is a length, not an end bit: 0|16 covers bits 0 to 15, so the second
    // variable starts at 16.
    const std::wstring two = L"$year(0|16@1-[1.000|0.000]),5(16|8@1-[1.000|0.000])";
    std::vector<DataVariableField> vars = ParseDataVarText(two);
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].Name, L"$year");
    EXPECT_EQ(vars[0].Length, 16);
    EXPECT_EQ(vars[1].Name, L"5");
    EXPECT_EQ(vars[1].StartBit, 16);
    EXPECT_EQ(vars[1].Length, 8);
    EXPECT_EQ(FormatDataVarText(vars), two);

    EXPECT_TRUE(ParseDataVarText(L"").empty());
    EXPECT_EQ(FormatDataVarText({}), L"");

    // Pieces without "[", without a "|" after it, or without brackets at all are dropped.
    struct Case {
        const wchar_t* text;
        size_t kept;
    };
    // The last text has four pieces; the empty one and "junk" are skipped and parsing goes on, so
    // the piece after them still counts.
    const Case cases[] = {
        {L"$day(0|8@1-1.000|0.000])", 0},
        {L"$day(0|8@1-[1.000])", 0},
        {L"$day 0 8", 0},
        {L"$day(0|8@1-[1.000|0.000]),,junk,7(8|8@1-[2.000|1.000])", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDataVarText(c.text).size(), c.kept) << c.text;

    // A text read and written again keeps its name and numbers; byte order and sign read
    // back as 1 and '-'.
    const std::wstring upper = L"$YEAR(0|16@0+[2.000|1.500])";
    vars = ParseDataVarText(upper);
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].Name, L"$YEAR");
    EXPECT_DOUBLE_EQ(vars[0].Factor, 2.0);
    EXPECT_DOUBLE_EQ(vars[0].Offset, 1.5);
    EXPECT_EQ(FormatDataVarText(vars), L"$YEAR(0|16@1-[2.000|1.500])");
    EXPECT_EQ(DataVarRowTexts(vars[0])[0], L"系统变量:$YEAR");
    DataVarEditFields f = DataVarToFields(vars[0]);
    EXPECT_TRUE(f.system);
    EXPECT_EQ(f.systemIndex, 0) << "$YEAR selects $year";
    // Confirmed in the variable dialog it takes the offered name, byte order 1 and '-'.
    const DataVarEditResult r = DataVarFromFields(f);
    EXPECT_EQ(FormatDataVariable(r.var), L"$year(0|16@1-[2.000|1.500])");
}

TEST(DataVarRulesTest, EditorTexts) {
    // Length is not set here, so the 8 in the expected row is the field's default.
    DataVariableField c;
    c.Name = L"5";
    c.StartBit = 16;
    c.Factor = 0.5;
    const std::array<std::wstring, 4> cells = {L"常量值:5", L"16", L"8", L"[0.500|0.000]"};
    EXPECT_EQ(DataVarRowTexts(c), cells);
    EXPECT_EQ(DataVarTooltip(c), L"常量值:5 起始位:16 长度(位):8");
    EXPECT_EQ(DataVarOutsideText(2), L"索引2数据的起始位或长度超出数据长度限制");

    std::vector<DataVariableDef> defs;
    GetDataVariables(defs);
    EXPECT_EQ(SystemVariableItemText(defs[0]), L"年 ($year-16Bit)");

    EXPECT_EQ(DataVarBlockColour(0), 0x8AA8E4u);
    EXPECT_EQ(DataVarBlockColour(15), 0xFFDB75u);
    EXPECT_EQ(DataVarBlockColour(63), 0xD8ABC0u);
}

TEST(DataVarRulesTest, NewVariableAndLimit) {
    std::vector<DataVariableField> vars;
    DataVariableField v = NewDataVariable(vars);
    EXPECT_EQ(v.StartBit, 0);
    EXPECT_EQ(v.Length, 8);
    EXPECT_TRUE(v.Name.empty());
    EXPECT_EQ(DataVarToFields(v).constantText, L"0");
    v.StartBit = 20;
    v.Length = 12;
    vars.push_back(v);
    // A new variable starts right behind the last one: 20 + 12 = 32.
    EXPECT_EQ(NewDataVariable(vars).StartBit, 32);

    EXPECT_EQ(FirstDataVarOutside(vars), -1);
    DataVariableField dragged;
    dragged.StartBit = 60;
    dragged.Length = 8;
    vars.push_back(dragged);
    // Both copies end at 60 + 8 = 68, past bit 64, so this proves that the lowest offending index
    // is returned.
    vars.push_back(dragged);
    EXPECT_EQ(FirstDataVarOutside(vars), 1);
}

TEST(DataVarRulesTest, VariableDialog) {
    DataVarEditFields f;
    f.constantText = L"1F";
    f.hex = true;
    f.startText = L"0";
    f.lengthText = L"8";
    f.factorText = L"1";
    f.offsetText = L"-2.5";
    DataVarEditResult r = DataVarFromFields(f);
    EXPECT_EQ(r.errorId, 0u);
    // The name of a constant is stored in decimal whatever base it was typed in: hex 1F becomes
    // 31.
    EXPECT_EQ(r.var.Name, L"31");
    EXPECT_DOUBLE_EQ(r.var.Offset, -2.5);

    // A constant may fill all 64 bits.
    f.constantText = L"FFFFFFFFFFFFFFFF";
    f.lengthText = L"64";
    EXPECT_EQ(DataVarFromFields(f).var.Name, L"18446744073709551615");
    f.hex = false;
    f.constantText = L"-3";
    // In decimal mode the sign is kept, while the 64-bit hex constant above reads as unsigned.
    EXPECT_EQ(DataVarFromFields(f).var.Name, L"-3");

    struct Refusal {
        const wchar_t* start;
        const wchar_t* length;
        const wchar_t* factor;
        UINT id;
    };
    // Start plus length may reach 64 but not pass it: 60 + 8 is refused and 56 + 8 accepted. The
    // row with length 65 and factor 0 breaks two rules and gets 1157, so the range is checked
    // before the factor. A factor of 0.0004 in either sign is refused like 0, as it would read
    // 0.000 in the three-decimal text form; 0.0005 is the smallest accepted here.
    const Refusal refusals[] = {
        {L"60", L"8", L"1", 1157},  {L"0", L"65", L"0", 1157},  {L"0", L"8", L"0", 1160},
        {L"0", L"8", L"0.0004", 1160}, {L"0", L"8", L"-0.0004", 1160}, {L"0", L"8", L"abc", 1160},
        {L"56", L"8", L"0.0005", 0},
    };
    for (const Refusal& c : refusals) {
        f.startText = c.start;
        f.lengthText = c.length;
        f.factorText = c.factor;
        EXPECT_EQ(DataVarFromFields(f).errorId, c.id) << c.start << " " << c.length << " " << c.factor;
    }

    // System variable: the chosen entry's name.
    f.system = true;
    // constantText still holds "-3" from above and must have no effect once system is set.
    f.systemIndex = 6;
    EXPECT_EQ(DataVarFromFields(f).var.Name, L"$millisecond");

    EXPECT_EQ(ConvertConstantText(L"31", true), L"1F");
    EXPECT_EQ(ConvertConstantText(L"1F", false), L"31");
    // A negative constant turns into its 64-bit two's complement in hex, and an empty text counts
    // as 0.
    EXPECT_EQ(ConvertConstantText(L"-1", true), L"FFFFFFFFFFFFFFFF");
    EXPECT_EQ(ConvertConstantText(L"", true), L"0");

    DataVariableField hex;
    hex.Name = L"0x1F";
    f = DataVarToFields(hex);
    EXPECT_TRUE(f.hex);
    EXPECT_FALSE(f.system);
    // The prefix stays in the edit text, so reading hex input has to accept both "0x1F" and the
    // bare "1F" used earlier.
    EXPECT_EQ(f.constantText, L"0x1F");
    EXPECT_EQ(DataVarFromFields(f).var.Name, L"31");
}

TEST(DataVarRulesTest, TrackZoomAndScroll) {
    CTrackZoom zoom;
    EXPECT_EQ(zoom.SliderPos(), 0);
    struct Slider {
        int pos, width, start;
    };
    // From the full view, each step centred on bit 32.
    const Slider sliders[] = {{50, 32, 16}, {75, 16, 24}, {100, 1, 31}, {99, 1, 31}, {0, 64, 0}, {10, 57, 3}};
    for (const Slider& s : sliders) {
        zoom.SetView(0, 64);
        zoom.SetSlider(s.pos);
        EXPECT_EQ(zoom.Width(), s.width) << s.pos;
        EXPECT_EQ(zoom.Start(), s.start) << s.pos;
    }
    // Zooming out near an edge is clamped into 0..64.
    zoom.SetView(56, 8);
    // A width of 8 out of 64 leaves 87.5 percent zoomed away, rounded up to 88.
    EXPECT_EQ(zoom.SliderPos(), 88);
    zoom.SetSlider(50);
    // The centre of the old view is bit 60, so a width of 32 would start at 44 and end at 76; the
    // start is pulled back to 32.
    EXPECT_EQ(zoom.Start(), 32);
    EXPECT_EQ(zoom.End(), 64);
    zoom.SetView(0, 4);
    zoom.SetSlider(50);
    EXPECT_EQ(zoom.Start(), 0);

    struct Move {
        CTrackZoom::Scroll action;
        int from, thumb, to;
    };
    // With a width of 16 a line moves 1 bit, a page moves 16, and the start stays within 0 to 48.
    // PageRight from 40 would reach 56 and stops at 48, and a thumb position of 63 is cut the same
    // way.
    const Move moves[] = {
        {CTrackZoom::LineLeft, 0, 0, 0},    {CTrackZoom::LineLeft, 10, 0, 9},   {CTrackZoom::LineRight, 48, 0, 48},
        {CTrackZoom::LineRight, 10, 0, 11}, {CTrackZoom::PageLeft, 10, 0, 0},   {CTrackZoom::PageLeft, 40, 0, 24},
        {CTrackZoom::PageRight, 10, 0, 26}, {CTrackZoom::PageRight, 40, 0, 48}, {CTrackZoom::FarLeft, 30, 0, 0},
        {CTrackZoom::FarRight, 3, 0, 48},   {CTrackZoom::Thumb, 3, 20, 20},     {CTrackZoom::Thumb, 3, 63, 48},
    };
    for (const Move& m : moves) {
        zoom.SetView(m.from, 16);
        zoom.ScrollBy(m.action, m.thumb);
        EXPECT_EQ(zoom.Start(), m.to) << m.action << " from " << m.from;
        EXPECT_EQ(zoom.Width(), 16);
    }
    EXPECT_EQ(zoom.ScrollLimit(), 48);
}

}  // namespace
