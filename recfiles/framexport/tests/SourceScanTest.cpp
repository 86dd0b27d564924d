// The source folder: record files found, their times, and the device
// configuration beside them.
#include "recfiles/framexport/SourceScan.h"

#include "FxTestUtil.h"
#include "testkit/recgen/SpanShapes.h"

#include "platform/NumText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <set>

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
    // Version 2, its clock set back past its start: frames at 1 s and 1.5 s,
    // then 2 s before the start. The last frame lies before the first, not
    // five days on: the file spans its earliest to its latest frame.
    WriteV2(dir.file("d.CRF"), {V2(10000, 1, 0, 0, {}), V2(15000, 1, 0, 0, {}), V2(0xFFFFB1E0u, 1, 0, 0, {})}, 100);
    framexport::CFrameXportMgr manager;
    std::vector<SourceFileInfo>* infos = nullptr;
    manager.ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), 4u);
    EXPECT_EQ((*infos)[3].firstTime, "2023-01-02 03:05:43");
    EXPECT_EQ((*infos)[3].lastTime, "2023-01-02 03:05:46");
    EXPECT_EQ((*infos)[0].firstTime, "2023-01-02 03:04:05");
    EXPECT_EQ((*infos)[0].lastTime, "2023-01-02 03:05:06");
    EXPECT_EQ((*infos)[1].firstTime, "2023-01-02 03:05:46");
    EXPECT_EQ((*infos)[1].lastTime, "2023-01-02 03:05:47");
    EXPECT_EQ((*infos)[2].path, plat::Utf8ToWide(dir.file("c.CRF")));
    EXPECT_EQ((*infos)[2].firstTime, "");
    EXPECT_EQ((*infos)[2].lastTime, "");
}

