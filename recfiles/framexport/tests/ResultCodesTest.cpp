// Result codes of a conversion: missing inputs, unreadable sources, and every
// way an output write can fail.
#include "FxTestUtil.h"

#include "platform/NumText.h"

#include <cerrno>

namespace fxtest {

namespace {

void Frames(const std::string& path, int count) {
    std::vector<rg::V3Frame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(V3(i * 1000ull, 0x100, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    WriteV3(path, frames);
}

struct WriteCase {
    const char* name;
    int failAt;  // the n-th write fails: 1 is the first header, later ones are frame text
    int error;
    bool rotate;  // one frame per file: the failing write happens inside the chunk
    int expected;
};

class WriteFailures : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFailures, MapToTheirResult) {
    const WriteCase& c = GetParam();
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 10);
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportAsc);
    if (c.rotate) {
        p.splitMode = 0;
        p.splitValue = 1;
    }
    FailingWriter writer(c.failAt, c.error);
    Listener listener;
    EXPECT_EQ(Convert(p, &listener, &writer), c.expected);
    EXPECT_GE(writer.writes(), c.failAt);
    // The run did not get through: its progress never reached the end.
    ASSERT_FALSE(listener.progress.empty());
    EXPECT_LT(*std::max_element(listener.progress.begin(), listener.progress.end()), 100.0);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WriteFailures,
    ::testing::Values(WriteCase{"DiskFullAtHeader", 1, ENOSPC, false, kXportDiskFull},
                      WriteCase{"DiskFullAtFinalFlush", 2, ENOSPC, false, kXportDiskFull},
                      WriteCase{"QuotaInChunk", 4, EDQUOT, true, kXportDiskFull},
                      WriteCase{"BadHandleInChunk", 3, EBADF, true, kXportBadHandle},
                      WriteCase{"BadHandleAtFinalFlush", 2, EBADF, false, kXportBadHandle},
                      WriteCase{"IoErrorInChunk", 5, EIO, true, kXportWriteFailed},
                      WriteCase{"IoErrorAtFinalFlush", 2, EIO, false, kXportWriteFailed},
                      WriteCase{"NoErrnoGiven", 2, 0, false, kXportWriteFailed}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(WriteFailures, ARealFullDiskIsReported) {
    // The output file is a link to /dev/full; the frame text is larger than
    // the stream's buffer, so the write itself meets the full disk.
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 200);
    fs::create_directories(dir.file("out/CAN0_CHANNEL"));
    ASSERT_EQ(symlink("/dev/full", dir.file("out/CAN0_CHANNEL/CH0_rec.asc").c_str()), 0);
    EXPECT_EQ(Convert(Params(dir.path(), dir.file("out"), kExportAsc)), kXportDiskFull);
}

// A write that fails removes the output it cut; that is said first, then
// what the run kept and the files it did not get through: the one whose
// output was removed is not converted, as the one after it.
TEST(WriteFailures, WhatWasKeptIsSaid) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    for (const char* name : {"a", "b", "c"}) Frames(src + "/" + name + ".CRF", 200);
    fs::create_directories(dst + "/CAN0_CHANNEL");
    ASSERT_EQ(symlink("/dev/full", (dst + "/CAN0_CHANNEL/CH0_b.asc").c_str()), 0);
    framexport::CFrameXportMgr manager;
    FrameXportParams p = Params(src, dst, kExportAsc);
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportDiskFull);
    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    ASSERT_EQ(issues.size(), 4u);
    EXPECT_EQ(issues[0].rfind(L"写文件失败 (磁盘空间不足)", 0), 0u) << plat::WideToUtf8(issues[0]);
    EXPECT_EQ(std::vector<std::wstring>(issues.begin() + 1, issues.end()),
              (std::vector<std::wstring>{L"保留的完整输出文件: 1 个", L"未转换: " + plat::Utf8ToWide(src + "/b.CRF"),
                                         L"未转换: " + plat::Utf8ToWide(src + "/c.CRF")}));
    EXPECT_EQ(ListFiles(dst), std::vector<std::string>{"CAN0_CHANNEL/CH0_a.asc"});
    const char* script = R"(
import can, sys
print(sum(1 for m in can.ASCReader(open(sys.argv[1], encoding='gbk'))))
)";
    EXPECT_EQ(RunPython(script, {dst + "/CAN0_CHANNEL/CH0_a.asc"}), "200\n");
}

