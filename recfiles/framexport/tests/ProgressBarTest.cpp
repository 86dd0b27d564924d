// The bar a conversion tells its listener, recorded against what the reads
// did meanwhile: the bytes read from the file (counted at the file layer) and
// the records the reads delivered. The bar only goes on, never runs ahead of
// the reads, moves with the records as they go out, and shows 100 once, at
// the run's end.
#include "FxTestUtil.h"

#include "testkit/readfault/ReadFault.h"

#include <cmath>

namespace fxtest {
namespace {

struct Report {
    double percent = 0;
    std::uint64_t bytesRead = 0;   // of the source file, when told
    std::uint64_t delivered = 0;   // bytes of records the reads that returned delivered
};

struct Recorder : IFrameXport::IOnTransDataListener {
    const testkit::CountedReads* reads = nullptr;
    std::uint64_t delivered = 0;
    std::vector<Report> reports;
    void OnProgress(double percent) override { reports.push_back({percent, reads->Bytes(), delivered}); }
    void OnMessage(const wchar_t*) override {}
};

// Converts the one file of `folder` to ASC, recording the bar.
std::vector<Report> Record(const SourceFolder& folder, const std::string& path, int* code) {
    const testkit::CountedReads counted(path);
    Recorder recorder;
    recorder.reads = &counted;
    framexport::CFrameXportMgr manager;
    manager.SetListener(&recorder);
    manager.SetRecordReads([&](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
        const DTU_ReadResult got = DTU_ReadRecords(reader, buffer, size, sink, context);
        recorder.delivered += got.length;
        return got;
    });
    FrameXportParams p = Params(folder.src, folder.dir.file("out"), kExportAsc);
    EXPECT_TRUE(manager.Init(&p));
    *code = manager.Start();
    return recorder.reports;
}

// What every bar must do: go on, never ahead of the bytes read, and show 100
// (a bar of whole percents rounds) only once, as its last report.
void CheckBar(const std::vector<Report>& reports, std::uint64_t fileBytes) {
    ASSERT_FALSE(reports.empty());
    std::size_t hundreds = 0;
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const Report& r = reports[k];
        if (k != 0) {
            EXPECT_GT(r.percent, reports[k - 1].percent) << "report " << k;
        }
        EXPECT_LE(r.percent, 100.0 * static_cast<double>(r.bytesRead) / static_cast<double>(fileBytes) + 1.0)
            << "report " << k << ": " << r.bytesRead << " of " << fileBytes << " bytes read";
        hundreds += std::lround(r.percent) == 100 ? 1 : 0;
    }
    EXPECT_EQ(hundreds, 1u) << "reports that show 100";
    EXPECT_EQ(reports.back().percent, 100.0);
}

TEST(ProgressBar, AVersion2FileWithZerosBehindMovesWithItsRecords) {
    // A logger that made its file whole before it wrote it: the header
    // proves where the records end, 48 MiB of zeros lie behind them. The
    // plan reads them, and the bar goes on through the records as they go
    // out, not standing at a third while they do and leaping to the end.
    SourceFolder folder;
    const std::string path = folder.src + "/made.CRF";
    const std::string records = rg::BuildV2(rg::LoggerV2File(rg::MakeLoggerV2Frames(600000, 3), 2000, 1700000000000ull));
    ASSERT_TRUE(testkit::WriteFile(path, records + std::string(48u << 20, '\0')));
    int code = -1;
    const std::vector<Report> reports = Record(folder, path, &code);
    EXPECT_EQ(code, kXportOk);  // (the file is whole: the zeros behind it lost nothing)
    CheckBar(reports, records.size() + (48u << 20));
    // Once the reads delivered half the records, the bar is past half.
    const std::uint64_t total = reports.back().delivered;
    ASSERT_NE(total, 0u);
    const auto half = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return 2 * r.delivered >= total; });
    ASSERT_NE(half, reports.end());
    EXPECT_GE(half->percent, 50.0) << "the bar when " << half->delivered << " of " << total << " bytes of records were delivered";
}

TEST(ProgressBar, ALargeCompressedVersion3FileShows100Once) {
    SourceFolder folder;
    const std::string path = folder.src + "/big.CRF";
    const std::string bytes = rg::BuildV3(rg::LoggerV3File(rg::MakeLoggerV3Frames(600000, 3, 1700000000000000ull), 2000, true));
    ASSERT_TRUE(testkit::WriteFile(path, bytes));
    int code = -1;
    const std::vector<Report> reports = Record(folder, path, &code);
    EXPECT_EQ(code, kXportOk);
    CheckBar(reports, bytes.size());
}

TEST(ProgressBar, ASlowCardMovesTheBarAndHearsAStopWithinASecond) {
    // A card reader of 20 MB/s, on a clock the test owns: a file of 40 MB
    // takes two seconds to read. The bar (in whole percents, as the page
    // shows it) moves at least once a second of it, and a Stop pressed half
    // a second into the read ends the run within a second. (A version-3
    // file closed as a logger closes it is read once, the bar moving with
    // its blocks from the first.)
    rg::V3File closed = rg::LoggerV3File(rg::MakeLoggerV3Frames(500000, 5, 1700000000000000ull), 800, false);
    closed.items = 500000;
    const std::pair<const char*, std::string> files[] = {
        {"version 2", rg::BuildV2(rg::LoggerV2File(rg::MakeLoggerV2Frames(2000000, 5), 2000, 1700000000000ull))},
        {"version 3, plain blocks of 800", rg::BuildV3(closed)},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        SourceFolder folder;
        const std::string path = folder.src + "/slow.CRF";
        ASSERT_TRUE(testkit::WriteFile(path, bytes));
        constexpr double kRate = 20e6;
        FrameXportParams p = Params(folder.src, folder.dir.file("out"), kExportAsc);
        {
            testkit::SlowReads slow(path, kRate);
            struct Clocked : IFrameXport::IOnTransDataListener {
                const testkit::SlowReads* slow = nullptr;
                std::vector<double> at;  // the card's seconds at each step of the bar
                int shown = 0;
                void OnProgress(double percent) override {
                    if (static_cast<int>(percent) > shown) at.push_back(slow->Seconds());
                    shown = std::max(shown, static_cast<int>(percent));
                }
                void OnMessage(const wchar_t*) override {}
            } clocked;
            clocked.slow = &slow;
            framexport::CFrameXportMgr manager;
            manager.SetListener(&clocked);
            ASSERT_TRUE(manager.Init(&p));
            EXPECT_EQ(manager.Start(), kXportOk);
            clocked.at.insert(clocked.at.begin(), 0.0);
            clocked.at.push_back(slow.Seconds());
            double still = 0;
            for (std::size_t k = 1; k < clocked.at.size(); ++k) still = std::max(still, clocked.at[k] - clocked.at[k - 1]);
            EXPECT_LE(still, 1.0) << "the longest the bar stood, card seconds, of " << slow.Seconds();
        }
        framexport::CFrameXportMgr manager;
        testkit::SlowReads slow(path, kRate, 0.5, [&] { manager.Stop(); });
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportOk);
        EXPECT_LE(slow.Seconds() - 0.5, 1.0) << "card seconds from the Stop to the run's end";
    }
}

}  // namespace
}  // namespace fxtest
