// The number of threads a conversion uses never shows in its output: one
// folder converted to every format with 1 and with 4 workers gives the same
// files, byte for byte.
#include "FxTestUtil.h"

namespace fxtest {

namespace {

const char* const kDbc = kEngineBodyDbc;

// Two record files of classic, extended and CAN FD frames on two channels.
struct BigFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec");
    SIGCODEC_Handle handle = LoadedCodec(dir, kDbc);

    BigFolder() {
        fs::create_directories(src);
        testkit::WriteFile(src + "/dev.ini",
                           "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\n");
        std::uint64_t t = 0;
        // More than 1 MiB of records each: both files are read in several pieces.
        WriteFile(src + "/a.CRF", 20, -1, t);
        WriteFile(src + "/b.CRF", 20, 18, t);
    }

    // Many blocks, most of them deflated, and optionally one that does not inflate.
    static void WriteFile(const std::string& path, int blocks, int corrupt, std::uint64_t& t) {
        rg::V3File file;
        file.tmStart = kStartUtc;
        file.tmFirst = static_cast<std::uint32_t>((kT0 + t) / 1000000);
        for (int b = 0; b < blocks; ++b) {
            rg::V3Block block;
            block.compressed = b % 5 != 4;
            block.corruptStream = b == corrupt;
            for (int i = 0; i < 800; ++i, t += 150) {
                const int k = (b * 800 + i) % 4;
                std::vector<std::uint8_t> data(k < 2 ? 8 : k == 2 ? 12 : 64);
                for (std::size_t j = 0; j < data.size(); ++j) data[j] = static_cast<std::uint8_t>(i * 7 + j * 13 + b);
                const std::uint32_t id = k == 1 ? 0x18A00000u | (i % 8) : k == 3 ? 0x18FF0000u : 0x100;
                const std::uint16_t flags = (k == 1 || k == 3 ? 0x40 : 0) | (k >= 2 ? 0x110 : 0);
                block.frames.push_back(V3(t, id, flags, static_cast<std::uint8_t>(i % 2), data));
            }
            file.blocks.push_back(block);
        }
        file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
        EXPECT_TRUE(testkit::WriteFile(path, rg::BuildV3(file)));
    }
    ~BigFolder() { SIGCODEC_Release(handle); }

    // The files of one conversion, path -> bytes.
    std::map<std::string, std::string> Convert(int type, std::uint32_t workers) {
        // One target for both runs: a TRC header names its own path.
        const std::string dst = dir.file("out");
        fs::remove_all(dst);
        FrameXportParams p = fxtest::Params(src, dst, type);
        p.dbcPath = plat::Utf8ToWide(dir.file("net.dbc"));
        p.dbcHandle = handle;
        p.selectedSignals = {{"Engine", {"Speed", "Delta"}}, {"Body", {"Temp", "Tail"}}};
        p.splitMode = 0;
        p.splitValue = 5000;  // some outputs rotate
        p.timedIds[0] = {0x100};
        p.timedPeriod = 100;
        p.exportIds[0] = {0x100};
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(workers);
        EXPECT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportDamaged) << type;  // b.CRF holds a block that does not inflate
        std::map<std::string, std::string> files;
        for (const std::string& name : ListFiles(dst)) {
            std::string bytes = testkit::ReadFile(dst + "/" + name);
            // A MAT file opens with a text that holds the time it was made.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mat") == 0) bytes.erase(0, 116);
            files[name] = bytes;
        }
        return files;
    }
};

TEST(WorkerCount, OutputIsTheSameWithOneAndFourWorkers) {
    ProgramFolder program;  // the project templates of RECVIX and SCOPIX
    BigFolder f;
    for (int type = kExportScopix; type <= kExportBlf; ++type) {
        const auto one = f.Convert(type, 1);
        const auto four = f.Convert(type, 4);
        EXPECT_FALSE(one.empty()) << type;
        ASSERT_EQ(one.size(), four.size()) << type;
        for (const auto& [name, bytes] : one) {
            auto other = four.find(name);
            ASSERT_NE(other, four.end()) << type << " " << name;
            if (bytes == other->second) continue;
            const auto at = std::mismatch(bytes.begin(), bytes.end(), other->second.begin(), other->second.end());
            const std::size_t from = static_cast<std::size_t>(at.first - bytes.begin());
            ADD_FAILURE() << type << " " << name << " differs at byte " << from << ":\n"
                          << bytes.substr(from > 80 ? from - 80 : 0, 160) << "\n----\n"
                          << other->second.substr(from > 80 ? from - 80 : 0, 160);
        }
    }
}

}  // namespace

}  // namespace fxtest