TEST(WriteFailures, AnUncreatableChannelFolderIsAWriteFailure) {
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 3);
    fs::create_directories(dir.file("out"));
    testkit::WriteFile(dir.file("out/CAN0_CHANNEL"), "a file in the way");
    EXPECT_EQ(Convert(Params(dir.path(), dir.file("out"), kExportTxt)), kXportWriteFailed);
}

// An output that cannot be made ends the run as a failed write, and the
// messages name the file or folder, and why.
TEST(WriteFailures, AnOutputThatCannotBeMadeIsNamed) {
    ProgramFolder program;
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 3);
    const std::string out = dir.file("out");
    struct Case {
        const char* what;
        int type;
        std::string inTheWay;  // a file (or, ending in '/', a folder) where the output goes
        std::string named;     // the path the messages name
    };
    const Case cases[] = {
        {"channel folder", kExportTxt, "CAN0_CHANNEL", "CAN0_CHANNEL"},
        {"output file", kExportTxt, "CAN0_CHANNEL/CH0_rec.txt/", "CAN0_CHANNEL/CH0_rec.txt"},
        {"frame folder", kExportRecvix, "CH0_rec", "CH0_rec"},
        {"frame file", kExportRecvix, "CH0_rec/can0.frame/", "CH0_rec/can0.frame"},
        {"index", kExportRecvix, "can.rec/", "can.rec"},
        {"project", kExportScopix, "CAN0_CHANNEL/CH0_rec.can/", "CAN0_CHANNEL/CH0_rec.can"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        const std::string way = out + "/" + c.inTheWay;
        if (way.back() == '/') {
            fs::create_directories(way);
        } else {
            fs::create_directories(fs::path(way).parent_path());
            testkit::WriteFile(way, "in the way");
        }
        framexport::CFrameXportMgr manager;
        Listener listener;
        manager.SetListener(&listener);
        FrameXportParams p = Params(dir.path(), out, c.type);
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportWriteFailed);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        const std::wstring path = plat::Utf8ToWide(out + "/" + c.named);
        const auto names = [&](const std::wstring& line) { return line.find(path) != std::wstring::npos; };
        EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), names))
            << (issues.empty() ? "no issue" : plat::WideToUtf8(issues[0]));
        EXPECT_TRUE(std::any_of(listener.messages.begin(), listener.messages.end(), names));
        // Nothing of the run is left but what was in the way.
        for (const std::string& f : ListFiles(out)) EXPECT_EQ(out + "/" + f, way) << f;
    }
}

// One manager: a scan, then runs of the files each selection picks, in the
// folder's order, whatever the selection before it picked.
TEST(ResultCodes, EachRunConvertsTheFilesItsSelectionPicks) {
    testkit::TempDir dir;
    for (const char* name : {"a.CRF", "b.CRF", "c.CRF"}) Frames(dir.file(name), 3);
    framexport::CFrameXportMgr manager;
    std::vector<SourceFileInfo>* infos = nullptr;
    manager.ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
    ASSERT_TRUE(infos && infos->size() == 3u);
    const std::vector<std::vector<std::uint8_t>> selections = {{1, 1, 1}, {1, 0, 1}, {0, 1, 0}, {1, 1, 1}};
    for (const std::vector<std::uint8_t>& selection : selections) {
        FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTrc);
        p.fileCount = 3;
        p.fileSelected = selection;
        ASSERT_TRUE(manager.Init(&p));
        std::vector<std::wstring> expected;
        for (std::size_t i = 0; i < selection.size(); ++i)
            if (selection[i] != 0) expected.push_back((*infos)[i].path);
        EXPECT_EQ(manager.Sources(), expected);
    }
}

