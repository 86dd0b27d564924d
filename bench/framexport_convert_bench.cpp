// The export engine against the tools users compare it with, on generated
// folders of FRAMEXPORT_BENCH_FRAMES frames (1,000,000):
// - ASC, CSV, TRC and BLF from mixed CAN and CAN FD frames, against
//   python-can's writers given the same frames (their write timed, not the
//   building of the messages);
// - the DBC-decoded CSV and the MAT file of every signal from frames of a
//   DBC's messages, against canmatrix decoding the same frames (its decode
//   timed, not its load);
// - the CSV of the same mixed frames from 1000 small files and from 4 large
//   ones (what a source file costs beyond its frames).
// Every row gives wall time, processor seconds and peak resident memory; the
// python rows those of the timed part (their peak includes the messages built).
// Each conversion runs in a child process of its own, so that its peak
// resident memory is measured alone (counter peak_MiB); the conversion inside
// the child (the manager's Init, Start and Release; not the start of the
// process, and not the DBC load of the MAT run, as canmatrix's load is not
// timed either) is the iteration time, the child's processor time over that
// span the counter cpu_s. FRAMEXPORT_BENCH_WORKERS sets the conversion's
// worker threads (default: one per hardware thread). scripts/bench.sh prints
// the ratios from the JSON output.
#include "recfiles/framexport/FrameXportMgr.h"
#include "testkit/TestUtil.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// mode "write": the version-3 file of mixed frames (zlib blocks of 800 records);
// mode "split": the same frames cut into `files` files (the sixth argument) of
// count / files frames each, one after the other in time;
// mode "dbc": a DBC of 1016 messages, a version-3 file of frames of them and a
// timed-record configuration naming them;
// mode "canmatrix": that DBC loaded, then `count` of those frames decoded, timed;
// other modes: the mixed frames through python-can's writer of that name, timed.
const char kFrames[] = R"(
import logging, struct, sys, time, zlib
logging.disable(logging.WARNING)  # python-can's TRC writer warns once per CAN FD frame
mode, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
T0 = 1700000000000000
IDS = range(0x100, 0x800, 2)
def frames(first=0, n=count):
    for i in range(first, first + n):
        k = i % 4
        data = bytes((i + j) & 0xFF for j in range((8, 8, 12, 64)[k]))
        ext = k == 1
        fd = k >= 2
        yield T0 + i * 100, (0x18FF0000 + i % 256) if ext else (0x100 + i % 0x700), ext, fd, i % 2, data
