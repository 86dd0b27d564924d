// The general panel's rules: naming preview, target folder, name check, the
// time range of a scan and the slider, and the snapshot the page takes.
#include "app/convert/ConvertText.h"
#include "app/convert/GeneralSettingModel.h"
#include "recfiles/framexport/FrameXport.h"

#include "ConvertTestUtil.h"

#include <QDir>

namespace convtest {

namespace {

class GeneralSetting : public ::testing::Test {
protected:
    void SetUp() override { PinTimeZone("CST-8"); }
    CGeneralSettingModel m;
};

TEST_F(GeneralSetting, PreviewOfEachNamingMode) {
    m.dstDir = L"/data/out/run1";
    m.nameText = L"trip_";
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"trip_run1001"}, {1, L"trip_001"}, {2, L"trip_2015-11-02_17-17-30"}};
    for (const auto& [mode, preview] : cases) {
        m.nameMode = mode;
        m.UpdatePreview();
        EXPECT_EQ(m.Preview(), preview) << mode;
    }
    EXPECT_EQ(m.GetSettingInfo().folderName, L"run1");
    // A folder without a separator keeps the last name; a trailing one is ignored.
    m.dstDir = L"plain";
    EXPECT_EQ(m.GetTargetFolderName(), L"run1");
    m.dstDir = L"/data/run2/";
    EXPECT_EQ(m.GetTargetFolderName(), L"run2");
}

TEST_F(GeneralSetting, ForbiddenNameCharactersAreRemoved) {
    m.nameMode = 1;
    EXPECT_FALSE(m.SetNameText(L"a:b"));
    EXPECT_EQ(m.nameText, L"ab");
    EXPECT_EQ(m.Preview(), L"ab001");
    EXPECT_FALSE(m.SetNameText(L"\\/:*?\"<>|x"));
    EXPECT_EQ(m.nameText, L"x");
    // A character the legacy code page lacks is a character like any other, not '?'.
    EXPECT_TRUE(m.SetNameText(L"Größe_데이터"));
    EXPECT_EQ(m.nameText, L"Größe_데이터");
}

TEST_F(GeneralSetting, AnEmptyTargetFolderBecomesCanDataInTheHomeFolder) {
    const std::wstring home = W(QDir::homePath().toStdString()) + L"/CANData";
    m.OnTargetFolderLeft();
    EXPECT_EQ(m.dstDir, home);
    m.dstDir.clear();
    EXPECT_EQ(m.GetSettingInfo().dstDir, home);
    EXPECT_EQ(m.dstDir, home);
}

TEST_F(GeneralSetting, ScanRangeThenThumbsNarrowIt) {
    // Before a scan the slider does nothing and there is no filter.
    EXPECT_FALSE(m.OnRangeChanged(0.2, 0.8));
    EXPECT_EQ(m.GetSettingInfo().timeFilter, 0);

    // Given reversed, the range is swapped.
    m.SetTimeRange(L"2016-02-19 17:40:01", L"2016-02-19 17:30:01");
    EXPECT_EQ(m.RangeStartText(), L"2016-02-19 17:30:01");
    EXPECT_EQ(m.RangeEndText(), L"2016-02-19 17:40:01");
    EXPECT_EQ(m.HintText(), L"已选取:[2016-02-19 17:30:01,2016-02-19 17:40:01]");
    GeneralSettingInfo info = m.GetSettingInfo();
    EXPECT_EQ(info.timeFilter, 0);
    EXPECT_EQ(info.startTimeMs, 0);
    EXPECT_EQ(info.startTimeText, L"");

    // 17:30:01 Beijing time is 09:30:01 UTC.
    const std::int64_t start = 1455874201;
    ASSERT_TRUE(m.OnRangeChanged(0.5, 1.0));
    EXPECT_EQ(m.HintText(), L"已选取:[2016-02-19 17:35:01,2016-02-19 17:40:01]");
    info = m.GetSettingInfo();
    EXPECT_EQ(info.timeFilter, 1);
    EXPECT_EQ(info.startTimeMs, (start + 300) * 1000);
    // The right thumb left at the bar's end bounds nothing: the scanned span
    // knows the data's end only as far as the files' times tell it.
    EXPECT_EQ(info.endTimeMs, kRangeOpenEnd);
    EXPECT_EQ(info.startTimeText, L"20160219173501");
    EXPECT_EQ(info.endTimeText, L"20160219174002");
    // Moved off it, it bounds the range, its last second included; the left
    // one at the bar's start bounds nothing on its side.
    ASSERT_TRUE(m.OnRangeChanged(0.0, 0.8));
    info = m.GetSettingInfo();
    EXPECT_EQ(info.startTimeMs, kRangeOpenStart);
    EXPECT_EQ(info.endTimeMs, (start + 481) * 1000);
    EXPECT_EQ(info.startTimeText, L"20160219173001");
    EXPECT_EQ(info.endTimeText, L"20160219173802");

    // Even the full extent dragged back counts as a choice (one second more).
    ASSERT_TRUE(m.OnRangeChanged(0.0, 1.0));
    EXPECT_EQ(m.GetSettingInfo().timeFilter, 1);
}

