#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TervixFdPayload.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace nettest {

namespace {

class FdProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        fake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.2", 0);
        endpoint = MakeEndpoint(fake->Port(), {"127.0.0.2"});
        proto = std::make_unique<CTERVIXFDNetProtocol>(endpoint.get());
        proto->SetReceive(true);
        mac = fake->MacText();
    }
    void TearDown() override {
        proto.reset();
        endpoint.reset();
    }
    std::string Text(const testkit::FakeRequest& r) { return std::string(r.payload.begin(), r.payload.end()); }

    ShortLimits limits{kAnswerWaitMs, 30000};
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> proto;
    std::wstring mac;
};

}  // namespace

TEST_F(FdProtocol, SearchKeepsKnownDevicesOnly) {
    auto unknown = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", fake->Port(), 0x57, 999);
    auto ep = MakeEndpoint(fake->Port(), {"127.0.0.2", "127.0.0.3"});
    CTERVIXFDNetProtocol p(ep.get());
    p.SetReceive(true);
    p.Sessions().SetSequence(0x10);
    ASSERT_EQ(p.SendSearch(), 1);
    // Both answers, the unknown device's too, have been handled.
    ASSERT_TRUE(testkit::WaitUntil([&] { return ep->DeliveredCount() >= 2; }));
    DevConnectInfo found[4];
    ASSERT_EQ(p.PopSearchResults(found, 4), 1);
    EXPECT_EQ(found[0].Model, 16);
    EXPECT_EQ(found[0].ConnKind, DevConnTervixFdNet);
    EXPECT_EQ(found[0].Mac, mac);
    EXPECT_EQ(found[0].Ip, L"127.0.0.2");
    // The search as it went on the wire.
    const testkit::Bytes golden = {0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x10,
                                   0x01, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x23, 0x79};
    ASSERT_EQ(fake->Requests().size(), 1u);
    EXPECT_EQ(fake->Requests()[0].wire, golden);
}

TEST_F(FdProtocol, DeviceInformationAndBoard) {
    NetDevInfo info;
    ASSERT_EQ(proto->GetDeviceInfo(&info, mac), 1);
    EXPECT_EQ(info.Device.Model, 16);
    EXPECT_EQ(info.DevTypeCode, 108);
    EXPECT_EQ(info.CloudSN, L"CLOUD-42");
    NetBoardInfo board;
    ASSERT_EQ(proto->ReadBoardInfo(&board, mac), 1);
    EXPECT_EQ(board.HwVersion, 0x0102);
    EXPECT_EQ(board.Further[0], 3);
    EXPECT_EQ(board.FwVersion, 0x0210);
    EXPECT_EQ(board.Further[1], 7);
    EXPECT_EQ(board.HwType, "TERVIXFD-PB1");
    char cloud[33];
    ASSERT_EQ(proto->GetCloudSN(cloud, mac), 1);
    EXPECT_STREQ(cloud, "CLOUD-42");
    fake->SetDevInfoJson(R"({"DevType":999,"SN":"x"})");
    EXPECT_EQ(proto->GetDeviceInfo(&info, mac), 0);
}

