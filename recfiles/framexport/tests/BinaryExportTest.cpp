// BLF, MAT, PROVIX, RECVIX and SCOPIX exports, read back byte by byte and
// with outside readers (python-can, scipy, h5py, xml.etree).
#include "recfiles/framexport/BlfExport.h"
#include "recfiles/framexport/CanFdLength.h"
#include "recfiles/framexport/GeneralBuffer.h"
#include "recfiles/framexport/MatExport.h"
#include "recfiles/framexport/ProjectFiles.h"
#include "recfiles/framexport/XportLog.h"
#include "recfiles/recstore/LeBytes.h"

#include "FxTestUtil.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fxtest {

namespace {

// Every object of a BLF file: type, size, flags and time stamp, and the LIN fields.
const char* kBlfObjects = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, objs = struct.unpack_from('<I', data, 4)[0], b''
print('start', struct.unpack_from('<8H', data, 40))
while pos + 16 <= len(data):
    sig, hs, hv, size, typ = struct.unpack_from('<4sHHII', data, pos)
    if typ == 10:
        payload = data[pos + 32:pos + size]
        objs += zlib.decompress(payload) if struct.unpack_from('<H', data, pos + 16)[0] == 2 else payload
    pos += size + size % 4
p = 0
while p + 32 <= len(objs):
    sig, hs, hv, size, typ = struct.unpack_from('<4sHHII', objs, p)
    flags, = struct.unpack_from('<I', objs, p + 16)
    ts, = struct.unpack_from('<Q', objs, p + 24)
    line = '%s %d %d %d %d' % (sig.decode(), typ, size, flags, ts)
    if typ == 57:
        o = objs[p:p + size]
        line += ' one=%d pid=%02x len=%d data=%s cs=%02x' % (struct.unpack_from('<H', o, 44)[0], o[69], o[70], o[144:152].hex(), o[152])
    print(line)
    p += size + size % 4
)";

const char* kBlfMessages = R"(
import can, sys
for m in can.BLFReader(sys.argv[1]):
    print('ch%d %x ext%d rtr%d fd%d brs%d esi%d dlc%d %s' % (m.channel, m.arbitration_id, m.is_extended_id,
          m.is_remote_frame, m.is_fd, m.bitrate_switch, m.error_state_indicator, m.dlc, m.data.hex()))
)";

TEST(Blf, Version3FramesReadBackInPythonCan) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    WriteV3(src + "/a.CRF", {V3(0, 0x123, 0, 0, {1, 2, 3}), V3(1000, 0x1ABCDEF, 0x40, 0, Bytes(8)),
                             V3(1500, 0x100, 0, 1, {9}), V3(2000, 0x55, 0x20, 0, {}),
                             V3(3000, 0x7FF, 0x10 | 0x100, 0, Bytes(12)),
                             V3(4000, 0x18FF0000, 0x10 | 0x40 | 0x200, 0, Bytes(64, 100)),
                             V3(5000, 0x4000003C, 0, 0, {0xFF, 0x01}), V3(6000, 0x20000001, 0, 0, {})});
    ASSERT_EQ(Convert(Params(src, dst, kExportBlf)), kXportOk);
    EXPECT_EQ(ListFiles(dst), (std::vector<std::string>{"CAN0_CHANNEL/CH0_a.blf", "CAN1_CHANNEL/CH1_a.blf",
                                                        "DIN0_CHANNEL/CH0_a.txt", "LIN_CHANNEL/CH0_a.blf"}));
    EXPECT_EQ(RunPython(kBlfMessages, {dst + "/CAN0_CHANNEL/CH0_a.blf"}),
              "ch0 123 ext0 rtr0 fd0 brs0 esi0 dlc3 010203\n"
              "ch0 1abcdef ext1 rtr0 fd0 brs0 esi0 dlc8 0001020304050607\n"
              "ch0 55 ext0 rtr1 fd0 brs0 esi0 dlc0 \n"
              "ch0 7ff ext0 rtr0 fd1 brs1 esi0 dlc12 000102030405060708090a0b\n"
              "ch0 18ff0000 ext1 rtr0 fd1 brs0 esi1 dlc64 " +
                  RunPython("print(bytes(range(100, 164)).hex())", {}));
    EXPECT_EQ(RunPython(kBlfMessages, {dst + "/CAN1_CHANNEL/CH1_a.blf"}), "ch1 100 ext0 rtr0 fd0 brs0 esi0 dlc1 09\n");
    // Exact nanosecond stamps after the first base time; the start is that base.
    EXPECT_EQ(RunPython(kBlfObjects, {dst + "/CAN0_CHANNEL/CH0_a.blf"}),
              "start (2023, 1, 0, 2, 3, 4, 5, 0)\n"
              "LOBJ 1 48 2 0\nLOBJ 1 48 2 1000000\nLOBJ 1 48 2 2000000\nLOBJ 101 144 2 3000000\n"
              "LOBJ 101 144 2 4000000\n");
    EXPECT_EQ(RunPython(kBlfObjects, {dst + "/LIN_CHANNEL/CH0_a.blf"}),
              "start (2023, 1, 0, 2, 3, 4, 5, 0)\n"
              "LOBJ 57 184 2 5000000 one=1 pid=3c len=2 data=ff01000000000000 cs=fe\n");
    EXPECT_EQ(Lines(testkit::ReadFile(dst + "/DIN0_CHANNEL/CH0_a.txt")), std::vector<std::string>{"6.0\t1"});
}

