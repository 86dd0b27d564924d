/*
 * Checks the rules for the list of automatically sent messages: how a new entry starts, when two
 * entries count as the same, what a list row shows, and how the edit fields correct their text.
 * Field rules work in two stages, a mild one while the user types and a strict one when the field
 * is left. The item dialog turns a message into texts and back, applying the strict stage before
 * it builds the message.
 */
#include "app/pages/logic/AutoSendRules.h"

#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

AutoSendMsg Entry(std::uint32_t id, const wchar_t* vars = L"") {
    AutoSendMsg m;
    m.ID = id;
    m.DataLen = 8;
    m.Period = 1000;
    m.Cnt = -1;
    m.DataWithVar = vars;
    return m;
}

TEST(AutoSendRulesTest, NewEntryAndSameness) {
    std::vector<AutoSendMsg> list;
    const AutoSendMsg first = NewAutoSendMsg(list);
    EXPECT_EQ(first.ID, 0u);
    EXPECT_EQ(first.DataLen, 8);
    for (BYTE b : first.Data) EXPECT_EQ(b, 0);
    EXPECT_EQ(first.Period, 1000);
    EXPECT_EQ(first.Cnt, -1);
    EXPECT_EQ(first.UseDataWithVar, 0);
    EXPECT_TRUE(first.DataWithVar.empty());

    list = {Entry(1), Entry(2, L"$day(0|16@1-[1.000|0.000])")};
    // With entries present, a new one starts as a copy of the last; the defaults checked above are
    // for an empty list only.
    const AutoSendMsg copy = NewAutoSendMsg(list);
    EXPECT_TRUE(SameAutoSendMsg(copy, list[1]));
    EXPECT_FALSE(SameAutoSendMsg(copy, list[0]));

    // Any one field apart makes another entry, the variable text included.
    const std::function<void(AutoSendMsg&)> changes[] = {
        [](AutoSendMsg& m) { m.DataWithVar = L"$day(0|8@1-[1.000|0.000])"; },
        [](AutoSendMsg& m) { m.Data[7] = 1; },
        [](AutoSendMsg& m) { m.Timeout = 1; },
        [](AutoSendMsg& m) { m.UseDataWithVar = 1; },
        [](AutoSendMsg& m) { m.Flag = kAutoSendFlagRemote; },
        [](AutoSendMsg& m) { m.Cnt = 0; },
    };
    // Each change is applied to a fresh copy, so exactly one difference is tested at a time and a
    // field left out of the comparison cannot hide behind another.
    for (const auto& change : changes) {
        AutoSendMsg other = copy;
        change(other);
        EXPECT_FALSE(SameAutoSendMsg(copy, other));
    }
}

TEST(AutoSendRulesTest, RowTexts) {
    AutoSendMsg m = Entry(0x1AB);
    m.Chn = 1;
    m.Flag = kAutoSendFlagExt | kAutoSendFlagRemote;
    m.DataLen = 3;
    m.Data[0] = 0x01;
    m.Data[1] = 0xAB;
    m.Data[2] = 0xFF;
    m.Cnt = -2;
    m.Timeout = 20;
    const auto cells = AutoSendRowTexts(m);
    // The count of -2 appears as the unsigned number 4294967294; only -1 keeps its sign, as the
    // last check of this test shows. Just the first DataLen bytes, here three, are listed.
    const std::array<std::wstring, 8> expected = {L"1",    L"0x1AB",      L"扩展帧", L"远程帧",
                                                  L"1000", L"4294967294", L"20",     L"01 AB FF"};
    EXPECT_EQ(cells, expected);

    // Variables ticked but empty: the bytes; ticked with text: the text.
    m.UseDataWithVar = 1;
    EXPECT_EQ(AutoSendRowTexts(m)[7], L"01 AB FF");
    m.DataWithVar = L"$year(0|16@1-[1.000|0.000])";
    EXPECT_EQ(AutoSendRowTexts(m)[7], m.DataWithVar);
    m.Cnt = -1;
    EXPECT_EQ(AutoSendRowTexts(m)[5], L"-1");
}

