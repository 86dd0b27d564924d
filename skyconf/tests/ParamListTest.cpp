#include "skyconf/ParamList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ParamListTest, FindsValuesByExactName) {
    ParamList list(64);
    EXPECT_EQ(list.Find("cmdid"), nullptr);  // empty list: used length 1
    ASSERT_EQ(list.Add("cmdid", "7"), 1);
    ASSERT_EQ(list.AddNumber("size", 18446744073709551615ull), 1);
    ASSERT_STREQ(list.Find("cmdid"), "7");
    EXPECT_STREQ(list.Find("size"), "18446744073709551615");
    EXPECT_EQ(list.Find("cmd"), nullptr);
    EXPECT_EQ(list.Used(), 1u + 6 + 2 + 5 + 21);
}

TEST(ParamListTest, AddRefusesAnEntryThatLeavesNoByteFree) {
    ParamList list(10);  // used 1: "ab" "cd" needs 6 bytes -> 7 < 10
    EXPECT_EQ(list.Add("ab", "cd"), 1);
    EXPECT_EQ(list.Add("e", ""), 0);  // 7 + 1 + 0 + 2 = 10 >= capacity
    EXPECT_EQ(list.Used(), 7u);
    EXPECT_EQ(list.Add(nullptr, "x"), 0);
    EXPECT_EQ(list.Add("x", nullptr), 0);
}

TEST(ParamListTest, ReceivedPayloadIsReadOnlyInsideItsLength) {
    const char good[] = "\0cmdid\0003\0result\0ok";  // the last value ends at the array's zero
    ParamList in(good, sizeof(good));
    EXPECT_STREQ(in.Find("result"), "ok");
    EXPECT_EQ(in.Add("x", "y"), 0);

    // A payload whose last entry has no terminating zero: that entry is not read.
    const char cut[] = {'\0', 'a', '\0', '1', '\0', 'b', '\0', 'v', 'v'};
    ParamList truncated(cut, sizeof(cut));
    EXPECT_STREQ(truncated.Find("a"), "1");
    EXPECT_EQ(truncated.Find("b"), nullptr);
}
