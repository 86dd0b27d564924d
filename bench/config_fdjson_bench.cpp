// Writing and reading the largest CAN FD configuration document (24 channels
// with full send lists, 32 triggers of 8 actions, full rule sets).
#include "app/config/DeviceCfgFDJson.h"
#include "app/config/tests/CANFDLargeConfig.h"
#include "testkit/TestUtil.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_WriteLargestDocument(benchmark::State& state) {
    CDeviceCfgFDJson cfg(canfd_large::kIndex);
    canfd_large::Fill(cfg);
    std::string text;
    for (auto _ : state) {
        cfg.ToJson(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WriteLargestDocument)->Unit(benchmark::kMillisecond);

void BM_ReadLargestDocument(benchmark::State& state) {
    CDeviceCfgFDJson source(canfd_large::kIndex);
    canfd_large::Fill(source);
    std::string text;
    source.ToJson(text);
    CDeviceCfgFDJson cfg(canfd_large::kIndex);
    for (auto _ : state) benchmark::DoNotOptimize(cfg.FromJson(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLargestDocument)->Unit(benchmark::kMillisecond);

// A file the user opens: read, and what it held that the configuration does
// not hold as written named (the configuration written to be held against it).
void BM_LoadLargestFile(benchmark::State& state) {
    CDeviceCfgFDJson source(canfd_large::kIndex);
    canfd_large::Fill(source);
    testkit::TempDir dir;
    const std::string file = dir.file("largest.json");
    const std::wstring path(file.begin(), file.end());
    source.SaveToFile(path);
    CDeviceCfgFDJson cfg(canfd_large::kIndex);
    for (auto _ : state) benchmark::DoNotOptimize(cfg.LoadFromFile(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(testkit::ReadFile(file).size()));
}
BENCHMARK(BM_LoadLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace
