// The conversion's bar as the page hears it from the real export library: a
// version-2 file is read whole and planned within its first read, which
// costs a good part of the file's conversion; the bar moves through the plan
// and through the reads after it, never back, and ends once. It moves with
// the work done, also where the file's bytes are not its records.
#include "app/convert/FrameXportModule.h"

#include "ConvertTestUtil.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

namespace convtest {
namespace fs = std::filesystem;

namespace {

// What the listener heard: each progress report with the reads of the file
// begun before it. With `stopAt` set it stops the run at the first report there.
struct BarHeard final : IFrameXport::IOnTransDataListener {
    std::wstring source;  // the file whose reads are counted
    IFrameXport* manager = nullptr;
    double stopAt = 101.0;
    int reads = 0;
    std::vector<std::pair<int, double>> bar;  // (reads begun, percent)
    void OnProgress(double percent) override {
        if (bar.empty() || bar.back().second < stopAt) bar.emplace_back(reads, percent);
        if (percent >= stopAt) manager->Stop();
    }
    void OnMessage(const wchar_t* text) override {
        // (Each read of the file is announced by a line ending with its path.)
        const std::wstring line(text);
        reads += line.size() >= source.size() && line.compare(line.size() - source.size(), source.size(), source) == 0;
    }
};

// The lines of every output under `dir`.
std::size_t OutputLines(const std::string& dir) {
    std::size_t lines = 0;
    if (!fs::exists(dir)) return lines;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) {
            const std::string text = testkit::ReadFile(entry.path().string());
            lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    return lines;
}

// Converts the one file at `path` (alone in its folder) to CSV under `out`,
// the listener hearing the bar.
int Convert(CFrameXportModule& module, const std::string& path, const std::string& out, BarHeard& heard) {
    std::string error;
    IFrameXport* manager = module.CreateManager(&error);
    if (!manager) return -1;
    heard.source = W(path);
    heard.manager = manager;
    manager->SetListener(&heard);
    FrameXportParams p;
    p.type = kExportCsv;
    p.srcDir = W(fs::path(path).parent_path().string());
    p.dstDir = W(out);
    p.fileName = L"out";
    p.folderName = L"dst";
    p.splitMode = 2;
    p.relativeTime = 1;
    p.fileCount = 1;
    p.fileSelected = {1};
    const int result = manager->Init(&p) ? manager->Start() : -2;
    manager->Release();
    return result;
}

TEST(ConvertBar, AVersion2FilesPlanAndReadsMoveTheBarOnToItsEndOnce) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    // About 20 MB of a logger's frames, a 4 KiB cluster in the middle lost
    // (the bytes behind it moved up): four reads of the file after its plan.
    rg::V2File file = rg::LoggerV2File(rg::MakeLoggerV2Frames(1000000, 11), 500, 1455874201);
    std::string bytes = rg::BuildV2(file);
    bytes.erase(bytes.size() / 2 / 4096 * 4096, 4096);
    const std::string path = src + "/damaged.CRF";
    ASSERT_TRUE(testkit::WriteFile(path, bytes));
    const std::shared_ptr<CFrameXportModule> module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    auto convert = [&](const std::string& out, BarHeard& heard) { return Convert(*module, path, out, heard); };

    BarHeard heard;
    EXPECT_EQ(convert(dir.file("out"), heard), kXportDamaged);
    EXPECT_EQ(heard.reads, 1) << "one line names the file, however many reads it takes";
    double before = 0;
    std::set<double> afterPlan;  // the places the bar stood at past the plan's third
    for (const auto& [read, percent] : heard.bar) {
        EXPECT_GE(percent, before) << "the bar went back";
        before = percent;
        if (percent > 100.0 / 3 + 1) afterPlan.insert(percent);
    }
    EXPECT_EQ(std::count_if(heard.bar.begin(), heard.bar.end(), [](const auto& b) { return b.second >= 100.0; }), 1);
    ASSERT_FALSE(heard.bar.empty());
    EXPECT_EQ(heard.bar.back().second, 100.0);
    // Each of the four reads after the plan moves the bar on.
    EXPECT_GE(afterPlan.size(), 4u);

