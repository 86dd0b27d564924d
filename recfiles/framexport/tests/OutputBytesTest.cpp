// Every output format writes the same bytes as the engine that made the record
// in output_bytes/record.txt: a rework of how the engine buffers, renders and
// writes that is meant to keep the formats must keep this test green without a
// new record.
//
// The record holds one SHA-256 per conversion below, over the names and bytes
// of every file it wrote. It was written by this test (LS_UPDATE_GOLDEN=1) from
// a run of the engine as it stood at commit 8d7385d, before the rework of its
// buffers and writes; it is not a value worked out by hand. Rewrite it only when
// a format is meant to change.
//
// LS_OUTPUT_BYTES_DIR=<folder> keeps every conversion's files there, so that
// two builds can be compared file by file.
#include "FxTestUtil.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>

namespace fxtest {
namespace {

const std::string kBytesRecord = testkit::SourceDir() + "/recfiles/framexport/tests/output_bytes/record.txt";

bool UpdatingBytesRecord() {
    const char* v = std::getenv("LS_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// Bytes that follow a frame's number, so that every frame of a file differs.
std::vector<std::uint8_t> Payload(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t j = 0; j < n; ++j) data[j] = static_cast<std::uint8_t>(seed * 7 + j * 13 + (seed >> 3));
    return data;
}

// The folder every conversion reads, made the same on every run:
// - a.CRF, version 3: three blocks (deflated, plain, deflated) of classic and
//   CAN FD frames (BRS, ESI), standard and extended, remote, error, LIN,
//   digital input and trigger points on two channels, every 2 ms over 3.6 s;
// - b.CRF, version 2, ten seconds later: two blocks, the second a wrapped ring,
//   of classic standard and extended, remote, error, LIN, digital input and
//   trigger points;
// - dev.ini: a timed recording of 0x100 and 0x200 every 100 ms.
struct GoldenFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec");
    SIGCODEC_Handle handle = LoadedCodec(dir, kEngineBodyDbc);

    GoldenFolder() {
        fs::create_directories(src);
        testkit::WriteFile(src + "/dev.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=2\r\n"
                                             "[TRG0]\r\nIdS=256\r\n[TRG1]\r\nIdS=512\r\n");
        WriteVersion3();
        WriteVersion2();
    }
    ~GoldenFolder() { SIGCODEC_Release(handle); }

    void WriteVersion3() const {
        rg::V3File file;
        file.tmStart = kStartUtc;
        std::uint32_t i = 0;
        for (int b = 0; b < 3; ++b) {
            rg::V3Block block;
            block.compressed = b != 1;
            for (int n = 0; n < 600; ++n, ++i) {
                const std::uint64_t t = i * 2000ull;
                const std::uint8_t ch = static_cast<std::uint8_t>(i / 10 % 2);
                switch (i % 10) {
                case 0: block.frames.push_back(V3(t, 0x100, 0, 0, Payload(8, i))); break;
                case 1: block.frames.push_back(V3(t, 0x18A00000u | (i % 8), 0x40, 1, Payload(i % 9, i))); break;
                case 2: block.frames.push_back(V3(t, 0x200, 0x110, ch, Payload(12, i))); break;
                case 3: block.frames.push_back(V3(t, 0x19000000, 0x40 | 0x110 | (i % 20 == 3 ? 0x200 : 0), 1,
                                                  Payload(64, i)));
                    break;
                case 4: block.frames.push_back(V3(t, 0x123, 0x20, ch, Payload(i % 9, i))); break;
                case 5: block.frames.push_back(V3(t, 0, 0x80, ch, {0xE1, static_cast<std::uint8_t>(i)})); break;
                case 6: block.frames.push_back(V3(t, 0x40000000u | (i % 60), 0, 0, Payload(i % 9, i))); break;
                case 7: block.frames.push_back(V3(t, 0x20000000u | (i / 10 % 2), 0, ch, {})); break;
                case 8: block.frames.push_back(V3(t, 0x100, 0, 1, Payload(8, i))); break;
                default: block.frames.push_back(V3(t, 0x55, 0x8000, 0, Payload(i % 9, i))); break;
                }
            }
            file.blocks.push_back(block);
        }
        file.tmFirst = kStartUtc;
        file.tmEnd = static_cast<std::uint32_t>((kT0 + i * 2000ull) / 1000000);
        ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", rg::BuildV3(file)));
    }

    void WriteVersion2() const {
        rg::V2File file;
        file.time = (static_cast<std::uint64_t>(kDeviceStart) + 10) * 1000;
        std::uint32_t i = 0;
        for (int b = 0; b < 2; ++b) {
            rg::V2Block block;
            block.wrapAt = b == 1 ? 150 : 0;
            for (int n = 0; n < 400; ++n, ++i) {
                const std::uint32_t t = i * 20;  // 100 us units
                const std::uint8_t ch = static_cast<std::uint8_t>(i / 7 % 2);
                switch (i % 7) {
                case 0: block.frames.push_back(V2(t, 0x100, 0, ch, Payload(8, i))); break;
                case 1: block.frames.push_back(V2(t, 0x1ABCDE0u | (i % 16), 0x40, ch, Payload(i % 9, i))); break;
                case 2: block.frames.push_back(V2(t, 0x66, 0x20, 0, Payload(i % 9, i))); break;
                case 3: block.frames.push_back(V2(t, 0, 0x80, ch, {0xE2, static_cast<std::uint8_t>(i)})); break;
                case 4: block.frames.push_back(V2(t, 0x40000000u | (i % 60), 0, 1, Payload(i % 9, i))); break;
                case 5: block.frames.push_back(V2(t, 0x20000000u | (i / 7 % 2), 0, ch, {})); break;
                default: block.frames.push_back(V2(t, 0x200, 0x10, 0, Payload(8, i))); break;
                }
            }
            file.blocks.push_back(block);
        }
        ASSERT_TRUE(testkit::WriteFile(src + "/b.CRF", rg::BuildV2(file)));
    }

    FrameXportParams Params(const std::string& dst, int type) const {
        FrameXportParams p = fxtest::Params(src, dst, type);
        p.triggerId = 0x7AB;
        p.dbcPath = plat::Utf8ToWide(dir.file("net.dbc"));
        p.dbcHandle = handle;
        p.selectedSignals = {{"Engine", {"Speed", "Delta"}}, {"Body", {"Temp", "Tail"}}};
        p.timedIds[0] = {0x100, 0x200};
        p.exportIds[0] = {0x100, 0x200};
        p.timedPeriod = 100;
        return p;
    }
};

struct Conversion {
    const char* name;
    int type;
    std::function<void(FrameXportParams&)> vary;
    // What a format cannot hold of the folder's frames it drops and names:
    // the formats of classic frames the CAN FD frames of more than 8 bytes,
    // the signal exports error frames and trigger points, the identifier-column
    // CSV, TRC and PROVIX error frames, BLF version-2 inputs.
    int code = kXportOk;
};

void Plain(FrameXportParams&) {}
void AbsoluteTime(FrameXportParams& p) { p.relativeTime = 0; }

// Every format as the conversion page starts it, and the settings that change
// how the formats put times, channels and file ends (ASC and TRC times are
// relative whatever the setting).
const Conversion kConversions[] = {
    {"scopix", kExportScopix, Plain, kXportFormatLimits},
    {"recvix", kExportRecvix, Plain, kXportFormatLimits},
    {"csv-multi", kExportCsvMulti, Plain, kXportFormatLimits},
    {"csv-multi-absolute", kExportCsvMulti, AbsoluteTime, kXportFormatLimits},
    {"csv-single", kExportCsvSingle, Plain, kXportFormatLimits},
    {"txt", kExportTxt, Plain},
    {"txt-absolute", kExportTxt, AbsoluteTime},
    {"asc", kExportAsc, Plain},
    {"asc-split", kExportAsc, [](FrameXportParams& p) {
         p.splitMode = 0;  // by frame count
         p.splitValue = 300;
         p.nameMode = 1;
     }},
    {"provix", kExportProvix, Plain, kXportFormatLimits},
    {"csv", kExportCsv, Plain},
    {"csv-absolute", kExportCsv, AbsoluteTime},
    {"csv-merged", kExportCsv, [](FrameXportParams& p) { p.channelMerge = 1; }},
    {"csv-dbc", kExportCsvDbc, Plain, kXportFormatLimits},
    {"csv-dbc-absolute", kExportCsvDbc, AbsoluteTime, kXportFormatLimits},
    {"trc", kExportTrc, Plain, kXportFormatLimits},
    {"mat", kExportMat, Plain, kXportFormatLimits},
    {"mat-gridded", kExportMat, [](FrameXportParams& p) { p.matStep = 1; }, kXportFormatLimits},
    {"blf", kExportBlf, Plain, kXportFormatLimits},
    {"blf-split", kExportBlf, [](FrameXportParams& p) {
         p.splitMode = 1;  // by size
         p.splitValue = 20000;
         p.nameMode = 1;
     }, kXportFormatLimits},
};

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The bytes of a written file that do not depend on where and when it was made:
// a MAT file opens with a text holding the time it was made, a gridded one
// (HDF5) stamps each of its objects with that time in seconds, and a TRC header
// names the file's own path. `madeFrom` .. `madeTo`: the seconds of the run.
std::string Comparable(const std::string& name, std::string bytes, const std::string& dst, std::uint32_t madeFrom,
                       std::uint32_t madeTo) {
    if (EndsWith(name, ".mat")) {
        bytes.erase(0, std::min<std::size_t>(bytes.size(), 116));
        for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
            std::uint32_t v = 0;
            for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
            if (v >= madeFrom && v <= madeTo) bytes.replace(at, 4, 4, '\0');
        }
    }
    if (EndsWith(name, ".trc"))
        for (std::size_t at = bytes.find(dst); at != std::string::npos; at = bytes.find(dst, at))
            bytes.replace(at, dst.size(), "OUT");
    return bytes;
}

// SHA-256 as coreutils' sha256sum gives it.
std::string Sha256Of(const std::string& path) {
    const testkit::CommandResult r = testkit::RunCommand("sha256sum < " + testkit::ShellQuote(path));
    EXPECT_EQ(r.exitCode, 0);
    return r.out.substr(0, r.out.find(' '));
}

std::map<std::string, std::string> ReadBytesRecord() {
    std::map<std::string, std::string> out;
    std::ifstream in(kBytesRecord);
    std::string name, digest;
    while (in >> name >> digest) out[name] = digest;
    return out;
}

TEST(OutputBytes, EveryFormatWritesTheRecordedBytes) {
    ProgramFolder program;  // the project templates of RECVIX and SCOPIX
    GoldenFolder folder;
    const char* keep = std::getenv("LS_OUTPUT_BYTES_DIR");
    const std::map<std::string, std::string> record = ReadBytesRecord();
    std::map<std::string, std::string> made;
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(c.name);
        const std::string dst = folder.dir.file(std::string("out-") + c.name);
        FrameXportParams p = folder.Params(dst, c.type);
        c.vary(p);
        const auto madeFrom = static_cast<std::uint32_t>(std::time(nullptr));
        ASSERT_EQ(Convert(p), c.code);
        const auto madeTo = static_cast<std::uint32_t>(std::time(nullptr));
        // One stream of every file's name, size and comparable bytes, in name order.
        const std::string all = folder.dir.file(std::string("all-") + c.name);
        std::string perFile;
        {
            std::ofstream out(all, std::ios::binary);
            const std::vector<std::string> names = ListFiles(dst);
            EXPECT_FALSE(names.empty());
            for (const std::string& name : names) {
                const std::string bytes = Comparable(name, testkit::ReadFile(dst + "/" + name), dst, madeFrom, madeTo);
                out << name << '\0' << bytes.size() << '\0' << bytes;
                perFile += "  " + name + " " + std::to_string(bytes.size()) + " bytes\n";
                if (keep) {
                    const fs::path kept = fs::path(keep) / c.name / name;
                    fs::create_directories(kept.parent_path());
                    testkit::WriteFile(kept.string(), bytes);
                }
            }
        }
        made[c.name] = Sha256Of(all);
        if (UpdatingBytesRecord()) continue;
        const auto recorded = record.find(c.name);
        ASSERT_NE(recorded, record.end()) << "no record of " << c.name;
        EXPECT_EQ(made[c.name], recorded->second) << c.name << " wrote other bytes; its files:\n" << perFile;
    }
    if (UpdatingBytesRecord()) {
        fs::create_directories(fs::path(kBytesRecord).parent_path());
        std::ofstream out(kBytesRecord, std::ios::binary | std::ios::trunc);
        for (const Conversion& c : kConversions) out << c.name << ' ' << made[c.name] << '\n';
    }
}

}  // namespace
}  // namespace fxtest
