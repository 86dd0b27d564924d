// End-to-end conversions of generated record folders, read back with outside readers.
#include "recfiles/framexport/TrcExport.h"

#include "FxTestUtil.h"
#include "recfiles/recstore/DamageKinds.h"

#include "platform/NumText.h"
#include "recfiles/framexport/XportLog.h"

#include <memory>
#include <set>

namespace fxtest {

namespace {

// The mixed folder: a version-3 file (CAN, CAN FD, error, LIN, digital input,
// remote, trigger point), a version-2 file with a Chinese name ten seconds
// later (CAN, digital input, LIN, trigger point) and the device configuration.
struct MixedFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec");
    std::string dst = dir.file("out");
    std::string v2Name = "记录";

    MixedFolder() {
        fs::create_directories(src + "/sub");
        WriteV3(src + "/a.CRF",
                {V3(0, 0x123, 0, 0, {1, 2, 3}),
                 V3(1500, 0x7FF, 0x10 | 0x40 | 0x100, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
                 V3(2000, 0, 0x80, 0, {0xE1, 0x02}), V3(2500, 0x4000003C, 0, 0, {0xFF, 0x01}),
                 V3(3000, 0x20000001, 0, 0, {}), V3(3500, 0x1ABCDEF, 0x60, 0, {0, 0, 0, 0}),
                 V3(4000, 0x55, 0x8000, 0, {9})},
                true);
        WriteV2(src + "/sub/" + v2Name + ".crf",
                {V2(0, 0x05, 0, 0, {0xAA}), V2(15, 0x20000000, 0, 1, {}), V2(20, 0x40000010, 0, 1, {1, 2}),
                 V2(30, 0x66, 0x10, 0, {7})},
                10);
        testkit::WriteFile(src + "/config.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\n");
    }

    FrameXportParams Params(int type) const {
        FrameXportParams p = fxtest::Params(src, dst, type);
        p.triggerId = 0x7AB;
        return p;
    }
    std::vector<std::string> Read(const std::string& relative) const {
        return Lines(testkit::ReadFile(dst + "/" + relative));
    }
};

TEST(Conversion, MixedFolderToTxt) {
    MixedFolder f;
    Listener listener;
    testing::internal::CaptureStdout();
    const int result = Convert(f.Params(kExportTxt), &listener);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // nothing per frame on standard output
    ASSERT_EQ(result, kXportOk);
    const std::string b = f.v2Name;
    EXPECT_EQ(ListFiles(f.dst), (std::vector<std::string>{"CAN0_CHANNEL/CH0_a.txt", "CAN0_CHANNEL/CH0_" + b + ".txt",
                                                          "CAN1_CHANNEL/CH1_a.txt", "DIN0_CHANNEL/CH0_a.txt",
                                                          "DIN1_CHANNEL/CH1_" + b + ".txt", "LIN_CHANNEL/CH0_a.txt",
                                                          "LIN_CHANNEL/CH0_" + b + ".txt"}));
    std::string wide = "Time(ms)\tCAN\tID\tType\tDLC\t";
    for (int i = 0; i < 64; ++i) wide += "Data" + std::to_string(i) + " ";
    EXPECT_EQ(f.Read("CAN0_CHANNEL/CH0_a.txt"),
              (std::vector<std::string>{wide, "0.0\t0\t0x123\tRxd\t3\t01\t02\t03\t", "2.0\t0\t0x00\tErr\t2\te1\t02\t",
                                        "3.5\t0\t0x1ABCDEF\tRxrX\t4\t\t", "4.0\t0\t0x7AB\tRxd\t1\t09\t"}));
    EXPECT_EQ(f.Read("CAN0_CHANNEL/CH0_" + b + ".txt"),
              (std::vector<std::string>{wide, "0.0\t0\t0x05\tRxd\t1\taa\t", "3.0\t0\t0x7AB\tRxd\t1\t07\t"}));
    EXPECT_EQ(f.Read("DIN0_CHANNEL/CH0_a.txt"), (std::vector<std::string>{"Time(ms)\tDI", "3.0\t1"}));
    EXPECT_EQ(f.Read("DIN1_CHANNEL/CH1_" + b + ".txt"), (std::vector<std::string>{"Time(ms)\tDI", "1.5\t0"}));
    EXPECT_EQ(f.Read("LIN_CHANNEL/CH0_a.txt")[1], "2.5\t0\t0x3C\tRxd\t2\tff\t01\t");

    // Two files: the first reports up to half the way, the second from there;
    // the end is reported once, when the run got there.
    ASSERT_GE(listener.progress.size(), 3u);
    EXPECT_EQ(listener.progress.front(), 0.0);
    EXPECT_EQ(listener.progress.back(), 100.0);
    for (std::size_t i = 1; i + 1 < listener.progress.size(); ++i) {
        EXPECT_LE(listener.progress[i - 1], listener.progress[i]);
        EXPECT_LT(listener.progress[i], 100.0);
    }
    ASSERT_FALSE(listener.messages.empty());
    EXPECT_NE(std::find(listener.messages.begin(), listener.messages.end(), L"正在读: " + plat::Utf8ToWide(f.src) + L"/a.CRF"),
              listener.messages.end());
}

TEST(Conversion, AbsoluteTimesOfLaterVersion3FilesAreTheirOwn) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    WriteV3(src + "/1.CRF", {V3(0, 0x1, 0, 0, {})});
    WriteV3(src + "/2.CRF", {V3(60000000, 0x2, 0, 0, {})}, false, kStartUtc + 60);
    FrameXportParams p = Params(src, dir.file("out"), kExportTxt);
    p.relativeTime = 0;
    p.splitMode = 1;
    p.splitValue = 1u << 30;
    ASSERT_EQ(Convert(p), kXportOk);
    std::vector<std::string> lines = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_outdst0.txt")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(0, 24), "2023-01-02_03:04:05.000\t");
    EXPECT_EQ(lines[2].substr(0, 24), "2023-01-02_03:05:05.000\t");
}

TEST(Conversion, MixedFolderToAscReadByPythonCan) {
    MixedFolder f;
    ASSERT_EQ(Convert(f.Params(kExportAsc)), kXportOk);
    const std::string b = f.v2Name;
    std::vector<std::string> can0 = f.Read("CAN0_CHANNEL/CH0_a.asc");
    EXPECT_EQ(can0, (std::vector<std::string>{"date Mon Jan 02 03:04:05 2023", "base hex timestamps absolute",
                                              "// version 7.0.0", "Begin Triggerblock Mon Jan 02 03:04:05 2023",
                                              "0.000000 1 123 Rx d 3 01 02 03 ",
                                              "0.002000 1 ErrorFrame ECC : 11011001 ", "0.003500 1 1abcdefx Rx r ",
                                              "0.004000 1 55 Rx d 1 09 ", "End TriggerBlock"}));
    // Each source file starts its own outputs and its own time count.
    EXPECT_EQ(f.Read("CAN0_CHANNEL/CH0_" + b + ".asc"),
              (std::vector<std::string>{"date Mon Jan 02 03:04:15 2023", "base hex timestamps absolute",
                                        "// version 7.0.0", "Begin Triggerblock Mon Jan 02 03:04:15 2023",
                                        "0.000000 1 5 Rx d 1 aa ", "0.003000 1 7ab Rx d 1 07 ", "End TriggerBlock"}));
    const std::vector<std::string> din = f.Read("DIN0_CHANNEL/CH0_a.asc");
    ASSERT_GE(din.size(), 2u);
    EXPECT_EQ(din[din.size() - 2], "3.0\t1");
    const std::vector<std::string> lin = f.Read("LIN_CHANNEL/CH0_" + b + ".asc");
    ASSERT_GE(lin.size(), 2u);
    EXPECT_EQ(lin[lin.size() - 2], "0.002000 L2 10 Rx 2 01 02 checksum = 00");

    // python-can reads the files as they are, every frame of them.
    const char* script = R"(
import can, sys
for path in sys.argv[1:]:
    for m in can.ASCReader(open(path, encoding='gbk')):
        print('%.6f ch%s %x ext%d fd%d brs%d err%d rtr%d dlc%d %s' % (m.timestamp, m.channel, m.arbitration_id,
              m.is_extended_id, m.is_fd, m.bitrate_switch, m.is_error_frame, m.is_remote_frame, m.dlc, m.data.hex()))
)";
    std::string out = RunPython(script, {f.dst + "/CAN0_CHANNEL/CH0_a.asc", f.dst + "/CAN1_CHANNEL/CH1_a.asc"});
    EXPECT_EQ(out,
              "0.000000 ch0 123 ext0 fd0 brs0 err0 rtr0 dlc3 010203\n"
              "0.002000 ch0 0 ext1 fd0 brs0 err1 rtr0 dlc0 \n"  // python-can leaves error frames extended
              "0.003500 ch0 1abcdef ext1 fd0 brs0 err0 rtr1 dlc0 \n"
              "0.004000 ch0 55 ext0 fd0 brs0 err0 rtr0 dlc1 09\n"
              "0.001500 ch1 7ff ext1 fd1 brs1 err0 rtr0 dlc12 000102030405060708090a0b\n");
}

