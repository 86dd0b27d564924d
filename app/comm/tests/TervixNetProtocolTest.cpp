/*
 * Drives the network protocol class against fake loggers on loopback addresses, so requests pass
 * through a real endpoint and can be inspected at the other end. A test sets up the fake's state
 * or queues faults for its answers, calls the protocol with the device's MAC text, then checks
 * both the result and the requests the fake recorded. Larger data travels in numbered packets with
 * retries, and firmware is sent in the background while the test polls its progress. Receiving has
 * to be switched on before an answer can be read.
 */
#include "foundation/Base64.h"
#include "foundation/Utility.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <thread>

namespace nettest {

namespace {

// Members are destroyed in reverse order, so the limits, declared first, outlast the fake, the
// endpoint and the protocol.
class TervixProtocol : public ::testing::Test {
protected:
    // The fake comes first because the endpoint needs the port it reports, and the protocol in
    // turn needs the endpoint.
    void SetUp() override {
        fake = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0);
        endpoint = MakeEndpoint(fake->Port(), {"127.0.0.2"});
        proto = std::make_unique<CTERVIXNetProtocol>(endpoint.get());
        proto->SetReceive(true);
        mac = fake->MacText();
    }
    void TearDown() override {
        // The protocol holds a raw pointer to the endpoint and so has to go before it.
        proto.reset();
        endpoint.reset();
    }

    ShortLimits limits{kAnswerWaitMs, 30000};
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXNetProtocol> proto;
    std::wstring mac;
};

}  // namespace

TEST_F(TervixProtocol, SearchListsEachDeviceOnce) {
    auto second = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.3", fake->Port(), 0x57, 10);
    auto ep = MakeEndpoint(fake->Port(), {"127.0.0.2", "127.0.0.3", "127.0.0.2"});
    CTERVIXNetProtocol p(ep.get());
    p.SetReceive(true);
    ASSERT_EQ(p.SendSearch(), 1);
    // Three answers: 127.0.0.2 is asked twice and answers twice.
    ASSERT_TRUE(testkit::WaitUntil([&] { return ep->DeliveredCount() >= 3; }));
    DevConnectInfo found[4];
    ASSERT_EQ(p.PopSearchResults(found, 4), 2);
    // Answers may arrive in either order; sorting by address makes the indexes below dependable.
    std::sort(found, found + 2, [](const auto& a, const auto& b) { return a.Ip < b.Ip; });
    EXPECT_EQ(found[0].Model, 8);
    EXPECT_EQ(found[0].ConnKind, DevConnTervixNet);
    EXPECT_EQ(found[0].Mac, L"00:14:97:12:34:AB");
    EXPECT_EQ(found[0].Ip, L"127.0.0.2");
    EXPECT_EQ(found[0].SerialNo, L"SN0001");
    EXPECT_EQ(found[0].DevName, L"bench-1");
    EXPECT_EQ(found[1].Model, 10);
    // The last byte is the 0x57 given to the second fake, which tells the two devices apart.
    EXPECT_EQ(found[1].Mac, L"00:14:97:12:34:57");
    // Popping takes the results out of the list, so nothing is left to count.
    EXPECT_EQ(p.GetSearchResultCount(), 0);
}

TEST_F(TervixProtocol, ReceiveFlagOffReadsNothing) {
    proto->SetReceive(false);
    {
        // The wait is certain to run out here, so it is kept short.
        ShortLimits unanswered{300, 5000};
        EXPECT_EQ(proto->SetRecording(1, mac), 0);
    }
    // The fake takes requests on a thread of its own and in the order they
    // came: once it has answered a later request, it holds every earlier one.
    proto->SetReceive(true);
    NetBoardInfo info;
    ASSERT_EQ(proto->ReadBoardInfo(&info, mac), 1);
    // The recording request did reach the device although the call returned 0: switching receive
    // off stops the reading of answers, not the sending.
    EXPECT_EQ(RequestsOf(*fake, 5, 2).size(), 1u);  // a single request is tried once
}

