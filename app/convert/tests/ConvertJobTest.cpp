// The parameter block of a run, filled from the two panels' snapshots; the
// file selection of a scan; how each result is reported.
#include "app/convert/ConvertJob.h"

#include "ConvertTestUtil.h"

namespace convtest {

namespace {

struct SplitCase {
    std::int32_t splitMode;
    std::uint32_t splitValue;
    std::uint8_t noSplit;
};

class SplitFill : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFill, SplitValueOfEachMode) {
    AdvancedSettingInfo a;
    a.splitMode = GetParam().splitMode;
    a.frameCount = 50000;
    a.sizeKB = 300;
    FrameXportParams block;
    block.splitValue = 777;  // from an earlier run
    FillFrameXportParams(GeneralSettingInfo{}, a, block);
    EXPECT_EQ(block.splitMode, GetParam().splitMode);
    EXPECT_EQ(block.splitValue, GetParam().splitValue);
    EXPECT_EQ(block.noSplit, GetParam().noSplit);
}

INSTANTIATE_TEST_SUITE_P(Modes, SplitFill,
                         ::testing::Values(SplitCase{0, 50000, 0}, SplitCase{1, 300 * 1024, 0},
                                           SplitCase{2, 777, 1}));  // one file per source keeps the old value

TEST(Fill, EveryFieldFromItsSnapshot) {
    auto codec = std::make_shared<ScriptedCodec>();
    GeneralSettingInfo g;
    g.type = 10;
    g.nameMode = 2;
    g.srcDir = L"/src";
    g.dstDir = L"/dst/run";
    g.fileName = L"n";
    g.folderName = L"run";
    g.timeFilter = 1;
    g.channelMerge = 1;
    g.startTimeMs = 1000;
    g.endTimeMs = 2000;
    g.startTimeText = L"20160219173001";
    g.endTimeText = L"20160219174001";
    g.dbcPath = L"/a.dbc&/b.dbc";
    g.dbcProtocol = 1;
    g.matSetting.dbcHandle = CDbcHandle::Create(codec);
    g.matSetting.duplicateSignals = 1;
    g.matSetting.selectedSignals = {{"M", {"S"}}};
    g.matSetting.matStep = 3;
    g.timerIds.period = 100;
    g.timerIds.timedIdsAll[2] = {0x100, 0x101};
    g.timerIds.exportIds[2] = {0x101};
    AdvancedSettingInfo a;
    a.failAbort = 0;
    a.relativeTime = 1;
    a.triggerMode = 1;
    a.triggerId = 0x123;
    a.triggerText = std::wstring(60, L'触');  // 120 bytes in the legacy code page
    a.extractAroundTrigger = 1;
    a.extractMinutes = 4;

    FrameXportParams block;
    block.fileCount = 3;
    block.fileSelected = {1, 0, 1};
    FillFrameXportParams(g, a, block);
    EXPECT_EQ(block.type, 10);
    EXPECT_EQ(block.nameMode, 2);
    EXPECT_EQ(block.srcDir, L"/src");
    EXPECT_EQ(block.dstDir, L"/dst/run");
    EXPECT_EQ(block.fileName, L"n");
    EXPECT_EQ(block.folderName, L"run");
    EXPECT_EQ(block.abortOnError, 0);
    EXPECT_EQ(block.timeFilter, 1);
    EXPECT_EQ(block.channelMerge, 1);
    EXPECT_EQ(block.relativeTime, 1);
    EXPECT_EQ(block.startTimeMs, 1000);
    EXPECT_EQ(block.endTimeText, L"20160219174001");
    EXPECT_EQ(block.triggerMode, 1);
    EXPECT_EQ(block.triggerId, 0x123u);
    // At most 99 bytes: 49 whole characters, no half of the fiftieth.
    EXPECT_EQ(block.triggerText.size(), 98u);
    EXPECT_EQ(block.triggerText.substr(0, 2), "\xB4\xA5");
    EXPECT_EQ(block.dbcPath, L"/a.dbc&/b.dbc");
    EXPECT_EQ(block.dbcProtocol, 1);
    EXPECT_EQ(block.extractAroundTrigger, 1);
    EXPECT_EQ(block.extractMinutes, 4);
    EXPECT_EQ(block.dbcHandle, g.matSetting.dbcHandle.Get());
    EXPECT_EQ(block.duplicateSignals, 1u);
    EXPECT_EQ(block.selectedSignals, g.matSetting.selectedSignals);
    EXPECT_EQ(block.matStep, 3u);
    EXPECT_EQ(block.timedPeriod, 100u);
    EXPECT_EQ(block.timedPeriod2, 100u);
    EXPECT_EQ(block.timedIds[2], (std::vector<std::uint32_t>{0x100, 0x101}));
    EXPECT_EQ(block.exportIds[2], std::vector<std::uint32_t>{0x101});
    // The scan and the file list own the selection.
    EXPECT_EQ(block.fileCount, 3);
    EXPECT_EQ(block.fileSelected, (std::vector<std::uint8_t>{1, 0, 1}));
}

TEST(Fill, AHugeSizeSaturatesInsteadOfWrapping) {
    AdvancedSettingInfo a;
    a.splitMode = 1;
    a.sizeKB = 5000000;  // about 4.8 GiB
    FrameXportParams block;
    FillFrameXportParams(GeneralSettingInfo{}, a, block);
    EXPECT_EQ(block.splitValue, 0xFFFFFFFFu);
}

TEST(Scan, RangeOverTheFilesAndTheirSelection) {
    SourceScanResult r;
    r.listed = true;
    r.files = {{L"/a.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:00"},
               {L"/b.CRF", "", ""},
               {L"/c.CRF", "2016-02-19 09:00:00", "2016-02-19 10:00:00"}};
    ComputeScanRange(r);
    EXPECT_EQ(r.earliest, "2016-02-19 09:00:00");
    EXPECT_EQ(r.latest, "2016-02-19 17:40:00");
    EXPECT_TRUE(r.HasTimeRange());

    FrameXportParams block;
    ApplyScanToParams(r, block);
    EXPECT_EQ(block.fileCount, 3);
    EXPECT_EQ(block.fileSelected, (std::vector<std::uint8_t>{1, 1, 1}));
    SetFileSelected(block, 1, false);
    SetFileSelected(block, 3, false);  // no such row
    SetFileSelected(block, -1, false);
    EXPECT_EQ(block.fileSelected, (std::vector<std::uint8_t>{1, 0, 1}));

    SourceScanResult timeless;
    timeless.listed = true;
    timeless.files = {{L"/b.CRF", "", ""}};
    ComputeScanRange(timeless);
    EXPECT_FALSE(timeless.HasTimeRange());
    SourceScanResult none;  // nothing listed: the selection stays
    ApplyScanToParams(none, block);
    EXPECT_EQ(block.fileCount, 3);
}

TEST(Report, EachResultHasItsText) {
    const std::pair<int, const wchar_t*> table[] = {
        {1, L"未初始化"}, {2, L"创建文件夹或文件失败"}, {3, L"写文件失败"}, {4, L"读文件失败"},
        {5, L"文件夹无数据"}, {6, L"数据不是定时存储模式下录取，不能转化为选定的格式"},
        {7, L"定时间隔内无数据时选择的是【不记录】, 不能转换"}, {8, L"磁盘已满"}, {9, L"路径或者文件名无效"},
        {10, L"读取文件头出错"}, {11, L"选取的时间段无数据"}, {12, L"没有检测到任何移动磁盘"},
        {13, L"DBC文件缺失或打开失败"}, {14, L"请确保目录下只有一份INI配置文件"},
        {15, L"请确保目录下只有一份json配置文件"}, {16, L"json文件内容不正确"}};
    for (const auto& [code, text] : table) {
        const ConvertReport r = MakeConvertReport(code, 5000, false);
        EXPECT_EQ(r.logText, text) << code;
        EXPECT_EQ(r.boxText, text) << code;
        EXPECT_FALSE(r.askOpenFolder);
    }
    const ConvertReport ok = MakeConvertReport(0, 65999, false);
    EXPECT_EQ(ok.logText, L"转换完成 消耗时间:65 s\n");
    EXPECT_EQ(ok.boxText, L"转换成功, 打开文件夹？");
    EXPECT_TRUE(ok.askOpenFolder);
    const ConvertReport stopped = MakeConvertReport(0, 3000, true);
    EXPECT_EQ(stopped.logText, L"转换已停止, 用时 3 秒\n");
    EXPECT_EQ(stopped.boxText, L"");
    EXPECT_FALSE(stopped.askOpenFolder);
    const ConvertReport init = MakeConvertReport(kConvertInitFailed, 0, false);
    EXPECT_EQ(init.logText, L"初始化失败！");
    EXPECT_EQ(init.boxText, L"初始化失败！");
    // Damaged sources: no success, a warning led by the library's verdict
    // (what was lost, or that nothing was) that names what was damaged.
    for (const wchar_t* verdict : {L"转换完成, 但有 3 帧未转换", L"转换完成: 源文件有损坏, 但没有丢失任何帧, 读到的帧全部转换"}) {
        const ConvertReport damaged = MakeConvertReport(kXportDamaged, 2500, false, {verdict, L"/r/a.CRF 第2块"});
        EXPECT_EQ(damaged.logText, std::wstring(verdict) + L" 2 s\n");
        EXPECT_EQ(damaged.boxText, std::wstring(verdict) + L"\n/r/a.CRF 第2块");
        EXPECT_FALSE(damaged.askOpenFolder);
        EXPECT_TRUE(damaged.warning);
    }
    // A success where no program opens folders: the box names the folder, and asks nothing.
    const ConvertReport shown = MakeConvertReport(0, 1000, false, {}, false, L"/home/u/CANData");
    EXPECT_EQ(shown.boxText, L"转换成功, 输出文件在:\n/home/u/CANData");
    EXPECT_FALSE(shown.askOpenFolder);
    EXPECT_TRUE(shown.reachedEnd);
    // "Abort" ended the run at a damaged file: a warning that says the files after it are missing.
    const ConvertReport ended = MakeConvertReport(kXportEndedAtDamage, 1000, false, {L"未转换: /r/b.CRF", L"/r/a.CRF 第2块"});
    EXPECT_EQ(ended.logText, L"转换在损坏的文件处中止, 其后的文件未转换 1 s\n");
    EXPECT_EQ(ended.boxText, L"转换在损坏的文件处中止, 其后的文件未转换\n未转换: /r/b.CRF\n/r/a.CRF 第2块");
    EXPECT_TRUE(ended.warning);
    EXPECT_FALSE(ended.askOpenFolder || ended.reachedEnd);
    // A header left stale: everything read is there, whether blocks behind it
    // were lost cannot be told; a warning that claims no loss.
    const ConvertReport stale = MakeConvertReport(kXportStaleHeader, 1000, false, {L"/r/a.CRF 第3块"});
    EXPECT_EQ(stale.boxText, L"转换完成, 已读到的数据全部转换, 但有文件的文件头未更新, 其后是否有数据块丢失无法判断\n/r/a.CRF 第3块");
    EXPECT_TRUE(stale.warning);
    EXPECT_FALSE(stale.askOpenFolder || stale.reachedEnd);
    // Frames of a kind the format has no record for: every other frame is
    // there, a success that names them and asks to open the folder.
    const ConvertReport limits = MakeConvertReport(kXportFormatLimits, 4000, false, {L"/r/a.CRF: 3 帧未转换: 错误帧"});
    EXPECT_EQ(limits.logText, L"转换完成 消耗时间:4 s\n");
    EXPECT_EQ(limits.boxText, L"转换完成, 此格式无法保存的帧未转换:\n/r/a.CRF: 3 帧未转换: 错误帧\n打开文件夹？");
    EXPECT_TRUE(limits.askOpenFolder && limits.reachedEnd);
    EXPECT_FALSE(limits.warning);
    // A chosen signal or identifier in no output: no success, a warning that names it.
    const ConvertReport missing = MakeConvertReport(kXportChosenMissing, 1000, false, {L"CAN0 的 1 个 ID 未出现在总线上: 0x108"});
    EXPECT_EQ(missing.boxText, L"转换完成, 但所选的信号或 ID 不在输出文件中\nCAN0 的 1 个 ID 未出现在总线上: 0x108");
    EXPECT_TRUE(missing.warning);
    EXPECT_FALSE(missing.askOpenFolder || missing.reachedEnd);
    // A frame's time that reads two ways: no success, a warning that names the doubt.
    const std::wstring doubt = L"/r/a.CRF: 第 9 帧的时间有两种读法: 距前一帧 -6163.2000 秒 (按此转换) 或 +423333.5296 秒";
    const ConvertReport twoWays = MakeConvertReport(kXportTimesInDoubt, 2000, false, {doubt});
    EXPECT_EQ(twoWays.logText, L"转换完成, 但部分帧的时间有两种读法: 2 s\n");
    EXPECT_EQ(twoWays.boxText, L"转换完成, 但部分帧的时间有两种读法:\n" + doubt);
    EXPECT_TRUE(twoWays.warning);
    EXPECT_FALSE(twoWays.askOpenFolder || twoWays.reachedEnd);
    const ConvertReport nothing = MakeConvertReport(kXportNothingChosen, 0, false, {L"没有选择要导出到 MAT 文件的信号"});
    EXPECT_EQ(nothing.boxText, L"未转换: 没有要导出的内容\n没有选择要导出到 MAT 文件的信号");
    EXPECT_FALSE(nothing.askOpenFolder || nothing.reachedEnd);
    const ConvertReport other = MakeConvertReport(99, 0, false);
    EXPECT_TRUE(other.logText.empty() && other.boxText.empty());
    // A result the page has no text for is told in the library's own words.
    const ConvertReport told = MakeConvertReport(99, 0, false, {L"源文件损坏: /r/a.CRF", L"/r/b.CRF"});
    EXPECT_EQ(told.logText, L"源文件损坏: /r/a.CRF");
    EXPECT_EQ(told.boxText, L"源文件损坏: /r/a.CRF\n/r/b.CRF");
    EXPECT_TRUE(told.warning);
    EXPECT_FALSE(told.askOpenFolder || told.reachedEnd);
}

}  // namespace

}  // namespace convtest
