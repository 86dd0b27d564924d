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
#include "recfiles/framexport/FrameXport.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/CodePage.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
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

template <class Fn>
Fn Symbol(void* library, const char* name) {
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s BIN_DIR TYPE SOURCE TARGET [DBC [MATSTEP]]\n", argv[0]);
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

    const CpuTime cpuBefore = CpuSeconds();
    const auto began = std::chrono::steady_clock::now();
    const std::int32_t result = manager->Init(&p) ? manager->Start() : kXportNoExporter;
    manager->Release();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const CpuTime cpuAfter = CpuSeconds();
    const double user = cpuAfter.user - cpuBefore.user, system = cpuAfter.system - cpuBefore.system;
    std::printf("%.6f %.6f %ld %d %.6f %.6f\n", seconds, user + system, PeakKiB(), result, user, system);
    std::fflush(stdout);
    if (codec) codecRelease(codec);
    return result == kXportOk ? 0 : 1;
}