TEST_F(FdProtocol, ConfigurationWithClosingPacketAndPulls) {
    // Each dropped answer costs one wait; a late one is taken by the next try.
    ShortLimits drops{500, 5000};
    const auto image = Pattern(2049);
    fake->QueueFaults({FakeFault::Drop, FakeFault::Split, FakeFault::JunkFirst, FakeFault::Corrupt});
    ASSERT_EQ(proto->SendRequest(mac, 2, 2, image.data(), 2049), 1);
    EXPECT_EQ(fake->Config(), image);
    // Data packets 0..2, then the empty closing packet with index 3.
    std::vector<int> indexes;
    for (const auto& r : RequestsOf(*fake, 2, 2))
        if (indexes.empty() || indexes.back() != r.index) indexes.push_back(r.index);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3}));
    const auto closing = RequestsOf(*fake, 2, 2).back();
    EXPECT_EQ(closing.count, 3);
    EXPECT_EQ(closing.length, 0);
    EXPECT_EQ(closing.last, 1);
    EXPECT_EQ(closing.status, 0xFF);

    const auto big = Pattern(3000);
    fake->SetConfig(big);
    fake->QueueFaults({FakeFault::None, FakeFault::HoldOne, FakeFault::Duplicate});
    ASSERT_EQ(proto->GetDeviceConfigSize(mac), 3000);
    std::vector<std::uint8_t> part(100);
    ASSERT_EQ(proto->GetDeviceConfig(part.data(), 100, mac), 1);  // the buffer's length only
    EXPECT_TRUE(std::equal(part.begin(), part.end(), big.begin()));
    EXPECT_EQ(proto->GetDeviceConfig(part.data(), 100, L"00:14:97:12:34:57"), 0);
}

TEST_F(FdProtocol, StatusClockAndControl) {
    DevStatusBytes status;
    ASSERT_EQ(proto->GetDeviceStatus(&status, mac), 1);
    const BYTE expected[6] = {1, 3, 0, 1, 255, 255};  // no GPS object: -1 stays
    EXPECT_TRUE(std::equal(status.Bytes, status.Bytes + 6, expected));
    std::uint8_t mobile[4];
    ASSERT_EQ(proto->GetMobileNetStatus(mobile, mac), 1);
    EXPECT_EQ(mobile[0], 3);
    EXPECT_EQ(mobile[1], 27);
    SYSTEMTIME st;
    ASSERT_EQ(proto->GetDeviceTime(&st, mac), 1);
    EXPECT_EQ(st.wSecond, 9);
    ASSERT_EQ(proto->SetDeviceTime(plat::MakeSystemTime(2025, 1, 2, 3, 4, 5, 6), mac), 1);
    EXPECT_EQ(fake->LastControl(), "33.0:2025-01-02T03:04:05.006");
    for (const auto& [value, byte] : {std::pair{2, 1}, std::pair{1, 1}, std::pair{0, 0}}) {
        ASSERT_EQ(proto->DeviceControl(value, mac), 1);
        const auto req = RequestsOf(*fake, 33, 1).back();
        ASSERT_EQ(req.payload.size(), 1u);
        EXPECT_EQ(req.payload[0], byte);
    }
    // The long limits of device control stay with that exchange.
    EXPECT_EQ(NetResponseWaitMs(), kAnswerWaitMs);
}

TEST_F(FdProtocol, StatusCodesFailTheExchange) {
    fake->SetStatusFor(8, 5);
    DevStatusBytes status;
    EXPECT_EQ(proto->GetDeviceStatus(&status, mac), 0);
    fake->SetStatusFor(8, 0);
    fake->SetForcedCount(0);
    EXPECT_EQ(proto->GetDeviceStatus(&status, mac), 0);
}

