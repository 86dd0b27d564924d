/*
 * Pins the exact texts the viewer shows and sends: distances, durations, speeds, local times and
 * page arguments, and the script built from a name and its arguments. The figures are compared as
 * formatted text, so rounding is part of what is checked. The script tests need no browser,
 * because they look at the built source or at a CWebPage without a document.
 */
#include "trackview/TrackFigures.h"
#include "trackview/WebPage.h"
#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace trackview {

TEST(TrackFigures, DistancesFromKnownCoordinates) {
    // Points are longitude, then latitude. The values fix the earth radius near 6378 km: 0.009
    // degrees give 1.002 km, where 6371 km would give 1.001.
    struct Case { GpsTrackPoint a, b; const char* km; } cases[] = {
        {{114.0, 30.0}, {114.0, 30.009}, "1.002"},   // along one meridian
        {{0.0, 0.0}, {0.01, 0.0}, "1.113"},          // along the equator
        {{10.0, 50.0}, {10.0, 50.0}, "0.000"},       // standing still
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Format("%.3lf", GreatCircleKm(c.a, c.b)), c.km);
        EXPECT_EQ(plat::Format("%.3lf", GreatCircleKm(c.b, c.a)), c.km);
    }
    EXPECT_EQ(TrackLengthKm({}), 0.0);
    EXPECT_EQ(TrackLengthKm({{1, 2}}), 0.0);
    EXPECT_EQ(plat::Format("%.3lf", TrackLengthKm({{0, 0}, {0.01, 0}, {0.02, 0}})), "2.226");
}

TEST(TrackFigures, DurationsAndSpeeds) {
    // The day part appears from 86400 seconds on, and a negative span keeps its sign in front: -61
    // is one minute and one second.
    struct Case { std::int64_t s; const char* text; } cases[] = {
        {0, "00:00:00"},
        {3600, "01:00:00"},
        {86399, "23:59:59"},
        {86400, "1天 00:00:00"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "1天 02:03:04"},
        {40 * 86400 + 5, "40天 00:00:05"},
        {-61, "-00:01:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.s), c.text) << c.s;
    EXPECT_EQ(FormatAverageSpeed(1.002, 3600), "1.002km/h");
    EXPECT_EQ(FormatAverageSpeed(5.0, 0), "-");
    EXPECT_EQ(FormatAverageSpeed(5.0, -10), "-");
}

TEST(TrackFigures, CalendarTimesInThePinnedZone) {
    // The C library rereads TZ at tzset, so it follows both the change and the restore below.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const std::time_t t = ToCalendarTime(plat::MakeSystemTime(2021, 3, 4, 5, 6, 7));
    EXPECT_EQ(t, 1614805567);  // 2021-03-03T21:06:07Z
    EXPECT_EQ(FormatCalendarTime(t), "2021-03-04 05:06:07");
    EXPECT_EQ(ToCalendarTime(plat::MakeSystemTime(1601, 1, 1, 0, 0, 0)), 0);
    // Zero is midnight UTC, eight hours earlier than this zone's clock.
    EXPECT_EQ(FormatCalendarTime(0), "1970-01-01 08:00:00");
    unsetenv("TZ");
    tzset();
}

TEST(TrackFigures, PageArgumentTexts) {
    // Speed goes in as metres per second: 10.0 times 3.6 is 36 km/h.
    const auto args = PointArguments({113.123456789, -22.5}, plat::MakeSystemTime(2020, 1, 2, 3, 4, 5), 10.0);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "113.123457");
    EXPECT_EQ(args[1], "-22.500000");
    EXPECT_EQ(args[2], "2020-01-02 03:04:05");
    EXPECT_EQ(args[3], "36.000km/h");
    EXPECT_EQ(StrokeColourText(0, 255, 0), "#00ff00");
    EXPECT_EQ(StrokeColourText(0xAB, 0x0C, 0xFF), "#ab0cff");
}

TEST(WebPage, ArgumentsTravelAsJsonNeverAsSource) {
    const std::string call = BuildScriptCall("add", {"1.0", "x'); alert(1); ('", "a\"b\\c\n"});
    // The single quotes stay as they are, since JSON delimits with double quotes; the quote,
    // backslash and newline come out escaped.
    EXPECT_NE(call.find(R"(["1.0","x'); alert(1); ('","a\"b\\c\n"])"), std::string::npos) << call;
    EXPECT_NE(call.find(R"(window[["add"][0]])"), std::string::npos) << call;
    for (const char* bad : {"", "a b", "alert(1)", "1abc", "x;y", "clear()"})
        EXPECT_EQ(BuildScriptCall(bad, {}), "") << bad;
    EXPECT_FALSE(BuildScriptCall("setStroke", {"#00ff00", "4"}).empty());
    CWebPage page;
    EXPECT_FALSE(page.CallScript("clear"));  // no document yet
}

}  // namespace trackview
