// The device configuration beside the record files decides which identifiers a
// timed CSV export offers; the identifier dialog's tree and its OK.
#include "app/convert/TimerIdInfo.h"

#include "ConvertTestUtil.h"

#include <filesystem>

namespace convtest {
namespace fs = std::filesystem;

namespace {

// With an empty fltcon the Fltcon key is left out altogether, not written as an empty list.
// Several conditions go in as one text that the caller joins with commas. Period is fixed at 100,
// while Ini writes 250, so the period a test reads back tells which file supplied it.
std::string Json(int recMode, int tmNda, const std::string& fltcon) {
    return R"({"CfgInfo": {"TrgMode": {"RecMode": )" + std::to_string(recMode) +
           R"(, "TimRec": {"TmNDA": )" + std::to_string(tmNda) + R"(, "Period": 100)" +
           (fltcon.empty() ? "" : R"(, "Fltcon": [)" + fltcon + "]") + "}}}}";
}

// The identifiers are printed in decimal, as JSON has no hexadecimal numbers. The channel is
// signed so that a test can write -1.
std::string Cond(int op, unsigned idS, unsigned idL, int chn, int ext = 0) {
    return R"({"Op": )" + std::to_string(op) + R"(, "IdS": )" + std::to_string(idS) + R"(, "IdL": )" +
           std::to_string(idL) + R"(, "Chn": )" + std::to_string(chn) + R"(, "Ext": )" + std::to_string(ext) + "}";
}

// The count is independent of the sections in triggers, so a test can announce more triggers than
// the text holds.
std::string Ini(int trgMode, int tmNda, const std::string& triggers = "", int count = 0) {
    return "[GEN]\nTrgMode=" + std::to_string(trgMode) + "\nTmNDA=" + std::to_string(tmNda) +
           "\nTmPd=250\nTrgCnt=" + std::to_string(count) + "\n" + triggers;
}

// Only channel 0 is compared. Cases that end with a code other than 0 expect an empty list and
// period 0, the state of a fresh TimerIdInfo.
struct CheckCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    int code;
    std::vector<std::uint32_t> channel0;
    std::uint32_t period;
};

class TimedCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TimedCheck, GivesItsCodeAndIdentifiers) {
    const CheckCase& c = GetParam();
    testkit::TempDir dir;
    for (const auto& [name, content] : c.files) {
        // Some names carry a subfolder, such as x/dev.ini, which must exist before the file can be
        // written.
        fs::create_directories(fs::path(dir.file(name)).parent_path());
        ASSERT_TRUE(testkit::WriteFile(dir.file(name), content));
    }
    TimerIdInfo ids;
    EXPECT_EQ(CheckTimedRecordConfig(W(dir.path()), ids), c.code);
    EXPECT_EQ(ids.timedIdsAll[0], c.channel0);
    EXPECT_EQ(ids.period, c.period);
}

// Op 6 is a range with both ends included: 0x100 to 0x103 gives four identifiers.
const std::string kRange = Cond(6, 0x100, 0x103, 0);

