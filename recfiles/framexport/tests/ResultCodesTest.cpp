// Result codes of a conversion: missing inputs, unreadable sources, and every
// way an output write can fail.
#include "FxTestUtil.h"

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
    EXPECT_EQ(manager.Start(), kXportOpenFailed);
    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    EXPECT_EQ(issues, std::vector<std::wstring>{L"无法打开文件: " + plat::Utf8ToWide(dir.file("rec.CRF"))});

    // A version-3 file whose only block is invalid gives nothing to read,
    // and says where: its data are damaged, not unreadable.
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
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_NE(issues[0].find(plat::Utf8ToWide(dir.file("rec.CRF")) + L" 第1块"), std::wstring::npos);

    // A file cut short of the bytes that tell its version is named and skipped.
    testkit::WriteFile(dir.file("rec.CRF"), "\x02");
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportDamaged);
    manager.GetIssues(&issues);
    EXPECT_EQ(issues, std::vector<std::wstring>{L"文件头无法读取, 已跳过: " + plat::Utf8ToWide(dir.file("rec.CRF"))});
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
        {"ignore", 0, {"CAN0_CHANNEL/CH0_a.csv", "CAN0_CHANNEL/CH0_b.csv", "CAN0_CHANNEL/CH0_d.csv"}, 2},
        // "Abort": the damaged file is the last one converted.
        {"abort", 1, {"CAN0_CHANNEL/CH0_a.csv", "CAN0_CHANNEL/CH0_b.csv"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dst = dir.file(std::string("out-") + c.what);
        FrameXportParams p = Params(src, dst, kExportCsv);
        p.abortOnError = c.abortOnError;
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportDamaged);
        EXPECT_EQ(ListFiles(dst), c.outputs);
        // The blocks around the damaged one came through.
        const std::vector<std::string> b = Lines(testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_b.csv"));
        ASSERT_EQ(b.size(), 3u);
        EXPECT_NE(b[1].find(",0x2,"), std::string::npos);
        EXPECT_NE(b[2].find(",0x4,"), std::string::npos);

        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        ASSERT_EQ(issues.size(), c.issues);
        EXPECT_NE(issues[0].find(plat::Utf8ToWide(src + "/b.CRF") + L" 第2块"), std::wstring::npos)
            << plat::WideToUtf8(issues[0]);
        if (c.issues > 1) {
            EXPECT_NE(issues[1].find(plat::Utf8ToWide(src + "/c.CRF")), std::wstring::npos);
        }
    }
}

// Stops the conversion from inside its third progress report.
struct StoppingListener : Listener {
    IFrameXport* manager = nullptr;
    void OnProgress(double percent) override {
        if (progress.size() == 2) manager->Stop();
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
    // Stopped at about record 200 of 1000: the files written so far are whole.
    std::vector<std::string> files = ListFiles(dir.file("out"));
    EXPECT_GE(files.size(), 10u);
    EXPECT_LT(files.size(), 100u);
    for (const std::string& file : files) EXPECT_EQ(Lines(testkit::ReadFile(dir.file("out/" + file))).size(), 11u);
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
    EXPECT_TRUE(listener.messages.empty());  // not one chunk was read

    // A Stop before Init does not carry over into the run Init prepares.
    manager.Stop();
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    EXPECT_EQ(Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_rec.txt"))).size(), 1001u);
}

}  // namespace

}  // namespace fxtest