TEST(Blf, Version2LinFramesTakeTheTimeRuleOfCan) {
    // Two files ten seconds apart into one output: LIN and CAN stamps alike
    // count from the first file's base; digital inputs are left out, and said to be.
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    WriteV2(src + "/1.CRF", {V2(0, 0x05, 0, 0, {0xAA}), V2(20, 0x40000010, 0, 0, {1, 2}), V2(25, 0x20000001, 0, 0, {})});
    WriteV2(src + "/2.CRF", {V2(15, 0x06, 0x40, 0, {}), V2(20, 0x40000011, 0, 0, {3})}, 10);
    FrameXportParams p = Params(src, dst, kExportBlf);
    p.splitMode = 1;
    p.splitValue = 1u << 30;
    p.nameMode = 1;
    ASSERT_EQ(Convert(p), kXportFormatLimits);
    EXPECT_EQ(ListFiles(dst), (std::vector<std::string>{"CAN0_CHANNEL/CH0_out0.blf", "LIN_CHANNEL/CH0_out0.blf"}));
    EXPECT_EQ(RunPython(kBlfObjects, {dst + "/CAN0_CHANNEL/CH0_out0.blf"}),
              "start (2023, 1, 0, 2, 3, 4, 5, 0)\nLOBJ 1 48 2 0\nLOBJ 1 48 2 10001500000\n");
    EXPECT_EQ(RunPython(kBlfObjects, {dst + "/LIN_CHANNEL/CH0_out0.blf"}),
              "start (2023, 1, 0, 2, 3, 4, 5, 0)\n"
              "LOBJ 57 184 2 2000000 one=1 pid=10 len=2 data=0102000000000000 cs=ec\n"
              "LOBJ 57 184 2 10002000000 one=1 pid=11 len=1 data=0300000000000000 cs=eb\n");
    EXPECT_EQ(RunPython(kBlfMessages, {dst + "/CAN0_CHANNEL/CH0_out0.blf"}),
              "ch0 5 ext0 rtr0 fd0 brs0 esi0 dlc1 aa\nch0 6 ext1 rtr0 fd0 brs0 esi0 dlc0 \n");
}

TEST(Blf, ElementsAcrossManyRendererFlushesStayWhole) {
    // More elements than one renderer area holds: every one arrives, in order.
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    std::vector<rg::V3Frame> frames;
    for (std::uint32_t i = 0; i < 30000; ++i)
        frames.push_back(V3(i * 10ull, i & 0x7FF, 0, 0, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}));
    WriteV3(src + "/big.CRF", frames, true);
    ASSERT_EQ(Convert(Params(src, dst, kExportBlf)), kXportOk);
    const char* script = R"(
import can, sys
ms = list(can.BLFReader(sys.argv[1]))
bad = [i for i, m in enumerate(ms) if m.arbitration_id != i & 0x7FF or m.data != bytes([i & 0xFF, (i >> 8) & 0xFF])]
print(len(ms), bad[:3])
)";
    EXPECT_EQ(RunPython(script, {dst + "/CAN0_CHANNEL/CH0_big.blf"}), "30000 []\n");
}

// Pages of [data, data + bytes) in memory.
std::size_t ResidentBytes(const void* data, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(data) + bytes - from + page - 1) / page;
    std::vector<unsigned char> in(pages);
    if (mincore(reinterpret_cast<void*>(from), pages * page, in.data()) != 0) return 0;
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) * page;
}

TEST(Blf, AShortRecordingMapsNoMoreOfTheRendererAreaThanItFills) {
    // The records of a short recording, placed while a pool thread maps the
    // area ahead of them: what is in memory is what they fill and the window
    // ahead of them (at most a large page), not the whole area.
    plat::WorkerPool pool(2);  // one thread of its own: its jobs run in order
    malloc_trim(0);  // what the tests before freed leaves memory: the area starts out of it
    framexport::CGeneralBuffer buffer(192);
    buffer.SetRenderPool(&pool);
    std::uint8_t element[192] = {1};
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(buffer.AddRecord(element, sizeof element));
    pool.Submit([] {}).wait();  // the mapping asked for before it is done
    ASSERT_GT(buffer.Capacity(), std::size_t{2} << 20);  // larger than the bound below
    const std::size_t resident = ResidentBytes(buffer.Render(), buffer.Capacity());
    EXPECT_GE(resident, 1000u * 192);
    EXPECT_LE(resident, std::size_t{2} << 20);
}

TEST(Blf, LinChecksumAndFdLengthCodes) {
    struct Lin {
        std::uint8_t pid;
        std::vector<std::uint8_t> data;
        std::uint8_t checksum;
    };
    const std::vector<Lin> lin = {{0x3C, {0xFF, 0x01}, 0xFE},   // diagnostic: from 0, end-around carry
                                  {0x7D, {0x00}, 0xFF},         // diagnostic response
                                  {0x80, {0x01, 0x02}, 0x7C},   // the identifier counts
                                  {0xC1, {0xFF, 0xFF}, 0x3E},   // two carries
                                  {0x10, {}, 0xEF}};
    for (const Lin& c : lin)
        EXPECT_EQ(framexport::CExportForBLF::LinChecksum(c.pid, c.data.data(), static_cast<std::uint8_t>(c.data.size())),
                  c.checksum)
            << int(c.pid);
    const std::vector<std::pair<int, int>> dlc = {{0, 0},   {8, 8},   {12, 9},  {16, 10}, {20, 11},
                                                  {24, 12}, {32, 13}, {48, 14}, {64, 15}, {10, 0}};
    for (auto [length, code] : dlc)
        EXPECT_EQ(framexport::CanFdDlcCode(static_cast<std::uint8_t>(length)), code) << length;
}

// ---- MAT -----------------------------------------------------------------------

const char* kMatDbc = R"(VERSION ""

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash

