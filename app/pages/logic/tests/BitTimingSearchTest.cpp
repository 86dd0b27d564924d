/*
 * Checks the search for CAN bit timings near a wanted rate, for three kinds of controller clock. A
 * calculator takes start values from a timing or register word, Calculate fills its rows, and
 * ChooseRow turns one row into the result; the search, shading and encoding functions are also
 * tested on their own. The order matters: rows exist only after Calculate, and they keep the rate
 * it was run with even if the inputs change later. Rates are recomputed here by a separate
 * formula, so the search is not judged by its own arithmetic.
 */
#include "app/pages/logic/BitTimingSearch.h"

#include "app/pages/logic/ClassicChannelRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

namespace {

BitTimingQuery Query(std::int64_t clockHz, std::int64_t desired, int sjwSel = 0, bool rule = true) {
    BitTimingQuery q;
    q.clockHz = clockHz;
    q.desired = desired;
    q.sjwSel = sjwSel;
    q.rule = rule;
    return q;
}

// A bit lasts 1 + TSEG1 + TSEG2 time quanta, the 1 being the sync segment. At 24 MHz, prescaler 6
// with segments 5 and 2 gives 24000000 / (6 x 8) = 500000. The division drops fractions.
std::int64_t Rate(const BitTimingSetting& s, std::int64_t clockHz) {
    return clockHz / (static_cast<std::int64_t>(s.prescaler) * (1 + s.tseg1 + s.tseg2));
}

bool HasRate(const std::vector<BitTimingSetting>& rows, std::int64_t clockHz, std::int64_t rate) {
    return std::any_of(rows.begin(), rows.end(), [&](const BitTimingSetting& s) { return Rate(s, clockHz) == rate; });
}

TEST(BitTimingSearchTest, UsbLoggerAt24MHzListsTheExactSettingInGreen) {
    CBitTimerCalc calc(BitTimerKind::Tervix);
    EXPECT_EQ(calc.desired, 500000);
    calc.Calculate();
    const auto& rows = calc.Rows();
    // The setting lists prescaler, TSEG1, TSEG2, SJW and triple sampling, in that order. Its
    // sample point is (1 + 5) / 8 = 75 %.
    const auto it = std::find(rows.begin(), rows.end(), BitTimingSetting{6, 5, 2, 1, false});
    ASSERT_NE(it, rows.end());
    const int row = static_cast<int>(it - rows.begin());
    EXPECT_EQ(calc.RowTexts(row), (std::array<std::wstring, 5>{L"0x0006", L"5, 2", L"75.0%", L"500000", L"0.00%"}));
    EXPECT_EQ(calc.Shade(row), RowShade::Green);
    for (const BitTimingSetting& s : rows) {
        EXPECT_TRUE(TervixSegmentsAllowed(s.tseg1, s.tseg2, s.sjw));
        // The window is half a percent either side of 500000, both limits excluded.
        EXPECT_GT(Rate(s, kTervixClockHz), 497500);
        EXPECT_LT(Rate(s, kTervixClockHz), 502500);
    }
    // Search order: TSEG2, then TSEG1, then prescaler.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const BitTimingSetting& a, const BitTimingSetting& b) {
        return std::tie(a.tseg2, a.tseg1, a.prescaler) < std::tie(b.tseg2, b.tseg1, b.prescaler);
    }));
}

TEST(BitTimingSearchTest, TheWindowIsStrictOnBothSides) {
    // 19.9 MHz / 100 = 199000 = 200000 x 995/1000 exactly; 20.1 MHz / 100 = 201000 = 200000 x 1005/1000.
    for (double mhz : {19.9, 20.1}) {
        SCOPED_TRACE(mhz);
        const std::int64_t clockHz = ClockMHzToHz(mhz);
        // The clock must convert to exactly 19900000 or 20100000 Hz; one hertz too few would
        // already lower this quotient by 1 and miss the edge being tested.
        const std::int64_t edge = clockHz / 100;
        EXPECT_FALSE(HasRate(SearchBitTimings(BitTimerKind::Lpc, Query(clockHz, 200000)), clockHz, edge));
        // Moved one bit/s towards the edge, the same rate is inside.
        const std::int64_t nearer = mhz < 20 ? 199999 : 200001;
        // For 199999 the lower limit is 198999.005, so 199000 is now just inside; for 200001 the
        // upper limit is 201001.005, which lets 201000 in.
        EXPECT_TRUE(HasRate(SearchBitTimings(BitTimerKind::Lpc, Query(clockHz, nearer)), clockHz, edge));
    }
}

TEST(BitTimingSearchTest, SixMegabitsGetsTheirWindow) {
    // desired x 1005 passes 32 bits: the window must still be 5970000 < rate < 6030000.
    const auto rows = SearchBitTimings(BitTimerKind::Lpc, Query(kLpcClockHz, 6000000));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), BitTimingSetting{1, 4, 3, 1, false}) != rows.end());
    for (const BitTimingSetting& s : rows) {
        EXPECT_GT(Rate(s, kLpcClockHz), 5970000);
        EXPECT_LT(Rate(s, kLpcClockHz), 6030000);
    }
    // A wanted rate of 0 gives an empty list, not an error.
    EXPECT_TRUE(SearchBitTimings(BitTimerKind::Tervix, Query(kTervixClockHz, 0)).empty());
}