TEST(Conversion, PythonCanReadsEveryFrameOfEveryAscFile) {
    // Varied frames, split into many files: each file's first frame counts too.
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    std::vector<rg::V3Frame> frames = rg::MakeV3Frames(3000, 5, kT0);
    WriteV3(src + "/m.CRF", frames);
    std::size_t can = 0;
    for (const rg::V3Frame& frame : frames)
        if ((frame.id & 0xE0000000u) != rg::kKindLin && (frame.id & 0xE0000000u) != rg::kKindDigitalInput) ++can;
    FrameXportParams p = Params(src, dst, kExportAsc);
    p.splitMode = 0;
    p.splitValue = 97;
    ASSERT_EQ(Convert(p), kXportOk);
    std::vector<std::string> paths;
    for (const std::string& f : ListFiles(dst))
        if (f.rfind("CAN", 0) == 0) paths.push_back(dst + "/" + f);
    ASSERT_GT(paths.size(), 10u);
    const char* script = R"(
import can, sys
print(sum(1 for path in sys.argv[1:] for m in can.ASCReader(open(path, encoding='gbk'))))
)";
    EXPECT_EQ(RunPython(script, paths), std::to_string(can) + "\n");
}

TEST(Conversion, AVersion3FileShowsOneStartEverywhere) {
    // The file's own times are UTC; the computer's zone is neither UTC nor the
    // loggers' UTC+8. The file list, the header of each format and the
    // absolute time stamps all show the local time of the same moment.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    struct RestoreZone {
        ~RestoreZone() {
            setenv("TZ", "UTC", 1);
            tzset();
        }
    } restore;
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    const std::uint32_t start = 1700000000;  // 2023-11-14 22:13:20 UTC: 2023-11-15 03:43:20 here
    rg::V3File file;
    file.tmStart = file.tmFirst = start;
    file.tmEnd = start + 2;
    rg::V3Block block;
    for (int i = 0; i < 3; ++i) {
        rg::V3Frame f = V3(0, 0x100 + i, 0, 0, {1});
        f.time = (static_cast<std::uint64_t>(start) + i) * 1000000;
        block.frames.push_back(f);
    }
    file.blocks = {block};
    ASSERT_TRUE(testkit::WriteFile(src + "/z.CRF", rg::BuildV3(file)));

    framexport::CFrameXportMgr manager;
    std::vector<SourceFileInfo>* infos = nullptr;
    manager.ScanFiles(plat::Utf8ToWide(src), &infos, 1);
    ASSERT_TRUE(infos && infos->size() == 1u);
    EXPECT_EQ((*infos)[0].firstTime, "2023-11-15 03:43:20");

    FrameXportParams p = Params(src, dir.file("asc"), kExportAsc);
    ASSERT_EQ(Convert(p), kXportOk);
    const std::vector<std::string> asc = Lines(testkit::ReadFile(dir.file("asc/CAN0_CHANNEL/CH0_z.asc")));
    ASSERT_GE(asc.size(), 5u);
    EXPECT_EQ(asc[0], "date Wed Nov 15 03:43:20 2023");
    EXPECT_EQ(asc[4].substr(0, 9), "0.000000 ");

    p = Params(src, dir.file("txt"), kExportTxt);
    p.relativeTime = 0;
    ASSERT_EQ(Convert(p), kXportOk);
    const std::vector<std::string> txt = Lines(testkit::ReadFile(dir.file("txt/CAN0_CHANNEL/CH0_z.txt")));
    ASSERT_GE(txt.size(), 2u);
    EXPECT_EQ(txt[1].substr(0, 24), "2023-11-15_03:43:20.000\t");

    p = Params(src, dir.file("trc"), kExportTrc);
    ASSERT_EQ(Convert(p), kXportOk);
    const std::vector<std::string> trc = Lines(testkit::ReadFile(dir.file("trc/CAN0_CHANNEL/CH0_z.trc")));
    ASSERT_GE(trc.size(), 5u);
    EXPECT_EQ(trc[4], ";   Start time: 2023/11/15 03:43:20.000.0");
}

