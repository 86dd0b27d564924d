#include "app/config/DataVariable.h"

#include <gtest/gtest.h>

TEST(DataVariableTest, OfferedVariablesAndCaseBlindLookup) {
    std::vector<DataVariableDef> list = {{L"stale", 1, 1}};
    ASSERT_TRUE(GetDataVariables(list));
    const wchar_t* names[] = {L"$year", L"$month", L"$day", L"$hour", L"$minute", L"$second", L"$millisecond"};
    ASSERT_EQ(list.size(), std::size(names));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].Name, names[i]);
        EXPECT_EQ(list[i].TextId, 1162u + i);
        EXPECT_EQ(list[i].BitWidth, 16);
    }
    DataVariableDef found{L"untouched", 0, 0};
    EXPECT_EQ(FindDataVariable(L"$HOUR", list, found), 3);
    EXPECT_EQ(found.Name, L"$hour");
    DataVariableDef none{L"untouched", 0, 0};
    EXPECT_EQ(FindDataVariable(L"$week", list, none), -1);
    EXPECT_EQ(none.Name, L"untouched");
}

TEST(DataVariableTest, FormatAndParseTable) {
    struct Case {
        DataVariableField field;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{L"$hour", 16, 16, 1, 1, 1.0, 0.0}, L"$hour(16|16@1-[1.000|0.000])"},
        {{L"$year", 0, 12, 0, 0, 0.5, -2000.0}, L"$year(0|12@0+[0.500|-2000.000])"},
        {{L"$millisecond", 40, 10, 1, 7, 0.001, 3.25}, L"$millisecond(40|10@1+[0.001|3.250])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.field.Name.begin(), c.field.Name.end()));
        EXPECT_EQ(FormatDataVariable(c.field), c.text);
        DataVariableField back;
        back.Sign = 5;  // the parse decides it
        ASSERT_TRUE(ParseDataVariable(c.text, back));
        EXPECT_EQ(back.Name, c.field.Name);
        EXPECT_EQ(back.StartBit, c.field.StartBit);
        EXPECT_EQ(back.Length, c.field.Length);
        // Byte order and sign read back as 1 and '-', whatever the text says: @0+ and @1+
        // come back @1-.
        EXPECT_EQ(back.ByteOrder, 1);
        EXPECT_EQ(back.Sign, 1);
        EXPECT_NEAR(back.Factor, c.field.Factor, 0.0005);  // three decimals travel
        EXPECT_NEAR(back.Offset, c.field.Offset, 0.0005);
    }
}

TEST(DataVariableTest, ParseFailuresLeaveWhatWasRead) {
    const DataVariableField start{L"orig", 3, 4, 5, 6, 7.0, 8.0};
    struct Case {
        const wchar_t* text;
        bool ok;
        DataVariableField expect;
    };
    const Case cases[] = {
        // No brackets at all: nothing changes.
        {L"$hour", false, start},
        {L"$hour(1|2", false, start},
        // "(" and ")" without "[": only the name is taken.
        {L"$day(1|2@0+)", false, {L"$day", 3, 4, 5, 6, 7.0, 8.0}},
        // Fields up to the first mismatch are read, the rest keep their values.
        {L"$day(9|x@0+[2|3])", true, {L"$day", 9, 4, 1, 1, 2.0, 3.0}},
        // "[" without "]" or without "|": the scanned fields stay, byte order 1 and sign 1.
        {L"$day(9|10@0+[2)", false, {L"$day", 9, 10, 1, 1, 7.0, 8.0}},
        {L"$day(9|10@0-[2])", false, {L"$day", 9, 10, 1, 1, 7.0, 8.0}},
        // Numbers end at the first character that does not fit; nothing fitting is 0.
        {L"$day(1|2@1-[ 2.5x|abc])", true, {L"$day", 1, 2, 1, 1, 2.5, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        DataVariableField f = start;
        EXPECT_EQ(ParseDataVariable(c.text, f), c.ok);
        EXPECT_EQ(f.Name, c.expect.Name);
        EXPECT_EQ(f.StartBit, c.expect.StartBit);
        EXPECT_EQ(f.Length, c.expect.Length);
        EXPECT_EQ(f.ByteOrder, c.expect.ByteOrder);
        EXPECT_EQ(f.Sign, c.expect.Sign);
        EXPECT_DOUBLE_EQ(f.Factor, c.expect.Factor);
        EXPECT_DOUBLE_EQ(f.Offset, c.expect.Offset);
    }
}
