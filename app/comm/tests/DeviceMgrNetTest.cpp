// The device manager's network routes: the TERVIX and the TERVIXFD protocol
// with the current device's MAC text, against fake devices on loopback.
#include "app/comm/DeviceMgr.h"

#include "app/device/DevicePresence.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/comm/TervixFdPayload.h"

#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "testkit/fakes/ScriptedPasswordPrompt.h"
#include "testkit/TestUtil.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <random>

namespace nettest {

namespace {

class NetRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        tervixFake = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0, 0x11);
        fdFake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x22);
        tervixEp = MakeEndpoint(tervixFake->Port(), {"127.0.0.2"});
        fdEp = MakeEndpoint(fdFake->Port(), {"127.0.0.3"});
        tervix = std::make_unique<CTERVIXNetProtocol>(tervixEp.get());
        fd = std::make_unique<CTERVIXFDNetProtocol>(fdEp.get());
        DeviceMgrTransports t;
        t.tervix = tervix.get();
        t.tervixFd = fd.get();
        mgr = std::make_unique<CDeviceMgr>(std::move(t));
        // Both protocols read their answers: the tests move between their devices.
        tervix->SetReceive(true);
        fd->SetReceive(true);
    }
    void TearDown() override {
        mgr.reset();
        fd.reset();
        tervix.reset();
    }
    void Select(int model, int kind, const std::wstring& mac) {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = kind;
        d.Mac = mac;
        mgr->SetCurrentDevice(&d);
    }

    ShortLimits limits{kAnswerWaitMs, 30000};
    std::unique_ptr<FakeNetDevice> tervixFake, fdFake;
    std::unique_ptr<CUdpEndpoint> tervixEp, fdEp;
    std::unique_ptr<CTERVIXNetProtocol> tervix;
    std::unique_ptr<CTERVIXFDNetProtocol> fd;
    std::unique_ptr<CDeviceMgr> mgr;
};

}  // namespace

TEST_F(NetRouteTest, TervixRoutes) {
    Select(8, DevConnTervixNet, tervixFake->MacText());
    const std::string image = "[GEN]\r\nDevType=8\r\n";
    ASSERT_EQ(mgr->SetDeviceConfig(image.data(), static_cast<int>(image.size())), 1);
    EXPECT_EQ(tervixFake->Config(), testkit::Bytes(image.begin(), image.end()));
    ByteBuffer back;
    ASSERT_EQ(mgr->ReadDeviceConfig(back), 1);
    EXPECT_EQ(std::string(back.begin(), back.end()), image);
    tervixFake->SetLog({'a', 'b', 'c'});
    const int size = mgr->GetDeviceLogSize();
    ASSERT_EQ(size, 3);
    char log[3];
    ASSERT_EQ(mgr->GetDeviceLog(log, 3), 1);
    EXPECT_EQ(std::string(log, 3), "abc");
    EXPECT_EQ(mgr->SetRealTimeTransfer(TRUE), TRUE);
    EXPECT_EQ(mgr->RestartDevice(), FALSE);
    EXPECT_EQ(mgr->RestoreFactory(), TRUE);
    EXPECT_EQ(tervixFake->FactoryResets(), 1);
    int state = 0;
    EXPECT_EQ(mgr->GetPasswordState(&state), FALSE);
    // A network device is "open" by its flag only.
    EXPECT_EQ(mgr->OpenDevice(0), TRUE);
    EXPECT_EQ(mgr->GetDeviceCount(), 1);
}

