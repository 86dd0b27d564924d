/*
 * Checks the rules for trigger, upload filter and timer conditions, and the texts shown for them.
 * Id and Other build the records that the tables feed to the checks; one record type serves every
 * kind of condition, so the meaning of Op and IdS depends on Type. The checks return 0 when a
 * condition is accepted and otherwise the id of the message to show. Checks on a list take the
 * rows already there, the new condition and, when a row is being replaced, its index, so that the
 * row is not compared with itself. The last two tests cover the ID and data texts typed into the
 * dialogs.
 */
#include "app/pages/logic/ConditionRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// IdL matters only to the range operators; single-ID cases leave it 0.
CanIdCondition Id(int chnl, int ext, int op, std::int32_t ids, std::int32_t idl = 0) {
    CanIdCondition c;
    c.Type = CondFrameId;
    c.Chnl = chnl;
    c.Ext = ext;
    c.Op = op;
    c.IdS = ids;
    c.IdL = idl;
    c.DataLen = 8;
    return c;
}

// Chnl is not set here, because the error frame and digital input rows carry their channel in Op.
CanIdCondition Other(int type, int op, int ids = 0) {
    CanIdCondition c;
    c.Type = type;
    c.Op = op;
    c.IdS = ids;
    return c;
}

TEST(ConditionRulesTest, SamenessFollowsTheType) {
    CanIdCondition idA = Id(0, 0, CmpEqual, 0x100);
    CanIdCondition idB = idA;
    idB.Reserved = 7;  // not part of a condition
    CanIdCondition idData = idA;
    idData.DataMask = 1;
    // The two key conditions differ in operator, ID and channel, yet count as the same trigger:
    // for a key only the type matters.
    CanIdCondition key1 = Other(CondKey, 0), key2 = Other(CondKey, 3, 1);
    key2.Chnl = 2;
    struct Case {
        CanIdCondition a, b;
        bool trigger, upload;
    };
    // For an error frame Op is compared and IdS ignored; for a digital input both are compared,
    // since IdS holds the edge there.
    const Case cases[] = {
        {idA, idB, true, true},
        {idA, idData, false, false},
        {idA, Id(1, 0, CmpEqual, 0x100), false, false},  // channel differs
        {key1, key2, true, false},  // no key rows in the upload filter
        {Other(CondErrorFrame, 1), Other(CondErrorFrame, 1, 5), true, false},
        {Other(CondErrorFrame, 1), Other(CondErrorFrame, 2), false, false},
        {Other(CondDigitalInput, 1, 0), Other(CondDigitalInput, 1, 0), true, true},
        {Other(CondDigitalInput, 1, 0), Other(CondDigitalInput, 1, 1), false, false},
        {Other(CondDigitalInput, 1, 0), Other(CondErrorFrame, 1, 0), false, false},
        {idA, Other(CondKey, CmpEqual, 0x100), false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsSameCondition(cases[i].a, cases[i].b), cases[i].trigger);
        // The comparison must give the same answer with its arguments swapped, or a duplicate
        // would depend on which row came first.
        EXPECT_EQ(IsSameCondition(cases[i].b, cases[i].a), cases[i].trigger);
        EXPECT_EQ(IsSameUploadFilter(cases[i].a, cases[i].b), cases[i].upload);
    }
    // Time-period rows: same condition and times on other channels are the same row.
    CanIdCondition p1 = Other(1, 0, 3600), p2 = p1;
    // The times are in seconds: 3600 to 7200 is 01:00-02:00, and one second more at the end makes
    // another row.
    p1.IdL = p2.IdL = 7200;
    p2.Chnl = 3;
    EXPECT_TRUE(IsSameUploadFilter(p1, p2));
    p2.IdL = 7201;
    EXPECT_FALSE(IsSameUploadFilter(p1, p2));
}

