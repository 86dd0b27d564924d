// Writing and reading the largest CAN FD configuration document (24 channels
// with full send lists, 32 triggers of 8 actions, full rule sets).
#include "app/config/DeviceCfgFDJson.h"
#include "app/config/tests/CANFDLargeConfig.h"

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

}  // namespace
