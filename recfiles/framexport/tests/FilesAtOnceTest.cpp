// Source files converted side by side, each into outputs of its own, end
// exactly as the same run converting them one after the other: the same
// files with the same bytes, the same issues in the same order, the same
// result and the same progress end, also when a write fails, a damaged file
// ends the run or a file's times depend on the files before it.
#include "FxTestUtil.h"

#include "recfiles/recstore/RecStore.h"

#include <cerrno>
#include <map>

namespace fxtest {

namespace {

constexpr int kAtOnceFiles = 4;

// Fails every write to the outputs whose path holds `mark`, as a full disk
// does; the outputs of the other source files are written.
class FailingFileWriter : public framexport::IOutputWriter {
public:
    explicit FailingFileWriter(std::string mark) : mark_(std::move(mark)) {}
    std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) override {
        const char* path = DTU_GetFilePath(handle);
        if (!mark_.empty() && path && std::string(path).find(mark_) != std::string::npos) {
            *error = ENOSPC;
            return 0;
        }
        return framexport::RecstoreWriter().Write(handle, data, length, error);
    }
    bool ServesFilesAtOnce() const override { return true; }

private:
    std::string mark_;
};

// Four files f0..f3, one after the other in time, of frames on two channels
// in several deflated blocks; `damaged` names a file with a block that does
// not inflate, `wide` one with a CAN FD frame of 12 data bytes in its last block.
void WriteAtOnceSources(const std::string& src, int damaged, int wide) {
    fs::remove_all(src);
    fs::create_directories(src);
    std::uint64_t t = 0;
    for (int f = 0; f < kAtOnceFiles; ++f) {
        rg::V3File file;
        file.tmStart = kStartUtc + static_cast<std::uint32_t>(t / 1000000);
        file.tmFirst = file.tmStart;
        for (int b = 0; b < 6; ++b) {
            rg::V3Block block;
            block.compressed = true;
            block.corruptStream = f == damaged && b == 3;
            for (int i = 0; i < 700; ++i, t += 2000) {
                const bool fd = f == wide && b == 5 && i == 350;
                block.frames.push_back(V3(t, 0x100 + static_cast<std::uint32_t>(i % 5), fd ? 0x110 : 0,
                                          static_cast<std::uint8_t>(i % 2), Bytes(fd ? 12 : 8, i + f)));
            }
            file.blocks.push_back(block);
        }
        file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
        ASSERT_TRUE(testkit::WriteFile(src + "/f" + std::to_string(f) + ".CRF", rg::BuildV3(file)));
    }
}

RunEnd ConvertAtOnce(const FrameXportParams& params, std::size_t atOnce, const std::string& failing) {
    fs::remove_all(plat::WideToUtf8(params.dstDir));
    FailingFileWriter writer(failing);
    Listener listener;
    framexport::CFrameXportMgr manager(&writer);
    manager.SetWorkers(8);
    manager.SetFilesAtOnce(static_cast<std::uint32_t>(atOnce));
    manager.SetListener(&listener);
    RunEnd end;
    if (!manager.Init(&params)) return end;
    end.code = manager.Start();
    TakeEnd(manager, listener, plat::WideToUtf8(params.dstDir), &end);
    return end;
}

struct AtOnceCase {
    const char* name;
    int damaged;          // the damaged source file, -1 none
    int failing;          // the source file whose outputs cannot be written, -1 none
    std::int32_t abort;   // abortOnError
    bool lateWindow;      // a time window that leaves the first file out
    int wide = -1;        // the source file with a frame of wide data, -1 none
    int type = kExportAsc;
};

}  // namespace

TEST(FilesAtOnce, EndAsTheFilesOneAfterTheOther) {
    std::vector<AtOnceCase> cases = {{"plain", -1, -1, 0, false}, {"window after the first file", -1, -1, 0, true}};
    for (int k = 0; k < kAtOnceFiles; ++k) {
        // A CSV header has the data columns of the widest frame of the files so far.
        cases.push_back({"wide data", -1, -1, 0, false, k, kExportCsv});
        cases.push_back({"write fails", -1, k, 0, false});
        cases.push_back({"damage ends the run", k, -1, 1, false});
        cases.push_back({"damage named", k, -1, 0, false});
    }
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    std::pair<int, int> written{-2, -2};
    std::size_t index = 0;  // the cases split across entries alike (LS_AT_ONCE_PARTS, LS_AT_ONCE_PART)
    for (const AtOnceCase& c : cases) {
        if (!testkit::InEnvPart("LS_AT_ONCE_PARTS", "LS_AT_ONCE_PART", index++)) continue;
        SCOPED_TRACE(std::string(c.name) + " at file " + std::to_string(std::max({c.damaged, c.failing, c.wide})));
        if (std::pair(c.damaged, c.wide) != written) {
            WriteAtOnceSources(src, c.damaged, c.wide);
            written = {c.damaged, c.wide};
        }
        FrameXportParams p = Params(src, dir.file("out"), c.type);
        p.abortOnError = c.abort;
        if (c.lateWindow) {
            // From the second file's start on: the first places no record.
            p.startTimeMs = static_cast<std::int64_t>(kStartUtc) * 1000 + 700 * 6 * 2 + 1000;
            p.endTimeMs = p.startTimeMs + 3600 * 1000;
        }
        const std::string failing = c.failing < 0 ? "" : "_f" + std::to_string(c.failing) + ".";
        const RunEnd inTurn = ConvertAtOnce(p, 1, failing);
        const RunEnd beside = ConvertAtOnce(p, 3, failing);
        EXPECT_EQ(beside.code, inTurn.code);
        EXPECT_EQ(beside.issues, inTurn.issues);
        EXPECT_EQ(beside.told, inTurn.told);
        EXPECT_EQ(beside.whole, inTurn.whole);
        EXPECT_TRUE(beside.monotonic);
        std::vector<std::string> namesBeside, namesInTurn;
        for (const auto& [name, bytes] : beside.files) namesBeside.push_back(name);
        for (const auto& [name, bytes] : inTurn.files) namesInTurn.push_back(name);
        EXPECT_EQ(namesBeside, namesInTurn);
        for (const auto& [name, bytes] : inTurn.files) {
            auto it = beside.files.find(name);
            if (it != beside.files.end()) {
                EXPECT_TRUE(it->second == bytes) << name;
            }
        }
        if (c.failing >= 0 || c.damaged >= 0) {
            EXPECT_FALSE(inTurn.issues.empty());
        }
    }
}

// Files whose records fill every output slot (each CAN channel, both inputs,
// LIN), converted four at once: each may take a handle for every slot, more
// than the process has for all of them, yet the run ends as the files one
// after the other do.
TEST(FilesAtOnce, FilesOfEverySlotEndAsInTurn) {
    // Twelve files of frames on every slot (eight CAN channels, both inputs
    // and LIN), each larger than a short recording, so that four are
    // converted at once and twice that many taken ahead of the telling:
    // each takes a handle for every slot, and the process has fifty.
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    std::uint64_t t = 0;
    for (int f = 0; f < 12; ++f) {
        std::vector<rg::V3Frame> frames;
        for (int i = 0; i < 1000; ++i, t += 1000) {
            const int slot = i % 11;
            std::uint32_t id = 0x100 + static_cast<std::uint32_t>(slot);
            std::uint8_t channel = static_cast<std::uint8_t>(slot);
            if (slot >= 8) {
                id |= slot == 10 ? 2u << 29 : 1u << 29;  // LIN, or a digital input
                channel = static_cast<std::uint8_t>(slot == 10 ? 0 : slot - 8);
            }
            frames.push_back(V3(t, id, 0, channel, Bytes(8, i + f)));
        }
        char name[16];
        std::snprintf(name, sizeof name, "/f%02d.CRF", f);
        WriteV3(src + name, frames, false, kStartUtc + static_cast<std::uint32_t>(t / 1000000));
        ASSERT_GT(fs::file_size(src + name), framexport::CFrameXportMgr::kShortFileBytes);
    }
    const FrameXportParams p = Params(src, dir.file("out"), kExportAsc);
    const RunEnd inTurn = ConvertAtOnce(p, 1, "");
    const RunEnd beside = ConvertAtOnce(p, 4, "");
    ASSERT_EQ(inTurn.code, kXportOk);
    EXPECT_EQ(inTurn.files.size(), 12u * 11u);
    EXPECT_EQ(beside.code, inTurn.code);
    EXPECT_EQ(beside.issues, inTurn.issues);
    EXPECT_TRUE(beside.files == inTurn.files);
}

