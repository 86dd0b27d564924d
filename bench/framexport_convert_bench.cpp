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

// The frames and the outside tools' timed runs: bench/fxframes.py (its modes
// write, split, dbc, canmatrix and python-can's writers).

std::uint64_t FrameCount() {
    const char* env = std::getenv("FRAMEXPORT_BENCH_FRAMES");
    return env ? std::strtoull(env, nullptr, 10) : 1000000;
}

std::string Python(const std::string& args) {
    return testkit::SystemPython() + " " + testkit::ShellQuote(FXFRAMES_PY) + " " + args;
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
