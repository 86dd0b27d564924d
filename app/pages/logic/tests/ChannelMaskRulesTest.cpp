/*
 * Checks how channel check boxes turn into bit masks and how daily time periods are checked and
 * shown. Ticked builds the box states that the mask cases combine with a stored mask and a box
 * count. The period cases work in seconds since midnight, and texts are expected in Chinese except
 * inside an EnglishScope block.
 */
#include "app/pages/logic/ChannelMaskRules.h"
#include "app/pages/logic/TimePeriodFilter.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The channel numbers index the array directly, so each must lie in 0 to kCanChannelBoxes - 1.
std::array<bool, kCanChannelBoxes> Ticked(std::initializer_list<int> channels) {
    std::array<bool, kCanChannelBoxes> ticked{};
    for (int c : channels) ticked[static_cast<size_t>(c)] = true;
    return ticked;
}

TEST(ChannelMaskRulesTest, BoxesByModelAndMasks) {
    struct Shown {
        int model, select, lowPower;
    };
    const Shown shown[] = {{15, 4, 4}, {16, 4, 4}, {17, 6, 6},  {18, 8, 8},  {19, 8, 8},
                           {20, 12, 12}, {21, 24, 24}, {0, 24, 2}, {25, 24, -1}, {-1, 24, -1}};
    for (const Shown& s : shown) {
        EXPECT_EQ(ChnlSelectShownBoxes(s.model), s.select) << s.model;
        EXPECT_EQ(LowPowerShownBoxes(s.model), s.lowPower) << s.model;
    }

    // The caller's n decides which bits are read and written; others stay.
    EXPECT_EQ(ChannelMaskFromBoxes(0b1100, 2, Ticked({0, 3, 4})), 0b1101u);
    EXPECT_EQ(ChannelMaskFromBoxes(0b11, 2, Ticked({})), 0u);
    EXPECT_EQ(ChannelMaskFromBoxes(0, 24, Ticked({0, 23})), 0x800001u);
    // A count of 30 reaches no further than the 24 boxes: bits 24-31 keep their stored value and
    // box 1 adds 0x2.
    EXPECT_EQ(ChannelMaskFromBoxes(0xFF000000u, 30, Ticked({1})), 0xFF000002u);
    // Low power: only the shown boxes, so a stored bit 9 on an 8-channel model goes.
    EXPECT_EQ(ChannelMaskFromBoxes(0, 8, Ticked({0, 7, 9})), 0x81u);

    EXPECT_EQ(CanChannelBoxIds()[0], 1143);
    EXPECT_EQ(CanChannelBoxIds()[23], 1155);
    EXPECT_EQ(CanChannelBoxText(23), L"CAN23");
    EXPECT_EQ(LowPowerDefaults(), (CANFDLowPowerCfg{0, 1000, 0}));
}

TEST(ChannelMaskRulesTest, TimePeriods) {
    EXPECT_EQ(FormatTimePeriod({1, 3600, 7200, 0}), L"范围外 01:00-02:00");
    EXPECT_EQ(FormatTimePeriod({0, 8 * 3600 + 30 * 60, 23 * 3600 + 59 * 60, 3}), L"范围内 08:30-23:59");
    EXPECT_EQ(FormatTimePeriod({2, 0, 60, 0}), L"");
    {
        EnglishScope english;
        EXPECT_EQ(FormatTimePeriod({1, 3600, 7200, 0}), L"Out of range 01:00-02:00");
    }

    struct Period {
        int start, end;
        UINT id;
    };
    // The end must be later than the start: equal times and a period over midnight (22:00-06:00)
    // both give message 665.
    const Period periods[] = {{8 * 3600, 8 * 3600, 665}, {22 * 3600, 6 * 3600, 665}, {23 * 3600, 23 * 3600 + 59 * 60, 0}};
    for (const Period& p : periods) EXPECT_EQ(CheckTimePeriod(p.start, p.end), p.id) << p.start << "-" << p.end;

    const std::vector<ChannelItem> items = SortedChannelItems(12);
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[1].text, L"1");
    // The items are sorted as text, so the order is 0, 1, 10, 11, 2 and index 2 holds channel 10.
    EXPECT_EQ(items[2].value, 10);
    EXPECT_EQ(items[4].value, 2);
    EXPECT_TRUE(SortedChannelItems(0).empty());

    // 3725 seconds is 01:02:05; the seconds are dropped.
    EXPECT_EQ(TimeOfDay(3600 + 125).hour, 1);
    EXPECT_EQ(TimeOfDay(3600 + 125).minute, 2);
    // Times outside the day are clamped, not wrapped: -5 becomes hour 0, and 90000, past the 86400
    // seconds of a day, becomes 23:59.
    EXPECT_EQ(TimeOfDay(-5).hour, 0);
    EXPECT_EQ(TimeOfDay(90000).hour, 23);
    EXPECT_EQ(TimeOfDay(90000).minute, 59);
}

}  // namespace