TEST_F(FdProtocol, PasswordDigestsPerDevice) {
    auto other = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", fake->Port(), 0x57);
    auto ep = MakeEndpoint(fake->Port(), {"127.0.0.2", "127.0.0.3"});
    CTERVIXFDNetProtocol p(ep.get());
    p.SetReceive(true);
    const std::wstring macB = other->MacText();

    // Right after start an empty password carries nothing.
    ASSERT_EQ(p.VerifyPassword(mac, L""), 1);
    EXPECT_TRUE(RequestsOf(*fake, 7, 0).back().payload.empty());

    const std::string first = PasswordToMd5Hex(L"first");
    ASSERT_EQ(p.VerifyPassword(mac, L"first"), 1);
    EXPECT_EQ(Text(RequestsOf(*fake, 7, 0).back()), first);
    // Device B never got a password: its requests do not carry A's.
    ASSERT_EQ(p.RestartDevice(macB), 1);
    EXPECT_TRUE(RequestsOf(*other, 5, 0).back().payload.empty());

    // After a change, the new digest goes with later requests.
    ASSERT_EQ(p.ChangePassword(mac, L"first", L"second"), 1);
    const std::string change = Text(RequestsOf(*fake, 2, 2).back());
    EXPECT_NE(change.find("\"Password\":\t\"" + first + "\""), std::string::npos) << change;
    EXPECT_NE(change.find(PasswordToMd5Hex(L"second")), std::string::npos);
    ASSERT_EQ(p.RestartDevice(mac), 1);
    EXPECT_EQ(Text(RequestsOf(*fake, 5, 0).back()), PasswordToMd5Hex(L"second"));
    EXPECT_EQ(fake->Restarts(), 1);
    // The digest belongs to the device whatever the case of its MAC text.
    std::wstring lower = mac;
    for (auto& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
    ASSERT_EQ(p.RestoreFactory(lower), 1);
    EXPECT_EQ(Text(RequestsOf(*fake, 6, 0).back()), PasswordToMd5Hex(L"second"));
}

TEST_F(FdProtocol, WrongPasswordIsNotKept) {
    FakeNetDevice::Options o;
    o.ip = "127.0.0.3";
    o.port = fake->Port();
    o.passwordDigest = PasswordToMd5Hex(L"right");
    FakeNetDevice locked(o);
    auto ep = MakeEndpoint(fake->Port(), {"127.0.0.3"});
    CTERVIXFDNetProtocol p(ep.get());
    p.SetReceive(true);
    const std::wstring m = locked.MacText();
    EXPECT_EQ(p.VerifyPassword(m, L"wrong"), 0);
    EXPECT_EQ(p.ClearDeviceLog(m), 0);
    EXPECT_TRUE(RequestsOf(locked, 4, 2).back().payload.empty());
    EXPECT_EQ(p.ChangePassword(m, L"wrong", L"new"), 0);
    EXPECT_TRUE(RequestsOf(locked, 2, 2).empty());  // nothing after the failed check
    ASSERT_EQ(p.VerifyPassword(m, L"right"), 1);
    ASSERT_EQ(p.ClearDeviceLog(m), 1);
}

TEST_F(FdProtocol, LogAndNetworkSettings) {
    fake->SetLog(Pattern(1500));
    EXPECT_EQ(proto->FetchDeviceLog(mac), 1500);
    std::vector<std::uint8_t> buf(1500);
    EXPECT_EQ(proto->GetDeviceLog(buf.data(), 1500, mac), 1);
    EXPECT_EQ(proto->GetDeviceLog(buf.data(), 1500, L"00:14:97:12:34:57"), 0);

    NetInfoRecord info;
    info.Device.Model = 15;
    info.Device.Mac = mac;
    info.Ip = L"10.0.0.5";
    info.Dns = L"10.0.0.1";
    info.WifiSsid = L"lab";
    info.WifiPasswd = L"pw123456";
    info.WifiEnable = 1;
    ASSERT_EQ(proto->SetNetInfo(info, mac), 1);
    const auto doc = fake->Config();
    fake->SetConfig(doc);  // the device answers (2, 1) with what it holds
    NetInfoRecord back;
    ASSERT_EQ(proto->GetNetInfo(&back, mac), 1);
    EXPECT_EQ(back.Ip, L"10.0.0.5");
    EXPECT_EQ(back.Dns, L"10.0.0.1");
    EXPECT_EQ(back.WifiDns, L"10.0.0.1");
    EXPECT_EQ(back.WifiSsid, L"lab");
    EXPECT_EQ(back.WifiPasswd, L"pw123456");
    EXPECT_EQ(back.WifiEnable, 1);
}

// A log of the largest size a log may be arrives whole, pulled packet by
// packet, however long the whole transfer takes; and a fetch that is stopped
// ends at its next packet.
TEST_F(FdProtocol, ALogOfTheLargestSizeArrivesWholeUnlessStopped) {
    const testkit::Bytes log = Pattern(kMaxDeviceLogBytes);
    fake->SetLog(log);
    ASSERT_EQ(proto->FetchDeviceLog(mac), kMaxDeviceLogBytes);
    std::vector<std::uint8_t> back(kMaxDeviceLogBytes);
    ASSERT_EQ(proto->GetDeviceLog(back.data(), kMaxDeviceLogBytes, mac), 1);
    EXPECT_TRUE(back == log);

    // The stop comes as the sixth packet of the second fetch is answered,
    // whatever the pace of the machine.
    const int answered = fake->AnswersSent();
    std::atomic<bool> stopped{false};
    fake->SetBeforeAnswer([&] {
        if (!stopped.load() && fake->AnswersSent() >= answered + 5) {
            stopped = true;
            proto->StopLongExchanges();
        }
    });
    const size_t pullsBefore = RequestsOf(*fake, 4, 1).size();
    EXPECT_EQ(proto->FetchDeviceLog(mac), 0);
    const DeviceReply reply = CNetProtocolBase::LastReply();
    fake->SetBeforeAnswer(nullptr);
    // When the fetch ended some other way, say how, for the next reader.
    EXPECT_TRUE(stopped.load()) << "reply " << static_cast<int>(reply) << ", answers "
                                << fake->AnswersSent() - answered << ", requests "
                                << RequestsOf(*fake, 4, 1).size() - pullsBefore;
    // Stopped within a few packets of the call, far from the 16384 it announced.
    EXPECT_LT(RequestsOf(*fake, 4, 1).size(), 16385u + 16u);
    EXPECT_EQ(proto->GetDeviceLog(back.data(), kMaxDeviceLogBytes, mac), 1);  // the log read before stays
}

// A request sent in several packets (a configuration upload) to a device
// that answers its first packet and then falls silent ends at the silence
// limit, counted from the last answered packet on a clock the test owns (it
// moves 100 ms at each reading): far fewer tries of the unanswered packet than
// the ten a packet gets. One whose answers keep coming, however far apart on
// that clock, is sent whole.
TEST_F(FdProtocol, ARequestOfSeveralPacketsEndsAtTheSilenceLimit) {
    ShortLimits quick{200, 5000};
    std::atomic<std::uint64_t> clockMs{0};
    SetNetSilenceClock([&] { return clockMs.fetch_add(100); });
    SetNetRequestSilenceMs(400);
    const auto image = Pattern(3000);  // three data packets and the closing one
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent after the first packet" : "answering");
        fake->ClearRequests();
        if (silent) fake->QueueFaults({FakeFault::None, FakeFault::Drop, FakeFault::Drop, FakeFault::Drop,
                                       FakeFault::Drop, FakeFault::Drop, FakeFault::Drop, FakeFault::Drop,
                                       FakeFault::Drop, FakeFault::Drop, FakeFault::Drop, FakeFault::Drop});
        const int sent = proto->SendRequest(mac, 2, 2, image.data(), static_cast<int>(image.size()));
        const auto packets = RequestsOf(*fake, 2, 2);
        if (!silent) {
            EXPECT_EQ(sent, 1);
            EXPECT_EQ(fake->Config(), image);
            continue;
        }
        EXPECT_EQ(sent, 0);
        int triesOfSecond = 0;
        for (const auto& p : packets) triesOfSecond += p.index == 1 ? 1 : 0;
        EXPECT_GE(triesOfSecond, 1);
        EXPECT_LT(triesOfSecond, 10) << "ended by the tries, not by the silence limit";
    }
    SetNetSilenceClock(nullptr);
    SetNetRequestSilenceMs(60000);
}