TEST(BitTimingSearchTest, WhereTheSearchStartsWithAndWithoutTheRule) {
    struct Case {
        BitTimerKind kind;
        std::int64_t clockHz, desired;
        int sjwSel;
        bool rule;
        int firstTseg2;
    };
    // With the rule on, TSEG2 starts no lower than SJW, which is sjwSel + 1: selection 3 starts at
    // 4. With it off, the start is 2 for Tervix and 1 for the other two kinds, even where SJW is
    // 4.
    const Case cases[] = {
        {BitTimerKind::Tervix, kTervixClockHz, 500000, 0, false, 2},
        {BitTimerKind::Tervix, kTervixClockHz, 500000, 3, true, 4},
        {BitTimerKind::TervixNet, kTervixNetClockHz, 250000, 0, false, 1},
        {BitTimerKind::TervixNet, kTervixNetClockHz, 250000, 3, false, 1},
        {BitTimerKind::TervixNet, kTervixNetClockHz, 250000, 2, true, 3},
        {BitTimerKind::Lpc, kLpcClockHz, 500000, 3, false, 1},
        {BitTimerKind::Lpc, kLpcClockHz, 500000, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.sjwSel * 10 + c.rule);
        const auto rows = SearchBitTimings(c.kind, Query(c.clockHz, c.desired, c.sjwSel, c.rule));
        ASSERT_FALSE(rows.empty());
        // Rows come in ascending TSEG2, so the first row shows where the search began.
        EXPECT_EQ(rows.front().tseg2, c.firstTseg2);
        EXPECT_EQ(rows.front().sjw, c.sjwSel + 1);
    }
    // Without the rule the USB logger's table still keeps SJW at or below TSEG2; the others do not.
    const auto tervix = SearchBitTimings(BitTimerKind::Tervix, Query(kTervixClockHz, 500000, 3, false));
    ASSERT_FALSE(tervix.empty());
    for (const BitTimingSetting& s : tervix) EXPECT_LE(s.sjw, s.tseg2);
}

// Opening the calculator on a preset and calculating must list that very preset, or the user could
// not pick again what was already set. The comparison is made on the encoded form, because that is
// what the preset tables hold.
TEST(BitTimingSearchTest, EveryPresetIsOfferedAtItsRate) {
    for (const CanBaudPreset& p : CanBaudPresetTable()) {
        SCOPED_TRACE(p.value);
        CBitTimerCalc calc(BitTimerKind::Tervix, p.timing);
        calc.Calculate();
        const auto& rows = calc.Rows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const BitTimingSetting& s) { return SameCanTiming(ToCanBitTiming(s), p.timing); }));
    }
    for (const CanBaudPreset& p : NetBaudPresetTable()) {
        SCOPED_TRACE(p.value);
        CBitTimerCalc calc(BitTimerKind::TervixNet, p.timing);
        calc.Calculate();
        const auto& rows = calc.Rows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const BitTimingSetting& s) { return SameCanTiming(ToCanBitTiming(s), p.timing); }));
    }
    for (const MiniBaudPreset& p : MiniBaudPresetTable()) {
        SCOPED_TRACE(p.word);
        CBitTimerCalc calc(BitTimerKind::Lpc, p.word);
        calc.Calculate();
        const auto& rows = calc.Rows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const BitTimingSetting& s) { return ToLpcWord(s) == p.word; }));
    }
}