def report(began, cpu):
    # Seconds of the timed part, its processor seconds, the process's peak resident KiB.
    import resource
    print(time.perf_counter() - began, time.process_time() - cpu, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
def dbc_frames():
    for i in range(count):
        yield T0 + i * 100, IDS[i % len(IDS)], False, False, 0, bytes((i * 7 + j * 13) & 0xFF for j in range(8))
def write(path, source, t0=T0, n=count):
    with open(path, 'wb') as f:
        f.write(struct.pack('<HH36sIIIIII', 0x0201, 3, bytes(36), t0 // 1000000, (t0 + n * 100) // 1000000,
                            t0 // 1000000, 0, 0, 0))
        block = []
        def flush():
            raw = b''.join(block)
            z = zlib.compress(raw)
            f.write(struct.pack('<III', 1, len(raw), len(z)) + z)
            block.clear()
        for t, ident, ext, fd, ch, data in source:
            flags = (0x40 if ext else 0) | (0x110 if fd else 0)
            block.append(struct.pack('<QIHBB', t, ident, flags, ch, len(data)) + data.ljust(64, b'\0'))
            if len(block) == 800:
                flush()
        if block:
            flush()
if mode == 'write':
    write(path, frames())
elif mode == 'split':
    files = int(sys.argv[4])
    each = count // files
    for k in range(files):
        write('%s/part%04d.CRF' % (path, k), frames(k * each, each), T0 + k * each * 100, each)
elif mode == 'dbc':
    with open(path + '/net.dbc', 'w') as f:
        f.write('VERSION ""\n\nBU_: Ecu\n\n')
        for ident in IDS:
            f.write('BO_ %d M%x: 8 Ecu\n' % (ident, ident))
            for k in range(4):
                f.write(' SG_ S%x_%d : %d|16@1%s (0.5,%d) [0|0] "u" Ecu\n' % (ident, k, 16 * k, '-' if k % 2 else '+', k))
            f.write('\n')
    with open(path + '/src/dev.ini', 'w') as f:
        f.write('[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=%d\r\n' % len(IDS))
        for n, ident in enumerate(IDS):
            f.write('[TRG%d]\r\nChnl=0\r\nIdS=%d\r\nOp=0\r\n' % (n, ident))
    write(path + '/src/dbc.CRF', dbc_frames())
elif mode == 'canmatrix':
    import canmatrix, canmatrix.formats
    db = canmatrix.formats.loadp_flat(path)
    msgs = [(db.frame_by_id(canmatrix.ArbitrationId(ident)), data) for t, ident, ext, fd, ch, data in dbc_frames()]
    total = 0.0
    began, cpu = time.perf_counter(), time.process_time()
    for frame, data in msgs:
        for value in frame.decode(data).values():
            total += float(value.phys_value)
    report(began, cpu)
else:
    import can
    msgs = [can.Message(timestamp=t / 1e6, arbitration_id=ident, is_extended_id=ext, is_fd=fd,
                        bitrate_switch=fd, channel=ch, data=data) for t, ident, ext, fd, ch, data in frames()]
    writer_class = {'asc': can.ASCWriter, 'blf': can.BLFWriter, 'csv': can.CSVWriter, 'trc': can.TRCWriter}[mode]
    began, cpu = time.perf_counter(), time.process_time()
    with writer_class(path) as writer:
        for m in msgs:
            writer.on_message_received(m)
    report(began, cpu)
)";

std::uint64_t FrameCount() {
    const char* env = std::getenv("FRAMEXPORT_BENCH_FRAMES");
    return env ? std::strtoull(env, nullptr, 10) : 1000000;
}

std::string Python(const std::string& args) {
    return testkit::SystemPython() + " -c " + testkit::ShellQuote(kFrames) + " " + args;
}

// Files of the many-small and few-large rows: the same frames as "mixed".
constexpr int kManyFiles = 1000, kFewFiles = 4;

struct Folders {
    testkit::TempDir dir;
    std::string mixed = dir.file("mixed");
    std::string many = dir.file("many");
    std::string few = dir.file("few");
    std::string dbcDir = dir.file("dbc");
    std::string dbc = dbcDir + "/net.dbc";
    std::uint64_t frames = FrameCount();
    bool ok = false;

    Folders() {
        for (const std::string& d : {mixed, many, few, dbcDir + "/src"}) std::filesystem::create_directories(d);
        const std::string n = std::to_string(frames);
        ok = testkit::RunCommand(Python("write " + testkit::ShellQuote(mixed + "/big.CRF") + " " + n)).exitCode == 0 &&
             testkit::RunCommand(Python("dbc " + testkit::ShellQuote(dbcDir) + " " + n)).exitCode == 0 &&
             testkit::RunCommand(Python("split " + testkit::ShellQuote(many) + " " + n + " " +
                                        std::to_string(kManyFiles))).exitCode == 0 &&
             testkit::RunCommand(Python("split " + testkit::ShellQuote(few) + " " + n + " " +
                                        std::to_string(kFewFiles))).exitCode == 0;
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// ---- the child: one conversion ------------------------------------------------

// User and system time of all threads of this process so far.
double ProcessCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// FRAMEXPORT_BENCH_CHILD="type|source|target|dbc[|step]": converts and exits
// before the benchmarks start, with 0 on success. A step (seconds) makes the
// MAT file gridded.
int ChildConvert(const char* spec) {
    std::vector<std::string> f;
    for (const char* p = spec;;) {
        const char* bar = std::strchr(p, '|');
        f.emplace_back(p, bar ? bar : p + std::strlen(p));
        if (!bar) break;
        p = bar + 1;
    }
    if (f.size() != 4 && f.size() != 5) return 2;
    const int type = std::atoi(f[0].c_str());
    FrameXportParams p;
    p.type = type;
    p.srcDir = plat::Utf8ToWide(f[1]);
    p.dstDir = plat::Utf8ToWide(f[2]);
    p.splitMode = 2;
    p.relativeTime = 1;
    p.fileCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f[1]))
        if (entry.path().extension() == ".CRF") ++p.fileCount;
    p.fileSelected.assign(static_cast<std::size_t>(p.fileCount), 1);
    p.dbcPath = plat::Utf8ToWide(f[3]);
    if (f.size() == 5) p.matStep = static_cast<std::uint32_t>(std::strtoul(f[4].c_str(), nullptr, 10));
    SIGCODEC_Handle handle = 0;
    if (type == kExportMat) {
        // Every signal of the DBC.
        handle = SIGCODEC_Init(1, 0);
        SIGCODEC_FileInfo info{};
        std::strncpy(info.path, f[3].c_str(), sizeof info.path - 1);
        if (SIGCODEC_LoadFile(handle, &info) != 1) return 3;
        auto m = std::make_unique<SIGCODEC_Message>();
        for (bool more = SIGCODEC_GetFirstMessage(handle, m.get()); more; more = SIGCODEC_GetNextMessage(handle, m.get()))
            for (std::uint32_t s = 0; s < m->signalCount; ++s) p.selectedSignals[m->name].insert(m->signalList[s].name);
        p.dbcHandle = handle;
    }
    const auto began = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    auto* manager = new framexport::CFrameXportMgr();
    if (const char* w = std::getenv("FRAMEXPORT_BENCH_WORKERS")) manager->SetWorkers(std::strtoul(w, nullptr, 10));
    const bool ok = manager->Init(&p) && manager->Start() == 0;
    manager->Release();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    if (const char* timeFile = std::getenv("FRAMEXPORT_BENCH_TIME")) {
        if (std::FILE* f = std::fopen(timeFile, "w")) {
            std::fprintf(f, "%.9f %.9f\n", seconds, cpu);
            std::fclose(f);
        }
    }
    if (handle) SIGCODEC_Release(handle);
    return ok ? 0 : 1;
}

const int kChildDone = [] {
    if (const char* spec = std::getenv("FRAMEXPORT_BENCH_CHILD")) {
        std::fflush(nullptr);
        _exit(ChildConvert(spec));
    }
    return 0;
}();

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of all its threads during the conversion
    double peakMiB = 0;
};

ChildRun RunChild(int type, const std::string& src, const std::string& dst, const std::string& step) {
    ChildRun run;
    std::filesystem::remove_all(dst);
    const std::string spec = "FRAMEXPORT_BENCH_CHILD=" + std::to_string(type) + "|" + src + "|" + dst + "|" +
                             TheFolders().dbc + (step.empty() ? "" : "|" + step);
    const std::string timeFile = TheFolders().dir.file("child-seconds");
    std::filesystem::remove(timeFile);
    const std::string timeVar = "FRAMEXPORT_BENCH_TIME=" + timeFile;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(spec.c_str()));
    env.push_back(const_cast<char*>(timeVar.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (std::FILE* f = std::fopen(timeFile.c_str(), "r")) {
        double inside = 0, insideCpu = 0;
        if (std::fscanf(f, "%lf %lf", &inside, &insideCpu) == 2 && inside > 0) {
            run.seconds = inside;
            run.cpuSeconds = insideCpu;
        }
        std::fclose(f);
    }
    return run;
}

// Every row: frames per second of wall time, processor seconds per run (on a
// busy machine the wall time says little; the processor time does), frames
// per processor second and the peak resident memory.
void Counters(benchmark::State& state, std::uint64_t frames, double cpuTotal, double peakMiB) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s"] = cpuTotal / runs;
    state.counters["frames/cpu_s"] = cpuTotal > 0 ? static_cast<double>(frames) * runs / cpuTotal : 0;
    state.counters["peak_MiB"] = peakMiB;
}

void ConvertBench(benchmark::State& state, int type, const std::string& src, const std::string& step = {}) {
    Folders& folders = TheFolders();
    if (!folders.ok) {
        state.SkipWithError("could not generate the record files");
        return;
    }
    const std::string out = folders.dir.file("out");
    ChildRun run;
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        run = RunChild(type, src, out, step);
        if (!run.ok) {
            state.SkipWithError("conversion failed");
            return;
        }
        peak = std::max(peak, run.peakMiB);
        cpu += run.cpuSeconds;
        state.SetIterationTime(run.seconds);
    }
    Counters(state, folders.frames, cpu, peak);
}