TEST_F(NetRouteTest, TervixFdRoutes) {
    Select(16, DevConnTervixFdNet, fdFake->MacText());
    const std::string json = R"({"CAN":[]})";
    ASSERT_EQ(mgr->SetDeviceConfig(json.data(), static_cast<int>(json.size())), 1);
    EXPECT_EQ(fdFake->Config(), testkit::Bytes(json.begin(), json.end()));
    ByteBuffer back;
    ASSERT_EQ(mgr->ReadDeviceConfig(back), 1);
    EXPECT_EQ(std::string(back.begin(), back.end()), json);
    fdFake->SetStatusJson(R"({"Recorder":{"RecordState":1,"StorageState":0},"Cloud":{"Connected":1},"GPS":{"State":1,"NumSat":9}})");
    DevStatusBytes status;
    ASSERT_EQ(mgr->GetDeviceStatus(&status), TRUE);
    EXPECT_EQ(status.Bytes[0], 1);
    EXPECT_EQ(status.Bytes[5], 9);
    ASSERT_EQ(mgr->ClearDeviceStorage(), TRUE);
    EXPECT_EQ(fdFake->LastControl().substr(0, 5), "33.1:");
    EXPECT_EQ(mgr->RestartDevice(), TRUE);
    EXPECT_EQ(fdFake->Restarts(), 1);
    int state = 0;
    ASSERT_EQ(mgr->GetPasswordState(&state), TRUE);
    EXPECT_EQ(state, 0x101);
    int fwState = -1;
    ASSERT_EQ(mgr->GetFirmwareUpdateState(&fwState), 1);
    EXPECT_EQ(fwState, 0);
    NetInfoRecord info;
    mgr->GetNetInfo(&info);
    EXPECT_EQ(info.Device.Mac, fdFake->MacText());
}