TEST(ConditionRulesTest, TriggerListRefusesTheFullListAndDuplicates) {
    std::vector<CanIdCondition> list;
    // 127 rows leave exactly one place free, so the next condition still fits and the one after it
    // meets a full list.
    for (int i = 0; i < 127; ++i) list.push_back(Id(0, 0, CmpEqual, i));
    EXPECT_EQ(CheckTriggerCondition(list, Id(0, 0, CmpEqual, 500)), 0u);
    EXPECT_EQ(CheckTriggerCondition(list, Id(0, 0, CmpEqual, 5)), 350u);
    EXPECT_EQ(FindSameCondition(list, Id(0, 0, CmpEqual, 5)), 5);
    EXPECT_EQ(CheckTriggerCondition(list, Id(0, 0, CmpEqual, 5), 5), 0u);  // a row is not its own duplicate
    EXPECT_EQ(CheckTriggerCondition(list, Id(0, 0, CmpEqual, 6), 5), 350u);
    list.push_back(Id(0, 0, CmpEqual, 200));
    // 351 reports the full list of 128; 350 above reports a duplicate.
    EXPECT_EQ(CheckTriggerCondition(list, Id(0, 0, CmpEqual, 500)), 351u);
    EXPECT_EQ(CheckTriggerCondition(list, Id(0, 0, CmpEqual, 500), 0), 0u);  // replacing still works
}

TEST(ConditionRulesTest, ListTexts) {
    struct Case {
        CanIdCondition c;
        const wchar_t* plain;
        const wchar_t* single;
    };
    // IDs are shown in decimal with hex in parentheses. An operator with no text, such as 8, or a
    // condition that is not a frame ID gives an empty text, without even the channel.
    const Case cases[] = {
        {Id(1, 1, CmpEqual, 0x123), L"Ext, ID == 291(0x123)", L"CAN1, Ext, ID == 291(0x123)"},
        {Id(0, 0, CmpGreaterEqual, 0x7FF), L"Std, ID >= 2047(0x7FF)", L"CAN0, Std, ID >= 2047(0x7FF)"},
        {Id(2, 0, CmpInRange, 0x100, 0x1FF), L"Std, 256(0x100)<=ID<=511(0x1FF)", L"CAN2, Std, 256(0x100)<=ID<=511(0x1FF)"},
        {Id(3, 1, CmpOutOfRange, 1, 2), L"Ext, ID<1(0x1) || ID>2(0x2)", L"CAN3, Ext, ID<1(0x1) || ID>2(0x2)"},
        {Id(0, 0, 8, 1), L"", L""},
        {Other(CondKey, 0), L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCanIdCondition(c.c), c.plain);
        EXPECT_EQ(FormatTriggerCondition(c.c), c.single);
    }

    struct Row {
        CanIdCondition c;
        const wchar_t* channel;
        const wchar_t* condition;
    };
    // The channel of an error frame or digital input comes from Op: Op 2 shows CAN2, Op 1 shows
    // DI1. For a digital input IdS picks the edge, 0 rising and 1 falling; another value leaves
    // the condition text empty but keeps the channel.
    const Row rows[] = {
        {Id(1, 0, CmpEqual, 1), L"CAN1", L"Std, ID == 1(0x1)"},
        {Other(CondErrorFrame, 2), L"CAN2", L"错误帧触发"},
        {Other(CondKey, 0), L"", L"按键触发"},
        {Other(CondDigitalInput, 1, 0), L"DI1", L"上升沿触发"},
        {Other(CondDigitalInput, 0, 1), L"DI0", L"下降沿触发"},
        {Other(CondDigitalInput, 0, 2), L"DI0", L""},
        {Other(9, 0), L"", L""},
    };
    for (const Row& r : rows) {
        const ConditionRowTexts t = ClassicConditionRow(r.c);
        EXPECT_EQ(t.channel, r.channel);
        EXPECT_EQ(t.condition, r.condition);
    }

    // The second argument is the device type, and the ID limit in the prompt follows it: 64 for
    // type 1, 256 for type 0.
    EXPECT_NE(TriggerModePrompt(3, 1).find(L"设置64个ID"), std::wstring::npos);
    EXPECT_NE(TriggerModePrompt(3, 0).find(L"256个ID"), std::wstring::npos);
    EXPECT_EQ(TriggerModePrompt(4, 0), L"不记录，此模式下设备不会进行数据记录。");
    EXPECT_EQ(TriggerModePrompt(5, 0), L"");
    // The scope lasts to the end of the test, so the checks that expect Chinese texts have to come
    // before it.
    EnglishScope english;
    EXPECT_EQ(FormatTriggerCondition(Id(0, 0, CmpInRange, 1, 2)), L"CAN0, Std, 1(0x1)<=ID<=2(0x2)");
    EXPECT_EQ(ComparisonText(CmpOutOfRange), L"Out of range");
    EXPECT_NE(TriggerModePrompt(3, 5).find(L"at most 64 IDs"), std::wstring::npos);
}