TEST(Conversion, AStartFieldEitherSideOfTheFirstRecordGivesTrueTimes) {
    // The relative times count from the earlier of the file's start field and
    // its first record; the absolute ones stay the records' own.
    struct Case {
        const char* what;
        std::uint32_t start;
        const char* date;   // of the ASC header
        const char* first;  // the first frame's relative stamp
    };
    const Case cases[] = {
        {"start 5 s before", kStartUtc - 5, "date Mon Jan 02 03:04:00 2023", "5.000000 "},
        {"start 5 s after", kStartUtc + 5, "date Mon Jan 02 03:04:05 2023", "0.000000 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFolder f;
        const testkit::TempDir& dir = f.dir;
        const std::string& src = f.src;
        WriteV3(src + "/s.CRF", {V3(0, 0x1, 0, 0, {1}), V3(2000, 0x2, 0, 0, {2})}, false, c.start);
        ASSERT_EQ(Convert(Params(src, dir.file("asc"), kExportAsc)), kXportOk);
        const std::vector<std::string> asc = Lines(testkit::ReadFile(dir.file("asc/CAN0_CHANNEL/CH0_s.asc")));
        ASSERT_GE(asc.size(), 6u);
        EXPECT_EQ(asc[0], c.date);
        EXPECT_EQ(asc[4].substr(0, 9), c.first);

        ASSERT_EQ(Convert(Params(src, dir.file("blf"), kExportBlf)), kXportOk);
        const char* script = R"(
import can, sys
for m in can.BLFReader(sys.argv[1]):
    print('%.3f %x' % (m.timestamp, m.arbitration_id))
)";
        EXPECT_EQ(RunPython(script, {dir.file("blf/CAN0_CHANNEL/CH0_s.blf")}),
                  std::to_string(kStartUtc) + ".000 1\n" + std::to_string(kStartUtc) + ".002 2\n");
    }
}

// Reads the outputs of slot folders and checks each frame's time against
// its own (frame n has identifier 0x18000000 + n and lies `kFirst` + n ms
// after the first frame when n < half, else 20 s before that, at the same
// pace): every frame once; ASC and BLF as python-can reads them back, TXT by
// its absolute times or, relative, by the steps between its lines, TRC by its
// start time and offsets, and no time before the start of its file. A line
// for each "format folder" pair after the first two arguments.
const char* kOwnTimes = R"(
import can, datetime, glob, os, sys
half, total = int(sys.argv[1]), int(sys.argv[2])
first = 1672628645.0
def own(n):
    return first + (n if n < half else n - half - 20000) / 1000.0
def check(fmt, folder):
    seen, wrong, negative = {}, [], 0
    for path in sorted(glob.glob(os.path.join(folder, '*'))):
        times = []
        if fmt == 'BLF':
            times = [(m.arbitration_id, m.timestamp) for m in can.BLFReader(path)]
        elif fmt == 'ASC':
            times = [(m.arbitration_id, m.timestamp) for m in can.ASCReader(path, relative_timestamp=False)]
            negative += sum(1 for l in open(path) if l.startswith('-'))
        elif fmt == 'TRC':
            lines = open(path).read().splitlines()
            start = [float(l.split('=')[1]) for l in lines if l.startswith(';$STARTTIME')][0]
            base = (datetime.datetime(1899, 12, 30, tzinfo=datetime.timezone.utc) + datetime.timedelta(days=start)).timestamp()
            for l in lines:
                if l.startswith(';') or not l.strip():
                    continue
                cols = l.split()
                negative += float(cols[1]) < 0
                times.append((int(cols[4], 16), base + float(cols[1]) / 1000))
        else:
            rows = [l.split('\t') for l in open(path).read().splitlines()[1:]]
            if fmt == 'TXT':
                for r in rows:
                    t = datetime.datetime.strptime(r[0], '%Y-%m-%d_%H:%M:%S.%f').replace(tzinfo=datetime.timezone.utc)
                    times.append((int(r[2], 16), t.timestamp()))
            else:  # relative milliseconds: the steps between lines are the frames' own
                for r in rows:
                    negative += float(r[0]) < 0
                ids = [int(r[2], 16) for r in rows]
                ms = [float(r[0]) for r in rows]
                times = [(ids[k], own(ids[0] - 0x18000000) + (ms[k] - ms[0]) / 1000) for k in range(len(rows))]
        for ident, t in times:
            n = ident - 0x18000000
            seen[n] = seen.get(n, 0) + 1
            tolerance = 0.0011 if fmt == 'TRC' else 0.0000015
            if abs(t - own(n)) > tolerance and len(wrong) < 3:
                wrong.append((n, round(t - own(n), 6)))
    print(fmt, len(seen), all(c == 1 for c in seen.values()), len(seen) == total, wrong, negative)
for fmt, folder in zip(sys.argv[3::2], sys.argv[4::2]):
    check(fmt, folder)
)";

TEST(Conversion, FramesBeforeTheStartKeepTheirOwnTimes) {
    // A time sync soon after power-up set the logger's clock back 20 s: the
    // second half of the recording lies before its start field and its first
    // frame. Each frame keeps its own time, in every output and either time
    // stamp choice; the frames before the start of the outputs begin new ones.
    constexpr std::uint32_t kHalf = 3000;
    rg::V3File file;
    file.tmStart = file.tmFirst = kStartUtc;
    file.tmEnd = kStartUtc + 3;
    rg::V3Block block;
    block.compressed = true;
    for (std::uint32_t n = 0; n < 2 * kHalf; ++n) {
        const std::int64_t ms = n < kHalf ? n : static_cast<std::int64_t>(n - kHalf) - 20000;
        block.frames.push_back(V3(static_cast<std::uint64_t>(ms * 1000), 0x18000000 + n, 0x40, 0, Bytes(8, n)));
    }
    file.blocks = {block};
    SourceFolder f;
    ASSERT_TRUE(testkit::WriteFile(f.src + "/rec.CRF", rg::BuildV3(file)));
    struct Case {
        const char* name;
        int type;
        std::uint8_t relative;
    };
    std::vector<std::string> read = {std::to_string(kHalf), std::to_string(2 * kHalf)};
    std::string expected;
    for (const Case c : {Case{"ASC", kExportAsc, 1}, Case{"BLF", kExportBlf, 1}, Case{"TXT", kExportTxt, 0},
                         Case{"TXT-relative", kExportTxt, 1}, Case{"TRC", kExportTrc, 1}}) {
        SCOPED_TRACE(c.name);
        FrameXportParams p = Params(f.src, f.dir.file(c.name), c.type);
        p.relativeTime = c.relative;
        Listener listener;
        framexport::CFrameXportMgr manager;
        manager.SetListener(&listener);
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportOk);
        // The source's outputs in two parts, the second named with its number; the place is noted.
        const std::string ext = c.type == kExportAsc ? ".asc" : c.type == kExportBlf ? ".blf" : c.type == kExportTxt ? ".txt" : ".trc";
        EXPECT_EQ(ListFiles(f.dir.file(c.name)),
                  (std::vector<std::string>{"CAN0_CHANNEL/CH0_rec" + ext, "CAN0_CHANNEL/CH0_rec_2" + ext}));
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        const std::string path = f.src + "/rec.CRF";
        EXPECT_EQ(issues, (std::vector<std::wstring>{
                              plat::Utf8ToWide(path + ": 记录时间有 1 处倒退, 最大一处在第 3001 帧, 倒退 22.999000 秒; "
                                                      "所有帧已按文件顺序保留"),
                              plat::Utf8ToWide(path + ": 第 3001 帧的时间早于其输出文件的起始时间, 自该帧起写入新的输出文件")}));
        read.push_back(c.name);
        read.push_back(f.dir.file(std::string(c.name) + "/CAN0_CHANNEL"));
        expected += std::string(c.name) + " 6000 True True [] 0\n";
    }
    EXPECT_EQ(RunPython(kOwnTimes, read), expected);
}

