#include "app/pages/logic/CanFdChannelRules.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <cwchar>
#include <string>

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

CANFDBitTiming T(int tseg1, int tseg2, int sjw, int brp) {
    return {static_cast<std::uint8_t>(tseg1), static_cast<std::uint8_t>(tseg2), static_cast<std::uint8_t>(sjw),
            static_cast<std::uint16_t>(brp)};
}

TEST(CanFdChannelRulesTest, PresetsGiveTheirRatesAtTheirClock) {
    for (int type : {19, 22}) {
        SCOPED_TRACE(type);
        const std::int64_t clockHz = CanFdModelClockHz(type);
        for (auto table : {CanFdNominalPresets(type), CanFdDataPresets(type)})
            for (const CanFdBaudPreset& p : table) {
                const std::int64_t quanta = p.timing.TSEG1 + p.timing.TSEG2 + 1;
                EXPECT_EQ(clockHz / (quanta * p.timing.BRP), p.value * 1000) << p.value;
            }
    }
    EXPECT_EQ(CanFdNominalPresets(19).size(), 7u);
    EXPECT_EQ(CanFdDataPresets(24).size(), 9u);
    EXPECT_EQ(FindCanFdPresetByValue(CanFdNominalPresets(19), kCanFdDefaultNominal)->timing, T(31, 8, 8, 2));
    EXPECT_EQ(FindCanFdPresetByValue(CanFdDataPresets(22), kCanFdDefaultData)->timing, T(14, 5, 5, 2));
}

TEST(CanFdChannelRulesTest, TimingTexts) {
    const std::int64_t mhz40 = 40000000;
    EXPECT_EQ(CanFdTimingText(T(31, 8, 8, 2), T(15, 4, 4, 1), mhz40), L"500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)");
    EXPECT_EQ(CanFdTimingText(T(31, 8, 8, 1), T(5, 2, 2, 1), mhz40), L"1.0Mbps(80%),5.0Mbps(75%),(31,8,8,1,5,2,2,1)");
    // A stored prescaler of 0 shows a rate of 0 instead of dividing by it.
    EXPECT_EQ(CanFdRateText(T(31, 8, 8, 0), mhz40), L"0bps(80%)");
    EXPECT_EQ(CanFdRateText(T(31, 8, 8, 65535), mhz40), L"15bps(80%)");
    // A stored timing runs at its Clk; 0 or less counts as 40 MHz on every model.
    struct Clock {
        int type, clk, mhz;
        bool modelClock;
    };
    for (const Clock& c : {Clock{19, 0, 40, true}, Clock{19, -5, 40, true}, Clock{18, 80, 80, false},
                           Clock{22, 40, 40, false}, Clock{24, 0, 40, false}, Clock{23, -1, 40, false},
                           Clock{23, 80, 80, true}}) {
        EXPECT_EQ(CanFdChannelClockMHz(c.clk), c.mhz) << c.type << " " << c.clk;
        EXPECT_EQ(RunsAtModelClock(c.type, c.clk), c.modelClock) << c.type << " " << c.clk;
    }
    EXPECT_EQ(CanFdRateText(FindCanFdPresetByValue(CanFdNominalPresets(22), 1000)->timing, CanFdModelClockHz(22)),
              L"1.0Mbps(75%)");
    // The calculator is started for the model's clock: TERVIXFD_PA (80 MHz) or TERVIXFD-PBX (40 MHz).
    EXPECT_EQ(CanFdCalculatorArgument(22), L"77");
    EXPECT_EQ(CanFdCalculatorArgument(24), L"77");
    EXPECT_EQ(CanFdCalculatorArgument(15), L"909");
    EXPECT_EQ(CanFdCalculatorArgument(21), L"909");
}