TEST(ResultCodes, MissingInputs) {
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 3);
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTrc);
    {
        framexport::CFrameXportMgr manager;
        EXPECT_EQ(manager.Start(), kXportNoSource);  // nothing scanned, no Init
        std::vector<SourceFileInfo>* infos = nullptr;
        manager.ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
        EXPECT_EQ(manager.Start(), kXportNoExporter);  // sources, but no Init
    }
    {
        FrameXportParams unknown = p;
        unknown.type = 12;  // no such format
        framexport::CFrameXportMgr manager;
        EXPECT_FALSE(manager.Init(&unknown));
        EXPECT_EQ(manager.Start(), kXportNoSource);
    }
    FrameXportParams miscounted = p;
    miscounted.fileCount = 2;
    miscounted.fileSelected.assign(2, 1);
    EXPECT_EQ(Convert(miscounted), kXportNoSource);
    FrameXportParams unselected = p;
    unselected.fileSelected.assign(1, 0);
    EXPECT_EQ(Convert(unselected), kXportNoSource);
    testkit::TempDir empty;
    EXPECT_EQ(Convert(Params(empty.path(), dir.file("out"), kExportTrc)), kXportNoSource);

    FrameXportParams blocked = p;
    testkit::WriteFile(dir.file("plainfile"), "x");
    blocked.dstDir = plat::Utf8ToWide(dir.file("plainfile/out"));
    EXPECT_EQ(Convert(blocked), kXportOpenFailed);
}

TEST(ResultCodes, SourceThatVanishesOrCannotBeRead) {
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 3);
    framexport::CFrameXportMgr manager;
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportCsv);
    ASSERT_TRUE(manager.Init(&p));
    fs::remove(dir.file("rec.CRF"));
    // A source gone since the scan fails to be read, as a card pulled does:
    // result 4, whose text names the reading, not 2's folder or file to create.
    EXPECT_EQ(manager.Start(), kXportReadFailed);
    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    EXPECT_EQ(issues, (std::vector<std::wstring>{L"无法打开文件: " + plat::Utf8ToWide(dir.file("rec.CRF")),
                                                  L"保留的完整输出文件: 0 个"}));

    // A version-3 file whose only block header is invalid is damaged, not
    // unreadable: the run says where, and what it lost.
    rg::V3File file;
    file.tmStart = kStartUtc;
    rg::V3Block block;
    block.frames = {V3(0, 1, 0, 0, {})};
    block.flags = 2;
    file.blocks = {block};
    testkit::WriteFile(dir.file("rec.CRF"), rg::BuildV3(file));
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportDamaged);
    manager.GetIssues(&issues);
    ASSERT_EQ(issues.size(), 2u);  // the verdict, then the damage
    // Its records were read where they lie, none lost: the verdict says so.
    EXPECT_EQ(issues[0], L"转换完成: 源文件有损坏, 但没有丢失任何帧, 读到的帧全部转换");
    EXPECT_NE(issues[1].find(plat::Utf8ToWide(dir.file("rec.CRF")) + L" 第1块"), std::wstring::npos);

    // A file cut short of the bytes that tell its version is named and skipped.
    testkit::WriteFile(dir.file("rec.CRF"), "\x02");
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportDamaged);
    manager.GetIssues(&issues);
    EXPECT_EQ(issues, (std::vector<std::wstring>{L"转换完成, 但有帧未转换, 数量无法确定", L"未写入任何输出文件",
                                                  L"文件头无法读取, 已跳过: " + plat::Utf8ToWide(dir.file("rec.CRF"))}));
}