TEST(Conversion, AnEarlierFileCountsItsTimesFromItsOwnStart) {
    // The second file (by name) was recorded before the first: its outputs
    // are new ones, and their times count from it, in either version.
    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "version 3" : "version 2");
        SourceFolder f;
        const std::string& src = f.src;
        if (v3) {
            WriteV3(src + "/1.CRF", {V3(100000000, 0x1, 0, 0, {1})}, false, kStartUtc + 100);
            WriteV3(src + "/2.CRF", {V3(50000000, 0x2, 0, 0, {2})}, false, kStartUtc + 50);
        } else {
            WriteV2(src + "/1.CRF", {V2(0, 0x1, 0, 0, {1})}, 100);
            WriteV2(src + "/2.CRF", {V2(0, 0x2, 0, 0, {2})}, 50);
        }
        FrameXportParams p = Params(src, f.dir.file("out"), kExportAsc);
        IntoOneOutput(p);
        ASSERT_EQ(Convert(p), kXportOk);
        const std::vector<std::string> second = Lines(testkit::ReadFile(f.dir.file("out/CAN0_CHANNEL/CH0_out1.asc")));
        ASSERT_GE(second.size(), 6u);
        EXPECT_EQ(second[0], "date Mon Jan 02 03:04:55 2023");
        EXPECT_EQ(second[4], "0.000000 1 2 Rx d 1 02 ");
    }
}

TEST(Conversion, MixedFolderToTrc) {
    // The error frame has no line of its own in the format: it is left out
    // and named, not written as a frame of identifier 0.
    MixedFolder f;
    ASSERT_EQ(Convert(f.Params(kExportTrc)), kXportFormatLimits);
    const std::string b = f.v2Name;
    const std::string path = f.dst + "/CAN0_CHANNEL/CH0_" + b + ".trc";
    std::vector<std::string> lines = f.Read("CAN0_CHANNEL/CH0_" + b + ".trc");
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[0], ";$FILEVERSION=1.3");
    EXPECT_EQ(lines[1], plat::Format(";$STARTTIME=%.10f", framexport::TrcStartTimeDays(2023, 1, 2, 3, 4, 15)));
    EXPECT_EQ(lines[3], ";   " + plat::WideToLegacy(plat::Utf8ToWide(path)));  // the path in the legacy code page
    EXPECT_EQ(lines[4], ";   Start time: 2023/01/02 03:04:15.000.0");
    EXPECT_EQ(lines[lines.size() - 2], "     1)         0.000 1  Rx    0005 00 1    AA ");
    EXPECT_EQ(lines.back(), "     2)         3.000 1  Rx    0066 00 1    07 ");
    EXPECT_EQ(f.Read("DIN1_CHANNEL/CH1_" + b + ".txt"), (std::vector<std::string>{"Time(ms)\tDI", "1.5\t0"}));

    // python-can 4.1 reads trace files of versions 1.1 and 2.1 only; this
    // parser reads the 1.3 columns.
    const char* script = R"(
import re, sys
for path in sys.argv[1:]:
    for line in open(path, encoding='gbk'):
        if line.startswith(';'):
            continue
        m = re.match(r'^\s*(\d+)\)\s+(\d+\.\d{3})\s+(\d+)\s+Rx\s+([0-9A-F]{4}|[0-9A-F]{8})\s+00\s+(\d+)\s+(RTR|(?:[0-9A-F]{2} )*)$', line.rstrip('\n'))
        print(m.group(1), float(m.group(2)), m.group(3), int(m.group(4), 16), len(m.group(4)) == 8, m.group(5), m.group(6).split())
)";
    std::string out = RunPython(script, {f.dst + "/CAN0_CHANNEL/CH0_a.trc", f.dst + "/CAN1_CHANNEL/CH1_a.trc"});
    EXPECT_EQ(out,
              "1 0.0 1 291 False 3 ['01', '02', '03']\n"
              "2 3.5 1 28036591 True 4 ['RTR']\n"
              "3 4.0 1 85 False 1 ['09']\n"
              "1 1.5 2 2047 True 12 ['00', '01', '02', '03', '04', '05', '06', '07', '08', '09', '0A', '0B']\n");
}

TEST(Conversion, MixedFolderToCsvReadByPythonCsv) {
    MixedFolder f;
    ASSERT_EQ(Convert(f.Params(kExportCsv)), kXportOk);
    const char* script = R"(
import csv, sys
for path in sys.argv[1:]:
    with open(path, encoding='gbk', newline='') as fh:
        rows = list(csv.reader(fh))
    print(len(rows), rows[0][:8], rows[0][-2:])
    for row in rows[1:]:
        print(row)
)";
    std::string out = RunPython(script, {f.dst + "/CAN1_CHANNEL/CH1_a.csv", f.dst + "/DIN0_CHANNEL/CH0_a.csv",
                                      f.dst + "/CAN0_CHANNEL/CH0_" + f.v2Name + ".csv"});
    EXPECT_EQ(out,
              "2 ['Time(ms)', 'CAN_CHNL', 'ID', 'CAN(FD)', 'BRS', 'Type', 'DLC', 'Data0'] ['Data63', '']\n"
              "['1.5', '1', '0x7FF', 'CANFD', '1', 'RxdX', '12', '00', '01', '02', '03', '04', '05', '06', '07', "
              "'08', '09', '0a', '0b', '']\n"
              "2 ['Time(ms)', 'DI'] ['Time(ms)', 'DI']\n"
              "['3.0', '1']\n"
              "3 ['Time(ms)', 'CAN_CHNL', 'ID', 'CAN(FD)', 'BRS', 'Type', 'DLC', 'Data0'] ['Data63', '']\n"
              "['0.0', '0', '0x5', 'CAN', '0', 'Rxd', '1', 'aa', '']\n"
              "['3.0', '0', '0x7AB', 'CAN', '0', 'Rxd', '1', '07', '']\n");
}

// ---- tables of the conversion settings ------------------------------------------

// Ten classic frames on channel 0, one a millisecond.
void TenFrames(const std::string& src) {
    std::vector<rg::V3Frame> frames;
    for (int i = 0; i < 10; ++i) frames.push_back(V3(i * 1000ull, 0x100 + i, 0, 0, {static_cast<std::uint8_t>(i)}));
    WriteV3(src + "/rec.CRF", frames);
}

struct SplitCase {
    const char* name;
    std::int32_t splitMode;
    std::uint32_t splitValue;
    std::vector<std::size_t> framesPerFile;  // in file name order
};