BO_ 512 Body: 8 Ecu
 SG_ Speed : 0|8@1+ (2,0) [0|0] "" Dash
 SG_ Gear : 8|4@1+ (1,0) [0|0] "" Dash
)";

struct MatFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec"), dst = dir.file("out");
    SIGCODEC_Handle handle = LoadedCodec(dir, kMatDbc);

    MatFolder() {
        fs::create_directories(src);
        WriteV3(src + "/m.CRF", {V3(0, 0x100, 0, 0, {0x34, 0x12, 0xFF, 0, 0, 0, 0, 0}),
                                 V3(1000, 0x200, 0, 0, {21}), V3(2000, 0x300, 0, 0, {1}),
                                 V3(1500000, 0x100, 0, 0, {0x00, 0x08, 0x00, 0, 0, 0, 0, 0})});
    }
    ~MatFolder() { SIGCODEC_Release(handle); }
    FrameXportParams Params(bool duplicate) const {
        FrameXportParams p = fxtest::Params(src, dst, kExportMat);
        p.dbcHandle = handle;
        p.duplicateSignals = duplicate ? 1 : 0;
        p.selectedSignals = {{"Engine", {"Speed", "Delta"}}, {"Body", {"Speed"}}};
        return p;
    }
};

const char* kLoadMat = R"(
import sys, scipy.io
m = scipy.io.loadmat(sys.argv[1])
for k in sorted(k for k in m if not k.startswith('__')):
    print(k, m[k].shape, [[float(x) for x in row] for row in m[k]])
)";

TEST(Mat, DecodedSignalsLoadInScipy) {
    MatFolder f;
    ASSERT_EQ(Convert(f.Params(true)), kXportOk);
    EXPECT_EQ(ListFiles(f.dst), std::vector<std::string>{"CAN0_CHANNEL/CH0_m.mat"});
    EXPECT_EQ(RunPython(kLoadMat, {f.dst + "/CAN0_CHANNEL/CH0_m.mat"}),
              "Body_Speed (1, 2) [[0.001, 42.0]]\n"
              "Engine_Delta (2, 2) [[0.0, -3.75], [1.5, 0.0]]\n"
              "Engine_Speed (2, 2) [[0.0, 272.0], [1.5, 1014.0]]\n");
    // The trace names every variable with its samples, a line each.
    const std::string log = testkit::ReadFile(framexport::TraceLogPath());
    for (const char* line : {"Body_Speed dataCount:1\n", "Engine_Delta dataCount:2\n", "Engine_Speed dataCount:2\n"}) {
        const std::size_t at = log.rfind(std::string("Mat var:") + line);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_NE(log.substr(log.rfind('\n', at) + 1, at).find("] framexport: DBG: CMatBuffer::GetData<"),
                  std::string::npos);
    }
    // Without the duplicate flag the signal name alone names the variable.
    MatFolder g;
    ASSERT_EQ(Convert(g.Params(false)), kXportOk);
    EXPECT_EQ(RunPython(kLoadMat, {g.dst + "/CAN0_CHANNEL/CH0_m.mat"}),
              "Delta (2, 2) [[0.0, -3.75], [1.5, 0.0]]\n"
              "Speed (3, 2) [[0.0, 272.0], [0.001, 42.0], [1.5, 1014.0]]\n");
}

// The columns of a gridded file, one line per variable.
const char* kLoadGrid = R"(
import sys, h5py
with h5py.File(sys.argv[1], 'r') as h:
    for k in sorted(h.keys()):
        print(k, h[k].shape, ' '.join('%.17g' % x for x in h[k][()].flatten()))
)";

TEST(Mat, GriddedColumnsTakeTheSamplesWhateverTheTimeStampChoice) {
    // The grid is cut on the records' absolute times: relative time stamps
    // resample onto it the same way instead of missing every cell.
    for (std::uint8_t relative : {0, 1}) {
        MatFolder f;
        FrameXportParams p = f.Params(false);
        p.matStep = 1;
        p.relativeTime = relative;
        ASSERT_EQ(Convert(p), kXportOk);
        EXPECT_EQ(RunPython(kLoadGrid, {f.dst + "/CAN0_CHANNEL/CH0_m.mat"}),
                  "Delta (1, 2) -3.75 0\n"
                  "Speed (1, 2) 42 1014\n"
                  "Time (1, 2) 1672628645 1672628646\n")
            << "relative " << int{relative};
    }
}

TEST(Mat, GridSpansTimesThatGoBack) {
    // The Body frame comes after the 1.5 s one with a time 1.499 s earlier (a
    // clock set back): it is kept, and the grid spans the earliest and the
    // latest time, not the first and the last frame's, so every sample has a cell.
    MatFolder f;
    WriteV3(f.src + "/m.CRF", {V3(0, 0x100, 0, 0, {0x34, 0x12, 0xFF, 0, 0, 0, 0, 0}),
                               V3(1500000, 0x100, 0, 0, {0x00, 0x08, 0x00, 0, 0, 0, 0, 0}),
                               V3(1000, 0x200, 0, 0, {21})});
    FrameXportParams p = f.Params(false);
    p.matStep = 1;
    ASSERT_EQ(Convert(p), kXportOk);
    EXPECT_EQ(RunPython(kLoadGrid, {f.dst + "/CAN0_CHANNEL/CH0_m.mat"}),
              "Delta (1, 2) -3.75 0\n"
              "Speed (1, 2) 42 1014\n"
              "Time (1, 2) 1672628645 1672628646\n");
}

