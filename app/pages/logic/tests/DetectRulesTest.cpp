/*
 * Pins the rules behind the detection settings: the stop options per device type, the period
 * texts, the limits on typed values, and the editing of the rule lists. A list is a configuration
 * with 16 slots and a count Num, and the same add, remove, replace and move functions serve data
 * and timeout rules, with the comparison for duplicates passed in. Adding and replacing return 0
 * or the id of a refusal, 769 for a full list and 770 for a duplicate; removing and moving return
 * the row to select afterwards. The list test is one long sequence, so each step depends on the
 * rows left by the steps before it.
 */
#include "app/pages/logic/DetectRules.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DetectRulesTest, StopOptionsPerModelAndTheirNote) {
    using V = std::vector<DWORD>;
    struct Case {
        int type;
        V values;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}}, {2, {2, 3}}, {3, {0, 2, 3}}, {4, {0, 2, 3}}, {9, {0, 2, 3}},
        {6, {3}},          {7, {3}},    {40, {2, 3}},  // no row: no DI, a key
    };
    for (const Case& c : cases) EXPECT_EQ(ComboValues(DetectStopOptions(c.type)), c.values) << c.type;
    EXPECT_EQ(DetectStopOptions(0)[2].stringId, 778u);

    struct Note {
        int stop;
        int showEdge;
        UINT note;
    };
    // Stop 7 lies outside the offered values 0 to 3 and gives -1, not 0. As -1 converts to true,
    // showEdge has to be compared with a value and not tested as a flag.
    const Note notes[] = {{0, 1, 792}, {1, 1, 792}, {2, 0, 793}, {3, 0, 782}, {7, -1, 782}};
    for (const Note& n : notes) {
        const DetectStopNote got = DetectStopNoteRule(n.stop);
        EXPECT_EQ(got.showEdge, n.showEdge) << n.stop;
        EXPECT_EQ(got.noteId, n.note) << n.stop;
    }
    EXPECT_EQ(DetectModeOptions().size(), 2u);
    EXPECT_EQ(DetectEdgeOptions()[1].stringId, 781u);
}

