// Record files a logger left damaged at their end (power lost while writing
// the last block): the conversion converts what is there and ends with the
// damaged-blocks result, naming the file and the block.
#include "FxTestUtil.h"

using namespace fxtest;

namespace {

constexpr std::size_t kBlocks = 30;
constexpr std::size_t kFramesPerBlock = 2000;

// 60,000 frames on channel 0, 1 ms apart, in 30 compressed blocks.
rg::V3File Recording() {
    rg::V3File file;
    file.tmStart = kStartUtc;
    std::uint32_t seed = 11;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        rg::V3Block block;
        block.compressed = true;
        for (std::size_t i = b * kFramesPerBlock; i < (b + 1) * kFramesPerBlock; ++i) {
            std::vector<std::uint8_t> data(8);
            for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
            block.frames.push_back(V3(i * 1000, 0x100, 0, 0, data));
        }
        file.blocks.push_back(std::move(block));
    }
    return file;
}

struct Outcome {
    int code = -1;
    std::vector<std::wstring> issues;
    std::size_t frames = 0;  // lines of the CSV output after its title
};

Outcome ConvertFolder(const testkit::TempDir& dir, const std::string& output) {
    FrameXportParams p = Params(dir.file("rec"), dir.file("out"), kExportCsv);
    framexport::CFrameXportMgr manager;
    Outcome run;
    if (!manager.Init(&p)) return run;
    run.code = manager.Start();
    manager.GetIssues(&run.issues);
    const std::vector<std::string> lines = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/" + output)));
    run.frames = lines.empty() ? 0 : lines.size() - 1;
    return run;
}

std::string Joined(const std::vector<std::wstring>& issues) {
    std::string all;
    for (const std::wstring& m : issues) all += plat::WideToUtf8(m) + "\n";
    return all;
}

TEST(DamagedLastBlock, EndsWithTheDamagedResultNamingTheBlock) {
    const rg::V3File whole = Recording();
    const std::string lastBlock = rg::BuildV3Block(whole.blocks.back());
    // Where the last block's header lies: every case names it there.
    const std::uint64_t lastAt = rg::BuildV3(whole).size() - lastBlock.size();
    ASSERT_GT(lastBlock.size(), 5000u + 12);

    struct Case {
        const char* what;
        rg::V3File file;
        const wchar_t* lost;
    };
    auto cut = [&](std::size_t bytes) {
        rg::V3File f = whole;
        f.cutBytes = bytes;
        return f;
    };
    rg::V3File lengthPastEnd = whole;
    lengthPastEnd.blocks.back().len = static_cast<std::uint32_t>(lastBlock.size() - 12 + 100000);
    const Case cases[] = {
        {"cut 5,000 bytes before the end", cut(5000), L"2000"},
        {"length field past the end", lengthPastEnd, L"2000"},
        {"cut inside the block header", cut(lastBlock.size() - 5), L"未知"},
        // The file header still counts the block.
        {"last block wholly missing", cut(lastBlock.size()), L"未知"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const std::string path = dir.file("rec/power.CRF");
        fs::create_directories(dir.file("rec"));
        ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(c.file)));
        const Outcome run = ConvertFolder(dir, "CH0_power.csv");
        EXPECT_EQ(run.code, kXportDamaged);
        EXPECT_EQ(run.frames, (kBlocks - 1) * kFramesPerBlock);
        const std::wstring expected = L"数据块损坏: " + plat::Utf8ToWide(path) + L" 第30块 (偏移 " +
                                      std::to_wstring(lastAt) + L"): 被文件末尾截断, 丢失帧数: " + c.lost;
        EXPECT_EQ(Joined(run.issues), plat::WideToUtf8(expected) + "\n");
    }
}

TEST(DamagedLastBlock, Version2BlockWithItsHeaderOnly) {
    testkit::TempDir dir;
    rg::V2File file;
    file.time = static_cast<std::uint64_t>(kDeviceStart) * 1000;
    for (std::uint32_t b = 0; b < 3; ++b) {
        rg::V2Block block;
        for (std::uint32_t i = 0; i < 50; ++i) block.frames.push_back(V2((b * 50 + i) * 10, 0x200, 0, 0, {1, 2}));
        file.blocks.push_back(block);
    }
    file.cutBytes = 50 * 20;  // the last block's data are gone, its header says 50 records
    const std::string path = dir.file("rec/v2.CRF");
    fs::create_directories(dir.file("rec"));
    ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV2(file)));
    const Outcome run = ConvertFolder(dir, "CH0_v2.csv");
    EXPECT_EQ(run.code, kXportDamaged);
    EXPECT_EQ(run.frames, 100u);
    const std::wstring expected = L"数据块损坏: " + plat::Utf8ToWide(path) + L" 第3块 (偏移 " +
                                  std::to_wstring(24 + 2 * (8 + 1000)) + L"): 被文件末尾截断, 丢失帧数: 50";
    EXPECT_EQ(Joined(run.issues), plat::WideToUtf8(expected) + "\n");
}

}  // namespace