class SplitModes : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitModes, RotateOutputFiles) {
    const SplitCase& c = GetParam();
    testkit::TempDir dir;
    TenFrames(dir.path());
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
    p.splitMode = c.splitMode;
    p.splitValue = c.splitValue;
    p.nameMode = 1;
    ASSERT_EQ(Convert(p), kXportOk);
    std::vector<std::string> files = ListFiles(dir.file("out"));
    ASSERT_EQ(files.size(), c.framesPerFile.size());
    std::uint32_t next = 0x100;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (c.splitMode != 2) {
            EXPECT_EQ(files[i], "CAN0_CHANNEL/CH0_out" + std::to_string(i) + ".txt");
        }
        std::vector<std::string> lines = Lines(testkit::ReadFile(dir.file("out/" + files[i])));
        ASSERT_EQ(lines.size(), c.framesPerFile[i] + 1) << files[i];
        for (std::size_t l = 1; l < lines.size(); ++l)
            EXPECT_NE(lines[l].find(plat::Format("\t0x%X\t", next++)), std::string::npos) << lines[l];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SplitModes,
    ::testing::Values(SplitCase{"ByFrames", 0, 3, {3, 3, 3, 1}},
                      SplitCase{"ByRecordBytes", 1, 4 * sizeof(framexport::ExportFrame), {4, 4, 2}},
                      SplitCase{"PerSourceFile", 2, 3, {10}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(NameModes, NameTextFolderSequenceAndDate) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "CAN0_CHANNEL/CH0_outdst0.txt"},
        {1, "CAN0_CHANNEL/CH0_out0.txt"},
        {2, "CAN0_CHANNEL/CH0_out2023-01-02_03-04-05.txt"}};
    for (const auto& [mode, name] : cases) {
        testkit::TempDir dir;
        TenFrames(dir.path());
        FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
        p.splitMode = 0;
        p.splitValue = 100;
        p.nameMode = mode;
        ASSERT_EQ(Convert(p), kXportOk);
        EXPECT_EQ(ListFiles(dir.file("out")), std::vector<std::string>{name}) << mode;
    }
}

// Outputs named by the date and time of their first record that begin in
// the same second would share one name, each replacing the one before: each
// keeps a name of its own, the later ones numbered.
TEST(NameModes, DateTimeNamesOfOneSecondStayApart) {
    testkit::TempDir dir;
    TenFrames(dir.path());
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
    p.splitMode = 0;
    p.splitValue = 3;
    p.nameMode = 2;
    ASSERT_EQ(Convert(p), kXportOk);
    const std::string name = "CAN0_CHANNEL/CH0_out2023-01-02_03-04-05";
    ASSERT_EQ(ListFiles(dir.file("out")),
              (std::vector<std::string>{name + ".txt", name + "_2.txt", name + "_3.txt", name + "_4.txt"}));
    std::uint32_t next = 0x100;
    for (const std::string suffix : {"", "_2", "_3", "_4"}) {
        const std::vector<std::string> lines = Lines(testkit::ReadFile(dir.file("out/" + name + suffix + ".txt")));
        ASSERT_EQ(lines.size(), suffix == std::string("_4") ? 2u : 4u) << suffix;
        for (std::size_t l = 1; l < lines.size(); ++l)
            EXPECT_NE(lines[l].find(plat::Format("\t0x%X\t", next++)), std::string::npos) << lines[l];
    }
}

// Two cards copied into one folder each hold a 00000001.CRF: one output per
// source file must not let the second replace the first. Each gets its own
// name, from the folder it lies in; a name no other source shares stays the
// file's own, and outputs named by the name text hold both cards' frames.
TEST(NameModes, SourcesOfOneNameInTwoFoldersKeepTheirOwnOutputs) {
    struct Case {
        const char* what;
        std::vector<std::string> sources;  // below the source folder, each with frames of its own identifier
        std::int32_t splitMode;
        std::vector<std::string> outputs;  // each holding the frames of the sources listed
        std::vector<std::vector<std::size_t>> holds;
    };
    const Case cases[] = {
        {"two cards",
         {"cardA/00000001.CRF", "cardB/00000001.CRF", "00000002.CRF"},
         2,
         {"CAN0_CHANNEL/CH0_00000002.asc", "CAN0_CHANNEL/CH0_cardA_00000001.asc", "CAN0_CHANNEL/CH0_cardB_00000001.asc"},
         {{2}, {0}, {1}}},
        // A target on a card or stick does not tell letter case apart.
        {"names apart only by case", {"x/a.CRF", "y/A.crf"}, 2,
         {"CAN0_CHANNEL/CH0_x_a.asc", "CAN0_CHANNEL/CH0_y_A.asc"}, {{0}, {1}}},
        // ... in one folder, where their paths are apart only by case too:
        // the second in name order is numbered (on such a target the first's
        // output would be replaced by it, this disk tells them apart).
        {"one folder, names apart only by case", {"a.CRF", "A.crf"}, 2,
         {"CAN0_CHANNEL/CH0_A.asc", "CAN0_CHANNEL/CH0_a_2.asc"}, {{1}, {0}}},
        {"named by the name text", {"cardA/00000001.CRF", "cardB/00000001.CRF"}, 0,
         {"CAN0_CHANNEL/CH0_out0.asc"}, {{0, 1}}},
    };
    // Every output of every case read by python-can in one run: the outputs
    // and the identifiers each must hold, in order.
    std::vector<std::unique_ptr<testkit::TempDir>> dirs;
    std::vector<std::string> outputs, expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::uint32_t atOnce : {1u, 3u}) {
            SCOPED_TRACE(atOnce);
            testkit::TempDir& dir = *dirs.emplace_back(std::make_unique<testkit::TempDir>());
            const std::string src = dir.file("rec"), dst = dir.file("out");
            for (std::size_t s = 0; s < c.sources.size(); ++s) {
                fs::create_directories(fs::path(src + "/" + c.sources[s]).parent_path());
                std::vector<rg::V3Frame> frames;
                for (int i = 0; i < 5; ++i)
                    frames.push_back(V3(s * 1000000 + i * 1000ull, 0x100 * (s + 1) + i, 0, 0, {1}));
                WriteV3(src + "/" + c.sources[s], frames, false, kStartUtc + static_cast<std::uint32_t>(s));
            }
            FrameXportParams p = Params(src, dst, kExportAsc);
            p.splitMode = c.splitMode;
            p.splitValue = 1000;
            p.nameMode = 1;
            framexport::CFrameXportMgr manager;
            manager.SetWorkers(8);
            manager.SetFilesAtOnce(atOnce);
            ASSERT_TRUE(manager.Init(&p));
            ASSERT_EQ(manager.Start(), kXportOk);
            ASSERT_EQ(ListFiles(dst), c.outputs);
            for (std::size_t o = 0; o < c.outputs.size(); ++o) {
                std::string ids = dst + "/" + c.outputs[o] + ":";
                for (const std::size_t s : c.holds[o])
                    for (int i = 0; i < 5; ++i) ids += plat::Format(" %x", static_cast<unsigned>(0x100 * (s + 1) + i));
                outputs.push_back(dst + "/" + c.outputs[o]);
                expected.push_back(ids);
            }
        }
    }
    const char* script = R"(