// The password gate of the commands against a locked device: a refused
// password is told from a device that does not answer at all, which is not
// asked for a password and is named by its address.
TEST_F(NetRouteTest, PasswordGateTellsASilentDeviceFromARefusal) {
    FakeNetDevice::Options o;
    o.ip = "127.0.0.4";
    o.port = fdFake->Port();
    o.mac[5] = 0x44;
    o.passwordDigest = PasswordToMd5Hex(L"right");
    FakeNetDevice locked(o);
    auto ep = MakeEndpoint(fdFake->Port(), {"127.0.0.4"});
    CTERVIXFDNetProtocol proto(ep.get());
    DeviceMgrTransports t;
    t.tervixFd = &proto;
    CDeviceMgr devices(std::move(t));
    devices.ListenFor(DevConnTervixFdNet);
    testkit::ScopedDeviceMgr use(&devices);
    std::wstring silent = LoadLangString(3943);
    silent.replace(silent.find(L"%s"), 2, L"127.0.0.9");

    const struct {
        const char* what;
        std::wstring mac, ip;
        std::optional<std::wstring> typed;
        BOOL result, failed;
        std::wstring message;
        int asked;
    } cases[] = {
        {"wrong password", locked.MacText(), L"127.0.0.4", L"wrong", FALSE, TRUE, LoadLangString(817), 1},
        {"right password", locked.MacText(), L"127.0.0.4", L"right", TRUE, FALSE, L"", 1},
        {"no answer", L"00:14:97:00:00:99", L"127.0.0.9", L"right", FALSE, TRUE, silent, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The silent device is waited for briefly; the others answer.
        std::optional<ShortLimits> silentWait;
        if (c.ip == L"127.0.0.9") silentWait.emplace(300, 5000);
        DevConnectInfo d;
        d.Model = 16;
        d.ConnKind = DevConnTervixFdNet;
        d.Mac = c.mac;
        d.Ip = c.ip;
        devices.SetCurrentDevice(&d);
        testkit::ScriptedPasswordPrompt prompt;
        prompt.answer = c.typed;
        std::wstring message;
        BOOL failed = 7;
        EXPECT_EQ(VerifyDevicePassword(message, &failed), c.result);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(prompt.asked, c.asked);
    }
    ShortLimits silentWait{300, 5000};
    EXPECT_EQ(devices.CheckPassword(L"wrong"), PasswordAnswer::NoAnswer);
    EXPECT_EQ(devices.VerifyPassword(L"right"), 0);
}

// The manager reads the answers of the way the chosen device is reached, and
// of no other way: per kind, which protocol's receive loop runs.
TEST_F(NetRouteTest, ListensForTheChosenWayOnly) {
    const struct {
        int kind;
        bool tervixReads, fdReads;
    } cases[] = {
        {DevConnTervixNet, true, false}, {DevConnTervixFdNet, false, true}, {DevConnUsb, false, false},
        {DevConnCloud, false, false},    {DevConnNone, false, false},       {99, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        tervix->SetReceive(!c.tervixReads);
        fd->SetReceive(!c.fdReads);
        mgr->ListenFor(c.kind);
        EXPECT_EQ(tervix->IsReceiving(), c.tervixReads);
        EXPECT_EQ(fd->IsReceiving(), c.fdReads);
    }
    tervix->SetReceive(true);
    fd->SetReceive(true);
}

// A device an operation holds is answered whatever way is chosen since: its
// way is read on until its last hold goes, and then no longer; a way chosen
// again meanwhile is read on after it.
TEST_F(NetRouteTest, AHeldDevicesWayIsReadUntilItsLastHoldGoes) {
    for (const bool chosenBack : {false, true}) {
        SCOPED_TRACE(chosenBack ? "chosen back" : "another way chosen");
        Select(8, DevConnTervixNet, tervixFake->MacText());
        mgr->ListenFor(DevConnTervixNet);
        HeldDevice first = mgr->HoldCurrentDevice();
        HeldDevice second = mgr->HoldCurrentDevice();
        mgr->ListenFor(DevConnTervixFdNet);
        EXPECT_TRUE(tervix->IsReceiving());
        EXPECT_TRUE(fd->IsReceiving());
        if (chosenBack) mgr->ListenFor(DevConnTervixNet);
        first.reset();
        EXPECT_TRUE(tervix->IsReceiving());
        second.reset();
        EXPECT_EQ(tervix->IsReceiving(), chosenBack);
        EXPECT_EQ(fd->IsReceiving(), !chosenBack);
    }
    tervix->SetReceive(true);
    fd->SetReceive(true);
}

TEST_F(NetRouteTest, AddressTextKeepsTheMacAfterADownload) {
    Select(16, DevConnTervixFdNet, fdFake->MacText());
    // The download worker copies the address into the device before selecting it again.
    DevConnectInfo device = mgr->GetCurDevice();
    device.Mac = mgr->GetAddressText();
    mgr->SetCurrentDevice(&device);
    EXPECT_EQ(mgr->GetCurDevice().Mac, fdFake->MacText());
    const std::string json = "{}";
    EXPECT_EQ(mgr->SetDeviceConfig(json.data(), 2), 1);
}

TEST_F(NetRouteTest, SearchResultsTervixFirst) {
    ASSERT_EQ(mgr->StartNetSearch(3), 1);
    ASSERT_TRUE(Eventually([&] { return mgr->GetNetSearchResultCount() >= 2; }));
    ASSERT_EQ(mgr->GetNetSearchResultCount(), 2);
    DevConnectInfo found[1];
    ASSERT_EQ(mgr->GetNetSearchResults(found, 1), 1);
    EXPECT_EQ(found[0].ConnKind, DevConnTervixNet);
    EXPECT_EQ(mgr->GetNetSearchResultCount(), 1);
    ASSERT_EQ(mgr->GetNetSearchResults(found, 1), 1);
    EXPECT_EQ(found[0].ConnKind, DevConnTervixFdNet);
}

// A status request against loggers of both families whose answer goes wrong
// on the way: a logger that sent nothing did not answer; one that sent what
// makes no answer (a damaged packet, half a datagram, a datagram longer than
// any packet, a flood of well-formed packets that answer nothing) answered,
// and is named with what came; a well-formed answer whose content cannot be
// read is told apart. Each reply's text names the logger by its address.
TEST_F(NetRouteTest, AnswersThatGoWrongAreToldForWhatTheyAre) {
    const struct {
        const char* what;
        FakeFault fault;
        DeviceReply reply;
        std::uint64_t DeviceReplyDetail::*count;  // what came, when something did
    } cases[] = {
        {"silent", FakeFault::Drop, DeviceReply::NoAnswer, nullptr},
        {"damaged packet", FakeFault::Corrupt, DeviceReply::Garbled, &DeviceReplyDetail::unreadableBytes},
        {"half a datagram", FakeFault::HalfOnly, DeviceReply::Garbled, &DeviceReplyDetail::unreadableBytes},
        {"datagram longer than a packet", FakeFault::Overlong, DeviceReply::Garbled,
         &DeviceReplyDetail::overlongDatagrams},
        {"flood of well-formed packets", FakeFault::Flood, DeviceReply::Garbled, &DeviceReplyDetail::strayPackets},
    };
    for (const bool tervixFamily : {true, false}) {
        FakeNetDevice& fake = tervixFamily ? *tervixFake : *fdFake;
        DevConnectInfo d;
        d.Model = tervixFamily ? 8 : 16;
        d.ConnKind = tervixFamily ? DevConnTervixNet : DevConnTervixFdNet;
        d.Mac = fake.MacText();
        d.Ip = tervixFamily ? L"127.0.0.2" : L"127.0.0.3";
        mgr->SetCurrentDevice(&d);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tervixFamily ? "TERVIX, " : "TERVIXFD, ") + c.what);
            fake.QueueFaults({c.fault});
            DevStatusBytes status;
            {
                // Only the silent logger is waited for briefly: what the others
                // send must have come before the wait ends, however slow the machine.
                ShortLimits wait{c.fault == FakeFault::Drop ? 300u : kAnswerWaitMs, 30000};
                EXPECT_EQ(mgr->GetDeviceStatus(&status), FALSE);
            }
            EXPECT_EQ(mgr->LastReply(), c.reply);
            const DeviceReplyDetail detail = mgr->LastReplyDetail();
            if (c.count) {
                EXPECT_GT(detail.*c.count, 0u);
            }
            const std::wstring text = DeviceReplyText(mgr->LastReply(), d, detail);
            EXPECT_NE(text.find(d.Ip), std::wstring::npos);
            if (c.reply == DeviceReply::Garbled) {
                EXPECT_NE(text.find(std::to_wstring(detail.*c.count)), std::wstring::npos) << plat::WideToUtf8(text);
            }
            // The logger is heard again at once: nothing it sent holds up its next answer.
            EXPECT_EQ(mgr->GetDeviceStatus(&status), TRUE);
            EXPECT_EQ(mgr->LastReply(), DeviceReply::Answered);
        }
    }
    // A well-formed answer whose content cannot be read.
    fdFake->SetStatusJson("{not json");
    DevStatusBytes status;
    EXPECT_EQ(mgr->GetDeviceStatus(&status), FALSE);
    EXPECT_EQ(mgr->LastReply(), DeviceReply::Unreadable);
}

