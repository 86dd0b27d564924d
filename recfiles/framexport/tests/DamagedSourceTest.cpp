// Record files damaged the way cards and copies damage them (power lost while
// writing, a copy stopped between blocks, a header never updated, a block
// lost): the conversion converts what is there and ends with the
// damaged-blocks result, naming the file, the block and the frames lost.
#include "FxTestUtil.h"

#include "testkit/Mutation.h"
#include "testkit/readfault/ReadFault.h"

#include <dlfcn.h>

namespace fxtest {

namespace {

constexpr std::size_t kBlocks = 30;
constexpr std::size_t kFramesPerBlock = 2000;

// 60,000 frames on channel 0, 1 ms apart, in 30 compressed blocks.
rg::V3File SampleRecording() {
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
    TakeVerdict(&run.issues);
    const std::vector<std::string> lines = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/" + output)));
    run.frames = lines.empty() ? 0 : lines.size() - 1;
    return run;
}

TEST(DamagedLastBlock, EndsWithTheDamagedResultNamingTheBlock) {
    const rg::V3File whole = SampleRecording();
    const std::string lastBlock = rg::BuildV3Block(whole.blocks.back());
    // Where the last block's header lies: every case names it there.
    const std::uint64_t lastAt = rg::BuildV3(whole).size() - lastBlock.size();
    ASSERT_GT(lastBlock.size(), 5000u + 12);

    struct Case {
        const char* what;
        rg::V3File file;
        std::size_t length;  // of the damaged range: from the block to the end of the file
        const wchar_t* lost;
        const wchar_t* happened = L"被文件末尾截断";
    };
    auto cut = [&](std::size_t bytes) {
        rg::V3File f = whole;
        f.cutBytes = bytes;
        return f;
    };
    rg::V3File lengthPastEnd = whole;
    lengthPastEnd.blocks.back().len = static_cast<std::uint32_t>(lastBlock.size() - 12 + 100000);
    const Case cases[] = {
        // What the logger wrote after the block the end cut nothing tells.
        {"cut 5,000 bytes before the end", cut(5000), lastBlock.size() - 5000, L"至少 2000"},
        {"length field past the end", lengthPastEnd, lastBlock.size(), L"至少 2000"},
        // The header counts the block's bytes: each block a record at least,
        // its stream inflating to no fewer bytes than it stores.
        {"cut inside the block header", cut(lastBlock.size() - 5), 5, L"至少 294"},
        // The file header still counts the block; nothing tells whether the
        // end was cut off or a block lost before it.
        {"last block wholly missing", cut(lastBlock.size()), 0, L"未知",
         L"文件头计入的块缺失 (文件末尾被截断或中间的块丢失)"},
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
                                      std::to_wstring(lastAt) + L", " + std::to_wstring(c.length) + L" 字节): " +
                                      c.happened + L", 丢失帧数: " + c.lost;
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
                                  std::to_wstring(24 + 2 * (8 + 1000)) + L", 8 字节): 被文件末尾截断, 丢失帧数: 至少 50";
    EXPECT_EQ(Joined(run.issues), plat::WideToUtf8(expected) + "\n");
}

// ---- blocks lost between and after ------------------------------------------

// The frames of `blocks` version-2 blocks of `perBlock` frames, 1 ms apart,
// each frame's extended identifier its number in the recording.
rg::V2File Version2Recording(std::size_t blocks, std::size_t perBlock) {
    rg::V2File file;
    file.time = static_cast<std::uint64_t>(kDeviceStart) * 1000;
    for (std::size_t b = 0; b < blocks; ++b) {
        rg::V2Block block;
        for (std::size_t i = b * perBlock; i < (b + 1) * perBlock; ++i)
            block.frames.push_back(V2(static_cast<std::uint32_t>(i * 10), static_cast<std::uint32_t>(i), 0x40, 0,
                                      {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}));
        file.blocks.push_back(std::move(block));
    }
    return file;
}

// 60,000 frames in 30 compressed version-3 blocks of 2,000, numbered the same way.
rg::V3File Version3Recording() {
    rg::V3File file = SampleRecording();
    std::uint32_t n = 0;
    for (rg::V3Block& block : file.blocks)
        for (rg::V3Frame& frame : block.frames) {
            frame.id = n++;
            frame.flags = 0x40;
        }
    return file;
}

std::vector<std::uint32_t> Numbers(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = from; i < to; ++i) out.push_back(i);
    return out;
}

// One damage line: the block, where its damaged range begins and how many bytes it covers.
std::string Issue(std::size_t block, std::uint64_t offset, std::uint64_t length, const char* what,
                  const std::string& lost) {
    return "数据块损坏: rec.CRF 第" + std::to_string(block) + "块 (偏移 " + std::to_string(offset) + ", " +
           std::to_string(length) + " 字节): " + what + ", 丢失帧数: " + lost + "\n";
}

constexpr const char* kMissing = "文件头计入的块缺失 (文件末尾被截断或中间的块丢失)";
constexpr const char* kStale = "文件头未更新, 只计入此块之前的块; 此块及其后的块已转换";
constexpr const char* kCut = "被文件末尾截断";

TEST(BlocksLost, Version2CutBetweenBlocks) {
    // A copy stopped between two blocks: the header still counts all 60.
    const rg::V2File file = Version2Recording(60, 1000);
    const std::string whole = rg::BuildV2(file);
    const std::vector<std::size_t> at = rg::BlockOffsetsV2(file);
    for (std::size_t kept : {1u, 15u, 30u, 59u}) {
        SCOPED_TRACE(kept);
        const OneFileRun c = ConvertOneFile(whole.substr(0, at[kept]));
        EXPECT_EQ(c.code, kXportDamaged);
        EXPECT_EQ(c.ids, Numbers(0, static_cast<std::uint32_t>(kept * 1000)));
        // (What the logger wrote after its header last counted nothing tells.)
        EXPECT_EQ(c.issues, Issue(kept + 1, at[kept], 0, kMissing, "至少 " + std::to_string((60 - kept) * 1000)));
    }
}

TEST(BlocksLost, Version2MiddleBlockMissing) {
    const rg::V2File file = Version2Recording(5, 100);
    const std::string whole = rg::BuildV2(file);
    const std::vector<std::size_t> at = rg::BlockOffsetsV2(file);
    const std::string bytes = whole.substr(0, at[2]) + whole.substr(at[3]);
    const OneFileRun c = ConvertOneFile(bytes);
    EXPECT_EQ(c.code, kXportDamaged);
    std::vector<std::uint32_t> expected = Numbers(0, 200);
    for (std::uint32_t i = 300; i < 500; ++i) expected.push_back(i);
    EXPECT_EQ(c.ids, expected);
    // (Blocks the logger wrote after its header last counted may be lost
    // with it: the count is the least.)
    EXPECT_EQ(c.issues, Issue(5, bytes.size(), 0, kMissing, "至少 100"));
}

TEST(BlocksLost, StaleHeadersOfBothVersions) {
    // The logger lost power before it counted the second half of the blocks:
    // every block is read and converted, and what blocks behind its count
    // were lost nothing tells: no loss is claimed, and no plain success.
    rg::V2File v2 = Version2Recording(60, 1000);
    const std::vector<std::size_t> at2 = rg::BlockOffsetsV2(v2);
    v2.len = 30 * 1000 * 20;
    const OneFileRun c2 = ConvertOneFile(rg::BuildV2(v2));
    EXPECT_EQ(c2.code, kXportStaleHeader);
    EXPECT_EQ(c2.ids, Numbers(0, 60000));
    EXPECT_EQ(c2.issues, Issue(31, at2[30], 0, kStale, "未知"));

    rg::V3File v3 = Version3Recording();
    const std::vector<std::size_t> at3 = rg::BlockOffsetsV3(v3);
    v3.len = static_cast<std::uint32_t>(at3[15] - 64);
    const OneFileRun c3 = ConvertOneFile(rg::BuildV3(v3));
    EXPECT_EQ(c3.code, kXportStaleHeader);
    EXPECT_EQ(c3.ids, Numbers(0, 60000));
    EXPECT_EQ(c3.issues, Issue(16, at3[15], 0, kStale, "未知"));
}

TEST(BlocksLost, Version2WritePositionOffARecord) {
    // Block 3 of 5 is a ring written from its 40th record on; its header's
    // write position is moved off the records: no frame is made up of two halves.
    rg::V2File file = Version2Recording(5, 100);
    file.blocks[2].wrapAt = 40;
    const std::vector<std::size_t> at = rg::BlockOffsetsV2(file);
    for (std::uint32_t offs : {810u, 799u, 2000u}) {
        SCOPED_TRACE(offs);
        file.blocks[2].offs = offs;
        const OneFileRun c = ConvertOneFile(rg::BuildV2(file));
        EXPECT_EQ(c.code, kXportDamaged);
        EXPECT_EQ(c.ids, Numbers(0, 500));
        EXPECT_EQ(c.issues, Issue(3, at[2], at[3] - at[2], "块内写入位置无效, 已按帧时间排序", "0"));
    }
}

TEST(BlocksLost, CutInsideAMiddleBlockCountsEveryFrameGone) {
    {
        // Version 3: the cut block's own 2,000 are not all that is gone: the
        // header counts the bytes of the 22 compressed blocks behind it,
        // which hold at least a record for every 92 of them (of 46,000).
        const rg::V3File file = Version3Recording();
        const std::vector<std::size_t> at = rg::BlockOffsetsV3(file);
        const OneFileRun c = ConvertOneFile(rg::BuildV3(file).substr(0, at[7] + 3000));
        EXPECT_EQ(c.code, kXportDamaged);
        EXPECT_EQ(c.ids, Numbers(0, 14000));
        EXPECT_EQ(c.issues, Issue(8, at[7], 3000, kCut, "至少 9591"));
    }
    {
        // Version 2: 2.5 records of block 14 are left; the header tells what follows.
        const rg::V2File file = Version2Recording(60, 1000);
        const std::vector<std::size_t> at = rg::BlockOffsetsV2(file);
        const OneFileRun c = ConvertOneFile(rg::BuildV2(file).substr(0, at[13] + 8 + 50));
        EXPECT_EQ(c.code, kXportDamaged);
        EXPECT_EQ(c.ids, Numbers(0, 13002));
        EXPECT_EQ(c.issues, Issue(14, at[13], 8 + 50, kCut, "至少 " + std::to_string(998 + 46000)));
    }
}

// ---- damage as cards make it -----------------------------------------------

// `frames` version-3 frames in blocks of `perBlock`, 1 ms apart, each
// frame's extended identifier its number and its eight data bytes varied.
rg::V3File Version3Frames(std::size_t frames, std::size_t perBlock, bool compressed, std::size_t jumpAt = 0,
                          std::int64_t jumpMicros = 0) {
    rg::V3File file;
    file.tmStart = kStartUtc;
    std::uint32_t seed = 7;
    for (std::size_t first = 0; first < frames; first += perBlock) {
        rg::V3Block block;
        block.compressed = compressed;
        for (std::size_t i = first; i < std::min(frames, first + perBlock); ++i) {
            std::vector<std::uint8_t> data(8);
            for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
            const std::int64_t shift = jumpAt != 0 && i >= jumpAt ? jumpMicros : 0;
            rg::V3Frame f = V3(static_cast<std::uint64_t>(static_cast<std::int64_t>(i) * 1000 + shift),
                               static_cast<std::uint32_t>(i), 0x40, 0, data);
            block.frames.push_back(f);
        }
        file.blocks.push_back(std::move(block));
    }
    file.tmFirst = static_cast<std::uint32_t>(file.blocks.front().frames.front().time / 1000000);
    file.tmEnd = static_cast<std::uint32_t>(file.blocks.back().frames.back().time / 1000000);
    return file;
}

std::string WithZeros(std::string bytes, std::size_t at, std::size_t count) {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count), '\0');
    return bytes;
}