import can, sys
for path in sys.argv[1:]:
    print(path + ':' + ''.join(' %x' % m.arbitration_id for m in can.ASCReader(open(path, encoding='gbk'))))
)";
    std::string all;
    for (const std::string& line : expected) all += line + "\n";
    EXPECT_EQ(RunPython(script, outputs), all);
}

TEST(ChannelMerge, AllCanChannelsAndBothInputsShareOneOutput) {
    for (std::uint8_t merge : {0, 1}) {
        testkit::TempDir dir;
        WriteV3(dir.file("m.CRF"), {V3(0, 0x1, 0, 0, {}), V3(1000, 0x2, 0, 3, {}), V3(2000, 0x20000001, 0, 0, {}),
                                    V3(3000, 0x20000000, 0, 5, {})});
        FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
        p.channelMerge = merge;
        ASSERT_EQ(Convert(p), kXportOk);
        if (merge) {
            EXPECT_EQ(ListFiles(dir.file("out")),
                      (std::vector<std::string>{"CAN0_CHANNEL/CH0_m.txt", "DIN0_CHANNEL/CH0_m.txt"}));
            std::vector<std::string> can = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_m.txt")));
            ASSERT_EQ(can.size(), 3u);
            EXPECT_EQ(can[2], "1.0\t3\t0x02\tRxd\t0\t");  // the line keeps the frame's own channel
        } else {
            // Input 5 is input 1.
            EXPECT_EQ(ListFiles(dir.file("out")),
                      (std::vector<std::string>{"CAN0_CHANNEL/CH0_m.txt", "CAN3_CHANNEL/CH3_m.txt",
                                                "DIN0_CHANNEL/CH0_m.txt", "DIN1_CHANNEL/CH1_m.txt"}));
        }
    }
}

TEST(TimeFilter, LowerBoundIncludedUpperBoundExcluded) {
    testkit::TempDir dir;
    TenFrames(dir.path());
    const std::int64_t t0 = static_cast<std::int64_t>(kT0 / 1000);
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::vector<std::string>>> cases = {
        {t0 + 2, t0 + 5, {"0x102", "0x103", "0x104"}},
        {t0, t0 + 1, {"0x100"}},
        {t0 + 9, t0 + 100, {"0x109"}},
        {0, t0 + 1, {"0x100", "0x101", "0x102", "0x103", "0x104", "0x105", "0x106", "0x107", "0x108", "0x109"}}};
    for (const auto& [start, end, ids] : cases) {
        testkit::TempDir out;
        FrameXportParams p = Params(dir.path(), out.path(), kExportTxt);
        p.startTimeMs = start;
        p.endTimeMs = end;
        ASSERT_EQ(Convert(p), kXportOk);
        std::vector<std::string> lines = Lines(testkit::ReadFile(out.file("CAN0_CHANNEL/CH0_rec.txt")));
        std::vector<std::string> got;
        for (std::size_t i = 1; i < lines.size(); ++i) got.push_back(lines[i].substr(lines[i].find("0x"), 5));
        EXPECT_EQ(got, ids) << start - t0 << ".." << end - t0;
    }
}

TEST(TriggerWindows, OnlyRecordsAroundTriggerPoints) {
    // One frame a minute for 20 minutes, identifier = minute; trigger points at minutes 5 and 15.
    testkit::TempDir dir;
    std::vector<rg::V3Frame> frames;
    for (int m = 0; m < 20; ++m)
        frames.push_back(V3(m * 60000000ull, static_cast<std::uint32_t>(m), m == 5 || m == 15 ? 0x8000 : 0, 0, {}));
    WriteV3(dir.file("t.CRF"), frames);
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {1, {4, 0xAB, 6, 14, 0xAB, 16}}, {2, {3, 4, 0xAB, 6, 7, 13, 14, 0xAB, 16, 17}}, {0, {0xAB, 0xAB}}};
    for (const auto& [minutes, expected] : cases) {
        testkit::TempDir out;
        FrameXportParams p = Params(dir.path(), out.path(), kExportCsv);
        p.extractAroundTrigger = 1;
        p.extractMinutes = minutes;
        p.triggerId = 0xAB;  // trigger points show the trigger identifier
        ASSERT_EQ(Convert(p), kXportOk);
        std::vector<std::string> lines = Lines(testkit::ReadFile(out.file("CAN0_CHANNEL/CH0_t.csv")));
        std::vector<int> got;
        for (std::size_t i = 1; i < lines.size(); ++i)
            got.push_back(std::stoi(lines[i].substr(lines[i].find("0x") + 2), nullptr, 16));
        EXPECT_EQ(got, expected) << minutes;
    }
    // Without trigger points nothing is exported: no success, the run says
    // its windows held nothing (11, the caller's text of a range with no data).
    testkit::TempDir none, out;
    TenFrames(none.path());
    FrameXportParams p = Params(none.path(), out.path(), kExportCsv);
    p.extractAroundTrigger = 1;
    p.extractMinutes = 10;
    ASSERT_EQ(Convert(p), kXportNothingInRange);
    EXPECT_TRUE(ListFiles(out.path()).empty());
}

TEST(TriggerWindows, AFrameAClockSetBackBroughtIntoAWindowIsKept) {
    // One frame a minute for 20 minutes, trigger points at minutes 5 and 15,
    // windows of a minute; then the clock set back: frames at minutes 5.5,
    // 10 and 15.5. Those in a window are kept, whichever came before them.
    testkit::TempDir dir;
    std::vector<rg::V3Frame> frames;
    for (int m = 0; m < 20; ++m)
        frames.push_back(V3(m * 60000000ull, static_cast<std::uint32_t>(m), m == 5 || m == 15 ? 0x8000 : 0, 0, {}));
    for (const auto& [seconds, id] : {std::pair{330, 0x40u}, {600, 0x41u}, {930, 0x42u}})
        frames.push_back(V3(seconds * 1000000ull, id, 0, 0, {}));
    WriteV3(dir.file("t.CRF"), frames);
    testkit::TempDir out;
    FrameXportParams p = Params(dir.path(), out.path(), kExportCsv);
    p.extractAroundTrigger = 1;
    p.extractMinutes = 1;
    p.triggerId = 0xAB;
    Convert(p);
    std::vector<std::string> lines = Lines(testkit::ReadFile(out.file("CAN0_CHANNEL/CH0_t.csv")));
    std::vector<int> got;
    for (std::size_t i = 1; i < lines.size(); ++i) got.push_back(std::stoi(lines[i].substr(lines[i].find("0x") + 2), nullptr, 16));
    EXPECT_EQ(got, (std::vector<int>{4, 0xAB, 6, 14, 0xAB, 16, 0x40, 0x42}));
}