TEST(ResultCodes, AnUnreadableHeaderSkipsTheFileAndSaysSo) {
    testkit::TempDir dir;
    // A version-2 header followed by a cut block header: no time range.
    rg::V2File broken;
    broken.time = 0;
    testkit::WriteFile(dir.file("a.CRF"), rg::BuildV2(broken) + std::string("\x01\x02", 2));
    WriteV2(dir.file("b.CRF"), {V2(0, 0x7, 0, 0, {})});
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
    p.abortOnError = 0;
    ASSERT_EQ(Convert(p), kXportDamaged);
    EXPECT_EQ(ListFiles(dir.file("out")), std::vector<std::string>{"CAN0_CHANNEL/CH0_b.txt"});
}

TEST(ResultCodes, DamagedFilesOfABatchAreNamed) {
    // A sound file, one with a block of length 0 between sound ones, one cut
    // inside its header, and another sound one.
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    WriteV3(src + "/a.CRF", {V3(0, 0x1, 0, 0, {1})});
    rg::V3File file;
    file.tmStart = kStartUtc;
    rg::V3Block first, zero, last;
    first.frames = {V3(1000, 0x2, 0, 0, {2})};
    zero.frames = {V3(2000, 0x3, 0, 0, {3})};
    zero.len = 0;
    last.frames = {V3(3000, 0x4, 0, 0, {4})};
    first.compressed = zero.compressed = last.compressed = true;
    file.blocks = {first, zero, last};
    testkit::WriteFile(src + "/b.CRF", rg::BuildV3(file));
    testkit::WriteFile(src + "/c.CRF", rg::BuildV3(rg::V3File{}).substr(0, 40));
    WriteV3(src + "/d.CRF", {V3(4000, 0x5, 0, 0, {5})});

    struct Case {
        const char* what;
        std::int32_t abortOnError;
        std::vector<std::string> outputs;
        std::size_t issues;
    };
    const Case cases[] = {
        // "Ignore": every file that can be read is converted, the others are named.
        {"ignore", 0, {"CAN0_CHANNEL/CH0_a.csv", "CAN0_CHANNEL/CH0_b.csv", "CAN0_CHANNEL/CH0_d.csv"}, 3},
        // "Abort": the damaged file is the last one converted; the files
        // after it are named as not converted, after the damage and what was kept.
        {"abort", 1, {"CAN0_CHANNEL/CH0_a.csv", "CAN0_CHANNEL/CH0_b.csv"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dst = dir.file(std::string("out-") + c.what);
        FrameXportParams p = Params(src, dst, kExportCsv);
        p.abortOnError = c.abortOnError;
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), c.abortOnError == 1 ? kXportEndedAtDamage : kXportDamaged);
        EXPECT_EQ(ListFiles(dst), c.outputs);
        // The blocks around the damaged one came through, and its own
        // stream too: its header alone lost its length.
        const std::vector<std::string> b = Lines(testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_b.csv"));
        ASSERT_EQ(b.size(), 4u);
        EXPECT_NE(b[1].find(",0x2,"), std::string::npos);
        EXPECT_NE(b[2].find(",0x3,"), std::string::npos);
        EXPECT_NE(b[3].find(",0x4,"), std::string::npos);

        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        ASSERT_EQ(issues.size(), c.issues);
        // A run that went through leads with its verdict: a file skipped, how many it lost cannot be told.
        if (c.abortOnError == 0) {
            EXPECT_EQ(issues.front(), L"转换完成, 但有帧未转换, 数量无法确定");
            issues.erase(issues.begin());
        }
        if (c.abortOnError == 1) {
            EXPECT_EQ(std::vector<std::wstring>(issues.end() - 3, issues.end()),
                      (std::vector<std::wstring>{L"保留的完整输出文件: 2 个", L"未转换: " + plat::Utf8ToWide(src + "/c.CRF"),
                                                 L"未转换: " + plat::Utf8ToWide(src + "/d.CRF")}));
            issues.erase(issues.end() - 3, issues.end());
        }
        EXPECT_NE(issues[0].find(plat::Utf8ToWide(src + "/b.CRF") + L" 第2块"), std::wstring::npos)
            << plat::WideToUtf8(issues[0]);
        if (issues.size() > 1) {
            EXPECT_NE(issues[1].find(plat::Utf8ToWide(src + "/c.CRF")), std::wstring::npos);
        }
    }
}

// A logger that lost power before it updated its file header leaves a file
// whose every block is still read: it ends no run, "abort" chosen or not,
// and counts no loss. Whether blocks behind those read were cut off no file
// can tell: the run says so, and is no plain success.
TEST(ResultCodes, AStaleHeaderThatLostNothingIsANote) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    rg::V3File stale;
    stale.tmStart = kStartUtc;
    std::uint32_t id = 0;
    for (int b = 0; b < 4; ++b) {
        rg::V3Block block;
        block.compressed = true;
        for (int i = 0; i < 500; ++i, ++id) block.frames.push_back(V3(id * 1000ull, id, 0, 0, {1}));
        stale.blocks.push_back(block);
    }
    stale.len = static_cast<std::uint32_t>(rg::BlockOffsetsV3(stale)[2] - 64);  // counts two blocks of four
    testkit::WriteFile(src + "/a.CRF", rg::BuildV3(stale));
    rg::V3File whole;
    whole.tmStart = kStartUtc + 10;
    for (std::uint32_t i = 0; i < 60000; ++i) {
        if (i % 2000 == 0) whole.blocks.emplace_back().compressed = true;
        whole.blocks.back().frames.push_back(V3(10000000ull + i * 100, 0x10000 + i, 0x40, 0, {2}));
    }
    testkit::WriteFile(src + "/b.CRF", rg::BuildV3(whole));
    for (const std::int32_t abort : {1, 0}) {
        SCOPED_TRACE(abort);
        FrameXportParams p = Params(src, dst, kExportCsv);
        p.abortOnError = abort;
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportStaleHeader);
        std::vector<std::uint32_t> ids = CsvIds(dst + "/CAN0_CHANNEL/CH0_a.csv");
        ASSERT_EQ(ids.size(), 2000u);
        for (std::uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(ids[i], i);
        ids = CsvIds(dst + "/CAN0_CHANNEL/CH0_b.csv");
        ASSERT_EQ(ids.size(), 60000u);
        for (std::uint32_t i = 0; i < 60000; ++i) ASSERT_EQ(ids[i], 0x10000 + i);
        // The note is all the run met.
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_NE(issues[0].find(L"文件头未更新"), std::wstring::npos);
    }
}

