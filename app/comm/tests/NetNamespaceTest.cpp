// A real broadcast between two network namespaces joined by a veth pair: the
// program's endpoint in one, a fake TERVIXFD device in the other. Skipped
// where namespaces cannot be made (no privileges, no ip tool).
#include "app/comm/TERVIXFDNetProtocol.h"
#include "testkit/TestUtil.h"
#include "testkit/udpfake/FakeNetDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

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
    }
    ~Namespaces() { testkit::RunCommand("ip netns del " + a_ + " 2>/dev/null; ip netns del " + b_ + " 2>/dev/null"); }
    bool ok() const { return ok_; }
    // Runs fn on a thread that has entered the namespace; sockets it makes stay there.
    bool RunIn(bool inA, const std::function<void()>& fn) const {
        bool entered = false;
        std::thread t([&] {
            const int fd = ::open(("/var/run/netns/" + (inA ? a_ : b_)).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            entered = ::setns(fd, CLONE_NEWNET) == 0;
            ::close(fd);
            if (entered) fn();
        });
        t.join();
        return entered;
    }

private:
    std::string a_, b_;
    bool ok_ = false;
};

}  // namespace

TEST(NetNamespace, BroadcastReachesDeviceInOtherNamespace) {
    Namespaces ns;
    if (!ns.ok()) GTEST_SKIP() << "network namespaces cannot be made here";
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
    for (int i = 0; i < 400 && proto.GetSearchResultCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DevConnectInfo found[2];
    ASSERT_EQ(proto.PopSearchResults(found, 2), 1);
    EXPECT_EQ(found[0].Ip, L"10.213.0.2");
    NetDevInfo info;
    EXPECT_EQ(proto.GetDeviceInfo(&info, fake->MacText()), 1);
    EXPECT_EQ(info.Device.Model, 16);
    // Our own broadcast looped back to us is never taken for an answer.
    EXPECT_EQ(fake->Requests().size(), 2u);
}
