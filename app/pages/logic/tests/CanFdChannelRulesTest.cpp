#include "app/pages/logic/CanFdChannelRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    // A stored timing runs at its Clk; Clk 0 or less counts as the model's clock
    // (40 MHz on the network models, 80 MHz on the USB models).
    struct Clock {
        int type, clk;
        std::int64_t hz;
        bool modelClock;
    };
    for (const Clock& c : {Clock{19, 0, 40000000, true}, Clock{19, -5, 40000000, true}, Clock{18, 80, 80000000, false},
                           Clock{22, 40, 40000000, false}, Clock{24, 0, 80000000, true}, Clock{23, 80, 80000000, true}}) {
        EXPECT_EQ(CanFdTextClockHz(c.type, c.clk), c.hz) << c.type << " " << c.clk;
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

TEST(CanFdChannelRulesTest, ReadingATimingText) {
    const CANFDBitTiming n0 = T(1, 2, 3, 4), d0 = T(5, 6, 7, 8);
    struct Case {
        std::wstring text;
        bool ok;
        CANFDBitTiming n, d;
    };
    const Case cases[] = {
        {L"500Kbps(80%),2.0Mbps(80%),(31,8,8,2,15,4,4,1)", true, T(31, 8, 8, 2), T(15, 4, 4, 1)},
        {L"(31,8,8,1,5,2,2,1)", true, T(31, 8, 8, 1), T(5, 2, 2, 1)},
        {L"x(287, 8,8,65537,5,2,2,1)y", true, T(31, 8, 8, 1), T(5, 2, 2, 1)},  // low 8 and 16 bits
        {L"31,8,8,1,5,2,2,1", false, n0, d0},
        {L"(31,8,8,1,5,2,2)", false, n0, d0},
        {L"(31,8,8,1,5,2,2,1,9)", false, n0, d0},
        {L"31,8,8,1)(5,2,2,1", false, n0, d0},
        {L"(31,8,8,0,5,2,2,1)", false, n0, d0},  // a prescaler of 0
        {L"(31,8,8,1,5,2,2,65536)", false, n0, d0},
        {L"", false, n0, d0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        CANFDBitTiming n = n0, d = d0;
        EXPECT_EQ(ParseCanFdTimingText(c.text, &n, &d), c.ok);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(d, c.d);
    }
    // The rows a pasted text selects on a network model.
    CANFDBitTiming n, d;
    ASSERT_TRUE(ParseCanFdTimingText(L"(31,8,8,1,5,2,2,1)", &n, &d));
    EXPECT_STREQ(CanFdNominalPresets(19)[static_cast<size_t>(FindCanFdPreset(CanFdNominalPresets(19), n))].text, L"1.0 Mbps");
    EXPECT_STREQ(CanFdDataPresets(19)[static_cast<size_t>(FindCanFdPreset(CanFdDataPresets(19), d))].text, L"5 Mbps");
    EXPECT_EQ(FindCanFdPreset(CanFdDataPresets(22), d), -1);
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
        int nominal, data;
        bool warn;
    };
    for (const Ratio& r : {Ratio{true, 500, 5000, true}, Ratio{true, 1000, 5000, false}, Ratio{false, 500, 5000, false},
                           Ratio{true, 625, 5000, false}, Ratio{true, 50, 500, true}, Ratio{true, 500, -1, false}})
        EXPECT_EQ(CanFdRatioWarning(r.fd, r.nominal, r.data), r.warn) << r.nominal << "/" << r.data;
}

TEST(CanFdChannelRulesTest, ListsOfTheSendOptions) {
    EXPECT_EQ(SendBufferHint(100), L"*10 = 1000 帧,输入范围10-4096");
    EXPECT_EQ(CanFdQueuePolicies().size(), 2u);
}

}  // namespace