// A Stop ends the run with whole outputs of the files before the one it
// stopped, that one's as far as it got, and nothing of the files after it.
TEST(FilesAtOnce, AStopLeavesTheFilesBeforeWholeAndNoneAfter) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    WriteAtOnceSources(src, -1, -1);
    const FrameXportParams p = Params(src, dir.file("out"), kExportAsc);
    const RunEnd full = ConvertAtOnce(p, 1, "");
    ASSERT_EQ(full.code, kXportOk);
    for (int at = 0; at < kAtOnceFiles; ++at) {
        SCOPED_TRACE("stopped at the reading of file " + std::to_string(at));
        fs::remove_all(dir.file("out"));
        struct Stopper : Listener {
            framexport::CFrameXportMgr* manager = nullptr;
            std::wstring mark;
            void OnMessage(const wchar_t* text) override {
                Listener::OnMessage(text);
                if (std::wstring(text).find(mark) != std::wstring::npos) manager->Stop();
            }
        } stopper;
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(8);
        manager.SetFilesAtOnce(3);
        stopper.manager = &manager;
        stopper.mark = L"f" + std::to_wstring(at) + L".CRF";
        manager.SetListener(&stopper);
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportOk);
        for (double percent : stopper.progress) EXPECT_LT(percent, 100.0);
        // The files present are those of the first sources, all but the last whole.
        int last = -1;
        for (int f = 0; f < kAtOnceFiles; ++f)
            for (const std::string& name : ListFiles(dir.file("out")))
                if (name.find("_f" + std::to_string(f) + ".") != std::string::npos) last = std::max(last, f);
        EXPECT_LE(last, at);
        // The run says what it kept and names what it did not get through:
        // the file it stopped, each after it, and the output the Stop cut.
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        const auto named = [&](const std::wstring& line) {
            return std::find(issues.begin(), issues.end(), line) != issues.end();
        };
        std::size_t whole = 0;
        for (const std::string& name : ListFiles(dir.file("out"))) {
            const std::size_t mark = name.find("_f");
            ASSERT_NE(mark, std::string::npos) << name;
            const int f = name[mark + 2] - '0';
            const bool same = testkit::ReadFile(dir.file("out/" + name)) == full.files.at(name);
            if (f < last) {
                EXPECT_TRUE(same) << name;
            }
            if (same) {
                ++whole;
            } else {
                EXPECT_TRUE(named(L"转换已停止, 文件不完整, 已保留: " + plat::Utf8ToWide(dir.file("out/" + name)))) << name;
            }
        }
        ASSERT_FALSE(issues.empty());
        EXPECT_EQ(issues[0], L"保留的完整输出文件: " + std::to_wstring(whole) + L" 个");
        // The file being read when the Stop came may have been converted
        // whole already (beside others, the run reads ahead of what it tells).
        const std::wstring stopped = plat::Utf8ToWide(src + "/f" + std::to_string(at) + ".CRF");
        bool stoppedWhole = true;
        for (const auto& [name, bytes] : full.files)
            if (name.find("_f" + std::to_string(at) + ".") != std::string::npos)
                stoppedWhole = stoppedWhole && fs::exists(dir.file("out/" + name)) &&
                               testkit::ReadFile(dir.file("out/" + name)) == bytes;
        EXPECT_TRUE(stoppedWhole || named(L"只转换了一部分: " + stopped) || named(L"未转换: " + stopped));
        for (int f = at + 1; f < kAtOnceFiles; ++f)
            EXPECT_TRUE(named(L"未转换: " + plat::Utf8ToWide(src + "/f" + std::to_string(f) + ".CRF"))) << f;
    }
}

}  // namespace fxtest