TEST(CanFdChannelRulesTest, ReadingACustomTimingText) {
    using R = CustomTimingResult;
    // What the page showed before the text was typed or pasted.
    const std::wstring shown40 = L"500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)";
    struct Case {
        const wchar_t* text;
        int channel, model;  // MHz
        R result;
        CANFDBitTiming n, d;
        int clock, textClock;
        bool converted;
        const wchar_t* offending;
    };
    const CANFDBitTiming none{};
    const Case cases[] = {
        // The calculator's text for the channel's clock (it writes "kbps").
        {L"500kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)", 40, 40, R::Taken, T(31, 8, 8, 2), T(15, 4, 4, 1), 40, 40, false, L""},
        // Numbers alone, or edited under the rates the page showed, run at the channel's clock.
        {L"(31,8,8,1,5,2,2,1)", 40, 40, R::Taken, T(31, 8, 8, 1), T(5, 2, 2, 1), 40, 0, false, L""},
        {L"500Kbps(80%),2.0Mbps(80%),(31,8,8,3,15,4,4,1)", 40, 40, R::Taken, T(31, 8, 8, 3), T(15, 4, 4, 1), 40, 0, false, L""},
        // Edited so that the old rates fit another clock, the numbers are taken as made for it.
        {L"500Kbps(80%),2.0Mbps(80%),(31,8,8,4,15,4,4,2)", 40, 40, R::Taken, T(31, 8, 8, 2), T(15, 4, 4, 1), 40, 80, true, L""},
        {L"x(31, 8,8,1 ,5,2,2,1)", 40, 40, R::Taken, T(31, 8, 8, 1), T(5, 2, 2, 1), 40, 0, false, L""},
        // An 80 MHz calculator text on a USB channel stored at 40 MHz puts it on the model's clock.
        {L"500kbps(75%),2.0Mbps(75%),(2,1,1,40,2,1,1,10)", 40, 80, R::Taken, T(2, 1, 1, 40), T(2, 1, 1, 10), 80, 80, false, L""},
        // A 40 MHz calculator text on an 80 MHz channel: both prescalers doubled.
        {L"500kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)", 80, 80, R::Taken, T(31, 8, 8, 4), T(15, 4, 4, 2), 80, 40, true, L""},
        // An 80 MHz text on a 40 MHz network channel: halved where exact, refused where not.
        {L"500kbps(75%),2.0Mbps(75%),(2,1,1,40,2,1,1,10)", 40, 40, R::Taken, T(2, 1, 1, 20), T(2, 1, 1, 5), 40, 80, true, L""},
        {L"500kbps(80%),2.0Mbps(80%),(127,32,32,1,31,8,8,1)", 40, 40, R::OtherClock, none, none, 0, 80, false, L""},
        // A 60 MHz text converts to 80 MHz only where the prescalers scale by 4/3 exactly.
        {L"500kbps(75%),2.0Mbps(70%),(2,1,1,30,6,3,1,3)", 80, 80, R::Taken, T(2, 1, 1, 40), T(6, 3, 1, 4), 80, 60, true, L""},
        {L"500kbps(75%),2.0Mbps(66%),(2,1,1,30,1,1,1,10)", 80, 80, R::OtherClock, none, none, 0, 60, false, L""},
        // Rates that its numbers give at no clock.
        {L"250kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)", 40, 40, R::RatesDiffer, none, none, 0, 0, false, L""},
        {L"500kbps(70%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)", 40, 40, R::RatesDiffer, none, none, 0, 0, false, L""},
        // What the record cannot hold is never cut to another timing.
        {L"250kbps(80%),125kbps(80%),(256,63,1,1,31,8,8,1)", 80, 80, R::OutOfRange, none, none, 0, 0, false, L"TSEG1 = 256"},
        {L"(287, 8,8,65537,5,2,2,1)", 40, 40, R::OutOfRange, none, none, 0, 0, false, L"TSEG1 = 287"},
        {L"(31,8,8,0,5,2,2,1)", 40, 40, R::OutOfRange, none, none, 0, 0, false, L"BRP = 0"},
        {L"(31,8,8,1,5,2,2,65536)", 40, 40, R::OutOfRange, none, none, 0, 0, false, L"BRP = 65536"},
        {L"(31,8,-1,1,5,2,2,1)", 40, 40, R::OutOfRange, none, none, 0, 0, false, L"SJW = -1"},
        {L"(31,8,8,1,5,300,2,1)", 40, 40, R::OutOfRange, none, none, 0, 0, false, L"TSEG2 = 300"},
        // Not eight decimal numbers in the last parentheses: nothing to take.
        {L"31,8,8,1,5,2,2,1", 40, 40, R::Unreadable, none, none, 0, 0, false, L""},
        {L"(31,8,8,1,5,2,2)", 40, 40, R::Unreadable, none, none, 0, 0, false, L""},
        {L"(31,8,8,1,5,2,2,1,9)", 40, 40, R::Unreadable, none, none, 0, 0, false, L""},
        {L"31,8,8,1)(5,2,2,1", 40, 40, R::Unreadable, none, none, 0, 0, false, L""},
        {L"(31,8,8,1,5,2,2,1x)", 40, 40, R::Unreadable, none, none, 0, 0, false, L""},
        {L"", 40, 40, R::Unreadable, none, none, 0, 0, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        const CustomTiming read = ReadCanFdCustomTiming(c.text, c.channel, c.model, c.channel == 40 ? shown40 : L"");
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.offending, c.offending);
        if (c.result == R::OtherClock) {
            EXPECT_EQ(read.textClockMHz, c.textClock);
        }
        if (c.result != R::Taken) continue;
        EXPECT_EQ(read.nominal, c.n);
        EXPECT_EQ(read.data, c.d);
        EXPECT_EQ(read.clockMHz, c.clock);
        EXPECT_EQ(read.textClockMHz, c.textClock);
        EXPECT_EQ(read.converted, c.converted);
        // Whatever was taken gives the rates the text states, at the clock it runs at.
        if (c.textClock) {
            const std::wstring text = c.text, mine = CanFdTimingText(read.nominal, read.data, c.clock * 1000000LL);
            EXPECT_EQ(Lower(mine.substr(0, mine.rfind(L'('))), Lower(text.substr(0, text.rfind(L'('))));
        }
    }

    // The messages name the limit, the clocks and the conversion, in the current language.
    const CustomTiming big = ReadCanFdCustomTiming(L"(256,63,1,1,31,8,8,1)", 80, 80, L"");
    EXPECT_EQ(CustomTimingMessage(big, 80),
              L"自定义波特率中的 TSEG1 = 256 超出通道能保存的范围（TSEG1、TSEG2、SJW 为 0-255，BRP 为 1-65535），未采用。");
    const CustomTiming other = ReadCanFdCustomTiming(L"500kbps(80%),2.0Mbps(80%),(127,32,32,1,31,8,8,1)", 40, 40, L"");
    EXPECT_NE(CustomTimingMessage(other, 40).find(L"按 80 MHz 时钟计算的，不能准确换算为本通道的 40 MHz 时钟"), std::wstring::npos);
    const CustomTiming doubled = ReadCanFdCustomTiming(L"500kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)", 80, 80, L"");
    EXPECT_NE(CustomTimingMessage(doubled, 80).find(L"按 40 MHz 时钟计算的，已换算为本通道的 80 MHz 时钟"), std::wstring::npos);
    EXPECT_EQ(CustomTimingMessage(ReadCanFdCustomTiming(L"(31,8,8,1,5,2,2,1)", 40, 40, L""), 40), L"");
    EXPECT_NE(CustomTimingMessage(ReadCanFdCustomTiming(L"nothing", 40, 40, L""), 40).find(L"须以括号中 8 个"), std::wstring::npos);
    EXPECT_NE(CustomTimingMessage(ReadCanFdCustomTiming(L"(31,8,8,1,5,2,2)", 40, 40, L""), 40).find(L"这里有 7 个"),
              std::wstring::npos);
    EXPECT_EQ(CanFdClockText(80), L"时钟：80 MHz");

    // The rows a pasted text selects on a network model.
    const CustomTiming read = ReadCanFdCustomTiming(L"(31,8,8,1,5,2,2,1)", 40, 40, L"");
    EXPECT_STREQ(CanFdNominalPresets(19)[static_cast<size_t>(FindCanFdPreset(CanFdNominalPresets(19), read.nominal))].text,
                 L"1.0 Mbps");
    EXPECT_STREQ(CanFdDataPresets(19)[static_cast<size_t>(FindCanFdPreset(CanFdDataPresets(19), read.data))].text, L"5 Mbps");
    EXPECT_EQ(FindCanFdPreset(CanFdDataPresets(22), read.data), -1);
}