TEST_F(FdProtocol, FirmwareWithClosingPacket) {
    ShortLimits drops{500, 5000};
    const auto image = Pattern(2048);
    fake->QueueFaults({FakeFault::Drop, FakeFault::None, FakeFault::Drop});
    ASSERT_EQ(proto->StartFirmwareUpdate(image.data(), 2048, mac), 1);
    int progress = -1;
    EXPECT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), 1);  // running from the start
    ASSERT_TRUE(testkit::WaitUntil([&] { return !proto->IsFirmwareRunning(); }));
    ASSERT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), 1);
    EXPECT_EQ(progress, 100);
    // Another device's progress is none of this transfer's.
    progress = -1;
    EXPECT_EQ(proto->GetFirmwareUpdateProgress(&progress, L"00:14:97:00:00:99"), 0);
    EXPECT_EQ(progress, -1);
    EXPECT_EQ(fake->Firmware(), image);
    EXPECT_EQ(RequestsOf(*fake, 3, 0).back().index, 2);  // the closing packet
}

// Every byte of the image acknowledged is not yet the transfer's end: the
// closing packet still goes, and the device may refuse it or say nothing. The
// figure reaches 100 only once that packet was answered.
TEST_F(FdProtocol, FirmwareIsWholeOnceItsClosingPacketIsAnswered) {
    const auto image = Pattern(2048);
    std::atomic<bool> reached{false}, held{true};
    fake->SetBeforeAnswer([&] {
        const auto requests = fake->Requests();
        if (requests.empty() || requests.back().cmd != 3 || requests.back().index != 2) return;
        reached = true;
        testkit::WaitUntil([&] { return !held.load(); });
    });
    ASSERT_EQ(proto->StartFirmwareUpdate(image.data(), 2048, mac), 1);
    ASSERT_TRUE(testkit::WaitUntil([&] { return reached.load(); }));
    int progress = -1;
    EXPECT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), 1);
    EXPECT_EQ(progress, 99);
    held = false;
    ASSERT_TRUE(testkit::WaitUntil([&] { return !proto->IsFirmwareRunning(); }));
    ASSERT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), 1);
    EXPECT_EQ(progress, 100);
    fake->SetBeforeAnswer(nullptr);
}