TEST(Mat, GridCellsBeforeAWritesFirstSampleShowTheValueBeforeIt) {
    // Written in two batches (a file of two frames per output, the gridded
    // file growing): the second's first cell holds no Engine sample and
    // shows the value Engine had, not the one it takes a second later; Body,
    // first sampled in the second batch, has a row for every time.
    MatFolder f;
    WriteV3(f.src + "/m.CRF", {V3(0, 0x100, 0, 0, {0x34, 0x12, 0, 0, 0, 0, 0, 0}),
                               V3(500000, 0x100, 0, 0, {0x00, 0x08, 0, 0, 0, 0, 0, 0}),
                               V3(1200000, 0x200, 0, 0, {21, 0, 0, 0, 0, 0, 0, 0}),
                               V3(2700000, 0x100, 0, 0, {0x34, 0x12, 0, 0, 0, 0, 0, 0})});
    FrameXportParams p = f.Params(true);
    p.matStep = 1;
    p.splitMode = 0;
    p.splitValue = 2;
    ASSERT_EQ(Convert(p), kXportOk);
    EXPECT_EQ(RunPython(kLoadGrid, {f.dst + "/CAN0_CHANNEL/CH0_outdst0.mat"}),
              "Body_Speed (1, 3) 42 42 42\n"
              "Engine_Delta (1, 3) 0 0 0.25\n"
              "Engine_Speed (1, 3) 1014 1014 272\n"
              "Time (1, 3) 1672628645 1672628646 1672628647\n");
}

TEST(Mat, GriddedFileLoadsInH5py) {
    MatFolder f;
    FrameXportParams p = f.Params(false);
    p.matStep = 1;
    ASSERT_EQ(Convert(p), kXportOk);
    const char* script = R"(
import sys, h5py
with h5py.File(sys.argv[1], 'r') as h:
    print(sorted(h.keys()), [h[k].shape[-1] for k in sorted(h.keys())])
)";
    EXPECT_EQ(RunPython(script, {f.dst + "/CAN0_CHANNEL/CH0_m.mat"}), "['Delta', 'Speed', 'Time'] [2, 2, 2]\n");
}

TEST(Mat, SamplesBeyondTheMemoryBudgetGiveTheSameFile) {
    // Samples spilled to disk and streamed back at close make the bytes the
    // all-in-memory write makes; short names (Gear) and long ones alike.
    MatFolder f;
    std::vector<rg::V3Frame> frames;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        frames.push_back(V3(i * 1000ull, i % 3 ? 0x100 : 0x200, 0, 0, {b, static_cast<std::uint8_t>(i >> 4), 7, 0, 0, 0, 0, 0}));
    }
    WriteV3(f.src + "/m.CRF", frames);
    const std::string out = "/CAN0_CHANNEL/CH0_m.mat";
    for (bool duplicate : {false, true}) {
        FrameXportParams p = f.Params(duplicate);
        p.selectedSignals["Body"].insert("Gear");
        const std::string inMemory = f.dir.file(duplicate ? "memory-dup" : "memory");
        p.dstDir = plat::Utf8ToWide(inMemory);
        ASSERT_EQ(Convert(p), kXportOk);
        const std::string memory = testkit::ReadFile(inMemory + out);
        for (std::size_t budget : {std::size_t{64}, std::size_t{20000}}) {
            framexport::SetMatMemoryBudget(budget);
            const std::string dst = f.dir.file("spilled" + std::to_string(budget) + (duplicate ? "-dup" : ""));
            p.dstDir = plat::Utf8ToWide(dst);
            const int result = Convert(p);
            framexport::SetMatMemoryBudget(framexport::CMatBuffer::kDefaultMemoryBudget);
            ASSERT_EQ(result, kXportOk);
            const std::string spilled = testkit::ReadFile(dst + out);
            ASSERT_GT(memory.size(), 3000u * 16);
            // The header's text carries the time of creation.
            EXPECT_EQ(spilled.size(), memory.size()) << budget;
            EXPECT_TRUE(spilled.substr(116) == memory.substr(116)) << budget << " duplicate " << duplicate;
        }
    }
}

TEST(Mat, GriddedSamplesBeyondTheMemoryBudgetGiveTheSameColumns) {
    // A minute of frames on a one-second grid, in one write and in writes of
    // 700 frames each (the columns grow): samples spilled to disk resample
    // into the same columns as samples kept in memory.
    MatFolder f;
    std::vector<rg::V3Frame> frames;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        const auto b = static_cast<std::uint8_t>(i * 7);
        const auto c = static_cast<std::uint8_t>(i >> 3);
        frames.push_back(V3(i * 20000ull, i % 3 ? 0x100 : 0x200, 0, 0, {b, c, 7, 0, 0, 0, 0, 0}));
    }
    WriteV3(f.src + "/m.CRF", frames);
    // The one file a run makes (its name follows the split mode), as columns.
    auto columnsIn = [&](const std::string& dir) {
        const std::vector<std::string> files = ListFiles(dir);
        EXPECT_EQ(files.size(), 1u);
        return files.size() == 1 ? RunPython(kLoadGrid, {dir + "/" + files[0]}) : std::string();
    };
    for (std::uint32_t split : {0u, 700u}) {
        FrameXportParams p = f.Params(true);
        p.selectedSignals["Body"].insert("Gear");
        p.matStep = 1;
        p.relativeTime = 0;
        if (split != 0) {
            p.splitMode = 0;
            p.splitValue = split;
        }
        const std::string inMemory = f.dir.file("grid-memory" + std::to_string(split));
        p.dstDir = plat::Utf8ToWide(inMemory);
        ASSERT_EQ(Convert(p), kXportOk);
        const std::string memory = columnsIn(inMemory);
        if (split == 0) {
            ASSERT_NE(memory.find("Time (1, 60) 1672628645 1672628646 "), std::string::npos) << memory;
        }
        ASSERT_NE(memory.find("Engine_Speed (1, "), std::string::npos) << memory;
        for (std::size_t budget : {std::size_t{64}, std::size_t{20000}}) {
            framexport::SetMatMemoryBudget(budget);
            const std::string dst = f.dir.file("grid-spilled" + std::to_string(split) + "-" + std::to_string(budget));
            p.dstDir = plat::Utf8ToWide(dst);
            const int result = Convert(p);
            framexport::SetMatMemoryBudget(framexport::CMatBuffer::kDefaultMemoryBudget);
            ASSERT_EQ(result, kXportOk);
            EXPECT_EQ(columnsIn(dst), memory) << "split " << split << " budget " << budget;
        }
    }
}

