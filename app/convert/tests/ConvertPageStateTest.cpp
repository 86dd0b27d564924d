// The conversion page's one state: what each phase enables, and the event
// orders that must not enable Start early.
#include "app/convert/ConvertPageState.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Expect {
    ConvertPhase phase;
    bool start, stop, panels;
};

void Check(const CConvertPageState& s, const Expect& e, const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(s.Phase(), e.phase);
    const ConvertEnabling en = s.Enabling();
    EXPECT_EQ(en.start, e.start);
    EXPECT_EQ(en.stop, e.stop);
    EXPECT_EQ(en.panels, e.panels);
}

TEST(ConvertPageState, EnablingFollowsThePhaseOnly) {
    CConvertPageState s;
    s.SetBound(true);
    Check(s, {ConvertPhase::Idle, true, false, true}, "idle");
    ASSERT_TRUE(s.ScanStarted());
    Check(s, {ConvertPhase::Scanning, false, false, false}, "scanning");
    EXPECT_TRUE(s.ScanStarted());  // a newer folder while scanning stays scanning
    EXPECT_FALSE(s.RunStarted());  // no run over a scan
    ASSERT_TRUE(s.ScanEnded());
    ASSERT_TRUE(s.RunStarted());
    Check(s, {ConvertPhase::Converting, false, true, false}, "converting");
    EXPECT_FALSE(s.ScanStarted());  // no scan over a run
    EXPECT_FALSE(s.ScanEnded());
    ASSERT_TRUE(s.StopRequested());
    Check(s, {ConvertPhase::Stopping, false, false, false}, "stopping");
    EXPECT_FALSE(s.StopRequested());
    EXPECT_FALSE(s.RunStarted());  // Start stays off until the worker has ended
    ASSERT_TRUE(s.RunEnded());
    Check(s, {ConvertPhase::Idle, true, false, true}, "idle again");
}

TEST(ConvertPageState, WithoutManagerNothingStarts) {
    CConvertPageState s;
    Check(s, {ConvertPhase::Idle, false, false, true}, "unbound");
    EXPECT_FALSE(s.RunStarted());
    EXPECT_EQ(s.Phase(), ConvertPhase::Idle);
}

TEST(ConvertPageState, StrayEndsChangeNothing) {
    CConvertPageState s;
    s.SetBound(true);
    EXPECT_FALSE(s.RunEnded());
    EXPECT_FALSE(s.ScanEnded());
    ASSERT_TRUE(s.RunStarted());
    EXPECT_FALSE(s.ScanEnded());  // a late scan end must not end the run
    Check(s, {ConvertPhase::Converting, false, true, false}, "still converting");
}

TEST(ConvertTexts, LogRowAndFileTimes) {
    EXPECT_EQ(LogRowText(9, 5, 3, 7, L"text"), L">09:05:03.007  text");
    EXPECT_EQ(LogRowText(23, 59, 59, 999, L""), L">23:59:59.999  ");
    EXPECT_EQ(FileTimeRangeText(L"", L""), L"[ , ]");
    EXPECT_EQ(FileTimeRangeText(L"2016-02-19 17:30:01", L"2016-02-19 17:40:01"),
              L"[2016-02-19 17:30:01 , 2016-02-19 17:40:01]");
}

}  // namespace