// An undamaged version-2 recording as a logger writes it: `blocks` blocks
// of `records` records from 0.1 s after the start on, a second apart or
// closer, over less than four days (a time word one of more reads from the
// first as well as a clock set back past the start: WordTicks.h); the header
// closed (length, last block's offset). Returns the last frame's 100 us
// ticks after the start.
std::uint32_t WriteRecording(const std::string& path, std::uint32_t blocks, std::uint32_t records) {
    const std::uint32_t data = records * 20;
    const std::uint32_t step = std::clamp<std::uint32_t>(3300000000u / (blocks * records), 50, 10000);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::vector<std::uint8_t> bytes(8 + data);
    auto put = [](std::uint8_t* at, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::uint8_t header[24] = {};
    put(header, 0x0101, 2);
    put(header + 2, 2, 2);
    put(header + 4, static_cast<std::uint64_t>(blocks) * data, 4);
    put(header + 8, static_cast<std::uint64_t>(kDeviceStart) * 1000, 8);
    put(header + 16, 24 + static_cast<std::uint64_t>(blocks - 1) * (8 + data), 4);
    std::fwrite(header, 1, sizeof header, f);
    put(bytes.data() + 4, data, 4);
    std::uint32_t ticks = 0;
    for (std::uint32_t b = 0, k = 0; b < blocks; ++b) {
        for (std::uint32_t r = 0; r < records; ++r, ++k) {
            std::uint8_t* record = bytes.data() + 8 + r * 20;
            ticks = 1000 + k * step;
            put(record, ticks, 4);
            put(record + 4, 0x100 + k % 8, 4);
            record[11] = 8;
            put(record + 12, k, 8);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fclose(f);
    return ticks;
}

// The text of the UTC second `seconds` after kT0.
std::string SecondText(std::uint64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(kT0 / 1000000 + seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
    return text;
}

TEST(SourceScan, AnUndamagedVersion2FileSpansItsFirstAndLastFrame) {
    // However many blocks: the header's last-block offset, a file offset,
    // lies past the payload's length once a file has more than
    // (block bytes - 16) / 8 blocks, and is the last block all the same.
    struct Size {
        std::uint32_t records, blocks;
    };
    const Size sizes[] = {{5, 1},   {5, 2},   {5, 10},   {5, 11},   {5, 20000},  {100, 1},  {100, 2},
                          {100, 248}, {100, 249}, {100, 20000}, {2000, 1}, {2000, 2}, {2000, 4998}, {2000, 4999}};
    testkit::TempDir dir;
    std::vector<std::pair<std::string, std::string>> want;  // path, "first .. last"
    for (const Size& size : sizes) {
        const std::string path = dir.file(plat::Format("r%05u-b%05u.CRF", size.records, size.blocks));
        const std::uint32_t last = WriteRecording(path, size.blocks, size.records);
        want.emplace_back(path, SecondText(0) + " .. " + SecondText(last / 10000));
    }
    std::sort(want.begin(), want.end());
    framexport::CFrameXportMgr manager;
    std::vector<SourceFileInfo>* infos = nullptr;
    manager.ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ((*infos)[i].firstTime + " .. " + (*infos)[i].lastTime, want[i].second) << want[i].first;
}

TEST(SourceScan, EachFileSpansItsEarliestToItsLatestFrameWhereverItsHeaderCannotTell) {
    // What the file proves, not what its header says: a header never
    // brought up to date, one that leaves its last block unknown, a clock
    // set back past the start, more days than a version-2 word counts, a
    // version-3 file never closed; each spans its earliest to its latest
    // frame, as do the same recordings closed.
    testkit::TempDir dir;
    std::vector<std::pair<std::string, std::string>> want;  // path, "first .. last"
    std::size_t n = 0;
    for (const rg::SpanShape& shape : rg::SpanShapes(kStartUtc)) {
        const std::string path = dir.file(plat::Format("%02zu.CRF", n++));
        ASSERT_TRUE(testkit::WriteFile(path, shape.bytes));
        const auto [first, last] = std::minmax_element(shape.utcUs.begin(), shape.utcUs.end());
        want.emplace_back(shape.name, rg::UtcSecondText(*first) + " .. " + rg::UtcSecondText(*last));
    }
    framexport::CFrameXportMgr manager;
    std::vector<SourceFileInfo>* infos = nullptr;
    manager.ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ((*infos)[i].firstTime + " .. " + (*infos)[i].lastTime, want[i].second) << want[i].first;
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

// One timed condition as a configuration means it; a key left out reads as 0.
struct Condition {
    std::optional<long> chnl, ids, idl, ext, op;
};

// The lists a device applies for the conditions, built here by their plain
// meaning: per channel 0..10 each identifier once, in first-seen order; Op 0
// adds IdS, Op 6 the range IdS..IdL (at most 65536 of it), others nothing.
std::array<std::vector<std::uint32_t>, kFrameXportSlots> ModelIds(const std::vector<Condition>& conditions) {
    std::array<std::vector<std::uint32_t>, kFrameXportSlots> lists;
    std::array<std::set<std::uint32_t>, kFrameXportSlots> seen;
    for (const Condition& c : conditions) {
        const long ch = c.chnl.value_or(0);
        if (ch < 0 || ch >= kFrameXportSlots) continue;
        auto& list = lists[static_cast<std::size_t>(ch)];
        const std::uint32_t flag = c.ext.value_or(0) != 0 ? 0x80000000u : 0;
        const auto from = static_cast<std::uint32_t>(c.ids.value_or(0));
        const auto to = static_cast<std::uint32_t>(c.idl.value_or(0));
        std::vector<std::uint32_t> wanted;
        if (c.op.value_or(0) == 0) wanted = {from};
        if (c.op.value_or(0) == 6)
            for (std::uint64_t id = from; id <= to && id < std::uint64_t{from} + 0x10000; ++id)
                wanted.push_back(static_cast<std::uint32_t>(id));
        for (std::uint32_t id : wanted)
            if (seen[static_cast<std::size_t>(ch)].insert(id | flag).second) list.push_back(id | flag);
    }
    return lists;
}

// Random configurations in both forms: the INI one with its sections in any
// order, a condition's keys split over two heads of the same section, later
// repeats of a key that must lose, names in any case, quoted values and
// decoy sections; the JSON one with every key. Both must give the model's lists.
TEST(DeviceConfig, RandomConfigurationsReadAsTheirMeaning) {
    std::mt19937 rng(20261214);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto anyCase = [&](std::string name) {
        for (char& ch : name)
            if (pick(2)) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            else ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return name;
    };
    auto value = [&](long v) {
        const std::string text = std::to_string(v);
        switch (pick(4)) {
        case 0: return "\"" + text + "\"";
        case 1: return "'" + text + "'";
        case 2: return "  " + text + " ";
        default: return text;
        }
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int count = pick(14);
        const int written = count + pick(3);  // sections past TrgCnt are not read
        std::vector<Condition> conditions(static_cast<std::size_t>(written));
        auto maybe = [&](long v) { return pick(6) == 0 ? std::nullopt : std::optional<long>(v); };
        for (Condition& c : conditions) {
            c.chnl = maybe(pick(13) - 1);
            c.ids = maybe(pick(2) ? pick(40) : 0x1FFFFFF0 + pick(40));
            c.op = maybe(std::array<long, 4>{0, 6, 6, 3}[static_cast<std::size_t>(pick(4))]);
            c.idl = maybe(c.ids.value_or(0) + pick(20) - 4);
            c.ext = maybe(pick(2));
        }
        const long period = 1 + pick(1000);
        const bool periodWritten = pick(4) != 0;

        // Each condition's keys, cut into two heads of its section.
        struct Head {
            std::string name;
            std::vector<std::string> lines;
        };
        std::vector<Head> heads;
        for (int n = 0; n < written; ++n) {
            const Condition& c = conditions[static_cast<std::size_t>(n)];
            std::vector<std::string> keys;
            const std::pair<const char*, const std::optional<long>*> fields[] = {
                {"Chnl", &c.chnl}, {"IdS", &c.ids}, {"IdL", &c.idl}, {"Ext", &c.ext}, {"Op", &c.op}};
            for (const auto& [key, v] : fields)
                if (v->has_value()) keys.push_back(anyCase(key) + " = " + value(**v));
            std::shuffle(keys.begin(), keys.end(), rng);
            const std::size_t cut = static_cast<std::size_t>(pick(static_cast<int>(keys.size()) + 1));
            Head first{anyCase("TRG") + std::to_string(n), {keys.begin(), keys.begin() + static_cast<long>(cut)}};
            Head second{anyCase("trg") + std::to_string(n), {keys.begin() + static_cast<long>(cut), keys.end()}};
            // Repeats of the keys already given, each after the value that wins.
            for (const std::string& line : first.lines)
                if (pick(3) == 0) second.lines.push_back(line.substr(0, line.find('=')) + "=" + value(7777));
            heads.push_back(first);
            heads.push_back(second);
            heads.push_back({"TRG0" + std::to_string(n), {"Chnl=1", "IdS=999", "Op=0"}});  // not TRGn
        }
        // Any order, as long as a section's winning head comes before its other one.
        std::vector<std::size_t> order(heads.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::size_t> at(heads.size());
        for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
        for (std::size_t h = 0; h < heads.size(); h += 3)
            if (at[h] > at[h + 1]) std::swap(order[at[h]], order[at[h + 1]]);

        std::string ini = "; timed recording\r\nTrgMode=9\r\n[" + anyCase("gen") + "]\r\nTrgMode=3\r\nTmNDA=1\r\n";
        if (periodWritten) ini += anyCase("TmPd") + "=" + value(period) + "\r\n";
        ini += "TrgCnt=" + value(count) + "\r\n";
        for (std::size_t h : order) {
            ini += (pick(2) ? "[" : " [ ") + heads[h].name + "]\r\n";
            for (const std::string& line : heads[h].lines) ini += line + (pick(4) ? "\r\n" : "\n");
        }
        ini += "[GEN]\r\nTrgMode=0\r\nTmNDA=0\r\n";  // repeats that lose

        std::string json = R"({"CfgInfo":{"TrgMode":{"RecMode":3,"TimRec":{"TmNDA":1,"Period":)" +
                           std::to_string(period) + R"(,"Fltcon":[)";
        for (int n = 0; n < count; ++n) {
            const Condition& c = conditions[static_cast<std::size_t>(n)];
            json += (n ? "," : "") + plat::Format(R"({"Chn":%ld,"Ext":%ld,"IdL":%ld,"IdS":%ld,"Op":%ld})",
                                                  c.chnl.value_or(0), c.ext.value_or(0), c.idl.value_or(0),
                                                  c.ids.value_or(0), c.op.value_or(0));
        }
        json += "]}}}}";

        const auto want = ModelIds({conditions.begin(), conditions.begin() + count});
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"dev.ini", ini}, {"dev.json", json}}) {
            SCOPED_TRACE(text);
            testkit::TempDir dir;
            testkit::WriteFile(dir.file(name), text);
            FrameXportParams p;
            ASSERT_EQ(ReadDeviceConfig(plat::Utf8ToWide(dir.path()), p), 0);
            EXPECT_EQ(p.timedPeriod, name == "dev.ini" && !periodWritten ? 100u : static_cast<std::uint32_t>(period));
            for (std::size_t ch = 0; ch < want.size(); ++ch) EXPECT_EQ(p.timedIds[ch], want[ch]) << "channel " << ch;
        }
    }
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