// A logger at the address of the device chosen that answers with another
// MAC (another device now sits there, or it answers whatever device a request
// names): in both protocol families the reply says that another device
// answered, and which; the device is not called silent, neither by the status
// nor by the password gate of the commands, and it is not shown lost.
TEST_F(NetRouteTest, AnotherDeviceAnsweringInPlaceOfTheChosenOneIsNamed) {
    const std::wstring chosenMac = L"00:14:97:00:00:77";
    for (const bool tervixFamily : {true, false}) {
        SCOPED_TRACE(tervixFamily ? "TERVIX" : "TERVIXFD");
        FakeNetDevice& fake = tervixFamily ? *tervixFake : *fdFake;
        fake.SetAnswersEveryMac(true);
        DevConnectInfo d;
        d.Model = tervixFamily ? 8 : 16;
        d.ConnKind = tervixFamily ? DevConnTervixNet : DevConnTervixFdNet;
        d.Mac = chosenMac;
        d.Ip = tervixFamily ? L"127.0.0.2" : L"127.0.0.3";
        mgr->SetCurrentDevice(&d);
        DevStatusBytes status;
        EXPECT_EQ(mgr->GetDeviceStatus(&status), FALSE);
        ASSERT_EQ(mgr->LastReply(), DeviceReply::OtherDevice);
        const DeviceReplyDetail detail = mgr->LastReplyDetail();
        EXPECT_EQ(detail.otherMac, fake.MacText());
        EXPECT_EQ(detail.otherIp, d.Ip);
        const std::wstring text = DeviceReplyText(DeviceReply::OtherDevice, d, detail);
        for (const std::wstring& named : {d.Ip, chosenMac, fake.MacText()})
            EXPECT_NE(text.find(named), std::wstring::npos) << plat::WideToUtf8(text);

        CDevicePresence presence;
        for (int poll = 0; poll < 3; ++poll) presence.Note(mgr->LastReply(), detail, d);
        EXPECT_FALSE(presence.Current().lost);
        EXPECT_EQ(presence.Current().text, text);

        if (!tervixFamily) {
            testkit::ScopedDeviceMgr use(mgr.get());
            testkit::ScriptedPasswordPrompt prompt;
            std::wstring message;
            BOOL failed = FALSE;
            DeviceReply reply = DeviceReply::Unknown;
            EXPECT_EQ(VerifyDevicePassword(message, &failed, &reply), FALSE);
            EXPECT_EQ(failed, TRUE);
            EXPECT_EQ(reply, DeviceReply::OtherDevice);
            EXPECT_EQ(message, text);
            EXPECT_EQ(prompt.asked, 0);
        }
        // Asked by its own MAC, the same logger answers as ever.
        d.Mac = fake.MacText();
        mgr->SetCurrentDevice(&d);
        EXPECT_EQ(mgr->GetDeviceStatus(&status), TRUE);
        EXPECT_EQ(mgr->LastReply(), DeviceReply::Answered);
        fake.SetAnswersEveryMac(false);
    }
}

}  // namespace nettest

