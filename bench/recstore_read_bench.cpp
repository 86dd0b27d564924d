// Reading a large version-3 record file through recstore, against the plain
// cost of reading the file (cat) and of inflating its blocks in Python.
// RECSTORE_BENCH_MB sets the record megabytes of the generated file (400).
#include "recfiles/recstore/RecStore.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct BigFile {
    testkit::TempDir dir;
    std::string path;
    std::uint64_t recordBytes = 0;
    std::uint64_t fileBytes = 0;

    BigFile() : path(dir.file("big.CRF")) {
        std::uint64_t mb = 400;
        if (const char* env = std::getenv("RECSTORE_BENCH_MB")) mb = std::strtoull(env, nullptr, 10);
        // 800 records (64,000 bytes) per zlib block.
        recordBytes = testkit::recgen::WriteLargeV3File(path, mb << 20, 800, true);
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) fileBytes = static_cast<std::uint64_t>(st.st_size);
    }
};

BigFile& Big() {
    static BigFile file;
    return file;
}

void SetRates(benchmark::State& state, const BigFile& file) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.fileBytes));
    state.counters["file_MB"] = static_cast<double>(file.fileBytes) / 1e6;
    state.counters["record_MB/s"] = benchmark::Counter(static_cast<double>(file.recordBytes) / 1e6,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RecstoreReadV3(benchmark::State& state) {
    BigFile& file = Big();
    if (file.recordBytes == 0) {
        state.SkipWithError("could not generate the file");
        return;
    }
    std::vector<char> buffer(5242880);  // the export engine's read size
    for (auto _ : state) {
        int handle = DTU_Create(DTU_KIND_RECORD_READER);
        DTU_OpenParams params{file.path.c_str(), DTU_MODE_READ};
        DTU_Ver3Header header;
        if (!DTU_Open(handle, &params) || !DTU_GetVer3HeaderInfo(handle, &header)) {
            DTU_Release(handle);
            state.SkipWithError("open failed");
            return;
        }
        std::uint64_t records = 0;
        std::uint32_t consumed = 0, length = 0;
        std::uint8_t compressed = 0;
        while (DTU_ReadAsFrm(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &consumed, &length,
                             &compressed))
            records += length;
        benchmark::DoNotOptimize(records);
        DTU_Release(handle);
        if (records != file.recordBytes) {
            state.SkipWithError("short read");
            return;
        }
    }
    SetRates(state, file);
}

void BM_CatFile(benchmark::State& state) {
    BigFile& file = Big();
    const std::string command = "cat " + testkit::ShellQuote(file.path) + " > /dev/null";
    for (auto _ : state) {
        auto began = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cat failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    SetRates(state, file);
}

// Walks the blocks and inflates each with Python's zlib; the script times
// itself so that the interpreter's start is not counted.
const char kPythonPass[] = R"(
import struct, sys, time, zlib
t = time.perf_counter()
total = 0
with open(sys.argv[1], 'rb') as f:
    f.seek(64)
    while True:
        head = f.read(12)
        if len(head) < 12:
            break
        flags, raw, n = struct.unpack('<III', head)
        data = f.read(n)
        total += len(zlib.decompress(data)) if flags & 15 == 1 else len(data)
print(time.perf_counter() - t, total)
)";

void BM_PythonZlibPass(benchmark::State& state) {
    BigFile& file = Big();
    const std::string command =
        testkit::SystemPython() + " -c " + testkit::ShellQuote(kPythonPass) + " " + testkit::ShellQuote(file.path);
    for (auto _ : state) {
        testkit::CommandResult result = testkit::RunCommand(command);
        double seconds = 0;
        unsigned long long total = 0;
        if (result.exitCode != 0 || std::sscanf(result.out.c_str(), "%lf %llu", &seconds, &total) != 2 ||
            total != file.recordBytes) {
            state.SkipWithError("python pass failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    SetRates(state, file);
}

}  // namespace

BENCHMARK(BM_RecstoreReadV3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_PythonZlibPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