TEST_F(TervixProtocol, BoardInfoRequestAndAnswer) {
    NetBoardInfo info;
    ASSERT_EQ(proto->ReadBoardInfo(&info, mac), 1);
    // Versions are packed as high byte and low byte: 513 is 0x0201 and 258 is 0x0102.
    EXPECT_EQ(info.HwVersion, 513);
    EXPECT_EQ(info.FwVersion, 258);
    EXPECT_EQ(info.SerialNo, "SN0001");
    EXPECT_EQ(info.CanCount, 2);
    EXPECT_EQ(info.Further[0], 7);
    const auto req = RequestsOf(*fake, 5, 1);
    ASSERT_EQ(req.size(), 1u);
    // The request names the wanted keys with zero values, and the answer fills them in.
    EXPECT_EQ(std::string(req[0].payload.begin(), req[0].payload.end()),
              "[DevRTParam]\r\nCANCount=0\r\nDevelopVersion=0\r\nFirmware=0.0\r\nHardware=0.0\r\nSN=00\r\n");
    // The length field counts two bytes more than the payload.
    EXPECT_EQ(req[0].length, req[0].payload.size() + 2);
}

TEST_F(TervixProtocol, RunTimeParameters) {
    std::uint8_t status[4];
    ASSERT_EQ(proto->GetDeviceStatus(status, mac), 1);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(status[1], 1);
    EXPECT_EQ(status[2], 0);
    EXPECT_EQ(status[3], 1);
    // The nines differ from the expected values, so a byte left unwritten would show.
    std::uint8_t mobile[4] = {9, 9, 9, 9};
    ASSERT_EQ(proto->GetMobileNetStatus(mobile, mac), 1);
    EXPECT_EQ(mobile[0], 3);
    EXPECT_EQ(mobile[1], 27);
    EXPECT_EQ(mobile[2], 0);
    // The call is given no buffer size, so the caller has to provide enough room for the text and
    // its end mark.
    char cloud[33];
    ASSERT_EQ(proto->GetCloudSN(cloud, mac), 1);
    EXPECT_STREQ(cloud, "CLOUD-42");
    int state = -1;
    ASSERT_EQ(proto->GetFirmwareUpdateState(&state, mac), 1);
    EXPECT_EQ(state, 0);
    SYSTEMTIME st;
    ASSERT_EQ(proto->GetDeviceTime(&st, mac), 1);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMilliseconds, 10);
    ASSERT_EQ(proto->SetDeviceTime(plat::MakeSystemTime(2025, 1, 2, 3, 4, 5, 6), mac), 1);
    // Setters are checked by the text the fake stored, which shows the key and format that were
    // sent.
    EXPECT_EQ(fake->Param("DateTime"), "2025-01-02T03:04:05.006");
    ASSERT_EQ(proto->SetRecording(0, mac), 1);
    EXPECT_EQ(fake->Param("RecordState"), "0");
    ASSERT_EQ(proto->ClearDeviceStorage(mac), 1);
    EXPECT_EQ(fake->Param("StorageClean"), "1");
}

TEST_F(TervixProtocol, ConfigSizeNeedsReadyState) {
    fake->SetParam("DevConfigSize", "4321");
    fake->SetParam("DevConfigState", "1");
    EXPECT_EQ(proto->GetDeviceConfigSize(mac), 4321);
    fake->SetParam("DevConfigState", "2");
    // The size is still 4321, but state 2 hides it and the call gives 0.
    EXPECT_EQ(proto->GetDeviceConfigSize(mac), 0);
}