// Stops the conversion from inside its third progress report.
struct StoppingListener : Listener {
    IFrameXport* manager = nullptr;
    std::size_t stopAt = 2;
    void OnProgress(double percent) override {
        if (progress.size() == stopAt) manager->Stop();
        Listener::OnProgress(percent);
    }
};

TEST(ResultCodes, StopEndsWithSuccessAndClosedOutputs) {
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 1000);
    framexport::CFrameXportMgr manager;
    StoppingListener listener;
    listener.manager = &manager;
    manager.SetListener(&listener);
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
    p.splitMode = 0;
    p.splitValue = 10;
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    EXPECT_FALSE(manager.IsRunning());
    // The last report tells how far it got: a fifth of the way, at record 200 of 1000.
    EXPECT_EQ(listener.progress, (std::vector<double>{0.0, 10.0, 20.0}));
    // Stopped at about record 200 of 1000: the files written so far are
    // whole, but for the one the Stop cut, which says so.
    std::vector<std::string> files = ListFiles(dir.file("out"));
    EXPECT_GE(files.size(), 10u);
    EXPECT_LT(files.size(), 100u);
    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    std::size_t whole = 0;
    for (const std::string& file : files) {
        const std::size_t lines = Lines(testkit::ReadFile(dir.file("out/" + file))).size();
        if (lines == 11) {
            ++whole;
            continue;
        }
        EXPECT_LT(lines, 11u);
        EXPECT_NE(std::find(issues.begin(), issues.end(), L"转换已停止, 文件不完整, 已保留: " + plat::Utf8ToWide(dir.file("out/" + file))),
                  issues.end()) << file;
    }
    EXPECT_EQ(KeptWhole(issues), static_cast<long>(whole));
}

