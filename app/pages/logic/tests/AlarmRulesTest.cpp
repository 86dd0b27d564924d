/*
 * Checks the rules behind the alarm pages: which causes a model offers, how SMS causes map to tick
 * boxes and back, how a typed GPS circle is checked and normalised, and how track times become a
 * summary. Most checks are tables of inputs with the exact texts or error numbers expected. The
 * area check hands back a corrected copy along with its error, so both are compared.
 */
#include "app/pages/logic/AlarmRules.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AlarmRulesTest, CausesPerModel) {
    using V = std::vector<DWORD>;
    struct Case {
        int type;
        V doCauses;
        bool sms;
    };
    const Case cases[] = {
        {0, {0, 1, 2}, true},     {3, {0, 1, 2, 3}, true}, {4, {1, 3}, false},    {6, {0, 1, 2}, true},
        {7, {0, 1, 2, 3}, true},  {9, {0, 1, 2}, true},    {11, {0, 1, 2, 3}, true},
        {12, {0, 1, 2}, true},  // positions, but no area alarm on its outputs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComboValues(DoCauseOptions(c.type)), c.doCauses) << c.type;
        // The second argument is the opposite of the expected answer, which proves that for these
        // types the model decides and the argument is ignored.
        EXPECT_EQ(SmsCausesAllowed(c.type, !c.sms), c.sms) << c.type;
    }
    EXPECT_TRUE(DoCauseOptions(25).empty());
    // For a type outside the table the second argument comes back as the answer: true for 25 here,
    // false for -1 below.
    EXPECT_TRUE(SmsCausesAllowed(25, true));
    EXPECT_FALSE(SmsCausesAllowed(-1, false));
    EXPECT_EQ(AlarmCauseTable()[3].stringId, 560u);
}

TEST(AlarmRulesTest, SmsCauseBoxes) {
    // The order of the list does not matter, and 7 and -1 are dropped because they have no box
    // among the four.
    EXPECT_EQ(SmsCauseBoxes({3, 0, 2, 7, -1}, true), (std::array<bool, 4>{true, false, true, true}));
    // Without storage alarms the storage causes show no box.
    const auto boxes = SmsCauseBoxes({0, 1, 2, 3}, false);
    EXPECT_EQ(boxes, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(SmsCausesFromBoxes(boxes), (std::vector<int>{1, 3}));
    EXPECT_EQ(SmsCausesFromBoxes({true, true, true, true}), (std::vector<int>{0, 1, 2, 3}));
    // Causes no box shows (a storage cause on a model without storage, a number
    // beyond the boxes) stay where they stood in the loaded list, as the file
    // held them: the device raises none it cannot; a box ticked goes last.
    EXPECT_EQ(SmsCausesFromBoxes({false, true, false, true}, {12, 3, 0}, false), (std::vector<int>{12, 3, 0, 1}));
    // With storage alarms the box of cause 0 is on show, so leaving it unticked removes the cause;
    // in the case above it was hidden and therefore kept.
    EXPECT_EQ(SmsCausesFromBoxes({false, false, false, true}, {0, 3}, true), (std::vector<int>{3}));
}

TEST(AlarmRulesTest, AreaDialogChecks) {
    struct Case {
        const wchar_t *lat, *lon, *radius;
        UINT error;
        const wchar_t *outLat, *outLon, *outRadius;
    };
    // Latitude is checked first, then longitude, then radius. The first failure stops the work:
    // that field and the later ones keep the typed text, while earlier ones are already
    // normalised. Text that is no number counts as 0, which passes as a coordinate but fails as a
    // radius. The limits 90, 180 and 50 are themselves allowed.
    const Case cases[] = {
        {L"12.5", L"-120", L"50", 0, L"12.500000", L"-120.000000", L"50.00"},
        {L"", L"", L"500", 0, L"0.000000", L"0.000000", L"500.00"},
        {L"90", L"180", L"50.004", 0, L"90.000000", L"180.000000", L"50.00"},
        {L"1", L"2", L"49.99", 594, L"1.000000", L"2.000000", L"49.99"},
        {L"1", L"180.5", L"100", 593, L"1.000000", L"180.5", L"100"},
        {L"-90.01", L"0", L"100", 592, L"-90.01", L"0", L"100"},
        {L"x", L"y", L"z", 594, L"0.000000", L"0.000000", L"z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat);
        GpsAreaCfg typed;
        typed.InnerOutter = 1;
        typed.CircleCLat = c.lat;
        typed.CircleCLong = c.lon;
        typed.CircleRadius = c.radius;
        const GpsAreaCheck r = CheckGpsArea(typed);
        EXPECT_EQ(r.errorId, c.error);
        EXPECT_EQ(r.area.InnerOutter, 1);
        EXPECT_EQ(r.area.CircleCLat, c.outLat);
        EXPECT_EQ(r.area.CircleCLong, c.outLon);
        EXPECT_EQ(r.area.CircleRadius, c.outRadius);
    }
    EnglishScope english;
    EXPECT_EQ(LoadLangString(594), L"Radius too small: at least 50.00 m");
}

TEST(AlarmRulesTest, TrackSummary) {
    using plat::MakeSystemTime;
    EXPECT_FALSE(SummariseTrack({}).any);

    const SYSTEMTIME a = MakeSystemTime(2024, 3, 1, 8, 0, 0);
    // 90061 s is 86400 + 3600 + 60 + 1, so the hours must run on past 24 and give 25:1:1, without
    // zero padding.
    const SYSTEMTIME b = MakeSystemTime(2024, 3, 2, 9, 1, 1);   // a + 90061 s
    const SYSTEMTIME c = MakeSystemTime(2024, 3, 1, 12, 0, 0);
    struct Case {
        std::vector<SYSTEMTIME> times;
        const wchar_t *start, *end, *duration;
    };
    const Case cases[] = {
        {{a, c, b}, L"2024-03-01 08:00:00", L"2024-03-02 09:01:01", L"25:1:1"},
        // The later file first: still the earliest and latest point, never a negative span.
        {{c, b, a}, L"2024-03-01 08:00:00", L"2024-03-02 09:01:01", L"25:1:1"},
        {{b}, L"2024-03-02 09:01:01", L"2024-03-02 09:01:01", L"0:0:0"},
        {{MakeSystemTime(2024, 12, 31, 23, 59, 59), MakeSystemTime(2025, 1, 1, 0, 0, 0)}, L"2024-12-31 23:59:59",
         L"2025-01-01 00:00:00", L"0:0:1"},
    };
    for (const Case& t : cases) {
        const TrackSummary s = SummariseTrack(t.times);
        EXPECT_TRUE(s.any);
        EXPECT_EQ(s.start, t.start);
        EXPECT_EQ(s.end, t.end);
        EXPECT_EQ(s.duration, t.duration);
    }
    EXPECT_EQ(FormatTrackDuration(90061), L"25:1:1");
    // Division truncates towards zero and remainders keep the sign: -90061 / 3600 is -25 with -61
    // left, which gives -1 minute and -1 second.
    EXPECT_EQ(FormatTrackDuration(-90061), L"-25:-1:-1");
    // 3.6 billion seconds does not fit a signed 32-bit integer, so the duration has to be carried
    // in 64 bits.
    EXPECT_EQ(FormatTrackDuration(3600LL * 1000000), L"1000000:0:0");
}

}  // namespace