TEST_F(TervixProtocol, ConfigurationRoundTripOverFaults) {
    // Each dropped answer costs one wait; a late one is taken by the next try.
    ShortLimits drops{500, 5000};
    // 2049 is 2 * 1024 + 1, so the image doesn't end on a packet boundary; it takes three packets,
    // as the pulls below show.
    const auto image = Pattern(2049);
    struct Case {
        const char* name;
        std::vector<FakeFault> faults;
    };
    const Case cases[] = {
        {"clean", {}},
        {"three drops", {FakeFault::Drop, FakeFault::Drop, FakeFault::Drop}},
        {"split and junk", {FakeFault::Split, FakeFault::JunkFirst, FakeFault::Split}},
        {"corrupt then duplicate", {FakeFault::Corrupt, FakeFault::Duplicate, FakeFault::Duplicate}},
        {"reordered", {FakeFault::HoldOne, FakeFault::None, FakeFault::HoldOne}},
    };
    for (const auto& c : cases) {
        // Emptying the stored configuration keeps a case from passing on bytes left by the one
        // before.
        fake->SetConfig({});
        fake->QueueFaults(c.faults);
        ASSERT_EQ(proto->SetDeviceConfig(image.data(), static_cast<int>(image.size()), mac), 1) << c.name;
        EXPECT_EQ(fake->Config(), image) << c.name;
        // A single request is tried once: the faults hit the pulls.
        std::vector<FakeFault> pulls = {FakeFault::None};
        // The first answer uses up the None, so with three drops it is the pull of index 1 that
        // fails three times and succeeds on the fourth try.
        pulls.insert(pulls.end(), c.faults.begin(), c.faults.end());
        fake->QueueFaults(pulls);
        NetBytes back;
        ASSERT_EQ(proto->ReadDeviceConfig(back, mac), 1) << c.name;
        EXPECT_EQ(back, image) << c.name;
    }
    // The answer was pulled with indexes 1..3, the last flag on 3 only.
    fake->ClearRequests();
    NetBytes back;
    ASSERT_EQ(proto->ReadDeviceConfig(back, mac), 1);
    const auto reads = RequestsOf(*fake, 3, 1);
    // One opening request plus three pulls makes four; reads[0] is the opening one, and the packet
    // numbers go on from it without a gap.
    ASSERT_EQ(reads.size(), 4u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(reads[i].index, i);
        EXPECT_EQ(reads[i].count, 3);
        EXPECT_EQ(reads[i].last, i == 3 ? 1 : 0);
        EXPECT_EQ(reads[i].number, reads[0].number + i);
        // A length of 2 means an empty payload, by the same rule as in the board information
        // request.
        EXPECT_EQ(reads[i].length, 2);
    }
    std::vector<std::uint8_t> small(100);
    EXPECT_EQ(proto->GetDeviceConfig(small.data(), 100, mac), 0);  // does not fit whole
    std::vector<std::uint8_t> room(4096);
    EXPECT_EQ(proto->GetDeviceConfig(room.data(), 4096, mac), 1);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), room.begin()));
}

TEST_F(TervixProtocol, TenTriesPerPacketThenFailure) {
    ShortLimits drops{300, 5000};
    const auto image = Pattern(1500);
    fake->QueueFaults(std::vector<FakeFault>(9, FakeFault::Drop));
    // Nine lost answers still leave the tenth try, so the transfer succeeds. The limit is per
    // packet, and packet 1 then starts with its own count.
    ASSERT_EQ(proto->SetDeviceConfig(image.data(), 1500, mac), 1);
    EXPECT_EQ(RequestsOf(*fake, 3, 2).size(), 11u);  // packet 0 ten times, packet 1 once
    fake->ClearRequests();
    fake->QueueFaults(std::vector<FakeFault>(10, FakeFault::Drop));
    // The tenth loss uses up the tries of packet 0. The transfer stops there, and packet 1 is
    // never sent, as the indexes below show.
    EXPECT_EQ(proto->SetDeviceConfig(image.data(), 1500, mac), 0);
    const auto tries = RequestsOf(*fake, 3, 2);
    EXPECT_EQ(tries.size(), 10u);
    EXPECT_TRUE(std::all_of(tries.begin(), tries.end(), [](const auto& r) { return r.index == 0; }));
}

TEST_F(TervixProtocol, StatusAndCountRules) {
    fake->SetStatusFor(5, 5);
    std::uint8_t status[4];
    // The device does answer, but a status other than 0 turns the answer into a failure.
    EXPECT_EQ(proto->GetDeviceStatus(status, mac), 0);
    fake->SetForcedCount(0);  // a single answer of count 0 fails even with status 0
    EXPECT_EQ(proto->ClearDeviceLog(mac), 0);
}

