// The source folder: record files found, their times, and the device
// configuration beside them.
#include "recfiles/framexport/SourceScan.h"

#include "FxTestUtil.h"

namespace fxtest {
using framexport::ReadDeviceConfig;

namespace {

TEST(SourceScan, FindsRecordFilesAtAnyDepthWhateverTheCase) {
    testkit::TempDir dir;
    fs::create_directories(dir.file("x/y"));
    fs::create_directories(dir.file(".hidden"));
    for (const char* name : {"a.CRF", "x/b.crf", "x/y/c.Crf", "x/d.CRF.bak", ".e.CRF", ".hidden/f.CRF", "x/y/g.txt"})
        testkit::WriteFile(dir.file(name), "not a record file");
    framexport::PathSet found;
    framexport::CollectFiles(plat::Utf8ToWide(dir.path()), L".crf", found);
    std::vector<std::wstring> got(found.begin(), found.end());
    const std::wstring root = plat::Utf8ToWide(dir.path());
    EXPECT_EQ(got, (std::vector<std::wstring>{root + L"/a.CRF", root + L"/x/b.crf", root + L"/x/y/c.Crf"}));
}

TEST(SourceScan, FileTimesOfBothVersionsAndUnreadableFiles) {
    testkit::TempDir dir;
    WriteV3(dir.file("a.CRF"), {V3(0, 1, 0, 0, {}), V3(61000000, 1, 0, 0, {})});
    // Version 2: header 100 s after kT0, frames at 1 s and 2.5 s.
    WriteV2(dir.file("b.CRF"), {V2(10000, 1, 0, 0, {}), V2(25000, 1, 0, 0, {})}, 100);
    testkit::WriteFile(dir.file("c.CRF"), "xy");
    framexport::CFrameXportMgr manager;
    std::vector<SourceFileInfo>* infos = nullptr;
    manager.ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), 3u);
    EXPECT_EQ((*infos)[0].firstTime, "2023-01-02 03:04:05");
    EXPECT_EQ((*infos)[0].lastTime, "2023-01-02 03:05:06");
    EXPECT_EQ((*infos)[1].firstTime, "2023-01-02 03:05:46");
    EXPECT_EQ((*infos)[1].lastTime, "2023-01-02 03:05:47");
    EXPECT_EQ((*infos)[2].path, plat::Utf8ToWide(dir.file("c.CRF")));
    EXPECT_EQ((*infos)[2].firstTime, "");
    EXPECT_EQ((*infos)[2].lastTime, "");
}

struct ConfigCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int expected;
    std::uint32_t period;
    std::vector<std::pair<int, std::vector<std::uint32_t>>> ids;  // channel, identifiers
};

class DeviceConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(DeviceConfig, ReadsTheTimedRecording) {
    const ConfigCase& c = GetParam();
    testkit::TempDir dir;
    for (const auto& [name, text] : c.files) testkit::WriteFile(dir.file(name), text);
    FrameXportParams p;
    EXPECT_EQ(ReadDeviceConfig(plat::Utf8ToWide(dir.path()), p), c.expected);
    if (c.expected != 0) return;
    EXPECT_EQ(p.timedPeriod, c.period);
    for (int ch = 0; ch < kFrameXportSlots; ++ch) {
        std::vector<std::uint32_t> want;
        for (const auto& [channel, ids] : c.ids)
            if (channel == ch) want = ids;
        EXPECT_EQ(p.timedIds[static_cast<std::size_t>(ch)], want) << "channel " << ch;
    }
}

const std::string kJson = R"({"CfgInfo":{"TrgMode":{"RecMode":3,"TimRec":{"TmNDA":1,"Period":250,"Fltcon":[
  {"Chn":1,"Ext":1,"IdL":258,"IdS":256,"Op":6},{"Chn":1,"Ext":1,"IdL":258,"IdS":256,"Op":6},
  {"Chn":2,"Ext":0,"IdL":0,"IdS":291,"Op":0},{"Chn":12,"Ext":0,"IdL":0,"IdS":5,"Op":0},
  {"Chn":2,"Ext":0,"IdL":0,"IdS":7,"Op":3}]}}}})";
const std::string kIni =
    "[GEN]\r\nTrgMode=3\r\nTmNDA=2\r\nTmPd=50\r\nTrgCnt=3\r\n[TRG0]\r\nIdS=16\r\nOp=0\r\nChnl=0\r\n"
    "[TRG1]\r\nIdS=32\r\nIdL=33\r\nOp=6\r\nChnl=10\r\nExt=0\r\n[TRG2]\r\nIdS=48\r\nOp=0\r\nChnl=11\r\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceConfig,
    ::testing::Values(
        ConfigCase{"JsonAloneIsEnough", {{"dev.json", "\xEF\xBB\xBF" + kJson}}, 0, 250,
                   {{1, {0x80000100, 0x80000101, 0x80000102}}, {2, {0x123}}}},
        ConfigCase{"IniWithChannelsAboveTenIgnored", {{"dev.ini", kIni}}, 0, 50, {{0, {16}}, {10, {32, 33}}}},
        ConfigCase{"BrokenJsonFallsBackToIni", {{"dev.json", "{"}, {"dev.ini", "[GEN]\r\nTrgMode=2\r\n"}}, 6, 0, {}},
        ConfigCase{"NoTimedData", {{"dev.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=0\r\n"}}, 7, 0, {}},
        ConfigCase{"TwoIniFiles", {{"a.ini", kIni}, {"b.ini", kIni}}, 14, 0, {}},
        ConfigCase{"NoConfiguration", {}, 14, 0, {}},
        ConfigCase{"JsonWithoutPeriod",
                   {{"dev.json", R"({"CfgInfo":{"TrgMode":{"RecMode":3,"TimRec":{"TmNDA":1}}}})"}}, 14, 0, {}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(DeviceConfig, AHugeRangeStaysBounded) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("dev.ini"),
                       "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=0\r\nIdL=536870911\r\nOp=6\r\nExt=1\r\n");
    FrameXportParams p;
    ASSERT_EQ(ReadDeviceConfig(plat::Utf8ToWide(dir.path()), p), 0);
    EXPECT_EQ(p.timedIds[0].size(), 0x10000u);
}

TEST(DeviceConfig, TheSignalExportStartsWithEmptyTimedLists) {
    // An earlier folder's identifiers, as a caller's block may still carry them:
    // the DBC-signal export reads its own from the folder, the identifier-column
    // exports take the caller's.
    testkit::TempDir dir;
    WriteV3(dir.file("rec.CRF"), {V3(0, 1, 0, 0, {})});
    for (int type : {kExportCsvDbc, kExportCsvMulti}) {
        FrameXportParams p = Params(dir.path(), dir.file("out"), type);
        p.timedIds[3] = {0x111, 0x222};
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        const auto& lists = manager.CurrentParams().timedIds;
        EXPECT_EQ(lists[3].size(), type == kExportCsvDbc ? 0u : 2u) << type;
    }
}

}  // namespace

}  // namespace fxtest