TEST(SourceOrder, AnEarlierFileStartsNewOutputs) {
    testkit::TempDir dir;
    WriteV2(dir.file("1.CRF"), {V2(0, 0x1, 0, 0, {})}, 100);
    WriteV2(dir.file("2.CRF"), {V2(0, 0x2, 0, 0, {})}, 50);
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportTxt);
    p.splitMode = 0;
    p.splitValue = 1000;
    p.nameMode = 1;
    ASSERT_EQ(Convert(p), kXportOk);
    EXPECT_EQ(ListFiles(dir.file("out")),
              (std::vector<std::string>{"CAN0_CHANNEL/CH0_out0.txt", "CAN0_CHANNEL/CH0_out1.txt"}));
}

TEST(Version3, AFileEndingOnTheReadSizeIsReadWhole) {
    // Exactly one read size of records: the reader has nothing left for a second read.
    testkit::TempDir dir;
    std::vector<rg::V3Frame> frames(framexport::CFrameXportMgr::kReadSize / 80);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = V3(i, 0x1, 0, 0, {});
    WriteV3(dir.file("big.CRF"), frames);
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportCsv);
    ASSERT_EQ(Convert(p), kXportOk);
    EXPECT_EQ(Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_big.csv"))).size(), frames.size() + 1);
}

// One "Reading: " line a file, however many reads its size takes.
TEST(Messages, OneReadingLineForEachFile) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    const std::uint32_t v3PerRead = framexport::CFrameXportMgr::kReadSize / 80;
    const std::uint32_t v2PerRead = framexport::CFrameXportMgr::kReadSize / 20;
    const auto v3Frames = [](std::uint32_t n) {
        std::vector<rg::V3Frame> frames(n);
        for (std::uint32_t i = 0; i < n; ++i) frames[i] = V3(i, 0x1, 0, 0, {1});
        return frames;
    };
    std::vector<rg::V2Frame> v2(v2PerRead + 10);
    for (std::size_t i = 0; i < v2.size(); ++i) v2[i] = V2(static_cast<std::uint32_t>(i), 0x1, 0, 0, {1});
    WriteV2(src + "/a.CRF", {V2(0, 0x1, 0, 0, {1})});
    WriteV2(src + "/b.CRF", v2);
    WriteV3(src + "/c.CRF", v3Frames(3));
    WriteV3(src + "/d.CRF", v3Frames(3), true);
    WriteV3(src + "/e.CRF", v3Frames(v3PerRead + 10));
    Listener listener;
    ASSERT_EQ(Convert(Params(src, dir.file("out"), kExportCsv), &listener), kXportOk);
    for (const char* name : {"a.CRF", "b.CRF", "c.CRF", "d.CRF", "e.CRF"}) {
        const std::string path = src + "/" + name;
        EXPECT_EQ(std::count(listener.messages.begin(), listener.messages.end(), L"正在读: " + plat::Utf8ToWide(path)), 1)
            << name << " of " << fs::file_size(path) << " bytes";
    }
}

// Every message the library tells, said in the language selected when it is made.
std::vector<std::wstring> EveryMessage() {
    using namespace framexport;
    const XportSettings& t = XportSettings::Instance();
    const std::wstring source = L"/卡 1/a: b (2) 帧未转换.CRF", output = L"/out/CAN0_CHANNEL/CH0_a.asc";
    std::vector<std::wstring> all = {t.GetString(kMsgReading) + source, t.GetString(kMsgWriting) + output,
                                     TimeGoesBackMessage(source, 2, 6001, 999000), OutputsBeginAgainMessage(source, 3001),
                                     OutputsBeginPastMessage(source, 4001),
                                     TimeInDoubtMessage(source, 2, 7001, -61632000, 4233335296),
                                     t.GetString(kMsgNoDbcHandle)};
    for (int kind = 0; kind <= 16; ++kind) {  // every kind the reader names, and one it does not
        for (const std::uint32_t lost : {std::uint32_t{0}, std::uint32_t{17}, std::uint32_t{DTU_FRAMES_UNKNOWN}}) {
            DTU_DamagedBlock block{};
            block.block = 3;
            block.kind = static_cast<std::uint32_t>(kind);
            block.offset = 4096;
            block.framesLost = lost;
            block.length = 512;
            all.push_back(DamagedBlockMessage(source, block));
        }
    }
    for (const recstore::CopyProofRow& proof : recstore::kCopyProofs) {  // a block written twice, and what proved it
        DTU_DamagedBlock copy{};
        copy.block = 4;
        copy.kind = DTU_DAMAGE_DUPLICATE;
        copy.flags = proof.flag;
        copy.length = 4104;
        all.push_back(DamagedBlockMessage(source, copy));
    }
    for (int kind = 0; kind < kDropKinds; ++kind)
        all.push_back(FramesDroppedMessage(source, 12, DropMessage(static_cast<DropKind>(kind))));
    for (const int error : {ENOSPC, EROFS, EACCES, EIO, ENOTDIR, 1234}) {
        all.push_back(plat::WFormat(t.GetString(kMsgOutputRemoved).c_str(), output.c_str(), t.ErrorText(error).c_str()));
        all.push_back(plat::WFormat(t.GetString(kMsgOutputCut).c_str(), output.c_str(), t.ErrorText(error).c_str()));
        all.push_back(plat::WFormat(t.GetString(kMsgOutputNotCreated).c_str(), output.c_str(), t.ErrorText(error).c_str()));
        all.push_back(plat::WFormat(t.GetString(kMsgFolderNotCreated).c_str(), output.c_str(), t.ErrorText(error).c_str()));
    }
    for (const int key : {int{kMsgSourceSkipped}, int{kMsgSourceNotOpened}, int{kMsgSourceLeftOut}, int{kMsgSourcePartly},
                          int{kMsgTemplateMissing}})
        all.push_back(plat::WFormat(t.GetString(key).c_str(), source.c_str()));
    for (const int key : {int{kMsgOutputUnfinished}, int{kMsgOutputUnfinishedKept}, int{kMsgOutputStopped}})
        all.push_back(plat::WFormat(t.GetString(key).c_str(), output.c_str()));
    all.push_back(plat::WFormat(t.GetString(kMsgKeptWhole).c_str(), 87u));
    all.push_back(plat::WFormat(t.GetString(kMsgOutputRenamed).c_str(), source.c_str(), L"card2_00000001"));
    return all;
}

