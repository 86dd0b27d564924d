#pragma once
// A protocol under test on its own endpoint, talking to fake devices on
// 127.0.0.x. A request that is answered waits for its answer as long as a
// loaded machine may take to deliver it; only tests whose answers are dropped
// on purpose shorten the wait, so that each drop costs little.
#include "testkit/Wait.h"
#include "app/comm/DeviceMgr.h"
#include "app/comm/NetSession.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/UdpSocket.h"
#include "testkit/udpfake/FakeNetDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace nettest {

using testkit::FakeFault;
using testkit::FakeNetDevice;

inline std::unique_ptr<FakeNetDevice> MakeFake(FakeNetDevice::Family family, const std::string& ip, int port,
                                               std::uint8_t lastMacByte = 0xAB, int devType = -1) {
    FakeNetDevice::Options o;
    o.family = family;
    o.ip = ip;
    o.port = port;
    o.mac[5] = lastMacByte;
    o.devTypeCode = devType >= 0 ? devType : (family == FakeNetDevice::Family::Tervix ? 8 : 108);
    return std::make_unique<FakeNetDevice>(o);
}

inline std::unique_ptr<CUdpEndpoint> MakeEndpoint(int remotePort, std::vector<std::string> targets) {
    CUdpEndpoint::Options o;
    o.localPort = 0;
    o.remotePort = remotePort;
    o.targets = std::move(targets);
    o.adapters = std::vector<NetAdapterInfo>{};  // the fakes' addresses are never our own
    return std::make_unique<CUdpEndpoint>(o);
}

// A device manager over one TERVIXFD protocol on its own endpoint, with the
// logger of that MAC text and IP text current.
struct FdLoggerDevices {
    FdLoggerDevices(std::unique_ptr<CUdpEndpoint> ep, const std::wstring& mac, const std::wstring& ip)
        : endpoint(std::move(ep)), protocol(std::make_unique<CTERVIXFDNetProtocol>(endpoint.get())) {
        DeviceMgrTransports t;
        t.tervixFd = protocol.get();
        devices = std::make_unique<CDeviceMgr>(std::move(t));
        devices->ListenFor(DevConnTervixFdNet);
        DevConnectInfo d;
        d.Model = 16;
        d.ConnKind = DevConnTervixFdNet;
        d.Mac = mac;
        d.Ip = ip;
        devices->SetCurrentDevice(&d);
    }
    ~FdLoggerDevices() {
        devices.reset();
        protocol.reset();
    }
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> protocol;
    std::unique_ptr<CDeviceMgr> devices;
};

// How long an answered request waits in the tests: the event it asserts on
// comes, so a generous bound costs nothing.
constexpr std::uint32_t kAnswerWaitMs = 5000;

// Sets the process-wide limits for one scope and restores them.
struct ShortLimits {
    explicit ShortLimits(std::uint32_t waitMs = 150, std::uint32_t expiryMs = 5000)
        : oldWait(NetResponseWaitMs()), oldExpiry(NetSessionExpiryMs()) {
        SetNetTimeLimits(waitMs, expiryMs);
    }
    ~ShortLimits() { SetNetTimeLimits(oldWait, oldExpiry); }
    std::uint32_t oldWait, oldExpiry;
};

// The program's network clock, owned by the test for one scope: requests wait,
// give up and live by it, and by nothing else. Move wakes the requests that
// wait now, so that they look at it again.
class TestNetClock {
public:
    explicit TestNetClock(std::uint64_t startMs = 1'000'000) : m_ms(startMs) {
        SetNetClock([this] { return m_ms.load(); });
    }
    ~TestNetClock() { SetNetClock(nullptr); }
    TestNetClock(const TestNetClock&) = delete;
    TestNetClock& operator=(const TestNetClock&) = delete;
    void Move(std::uint64_t ms) {
        m_ms += ms;
        NetClockMoved();
    }

private:
    std::atomic<std::uint64_t> m_ms;
};

inline testkit::Bytes Pattern(size_t n) {
    testkit::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return b;
}

// A fake handles datagrams on its own thread: what it saw of a broadcast that
// another device answered may lag behind the answer. Waits for done(), bounded
// only against a hang.
template <class Pred>
bool Eventually(Pred done) {
    return testkit::WaitUntil(done, testkit::kHangBound, std::chrono::milliseconds(5));
}

// Requests of one cmd/sub the fake received.
inline std::vector<testkit::FakeRequest> RequestsOf(const FakeNetDevice& fake, int cmd, int sub) {
    std::vector<testkit::FakeRequest> out;
    for (const auto& r : fake.Requests())
        if (r.cmd == cmd && r.sub == sub) out.push_back(r);
    return out;
}

}  // namespace nettest