TEST(Mat, SpilledSeriesKeepAFewRunsHoweverOftenTheySpill) {
    // A budget of a few samples spills thousands of times; the series' extents
    // double, so its list of runs stays short and holds every sample.
    MatFolder f;
    framexport::CMatBuffer buffer(f.handle, false, {{"Engine", {"Speed"}}}, 64);
    std::uint8_t r[framexport::matrec::kRecordSize] = {};
    recstore::PutLe32(r, 0x100);
    r[framexport::matrec::kLength] = 8;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        recstore::PutLe64(r + framexport::matrec::kAbsolute, i * 1000ull);
        r[framexport::matrec::kData] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(buffer.AddRecord(r, sizeof r));
    }
    const MatSeries& speed = buffer.Variables().variables.at("Speed");
    std::uint64_t samples = speed.times.size();
    for (const MatSpillRun& run : speed.spilled) samples += run.count;
    EXPECT_EQ(samples, 20000u);
    EXPECT_LE(speed.spilled.size(), 8u);
}

// Multiplexed messages (one whose selected signals are all multiplexed),
// a signal name in two messages with other scaling, long CAN FD messages, a
// J1939 transport group and frames that do not decode or are not selected.
const char* kMixedMatDbc = R"(VERSION ""

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash
 SG_ Temp : 24|8@1+ (1,-40) [0|0] "" Dash

BO_ 512 Mode: 8 Ecu
 SG_ Sel M : 0|8@1+ (1,0) [0|0] "" Dash
 SG_ A m1 : 8|16@1+ (1,0) [0|0] "" Dash
 SG_ B m2 : 15|16@0- (0.1,0) [0|0] "" Dash
 SG_ Speed : 24|8@1+ (2,0) [0|0] "" Dash

BO_ 768 Rare: 8 Ecu
 SG_ Sel M : 0|4@1+ (1,0) [0|0] "" Dash
 SG_ X m3 : 8|8@1+ (1,0) [0|0] "" Dash
 SG_ Y m4 : 16|8@1+ (1,0) [0|0] "" Dash

BO_ 1024 Other: 8 Ecu
 SG_ U : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 2566844672 Long: 20 Ecu
 SG_ F1 : 0|16@1+ (1,0) [0|0] "" Dash
 SG_ F2 : 140|16@1- (0.5,3) [0|0] "" Dash

BO_ 2565668608 Transport: 8 Ecu
 SG_ Ctl : 0|8@1+ (1,0) [0|0] "" Dash
)";

