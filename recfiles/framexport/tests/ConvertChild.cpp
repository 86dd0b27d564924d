// One conversion in a process of its own, the export library loaded at run
// time as logstudio loads it, for the tests that watch how such a process
// ends (a full disk, exit handlers):
//   framexport_ConvertChild TYPE SOURCE TARGET [DBC MATSTEP]
// Frames of identifier 0x100 on channel 0 are what the parameters expect:
// one output per source file, 0x100 the timed and exported identifier, the
// signals Speed and Delta of message Engine. Prints the run's issues, one a
// line, and exits normally with the result code.
#include "recfiles/framexport/FrameXport.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4) return 255;
    void* library = dlopen(testkit::InBuild(FRAMEXPORT_LIBRARY).c_str(), RTLD_NOW);
    auto get = library ? reinterpret_cast<GetTransInstanceFn>(dlsym(library, "GetTransInstance")) : nullptr;
    IFrameXport* manager = get ? get() : nullptr;
    if (!manager) return 254;

    FrameXportParams p;
    p.type = std::atoi(argv[1]);
    p.srcDir = plat::Utf8ToWide(argv[2]);
    p.dstDir = plat::Utf8ToWide(argv[3]);
    p.fileName = L"out";
    p.folderName = L"dst";
    p.relativeTime = 1;
    std::vector<SourceFileInfo>* found = nullptr;
    manager->ScanFiles(p.srcDir, &found, 1);
    p.fileCount = found ? static_cast<std::int32_t>(found->size()) : 0;
    p.fileSelected.assign(static_cast<std::size_t>(p.fileCount), 1);
    p.timedPeriod = 1;
    p.timedIds[0] = {0x100};
    p.exportIds[0] = {0x100};
    SIGCODEC_Handle codec = 0;
    if (argc > 5) {
        codec = SIGCODEC_Init(1, 0);
        SIGCODEC_FileInfo info{};
        std::strncpy(info.path, argv[4], sizeof info.path - 1);
        if (SIGCODEC_LoadFile(codec, &info) != 1) return 253;
        p.dbcPath = plat::Utf8ToWide(argv[4]);
        p.dbcHandle = codec;
        p.selectedSignals = {{"Engine", {"Speed", "Delta"}}};
        p.matStep = static_cast<std::uint32_t>(std::atoi(argv[5]));
    }

    const int code = manager->Init(&p) ? manager->Start() : 252;
    std::vector<std::wstring> issues;
    manager->GetIssues(&issues);
    for (const std::wstring& issue : issues) std::printf("%s\n", plat::WideToUtf8(issue).c_str());
    std::fflush(stdout);  // before the exit handlers, which are under test
    // Kept until the end, as logstudio keeps it: the library's exit handlers run at exit.
    manager->Release();
    if (codec) SIGCODEC_Release(codec);
    return code;
}
