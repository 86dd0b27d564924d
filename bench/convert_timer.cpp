// One conversion timed, with the export library of a given program folder
// loaded as logstudio loads it, so that bench/ratios.py can set two builds
// (this one and an older one) side by side on the same folders:
//   convert_timer BIN_DIR TYPE SOURCE TARGET [DBC [MATSTEP]]
// BIN_DIR holds libframexport.so and libsigcodec.so. One output per source
// file, relative times; with a DBC, the DBC-signal CSV decodes with it and the
// MAT file takes every signal of it. Prints one line:
//   seconds cpu_seconds peak_KiB result user_seconds system_seconds
// the wall and processor time (all threads) of the conversion (Init, Start and
// Release of the manager; not the loading of the library or of the DBC), the
// process's peak resident memory, the result, and the processor time apart
// as user and system time. The peak is the process's own
// (VmHWM): ru_maxrss also keeps the resident size of the parent that forked
// it, and a python parent of 16 MiB would hide every peak below that.
// With CONVERT_TIMER_WATCH=1 the conversion tells a listener its progress,
// and the line goes on with the longest time the bar stood at a whole
// percent (from the start to the first and from the last to the end too); with
// CONVERT_TIMER_STOP_AFTER=SECONDS it is stopped that long after it began,
// and the line goes on with how long the Stop took to end it:
//   ... longest_quiet_seconds stop_seconds
// The file list of a folder alone, as the conversion page scans it:
//   convert_timer BIN_DIR scan SOURCE
//   seconds cpu_seconds peak_KiB files user_seconds system_seconds read_bytes read_calls disk_bytes
// the wall and processor time of ScanFiles, the files it listed, the bytes
// and calls of reads it made (/proc/self/io: rchar, syscr; pages the system
// held count as much as those read from the disk) and the bytes the disk
// gave for them (read_bytes).
#include "recfiles/framexport/FrameXport.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/CodePage.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CpuTime {
    double user = 0, system = 0;
};

CpuTime CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// KiB; the rusage figure where /proc does not tell it.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The longest time the bar the user sees (whole percents, as the page sets
// it) stood still.
class QuietWatch final : public IFrameXport::IOnTransDataListener {
public:
    void OnProgress(double percent) override {
        std::lock_guard lock(mutex_);
        const int shown = static_cast<int>(percent);
        if (shown <= shown_) return;
        shown_ = shown;
        Mark();
    }
    void OnMessage(const wchar_t*) override {}
    void Start() { last_ = Clock::now(); }
    double Longest() {
        std::lock_guard lock(mutex_);
        Mark();
        return Seconds(longest_);
    }

private:
    void Mark() {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    std::mutex mutex_;
    Clock::time_point last_{};
    Clock::duration longest_{};
    int shown_ = 0;
};

// Bytes read, read calls and bytes the disk gave of the process so far (0 where /proc does not tell them).
struct Reads {
    long long bytes = 0, calls = 0, disk = 0;
    static Reads Now() {
        Reads r;
        std::ifstream io("/proc/self/io");
        for (std::string line; std::getline(io, line);) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const long long value = std::strtoll(line.c_str() + colon + 1, nullptr, 10);
            const std::string key = line.substr(0, colon);
            if (key == "rchar") r.bytes = value;
            if (key == "syscr") r.calls = value;
            if (key == "read_bytes") r.disk = value;
        }
        return r;
    }
};

