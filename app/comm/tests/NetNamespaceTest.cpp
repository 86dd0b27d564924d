// Network namespaces the test makes: a real broadcast between two joined by
// a veth pair (the program's endpoint in one, a fake TERVIXFD device in the
// other), and one without a route. Skipped where namespaces cannot be made
// (no privileges, no ip tool).
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/device/DeviceUtility.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/udpfake/FakeNetDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

namespace {

bool RunInNamespace(const std::string& name, const std::function<void()>& fn) {
    bool entered = false;
    std::thread t([&] {
        const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered) fn();
    });
    t.join();
    return entered;
}

// A namespace with its loopback alone: no route leads anywhere else.
class LoneNamespace {
public:
    LoneNamespace() : name_("lsnetC" + std::to_string(getpid())) {
        ok_ = geteuid() == 0 &&
              testkit::RunCommand("(ip netns add " + name_ + " && ip -n " + name_ + " link set lo up) >/dev/null 2>&1 && echo ok")
                      .out.rfind("ok", 0) == 0;
    }
    ~LoneNamespace() { testkit::RunCommand("ip netns del " + name_ + " 2>/dev/null"); }
    bool ok() const { return ok_; }
    bool RunIn(const std::function<void()>& fn) const { return RunInNamespace(name_, fn); }

private:
    std::string name_;
    bool ok_ = false;
};

class Namespaces {
public:
    Namespaces() : a_("lsnetA" + std::to_string(getpid())), b_("lsnetB" + std::to_string(getpid())) {
        const std::string va = "lsva" + std::to_string(getpid() % 100000), vb = "lsvb" + std::to_string(getpid() % 100000);
        const std::string script = "set -e; ip netns add " + a_ + "; ip netns add " + b_ + "; ip link add " + va +
                                   " type veth peer name " + vb + "; ip link set " + va + " netns " + a_ +
                                   "; ip link set " + vb + " netns " + b_ + "; ip -n " + a_ + " addr add 10.213.0.1/24 dev " +
                                   va + "; ip -n " + b_ + " addr add 10.213.0.2/24 dev " + vb + "; ip -n " + a_ +
                                   " link set " + va + " up; ip -n " + b_ + " link set " + vb + " up; ip -n " + a_ +
                                   " link set lo up; ip -n " + b_ + " link set lo up";
        ok_ = geteuid() == 0 && testkit::RunCommand("(" + script + ") >/dev/null 2>&1 && echo ok").out.rfind("ok", 0) == 0;
        // A link set up comes up a moment later; a broadcast sent before goes nowhere.
        const std::string up = "for i in $(seq 1 500); do ip -n " + a_ + " link show " + va + " | grep -q 'state UP' && ip -n " +
                               b_ + " link show " + vb + " | grep -q 'state UP' && echo up && break; sleep 0.02; done";
        up_ = ok_ && testkit::RunCommand(up).out.rfind("up", 0) == 0;
    }
    ~Namespaces() { testkit::RunCommand("ip netns del " + a_ + " 2>/dev/null; ip netns del " + b_ + " 2>/dev/null"); }
    bool ok() const { return ok_; }
    bool up() const { return up_; }
    // Runs fn on a thread that has entered the namespace; sockets it makes stay there.
    bool RunIn(bool inA, const std::function<void()>& fn) const { return RunInNamespace(inA ? a_ : b_, fn); }

private:
    std::string a_, b_;
    bool ok_ = false, up_ = false;
};

}  // namespace

TEST(NetNamespace, BroadcastReachesDeviceInOtherNamespace) {
    Namespaces ns;
    if (!ns.ok()) GTEST_SKIP() << "network namespaces cannot be made here";
    ASSERT_TRUE(ns.up()) << "the namespaces' link never came up";
    std::unique_ptr<testkit::FakeNetDevice> fake;
    ASSERT_TRUE(ns.RunIn(false, [&] {
        testkit::FakeNetDevice::Options o;
        o.ip = "10.213.0.2";
        o.bindToIp = false;  // broadcasts arrive at the any-address
        fake = std::make_unique<testkit::FakeNetDevice>(o);
    }));
    std::unique_ptr<CUdpEndpoint> endpoint;
    bool selected = false;
    ASSERT_TRUE(ns.RunIn(true, [&] {
        CUdpEndpoint::Options e;
        e.localPort = 0;
        e.remotePort = fake->Port();  // the target stays the limited broadcast
        endpoint = std::make_unique<CUdpEndpoint>(e);
        selected = endpoint->SelectAdapter(L"10.213.0.1");
    }));
    ASSERT_TRUE(selected);
    CTERVIXFDNetProtocol proto(endpoint.get());
    proto.SetReceive(true);
    ASSERT_EQ(proto.SendSearch(), 1);
    // The answer, however long a loaded machine takes to pass it on (bounded).
    testkit::WaitUntil([&] { return proto.GetSearchResultCount() != 0; });
    DevConnectInfo found[2];
    ASSERT_EQ(proto.PopSearchResults(found, 2), 1);
    EXPECT_EQ(found[0].Ip, L"10.213.0.2");
    NetDevInfo info;
    EXPECT_EQ(proto.GetDeviceInfo(&info, fake->MacText()), 1);
    EXPECT_EQ(info.Device.Model, 16);
    // Our own broadcast looped back to us is never taken for an answer.
    EXPECT_EQ(fake->Requests().size(), 2u);
}

// Where no route leads to the network, nothing can be sent: the search says
// that its request could not go out (the system's reason kept), and a request
// to a device says that no route leads to it, not that it did not answer.
TEST(NetNamespace, WithoutARouteNothingIsSentAndThatIsSaid) {
    LoneNamespace ns;
    if (!ns.ok()) GTEST_SKIP() << "network namespaces cannot be made here";
    std::unique_ptr<CUdpEndpoint> endpoint;
    ASSERT_TRUE(ns.RunIn([&] {
        CUdpEndpoint::Options e;
        e.localPort = 0;  // the target stays the limited broadcast
        e.adapters = std::vector<NetAdapterInfo>{};
        endpoint = std::make_unique<CUdpEndpoint>(e);
    }));
    ASSERT_TRUE(endpoint->IsOpen());
    CTERVIXNetProtocol tervix(endpoint.get());
    CTERVIXFDNetProtocol fd(endpoint.get());
    DeviceMgrTransports t;
    t.tervix = &tervix;
    t.tervixFd = &fd;
    CDeviceMgr devices(std::move(t));
    EXPECT_EQ(devices.StartNetSearch(3), 1);
    EXPECT_EQ(devices.GetNetListenReport().searchSendError, ENETUNREACH);

    for (const int kind : {DevConnTervixNet, DevConnTervixFdNet}) {
        SCOPED_TRACE(kind);
        DevConnectInfo d;
        d.Model = kind == DevConnTervixNet ? 8 : 16;
        d.ConnKind = kind;
        d.Mac = L"00:14:97:00:00:31";
        d.Ip = L"10.213.9.9";
        devices.SetCurrentDevice(&d);
        DevStatusBytes status;
        EXPECT_EQ(devices.GetDeviceStatus(&status), FALSE);
        EXPECT_EQ(devices.LastReply(), DeviceReply::NoRoute);
        EXPECT_EQ(devices.LastReplyDetail().sendError, ENETUNREACH);
        EXPECT_NE(DeviceReplyText(devices.LastReply(), d, devices.LastReplyDetail()).find(d.Ip), std::wstring::npos);
    }
}