TEST(BitTimingSearchTest, StartValuesAndChoosing) {
    // A 500 kbit/s timing of the USB loggers opened in the network loggers' calculator.
    const CanBitTiming usb500{3, 1, 2, 1, 5};
    CBitTimerCalc net(BitTimerKind::TervixNet, usb500);
    // The same divider runs from another clock here: 8 MHz / (6 x 8) is 166666 with the fraction
    // dropped, where 24 MHz gives 500000.
    EXPECT_EQ(net.desired, 166666);
    EXPECT_EQ(net.sjwSel, 2);
    EXPECT_FALSE(net.triple);  // never taken from BpsSmp
    EXPECT_TRUE(SameCanTiming(net.TimingResult(), usb500));
    EXPECT_FALSE(net.ChooseRow(0));  // nothing calculated yet: the start value stays
    EXPECT_TRUE(SameCanTiming(net.TimingResult(), usb500));

    CBitTimerCalc usb(BitTimerKind::Tervix);
    usb.Calculate();
    ASSERT_GT(usb.RowCount(), 0);
    usb.triple = true;       // ticked after the calculation: OK still takes it
    usb.desired = 250000;    // not recalculated: the cells keep the calculation's rate
    const int row = static_cast<int>(std::find(usb.Rows().begin(), usb.Rows().end(), BitTimingSetting{6, 5, 2, 1, false}) -
                                     usb.Rows().begin());
    // The deviation is still measured against 500000, the rate in force when Calculate ran, not
    // against the 250000 set since.
    EXPECT_EQ(usb.RowTexts(row)[4], L"0.00%");
    EXPECT_EQ(usb.Shade(row), RowShade::Green);
    ASSERT_TRUE(usb.ChooseRow(row));
    const CanBitTiming chosen = usb.TimingResult();
    // The fourth member is 1 although the row was found without triple sampling, since the tick is
    // read when the row is chosen. SJW comes from the row and is stored as 0.
    EXPECT_TRUE(SameCanTiming(chosen, CanBitTiming{3, 1, 0, 1, 5}));

    // The register word: SJW from bits 14-15, the triple box from bit 23.
    CBitTimerCalc mini(BitTimerKind::Lpc, 0xBAC005u);
    EXPECT_EQ(mini.desired, 500000);
    EXPECT_EQ(mini.sjwSel, 3);
    EXPECT_TRUE(mini.triple);
    EXPECT_EQ(mini.WordResult(), 0xBAC005u);
    mini.Calculate();
    const auto it = std::find_if(mini.Rows().begin(), mini.Rows().end(),
                                 [](const BitTimingSetting& s) { return ToLpcWord(s) == 0xBAC005u; });
    ASSERT_NE(it, mini.Rows().end());
    // For this kind the segment cell shows the register's own values, one below the real 11 and 4,
    // unlike the "5, 2" of the USB logger above. The sample point uses the real ones: 12 / 16 = 75
    // %.
    EXPECT_EQ(mini.RowTexts(static_cast<int>(it - mini.Rows().begin())),
              (std::array<std::wstring, 5>{L"0x00BAC005", L"10, 3", L"75.0%", L"500000", L"0.00%"}));
    EXPECT_EQ(CBitTimerCalc(BitTimerKind::Lpc).WordResult(), 0u);
}

TEST(BitTimingSearchTest, Highlighting) {
    struct Case {
        BitTimerKind kind;
        BitTimingSetting s;
        std::int64_t clockHz, desired;
        RowShade shade;
    };
    // Sample points follow from (1 + TSEG1) / (1 + TSEG1 + TSEG2). Segments 7 and 4 sit at 66.7 %,
    // so an exact rate alone earns no colour. For 6 and 1, 50 bit/s off 1000050 is 0.005 % and
    // yellow, 150 off 1000150 is 0.015 % and plain. The last case is exact at 70 % and still
    // green.
    const Case cases[] = {
        // The mini devices want 11/4 for green; other exact rates at 75 % are yellow.
        {BitTimerKind::Lpc, {6, 11, 4, 4, false}, kLpcClockHz, 500000, RowShade::Green},
        {BitTimerKind::Lpc, {12, 5, 2, 1, false}, kLpcClockHz, 500000, RowShade::Yellow},
        {BitTimerKind::Lpc, {8, 7, 4, 1, false}, kLpcClockHz, 500000, RowShade::None},
        // 87.5 % and under 0.01 % away, either side.
        {BitTimerKind::TervixNet, {1, 6, 1, 1, false}, kTervixNetClockHz, 1000050, RowShade::Yellow},
        {BitTimerKind::TervixNet, {1, 6, 1, 1, false}, kTervixNetClockHz, 999950, RowShade::Yellow},
        {BitTimerKind::TervixNet, {1, 6, 1, 1, false}, kTervixNetClockHz, 1000150, RowShade::None},
        {BitTimerKind::TervixNet, {1, 6, 1, 1, false}, kTervixNetClockHz, 1000000, RowShade::Green},
        {BitTimerKind::Tervix, {5, 6, 3, 1, false}, kTervixClockHz, 480000, RowShade::Green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desired * 10 + static_cast<int>(c.kind));
        EXPECT_EQ(BitTimingRowShade(c.kind, c.s, c.clockHz, c.desired), c.shade);
    }
}

TEST(BitTimingSearchTest, EncodingsAndRates) {
    const BitTimingSetting s{6, 11, 4, 4, true};
    // The word holds each value less 1: prescaler 5 in the low bits, SJW 3 from bit 14, TSEG1 10
    // from bit 16, TSEG2 3 from bit 20, with triple sampling at bit 23.
    EXPECT_EQ(ToLpcWord(s), 0xBAC005u);
    EXPECT_TRUE(SameCanTiming(ToCanBitTiming(s), CanBitTiming{9, 3, 3, 1, 5}));
    // This is the same word without bit 23: triple sampling does not change the rate.
    EXPECT_EQ(LpcBitRate(0x3AC005u, kLpcClockHz), 500000);
    EXPECT_EQ(ClassicBitRate(CanBitTiming{3, 1, 0, 0, 5}, kTervixClockHz), 500000);
    EXPECT_EQ(ClockMHzToHz(16.384), 16384000);
    EXPECT_EQ(ClockMHzToHz(0), 0);
}

}  // namespace