// The transfer ends as the device said it of the packet that closes the
// image. Answered, at once or late (to a later try of it), the figure reads
// 100. Refused, never answered, or lost with a device that restarts there,
// the read fails and tells how it ended; only where every packet before the
// last was taken may the device hold the image whole, unanswered.
TEST_F(FdProtocol, FirmwareEndsOnTheDevicesWordOnItsClosingPacket) {
    ShortLimits quick{150, 5000};
    enum class Last { Answered, AnsweredLate, Refused, AnswersLost, DeviceRestarts, DataUnanswered };
    struct Row {
        const char* name;
        Last last;
        bool whole;
        DeviceReply reply;  // of a failed read
        bool lastPieceUnanswered;
        bool held;  // the device holds the image (its answers may be lost on the way)
    };
    const Row rows[] = {
        {"closing packet answered", Last::Answered, true, DeviceReply::Unknown, false, true},
        {"closing packet answered late", Last::AnsweredLate, true, DeviceReply::Unknown, false, true},
        {"closing packet refused", Last::Refused, false, DeviceReply::Refused, false, false},
        {"closing packet's answers lost", Last::AnswersLost, false, DeviceReply::NoAnswer, true, true},
        {"device restarts at the closing packet", Last::DeviceRestarts, false, DeviceReply::NoAnswer, true, false},
        {"last data packet's answers lost", Last::DataUnanswered, false, DeviceReply::NoAnswer, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto image = Pattern(2048);  // two data packets (index 0, 1) and the closing one (index 2)
        image[0] = static_cast<std::uint8_t>(r.last);
        std::atomic<bool> lateDone{false};
        switch (r.last) {
        case Last::Answered: break;
        case Last::AnsweredLate:
            // The first try's answer comes after the protocol has given up
            // waiting for it, while it waits for a later try.
            fake->SetBeforeAnswer([&] {
                const auto requests = fake->Requests();
                if (requests.empty() || requests.back().cmd != 3 || requests.back().index != 2 || lateDone) return;
                lateDone = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * NetResponseWaitMs()));
            });
            break;
        case Last::Refused: fake->SetFirmwareVerdict(5); break;
        case Last::AnswersLost: fake->SetFirmwareAnswersLostFrom(2); break;
        case Last::DeviceRestarts: fake->SetRestartDuringFirmware(2, 1000); break;
        case Last::DataUnanswered: fake->SetFirmwareAnswersLostFrom(1); break;
        }
        ASSERT_EQ(proto->StartFirmwareUpdate(image.data(), static_cast<int>(image.size()), mac), 1);
        ASSERT_TRUE(testkit::WaitUntil([&] { return !proto->IsFirmwareRunning(); }));
        int progress = -1;
        EXPECT_EQ(proto->GetFirmwareUpdateProgress(&progress, mac), r.whole ? 1 : 0);
        EXPECT_EQ(progress, r.whole ? 100 : -1);
        EXPECT_EQ(CNetProtocolBase::LastReply(), r.reply);
        EXPECT_EQ(CNetProtocolBase::LastReplyDetail().lastPieceUnanswered, r.lastPieceUnanswered);
        EXPECT_EQ(fake->Firmware() == image, r.held);
        fake->SetBeforeAnswer(nullptr);
        fake->SetFirmwareVerdict(0);
        fake->SetFirmwareAnswersLostFrom(-1);
        fake->EndRestart();
    }
}