TEST(Mat, SamplesDecodedOnWorkersAreTheCodecsInOrder) {
    // The reference: every frame through the codec in order, each signal's
    // values worked out with the definition of its first sample.
    for (SIGCODEC_Protocol protocol : {SIGCODEC_Protocol{0}, SIGCODEC_Protocol{1}}) {
        testkit::TempDir dir;
        const SIGCODEC_Handle handle = LoadedCodec(dir, kMixedMatDbc), reference = LoadedCodec(dir, kMixedMatDbc);
        SIGCODEC_SetProtocol(handle, protocol);
        SIGCODEC_SetProtocol(reference, protocol);
        const std::map<std::string, std::set<std::string>> selected = {
            {"Engine", {"Speed", "Delta"}}, {"Mode", {"A", "B", "Speed", "Sel"}}, {"Rare", {"Y"}},
            {"Long", {"F1", "F2"}},         {"Transport", {"Ctl"}}};
        plat::WorkerPool pool(4);
        framexport::CMatBuffer buffer(handle, false, selected, 64u << 20);
        buffer.SetRenderPool(&pool);
        buffer.SetRelativeTime(true);

        std::map<std::string, std::vector<std::pair<double, double>>> expected;
        std::map<std::pair<std::string, std::string>, SIGCODEC_Signal> firstDefinition;
        auto message = std::make_unique<SIGCODEC_Message>();
        const std::vector<std::uint32_t> ids = {0x100,       0x200,       0x300,       0x400,       0x7FF,
                                                0x98FEF100u, 0x98FEF1AAu, 0x98ECFF00u, 0x98EBFF00u, 0x98FEF100u};
        std::uint32_t lcg = 12345;
        auto next = [&lcg] { return (lcg = lcg * 1103515245u + 12345u) >> 8; };
        for (std::uint32_t i = 0; i < 30000; ++i) {
            std::uint8_t r[framexport::matrec::kRecordSize] = {};
            const std::uint32_t pick = next() % ids.size();
            const std::uint32_t id = ids[pick];
            const bool fd = id == 0x98FEF100u || (id == 0x100 && next() % 4 == 0);
            std::uint8_t length = 8;
            if (fd && id != 0x100) length = pick == ids.size() - 1 ? 12 : 20;  // 12 bytes are too few for Long
            recstore::PutLe32(r, id);
            r[framexport::matrec::kLength] = length;
            r[framexport::matrec::kFd] = fd ? 1 : 0;
            for (std::uint32_t b = 0; b < (fd ? 64u : 8u); ++b) r[framexport::matrec::kData + b] = static_cast<std::uint8_t>(next());
            recstore::PutLe64(r + framexport::matrec::kRelative, i * 10ull);
            recstore::PutLe64(r + framexport::matrec::kAbsolute, 5000000000ull + i * 10ull);

            SIGCODEC_CanFdFrame frame{};
            frame.id = id;
            frame.length = length;
            std::memcpy(frame.data, r + framexport::matrec::kData, 64);
            SIGCODEC_CanFrame classic{};
            classic.id = id;
            classic.length = length;
            std::memcpy(classic.data, frame.data, 8);
            bool stored = false;
            if (SIGCODEC_Analyse(reference, fd ? static_cast<const void*>(&frame) : &classic,
                                 fd ? SIGCODEC_KIND_CANFD : SIGCODEC_KIND_CAN, message.get()) == 1) {
                const std::string name = message->name;
                for (std::uint32_t k = 0; k < message->signalCount && selected.count(name); ++k) {
                    const SIGCODEC_Signal& s = message->signalList[k];
                    if (!selected.at(name).count(s.name)) continue;
                    const SIGCODEC_Signal& d = firstDefinition.emplace(std::make_pair(name, std::string(s.name)), s).first->second;
                    std::uint64_t raw = s.rawValue;
                    expected[s.name].emplace_back(i * 10 * 0.000001, SIGCODEC_CalcActualValue(&d, &raw));
                    stored = true;
                }
            }
            ASSERT_EQ(buffer.AddRecord(r, sizeof r), stored) << "frame " << i << " protocol " << int{protocol};
        }
        const MatVariableSet& set = buffer.Variables();
        ASSERT_EQ(set.variables.size(), expected.size());
        for (const auto& [name, samples] : expected) {
            const MatSeries& series = set.variables.at(name);
            ASSERT_EQ(series.values.size(), samples.size()) << name;
            for (std::size_t k = 0; k < samples.size(); ++k) {
                ASSERT_EQ(series.times[k], samples[k].first) << name << " " << k;
                ASSERT_EQ(series.values[k], samples[k].second) << name << " " << k;
            }
        }
        // The codec's database holds the raw values of the last frame decoded, as the reference's does.
        auto ours = std::make_unique<SIGCODEC_Message>(), theirs = std::make_unique<SIGCODEC_Message>();
        for (std::uint32_t id : {0x100u, 0x200u, 0x300u, 0x400u, 0x18FEF100u, 0x18ECFF00u}) {
            ASSERT_EQ(SIGCODEC_GetMessageById(handle, id, ours.get()), 1);
            ASSERT_EQ(SIGCODEC_GetMessageById(reference, id, theirs.get()), 1);
            ASSERT_EQ(ours->signalCount, theirs->signalCount);
            for (std::uint32_t k = 0; k < ours->signalCount; ++k)
                EXPECT_EQ(ours->signalList[k].rawValue, theirs->signalList[k].rawValue) << id << " " << k;
        }
        SIGCODEC_Release(reference);
        SIGCODEC_Release(handle);
    }
}

TEST(Mat, NoCodecHandleIsReportedAndWritesNothing) {
    MatFolder f;
    FrameXportParams p = f.Params(false);
    p.dbcHandle = 0;
    fxtest::Listener listener;
    EXPECT_EQ(Convert(p, &listener), kXportDbcMissing);
    EXPECT_TRUE(ListFiles(f.dst).empty());
    EXPECT_NE(std::find(listener.messages.begin(), listener.messages.end(), framexport::XportSettings::Instance().GetString(framexport::kMsgNoDbcHandle)),
              listener.messages.end());
}

