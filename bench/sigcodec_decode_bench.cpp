// Throughput of sigcodec on a large network: loading a DBC file of several MB
// and decoding a million frames into message records with physical values.
// bench/sigcodec_canmatrix.py does the same work with python3-canmatrix
// (`/usr/bin/python3 bench/sigcodec_canmatrix.py`); compare the per-frame times.
#include "dbc/sigcodec/SigCodec.h"
#include "testkit/TestUtil.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The generator the python script mirrors: 8000 messages of 8 signals, every
// other message Motorola, standard identifiers first, then extended ones.
constexpr int kMessages = 8000;
// Messages 0 to 1699 take the identifiers 0x100 to 0x7A3, which still fit in the 11 bits of a
// standard identifier.
constexpr int kStandard = 1700;
constexpr int kFrames = 1000000;

// Bit 31 marks an extended identifier in a DBC file. Message 1700 (0x6A4) is the first of these
// and gets 0x98A006A4.
std::uint32_t MessageId(int j) { return j < kStandard ? 0x100u + j : 0x80000000u | (0x18A00000u + j); }

std::string NetworkText() {
    std::string t = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: Ecu Dash\n\n";
    for (int j = 0; j < kMessages; ++j) {
        t += "BO_ " + std::to_string(MessageId(j)) + " Msg" + std::to_string(j) + ": 8 Ecu\n";
        for (int k = 0; k < 8; ++k) {
            const bool motorola = j % 2 == 1;
            // The start bit of a Motorola signal is its most significant bit, that of an Intel
            // signal its least significant. Signal 1 therefore starts at bit 15 or at bit 8 and
            // covers byte 1 either way, so the eight signals fill the frame without overlapping.
            const int start = motorola ? k * 8 + 7 : k * 8;
            t += " SG_ Sig" + std::to_string(j) + "_" + std::to_string(k) + " : " + std::to_string(start) + "|8@" +
                 (motorola ? "0" : "1") + (k % 2 ? "-" : "+") + " (0.5," + std::to_string(k) +
                 ") [0|0] \"unit\" Dash\n";
        }
        t += "\n";
    }
    for (int j = 0; j < kMessages; ++j)
        t += "CM_ BO_ " + std::to_string(MessageId(j)) + " \"Message number " + std::to_string(j) + "\";\n";
    for (int j = 0; j < kMessages; ++j)
        t += "VAL_ " + std::to_string(MessageId(j)) + " Sig" + std::to_string(j) + "_0 0 \"Off\" 1 \"On\" 2 \"Error\";\n";
    return t;
}

SIGCODEC_CanFrame FrameFor(int i) {
    SIGCODEC_CanFrame f{};
    const std::uint32_t id = MessageId(i % kMessages);
    // Bit 31 is put back separately, so the extended mark is kept whatever the mask does to it.
    f.id = (id & SIGCODEC_ID_MASK) | (id & 0x80000000u);
    f.length = 8;
    // The sum is cut to its low byte, so the data differ from frame to frame: frame 40 has 280 +
    // 13 = 293 in byte 1, stored as 37.
    for (int k = 0; k < 8; ++k) f.data[k] = static_cast<std::uint8_t>(i * 7 + k * 13);
    return f;
}

struct Network {
    testkit::TempDir dir;
    // dir must stay declared before path, whose initializer asks it for the file name.
    std::string path = dir.file("large.dbc");
    size_t bytes = 0;
    Network() {
        const std::string text = NetworkText();
        bytes = text.size();
        testkit::WriteFile(path, text);
    }
};

// The file is generated and written at the first call; both benchmarks then load the same one.
Network& TheNetwork() {
    static Network n;
    return n;
}

bool Load(SIGCODEC_Handle h) {
    SIGCODEC_FileInfo info{};
    // info starts zeroed and the copy stops one byte short of the array, so the path stays
    // terminated even when it is cut.
    std::strncpy(info.path, TheNetwork().path.c_str(), sizeof info.path - 1);
    return SIGCODEC_LoadFile(h, &info) == 1;
}

void BM_LoadLargeDbc(benchmark::State& state) {
    const SIGCODEC_Handle h = SIGCODEC_Init(1, 0);
    for (auto _ : state)
        if (!Load(h)) state.SkipWithError("load failed");
    state.counters["messages"] = SIGCODEC_GetMessageCount(h);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TheNetwork().bytes));
    SIGCODEC_Release(h);
}
BENCHMARK(BM_LoadLargeDbc)->Unit(benchmark::kMillisecond);

void BM_DecodeMillionFrames(benchmark::State& state) {
    const SIGCODEC_Handle h = SIGCODEC_Init(1, 0);
    // After SkipWithError the timed loop below runs no iteration, so no return is needed here.
    if (!Load(h)) state.SkipWithError("load failed");
    // The frames are built before the loop to keep their generation out of the measured time.
    std::vector<SIGCODEC_CanFrame> frames(kFrames);
    for (int i = 0; i < kFrames; ++i) frames[i] = FrameFor(i);
    auto m = std::make_unique<SIGCODEC_Message>();
    double sum = 0;
    for (auto _ : state) {
        for (const SIGCODEC_CanFrame& f : frames) {
            if (!SIGCODEC_Analyse(h, &f, SIGCODEC_KIND_CAN, m.get())) continue;
            for (std::uint32_t s = 0; s < m->signalCount; ++s) {
                // The conversion takes the address of the raw value, so it gets a local copy
                // rather than the record's own field.
                std::uint64_t raw = m->signalList[s].rawValue;
                sum += SIGCODEC_CalcActualValue(&m->signalList[s], &raw);
            }
        }
    }
    // Without a visible use of the sum the compiler could drop the conversions as dead code.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
    SIGCODEC_Release(h);
}
// One iteration is already a pass over a million frames, so the count is fixed at one.
BENCHMARK(BM_DecodeMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