TEST_F(GeneralSetting, ARefreshWithoutRescanDropsTheNarrowedRange) {
    m.SetTimeRange(L"2016-02-19 17:30:01", L"2016-02-19 17:40:01");
    ASSERT_TRUE(m.OnRangeChanged(0.25, 0.75));
    ASSERT_EQ(m.GetSettingInfo().timeFilter, 1);
    m.ResetRange();
    EXPECT_EQ(m.LeftFraction(), 0.0);
    EXPECT_EQ(m.RightFraction(), 1.0);
    EXPECT_EQ(m.RangeStartText(), L"2016-02-19 17:30:01");
    EXPECT_EQ(m.HintText(), L"已选取:[2016-02-19 17:30:01,2016-02-19 17:40:01]");
    EXPECT_EQ(m.GetSettingInfo().timeFilter, 0);  // the thumbs show everything, so nothing is filtered
    EXPECT_TRUE(m.HasRange());
}

TEST_F(GeneralSetting, ApplyKeepsTheMatOptionsAndTheChosenSignals) {
    auto codec = std::make_shared<ScriptedCodec>();
    m.mat.selectedSignals = {{"Engine", {"Speed"}}};
    GeneralSettingInfo info;
    info.type = 10;
    info.srcDir = L"/src";
    info.dstDir = L"/dst/x";
    info.dbcPath = L"/a.dbc&/b.dbc";
    info.dbcProtocol = 0;
    info.matSetting.dbcHandle = CDbcHandle::Create(codec);
    info.matSetting.duplicateSignals = 1;
    info.matSetting.matStep = 5;
    m.ApplySettingInfo(info);
    EXPECT_EQ(m.mat.duplicateSignals, 1u);
    EXPECT_EQ(m.mat.matStep, 5u);
    EXPECT_EQ(m.mat.protocol, 0u);
    EXPECT_EQ(m.mat.dbcFiles, L"/a.dbc&/b.dbc");
    EXPECT_TRUE(m.mat.dbcHandle == info.matSetting.dbcHandle);
    EXPECT_EQ(m.mat.selectedSignals.size(), 1u);
    EXPECT_EQ(m.Preview(), L"x001");
    EXPECT_FALSE(m.DbcControlsVisible());
    m.type = kOutputCsvDbc;
    EXPECT_TRUE(m.DbcControlsVisible());

    const GeneralSettingInfo back = m.GetSettingInfo();
    EXPECT_EQ(back.formatIndex, kOutputCsvDbc);
    EXPECT_EQ(back.matSetting.matStep, 5u);
    EXPECT_EQ(back.matSetting.dbcHandle.Get(), info.matSetting.dbcHandle.Get());
}

TEST(ConvertText, ParseDateTimeTextIsLocalTime) {
    PinTimeZone("UTC0");
    EXPECT_EQ(ParseDateTimeText(L"2016-02-19 17:30:01"), 1455903001);
    PinTimeZone("CST-8");
    EXPECT_EQ(ParseDateTimeText(L"2016-02-19 17:30:01"), 1455874201);
    EXPECT_EQ(LocalTimeText(1455874201), L"2016-02-19 17:30:01");
    for (const wchar_t* bad : {L"", L"2016-02-19", L"1899-01-01 00:00:00", L"2016-13-01 00:00:00",
                               L"2016-02-19 24:00:00", L"2016-02-19 17:60:00"})
        EXPECT_FALSE(ParseDateTimeText(bad)) << bad;
}

TEST(ConvertText, LegacyForms) {
    EXPECT_EQ(ToAnsiString(L""), "");
    EXPECT_EQ(ToAnsiString(L"触发"), "\xB4\xA5\xB7\xA2");
    // Cut on a character boundary: no half of a two-byte character.
    EXPECT_EQ(ToAnsiCut(L"a触发", 4), "a\xB4\xA5");
    EXPECT_EQ(ToAnsiCut(L"abc", 99), "abc");
    EXPECT_EQ(FormatCountText(L"行数不能小于%d", 10000), L"行数不能小于10000");
    EXPECT_EQ(FormatCountText(L"%s %n", 1), L"%s %n");  // a language file's text is no format
    const std::wstring folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
}

}  // namespace

}  // namespace convtest