// A Stop in the middle of a file keeps what that file's output holds, and
// says so: the source it cut, its output as incomplete, the files after it
// as not converted, and how many whole outputs there are.
TEST(ResultCodes, AStopNamesWhatItCutAndWhatItLeftOut) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    Frames(src + "/a.CRF", 1000);
    Frames(src + "/b.CRF", 1000);
    Frames(src + "/c.CRF", 1000);
    struct Case {
        int stopAt;                 // the progress report that stops the run
        std::vector<std::string> whole;  // outputs of the files before
        std::string cut;            // the source and its output cut by the stop
        std::vector<std::string> left;
    };
    // Three files: each reports 0, 10 .. 90 of its third of the way.
    const Case cases[] = {{3, {}, "a", {"b", "c"}}, {15, {"a"}, "b", {"c"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        fs::remove_all(dst);
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(1);  // the files one after the other, each reported as it is read
        StoppingListener listener;
        listener.stopAt = static_cast<std::size_t>(c.stopAt);
        listener.manager = &manager;
        manager.SetListener(&listener);
        FrameXportParams p = Params(src, dst, kExportTxt);
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportOk);
        const std::string output = dst + "/CAN0_CHANNEL/CH0_" + c.cut + ".txt";
        std::vector<std::wstring> expected = {L"转换已停止, 文件不完整, 已保留: " + plat::Utf8ToWide(output),
                                              L"保留的完整输出文件: " + std::to_wstring(c.whole.size()) + L" 个",
                                              L"只转换了一部分: " + plat::Utf8ToWide(src + "/" + c.cut + ".CRF")};
        for (const std::string& left : c.left) expected.push_back(L"未转换: " + plat::Utf8ToWide(src + "/" + left + ".CRF"));
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        EXPECT_EQ(issues, expected);
        // Told as they were met, the summary at the end.
        for (const std::wstring& issue : expected)
            EXPECT_NE(std::find(listener.messages.begin(), listener.messages.end(), issue), listener.messages.end());
        EXPECT_EQ(listener.messages.back().rfind(L"保留的完整输出文件", 0), 0u);
        // What was kept: the whole outputs and the one cut, as far as it got.
        for (const std::string& w : c.whole)
            EXPECT_EQ(Lines(testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_" + w + ".txt")).size(), 1001u);
        const std::size_t lines = Lines(testkit::ReadFile(output)).size();
        EXPECT_GT(lines, 1u);
        EXPECT_LT(lines, 1001u);
        for (const std::string& left : c.left) EXPECT_FALSE(fs::exists(dst + "/CAN0_CHANNEL/CH0_" + left + ".txt"));
    }
}

TEST(ResultCodes, AStopAfterAFilesLastRecordsLeavesItWhole) {
    // The Stop comes after the read that took the file's last records (here
    // as its damage is told): every frame the file gives is in its output,
    // which is whole, and counted so; nothing is named as cut or left.
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    rg::V3File file;
    file.tmStart = kStartUtc;
    for (int b = 0; b < 3; ++b) {
        rg::V3Block block;
        block.compressed = true;
        for (int i = 0; i < 500; ++i) block.frames.push_back(V3((b * 500 + i) * 1000ull, 0x100, 0, 0, Bytes(8, i)));
        file.blocks.push_back(block);
    }
    // The first block written a second time at the end: the copy is damage,
    // told after the read that took every frame.
    const std::string whole = rg::BuildV3(file);
    const std::vector<std::size_t> at = rg::BlockOffsetsV3(file);
    ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", whole + whole.substr(at[0], at[1] - at[0])));
    struct StopOnDamage : Listener {
        IFrameXport* manager = nullptr;
        void OnMessage(const wchar_t* text) override {
            if (std::wstring(text).rfind(L"数据块损坏", 0) == 0) manager->Stop();
            Listener::OnMessage(text);
        }
    } listener;
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(1);
    listener.manager = &manager;
    manager.SetListener(&listener);
    FrameXportParams p = Params(src, dst, kExportTxt);
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    EXPECT_EQ(KeptWhole(issues), 1);
    for (const std::wstring& issue : issues) {
        EXPECT_EQ(issue.find(L"只转换了一部分"), std::wstring::npos) << plat::WideToUtf8(issue);
        EXPECT_EQ(issue.find(L"转换已停止"), std::wstring::npos) << plat::WideToUtf8(issue);
    }
    EXPECT_EQ(Lines(testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_a.txt")).size(), 1501u);
}

TEST(ResultCodes, ARunEndedEarlyNamesItsCauseFirst) {
    // A card of 20 files: the third damaged, with "abort" chosen; or a target
    // folder that cannot be made. The issues lead with why the run ended,
    // then what it kept and the files it left, however many: a list shown
    // cut keeps the cause.
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    for (int i = 0; i < 20; ++i) {
        const std::string path = src + plat::Format("/%02d.CRF", i);
        if (i != 2) {
            Frames(path, 10);
            continue;
        }
        rg::V3File file;
        file.tmStart = kStartUtc;
        rg::V3Block block;
        block.compressed = true;
        block.frames = {V3(0, 0x1, 0, 0, {1})};
        rg::V3Block damaged = block, last = block;
        damaged.corruptStream = true;
        last.frames = {V3(2000, 0x3, 0, 0, {3})};
        file.blocks = {block, damaged, last};
        ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(file)));
    }
    testkit::WriteFile(dir.file("plainfile"), "x");
    struct Case {
        const char* what;
        std::string dst;
        std::int32_t abort;
        int code;
        const wchar_t* cause;  // how the first issue begins
        std::size_t left;      // files named as left out after it
    };
    const Case cases[] = {
        {"damaged, abort", dir.file("out"), 1, kXportEndedAtDamage, L"数据块损坏: ", 17},
        {"target under a file", dir.file("plainfile/out"), 0, kXportOpenFailed, L"无法创建文件夹 (", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        framexport::CFrameXportMgr manager;
        FrameXportParams p = Params(src, c.dst, kExportCsv);
        p.abortOnError = c.abort;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), c.code);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        ASSERT_EQ(issues.size(), c.left + 2);
        EXPECT_EQ(issues[0].rfind(c.cause, 0), 0u) << plat::WideToUtf8(issues[0]);
        EXPECT_EQ(issues[1].rfind(L"保留的完整输出文件: ", 0), 0u) << plat::WideToUtf8(issues[1]);
        for (std::size_t i = 2; i < issues.size(); ++i)
            EXPECT_EQ(issues[i].rfind(L"未转换: ", 0), 0u) << plat::WideToUtf8(issues[i]);
    }
}

TEST(ResultCodes, AStopBeforeStartEndsTheNextRunOnlyUntilInit) {
    testkit::TempDir dir;
    Frames(dir.file("rec.CRF"), 1000);
    framexport::CFrameXportMgr manager;
    Listener listener;
    manager.SetListener(&listener);
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);

    // Stopped after Init, before Start began: the run ends at its first record.
    ASSERT_TRUE(manager.Init(&p));
    manager.Stop();
    EXPECT_EQ(manager.Start(), kXportOk);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_TRUE(listener.progress.empty());  // it got nowhere
    // Not one chunk was read: the file is named as not converted, nothing as kept.
    EXPECT_EQ(listener.messages, (std::vector<std::wstring>{L"未转换: " + plat::Utf8ToWide(dir.file("rec.CRF")),
                                                             L"保留的完整输出文件: 0 个"}));

    // A Stop before Init does not carry over into the run Init prepares.
    manager.Stop();
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    EXPECT_EQ(Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_rec.txt"))).size(), 1001u);
}

}  // namespace

}  // namespace fxtest