TEST(CardDamage, ClusterOfZerosLosesOnlyWhatItTouched) {
    // Clusters whose data never reached the card, aligned to the card's
    // clusters or not, inside a block's data or across block headers.
    const rg::V2File v2 = Version2Recording(12, 1000);
    const rg::V3File plain = Version3Frames(12000, 2000, false);
    const rg::V3File packed = Version3Frames(30000, 500, true);
    const std::vector<std::size_t> a2 = rg::BlockOffsetsV2(v2), a3 = rg::BlockOffsetsV3(plain),
                                   ap = rg::BlockOffsetsV3(packed);
    struct Case {
        const char* what;
        std::string whole;
        std::size_t from, count;
        std::size_t atLeast;  // frames that come through: all but what the zeros touched
    };
    const Case cases[] = {
        // Version 2: the blocks behind the zeros are read; at most the
        // cluster's records and one on either side are gone.
        {"v2, across the header of block 7, cluster-aligned", rg::BuildV2(v2), a2[6] / 4096 * 4096, 4096, 12000 - 207},
        {"v2, across the header of block 7", rg::BuildV2(v2), a2[6] - 1000, 4096, 12000 - 207},
        {"v2, inside the data of block 4", rg::BuildV2(v2), a2[3] + 5000, 4096, 12000 - 207},
        {"v2, across the header of block 2, a record off", rg::BuildV2(v2), a2[1] - 4090, 4096, 12000 - 207},
        {"v3 plain, on a record", rg::BuildV3(plain), a3[2] + 12 + 80 * 500, 4096, 12000 - 53},
        {"v3 plain, inside a record", rg::BuildV3(plain), a3[2] + 12 + 80 * 500 + 37, 4096, 12000 - 53},
        {"v3 plain, cluster-aligned", rg::BuildV3(plain), (a3[3] + 40000) / 4096 * 4096, 4096, 12000 - 53},
        {"v3 plain, across the header of block 5", rg::BuildV3(plain), a3[4] - 4096 + 50, 4096, 12000 - 53},
        // Compressed blocks of 500 frames: each block the zeros touch is lost whole.
        {"v3 compressed, across a block end", rg::BuildV3(packed), ap[20] - 100, 4096, 30000 - 1000},
        {"v3 compressed, 64 KiB across block ends", rg::BuildV3(packed), ap[20] - 100, 65536, 30000 - 7500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OneFileRun reference = ConvertOneFile(c.whole);
        const OneFileRun run = ConvertOneFile(WithZeros(c.whole, c.from, c.count));
        EXPECT_EQ(run.code, kXportDamaged);
        ExpectTrueAccount(run, reference);
        EXPECT_GE(run.ids.size(), c.atLeast);
        EXPECT_LT(run.ids.size(), reference.ids.size());
    }
}

TEST(CardDamage, StaleHeaderThenCutCountsNoMoreThanItKnows) {
    {
        rg::V2File v2 = Version2Recording(30, 200);
        const std::vector<std::size_t> at = rg::BlockOffsetsV2(v2);
        const OneFileRun reference = ConvertOneFile(rg::BuildV2(v2));
        v2.len = 10 * 200 * 20;  // the header last counted 10 blocks
        const OneFileRun run = ConvertOneFile(rg::BuildV2(v2).substr(0, at[20] + 8 + 100 * 20 + 7));
        EXPECT_EQ(run.code, kXportDamaged);
        ExpectTrueAccount(run, reference);
    }
    {
        rg::V3File v3 = Version3Frames(6000, 200, false);
        const std::vector<std::size_t> at = rg::BlockOffsetsV3(v3);
        const OneFileRun reference = ConvertOneFile(rg::BuildV3(v3));
        v3.len = static_cast<std::uint32_t>(at[10] - 64);
        const OneFileRun run = ConvertOneFile(rg::BuildV3(v3).substr(0, at[20] + 12 + 100 * 80 + 7));
        EXPECT_EQ(run.code, kXportDamaged);
        ExpectTrueAccount(run, reference);
    }
}

TEST(CardDamage, BlockWrittenTwiceGivesEachFrameOnce) {
    const rg::V2File v2 = Version2Recording(10, 300);
    const rg::V3File plain = Version3Frames(3000, 300, false);
    const rg::V3File packed = Version3Frames(3000, 300, true);
    struct Case {
        const char* what;
        std::string whole;
        std::vector<std::size_t> at;
    };
    const Case cases[] = {
        {"version 2", rg::BuildV2(v2), rg::BlockOffsetsV2(v2)},
        {"version 3, plain", rg::BuildV3(plain), rg::BlockOffsetsV3(plain)},
        {"version 3, compressed", rg::BuildV3(packed), rg::BlockOffsetsV3(packed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OneFileRun reference = ConvertOneFile(c.whole);
        const std::string block = c.whole.substr(c.at[4], c.at[5] - c.at[4]);
        // Written again right after itself, and again at the end.
        for (const std::string& bytes : {c.whole.substr(0, c.at[5]) + block + c.whole.substr(c.at[5]), c.whole + block}) {
            const OneFileRun run = ConvertOneFile(bytes);
            EXPECT_EQ(run.code, kXportDamaged);
            ExpectTrueAccount(run, reference);
            EXPECT_EQ(run.ids, reference.ids);
        }
    }
}

TEST(ClockSetBack, EveryFrameIsKeptInFileOrderWithANote) {
    // A time sync set the logger's clock back by one second at frame 6,000.
    // The frames after it are kept in the file's order, not dropped as older
    // than the one before: that lost up to the size of the step without a word.
    const rg::V3File file = Version3Frames(12000, 1000, true, 6000, -1000000);
    const OneFileRun run = ConvertOneFile(rg::BuildV3(file));
    EXPECT_EQ(run.code, kXportOk);
    EXPECT_EQ(run.ids, Numbers(0, 12000));
    EXPECT_EQ(run.issues, "rec.CRF: 记录时间有 1 处倒退, 最大一处在第 6001 帧, 倒退 0.999000 秒; 所有帧已按文件顺序保留\n");

    // Outside readers take every frame, in the file's order.
    testkit::TempDir dir;
    fs::create_directories(dir.file("rec"));
    ASSERT_TRUE(testkit::WriteFile(dir.file("rec/rec.CRF"), rg::BuildV3(file)));
    for (int type : {kExportBlf, kExportAsc}) {
        SCOPED_TRACE(type);
        FrameXportParams p = Params(dir.file("rec"), dir.file(std::to_string(type)), type);
        EXPECT_EQ(Convert(p), kXportOk);
        const char* read = R"(
import can, sys
reader = can.BLFReader(sys.argv[1]) if sys.argv[1].endswith('.blf') else can.ASCReader(sys.argv[1])
m = list(reader)
ids = [x.arbitration_id for x in m]
back = [i for i in range(1, len(m)) if m[i].timestamp < m[i - 1].timestamp]
print(len(m), ids == list(range(len(m))), back, round(m[6000].timestamp - m[5999].timestamp, 6))
)";
        const std::string out = dir.file(std::to_string(type) + "/CAN0_CHANNEL/CH0_rec") + (type == kExportBlf ? ".blf" : ".asc");
        EXPECT_EQ(RunPython(read, {out}), "12000 True [6000] -0.999\n");
    }
}

TEST(RefusedRead, EveryBlockOfASmallFileIsNamedWithItsByteNeverPlainSuccess) {
    // A card that refuses to read from some byte on (a flaky card reader, a
    // card pulled): at every block of a small file, at its header and inside
    // its data, version 2 and version 3 plain and compressed. The run ends
    // with the read failure, the file's line names the byte, and every
    // frame converted is one of the file's, in its order, those of the
    // blocks read whole all there.
    rg::BusSpec spec;
    spec.counters = true;
    spec.periodsMs = {10, 20, 100};
    const std::vector<rg::BusFrame> bus = rg::RecordBus(spec, 1200);
    const std::vector<std::uint64_t> utc = rg::ClockTimes(bus, kT0);
    struct Kind {
        const char* what;
        std::string bytes;
        std::vector<std::size_t> at;
        std::size_t perBlock;
    };
    std::vector<Kind> kinds;
    {
        const std::uint64_t headerMs = static_cast<std::uint64_t>(kDeviceStart) * 1000;
        const rg::V2File v2 = rg::LoggerV2File(rg::BusV2Frames(bus, utc, headerMs), 200, headerMs);
        kinds.push_back({"version 2", rg::BuildV2(v2), rg::BlockOffsetsV2(v2), 200});
    }
    for (const bool compressed : {false, true}) {
        const rg::V3File v3 = rg::LoggerV3File(rg::BusV3Frames(bus, utc), 200, compressed);
        kinds.push_back({compressed ? "version 3 compressed" : "version 3 plain", rg::BuildV3(v3), rg::BlockOffsetsV3(v3), 200});
    }
    for (const Kind& kind : kinds) {
        const OneFileRun whole = ConvertOneFile(kind.bytes);
        ASSERT_EQ(whole.code, kXportOk) << whole.issues;
        for (std::size_t block = 0; block + 1 < kind.at.size(); ++block) {
            for (const std::size_t into : {std::size_t{0}, std::size_t{333}}) {
                const std::size_t from = kind.at[block] + into;
                SCOPED_TRACE(std::string(kind.what) + ": reads refused from byte " + std::to_string(from));
                testkit::TempDir dir;
                fs::create_directories(dir.file("rec"));
                const std::string path = dir.file("rec/rec.CRF");
                ASSERT_TRUE(testkit::WriteFile(path, kind.bytes));
                testkit::RefusedReads refused(path, from);
                FrameXportParams p = Params(dir.file("rec"), dir.file("out"), kExportCsv);
                p.relativeTime = 0;
                framexport::CFrameXportMgr manager;
                ASSERT_TRUE(manager.Init(&p));
                EXPECT_EQ(manager.Start(), kXportReadFailed);
                EXPECT_GT(refused.Refused(), 0u);
                std::vector<std::wstring> issues;
                manager.GetIssues(&issues);
                TakeVerdict(&issues);
                const std::string told = Joined(issues);
                const std::string line = "数据块损坏: " + path + " 第" + std::to_string(block + 1) + "块 (偏移 " +
                                         std::to_string(from) + ", " + std::to_string(kind.bytes.size() - from) +
                                         " 字节): 存储卡自此字节起拒绝读取 (读取出错), 其后的数据未转换, 丢失帧数: 未知";
                EXPECT_NE(told.find(line), std::string::npos) << told;
                // The frames read: those of the file before the refused byte, in order.
                std::vector<std::string> lines;
                if (fs::exists(dir.file("out/CAN0_CHANNEL/CH0_rec.csv"))) {
                    lines = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_rec.csv")));
                    if (!lines.empty()) lines.erase(lines.begin());
                }
                // ... and the file is named by what its output holds: converted
                // in part, or, where the card refused its first frames, not converted.
                EXPECT_NE(told.find((lines.empty() ? "未转换: " : "只转换了一部分: ") + path), std::string::npos) << told;
                EXPECT_EQ(told.find((lines.empty() ? "只转换了一部分: " : "未转换: ") + path), std::string::npos) << told;
                ASSERT_LE(lines.size(), whole.lines.size());
                EXPECT_GE(lines.size(), block * kind.perBlock);
                EXPECT_TRUE(std::equal(lines.begin(), lines.end(), whole.lines.begin())) << told;
            }
        }
    }
}

// A card that refuses to read the second of three recordings from 45 % of
// its bytes on, "abort" chosen: the first is converted, the second in part,
// the third not.
// An output that holds the second's frames lacks the rest of them: it is
// kept, named, and not counted whole, whether each source has outputs of its
// own or one output holds them all. The refused read leads.
TEST(RefusedRead, OutputsThatHoldASourceInPartAreNotCalledWhole) {
    const BusCard card(3, 4000);
    const std::string refusedAt = card.paths[1];
    const std::uint64_t from = fs::file_size(refusedAt) * 45 / 100;
    struct Split {
        const char* what;
        std::int32_t mode;
        std::vector<std::string> partial;  // the outputs that hold the second in part
        long whole;
    };
    const Split splits[] = {
        {"an output per source", 2, {"CAN0_CHANNEL/CH0_01.asc", "CAN1_CHANNEL/CH1_01.asc"}, 2},
        {"one output for all", 1, {"CAN0_CHANNEL/CH0_out0.asc", "CAN1_CHANNEL/CH1_out0.asc"}, 0},
    };
    for (const Split& split : splits) {
        for (const std::uint32_t workers : {1u, 4u}) {
            SCOPED_TRACE(std::string(split.what) + (workers == 1 ? ", in turn" : ", on four workers"));
            testkit::TempDir out;
            const std::string dst = out.file("out");
            FrameXportParams p = Params(card.src, dst, kExportAsc);
            p.relativeTime = 0;
            p.splitMode = split.mode;
            p.splitValue = 100000u * 1024;
            p.nameMode = 1;
            p.abortOnError = 1;
            testkit::RefusedReads refused(refusedAt, from);
            framexport::CFrameXportMgr manager;
            manager.SetWorkers(workers);
            ASSERT_TRUE(manager.Init(&p));
            EXPECT_EQ(manager.Start(), kXportReadFailed);
            std::vector<std::wstring> issues;
            manager.GetIssues(&issues);
            TakeVerdict(&issues);
            const std::vector<std::size_t> found = card.FramesIn(dst);
            EXPECT_EQ(found[0], card.frames[0].size());
            EXPECT_GT(found[1], card.frames[1].size() / 3);
            EXPECT_LT(found[1], card.frames[1].size() * 2 / 3);
            EXPECT_EQ(found[2], 0u);
            std::vector<std::wstring> expected = {
                plat::Utf8ToWide("数据块损坏: " + refusedAt + " ")};
            for (const std::string& output : split.partial)
                expected.push_back(L"源文件只转换了一部分, 此文件不完整, 已保留: " + plat::Utf8ToWide(dst + "/" + output));
            expected.push_back(L"保留的完整输出文件: " + std::to_wstring(split.whole) + L" 个");
            for (std::size_t i = 0; i < card.paths.size(); ++i)
                if (const std::wstring line = SourceLine(card.paths[i], found[i], card.frames[i].size()); !line.empty())
                    expected.push_back(line);
            ASSERT_EQ(issues.size(), expected.size()) << Joined(issues);
            EXPECT_EQ(issues[0].rfind(expected[0], 0), 0u) << Joined(issues);
            EXPECT_NE(issues[0].find(L"存储卡自此字节起拒绝读取"), std::wstring::npos) << Joined(issues);
            EXPECT_EQ(Joined({issues.begin() + 1, issues.end()}), Joined({expected.begin() + 1, expected.end()}));
            EXPECT_EQ(ListFiles(dst).size(), static_cast<std::size_t>(split.whole) + split.partial.size());
        }
    }
}

TEST(CardDamage, AVersion2HeaderWhoseStartIsLostIsNamed) {
    // A card's first cluster is the one most often lost: the header's first
    // 16 or 24 bytes zeroed, or its start time other bytes. With a name that
    // tells no date either, the frames have no date: never plain success,
    // and every frame's time counts from the first one, on 1970-01-01,
    // never an empty column.
    rg::BusSpec spec;
    spec.counters = true;
    const std::vector<rg::BusFrame> bus = rg::RecordBus(spec, 600);
    const std::uint64_t headerMs = static_cast<std::uint64_t>(kDeviceStart) * 1000 + 250;
    const rg::V2File file =
        rg::LoggerV2File(rg::BusV2Frames(bus, rg::ClockTimes(bus, (headerMs - 28800000) * 1000), headerMs), 100, headerMs);
    const std::string whole = rg::BuildV2(file);
    ASSERT_EQ(ConvertOneFile(whole).code, kXportOk);
    std::string random = whole;
    testkit::Mutator rng(0x5747);
    for (std::size_t b = 8; b < 16; ++b) random[b] = static_cast<char>(rng.Next());
    const std::pair<const char*, std::string> cases[] = {
        {"first 16 bytes zeroed", std::string(16, '\0') + whole.substr(16)},
        {"first 24 bytes zeroed", std::string(24, '\0') + whole.substr(24)},
        {"start time other bytes", random},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const OneFileRun run = ConvertOneFile(bytes);
        EXPECT_EQ(run.code, kXportDamaged);
        EXPECT_EQ(run.issues, Issue(1, 0, 24, "文件头及其中的起始时间丢失, 各帧时间从读到的最早一帧起算 (1970-01-01 00:00)", "0"));
        ASSERT_EQ(run.lines.size(), bus.size());
        EXPECT_EQ(run.lines.front().rfind("1970-01-01_00:00:00.000,", 0), 0u) << run.lines.front();
        for (const std::string& line : run.lines) ASSERT_EQ(line.rfind("1970-01-01_00:", 0), 0u) << line;
    }
}

TEST(CardDamage, TwoVersion2RecordingsJoinedKeepEachItsOwnTime) {
    // A copy joined a second recording, three days later, to the first:
    // its frames count from its own header's start, and come out so, every
    // line with the time the logger gave it; the join is named.
    rg::BusSpec spec;
    spec.counters = true;
    const std::vector<rg::BusFrame> bus = rg::RecordBus(spec, 500);
    const std::uint64_t firstMs = static_cast<std::uint64_t>(kDeviceStart) * 1000 + 120;
    const std::uint64_t secondMs = firstMs + 3 * 86400000ull + 345;
    const rg::V2File first =
        rg::LoggerV2File(rg::BusV2Frames(bus, rg::ClockTimes(bus, (firstMs - 28800000) * 1000), firstMs), 100, firstMs);
    const rg::V2File second =
        rg::LoggerV2File(rg::BusV2Frames(bus, rg::ClockTimes(bus, (secondMs - 28800000) * 1000), secondMs), 100, secondMs);
    const OneFileRun a = ConvertOneFile(rg::BuildV2(first)), b = ConvertOneFile(rg::BuildV2(second));
    ASSERT_EQ(a.code, kXportOk);
    ASSERT_EQ(b.code, kXportOk);
    const std::string firstBytes = rg::BuildV2(first);
    const OneFileRun run = ConvertOneFile(firstBytes + rg::BuildV2(second));
    EXPECT_EQ(run.code, kXportDamaged);
    std::vector<std::string> lines = a.lines;
    lines.insert(lines.end(), b.lines.begin(), b.lines.end());
    EXPECT_EQ(run.lines, lines);
    EXPECT_EQ(run.issues, Issue(6, firstBytes.size(), 24,
                                "另一段记录的文件头 (两段记录被拼接), 其后的帧按其自身的起始时间转换", "0"));
}

TEST(FramesNotConverted, AreCountedAndNamed) {
    // Frames a whole file holds that no output can take are no plain success
    // either: each reason is a line of its own with its count, and the frames
    // the outputs hold are the rest.
    const std::string kWide = "CAN FD 帧的数据超过 8 字节, 此格式无法保存";
    const std::string kTrigger = "触发记录, 此格式不保存";
    struct Case {
        const char* what;
        int type;
        std::vector<rg::V2Frame> v2;  // or, when empty, the version-3 frames
        std::vector<rg::V3Frame> v3;
        std::vector<std::pair<std::size_t, std::string>> lines;  // frames, why
        std::int32_t trigger = 1;  // the trigger given by text
        std::int32_t abort = 0;    // "abort on error"
        const char* name = "rec.CRF";
        std::int32_t around = 0;   // only the records around trigger points
    };
    // CAN FD frames of 12 and 64 bytes among classic ones and one of 8.
    const std::vector<rg::V3Frame> wide = {V3(10, 0x101, 0, 0, {1}), V3(20, 0x102, 0x10, 0, Bytes(12)),
                                           V3(30, 0x103, 0x10, 0, Bytes(8)), V3(40, 0x104, 0x110, 1, Bytes(64))};
    // Trigger records (identifier bit 31) among frames.
    const std::vector<rg::V3Frame> records = {V3(10, 0x101, 0, 0, {1}), V3(20, 0x80000102, 0, 0, {2}),
                                              V3(30, 0x103, 0, 0, {3})};
    const std::vector<rg::V2Frame> records2 = {V2(10, 0x101, 0, 0, {1}), V2(20, 0x80000102, 0, 0, {2})};
    const Case cases[] = {
        // A file of channel 1's frames, by its name, holding two of channel 0.
        {"another channel than the name's", kExportCsv,
         {V2(10, 0x101, 0, 1, {1}), V2(20, 0x100, 0, 0, {2}), V2(30, 0x101, 0, 1, {3}), V2(40, 0x100, 0, 0, {4})},
         {}, {{2, "通道与文件名中的通道不符"}}, 1, 0, "CAN1.CRF"},
        {"a CAN channel past the eight", kExportCsv, {V2(10, 0x101, 0, 1, {1}), V2(20, 0x109, 0, 9, {2})}, {},
         {{1, "通道号超出范围"}}},
        // With "abort" chosen, ASC by trigger text refuses a trigger point:
        // the format's limit, which ends nothing; the frames after it are converted.
        {"after a refused frame", kExportAsc,
         {V2(10, 0x101, 0, 0, {1}), V2(20, 0x102, 0x10, 0, {2}), V2(30, 0x103, 0, 0, {3}), V2(40, 0x104, 0, 0, {4})},
         {}, {{1, kTrigger}}, 1, 1},
        {"an ASC trigger point by text, ignored", kExportAsc, {V2(10, 0x101, 0, 0, {1}), V2(20, 0x102, 0x10, 0, {2})},
         {}, {{1, kTrigger}}},
        {"RECVIX, CAN FD past 8 bytes", kExportRecvix, {}, wide, {{2, kWide}}, 0},
        {"SCOPIX, CAN FD past 8 bytes", kExportScopix, {}, wide, {{2, kWide}}, 0},
        {"PROVIX, CAN FD past 8 bytes", kExportProvix, {}, wide, {{2, kWide}}, 0},
        {"RECVIX, a trigger record", kExportRecvix, {}, records, {{1, kTrigger}}},
        {"SCOPIX, a trigger record", kExportScopix, {}, records, {{1, kTrigger}}},
        {"PROVIX, a version-2 trigger record", kExportProvix, records2, {}, {{1, kTrigger}}},
        {"TRC, a trigger record", kExportTrc, {}, records, {{1, kTrigger}}},
        {"multi-column CSV, a trigger record", kExportCsvMulti, {}, records, {{1, kTrigger}}},
        {"BLF, a version-2 digital input", kExportBlf,
         {V2(10, 0x101, 0, 0, {1}), V2(20, 0x20000001, 0, 0, {}), V2(30, 0x102, 0, 0, {2})}, {},
         {{1, "数字输入记录, 此格式无法保存"}}},
        // ... also around a trigger point, where it was written as a line without its level.
        {"BLF, a version-2 digital input around a trigger point", kExportBlf,
         {V2(10, 0x101, 0x10, 0, {1}), V2(20, 0x20000001, 0, 0, {}), V2(30, 0x102, 0, 0, {2})}, {},
         {{1, "数字输入记录, 此格式无法保存"}}, 0, 0, "rec.CRF", 1},
        // MAT of version-2 frames: an error frame and a trigger point besides two it decodes.
        {"MAT, a version-2 error frame and trigger point", kExportMat,
         {V2(10, 0x100, 0, 0, Bytes(8)), V2(20, 0x100, 0x80, 0, Bytes(8)), V2(30, 0x100, 0x10, 0, Bytes(8)),
          V2(40, 0x100, 0, 0, Bytes(8))},
         {}, {{1, kTrigger}, {1, "错误帧, 此格式无法保存"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFolder f;
        const std::string path = f.src + "/" + c.name;
        if (!c.v2.empty()) WriteV2(path, c.v2);
        else WriteV3(path, c.v3);
        ProgramFolder program;  // the project formats' templates
        SIGCODEC_Handle codec = LoadedCodec(f.dir, kEngineBodyDbc);
        framexport::CFrameXportMgr manager;
        FrameXportParams p = Params(f.src, f.dir.file("out"), c.type);
        p.abortOnError = c.abort;
        p.triggerMode = c.trigger;
        p.extractAroundTrigger = c.around;
        p.extractMinutes = 1;
        p.dbcHandle = codec;
        p.selectedSignals = {{"Engine", {"Speed"}}};
        ASSERT_TRUE(manager.Init(&p));
        const int code = manager.Start();
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        TakeVerdict(&issues);
        std::string expected;
        std::size_t dropped = 0;
        // A frame of another channel than the name's, or past the eight, is
        // damage; any other the format's limit.
        bool damage = false;
        for (const auto& [frames, why] : c.lines) {
            expected += path + ": " + std::to_string(frames) + " 帧未转换: " + why + "\n";
            dropped += frames;
            damage = damage || why == "通道与文件名中的通道不符" || why == "通道号超出范围";
        }
        EXPECT_EQ(code, damage ? kXportDamaged : kXportFormatLimits);
        EXPECT_EQ(Joined(issues), expected);
        SIGCODEC_Release(codec);
        if (c.type != kExportCsv) continue;
        std::size_t converted = 0;
        for (const std::string& file : ListFiles(f.dir.file("out")))
            converted += Lines(testkit::ReadFile(f.dir.file("out/" + file))).size() - 1;
        EXPECT_EQ(converted, c.v2.size() - dropped);
    }
}

TEST(BlocksLost, LoadedAsLogstudioLoadsTheLibrary) {
    // A version-2 recording cut after its first block of 60, converted to BLF
    // through the library bound at run time, the frames counted by python-can.
    void* module = dlopen((testkit::BinDir() + "/libframexport.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<GetTransInstanceFn>(dlsym(module, "GetTransInstance"));
    ASSERT_NE(entry, nullptr);
    testkit::TempDir dir;
    const rg::V2File file = Version2Recording(60, 1000);
    fs::create_directories(dir.file("rec"));
    const std::size_t end = rg::BlockOffsetsV2(file)[1];
    ASSERT_TRUE(testkit::WriteFile(dir.file("rec/rec.CRF"), rg::BuildV2(file).substr(0, end)));

    IFrameXport* manager = entry();
    ASSERT_NE(manager, nullptr);
    std::vector<SourceFileInfo>* infos = nullptr;
    manager->ScanFiles(plat::Utf8ToWide(dir.file("rec")), &infos, 1);
    ASSERT_NE(infos, nullptr);
    FrameXportParams p = Params(dir.file("rec"), dir.file("out"), kExportBlf);
    ASSERT_TRUE(manager->Init(&p));
    EXPECT_EQ(manager->Start(), kXportDamaged);
    std::vector<std::wstring> issues;
    manager->GetIssues(&issues);
    TakeVerdict(&issues);
    manager->Release();
    dlclose(module);
    const std::string expected = "数据块损坏: " + dir.file("rec/rec.CRF") + " 第2块 (偏移 " + std::to_string(end) +
                                 ", 0 字节): " + kMissing + ", 丢失帧数: 至少 59000\n";
    EXPECT_EQ(Joined(issues), expected);
    const char* count = R"(
import can, sys
ids = [m.arbitration_id for m in can.BLFReader(sys.argv[1])]
print(len(ids), ids == list(range(len(ids))))
)";
    EXPECT_EQ(RunPython(count, {dir.file("out/CAN0_CHANNEL/CH0_rec.blf")}), "1000 True\n");
}

}  // namespace

}  // namespace fxtest