template <class Fn>
Fn Symbol(void* library, const char* name) {
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 && !(argc == 4 && std::strcmp(argv[2], "scan") == 0)) {
        std::fprintf(stderr, "usage: %s BIN_DIR TYPE SOURCE TARGET [DBC [MATSTEP]]\n       %s BIN_DIR scan SOURCE\n", argv[0], argv[0]);
        return 2;
    }
    const std::string bin = argv[1];
    // The codec first, so that the export library's own reference resolves to it.
    void* codecLib = dlopen((bin + "/libsigcodec.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    void* exportLib = dlopen((bin + "/libframexport.so").c_str(), RTLD_NOW);
    auto getManager = Symbol<GetTransInstanceFn>(exportLib, "GetTransInstance");
    auto codecInit = Symbol<decltype(&SIGCODEC_Init)>(codecLib, "SIGCODEC_Init");
    auto codecLoad = Symbol<decltype(&SIGCODEC_LoadFile)>(codecLib, "SIGCODEC_LoadFile");
    auto firstMessage = Symbol<decltype(&SIGCODEC_GetFirstMessage)>(codecLib, "SIGCODEC_GetFirstMessage");
    auto nextMessage = Symbol<decltype(&SIGCODEC_GetNextMessage)>(codecLib, "SIGCODEC_GetNextMessage");
    auto codecRelease = Symbol<decltype(&SIGCODEC_Release)>(codecLib, "SIGCODEC_Release");
    if (!getManager || !codecInit || !codecLoad || !firstMessage || !nextMessage || !codecRelease) {
        std::fprintf(stderr, "cannot load the libraries of %s: %s\n", bin.c_str(), dlerror());
        return 3;
    }
    IFrameXport* manager = getManager();

    if (std::strcmp(argv[2], "scan") == 0) {
        std::vector<SourceFileInfo>* listed = nullptr;
        const Reads readsBefore = Reads::Now();
        const CpuTime cpuBefore = CpuSeconds();
        const auto began = Clock::now();
        manager->ScanFiles(plat::Utf8ToWide(argv[3]), &listed, 1);
        const double seconds = Seconds(Clock::now() - began);
        const CpuTime cpuAfter = CpuSeconds();
        const Reads readsAfter = Reads::Now();
        const double user = cpuAfter.user - cpuBefore.user, system = cpuAfter.system - cpuBefore.system;
        std::printf("%.6f %.6f %ld %zu %.6f %.6f %lld %lld %lld\n", seconds, user + system, PeakKiB(), listed ? listed->size() : 0,
                    user, system, readsAfter.bytes - readsBefore.bytes, readsAfter.calls - readsBefore.calls,
                    readsAfter.disk - readsBefore.disk);
        std::fflush(stdout);
        manager->Release();
        return 0;
    }

    FrameXportParams p;
    p.type = std::atoi(argv[2]);
    p.srcDir = plat::Utf8ToWide(argv[3]);
    p.dstDir = plat::Utf8ToWide(argv[4]);
    p.splitMode = 2;
    p.relativeTime = 1;
    std::vector<SourceFileInfo>* found = nullptr;
    manager->ScanFiles(p.srcDir, &found, 1);
    p.fileCount = found ? static_cast<std::int32_t>(found->size()) : 0;
    p.fileSelected.assign(static_cast<std::size_t>(p.fileCount), 1);
    SIGCODEC_Handle codec = 0;
    if (argc > 5) {
        p.dbcPath = plat::Utf8ToWide(argv[5]);
        if (argc > 6) p.matStep = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10));
        if (p.type == kExportMat) {
            codec = codecInit(1, 0);
            SIGCODEC_FileInfo info{};
            std::strncpy(info.path, argv[5], sizeof info.path - 1);
            if (codecLoad(codec, &info) != 1) {
                std::fprintf(stderr, "cannot load %s\n", argv[5]);
                return 4;
            }
            auto m = std::make_unique<SIGCODEC_Message>();
            for (bool more = firstMessage(codec, m.get()); more; more = nextMessage(codec, m.get()))
                for (std::uint32_t s = 0; s < m->signalCount; ++s) p.selectedSignals[m->name].insert(m->signalList[s].name);
            p.dbcHandle = codec;
        }
    }

    const char* watchEnv = std::getenv("CONVERT_TIMER_WATCH");
    const char* stopEnv = std::getenv("CONVERT_TIMER_STOP_AFTER");
    QuietWatch quiet;
    const bool watched = (watchEnv && std::strcmp(watchEnv, "1") == 0) || stopEnv;
    if (watched) manager->SetListener(&quiet);
    const CpuTime cpuBefore = CpuSeconds();
    const auto began = Clock::now();
    quiet.Start();
    // A Stop as the user presses it, from another thread, that long after the start.
    std::atomic<bool> over{false};
    std::atomic<std::int64_t> stoppedAt{0};
    std::thread stopper;
    if (stopEnv) {
        const auto after = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::strtod(stopEnv, nullptr)));
        stopper = std::thread([&] {
            while (!over.load() && Clock::now() - began < after) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (over.load()) return;
            stoppedAt.store((Clock::now() - began).count());
            manager->Stop();
        });
    }
    const std::int32_t result = manager->Init(&p) ? manager->Start() : kXportNoExporter;
    const Clock::time_point ended = Clock::now();
    over.store(true);
    if (stopper.joinable()) stopper.join();
    const double longestQuiet = watched ? quiet.Longest() : 0.0;
    manager->Release();
    const double seconds = Seconds(Clock::now() - began);
    const CpuTime cpuAfter = CpuSeconds();
    const double user = cpuAfter.user - cpuBefore.user, system = cpuAfter.system - cpuBefore.system;
    const double stopSeconds = stoppedAt.load() != 0 ? Seconds(ended - began - Clock::duration(stoppedAt.load())) : 0.0;
    std::printf("%.6f %.6f %ld %d %.6f %.6f %.6f %.6f\n", seconds, user + system, PeakKiB(), result, user, system,
                longestQuiet, stopSeconds);
    std::fflush(stdout);
    if (codec) codecRelease(codec);
    return result == kXportOk ? 0 : 1;
}