// The fakes of tests that run beside each other each hold a port of their
// own: a fake that shared a live one would take the other's requests (an
// answer counted for the wrong test, a fault spent on another's request).
// A second fake of a test, on another address at the first's port (the
// devices answer to one port), finds that port free there, whatever a test
// beside it binds meanwhile.
TEST(FakeDevices, EachHoldsAPortOfItsOwn) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::max(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 16384));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    {
        auto first = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.2", 0);
        for (const char* other : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
            const int beside = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(first->Port()));
            inet_pton(AF_INET, other, &sa.sin_addr);
            EXPECT_NE(::bind(beside, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << other;
            ::close(beside);
        }
        auto second = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", first->Port(), 0x57);
        EXPECT_EQ(second->Port(), first->Port());
    }
    // Enough fakes that ports handed out twice would show, on an address no
    // second fake takes (two descriptors a fake).
    const size_t count = std::min<size_t>(1500, (files.rlim_cur - 200) / 2);
    std::vector<std::unique_ptr<FakeNetDevice>> fakes;
    std::set<int> ports;
    for (size_t i = 0; i < count; ++i) {
        fakes.push_back(MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.9", 0));
        ports.insert(fakes.back()->Port());
    }
    EXPECT_EQ(ports.size(), fakes.size());
}

TEST_F(FdProtocol, BadMacRefusesEverythingButSearch) {
    const std::wstring bad = L"garbage";
    const auto data = Pattern(8);
    NetBytes out;
    NetDevInfo info;
    DevStatusBytes status;
    std::vector<std::uint8_t> buf(8);
    const int results[] = {
        proto->SendRequest(bad, 2, 2, data.data(), 8),
        proto->RequestWithResponse(bad, 9, 1, nullptr, 0, out),
        proto->GetDeviceInfo(&info, bad),
        proto->GetDeviceStatus(&status, bad),
        proto->DeviceControl(1, bad),
        proto->ClearDeviceLog(bad),
        proto->RestartDevice(bad),
        proto->RestoreFactory(bad),
        proto->VerifyPassword(bad, L"pw"),
        proto->ChangePassword(bad, L"a", L"b"),
        proto->StartFirmwareUpdate(data.data(), 8, bad),
        proto->SetNetInfo(NetInfoRecord{}, bad),
        proto->GetDeviceConfigSize(bad),
    };
    for (int r : results) EXPECT_EQ(r, 0);
    EXPECT_TRUE(fake->Requests().empty());
    EXPECT_EQ(proto->SendSearch(), 1);
}

}  // namespace nettest