const std::string& Mixed() { return TheFolders().mixed; }
std::string DbcSource() { return TheFolders().dbcDir + "/src"; }

void BM_ConvertToAsc(benchmark::State& state) { ConvertBench(state, kExportAsc, Mixed()); }
void BM_ConvertToCsv(benchmark::State& state) { ConvertBench(state, kExportCsv, Mixed()); }
void BM_ConvertToTrc(benchmark::State& state) { ConvertBench(state, kExportTrc, Mixed()); }
void BM_ConvertToBlf(benchmark::State& state) { ConvertBench(state, kExportBlf, Mixed()); }
void BM_ConvertToDbcSignalCsv(benchmark::State& state) { ConvertBench(state, kExportCsvDbc, DbcSource()); }
void BM_ConvertToMat(benchmark::State& state) { ConvertBench(state, kExportMat, DbcSource()); }
// Every signal resampled onto a grid of one second (a MAT 7.3 file).
void BM_ConvertToMatGridded(benchmark::State& state) { ConvertBench(state, kExportMat, DbcSource(), "1"); }
// The same frames as CSV from 1000 small files and from 4 large ones, one
// output per source file: what a file costs beyond its frames.
void BM_ConvertManySmallFiles(benchmark::State& state) { ConvertBench(state, kExportCsv, TheFolders().many); }
void BM_ConvertFewLargeFiles(benchmark::State& state) { ConvertBench(state, kExportCsv, TheFolders().few); }