TEST_F(TervixProtocol, NetworkSettingsTravelEncoded) {
    NetInfoRecord info;
    info.DhcpOff = 1;
    info.Ip = L"192.168.1.20";
    // The name and the password contain "=", which also separates key and value in the sent text;
    // reading them back whole shows that they survive this.
    info.WifiSsid = L"lab=net";
    info.WifiPasswd = L"s3cret==";
    info.NtpServer = L"pool.ntp.org";
    info.WifiMode = 2;
    info.LteEnable = 5;
    ASSERT_EQ(proto->SetNetInfo(info, mac), 1);
    const std::string sent = fake->NetInfoText();
    EXPECT_NE(sent.find("IP=192.168.1.20\r\n"), std::string::npos);
    // DhcpOff 1 is sent as DHCP=0, the opposite sense, and is turned round again when read back.
    EXPECT_NE(sent.find("DHCP=0\r\n"), std::string::npos);
    EXPECT_NE(sent.find("WIFIMode=2\r\n"), std::string::npos);
    // LteEnable is reduced to 0 or 1 for sending, so 5 goes out as 1 and also comes back as 1.
    EXPECT_NE(sent.find("LTEEnable=1\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("s3cret"), std::string::npos);  // never in the clear
    EXPECT_NE(sent.find("WIFIPasswd=" + WideToAnsi(EncodeBase64Text(L"s3cret=="))), std::string::npos);
    NetInfoRecord back;
    ASSERT_EQ(proto->GetNetInfo(&back, mac), 1);
    EXPECT_EQ(back.Ip, info.Ip);
    EXPECT_EQ(back.DhcpOff, 1);
    EXPECT_EQ(back.WifiSsid, info.WifiSsid);
    EXPECT_EQ(back.WifiPasswd, info.WifiPasswd);
    EXPECT_EQ(back.NtpServer, info.NtpServer);
    EXPECT_EQ(back.LteEnable, 1);
}

TEST_F(TervixProtocol, FirmwareProgress) {
    const auto image = Pattern(2500);
    // The logger answers the first packet once the second start was refused:
    // the first transfer is under way then, however fast the machine.
    std::atomic<bool> secondTried{false};
    // The hook refers to a local variable, while the fake belongs to the fixture and outlives the
    // test body; it is therefore removed at the end.
    fake->SetBeforeAnswer([&] { testkit::WaitUntil([&] { return secondTried.load(); }); });
    ASSERT_EQ(proto->StartFirmwareUpdate(image.data(), 2500, mac), 1);
    EXPECT_EQ(proto->StartFirmwareUpdate(image.data(), 2500, mac), 0);  // one at a time
    // This releases the held answer, so it must come after the second start has been tried.
    secondTried = true;
    int progress = -1;
    std::vector<int> seen;
    // Until the transfer ends, however long a loaded machine makes it take.
    testkit::WaitUntil(
        [&] {
            // Only changes are recorded, since polling sees the same value many times.
            if (proto->GetFirmwareUpdateProgress(&progress, mac) && (seen.empty() || seen.back() != progress))
                seen.push_back(progress);
            return !proto->IsFirmwareRunning();
        },
        std::chrono::minutes(5));
    ASSERT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), 1);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(fake->Firmware(), image);
    const auto packets = RequestsOf(*fake, 4, 0);
    ASSERT_EQ(packets.size(), 3u);
    // Two full packets of 1024 bytes leave 2500 - 2048 = 452 for the last.
    EXPECT_EQ(packets[2].payload.size(), 452u);
    // Percentages are rounded down: 1024 * 100 / 2500 gives 40 and 2048 * 100 / 2500 gives 81.
    // Polling may miss a step, so the values are checked but not their number.
    for (int p : seen) EXPECT_TRUE(p == 0 || p == 40 || p == 81 || p == 100) << p;
    fake->SetBeforeAnswer(nullptr);
}

