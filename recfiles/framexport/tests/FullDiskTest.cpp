// Conversions into a folder their output does not fit, in every format: the
// run fails, says which file, and leaves no cut file behind. The folder's room
// is a file-size limit (RLIMIT_FSIZE) in a child process, so that writes fail
// as on a full disk, and no privileges are needed.
#include "FxTestUtil.h"

#include "recfiles/framexport/MatExport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fxtest;

namespace {

const char* const kDbc = kEngineBodyDbc;

// One source folder for every case: frames of one identifier on channel 0,
// 1 ms apart, enough for an output of more than 3 MiB in every format, and
// the timed-record configuration the identifier-column formats ask for.
struct Source {
    static constexpr std::size_t kFrames = 240000;
    testkit::TempDir dir;
    std::string src = dir.file("rec");
    Source() {
        fs::create_directories(src);
        testkit::WriteFile(dir.file("engine.dbc"), kDbc);
        testkit::WriteFile(src + "/dev.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=1\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\n");
        rg::V3File file;
        file.tmStart = kStartUtc;
        std::uint32_t seed = 7;
        for (std::size_t first = 0; first < kFrames; first += 2000) {
            rg::V3Block block;
            block.compressed = true;
            for (std::size_t i = first; i < first + 2000; ++i) {
                // Data that deflate poorly, so that a BLF output is large too.
                std::vector<std::uint8_t> data(8);
                for (std::uint8_t& byte : data) {
                    seed = seed * 1664525u + 1013904223u;
                    byte = static_cast<std::uint8_t>(seed >> 24);
                }
                block.frames.push_back(V3(i * 1000, 0x100, 0, 0, data));
            }
            file.blocks.push_back(std::move(block));
        }
        EXPECT_TRUE(testkit::WriteFile(src + "/s.CRF", rg::BuildV3(file)));
    }
};

Source& SharedSource() {
    static Source source;
    return source;
}

FrameXportParams ParamsFor(int type, const std::string& dst, SIGCODEC_Handle codec) {
    Source& s = SharedSource();
    FrameXportParams p = Params(s.src, dst, type);
    p.timedPeriod = 1;
    p.timedIds[0] = {0x100};
    p.exportIds[0] = {0x100};
    p.dbcPath = plat::Utf8ToWide(s.dir.file("engine.dbc"));
    p.dbcHandle = codec;
    p.selectedSignals = {{"Engine", {"Speed", "Delta"}}};
    return p;
}

struct Outcome {
    int code = -1;
    std::vector<std::string> failures;  // the run's messages that tell of a failed write
};

// The conversion in a child whose files may not grow beyond `limit` bytes.
Outcome ConvertWithLimit(const FrameXportParams& p, std::uint64_t limit) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
        rlimit room{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &room);
        Listener listener;
        const int code = Convert(p, &listener);
        std::string report;
        for (const std::wstring& m : listener.messages)
            if (m.find(L"写文件失败") != std::wstring::npos) report += plat::WideToUtf8(m) + "\n";
        (void)!write(pipeFds[1], report.data(), report.size());
        _exit(code < 0 ? 255 : code);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome out;
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
        out.failures.push_back(report.substr(at, end - at));
    return out;
}

std::uintmax_t LargestFile(const std::string& dir) {
    std::uintmax_t largest = 0;
    for (const std::string& f : ListFiles(dir)) largest = std::max(largest, fs::file_size(dir + "/" + f));
    return largest;
}

class FullDisk : public ::testing::TestWithParam<int> {};