TEST(ConditionRulesTest, TriggerKindsPerModel) {
    using V = std::vector<DWORD>;
    // The values are the kinds offered: 0 and 1 appear for each model here, 2 is the key and 3 the
    // digital inputs.
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(0, false)), (V{0, 1, 2, 3}));  // key and DIs
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(6, false)), (V{0, 1}));        // no key, no DI
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(7, false)), (V{0, 1}));
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(2, false)), (V{0, 1, 2}));     // key, no DI
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(1, true)), (V{0, 1, 3}));      // the mini page has no key kind
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(5, true)), (V{0, 1}));
    EXPECT_EQ(ComboValues(ClassicTriggerKinds(30, false)), (V{0, 1, 2}));    // no row: key, no DI
    EXPECT_EQ(ClassicTriggerKinds(0, false)[3].stringId, 630u);
}

TEST(ConditionRulesTest, TimerOverlapAndCount) {
    // The single ID 0x150 lies inside the range 0x100-0x1FF, so the pair overlaps whichever of the
    // two is added first.
    const CanIdCondition single = Id(0, 0, CmpEqual, 0x150);
    const CanIdCondition range = Id(0, 0, CmpInRange, 0x100, 0x1FF);
    struct Case {
        std::vector<CanIdCondition> list;
        CanIdCondition add;
        UINT want;
    };
    // 352 means that IDs overlap, which needs the same channel and the same frame format. 353
    // means too many IDs on the channel, standard and extended added together: 0-254 is 255 IDs,
    // one more makes the allowed 256, and the next would be the 257th.
    const Case cases[] = {
        {{single}, range, 352},
        {{range}, single, 352},
        {{Id(0, 0, CmpInRange, 0x180, 0x200)}, Id(0, 0, CmpInRange, 0x100, 0x300), 352},
        {{Id(0, 0, CmpInRange, 0x180, 0x200)}, Id(0, 0, CmpInRange, 0x200, 0x300), 352},  // ends included
        {{Id(0, 0, CmpInRange, 0x180, 0x200)}, Id(0, 0, CmpInRange, 0x201, 0x210), 0},
        {{range}, Id(1, 0, CmpEqual, 0x150), 0},  // CAN1
        {{single}, Id(0, 1, CmpEqual, 0x150), 0},  // extended
        {{range}, Id(0, 1, CmpEqual, 0x150), 353},  // both formats count on the channel
        {{single}, Id(0, 0, CmpEqual, 0x151), 0},
        {{Other(CondKey, 0)}, Id(0, 0, CmpEqual, 0), 0},
        {{Id(0, 0, CmpInRange, 0, 254)}, Id(0, 1, CmpEqual, 0x300), 0},     // 256 IDs
        {{Id(0, 0, CmpInRange, 0, 254), Id(0, 1, CmpEqual, 0x300)}, Id(0, 0, CmpEqual, 0x301), 353},
        {{Id(0, 0, CmpInRange, 0, 254), Id(1, 1, CmpEqual, 0x300)}, Id(0, 0, CmpEqual, 0x301), 0},
        {{Id(0, 0, CmpInRange, 0x1FFFFFFF, 0)}, Id(0, 0, CmpInRange, 0, 255), 0},  // an empty range counts 0
        {{}, Id(0, 1, CmpInRange, 0, 0x1FFFFFFF), 353},  // spans beyond 32-bit int arithmetic
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CheckTimerCondition(cases[i].list, cases[i].add, 0), cases[i].want) << i;

    // A range counts both ends: 0x1FFFFFFF - 0 + 1 = 0x20000000.
    EXPECT_EQ(TimerIdCount(Id(0, 1, CmpInRange, 0, 0x1FFFFFFF)), 0x20000000);
    // Only equality and the inside of a range name IDs that can be counted; other operators and
    // other condition types add 0.
    EXPECT_EQ(TimerIdCount(Id(0, 0, CmpNotEqual, 1)), 0);
    EXPECT_EQ(TimerIdCount(Other(CondErrorFrame, 0)), 0);

    // Replacing row 0 skips it in both tests.
    const std::vector<CanIdCondition> list = {range, Id(0, 0, CmpEqual, 0x300)};
    // Without row 0 the new range brings 128 IDs and row 1 one more, 129 in all. Compared with row
    // 0 itself it would be refused as an overlap.
    EXPECT_EQ(CheckTimerCondition(list, Id(0, 0, CmpInRange, 0x100, 0x17F), 0, 0), 0u);
    // This range reaches 0x300, the ID in row 1, which is still compared.
    EXPECT_EQ(CheckTimerCondition(list, Id(0, 0, CmpInRange, 0x100, 0x300), 0, 0), 352u);
    // The first range holds 256 IDs and the second row one; leaving out row 0 gives just the 1
    // below.
    EXPECT_EQ(TimerIdsOnChannel(list, 0), 257);
    EXPECT_EQ(TimerIdsOnChannel(list, 0, 0), 1);

    // The mini devices take 64 IDs per channel.
    for (int type : {1, 5}) {
        EXPECT_EQ(TimerIdLimit(type), 64);
        std::vector<CanIdCondition> ids;
        for (int id = 0; id < 64; ++id) {
            // The list grows as the loop runs, so each ID is tested against all those before it
            // and the 64th must still be accepted.
            ASSERT_EQ(CheckTimerCondition(ids, Id(0, 0, CmpEqual, id), type), 0u);
            ids.push_back(Id(0, 0, CmpEqual, id));
        }
        EXPECT_EQ(CheckTimerCondition(ids, Id(0, 0, CmpEqual, 64), type), 353u);
        // A single range is held to the same limit: 0-63 is 64 IDs and fits, 0-64 is 65 and does
        // not.
        EXPECT_EQ(CheckTimerCondition({}, Id(0, 0, CmpInRange, 0, 63), type), 0u);
        EXPECT_EQ(CheckTimerCondition({}, Id(0, 0, CmpInRange, 0, 64), type), 353u);
    }
    EXPECT_EQ(TimerIdLimit(0), 256);
    EXPECT_EQ(TimerIdLimit(8), 256);
}

