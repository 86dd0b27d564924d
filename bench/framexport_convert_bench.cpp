// Converting a large generated version-3 record file to ASC, CSV, BLF and the
// CSV of DBC-decoded signals through the export engine, in frames per second;
// python-can's ASCWriter and BLFWriter writing the same frames give the
// ratios, and dd writing as many bytes as the ASC output gives the limit of
// the disk. FRAMEXPORT_BENCH_FRAMES sets the frame count
// (1,000,000). The record file is written by the Python side script below, so
// that both sides see the same frames.
#include "recfiles/framexport/FrameXport.h"
#include "testkit/TestUtil.h"

#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// mode "write": the version-3 file (zlib blocks of 800 records);
// mode "asc": the same frames through python-can's ASCWriter, timed.
const char kFrames[] = R"(
import struct, sys, time, zlib
mode, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
T0 = 1700000000000000
def frames():
    for i in range(count):
        k = i % 4
        data = bytes((i + j) & 0xFF for j in range((8, 8, 12, 64)[k]))
        ext = k == 1
        fd = k >= 2
        yield T0 + i * 100, (0x18FF0000 + i % 256) if ext else (0x100 + i % 0x700), ext, fd, i % 2, data
if mode == 'write':
    with open(path, 'wb') as f:
        f.write(struct.pack('<HH36sIIIIII', 0x0201, 3, bytes(36), T0 // 1000000, (T0 + count * 100) // 1000000,
                            T0 // 1000000 + 28800, 0, 0, 0))
        block = []
        def flush():
            raw = b''.join(block)
            z = zlib.compress(raw)
            f.write(struct.pack('<III', 1, len(raw), len(z)) + z)
            block.clear()
        for t, ident, ext, fd, ch, data in frames():
            flags = (0x40 if ext else 0) | (0x110 if fd else 0)
            block.append(struct.pack('<QIHBB', t, ident, flags, ch, len(data)) + data.ljust(64, b'\0'))
            if len(block) == 800:
                flush()
        if block:
            flush()
elif mode == 'dbc':
    ids = range(0x100, 0x800, 2)
    with open(path, 'w') as f:
        f.write('VERSION ""\n\nBU_: Ecu\n\n')
        for ident in ids:
            f.write('BO_ %d M%x: 8 Ecu\n' % (ident, ident))
            for k in range(4):
                f.write(' SG_ S%x_%d : %d|16@1%s (0.5,%d) [0|0] "u" Ecu\n' % (ident, k, 16 * k, '-' if k % 2 else '+', k))
            f.write('\n')
    with open(sys.argv[4], 'w') as f:
        f.write('[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=%d\r\n' % len(ids))
        for n, ident in enumerate(ids):
            f.write('[TRG%d]\r\nChnl=0\r\nIdS=%d\r\nOp=0\r\n' % (n, ident))
else:
    import can
    msgs = [can.Message(timestamp=t / 1e6, arbitration_id=ident, is_extended_id=ext, is_fd=fd,
                        bitrate_switch=fd, channel=ch, data=data) for t, ident, ext, fd, ch, data in frames()]
    began = time.perf_counter()
    with (can.ASCWriter(path) if mode == 'asc' else can.BLFWriter(path)) as writer:
        for m in msgs:
            writer.on_message_received(m)
    print(time.perf_counter() - began)
)";

std::uint64_t FolderBytes(const std::string& dir) {
    std::uint64_t n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

struct Source {
    testkit::TempDir dir;
    std::string src = dir.file("src");
    std::uint64_t frames = 1000000;
    bool ok = false;

    Source() {
        if (const char* env = std::getenv("FRAMEXPORT_BENCH_FRAMES")) frames = std::strtoull(env, nullptr, 10);
        std::filesystem::create_directories(src);
        ok = testkit::RunCommand(testkit::SystemPython() + " -c " + testkit::ShellQuote(kFrames) + " write " +
                                 testkit::ShellQuote(src + "/big.CRF") + " " + std::to_string(frames))
                     .exitCode == 0 &&
             testkit::RunCommand(testkit::SystemPython() + " -c " + testkit::ShellQuote(kFrames) + " dbc " +
                                 testkit::ShellQuote(dir.file("net.dbc")) + " 0 " +
                                 testkit::ShellQuote(src + "/dev.ini"))
                     .exitCode == 0;
    }
};

Source& Big() {
    static Source source;
    return source;
}

// One conversion; returns the bytes written, 0 on failure.
std::uint64_t Convert(int type, const std::string& out) {
    std::filesystem::remove_all(out);
    IFrameXport* manager = GetTransInstance();
    FrameXportParams p;
    p.type = type;
    p.srcDir = plat::Utf8ToWide(Big().src);
    p.dstDir = plat::Utf8ToWide(out);
    p.splitMode = 2;
    p.relativeTime = 1;
    p.fileCount = 1;
    p.fileSelected = {1};
    p.dbcPath = plat::Utf8ToWide(Big().dir.file("net.dbc"));
    const bool ok = manager->Init(&p) && manager->Start() == 0;
    manager->Release();
    return ok ? FolderBytes(out) : 0;
}

std::uint64_t g_ascBytes = 0;

void ConvertBench(benchmark::State& state, int type) {
    Source& source = Big();
    if (!source.ok) {
        state.SkipWithError("could not generate the record file");
        return;
    }
    const std::string out = source.dir.file("out");
    std::uint64_t bytes = 0;
    for (auto _ : state) bytes = Convert(type, out);
    if (bytes == 0) {
        state.SkipWithError("conversion failed");
        return;
    }
    if (type == kExportAsc) g_ascBytes = bytes;
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(source.frames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ConvertToAsc(benchmark::State& state) { ConvertBench(state, kExportAsc); }
void BM_ConvertToCsv(benchmark::State& state) { ConvertBench(state, kExportCsv); }
void BM_ConvertToBlf(benchmark::State& state) { ConvertBench(state, kExportBlf); }
void BM_ConvertToDbcSignalCsv(benchmark::State& state) { ConvertBench(state, kExportCsvDbc); }

void PythonCanWriter(benchmark::State& state, const char* mode) {
    Source& source = Big();
    const std::string command = testkit::SystemPython() + " -c " + testkit::ShellQuote(kFrames) + " " + mode + " " +
                                testkit::ShellQuote(source.dir.file(std::string("python.") + mode)) + " " +
                                std::to_string(source.frames);
    for (auto _ : state) {
        testkit::CommandResult r = testkit::RunCommand(command);
        double seconds = 0;
        if (r.exitCode != 0 || std::sscanf(r.out.c_str(), "%lf", &seconds) != 1) {
            state.SkipWithError("python-can run failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(source.frames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PythonCanAscWriter(benchmark::State& state) { PythonCanWriter(state, "asc"); }
void BM_PythonCanBlfWriter(benchmark::State& state) { PythonCanWriter(state, "blf"); }

// The disk's own pace: dd writes as many bytes as the ASC output, synced.
void BM_DdWrite(benchmark::State& state) {
    Source& source = Big();
    const std::uint64_t mb = g_ascBytes / 1000000 + 1;
    const std::string command = "dd if=/dev/zero of=" + testkit::ShellQuote(source.dir.file("dd.bin")) +
                                " bs=1M count=" + std::to_string(mb) + " conv=fdatasync status=none";
    for (auto _ : state) {
        auto began = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("dd failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mb * (1u << 20)));
}

}  // namespace

BENCHMARK(BM_ConvertToAsc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ConvertToCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ConvertToBlf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ConvertToDbcSignalCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PythonCanAscWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PythonCanBlfWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DdWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
