// Throughput of the foundation pieces that sit on hot paths: packet checksums,
// file digests, legacy-text conversion and INI parsing of configuration files.
#include "foundation/Crc16.h"
#include "foundation/Md5.h"
#include "foundation/Sha1.h"
#include "app/config/IniDocument.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// The generator starts from the fixed seed 7 on each call, so equal sizes give equal bytes in
// every run, and the MD5 and SHA-1 benchmarks digest the same 1 MiB. Each byte is the low eight
// bits of one 32-bit draw.
std::string RandomBytes(size_t n) {
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

void BM_Crc16Modbus(benchmark::State& state) {
    const std::string data = RandomBytes(1400);  // one network packet
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16Modbus(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc16Modbus);

void BM_Md5Buffer(benchmark::State& state) {
    const std::string data = RandomBytes(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(Md5OfBuffer(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Md5Buffer);

void BM_Sha1Buffer(benchmark::State& state) {
    const std::string data = RandomBytes(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(CSha1::FromBuffer(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Sha1Buffer);

void BM_LegacyToWide(benchmark::State& state) {
    // One line is 26 bytes, ASCII around four high bytes, so the converter keeps switching between
    // the two. The loop stops at the first whole line past 1 MiB: 40330 lines, 1048580 bytes.
    std::string text;
    while (text.size() < (1 << 20)) text += "CAN0 \xD6\xD0\xCE\xC4 channel=500000\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(plat::LegacyToWide(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LegacyToWide);

void BM_IniParseConfiguration(benchmark::State& state) {
    // A configuration of the size the biggest models write: ~200 sections of 30 keys.
    IniDocument doc;
    // Builds 6000 entries before timing starts; values run from 0 to 199 * 29 = 5771.
    for (int s = 0; s < 200; ++s)
        for (int k = 0; k < 30; ++k)
            doc.SetValue(MakeIndexedSection(L"SEC", s), MakeIndexedSection(L"Key", k), std::to_wstring(s * k));
    const std::wstring text = doc.Serialize();
    for (auto _ : state) {
        // A new document per pass keeps entries of the previous parse out; creating and destroying
        // it counts in the measured time.
        IniDocument parsed;
        parsed.Parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    // Counts the text as held in memory, where a wchar_t takes four bytes on Linux, so the rate is
    // four times the characters per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_IniParseConfiguration);

}  // namespace