namespace nettest {

// A request given up at the end of its wait is named in its reply; the
// answer that comes for it later, within the life of its session, is heard
// under that name with the device's word and how late it came: by a listener
// waiting for it, and by one that asks after it came. Once the life is over
// the listener hears that none came (at the answer that comes too late, or
// at the next exchange when none comes at all), and nobody hears of it after.
// The program's clock is the test's: the wait ends as the device holds its answer.
TEST_F(FdProtocol, ALateAnswerIsHeardUnderItsRequestForTheLifeOfItsSession) {
    TestNetClock clock;
    ShortLimits life{2000, 30000};
    const struct {
        const char* what;
        std::uint8_t status;     // the device's word, held back
        std::uint32_t laterMs;   // how much longer after the wait the answer comes
        bool comes;              // false: it never comes (another exchange follows instead)
        bool heard;
    } cases[] = {
        {"done, soon after the wait", 0, 1000, true, true},
        {"refused, soon after the wait", 3, 1000, true, true},
        {"done, at the end of the session's life", 0, 30000 - 2001, true, true},
        {"done, after the session's life", 0, 30000, true, false},
        {"never", 0, 30000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.Move(100000);
        if (c.status) fake->SetStatusFor(5, c.status);
        else fake->ClearStatusFor(5);
        fake->HoldAnswersTo(5, 0);
        fake->SetOnHeld([&] { clock.Move(2001); });
        EXPECT_EQ(proto->RestartDevice(mac), 0);
        const std::uint64_t request = CTERVIXFDNetProtocol::LastReplyDetail().unanswered;
        ASSERT_NE(request, 0u);
        std::atomic<int> calls{0};
        DeviceLateAnswer told;
        ASSERT_TRUE(proto->HearLateAnswer(request, [&](const DeviceLateAnswer& a) {
            told = a;
            ++calls;
        }));
        EXPECT_FALSE(proto->LateAnswerTo(request));
        clock.Move(c.laterMs);
        const std::uint64_t delivered = endpoint->DeliveredCount();
        fake->SetOnHeld(nullptr);
        if (c.comes) {
            ASSERT_EQ(fake->ReleaseHeldAnswers(), 1);
        } else {
            DevStatusBytes status;
            EXPECT_EQ(proto->GetDeviceStatus(&status, mac), 1);
        }
        ASSERT_TRUE(Eventually([&] { return endpoint->DeliveredCount() > delivered; }));
        ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
        EXPECT_EQ(told.answered, c.heard);
        if (c.heard) {
            EXPECT_EQ(told.status, c.status);
            EXPECT_EQ(told.delayMs, 2001 + c.laterMs);
            const auto asked = proto->LateAnswerTo(request);
            ASSERT_TRUE(asked);
            EXPECT_EQ(asked->status, c.status);
            // One who listens after it came is told at once.
            int after = 0;
            EXPECT_TRUE(proto->HearLateAnswer(request, [&](const DeviceLateAnswer&) { ++after; }));
            EXPECT_EQ(after, 1);
        } else {
            EXPECT_EQ(told.delayMs, 30000u);  // the life it was listened for
            EXPECT_FALSE(proto->LateAnswerTo(request));
            EXPECT_FALSE(proto->HearLateAnswer(request, [](const DeviceLateAnswer&) {}));
        }
        fake->StopHolding();
        EXPECT_EQ(calls.load(), 1);
    }
    fake->ClearStatusFor(5);
    // Answered in time, or refused in time: the end is known, nothing is named.
    EXPECT_EQ(proto->RestartDevice(mac), 1);
    EXPECT_EQ(CTERVIXFDNetProtocol::LastReplyDetail().unanswered, 0u);
    fake->SetStatusFor(5, 3);
    EXPECT_EQ(proto->RestartDevice(mac), 0);
    EXPECT_EQ(CTERVIXFDNetProtocol::LastReplyDetail().unanswered, 0u);
    fake->ClearStatusFor(5);
    EXPECT_FALSE(proto->HearLateAnswer(0, [](const DeviceLateAnswer&) {}));
}

}  // namespace nettest
