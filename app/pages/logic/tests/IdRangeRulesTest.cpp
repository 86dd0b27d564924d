/*
 * Checks the rules for CAN ID ranges: hex text typed by the user becomes a range or an error with
 * a string number, a range becomes list texts, and CIdRangeSlots keeps the ranges per channel. In
 * these tests the slots get their channel count right after construction and are then filled by
 * Add or Distribute. The limits, the sorted collection and the row to select after a removal are
 * read from that filled state.
 */
#include "app/pages/logic/IdRangeRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CanIdRange R(int ch, int ext, std::uint32_t s, std::uint32_t l) { return CanIdRange{ch, ext, s, l}; }

TEST(IdRangeRulesTest, TypedRangesAreChecked) {
    struct Case {
        int mode;
        const wchar_t* first;
        const wchar_t* last;
        UINT error;
        std::uint32_t s, l;
        const wchar_t* message;
    };
    // Bit 0 of mode asks for a range with two ends, bit 1 for extended frames. Standard IDs end at
    // 0x7FF, and extended ones have 29 bits, so 20000000 is one past the top. In modes 0 and 2 the
    // last text is not read, which is why "ignored" gives no error.
    const Case cases[] = {
        {0, L"7FF", L"ignored", 0, 0x7FF, 0x7FF, nullptr},
        {0, L"800", L"0", 479, 0, 0, L"输入的标准帧起始ID超出范围,正常范围[0-0x7ff]"},
        {1, L"100", L"800", 480, 0, 0, nullptr},
        {3, L"100", L"FF", 476, 0, 0, L"起始值不能大于终止值!"},
        {3, L"100", L"100", 0, 0x100, 0x100, nullptr},
        {2, L"20000000", L"", 477, 0, 0, nullptr},
        {3, L"0", L"FFFFFFFFFFFF", 478, 0, 0, nullptr},
        {1, L"", L"", 0, 0, 0, nullptr},  // empty reads 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const RangeInput in = ReadRangeInput(c.mode, c.first, c.last);
        EXPECT_EQ(in.error, c.error);
        // A null message leaves the text unchecked; the error number is still compared.
        if (c.message) {
            EXPECT_EQ(in.message, c.message);
        }
        if (!c.error) {
            EXPECT_EQ(in.first, c.s);
            EXPECT_EQ(in.last, c.l);
        }
    }
}

TEST(IdRangeRulesTest, RowTextsShowEqualEndsAsOneId) {
    const RangeRowTexts single = MakeRangeRowTexts(R(0, 1, 0x1AB, 0x1AB));
    EXPECT_EQ(single.kind, L"扩展帧单ID");
    EXPECT_EQ(single.first, L"1AB");
    EXPECT_EQ(MakeRangeRowTexts(R(0, 0, 1, 2)).kind, L"标准帧组ID");
    EnglishScope english;
    EXPECT_EQ(MakeRangeRowTexts(R(0, 0, 5, 5)).kind, L"Standard single ID");
}

TEST(IdRangeRulesTest, LimitsInTheirOrder) {
    // Mini index 5: one channel of 64; the 65th is the channel's (709), channel 1 does not exist (711).
    CIdRangeSlots mini(5);
    mini.SetChannelCount(1);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(mini.Add(0, R(0, 0, i, i)), 0u);
    EXPECT_EQ(mini.Add(0, R(0, 0, 1, 1)), 709u);
    EXPECT_EQ(mini.CheckAdd(1), 711u);

    // Index 1: 100 ranges on CAN0 and 28 on CAN1 fill the device.
    CIdRangeSlots one(1);
    one.SetChannelCount(2);
    std::vector<CanIdRange> loaded;
    for (int i = 0; i < 100; ++i) loaded.push_back(R(0, 0, i, i));
    for (int i = 0; i < 28; ++i) loaded.push_back(R(1, 0, i, i));
    one.Distribute(loaded);
    // CAN1 holds just 28 ranges, yet 100 + 28 = 128 fills the device, hence 710. CAN0 is full as
    // well and answers 709, so the channel limit is tested before the device limit.
    EXPECT_EQ(one.CheckAdd(1), 710u);
    EXPECT_EQ(one.CheckAdd(0), 709u);

    // Index 8 takes 64 on each of its four channels.
    CIdRangeSlots net(8);
    net.SetChannelCount(4);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 64; ++i) ASSERT_EQ(net.Add(ch, R(ch, 0, i, i)), 0u);
    EXPECT_EQ(net.CheckAdd(3), 709u);
    EXPECT_EQ(DeviceRangeLimit(8), 256);
    EXPECT_EQ(DeviceRangeLimit(12), 256);
    EXPECT_EQ(DeviceRangeLimit(0), 64);
}

TEST(IdRangeRulesTest, MiniSaveSortsEachChannelAndDropsMissingChannels) {
    CIdRangeSlots slots(1);
    slots.SetChannelCount(2);
    slots.Distribute({R(1, 0, 5, 5), R(0, 1, 0x80000000u, 0x80000001u), R(0, 1, 0x10, 0x10), R(0, 0, 0x10, 0x20),
                      R(0, 0, 2, 2), R(2, 0, 1, 1), R(-1, 0, 1, 1), R(24, 0, 1, 1), R(0, 0, 0x10, 0x11)});
    EXPECT_EQ(slots.Slot(2).size(), 1u);  // kept, but the model has no CAN2
    const std::vector<CanIdRange> saved = slots.CollectSorted();
    // The order is Ext first, then IdS as an unsigned number: 0x80000000 comes after 0x10, where a
    // signed comparison would put it first. The sixth entry belongs to CAN1 and is checked on its
    // own below.
    const std::vector<std::pair<int, std::uint32_t>> want = {{0, 2}, {0, 0x10}, {0, 0x10}, {1, 0x10}, {1, 0x80000000u}};
    ASSERT_EQ(saved.size(), 6u);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(saved[i].Chnl, 0);
        EXPECT_EQ(saved[i].Ext, want[i].first);
        EXPECT_EQ(saved[i].IdS, want[i].second);
    }
    EXPECT_EQ(saved[1].IdL, 0x20u);  // equal IdS and Ext keep their entry order
    EXPECT_EQ(saved[5].Chnl, 1);
    EXPECT_EQ(slots.Slot(0)[0].IdS, 2u);  // sorted in place
}

TEST(IdRangeRulesTest, RemoveAndClear) {
    CIdRangeSlots slots(8);
    slots.SetChannelCount(4);
    slots.Distribute({R(0, 0, 1, 1), R(0, 0, 2, 2), R(0, 0, 3, 3), R(1, 0, 9, 9)});
    // Remove returns the row to select next. Row 1 of three goes, ID 3 moves up into its place,
    // and row 1 stays selected; -1 means that no row is left.
    EXPECT_EQ(slots.Remove(0, 1), 1);
    EXPECT_EQ(slots.Slot(0)[1].IdS, 3u);
    EXPECT_EQ(slots.Remove(0, 1), 0);  // the last row was removed: select the new last
    EXPECT_EQ(slots.Remove(0, 0), -1);
    EXPECT_EQ(slots.Remove(0, 0), -1);
    slots.Clear(-1);
    EXPECT_TRUE(slots.Slot(1).empty());
}

}  // namespace