TEST(ConditionRulesTest, IdDialogChecksAndTexts) {
    struct Case {
        CanIdCondition c;
        UINT want;
    };
    // Standard IDs end at 0x7FF and extended ones at 0x1FFFFFFF. Start and end have their own
    // message ids: 479 and 480 for standard, 477 and 478 for extended. 476 reports a start above
    // the end.
    const Case cases[] = {
        {Id(0, 0, CmpEqual, 0x7FF), 0},
        {Id(0, 0, CmpEqual, 0x800), 479},
        {Id(0, 0, CmpEqual, -1), 479},
        {Id(0, 0, CmpEqual, 0x10, 0x900), 0},  // "==" does not look at the end
        {Id(0, 0, CmpInRange, 0x10, 0x900), 480},
        {Id(0, 1, CmpEqual, 0x1FFFFFFF), 0},
        {Id(0, 1, CmpEqual, 0x20000000), 477},
        {Id(0, 1, CmpOutOfRange, 0, 0x20000000), 478},
        {Id(0, 0, CmpInRange, 0x100, 0x0FF), 476},
        {Id(0, 0, CmpInRange, 0x900, 0x800), 476},  // inverted reported before out of range
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CheckIdCondition(cases[i].c), cases[i].want) << i;

    struct Range {
        bool ext;
        // The 64-bit fields let a value such as 1 << 40 arrive whole; cut to 32 bits it would be 0
        // and pass as a valid ID.
        std::uint64_t start, end;
        UINT want;
    };
    // Here 0x900-0x100 gives 479 for the start, not 476, because the order of the two is looked at
    // only after their limits.
    const Range ranges[] = {
        {false, 0x7FF, 0x7FF, 0},   {false, 0x800, 0x800, 479}, {false, 0x100, 0x800, 480},
        {true, 0x100, 0xFF, 476},   {true, 0x20000000, 0, 477},  {true, 0, 0x20000000, 478},
        {false, 0x900, 0x100, 479},  // the ranges come first here
        {true, 1ull << 40, 1ull << 41, 477},
    };
    for (size_t i = 0; i < std::size(ranges); ++i)
        EXPECT_EQ(CheckIdRange(ranges[i].ext, ranges[i].start, ranges[i].end), ranges[i].want) << i;

    EXPECT_EQ(IdCheckMessage(479), L"输入的标准帧起始ID超出范围,正常范围[0-0x7ff]");
    EXPECT_EQ(IdCheckMessage(477), L"输入的扩展帧起始ID超出范围,正常范围[0-0x1fffffff]");
    EXPECT_EQ(IdCheckMessage(476), L"起始值不能大于终止值!");
    {
        EnglishScope english;
        EXPECT_EQ(IdCheckMessage(480), L"Standard end ID out of range [0-0x7ff]");
    }

    struct Masked {
        const wchar_t* text;
        bool hex;
        bool read;
        std::int32_t value;
    };
    // Underscores are the mask's blanks. Those at the ends are dropped, but one between digits
    // counts as 0, so "1_A" reads as 0x10A. A text with no digits is not read. Hex FFFFFFFF keeps
    // all 32 bits and so becomes -1 in the signed result.
    const Masked masked[] = {
        {L"__1A__", true, true, 0x1A},     {L"1_A_____", true, true, 0x10A}, {L"________", true, false, 0},
        {L"", false, false, 0},            {L"0000000291", false, true, 291},
        {L"9999999999", false, true, 0x7FFFFFFF},  // saturates: never wraps into a valid ID
        {L"FFFFFFFF", true, true, -1},
    };
    for (const Masked& m : masked) {
        std::int32_t v = 0;
        EXPECT_EQ(ParseMaskedId(m.text, m.hex, &v), m.read) << m.text;
        EXPECT_EQ(v, m.value) << m.text;
    }
    // The flag names the base to change to: false turns hex 1A into decimal 26, true turns it
    // back.
    EXPECT_EQ(ToggleIdText(L"1A", false), L"26");
    EXPECT_EQ(ToggleIdText(L"26", true), L"1A");
    EXPECT_EQ(ToggleIdText(L"__26", true), L"1A");
    EXPECT_EQ(ToggleIdText(L"____", true), L"");
    // 4294967552 is 2^32 + 256; wrapping would show 100, a plausible ID, so the value stops at
    // FFFFFFFF.
    EXPECT_EQ(ToggleIdText(L"4294967552", true), L"FFFFFFFF");
}

