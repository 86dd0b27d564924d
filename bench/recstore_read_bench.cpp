// Reading a large version-3 record file through recstore, against the plain
// cost of reading the file (cat) and of inflating its blocks in Python, a
// version-3 file of plain blocks (of 800 records, and of 8), and a version-2
// recording of a bus (periodic messages, status frames, counters).
// RECSTORE_BENCH_MB sets the record megabytes of the generated version-3
// file (400), RECSTORE_BENCH_PLAIN_MB those of the plain ones (100),
// RECSTORE_BENCH_V2_MB those of the version-2 one (40). The programs of an
// older build's library read the same files with LD_LIBRARY_PATH set to its
// program folder.
#include "recfiles/recstore/RecStore.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// A record file made for the run, in a folder of its own.
struct MadeFile {
    testkit::TempDir dir;
    std::string path;
    std::uint64_t recordBytes = 0;
    std::uint64_t fileBytes = 0;
    explicit MadeFile(const char* name) : path(dir.file(name)) {}
};

struct BigFile : MadeFile {
    BigFile() : MadeFile("big.CRF") {
        std::uint64_t mb = 400;
        if (const char* env = std::getenv("RECSTORE_BENCH_MB")) mb = std::strtoull(env, nullptr, 10);
        // 800 records (64,000 bytes) per zlib block.
        recordBytes = testkit::recgen::WriteLargeV3File(path, mb << 20, 800, true);
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) fileBytes = static_cast<std::uint64_t>(st.st_size);
    }
};

// Plain blocks of `perBlock` records.
struct PlainFile : MadeFile {
    explicit PlainFile(std::uint32_t perBlock) : MadeFile("plain.CRF") {
        std::uint64_t mb = 100;
        if (const char* env = std::getenv("RECSTORE_BENCH_PLAIN_MB")) mb = std::strtoull(env, nullptr, 10);
        recordBytes = testkit::recgen::WriteLargeV3File(path, mb << 20, perBlock, false);
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) fileBytes = static_cast<std::uint64_t>(st.st_size);
    }
};

BigFile& Big() {
    static BigFile file;
    return file;
}

void SetRates(benchmark::State& state, const MadeFile& file) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.fileBytes));
    state.counters["file_MB"] = static_cast<double>(file.fileBytes) / 1e6;
    state.counters["record_MB/s"] = benchmark::Counter(static_cast<double>(file.recordBytes) / 1e6,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// Reads every record of the file at `path` as the export engine does; the
// record bytes read, or nothing when it does not open.
std::optional<std::uint64_t> ReadRecords(const std::string& path, bool v3) {
    static std::vector<char> buffer(5242880);  // the export engine's read size
    int handle = DTU_Create(DTU_KIND_RECORD_READER);
    DTU_OpenParams params{path.c_str(), DTU_MODE_READ};
    DTU_Ver3Header header3;
    DTU_Ver2Header header2;
    if (!DTU_Open(handle, &params) ||
        !(v3 ? DTU_GetVer3HeaderInfo(handle, &header3) : DTU_GetVer2HeaderInfo(handle, &header2))) {
        DTU_Release(handle);
        return std::nullopt;
    }
    std::uint64_t records = 0;
    std::uint32_t consumed = 0, length = 0;
    std::uint8_t compressed = 0;
    // A read of nothing is the end (a version-2 reader says it so).
    while (DTU_ReadAsFrm(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &consumed, &length,
                         &compressed) &&
           length != 0)
        records += length;
    DTU_Release(handle);
    return records;
}

// One read of the whole file per iteration, every record checked in.
bool ReadLoop(benchmark::State& state, const std::string& path, bool v3, std::uint64_t recordBytes) {
    for (auto _ : state) {
        const std::optional<std::uint64_t> records = ReadRecords(path, v3);
        if (!records) {
            state.SkipWithError("open failed");
            return false;
        }
        benchmark::DoNotOptimize(*records);
        if (*records != recordBytes) {
            state.SkipWithError("short read");
            return false;
        }
    }
    return true;
}

void BM_RecstoreReadV3(benchmark::State& state) {
    BigFile& file = Big();
    if (file.recordBytes == 0) {
        state.SkipWithError("could not generate the file");
        return;
    }
    if (!ReadLoop(state, file.path, true, file.recordBytes)) return;
    SetRates(state, file);
}

void PlainRead(benchmark::State& state, PlainFile& file) {
    if (file.recordBytes == 0) {
        state.SkipWithError("could not generate the file");
        return;
    }
    if (!ReadLoop(state, file.path, true, file.recordBytes)) return;
    SetRates(state, file);
}

void BM_RecstoreReadV3Plain(benchmark::State& state) {
    static PlainFile file(800);
    PlainRead(state, file);
}

void BM_RecstoreReadV3PlainSmallBlocks(benchmark::State& state) {
    static PlainFile file(8);
    PlainRead(state, file);
}

// A logger's version-2 recording of a bus, 1000 records a block.
struct BusV2File : MadeFile {
    BusV2File() : MadeFile("bus.CRF") {
        namespace gen = testkit::recgen;
        std::uint64_t mb = 40;
        if (const char* env = std::getenv("RECSTORE_BENCH_V2_MB")) mb = std::strtoull(env, nullptr, 10);
        gen::BusSpec spec;
        spec.messages = 30;
        spec.periodsMs = {10, 20, 100, 1000};
        spec.counters = true;
        spec.values = true;
        spec.jitterUs = 15;
        const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, (mb << 20) / 20);
        constexpr std::uint64_t kStartUs = 1672628645123000;  // 2023-01-02 03:04:05.123 UTC
        const std::uint64_t headerMs = kStartUs / 1000 + 28800000 - 77;
        const std::string bytes =
            gen::BuildV2(gen::LoggerV2File(gen::BusV2Frames(bus, gen::ClockTimes(bus, kStartUs), headerMs), 1000, headerMs));
        recordBytes = bus.size() * 20;
        if (!testkit::WriteFile(path, bytes)) recordBytes = 0;
        fileBytes = bytes.size();
    }
};

void BM_RecstoreReadV2(benchmark::State& state) {
    static BusV2File file;
    if (file.recordBytes == 0) {
        state.SkipWithError("could not generate the file");
        return;
    }
    if (!ReadLoop(state, file.path, false, file.recordBytes)) return;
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
BENCHMARK(BM_RecstoreReadV3Plain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RecstoreReadV3PlainSmallBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RecstoreReadV2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_PythonZlibPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