    // The plan (the file read, walked, timed and ordered, before its first
    // records go out) costs about half what the reads and outputs after it
    // cost: a Stop at 30 % lands in it, in steps of the plan, and nothing
    // was converted.
    BarHeard stopped;
    stopped.stopAt = 30.0;
    EXPECT_EQ(convert(dir.file("stopped"), stopped), kXportOk);
    EXPECT_GE(stopped.bar.size(), 10u);
    EXPECT_EQ(OutputLines(dir.file("stopped")), 0u) << "the Stop came after the plan, at " << stopped.bar.back().second;
}

TEST(ConvertBar, TheBarMovesWithTheWorkWhereTheFilesBytesAreNotTheRecords) {
    // The file's size is not what its records cost: a card's file whose
    // records end in megabytes of zeros (the rest of a file the logger made
    // in advance), or a version-3 file of compressed blocks, whose records
    // are several times its bytes. The bar moves in steps of the work done
    // all the way, never standing while the records go out to leap at the end.
    testkit::TempDir dir;
    const std::string zeros(8u << 20, '\0');
    const std::string v2 = rg::BuildV2(rg::LoggerV2File(rg::MakeLoggerV2Frames((1u << 20) / 20, 11), 500, 1455874201));
    const std::string v3 = rg::BuildV3(rg::LoggerV3File(rg::MakeLoggerV3Frames(500000, 11), 1000, true));
    const rg::V3File small = rg::LoggerV3File(rg::MakeLoggerV3Frames((1u << 20) / 80, 11), 1000, true);
    // (`throughout`: records fill the file, each read of the file's size
    // takes its share of them.)
    const struct {
        const char* name;
        std::string bytes;
        int result;
        bool throughout;
    } cases[] = {
        // (A whole file with zeros behind all its header counts lost
        // nothing: plain success. The version-3 file's count of records is
        // left 0, which a logger may leave so and which proves nothing.)
        {"version 2, 1 MiB of records, 8 MiB of zeros", v2 + zeros, kXportOk, false},
        {"version 3 compressed", v3, kXportOk, true},
        {"version 3 compressed, 8 MiB of zeros", rg::BuildV3(small) + zeros, kXportOk, false},
    };
    const std::shared_ptr<CFrameXportModule> module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir.file("rec" + std::to_string(++n));
        fs::create_directories(src);
        const std::string path = src + "/file.CRF";
        ASSERT_TRUE(testkit::WriteFile(path, c.bytes));
        BarHeard heard;
        EXPECT_EQ(Convert(*module, path, dir.file("out" + std::to_string(n)), heard), c.result);
        ASSERT_FALSE(heard.bar.empty());
        EXPECT_EQ(heard.bar.back().second, 100.0);
        EXPECT_EQ(std::count_if(heard.bar.begin(), heard.bar.end(), [](const auto& b) { return b.second >= 100.0; }), 1);
        double before = 0, step = 0, stepTo = 0;
        std::string steps;
        for (const auto& b : heard.bar) {
            EXPECT_GE(b.second, before) << "the bar went back";
            if (b.second - before > step) {
                step = b.second - before;
                stepTo = b.second;
            }
            before = b.second;
            steps += " " + std::to_string(static_cast<int>(b.second));
        }
        // (An eighth of the bar at the most: the reader tells where it
        // came every MiB or so, and the outputs every tenth of a read.)
        EXPECT_LE(step, 12.5) << "a step of " << step << " to " << stepTo << "; the bar:" << steps;
        // Each read of records that fill the file moves the bar through at
        // least half its share, not through that of the reads before it.
        constexpr double kRead = 5242880;
        const double size = static_cast<double>(c.bytes.size());
        for (int read = 1; c.throughout && read <= heard.reads; ++read) {
            double from = 0, to = 0;
            for (const auto& [r, percent] : heard.bar) {
                if (r < read) from = std::max(from, percent);
                if (r <= read) to = std::max(to, percent);
            }
            const double share = std::min(kRead, size - (read - 1) * kRead) / size * 100.0;
            EXPECT_GE(to - from, share / 2) << "read " << read << " moved the bar from " << from << " to " << to
                                            << "; the bar:" << steps;
        }
    }
}

}  // namespace

}  // namespace convtest