TEST(ConditionRulesTest, DataWordsAndCustomData) {
    struct Word {
        const wchar_t* text;
        int len;
        std::uint64_t word;
    };
    // Digits fill the word from its highest byte, and the length decides how many bytes it has.
    // "112" at 2 bytes gets a zero on the right, 0x1120; "12 34" becomes 0x123400 at 3 bytes and
    // is cut to 0x12 at 1.
    const Word words[] = {
        {L"112", 2, 0x1120},     {L"12 34", 3, 0x123400}, {L"12 34", 1, 0x12},
        {L"11 22 33", 3, 0x112233}, {L"", 8, 0},          {L"FF FF FF FF FF FF FF FF", 8, ~0ull},
    };
    for (const Word& w : words) {
        // Starting from 7 shows that an empty text really writes 0 and does not just leave the
        // word alone.
        std::uint64_t v = 7;
        EXPECT_TRUE(TextToDataWord(w.text, w.len, &v));
        EXPECT_EQ(v, w.word) << w.text;
    }
    std::uint64_t kept = 7;
    // A length of 0 or less is refused, and the caller's word keeps its value.
    EXPECT_FALSE(TextToDataWord(L"12", 0, &kept));
    EXPECT_FALSE(TextToDataWord(L"12", -1, &kept));
    EXPECT_EQ(kept, 7u);

    EXPECT_EQ(DataWordToText(0x123400, 3), L"123400");
    // Only the lowest bytes are shown, as many as the length says, so at 1 byte the high AB
    // disappears.
    EXPECT_EQ(DataWordToText(0xAB00000000000012ull, 1), L"12");
    EXPECT_EQ(DataWordToText(0xAB00000000000012ull, 8), L"AB00000000000012");
    EXPECT_EQ(DataWordToText(0x12, 0), L"");
    EXPECT_EQ(DataWordToText(0x12, -1), L"");

    EXPECT_EQ(NormalizeCustomData(L"11 22 __ __ __ __ __ __"), L"11220000000000");
    EXPECT_EQ(NormalizeCustomData(L"11 22 33 44 55 66 77 88"), L"1122334455667788");
    EXPECT_EQ(NormalizeCustomData(L"__ __ __ __ __ __ __ __"), L"00000000000000");
    EXPECT_EQ(NormalizeCustomData(L""), L"");
    // Digits are regrouped in pairs from the left, and an odd last digit stands alone.
    EXPECT_EQ(RegroupCustomData(L"1122334"), L"11 22 33 4");
    EXPECT_EQ(RegroupCustomData(L"11 22 3_"), L"11 22 3");
    EXPECT_EQ(RegroupCustomData(L"1122334455667788"), L"11 22 33 44 55 66 77 88");
    // At most 8 bytes are kept, so the 99 and AA at the end are dropped.
    EXPECT_EQ(RegroupCustomData(L"112233445566778899AA"), L"11 22 33 44 55 66 77 88");
}

}  // namespace