TEST(DetectRulesTest, PeriodTexts) {
    struct Case {
        std::uint32_t ms;
        const wchar_t* text;
    };
    // The unit is chosen from the milliseconds before rounding, so 3599999 is still shown in
    // minutes and rounds up to 60.00 min instead of becoming 1.00 hour.
    const Case cases[] = {
        {0, L"0 ms"},          {999, L"999 ms"},         {1000, L"1.000 s"},       {59999, L"59.999 s"},
        {60000, L"1.00 min"},  {3599999, L"60.00 min"},  {3600000, L"1.00 hour"},  {86400000, L"24.00 hour"},
        {4294967295u, L"1193.05 hour"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDetectPeriod(c.ms), c.text) << c.ms;
}

TEST(DetectRulesTest, ItemDialogClamps) {
    // An identifier that is too large is limited, not masked: 12345 is 0x3039, and masking with
    // 0x7FF would give 0x39.
    EXPECT_EQ(ClampDetectId(12345, false), 0x7FFu);
    EXPECT_EQ(ClampDetectId(12345, true), 12345u);
    EXPECT_EQ(ClampDetectId(0xFFFFFFFFu, true), 0x1FFFFFFFu);

    struct Period {
        int typed;
        bool final;
        std::uint32_t want;
    };
    // The lower limit of 10 applies only to the final value, so that a 5 can stand while 50 is
    // being typed; the upper limit applies at once. A negative entry ends at the upper limit, just
    // as its unsigned reading 4294967291 would.
    const Period periods[] = {
        {5, true, 10},  {5, false, 5},           {10, true, 10},          {11, true, 11},
        {0, false, 0},  {0, true, 10},           {99999999, false, 86400000}, {-5, false, 86400000},
        {-5, true, 86400000},
    };
    for (const Period& p : periods) EXPECT_EQ(ClampDetectPeriod(p.typed, p.final), p.want) << p.typed << p.final;

    struct Delay {
        const wchar_t* text;
        const wchar_t* want;
    };
    // An empty text stays empty, so the field can be cleared while typing, but letters turn into
    // 0.
    const Delay delays[] = {{L"4000", L"3600"}, {L"", L""}, {L"-5", L"3600"}, {L"12", L"12"}, {L"abc", L"0"}};
    for (const Delay& d : delays) EXPECT_EQ(ClampDetectDelayText(d.text), d.want) << d.text;

    std::uint32_t code = 0x123, mask = 0x7FF;
    ApplyDetectFrameType(code, mask, true);
    EXPECT_EQ(code, 0x40000123u);
    EXPECT_EQ(mask, 0x400007FFu);
    ApplyDetectFrameType(code, mask, false);
    EXPECT_EQ(code, 0x123u);
    // Going back to a standard frame clears bit 0x40000000 in the code only; the mask keeps it, so
    // the frame format is still compared.
    EXPECT_EQ(mask, 0x400007FFu);

    EXPECT_EQ(BuildMsgTimeoutFlag(true, true), 0x50u);
    EXPECT_EQ(BuildMsgTimeoutFlag(true, false), 0x40u);
    EXPECT_EQ(BuildMsgTimeoutFlag(false, true), 0x10u);
    EXPECT_EQ(BuildMsgTimeoutFlag(false, false), 0u);
}

TEST(DetectRulesTest, ProposalsAndCells) {
    DataDetectCfg data;
    const DataDetectRule first = ProposeDataDetectRule(data);
    EXPECT_EQ(DataDetectRowTexts(0, first),
              (std::array<std::wstring, 7>{L"0", L"0", L"标准帧", L"00000000", L"FFFFFFFF", L"0000000000000000",
                                           L"FFFFFFFFFFFFFFFF"}));
    DataDetectRule r;
    r.Chn = 1;
    r.IDFilter = 0x40000123;
    r.IDMask = 0x1FF;
    r.DataLen = 3;
    // Only the low DataLen bytes are shown: with a length of 3 the top byte AA is left out and six
    // digits remain, and with length 0 the cell is empty.
    r.DataFilter = 0xAA112233;
    r.DataMask = 0xFFFFFF;
    data.Rules[0] = r;
    data.Num = 1;
    const DataDetectRule copy = ProposeDataDetectRule(data);
    EXPECT_EQ(copy.IDMask, 0x400001FFu);  // the frame format always takes part
    EXPECT_EQ(copy.Chn, 1);
    EXPECT_EQ(DataDetectRowTexts(4, r)[2], L"扩展帧");
    EXPECT_EQ(DataDetectRowTexts(4, r)[5], L"112233");
    r.DataLen = 0;
    EXPECT_EQ(DataDetectRowTexts(4, r)[5], L"");

    TimeoutDetectCfg timeout;
    const TimeoutDetectRule t = ProposeTimeoutDetectRule(timeout);
    EXPECT_EQ(t.Period, 1000u);
    EXPECT_EQ(TimeoutDetectRowTexts(2, t), (std::array<std::wstring, 5>{L"2", L"0", L"0x0", L"标准帧", L"1.000 s"}));
    EnglishScope english;
    EXPECT_EQ(TimeoutDetectRowTexts(0, {1, 0x1ABC, 1, 999})[3], L"Extended frame");
    EXPECT_EQ(ComboValues(DetectStopOptions(0)).size(), 4u);
    EXPECT_EQ(LoadLangString(DetectStopNoteRule(3).noteId), L"Stops after the buzzer has sounded 5 times.");
}

TEST(DetectRulesTest, ListEditing) {
    TimeoutDetectCfg cfg;
    // These rules differ in nothing but the ID, so the ID alone decides whether two of them are
    // duplicates.
    auto rule = [](std::uint32_t id) { return TimeoutDetectRule{0, id, 0, 1000}; };
    for (std::uint32_t id = 0; id < 16; ++id) ASSERT_EQ(AddDetectRule(cfg, rule(id), IsSameTimeoutRule), 0u);
    EXPECT_EQ(cfg.Num, 16);
    EXPECT_EQ(AddDetectRule(cfg, rule(99), IsSameTimeoutRule), 769u);

    EXPECT_EQ(RemoveDetectRule(cfg, 15), 14);  // the last row: the new last row is selected
    EXPECT_EQ(cfg.Num, 15);
    // A slot is free again, so this refusal can only come from ID 3 being in the list already.
    EXPECT_EQ(AddDetectRule(cfg, rule(3), IsSameTimeoutRule), 770u);
    EXPECT_EQ(cfg.Num, 15);
    // A proposal copied from the last rule is refused unchanged.
    EXPECT_EQ(AddDetectRule(cfg, ProposeTimeoutDetectRule(cfg), IsSameTimeoutRule), 770u);

    EXPECT_EQ(ReplaceDetectRule(cfg, 3, rule(3), IsSameTimeoutRule), 0u);  // not compared with itself
    EXPECT_EQ(ReplaceDetectRule(cfg, 3, rule(4), IsSameTimeoutRule), 770u);
    EXPECT_EQ(cfg.Rules[3].ID, 3u);
    EXPECT_EQ(ReplaceDetectRule(cfg, 3, rule(40), IsSameTimeoutRule), 0u);
    EXPECT_EQ(cfg.Rules[3].ID, 40u);

    EXPECT_EQ(RemoveDetectRule(cfg, 0), 0);
    EXPECT_EQ(cfg.Rules[0].ID, 1u);
    // Removing row 0 moved the later rows up by one, so ID 40 went from row 3 to row 2.
    EXPECT_EQ(cfg.Rules[2].ID, 40u);
    EXPECT_EQ(MoveDetectRule(cfg, 2, true), 1);
    EXPECT_EQ(cfg.Rules[1].ID, 40u);
    EXPECT_EQ(MoveDetectRule(cfg, 0, true), 0);   // already at the top
    // 14 rules are left at this point, which makes 13 the last row.
    EXPECT_EQ(MoveDetectRule(cfg, 13, false), 13);  // already at the bottom
    EXPECT_EQ(MoveDetectRule(cfg, 12, false), 13);

    TimeoutDetectCfg one;
    AddDetectRule(one, rule(1), IsSameTimeoutRule);
    EXPECT_EQ(RemoveDetectRule(one, 0), -1);  // the only row: nothing left to select
    EXPECT_EQ(one.Num, 0);

    DataDetectCfg broken;
    broken.Num = 40;  // a damaged file: only the 16 slots exist
    EXPECT_EQ(AddDetectRule(broken, DataDetectRule{}, IsSameDataRule), 769u);
    // Row 20 is outside the slots: nothing is removed, Num stays as it was, and the last real row,
    // 15, is returned.
    EXPECT_EQ(RemoveDetectRule(broken, 20), 15);
    EXPECT_EQ(broken.Num, 40);
}

}  // namespace