TEST(AutoSendRulesTest, FieldRules) {
    struct Case {
        const wchar_t* text;
        // False while the user is still typing, true when the field loses the focus and the text
        // must become final.
        bool leaving;
        const wchar_t* time;
        const wchar_t* period;
        const wchar_t* count;
    };
    // The upper limits, 5000 for time and 3600000 for period, apply at once, but the period's
    // lower limit of 10 waits until the field is left: a typed 5 may be the start of 50. Time
    // reads -7 as a huge unsigned number and so gives 5000. The count keeps "-7" while typing and
    // turns it into -1 on leaving.
    const Case cases[] = {
        {L"6000", false, L"5000", L"6000", L"6000"},
        {L"", false, L"", L"", L""},
        {L"", true, L"0", L"10", L""},
        {L"-", false, L"0", L"0", L"-"},
        {L"-7", false, L"5000", L"3600000", L"-7"},
        {L"-7", true, L"5000", L"10", L"-1"},
        {L"5", false, L"5", L"5", L"5"},
        {L"5", true, L"5", L"10", L"5"},
        {L"4000000", false, L"5000", L"3600000", L"4000000"},
        {L"4294967296", false, L"5000", L"3600000", L"4294967295"},
        {L"99999999999999999999", true, L"5000", L"3600000", L"4294967295"},
        {L"12x", false, L"12", L"12", L"12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendTimeFieldText(c.text, c.leaving), c.time) << c.text << c.leaving;
        EXPECT_EQ(SendPeriodFieldText(c.text, c.leaving), c.period) << c.text << c.leaving;
        EXPECT_EQ(SendCountFieldText(c.text, c.leaving), c.count) << c.text << c.leaving;
    }
    // The second argument selects 29-bit IDs, the third says the field is being left. An empty ID
    // may stand while typing but becomes 0 on leaving.
    EXPECT_EQ(SendIdFieldText(L"1FFFFFFF", false, true), L"7FF");
    EXPECT_EQ(SendIdFieldText(L"FFFFFFFFF", true, false), L"1FFFFFFF");
    EXPECT_EQ(SendIdFieldText(L"1ab", true, false), L"1AB");
    EXPECT_EQ(SendIdFieldText(L"", true, false), L"");
    EXPECT_EQ(SendIdFieldText(L"", true, true), L"0");
}

// Values beyond 32 bits stop at the maximum instead of wrapping, so 4294967296 cannot turn into 0.
// Reading skips leading blanks and ends at the first character that is no digit.
TEST(AutoSendRulesTest, UnsignedReadingSaturates) {
    EXPECT_EQ(ReadUnsigned32Sat(L"4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUnsigned32Sat(L"4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUnsigned32Sat(L"-1"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUnsigned32Sat(L"-4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUnsigned32Sat(L" 12ab"), 12u);
    EXPECT_EQ(ReadUnsigned32Sat(L"abc"), 0u);
}

TEST(AutoSendRulesTest, ItemDialogRoundTrip) {
    AutoSendMsg m = Entry(0x123);
    m.Chn = 1;
    m.Flag = kAutoSendFlagExt;
    m.DataLen = 2;
    m.Data[0] = 0x11;
    m.Data[1] = 0x22;
    m.Timeout = 50;
    m.UseDataWithVar = 1;
    m.DataWithVar = L"$second(0|16@1-[1.000|0.000])";
    AutoSendItemFields f = AutoSendMsgToFields(m);
    EXPECT_EQ(f.idText, L"123");
    EXPECT_EQ(f.countText, L"-1");
    EXPECT_TRUE(f.collisionCheck);
    EXPECT_TRUE(f.useVariables);
    EXPECT_TRUE(SameAutoSendMsg(AutoSendMsgFromFields(f), m));

    // OK applies the leaving rules first.
    f.countText = L"-7";
    f.periodText = L"5";
    f.extended = false;
    f.idText = L"1FFFFFFF";
    f.collisionCheck = false;
    f.timeoutText = L"300";
    // The call also writes the corrected texts back into the fields, as the countText check below
    // shows. With the collision check off, the typed timeout of 300 is dropped and 0 stored.
    AutoSendMsg out = AutoSendMsgFromFields(f);
    EXPECT_EQ(out.Cnt, -1);
    EXPECT_EQ(out.Period, 10);
    EXPECT_EQ(out.ID, 0x7FFu);
    EXPECT_EQ(out.Timeout, 0);
    EXPECT_EQ(f.countText, L"-1");

    struct Count {
        const wchar_t* text;
        std::int32_t cnt;
    };
    // 4294967295 becomes -1 once stored in the signed 32-bit count; an empty text and a lone minus
    // both give 0.
    for (const Count& c : {Count{L"4294967295", -1}, Count{L"", 0}, Count{L"-", 0}, Count{L"7", 7}}) {
        f.countText = c.text;
        EXPECT_EQ(AutoSendMsgFromFields(f).Cnt, c.cnt) << c.text;
    }

    // Variables ticked over an empty text: the fixed bytes count.
    f.useVariables = true;
    f.variableText.clear();
    EXPECT_EQ(AutoSendMsgFromFields(f).UseDataWithVar, 0);
    // Twelve bytes are more than a message holds, so the length is cut to 8.
    f.data.assign(12, 0xAA);
    EXPECT_EQ(AutoSendMsgFromFields(f).DataLen, 8);
}

}  // namespace