// A bus whose status message 0x106 carries a counter in its first byte, 200
// frames 10 ms apart, and among them records that are no frame of a message
// though their identifier field holds 0x106: an error frame (its first byte
// 0xE1, 225), a trigger point and a trigger record (identifier bit 31, the
// trigger given by text). The signal exports take the 200 frames and no
// more, in both versions, and name the three they refuse.
TEST(SignalExports, RecordsThatAreNoFrameOfAMessageGiveNoSample) {
    const char* kStatusDbc = R"(VERSION ""

BO_ 262 Status: 8 Ecu
 SG_ S6 : 0|8@1+ (1,0) [0|255] "" Dash
)";
    struct Item {
        std::uint64_t at;  // microseconds after the recording began
        std::uint32_t id;
        std::uint16_t v3Flags;
        std::uint8_t v2Flags;
        std::vector<std::uint8_t> data;
    };
    std::vector<Item> items;
    rg::BusSpec spec;
    spec.counters = true;
    spec.periodsMs = {10, 20, 100};
    for (const rg::BusFrame& f : rg::RecordBus(spec, 600))
        if (f.id != 0x106 && f.at < 2000000) items.push_back({f.at + 300, f.id, 0, 0, {f.data.begin(), f.data.end()}});
    std::vector<std::uint8_t> counters;
    for (std::uint32_t i = 0; i < 200; ++i) {
        counters.push_back(static_cast<std::uint8_t>(i * 3));
        items.push_back({i * 10000ull + 700, 0x106, 0, 0, {counters.back(), 0x55, 0, 0, 0, 0, 0, 0}});
    }
    items.push_back({505000, 0x106, 0x80, 0x80, {0xE1, 0x04, 0, 0, 0, 0, 0, 0}});
    items.push_back({1005000, 0x106, 0x8000, 0x10, {0xF0, 0, 0, 0, 0, 0, 0, 0}});
    items.push_back({1505000, 0x80000106, 0, 0, {0xF1, 0, 0, 0, 0, 0, 0, 0}});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at < b.at; });

    for (const int type : {kExportMat, kExportCsvDbc}) {
        for (const bool v3 : {true, false}) {
            SCOPED_TRACE(std::string(type == kExportMat ? "MAT" : "DBC-CSV") + (v3 ? ", version 3" : ", version 2"));
            SourceFolder f;
            const std::string path = f.src + "/bus.CRF";
            testkit::WriteFile(f.src + "/dev.ini",
                               "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=10\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=262\r\n");
            if (v3) {
                std::vector<rg::V3Frame> frames;
                for (const Item& i : items) frames.push_back(V3(i.at, i.id, i.v3Flags, 0, i.data));
                WriteV3(path, frames, true);
            } else {
                std::vector<rg::V2Frame> frames;
                for (const Item& i : items) frames.push_back(V2(static_cast<std::uint32_t>(i.at / 100), i.id, i.v2Flags, 0, i.data));
                WriteV2(path, frames);
            }
            SIGCODEC_Handle codec = LoadedCodec(f.dir, kStatusDbc);
            const std::string dst = f.dir.file("out");
            FrameXportParams p = Params(f.src, dst, type);
            p.relativeTime = 0;
            p.triggerMode = 1;
            p.dbcHandle = codec;
            p.dbcPath = plat::Utf8ToWide(f.dir.file("net.dbc"));
            p.selectedSignals = {{"Status", {"S6"}}};
            framexport::CFrameXportMgr manager;
            ASSERT_TRUE(manager.Init(&p));
            EXPECT_EQ(manager.Start(), kXportFormatLimits);
            std::vector<std::wstring> issues;
            manager.GetIssues(&issues);
            EXPECT_EQ(Joined(issues), path + ": 2 帧未转换: 触发记录, 此格式不保存\n" + path +
                                          ": 1 帧未转换: 错误帧, 此格式无法保存\n");
            SIGCODEC_Release(codec);
            // Every sample is a status frame's, at its own time, read from outside.
            std::string expected;
            for (std::uint32_t i = 0; i < 200; ++i) {
                const std::uint64_t micros = kT0 + i * 10000ull + 700;
                if (type == kExportMat) {
                    // UTC in either version: a version-2 sample is not put
                    // eight hours (the logger's zone) after a version-3 one
                    // of the same moment.
                    expected += plat::Format("%llu.%06llu %u\n", static_cast<unsigned long long>(micros / 1000000),
                                             static_cast<unsigned long long>(micros % 1000000), counters[i]);
                } else {
                    expected += "2023-01-02,03:04:" +
                                plat::Format("%02llu.%03llu,%u,\n", static_cast<unsigned long long>(micros / 1000000 % 60),
                                             static_cast<unsigned long long>(micros / 1000 % 1000), counters[i]);
                }
            }
            if (type == kExportMat) {
                const char* script = R"(
import sys, scipy.io
for t, v in scipy.io.loadmat(sys.argv[1])['S6']:
    print('%.6f %d' % (t, v))
)";
                EXPECT_EQ(RunPython(script, {dst + "/CAN0_CHANNEL/CH0_bus.mat"}), expected);
            } else {
                // The rows end with a line feed alone, after the header's line.
                const std::string text = testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_bus.csv");
                const std::size_t rows = text.find("\r\n");
                ASSERT_NE(rows, std::string::npos);
                EXPECT_EQ(text.substr(rows + 2), expected);
            }
        }
    }
}

// ---- PROVIX, RECVIX, SCOPIX ------------------------------------------------------

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += plat::Format("%02x", c);
    return out;
}

TEST(Provix, TitleAndRecords) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    WriteV3(src + "/p.CRF", {V3(1234000, 0x123, 0x20, 0, {0xAA, 0xBB}), V3(1500000, 0x1ABCDEF, 0x10 | 0x40, 0, Bytes(8)),
                             V3(1600000, 0x7FF, 0x10, 0, Bytes(12)), V3(1700000, 0x20000001, 0, 0, {})});
    // The 12-byte CAN FD frame is left out, and said to be.
    ASSERT_EQ(Convert(Params(src, dst, kExportProvix)), kXportFormatLimits);
    const std::string file = testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_p.can");
    ASSERT_EQ(file.size(), 20u + 2 * 24u);
    EXPECT_EQ(file.substr(0, 20), std::string("Mortane CAN Data\0\0\0\0", 20));
    // 1.234 s: time 12,340; milliseconds 1234 most significant first, the first byte with bit 7.
    EXPECT_EQ(Hex(file.substr(20, 24)), "23010000" "34300000" "80" "ff" "01" "00" "02" "aabb000000000000" "0004d2");
    EXPECT_EQ(Hex(file.substr(44, 24)), "efcdab01" "983a0000" "80" "ff" "00" "01" "08" "0001020304050607" "0005dc");
    EXPECT_EQ(Lines(testkit::ReadFile(dst + "/DIN0_CHANNEL/CH0_p.txt")),
              (std::vector<std::string>{"Time(ms)\tDI", "1700.0\t1"}));
}