TEST_F(TervixProtocol, FailedFirmwareReportsFailure) {
    fake->SetStatusFor(4, 1);
    const auto image = Pattern(100);
    // Starting succeeds even though the device will refuse the packet: the result only says that
    // the transfer began. The failure shows later, when progress is asked for.
    ASSERT_EQ(proto->StartFirmwareUpdate(image.data(), 100, mac), 1);
    ASSERT_TRUE(testkit::WaitUntil([&] { return !proto->IsFirmwareRunning(); }));
    int progress = -1;
    EXPECT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), 0);
    // A failed query leaves the caller's value as it was.
    EXPECT_EQ(progress, -1);
}

TEST_F(TervixProtocol, LogBelongsToItsDevice) {
    fake->SetLog(Pattern(300));
    NetBytes log;
    ASSERT_EQ(proto->FetchDeviceLog(log, mac), 1);
    EXPECT_EQ(log.size(), 300u);
    std::vector<std::uint8_t> buf(300);
    EXPECT_EQ(proto->GetDeviceLog(buf.data(), 300, mac), 1);
    std::wstring lower = mac;
    for (auto& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
    // Makes sure the MAC contains a letter, as otherwise the lower-case text would be the same and
    // the next check would prove nothing.
    ASSERT_NE(lower, mac);
    // The MAC is compared as exact text here, so the same address in lower case doesn't match.
    EXPECT_EQ(proto->GetDeviceLog(buf.data(), 300, lower), 0);
    // One byte too few for the 300-byte log is refused, as with the configuration; there is no
    // partial success.
    EXPECT_EQ(proto->GetDeviceLog(buf.data(), 299, mac), 0);
    ASSERT_EQ(proto->ClearDeviceLog(mac), 1);
    EXPECT_TRUE(fake->Log().empty());
    ASSERT_EQ(proto->RestoreFactory(mac), 1);
    EXPECT_EQ(fake->FactoryResets(), 1);
}

TEST_F(TervixProtocol, BadMacReachesNoDevice) {
    // Another device on the same LAN would take an all-devices request.
    auto bystander = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.3", fake->Port(), 0x99);
    auto ep = MakeEndpoint(fake->Port(), {"127.0.0.2", "127.0.0.3"});
    CTERVIXNetProtocol p(ep.get());
    p.SetReceive(true);
    const auto image = Pattern(10);
    // The broadcast address is well formed but refused like the broken ones, because these calls
    // change a device and must name a single one.
    for (const std::wstring bad : {L"", L"not a mac", L"FF:FF:FF:FF:FF:FF", L"00:14:97:12:34"}) {
        EXPECT_EQ(p.SetDeviceConfig(image.data(), 10, bad), 0);
        EXPECT_EQ(p.RestoreFactory(bad), 0);
        EXPECT_EQ(p.StartFirmwareUpdate(image.data(), 10, bad), 0);
        NetInfoRecord info;
        EXPECT_EQ(p.SetNetInfo(info, bad), 0);
        EXPECT_EQ(p.ClearDeviceStorage(bad), 0);
    }
    // Both lists are checked because the endpoint sends to both addresses; a refused call must
    // fail before anything is sent.
    EXPECT_TRUE(fake->Requests().empty());
    EXPECT_TRUE(bystander->Requests().empty());
    EXPECT_EQ(bystander->FactoryResets(), 0);
    // A good MAC reaches its device only.
    ASSERT_EQ(p.RestoreFactory(mac), 1);
    EXPECT_EQ(fake->FactoryResets(), 1);
    EXPECT_EQ(bystander->FactoryResets(), 0);
    // The request goes to both addresses, and the bystander drops it because the MAC isn't its
    // own. It may handle it after the addressed device has answered, hence the wait.
    EXPECT_TRUE(Eventually([&] { return bystander->IgnoredRequests() == 1; }));
    EXPECT_EQ(bystander->IgnoredRequests(), 1);
}

}  // namespace nettest