TEST(CanFdChannelRulesTest, ControllerTypesAndTheRatioWarning) {
    for (int type : {15, 16, 17, 19, 20, 21}) {
        ASSERT_EQ(CanFdControllerTypes(type).size(), 1u);
        EXPECT_EQ(CanFdControllerTypes(type)[0].value, 0u);
        EXPECT_EQ(CanFdStoredType(type, 0), 1);
        EXPECT_EQ(CanFdShownType(type, 1), 0);
        EXPECT_TRUE(IsCanFdChannel(type, 0));
    }
    for (int type : {18, 22, 23, 24}) {
        EXPECT_EQ(CanFdControllerTypes(type).size(), 3u);
        EXPECT_EQ(CanFdStoredType(type, 2), 2);
        EXPECT_EQ(CanFdShownType(type, 2), 2);
        EXPECT_FALSE(IsCanFdChannel(type, 0));
        EXPECT_TRUE(IsCanFdChannel(type, 2));
    }
    EXPECT_TRUE(IsCanFdUsbModel(22));
    EXPECT_FALSE(IsCanFdUsbModel(21));

    struct Ratio {
        bool fd;
        std::int64_t nominal, data;  // bit/s
        bool warn;
    };
    for (const Ratio& r : {Ratio{true, 500000, 5000000, true}, Ratio{true, 1000000, 5000000, false},
                           Ratio{false, 500000, 5000000, false}, Ratio{true, 625000, 5000000, false},
                           Ratio{true, 624999, 5000000, true}, Ratio{true, 50000, 500000, true},
                           Ratio{true, 500000, 0, false}})
        EXPECT_EQ(CanFdRatioWarning(r.fd, r.nominal, r.data), r.warn) << r.nominal << "/" << r.data;
}

TEST(CanFdChannelRulesTest, ListsOfTheSendOptions) {
    EXPECT_EQ(SendBufferHint(100), L"*10 = 1000 帧,输入范围10-4096");
    EXPECT_EQ(CanFdQueuePolicies().size(), 2u);
}

}  // namespace