namespace nettest {

// When the answer to a command comes decides what the program can know of
// its end: within the wait the device's word is taken (done, or not); after
// it the end is unknown and the request is named, and the answer that comes
// within the session's life is heard under that name with the device's word
// and its delay; later, nobody hears it. Over both families and every command
// they have, the device doing it or refusing, answering at times around the
// wait and the life and anywhere up to twice the life. The program's clock is
// the test's; the answer is let go only once the program has moved past the
// moment it comes at.
TEST_F(NetRouteTest, WhenTheAnswerComesDecidesWhatIsKnownOfTheCommand) {
    TestNetClock clock;
    ShortLimits usual{2000, 30000};
    enum class Cmd { Erase, Resume, Pause, Restart, SetClock, NetSettings };
    struct Way {
        bool fdFamily;
        Cmd cmd;
    };
    const Way ways[] = {
        {false, Cmd::Erase}, {false, Cmd::Resume}, {false, Cmd::Pause}, {false, Cmd::SetClock}, {false, Cmd::NetSettings},
        {true, Cmd::Erase},  {true, Cmd::Resume},  {true, Cmd::Pause},  {true, Cmd::Restart},   {true, Cmd::SetClock},
        {true, Cmd::NetSettings},
    };
    const unsigned seed = static_cast<unsigned>(testkit::EnvCount("LS_LATE_SEED", 1149));
    std::mt19937 random(seed);
    const int rounds = testkit::EnvCount("LS_LATE_ROUNDS", 60);
    for (int round = 0; round < rounds; ++round) {
        const Way way = ways[random() % std::size(ways)];
        const bool control = way.fdFamily && (way.cmd == Cmd::Resume || way.cmd == Cmd::Pause);
        const std::uint32_t wait = control ? CTERVIXFDNetProtocol::kControlWaitMs : 2000;
        const std::uint32_t life = control ? CTERVIXFDNetProtocol::kControlExpiryMs : 30000;
        const std::uint32_t moments[] = {0, wait - 1, wait, wait + 1, life - 1, life, life + 1,
                                         static_cast<std::uint32_t>(random() % (2 * life))};
        const std::uint32_t at = moments[random() % std::size(moments)];
        const bool refused = random() % 3 == 0;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " +
                     (way.fdFamily ? "TERVIXFD" : "TERVIX") + " command " + std::to_string(int(way.cmd)) + ", " +
                     (refused ? "refused" : "done") + ", answer at " + std::to_string(at) + " ms");
        FakeNetDevice& fake = way.fdFamily ? *fdFake : *tervixFake;
        if (way.fdFamily) Select(16, DevConnTervixFdNet, fdFake->MacText());
        else Select(8, DevConnTervixNet, tervixFake->MacText());
        clock.Move(200000);  // past every earlier round's sessions
        int cmd = 0, sub = 0;
        switch (way.cmd) {
        case Cmd::Erase:
        case Cmd::Resume:
        case Cmd::Pause: cmd = way.fdFamily ? 33 : 5, sub = way.fdFamily ? 1 : 2; break;
        case Cmd::Restart: cmd = 5, sub = 0; break;
        case Cmd::SetClock: cmd = way.fdFamily ? 33 : 5, sub = way.fdFamily ? 0 : 2; break;
        case Cmd::NetSettings: cmd = 2, sub = 2; break;
        }
        if (refused) fake.SetStatusFor(cmd, 1);
        fake.HoldAnswersTo(cmd, sub);
        auto run = std::async(std::launch::async, [&, command = way.cmd] {
            int result = 0;
            switch (command) {
            case Cmd::Erase: result = mgr->ClearDeviceStorage(); break;
            case Cmd::Resume: result = mgr->SetRecording(1); break;
            case Cmd::Pause: result = mgr->SetRecording(0); break;
            case Cmd::Restart: result = mgr->RestartDevice(); break;
            case Cmd::SetClock: result = mgr->SetDeviceTime(plat::MakeSystemTime(2024, 3, 5, 7, 8, 9, 10)); break;
            case Cmd::NetSettings: {
                NetInfoRecord info;
                info.Device = mgr->GetCurDevice();
                info.Ip = L"192.168.1.20";
                result = mgr->SetNetInfo(&info);
                break;
            }
            }
            return std::pair{result, mgr->LastReplyDetail().unanswered};
        });
        ASSERT_TRUE(Eventually([&] { return fake.HeldAnswers() == 1; }));
        clock.Move(at);
        const bool inTime = at <= wait;
        // An answer after the wait comes once the program has stopped waiting.
        if (!inTime) {
            ASSERT_EQ(run.wait_for(testkit::kHangBound), std::future_status::ready);
        }
        const std::uint64_t delivered = (way.fdFamily ? fdEp : tervixEp)->DeliveredCount();
        ASSERT_EQ(fake.ReleaseHeldAnswers(), 1);
        ASSERT_EQ(run.wait_for(testkit::kHangBound), std::future_status::ready);
        const auto [result, request] = run.get();
        ASSERT_TRUE(Eventually([&] { return (way.fdFamily ? fdEp : tervixEp)->DeliveredCount() > delivered; }));
        if (inTime) {
            EXPECT_EQ(result, refused ? 0 : 1);
            EXPECT_EQ(request, 0u);
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_NE(request, 0u);
            const auto late = mgr->LateAnswerTo(request);
            EXPECT_EQ(late.has_value(), at <= life);
            if (late) {
                EXPECT_EQ(late->status, refused ? 1 : 0);
                EXPECT_EQ(late->delayMs, at);
            }
        }
        fake.StopHolding();
        fake.ClearStatusFor(cmd);
    }
}

}  // namespace nettest
