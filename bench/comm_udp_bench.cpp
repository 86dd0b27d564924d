// Network protocol costs against a fake TERVIXFD device on loopback: the
// configuration download throughput, one request's round trip, and the CPU a
// requester and the receive thread use while a session waits for an answer
// that does not come.
#include "app/comm/TERVIXFDNetProtocol.h"
#include "testkit/udpfake/FakeNetDevice.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

struct Rig {
    Rig() {
        testkit::FakeNetDevice::Options o;
        o.ip = "127.0.0.2";
        fake = std::make_unique<testkit::FakeNetDevice>(o);
        CUdpEndpoint::Options e;
        e.localPort = 0;
        e.remotePort = fake->Port();
        e.targets = {"127.0.0.2"};
        e.adapters = std::vector<NetAdapterInfo>{};
        endpoint = std::make_unique<CUdpEndpoint>(e);
        proto = std::make_unique<CTERVIXFDNetProtocol>(endpoint.get());
        proto->SetReceive(true);
        mac = fake->MacText();
    }
    std::unique_ptr<testkit::FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> proto;
    std::wstring mac;
};

double ProcessCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_ConfigDownload(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> image(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        if (!rig.proto->SendRequest(rig.mac, 2, 2, image.data(), static_cast<int>(image.size())))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ConfigDownload)->Arg(16 * 1024)->Arg(64 * 1024)->UseRealTime();

void BM_RequestRoundTrip(benchmark::State& state) {
    Rig rig;
    DevStatusBytes status;
    for (auto _ : state)
        if (!rig.proto->GetDeviceStatus(&status, rig.mac)) state.SkipWithError("no answer");
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

// A request whose answer never comes: the requester blocks on its condition
// and the receive thread in poll(), so CPU per second of waiting stays near 0.
void BM_IdleWaitCpu(benchmark::State& state) {
    Rig rig;
    const std::uint32_t oldWait = NetResponseWaitMs(), oldExpiry = NetSessionExpiryMs();
    SetNetTimeLimits(500, 30000);
    rig.fake->SetStatusFor(8, 0);
    rig.fake->QueueFaults(std::vector<testkit::FakeFault>(1000, testkit::FakeFault::Drop));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        DevStatusBytes status;
        rig.proto->GetDeviceStatus(&status, rig.mac);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += ProcessCpuSeconds() - c0;
    }
    SetNetTimeLimits(oldWait, oldExpiry);
    state.counters["cpu_ms_per_s_waiting"] = wall > 0 ? cpu * 1000.0 / wall : 0;
}
BENCHMARK(BM_IdleWaitCpu)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