// A python run that prints the seconds and processor seconds of its timed
// part and its peak resident KiB.
void PythonTimed(benchmark::State& state, const std::string& args, std::uint64_t frames) {
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        testkit::CommandResult r = testkit::RunCommand(Python(args));
        double seconds = 0, cpuSeconds = 0, peakKiB = 0;
        if (r.exitCode != 0 || std::sscanf(r.out.c_str(), "%lf %lf %lf", &seconds, &cpuSeconds, &peakKiB) != 3) {
            state.SkipWithError("python run failed");
            return;
        }
        state.SetIterationTime(seconds);
        cpu += cpuSeconds;
        peak = std::max(peak, peakKiB / 1024.0);
    }
    Counters(state, frames, cpu, peak);
}

void PythonCanWriter(benchmark::State& state, const char* mode) {
    Folders& folders = TheFolders();
    PythonTimed(state,
                std::string(mode) + " " + testkit::ShellQuote(folders.dir.file(std::string("python.") + mode)) + " " +
                    std::to_string(folders.frames),
                folders.frames);
}

void BM_PythonCanAscWriter(benchmark::State& state) { PythonCanWriter(state, "asc"); }
void BM_PythonCanCsvWriter(benchmark::State& state) { PythonCanWriter(state, "csv"); }
void BM_PythonCanTrcWriter(benchmark::State& state) { PythonCanWriter(state, "trc"); }
void BM_PythonCanBlfWriter(benchmark::State& state) { PythonCanWriter(state, "blf"); }
// canmatrix takes long per frame: it decodes the first FRAMEXPORT_BENCH_SAMPLE
// frames (200,000), and its rate is per frame like the others.
void BM_CanmatrixDecode(benchmark::State& state) {
    Folders& folders = TheFolders();
    const char* env = std::getenv("FRAMEXPORT_BENCH_SAMPLE");
    const std::uint64_t sample = std::min<std::uint64_t>(env ? std::strtoull(env, nullptr, 10) : 200000, folders.frames);
    PythonTimed(state, "canmatrix " + testkit::ShellQuote(folders.dbc) + " " + std::to_string(sample), sample);
}

}  // namespace

BENCHMARK(BM_ConvertToAsc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertToCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertToTrc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertToBlf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertToDbcSignalCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertToMat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertToMatGridded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertManySmallFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ConvertFewLargeFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_PythonCanAscWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PythonCanCsvWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PythonCanTrcWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PythonCanBlfWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CanmatrixDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