// A JSON file that is not timed or has no timed data leads on to the INI search, so alone it ends
// in 14; codes 6 and 7 come from a single INI. The search enters subfolders and takes .INI as well
// as .ini, hence 14 for two files. substr(10) cuts the ten characters of {"CfgInfo" so that
// another spelling can replace them. In the last case TRG0 gives 256 to 258 with bit 31 set, Op 3
// adds nothing, and TRG2 repeats TRG0 without adding duplicates.
INSTANTIATE_TEST_SUITE_P(
    Configs, TimedCheck,
    ::testing::Values(
        CheckCase{"JsonRange", {{"cfg.json", Json(3, 1, kRange)}}, 0, {0x100, 0x101, 0x102, 0x103}, 100},
        CheckCase{"JsonWithByteOrderMark", {{"cfg.json", "\xEF\xBB\xBF" + Json(3, 1, Cond(0, 0x7, 0, 0))}}, 0, {0x7}, 100},
        CheckCase{"JsonRootNameInOtherCase", {{"a/cfg.json", "{\"CFGINFO\"" + Json(3, 1, "").substr(10)}}, 0, {}, 100},
        CheckCase{"JsonExtendedSetsBit31", {{"cfg.json", Json(3, 1, Cond(0, 0x1234, 0, 0, 1))}}, 0, {0x80001234}, 100},
        CheckCase{"JsonWithoutTimedDataAndNoIni", {{"cfg.json", Json(3, 0, kRange)}}, 14, {}, 0},
        CheckCase{"JsonNotTimedFallsToIni",
                  {{"cfg.json", Json(2, 1, kRange)}, {"x/dev.ini", Ini(3, 1, "[TRG0]\nIdS=5\nOp=0\n", 1)}},
                  0, {5}, 250},
        CheckCase{"JsonConditionMissingAKey",
                  {{"cfg.json", Json(3, 1, R"({"Op": 0, "IdS": 1, "Chn": 0, "Ext": 0})")}}, 14, {}, 0},
        CheckCase{"IniWithoutTimedData", {{"dev.ini", Ini(3, 0)}}, 7, {}, 0},
        CheckCase{"IniNotTimed", {{"dev.ini", Ini(2, 1)}}, 6, {}, 0},
        CheckCase{"TwoIni", {{"a.ini", Ini(3, 1)}, {"sub/b.INI", Ini(3, 1)}}, 14, {}, 0},
        CheckCase{"NoConfiguration", {{"rec.CRF", "x"}}, 14, {}, 0},
        CheckCase{"IniOpsAndExtended",
                  {{"dev.ini", Ini(3, 1, "[TRG0]\nIdS=256\nIdL=258\nExt=1\nOp=6\n[TRG1]\nIdS=9\nOp=3\n"
                                         "[TRG2]\nIdS=256\nIdL=258\nExt=1\nOp=6\n", 3)}},
                  0, {0x80000100, 0x80000101, 0x80000102}, 250}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(TimedCheck, AnEmptyFolderTextHasItsOwnCode) {
    TimerIdInfo ids;
    EXPECT_EQ(CheckTimedRecordConfig(L"", ids), kTimedCheckNoFolder);
    EXPECT_EQ(TimedCheckText(kTimedCheckNoFolder), L"路径或者文件名无效");
    EXPECT_EQ(TimedCheckText(kTimedCheckConfigCount), L"请确保目录下只有一份INI配置文件");
    EXPECT_EQ(TimedCheckText(kTimedCheckNotTimed), L"数据不是定时存储模式下录取，不能转化为选定的格式");
    EXPECT_EQ(TimedCheckText(kTimedCheckNoTimedData), L"定时间隔内无数据时选择的是【不记录】, 不能转换");
    // Success has no text.
    EXPECT_EQ(TimedCheckText(0), L"");
}

TEST(TimedCheck, ASecondFolderReplacesTheFirstOnesIdentifiers) {
    testkit::TempDir a, b, broken;
    testkit::WriteFile(a.file("cfg.json"), Json(3, 1, Cond(6, 0x100, 0x103, 0) + "," + Cond(0, 0x50, 0, 1)));
    testkit::WriteFile(b.file("cfg.json"), Json(3, 1, Cond(6, 0x102, 0x104, 0)));
    testkit::WriteFile(broken.file("dev.ini"), Ini(2, 1));

    TimerIdInfo ids;
    ASSERT_EQ(CheckTimedRecordConfig(W(a.path()), ids), 0);
    // The choices are set by hand here, as the dialog's OK would leave them.
    ids.exportIds[0] = {0x101, 0x103};
    ids.exportIds[1] = {0x50};

    ASSERT_EQ(CheckTimedRecordConfig(W(b.path()), ids), 0);
    EXPECT_EQ(ids.timedIdsAll[0], (std::vector<std::uint32_t>{0x102, 0x103, 0x104}));
    EXPECT_TRUE(ids.timedIdsAll[1].empty());
    // A choice keeps only identifiers the new recording still has.
    EXPECT_EQ(ids.exportIds[0], std::vector<std::uint32_t>{0x103});
    // The second folder has no condition for channel 1, so the choice of 0x50 goes with the list
    // it came from.
    EXPECT_TRUE(ids.exportIds[1].empty());

    // A failing check changes nothing.
    const TimerIdInfo before = ids;
    // The INI is found and read before its mode is refused, so the lists must not be touched until
    // the whole check has passed.
    EXPECT_EQ(CheckTimedRecordConfig(W(broken.path()), ids), kTimedCheckNotTimed);
    EXPECT_EQ(ids.timedIdsAll, before.timedIdsAll);
    EXPECT_EQ(ids.exportIds, before.exportIds);
}

TEST(TimedCheck, HostileConfigurationsStayBounded) {
    testkit::TempDir dir;
    // Channels outside 0..10 are skipped; a range over all identifiers adds 65,536.
    testkit::WriteFile(dir.file("cfg.json"), Json(3, 1, Cond(0, 1, 0, 11) + "," + Cond(0, 2, 0, -1) + "," +
                                                            Cond(6, 0, 0xFFFFFFFFu, 10) + "," + Cond(0, 3, 0, 10)));
    TimerIdInfo ids;
    ASSERT_EQ(CheckTimedRecordConfig(W(dir.path()), ids), 0);
    // The upper end 0xFFFFFFFF is cut to 65535, which leaves 0 to 65535.
    ASSERT_EQ(ids.timedIdsAll[10].size(), 65536u);
    // The range starts at 0 and keeps its order, so each index equals its identifier.
    EXPECT_EQ(ids.timedIdsAll[10][3], 3u);  // already there, not added twice
    EXPECT_EQ(ids.timedIdsAll[10].back(), 65535u);
    // Channels 11 and -1 must be dropped, not wrapped or clamped into a neighbouring list.
    for (int c = 0; c < 10; ++c) EXPECT_TRUE(ids.timedIdsAll[c].empty()) << c;

    // A huge trigger count ends at the last section the file has.
    testkit::TempDir ini;
    // The section has no Op, yet its IdS still counts as a single identifier. In JSON a missing
    // key makes the file unusable.
    testkit::WriteFile(ini.file("dev.ini"), Ini(3, 1, "[TRG0]\nIdS=7\n", 2147483647));
    TimerIdInfo fromIni;
    ASSERT_EQ(CheckTimedRecordConfig(W(ini.path()), fromIni), 0);
    EXPECT_EQ(fromIni.timedIdsAll[0], std::vector<std::uint32_t>{7});

    // Numbers outside their range make the JSON unusable rather than wrap.
    testkit::TempDir wild;
    testkit::WriteFile(wild.file("cfg.json"), Json(3, 1, R"({"Op": 0, "IdS": 1e30, "IdL": 0, "Chn": 0, "Ext": 0})"));
    TimerIdInfo none;
    // 1e30 does not fit 32 bits, and no INI is there to fall back on.
    EXPECT_EQ(CheckTimedRecordConfig(W(wild.path()), none), kTimedCheckConfigCount);
}

TEST(TimerIdTree, ShowsCanChannelsWithIdentifiersAllCheckedFirst) {
    TimerIdInfo ids;
    ids.timedIdsAll[0] = {0x100, 0x80000200};
    ids.timedIdsAll[3] = {0x7};
    ids.timedIdsAll[8] = {0x9};  // digital input: not offered
    // Identifiers that are merely offered do not count; only a stored choice does.
    EXPECT_FALSE(HasExportIds(ids));

    std::vector<TimerIdChannel> tree = BuildTimerIdTree(ids);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].text, L"CAN0");
    // Channels without identifiers get no node, so the position in the tree differs from the
    // channel number.
    EXPECT_EQ(tree[1].channel, 3);
    EXPECT_TRUE(tree[0].checked);
    ASSERT_EQ(tree[0].ids.size(), 2u);
    EXPECT_EQ(tree[0].ids[0].text, L"0x100 标准帧");
    // Bit 31 becomes the frame kind in the text and is left out of the number: 0x80000200 reads as
    // 0x200.
    EXPECT_EQ(tree[0].ids[1].text, L"0x200 扩展帧");
    EXPECT_TRUE(tree[0].ids[0].checked && tree[0].ids[1].checked && tree[1].ids[0].checked);

    // Only the identifiers are unticked; both channel marks stay set. The result must follow the
    // identifiers alone.
    tree[0].ids[0].checked = false;
    tree[1].ids[0].checked = false;
    AcceptTimerIdTree(tree, ids);
    EXPECT_EQ(ids.exportIds[0], std::vector<std::uint32_t>{0x80000200});
    EXPECT_TRUE(ids.exportIds[3].empty());
    EXPECT_TRUE(HasExportIds(ids));

    // Reopened, the tree shows the choice; a channel with part of its ids is unchecked.
    tree = BuildTimerIdTree(ids);
    // The channel mark is worked out again on building: one of two identifiers is chosen, so it is
    // off.
    EXPECT_FALSE(tree[0].checked);
    EXPECT_FALSE(tree[0].ids[0].checked);
    EXPECT_TRUE(tree[0].ids[1].checked);

    // Nothing checked anywhere: no identifiers to export.
    for (auto& channel : tree)
        for (auto& item : channel.ids) item.checked = false;
    AcceptTimerIdTree(tree, ids);
    EXPECT_FALSE(HasExportIds(ids));
}

}  // namespace

}  // namespace convtest