TEST(Messages, EveryMessageIsSaidAgainInTheLanguageChosenLater) {
    // The page's log says its earlier lines again after a language switch:
    // each message the library told, in either language, comes back as the
    // language chosen now says it; any other text as it is.
    ProgramFolder program(false);
    auto choose = [&](const char* selection) {
        fs::create_directories(program.dir.file("language"));
        testkit::WriteFile(program.dir.file("language/config.ini"), std::string("[LAST]\r\nSel=") + selection + "\r\n");
        framexport::XportSettings::Instance().Reload();
    };
    choose("0");
    const std::vector<std::wstring> chinese = EveryMessage();
    choose("1");
    const std::vector<std::wstring> english = EveryMessage();
    ASSERT_EQ(chinese.size(), english.size());
    for (std::size_t i = 0; i < chinese.size(); ++i) {
        EXPECT_NE(chinese[i], english[i]);
        EXPECT_EQ(framexport::RetextMessage(chinese[i]), english[i]) << plat::WideToUtf8(chinese[i]);
        EXPECT_EQ(framexport::RetextMessage(english[i]), english[i]) << plat::WideToUtf8(english[i]);
    }
    EXPECT_EQ(framexport::RetextMessage(L"转换完成 消耗时间:3 s"), L"转换完成 消耗时间:3 s");
    choose("0");
    for (std::size_t i = 0; i < chinese.size(); ++i)
        EXPECT_EQ(framexport::RetextMessage(english[i]), chinese[i]) << plat::WideToUtf8(english[i]);
    fs::remove(program.dir.file("language/config.ini"));
    framexport::XportSettings::Instance().Reload();
}

TEST(Messages, OneWritingLinePerOutputFile) {
    // A file of 120,000 frames goes to its output in several batches, and a
    // run that splits by frame count fills several outputs: each output is
    // named once as it is written, not once a batch (those rows buried the
    // rows of damage in the page's log), whatever the threads.
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    std::vector<rg::V3Frame> frames(120000);
    for (std::uint32_t i = 0; i < frames.size(); ++i) frames[i] = V3(i * 10ull, 0x100 + i % 0x700, 0, i % 2, Bytes(8, i));
    WriteV3(src + "/a.CRF", frames, true);
    WriteV3(src + "/b.CRF", {V3(2000000, 0x1, 0, 0, {1})});
    struct Case {
        const char* what;
        std::uint32_t workers;
        std::uint32_t splitMode;
    };
    for (const Case c : {Case{"one worker", 1, 2}, Case{"four workers", 4, 2}, Case{"split by frames", 4, 0}}) {
        SCOPED_TRACE(c.what);
        const std::string dst = dir.file(std::string("out-") + c.what);
        FrameXportParams p = Params(src, dst, kExportTxt);
        p.splitMode = c.splitMode;
        p.splitValue = 25000;
        Listener listener;
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(c.workers);
        manager.SetListener(&listener);
        ASSERT_TRUE(manager.Init(&p));
        ASSERT_EQ(manager.Start(), kXportOk);
        const std::vector<std::string> outputs = ListFiles(dst);
        ASSERT_GE(outputs.size(), 3u);
        std::size_t writing = 0;
        for (const std::wstring& m : listener.messages) writing += m.rfind(L"正在写: ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(writing, outputs.size());
        for (const std::string& name : outputs)
            EXPECT_EQ(std::count(listener.messages.begin(), listener.messages.end(),
                                 L"正在写: " + plat::Utf8ToWide(dst + "/" + name)),
                      1)
                << name;
    }
}

TEST(Version3, DamagedBlocksAreConvertedAroundAndReported) {
    // Three blocks; the middle one does not inflate, the one after it comes through.
    testkit::TempDir dir;
    rg::V3File file;
    file.tmStart = kStartUtc;
    rg::V3Block first, damaged, last;
    first.frames = {V3(0, 0x1, 0, 0, {1})};
    damaged.frames = {V3(1000, 0x2, 0, 0, {2}), V3(2000, 0x2, 0, 0, {2})};
    last.frames = {V3(3000, 0x3, 0, 0, {3})};
    first.compressed = damaged.compressed = last.compressed = true;
    damaged.corruptStream = true;
    file.blocks = {first, damaged, last};
    const std::string path = dir.file("rec/broken.CRF");
    fs::create_directories(dir.file("rec"));
    ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(file)));
    const std::uint64_t offset = 64 + rg::BuildV3Block(first).size();

    Listener listener;
    ASSERT_EQ(Convert(Params(dir.file("rec"), dir.file("out"), kExportCsv), &listener), kXportDamaged);
    const auto lines = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_broken.csv")));
    ASSERT_EQ(lines.size(), 3u);  // title and the frames of the first and the last block
    EXPECT_EQ(lines[2].rfind("3.0,0,0x3,", 0), 0u) << lines[2];

    const std::wstring expected = L"数据块损坏: " + plat::Utf8ToWide(path) + L" 第2块 (偏移 " +
                                  std::to_wstring(offset) + L", " + std::to_wstring(rg::BuildV3Block(damaged).size()) +
                                  L" 字节): 无法解压, 已跳过, 丢失帧数: 2";
    EXPECT_EQ(std::count(listener.messages.begin(), listener.messages.end(), expected), 1)
        << plat::WideToUtf8(expected) << "\n" << [&] {
               std::string all;
               for (const std::wstring& m : listener.messages) all += plat::WideToUtf8(m) + "\n";
               return all;
           }();
    EXPECT_NE(testkit::ReadFile(framexport::TraceLogPath()).find(plat::WideToUtf8(expected)), std::string::npos);
}

TEST(Conversion, TheBarMovesThroughASearchOfZerosAndAStopEndsIt) {
    // 48 MiB of zeros behind a short recording (its header's count of
    // records left 0, which tells nothing; its length where the records
    // end): the reader reads through them to the end. The bar goes on
    // through them, and a Stop pressed there ends the run there.
    SourceFolder folder;
    const std::string path = folder.src + "/lost.CRF";
    const rg::V3File file = rg::LoggerV3File(rg::MakeLoggerV3Frames(2000, 3, 1700000000000000ull), 200, true);
    ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(file) + std::string(48u << 20, '\0')));
    auto during = [](const std::vector<double>& progress) {
        std::set<double> inSearch;
        for (const double p : progress)
            if (p > 10.0 && p < 95.0) inSearch.insert(p);
        return inSearch.size();
    };
    {
        Listener listener;
        EXPECT_EQ(Convert(Params(folder.src, folder.dir.file("out"), kExportAsc), &listener), kXportOk);
        EXPECT_GE(during(listener.progress), 6u);
    }
    // Stopped at the first report past a third of the file, in the search.
    struct Stopping : Listener {
        framexport::CFrameXportMgr* manager = nullptr;
        std::size_t stoppedAt = 0;
        void OnProgress(double percent) override {
            Listener::OnProgress(percent);
            if (stoppedAt == 0 && percent >= 30.0) {
                stoppedAt = progress.size();
                manager->Stop();
            }
        }
    } stopping;
    framexport::CFrameXportMgr manager;
    stopping.manager = &manager;
    manager.SetListener(&stopping);
    FrameXportParams p = Params(folder.src, folder.dir.file("stopped"), kExportAsc);
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    ASSERT_NE(stopping.stoppedAt, 0u);
    // (The search heard the Stop within a MiB or so: the bar went no further.)
    for (std::size_t k = stopping.stoppedAt; k < stopping.progress.size(); ++k)
        EXPECT_LT(stopping.progress[k], 40.0) << "report " << k;
}

}  // namespace

}  // namespace fxtest