TEST_P(FullDisk, EveryFolderTooSmallFailsAndLeavesNoCutFile) {
    const int type = GetParam();
    ProgramFolder program;
    testkit::TempDir out;
    const SIGCODEC_Handle codec = LoadedCodec(out, kDbc);

    // The whole output, with room enough.
    const std::string whole = out.file("whole");
    ASSERT_EQ(Convert(ParamsFor(type, whole, codec)), kXportOk);
    const std::uintmax_t size = LargestFile(whole);
    ASSERT_GT(size, 3u << 20) << "the output must not fit the largest folder: " << size;

    // Folders from 64 KiB to 3 MiB, and one that fills only with the last bytes.
    for (const std::uint64_t limit : {std::uint64_t{64} << 10, std::uint64_t{1} << 20, std::uint64_t{3} << 20,
                                      static_cast<std::uint64_t>(size - 100)}) {
        SCOPED_TRACE("room " + std::to_string(limit));
        const std::string dst = out.file("room" + std::to_string(limit));
        const Outcome r = ConvertWithLimit(ParamsFor(type, dst, codec), limit);
        EXPECT_TRUE(r.code == kXportWriteFailed || r.code == kXportDiskFull) << "result " << r.code;
        // A cut file reaches the limit; every file left is one that was closed whole.
        for (const std::string& f : ListFiles(dst)) EXPECT_LT(fs::file_size(dst + "/" + f), limit) << f;
        if (r.failures.empty()) {
            ADD_FAILURE() << "no message names the file";
            continue;
        }
        EXPECT_NE(r.failures.front().find(dst), std::string::npos) << r.failures.front();
    }
    SIGCODEC_Release(codec);
}

TEST(FullDiskGrid, AGriddedMatFileThatDoesNotFitFails) {
    // The gridded form goes through the HDF5 writer instead: a few seconds of
    // grid make a small file, so the room is small too.
    testkit::TempDir out;
    const SIGCODEC_Handle codec = LoadedCodec(out, kDbc);
    FrameXportParams p = ParamsFor(kExportMat, out.file("whole"), codec);
    p.matStep = 1;
    ASSERT_EQ(Convert(p), kXportOk);
    const std::uintmax_t size = LargestFile(out.file("whole"));
    for (const std::uint64_t limit : {std::uint64_t{4} << 10, static_cast<std::uint64_t>(size / 2)}) {
        SCOPED_TRACE("room " + std::to_string(limit));
        p.dstDir = plat::Utf8ToWide(out.file("room" + std::to_string(limit)));
        const Outcome r = ConvertWithLimit(p, limit);
        EXPECT_TRUE(r.code == kXportWriteFailed || r.code == kXportDiskFull) << "result " << r.code;
        for (const std::string& f : ListFiles(plat::WideToUtf8(p.dstDir)))
            EXPECT_LT(fs::file_size(plat::WideToUtf8(p.dstDir) + "/" + f), limit) << f;
        EXPECT_FALSE(r.failures.empty()) << "no message names the file";
    }
    SIGCODEC_Release(codec);
}

TEST(FullDiskSpill, MatSamplesCopiedFromTheSpillFileThatDoNotFitFail) {
    // With a small memory budget nearly every sample goes through the spill
    // file and is copied into the output by the system: a copy the folder
    // cannot hold fails the run like a write.
    testkit::TempDir out;
    const SIGCODEC_Handle codec = LoadedCodec(out, kDbc);
    framexport::SetMatMemoryBudget(64u << 10);
    FrameXportParams p = ParamsFor(kExportMat, out.file("whole"), codec);
    ASSERT_EQ(Convert(p), kXportOk);
    const std::uintmax_t size = LargestFile(out.file("whole"));
    for (const std::uint64_t limit : {std::uint64_t{1} << 20, static_cast<std::uint64_t>(size - 100)}) {
        SCOPED_TRACE("room " + std::to_string(limit));
        p.dstDir = plat::Utf8ToWide(out.file("room" + std::to_string(limit)));
        const Outcome r = ConvertWithLimit(p, limit);
        EXPECT_TRUE(r.code == kXportWriteFailed || r.code == kXportDiskFull) << "result " << r.code;
        EXPECT_TRUE(ListFiles(plat::WideToUtf8(p.dstDir)).empty());
        EXPECT_FALSE(r.failures.empty()) << "no message names the file";
    }
    framexport::SetMatMemoryBudget(framexport::CMatBuffer::kDefaultMemoryBudget);
    SIGCODEC_Release(codec);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FullDisk,
                         ::testing::Values(kExportScopix, kExportRecvix, kExportCsvMulti, kExportCsvSingle, kExportTxt,
                                           kExportAsc, kExportProvix, kExportCsv, kExportCsvDbc, kExportTrc, kExportMat,
                                           kExportBlf),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

}  // namespace
