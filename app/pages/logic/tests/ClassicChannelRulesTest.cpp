/*
 * Checks the rules for classic CAN channels: preset bit timings and their rates, the mini devices'
 * timing words, cleaned names, and ID texts. Presets are looked up by value or by timing, and
 * their rates are recomputed from the timing and a clock, so the tables are tested against
 * independent figures. The USB and network tables are separate and run at different clocks, so a
 * timing from one is not expected in the other.
 */
#include "app/pages/logic/ClassicChannelRules.h"

#include "app/pages/logic/BitTimingSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ClassicChannelRulesTest, PresetTextsShowTheirRates) {
    // Rates of the rows in table order; a typing error in a timing shows here.
    const int usbRates[] = {1000000, 800000, 500000, 250000, 125000, 100000, 50000, 20000, 10000, 5000};
    const int netRates[] = {1000000, 800000, 500000, 250000, 125000, 100000, 50000, 20000, 10000, 5000};
    // ASSERT stops the test on a size mismatch, because the loop below indexes both tables by the
    // positions of the rate lists.
    ASSERT_EQ(CanBaudPresetTable().size(), std::size(usbRates));
    ASSERT_EQ(NetBaudPresetTable().size(), std::size(netRates));
    for (size_t i = 0; i < std::size(usbRates); ++i) {
        EXPECT_EQ(ClassicBitRate(CanBaudPresetTable()[i].timing, kTervixClockHz), usbRates[i]) << i;
        EXPECT_EQ(ClassicBitRate(NetBaudPresetTable()[i].timing, kTervixNetClockHz), netRates[i]) << i;
    }
    EXPECT_EQ(ClassicTimingText(FindBaudPresetByValue(CanBaudPresetTable(), 8)->timing, kTervixClockHz),
              L"800000 bps 73.3%");
    EXPECT_EQ(ClassicTimingText(FindBaudPresetByValue(CanBaudPresetTable(), 0)->timing, kTervixClockHz),
              L"5000 bps 70.0%");
    // The USB loggers' 500 kbit/s timing on a network logger's 8 MHz clock.
    const CanBitTiming usb500 = FindBaudPresetByValue(CanBaudPresetTable(), 7)->timing;
    // The timing takes 48 clocks per bit, so 8,000,000 / 48 = 166,666.67, which is cut to 166666.
    EXPECT_EQ(ClassicTimingText(usb500, kTervixNetClockHz), L"166666 bps 75.0%");
    EXPECT_EQ(FindBaudPresetByTiming(NetBaudPresetTable(), usb500), nullptr);
    // Value 0 is the 5000 bps row in the USB table, but the network table has no such value.
    EXPECT_EQ(FindBaudPresetByValue(NetBaudPresetTable(), 0), nullptr);
}

TEST(ClassicChannelRulesTest, PresetsMatchOnAllFiveFields) {
    const CanBitTiming k500 = FindBaudPresetByValue(CanBaudPresetTable(), 7)->timing;
    EXPECT_EQ(FindBaudPresetByTiming(CanBaudPresetTable(), k500)->value, 7);
    // Each copy differs from the preset in one field only, so a lookup that ignored that field
    // would still find the row.
    CanBitTiming sjw = k500, smp = k500, brp = k500;
    sjw.BpsSWJ = 1;
    smp.BpsSmp = 1;
    brp.BpsBRP = 6;
    for (const CanBitTiming& t : {sjw, smp, brp}) EXPECT_EQ(FindBaudPresetByTiming(CanBaudPresetTable(), t), nullptr);

    EXPECT_STREQ(FindMiniBaudPreset(0x3AC005)->text, L"500K");
    // The whole word is compared, so one extra high bit is enough to miss the preset.
    EXPECT_EQ(FindMiniBaudPreset(0x3AC005 | 1u << 23), nullptr);
    for (const MiniBaudPreset& p : MiniBaudPresetTable()) {
        // stoi stops at the first non-digit, so "500K" reads as 500.
        const int kbps = std::stoi(p.text);
        EXPECT_EQ(LpcBitRate(p.word, kLpcClockHz), kbps * 1000) << kbps;
    }
    EXPECT_EQ(MiniWordText(0x3AC005), L"003AC005");
    std::uint32_t word = 7;
    EXPECT_TRUE(ReadMiniWord(L"bac005", &word));
    EXPECT_EQ(word, 0xBAC005u);
    EXPECT_FALSE(ReadMiniWord(L"xyz", &word));
    // A failed read leaves the caller's word as it was.
    EXPECT_EQ(word, 0xBAC005u);
}

TEST(ClassicChannelRulesTest, NamesAndCustomTextsThatGoIntoIniLines) {
    struct Case {
        std::wstring typed, name;
    };
    const Case cases[] = {
        {L"=logger;", L"logger"},
        {L"\\=a=b;\\", L"a=b"},  // only the ends are trimmed
        {std::wstring(40, L'x'), std::wstring(31, L'x')},
        {L"line\r\nbreak\t", L"linebreak"},  // a paste bypasses the edit's filter
        {L"dev\u00e9\u8bbe\u5907", L"dev"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanDeviceName(c.typed), c.name);
    EXPECT_EQ(CleanFileNameText(L"Custom_$(DevSN)"), L"Custom_$(DevSN)");
    // Unlike a device name, a file name keeps characters outside ASCII; line breaks and '=' are
    // still removed.
    EXPECT_EQ(CleanFileNameText(L"a\r\n\u8bbe=b"), L"a\u8bbe=b");
}

TEST(ClassicChannelRulesTest, LowPowerAndStatusFrameFields) {
    LowPowerCfg lp = DefaultPageLowPower();
    EXPECT_EQ(lp.LPWTime, 10);
    EXPECT_EQ(lp.LPWID, 1);
    lp.LPWID = 0x123;
    EXPECT_EQ(LowPowerIdText(lp), L"Std,ID 291(0x123)");
    lp.LPWExt = 1;
    lp.LPWID = 0x1FFFFFFF;
    EXPECT_EQ(LowPowerIdText(lp), L"Ext,ID 536870911(0x1FFFFFFF)");
    EXPECT_EQ(DefaultPageStatFrame().StatRepPeriod, 1);

    struct Id {
        std::wstring text;
        bool ext;
        std::wstring shown;
    };
    // Characters that are not hex digits are dropped, and a value above the format's limit becomes
    // that limit: 800 turns into 7FF for a standard ID. The 20-digit text must also end at the
    // limit instead of overflowing.
    const Id ids[] = {
        {L"800", false, L"7FF"},       {L"20000000", true, L"1FFFFFFF"}, {L"123", false, L"123"},
        {L"1g2", false, L"12"},        {L"abc", true, L"ABC"},           {L"7FF", false, L"7FF"},
        {L"FFFFFFFFFFFFFFFFFFFF", true, L"1FFFFFFF"}, {L"", false, L""},
    };
    for (const Id& i : ids) EXPECT_EQ(StatusIdTyped(i.text, i.ext), i.shown);
}

}  // namespace