TEST(Recvix, FrameRecordsBesideTheProjectTemplate) {
    ProgramFolder program;
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    WriteV3(src + "/r.CRF", {V3(1500, 0x123, 0x20, 2, {0x11}), V3(2500, 0x1ABCDEF, 0x40, 2, Bytes(8)),
                             V3(3000, 0, 0x80, 2, {0xE1, 0x02}), V3(3500, 0x7FF, 0x10, 2, Bytes(12))});
    // The 12-byte CAN FD frame is left out, and said to be.
    ASSERT_EQ(Convert(Params(src, dst, kExportRecvix)), kXportFormatLimits);
    EXPECT_EQ(ListFiles(dst), (std::vector<std::string>{"CH2_r/can2.frame", "can.rec"}));
    EXPECT_EQ(testkit::ReadFile(dst + "/can.rec"), testkit::ReadFile(program.dir.file("DataTemplte/can.rec")));
    const std::string file = testkit::ReadFile(dst + "/CH2_r/can2.frame");
    ASSERT_EQ(file.size(), 3 * 40u);
    const std::string zeros(28, '0');  // bytes 12..25
    EXPECT_EQ(Hex(file.substr(0, 40)), "f049020000000000" "02000000" + zeros + "4100" "23010000" "1100000000000000");
    EXPECT_EQ(Hex(file.substr(40, 40)), "90d0030000000000" "02000000" + zeros + "8800" "efcdab01" "0001020304050607");
    EXPECT_EQ(Hex(file.substr(80, 40)), "e093040000000000" "02000000" + zeros + "0259" "00000000" "e102000000000000");
}

TEST(ProjectFiles, ErrorCodesOfErrorFrames) {
    // Bytes that name no error give the code of an unknown one: code 0 is a
    // frame without error, which an error frame never is.
    const std::vector<std::tuple<std::uint8_t, std::uint8_t, int>> cases = {
        {0, 5, 255},     {0xE1, 0, 255},    {0xE1, 1, 132}, {0xE1, 2, 89},  {0xE1, 4, 136}, {0xE1, 8, 91},
        {0xE1, 16, 138}, {0xE1, 64, 220}, {0xE1, 128, 220}, {0xE1, 32, 255}, {0xE2, 1, 255}};
    for (auto [first, second, code] : cases) {
        const std::uint8_t data[2] = {first, second};
        EXPECT_EQ(framexport::ProjectErrorCode(data, 2), code) << int(first) << " " << int(second);
    }
}

TEST(Recvix, AMissingTemplateFailsTheConversion) {
    ProgramFolder program(false);
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    WriteV3(src + "/r.CRF", {V3(0, 0x123, 0, 0, {1})});
    for (const auto& [type, name] : {std::pair{kExportRecvix, "can.rec"}, std::pair{kExportScopix, "temple.can"}}) {
        SCOPED_TRACE(name);
        framexport::CFrameXportMgr manager;
        Listener listener;
        manager.SetListener(&listener);
        FrameXportParams p = Params(src, dst, type);
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportWriteFailed);
        EXPECT_TRUE(ListFiles(dst).empty());
        // The template is named, where it was looked for.
        const std::wstring missing = framexport::XportSettings::Instance().GetString(framexport::kMsgTemplateMissing);
        const std::wstring line =
            plat::WFormat(missing.c_str(), plat::Utf8ToWide(program.dir.file("DataTemplte/") + name).c_str());
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        ASSERT_FALSE(issues.empty());
        EXPECT_EQ(issues.front(), line);
        EXPECT_EQ(KeptWhole(issues), 0);
        EXPECT_NE(std::find(listener.messages.begin(), listener.messages.end(), line), listener.messages.end());
    }
}

TEST(Scopix, RecordsNumberedAndTimedAndTheProjectStamped) {
    ProgramFolder program;
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // 1.5 ms = 150,000 units of 10 ns; 50,000 s takes more than 32 bits.
    WriteV3(src + "/s.CRF", {V3(1500, 0x123, 0, 0, {0x11, 0x22}), V3(50000000000ull, 0x1ABCDEF, 0x40, 0, {0x33})});
    ASSERT_EQ(Convert(Params(src, dst, kExportScopix)), kXportOk);
    EXPECT_EQ(ListFiles(dst), (std::vector<std::string>{"CAN0_CHANNEL/CH0_s.can", "CAN0_CHANNEL/CH0_s.frame"}));
    const std::string file = testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_s.frame");
    ASSERT_EQ(file.size(), 2 * 48u);
    // Standard: u16 identifier at 20, data from 22; extended: u32 at 20, data from 24.
    EXPECT_EQ(Hex(file.substr(0, 32)), "01000000" "02000000" "f0490200" "000000000000" "00" "02" "2301" "1122000000000000" "0000");
    // 5,000,000,000,000 = 0x48C27395000: high part 0x048C2739 at 4, low 32 bits 0x27395000 at 8.
    EXPECT_EQ(Hex(file.substr(48, 32)), "02000000" "39278c04" "00503927" "000000000000" "00" "81" "efcdab01" "3300000000000000");
    const char* script = R"(
import sys, xml.etree.ElementTree as ET
print(ET.parse(sys.argv[1]).getroot().find('Views/View/Frame/ListView').get('StartSystemTime'))
)";
    EXPECT_EQ(RunPython(script, {dst + "/CAN0_CHANNEL/CH0_s.can"}), "2023/01/02 03:04:05.0\n");
}

TEST(Scopix, Version2TriggerPointsAreNotExtended) {
    ProgramFolder program;
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    WriteV2(src + "/t.CRF", {V2(10, 0x123, 0x10, 0, {0x44}), V2(20, 0x1ABCDEF, 0x40, 0, {0x55})});
    ASSERT_EQ(Convert(Params(src, dst, kExportScopix)), kXportOk);
    const std::string file = testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_t.frame");
    ASSERT_EQ(file.size(), 2 * 48u);
    EXPECT_EQ(Hex(file.substr(18, 12)), "0001" "2301" "4400000000000000");
    EXPECT_EQ(Hex(file.substr(48 + 18, 14)), "0081" "efcdab01" "5500000000000000");
}

}  // namespace

}  // namespace fxtest
