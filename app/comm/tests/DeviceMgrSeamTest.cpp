// The device operations pages and dialogs reach through IDeviceMgr: each goes
// to the transport of the current connection kind (simulated USB logger, fake
// TERVIX and TERVIXFD loggers on loopback, scripted cloud library) or to none.
// Then the few that are not routed by the kind: bind address, address text,
// cloud upgrade cancel, cloud opens.
#include "app/comm/DeviceMgr.h"

#include "app/comm/NimbraDevMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/fakes/ScriptedNvx.h"
#include "testkit/usbsim/UsbDeviceSim.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace nettest {

namespace {

// The values index the name table in RouteName, so a new route needs its name at the same
// position.
enum Route { None, Usb, Tervix, TervixFd, Cloud };
const char* RouteName(Route r) {
    static const char* names[] = {"none", "USB", "TERVIX", "TERVIXFD", "cloud"};
    return names[r];
}

// Select gives the cloud kind this model, and the last test uses it for every kind, so that there
// only the connection kind can make the answers differ.
constexpr int kCloudModel = 15;
// The scripted cloud answers are stored under the handle derived from this index. Selecting or
// opening another index would find none of them.
constexpr std::uint32_t kCloudIndex = 2;

// Builds one manager over all four transports at once, each with its own traffic count, so a call
// that strays to the wrong transport is seen as well as one that never arrives.
class SeamRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is written and the program directory redirected before any transport
        // is built, so that whatever reads the file during construction finds this one.
        std::filesystem::create_directories(dir_.file("config"));
        testkit::WriteFile(dir_.file("config/device.ini"), "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
        plat::SetProgramDirForTesting(dir_.path());
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);

        sim_ = logger_->Plug(0, 800);
        // The seeded contents match the sizes the operation table uses: a file of 3 bytes and a
        // document of 2.
        sim_->Access([](usbsim::SimStore& s) {
            s.log = "usb log";
            s.files = {{"/rec/a.bin", {1, 2, 3}, std::nullopt}};
            s.gbtDocument = {'{', '}'};
        });
        // Counts the calls that reach the USB library. The hook captures the fixture, so TearDown
        // has to remove it while the fixture still exists.
        logger_->SetBeforeCall([this](DWORD) { ++usbCalls_; });

        // Each fake logger gets its own loopback address. The fakes come first because the
        // endpoints below are built with the ports they report.
        tervixFake_ = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0, 0x11);
        fdFake_ = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x22);
        tervixFake_->SetLog({'t', 'l'});
        fdFake_->SetLog({'f', 'l'});
        tervixEp_ = MakeEndpoint(tervixFake_->Port(), {"127.0.0.2"});
        fdEp_ = MakeEndpoint(fdFake_->Port(), {"127.0.0.3"});
        // The protocols hold plain pointers to the endpoints, so an endpoint may be replaced or
        // destroyed only after its protocol is gone.
        tervix_ = std::make_unique<CTERVIXNetProtocol>(tervixEp_.get());
        fd_ = std::make_unique<CTERVIXFDNetProtocol>(fdEp_.get());

        // Status, device information and log are scripted under one handle, the one Select passes
        // to the cloud manager.
        const NVX_DeviceHandle handle = testkit::ScriptedNvx::HandleOf(kCloudIndex);
        nvx_->status[handle] = R"({"Recorder":{"RecordState":1},"NIC":{"MobileState":2,"MobileSignal":17}})";
        nvx_->infoText[handle] = R"({"DevType":107,"Model":"TERVIXFD-PB2","Firmware":"V1.00.22"})";
        nvx_->log[handle] = "cloud log";
        std::strcpy(nvx_->info.devid, "CLOUDSN");

        // The manager shares ownership of the USB library but only borrows the two protocols and
        // the cloud manager. Those must outlive it, which is why TearDown resets it before them.
        DeviceMgrTransports t;
        t.usbvci = logger_;
        t.tervix = tervix_.get();
        t.tervixFd = fd_.get();
        t.cloud = &cloud_;
        mgr_ = std::make_unique<CDeviceMgr>(std::move(t));
        // Both protocols read their answers: the tests move between their devices.
        tervix_->SetReceive(true);
        fd_->SetReceive(true);
    }
    // Takes things down from the user to the used: first the cloud worker is waited for, then the
    // manager goes, then the protocols it points to. The endpoints and fakes follow as members
    // after this returns.
    void TearDown() override {
        cloud_.WaitUpgradeEnd();
        cloud_.SetDevice(0, 0);
        mgr_.reset();
        fd_.reset();
        tervix_.reset();
        logger_->SetBeforeCall(nullptr);
        plat::SetProgramDirForTesting("");
    }

    // Makes a device of the given kind current in the manager and keeps the cloud manager in step:
    // it holds a handle only while the cloud kind is selected, and 0 otherwise. The network kinds
    // also carry the MAC address of their fake, so that the answers come from that logger.
    void Select(Route kind) {
        DevConnectInfo d;
        switch (kind) {
        case Usb: d.Model = 0; d.ConnKind = DevConnUsb; break;
        case Tervix: d.Model = 8; d.ConnKind = DevConnTervixNet; d.Mac = tervixFake_->MacText(); break;
        case TervixFd: d.Model = 16; d.ConnKind = DevConnTervixFdNet; d.Mac = fdFake_->MacText(); break;
        case Cloud: d.Model = kCloudModel; d.ConnKind = DevConnCloud; break;
        case None: break;
        }
        mgr_->SetCurrentDevice(&d);
        cloud_.SetDevice(kind == Cloud ? testkit::ScriptedNvx::HandleOf(kCloudIndex) : 0, kCloudModel);
    }

    // Calls that reached each transport so far.
    std::map<Route, std::size_t> Traffic() {
        return {{Usb, usbCalls_.load()},
                {Tervix, tervixFake_->Requests().size()},
                {TervixFd, fdFake_->Requests().size()},
                {Cloud, nvx_->Commands().size() + nvx_->opened.size()}};
    }

    // The protocols' firmware threads and the cloud worker run on after the call.
    void SettleFirmware() {
        ASSERT_TRUE(testkit::WaitUntil([&] { return !tervix_->IsFirmwareRunning() && !fd_->IsFirmwareRunning(); }));
        cloud_.WaitUpgradeEnd();
    }

    // Declared first, so it is constructed before the transports and destroyed after them.
    ShortLimits limits_{kAnswerWaitMs, 30000};
    testkit::TempDir dir_;
    std::shared_ptr<testkit::SimVciApi> logger_ = std::make_shared<testkit::SimVciApi>(false);
    std::shared_ptr<usbsim::CUsbDeviceSim> sim_;
    std::atomic<std::size_t> usbCalls_{0};
    // The declaration order of fakes, endpoints, protocols and manager is the order of dependence.
    // Members are destroyed in reverse, so each is gone before what it points to, even if TearDown
    // did not run to its end.
    std::unique_ptr<FakeNetDevice> tervixFake_, fdFake_;
    std::unique_ptr<CUdpEndpoint> tervixEp_, fdEp_;
    std::unique_ptr<CTERVIXNetProtocol> tervix_;
    std::unique_ptr<CTERVIXFDNetProtocol> fd_;
    std::shared_ptr<testkit::ScriptedNvx> nvx_ = std::make_shared<testkit::ScriptedNvx>();
    CNimbraDevMgr cloud_{nvx_};
    std::unique_ptr<CDeviceMgr> mgr_;
};

}  // namespace

TEST_F(SeamRouteTest, EachOperationReachesTheTransportOfTheCurrentKind) {
    // One operation with the transport it must reach for each kind. None means that no transport
    // may see any traffic, not that the call must fail.
    struct Row {
        const char* name;
        std::function<int(IDeviceMgr&)> op;
        Route usb, tervix, fd, cloud;  // where the call goes for each kind
        // Set where a None column may still give a result other than 0. GetFirmwareUpdateState for
        // TERVIXFD is such a case: it answers 1 without asking the logger. For these rows only the
        // traffic is checked.
        bool fixedAnswer = false;      // some kinds answer without asking a device
    };
    const std::vector<BYTE> image(64, 0x5A);
    // The rows run in this order on the same devices, and what one changes is still there for the
    // next. Reading the columns: GetNetDevInfo reaches nothing over USB or TERVIX, but reaches the
    // logger for TERVIXFD and the library for the cloud.
    const std::vector<Row> rows = {
        // First: USB opens lazily, and an open device is not opened again.
        {"ConnectDevice", [](IDeviceMgr& m) { DevConnectInfo d = m.GetCurDevice(); return m.ConnectDevice(&d); },
         Usb, None, None, None, true},
        {"SetDeviceTime", [](IDeviceMgr& m) { return m.SetDeviceTime(plat::MakeSystemTime(2024, 1, 2, 3, 4, 5)); },
         Usb, Tervix, TervixFd, Cloud},
        {"GetDeviceTime", [](IDeviceMgr& m) { SYSTEMTIME st{}; return m.GetDeviceTime(&st); },
         Usb, Tervix, TervixFd, Cloud},
        {"GetMobileNetStatus", [](IDeviceMgr& m) { BYTE b[4]; return m.GetMobileNetStatus(b); },
         Usb, Tervix, TervixFd, Cloud},
        {"GetCloudSN", [](IDeviceMgr& m) { char sn[33]; return m.GetCloudSN(sn); }, Usb, Tervix, TervixFd, Cloud},
        {"GetNetDevInfo", [](IDeviceMgr& m) { NetDevInfo i; return m.GetNetDevInfo(&i); }, None, None, TervixFd, Cloud},
        {"GetDeviceLogSize", [](IDeviceMgr& m) { return m.GetDeviceLogSize(); }, Usb, Tervix, TervixFd, Cloud},
        {"ClearDeviceLog", [](IDeviceMgr& m) { return m.ClearDeviceLog(); }, Usb, Tervix, TervixFd, None},
        {"SetPasswordEnable", [](IDeviceMgr& m) { return m.SetPasswordEnable(0, L"pw"); }, Usb, None, None, None},
        {"ChangePassword", [](IDeviceMgr& m) { return m.ChangePassword(L"old", L"new"); }, Usb, None, TervixFd, None},
        {"GetPasswordResetData", [](IDeviceMgr& m) { std::wstring d; return m.GetPasswordResetData(&d); },
         Usb, None, None, None},
        {"SetPasswordResetCode", [](IDeviceMgr& m) { return m.SetPasswordResetCode(L"unlock"); }, Usb, None, None, None},
        {"GetGbt32960ConfigSize", [](IDeviceMgr& m) { return m.GetGbt32960ConfigSize(); }, Usb, None, None, None},
        {"GetGbt32960Config", [](IDeviceMgr& m) { char b[8]; return m.GetGbt32960Config(b, 2); }, Usb, None, None, None},
        {"SetGbt32960Config", [](IDeviceMgr& m) { return m.SetGbt32960Config("{}", 2); }, Usb, None, None, None},
        {"GetDeviceFileList", [](IDeviceMgr& m) { std::vector<DevFileRecord> f; return m.GetDeviceFileList(f); },
         Usb, None, None, None},
        {"ReadDeviceFile", [](IDeviceMgr& m) { BYTE d[80]; return m.ReadDeviceFile({"/rec/a.bin", 3}, d, 80); },
         Usb, None, None, None},
        {"SetMassStorage", [](IDeviceMgr& m) { return m.SetMassStorage(0); }, Usb, None, None, None},
        {"UpdateFirmware", [&](IDeviceMgr& m) { return m.UpdateFirmware(image.data(), 64, L"/fw.bin"); },
         Usb, Tervix, TervixFd, Cloud},
        {"GetFirmwareUpdateState", [](IDeviceMgr& m) { int s = -1; return m.GetFirmwareUpdateState(&s); },
         Usb, Tervix, None, None, true},
        {"GetFirmwareUpdateProgress", [](IDeviceMgr& m) { int p = -1; return m.GetFirmwareUpdateProgress(&p); },
         Usb, None, None, None, true},
        {"CancelFirmwareUpdate", [](IDeviceMgr& m) { return m.CancelFirmwareUpdate(); }, None, None, None, None},
    };
    // All four kinds run on one fixture, so switching between connected transports is tested along
    // with the routing itself.
    for (const Route kind : {Usb, Tervix, TervixFd, Cloud}) {
        Select(kind);
        for (const Row& row : rows) {
            const Route expected = kind == Usb ? row.usb : kind == Tervix ? row.tervix : kind == TervixFd ? row.fd : row.cloud;
            const auto before = Traffic();
            // The call goes through the interface, the way pages and dialogs make it.
            IDeviceMgr& api = *mgr_;
            const int result = row.op(api);
            // A firmware update returns while its thread still works, so the traffic is counted
            // only after that work has ended.
            if (std::string(row.name) == "UpdateFirmware") SettleFirmware();
            // A fake notes a request on its own thread, which a loaded machine
            // may run after the call has given up on the answer.
            auto after = Traffic();
            // Polls until the expected transport shows new traffic. The outcome of the wait is not
            // checked here, because a transport that stays silent fails the comparison below with
            // a readable message.
            if (expected != None)
                testkit::WaitUntil([&] {
                    after = Traffic();
                    return after.at(expected) > before.at(expected);
                }, testkit::kHangBound);
            // Checks both directions: the expected transport must have new traffic and the other
            // three must have none. With None expected, no transport equals it, so all four must
            // be unchanged.
            for (const Route r : {Usb, Tervix, TervixFd, Cloud})
                EXPECT_EQ(after.at(r) > before.at(r), r == expected)
                    << row.name << " on " << RouteName(kind) << ": " << RouteName(r);
            // Operations a kind does not serve fail without a word to any device.
            if (expected == None && !row.fixedAnswer) {
                EXPECT_EQ(result, 0) << row.name << " on " << RouteName(kind);
            }
        }
    }
}

TEST_F(SeamRouteTest, AnswersComeFromTheRoutedDevice) {
    Select(TervixFd);
    NetDevInfo info;
    ASSERT_EQ(mgr_->GetNetDevInfo(&info), 1);
    EXPECT_EQ(info.Device.ConnKind, DevConnTervixFdNet);
    // The model is derived from the type code in the answer: 108 becomes model 16.
    EXPECT_EQ(info.Device.Model, 16);  // the fake reports type code 108
    Select(Cloud);
    ASSERT_EQ(mgr_->GetNetDevInfo(&info), 1);
    EXPECT_EQ(info.Model, L"TERVIXFD-PB2");
    BYTE mobile[4] = {};
    ASSERT_EQ(mgr_->GetMobileNetStatus(mobile), 1);
    EXPECT_EQ(mobile[0], 2);
    EXPECT_EQ(mobile[1], 17);
    const int size = mgr_->GetDeviceLogSize();
    // The nine characters of "cloud log", without a terminator, so the buffer is sized exactly and
    // the text compared by length.
    ASSERT_EQ(size, 9);
    std::string log(static_cast<std::size_t>(size), '\0');
    ASSERT_EQ(mgr_->GetDeviceLog(log.data(), size), 1);
    EXPECT_EQ(log, "cloud log");
    // The cloud's firmware state is the device's answer to an upgrade of it:
    // before one ran there is none, and nothing stands in for it.
    int state = -1;
    EXPECT_EQ(mgr_->GetFirmwareUpdateState(&state), 0);
    EXPECT_EQ(state, -1);
}

TEST_F(SeamRouteTest, CloudCancelStopsTheRunningUpgradeOnly) {
    Select(Cloud);
    EXPECT_EQ(mgr_->CancelFirmwareUpdate(), 0);  // nothing runs
    // The closed gate holds the upgrade inside the scripted library, so the cancel below is
    // certain to meet one that is running. Without it the small image could be finished first.
    nvx_->upgradeGate.Close();
    const std::vector<BYTE> image(32, 1);
    ASSERT_EQ(mgr_->UpdateFirmware(image.data(), 32, L""), 1);
    // UpdateFirmware only starts the worker. This waits until the worker has reached the gate.
    ASSERT_TRUE(nvx_->upgradeGate.WaitHeld());
    // Another kind never reaches the cloud upgrade.
    Select(Usb);
    EXPECT_EQ(mgr_->CancelFirmwareUpdate(), 0);
    Select(Cloud);
    EXPECT_EQ(mgr_->CancelFirmwareUpdate(), 1);
    // Opened only after the cancel was accepted, so the upgrade finds the request when it
    // continues.
    nvx_->upgradeGate.Open();
    cloud_.WaitUpgradeEnd();
    EXPECT_TRUE(nvx_->upgradeCancelled);
    EXPECT_FALSE(cloud_.IsUpgradeRunning());
    EXPECT_EQ(mgr_->CancelFirmwareUpdate(), 0);
    // A new upgrade runs to its end again.
    nvx_->upgradeCancelled = false;
    ASSERT_EQ(mgr_->UpdateFirmware(image.data(), 32, L""), 1);
    cloud_.WaitUpgradeEnd();
    EXPECT_FALSE(nvx_->upgradeCancelled);
    int percent = 0;
    ASSERT_EQ(mgr_->GetFirmwareUpdateProgress(&percent), 1);
    EXPECT_EQ(percent, 100);
    // The device accepted the image it took whole.
    int state = -1;
    ASSERT_EQ(mgr_->GetFirmwareUpdateState(&state), 1);
    EXPECT_EQ(state, 0);
}

TEST_F(SeamRouteTest, CloudOpensAndRecordListGoToTheCloudLibrary) {
    Select(Usb);  // the cloud dialogs open devices whatever is current
    // The scripted library refuses index 5, for the single open here and for the batch open
    // further down.
    nvx_->refusedOpens = {5};
    EXPECT_EQ(mgr_->OpenCloudDevice(5, kCloudModel), 0);
    // A refused open leaves no handle behind.
    EXPECT_EQ(mgr_->GetCloudHandle(), 0);
    ASSERT_EQ(mgr_->OpenCloudDevice(kCloudIndex, kCloudModel), 1);
    EXPECT_EQ(static_cast<NVX_DeviceHandle>(mgr_->GetCloudHandle()), testkit::ScriptedNvx::HandleOf(kCloudIndex));
    EXPECT_EQ(cloud_.GetModel(), kCloudModel);
    // Opening another device closes the one held before.
    ASSERT_EQ(mgr_->OpenCloudDevice(3, 16), 1);
    EXPECT_EQ(nvx_->closed.back(), testkit::ScriptedNvx::HandleOf(kCloudIndex));

    EXPECT_EQ(mgr_->OpenCloudBatchDevice(5), 0);
    ASSERT_EQ(mgr_->OpenCloudBatchDevice(7), 1);
    // Here 0 is the answer for an opened batch device. Index 5 was refused above, so it gets the
    // code for an unknown batch device instead.
    EXPECT_EQ(mgr_->SetBatchDeviceConfig(7, "{}", 2), 0);
    EXPECT_EQ(mgr_->SetBatchDeviceConfig(5, "{}", 2), CNimbraDevMgr::kNoBatchDevice);

    NVX_RecFileList page{};
    page.count = 1;
    page.entries[0].size = 10;
    page.entries[0].time = 150;  // inside the range asked for
    std::strcpy(page.entries[0].name, "a.dat");
    nvx_->pages = {page};
    // Starts with three entries, so a size of 1 afterwards proves that the list is replaced and
    // not appended to.
    std::vector<NVX_RecFileEntry> files(3);
    // The result reads the other way round from most calls here: 0 comes with a list, and 1 means
    // that no cloud device is open.
    ASSERT_EQ(mgr_->GetCloudRecordFileList(100, 200, files), 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(files[0].name, "a.dat");
    EXPECT_EQ(nvx_->queries.back().startTime, 100u);
    // No cloud device open: 1 and an empty list.
    mgr_->CloseCloudDevice();
    // The list still holds one entry from the query above, so an empty one shows that it is
    // cleared on this path too.
    EXPECT_EQ(mgr_->GetCloudRecordFileList(100, 200, files), 1);
    EXPECT_TRUE(files.empty());
}

TEST_F(SeamRouteTest, BindAddressGoesToBothProtocols) {
    // Both endpoints know the loopback adapter only where a row says so.
    struct Case {
        const char* what;
        bool tervixKnows, fdKnows;
        std::wstring ip;
        int result;
    };
    const std::vector<Case> cases = {
        {"any adapter", false, false, L"", 1},
        {"an adapter both have", true, true, L"127.0.0.1", 1},
        {"TERVIXFD lacks it", true, false, L"127.0.0.1", 0},
        {"TERVIX lacks it", false, true, L"127.0.0.1", 0},
        {"no adapter has 0.0.0.0", true, true, L"0.0.0.0", 0},
    };
    NetAdapterInfo lo;
    lo.Name = L"lo";
    lo.Ip = L"127.0.0.1";
    lo.Addresses = {L"127.0.0.1"};
    // The index is asked from the system, since the number of the loopback interface is not fixed.
    lo.IfIndex = if_nametoindex("lo");
    for (const Case& c : cases) {
        // Each case needs new endpoints, because the adapters are given at construction. The
        // manager goes first, then the protocols, and only then are the endpoints they pointed to
        // replaced. The fakes stay, so their ports remain valid.
        mgr_.reset();
        fd_.reset();
        tervix_.reset();
        auto make = [&](int port, const char* target, bool knows) {
            CUdpEndpoint::Options o;
            // Port 0 lets the system choose a free local port, so the two endpoints cannot
            // collide.
            o.localPort = 0;
            o.remotePort = port;
            o.targets = {target};
            o.adapters = knows ? std::vector<NetAdapterInfo>{lo} : std::vector<NetAdapterInfo>{};
            return std::make_unique<CUdpEndpoint>(o);
        };
        tervixEp_ = make(tervixFake_->Port(), "127.0.0.2", c.tervixKnows);
        fdEp_ = make(fdFake_->Port(), "127.0.0.3", c.fdKnows);
        tervix_ = std::make_unique<CTERVIXNetProtocol>(tervixEp_.get());
        fd_ = std::make_unique<CTERVIXFDNetProtocol>(fdEp_.get());
        DeviceMgrTransports t;
        t.tervix = tervix_.get();
        t.tervixFd = fd_.get();
        mgr_ = std::make_unique<CDeviceMgr>(std::move(t));
        tervix_->SetReceive(true);
        fd_->SetReceive(true);
        EXPECT_EQ(mgr_->SetNetBindAddress(c.ip), c.result) << c.what;
    }
    // Bound to loopback, both still reach their devices.
    ASSERT_EQ(mgr_->SetNetBindAddress(L"127.0.0.1"), 1);
    Select(Tervix);
    SYSTEMTIME st{};
    EXPECT_EQ(mgr_->GetDeviceTime(&st), 1);
    Select(TervixFd);
    EXPECT_EQ(mgr_->GetDeviceTime(&st), 1);
}

TEST_F(SeamRouteTest, AddressTextIsAStrictMacOfTheCurrentDevice) {
    Select(TervixFd);
    const std::wstring own = fdFake_->MacText();
    struct Case {
        std::wstring set;
        std::wstring answer;
    };
    // Accepted are six pairs of hex digits joined by colons, answered in upper case. Empty text,
    // five pairs, dashes or a leading space make the answer fall back to the address of the
    // current device.
    const std::vector<Case> cases = {
        {L"", own},
        {L"00:14:97:aa:bb:0c", L"00:14:97:AA:BB:0C"},
        {L"00:14:97:AA:BB", own},
        {L"00-14-97-AA-BB-0C", own},
        {L" 00:14:97:AA:BB:0C", own},
    };
    for (const Case& c : cases) {
        // Nothing is reset between cases, so the third one, with five pairs, also shows that
        // rejected text drops the accepted address of the second instead of keeping it.
        mgr_->SetAddressText(c.set);
        EXPECT_EQ(mgr_->GetAddressText(), c.answer) << std::string(c.set.begin(), c.set.end());
    }
    // Selecting the same device again keeps it; another device forgets it.
    mgr_->SetAddressText(L"00:14:97:AA:BB:0C");
    DevConnectInfo same = mgr_->GetCurDevice();
    mgr_->SetCurrentDevice(&same);
    EXPECT_EQ(mgr_->GetAddressText(), L"00:14:97:AA:BB:0C");
    // After a download the device is selected again under the new address: a change.
    same.Mac = mgr_->GetAddressText();
    mgr_->SetCurrentDevice(&same);
    mgr_->SetAddressText(L"bad");
    EXPECT_EQ(mgr_->GetAddressText(), L"00:14:97:AA:BB:0C");
    // A valid address set for the TERVIXFD logger must not follow to the TERVIX one, which answers
    // with its own.
    mgr_->SetAddressText(L"00:14:97:01:02:03");
    Select(Tervix);
    EXPECT_EQ(mgr_->GetAddressText(), tervixFake_->MacText());
}

// A manager built without a protocol or the cloud library still gives what a
// kind answers without asking a device, and fails the rest.
TEST(DeviceMgrWithoutProtocols, KindsStillGiveTheAnswersThatNeedNoDevice) {
    CDeviceMgr mgr{DeviceMgrTransports{}};
    // What each kind must answer with no transport behind it. The state variables are preset to
    // -1, so -1 in the table means the call left its output unwritten.
    struct Case {
        int kind;
        int updateResult, updateState;  // GetFirmwareUpdateState
        BOOL passwordResult;
        int passwordState;  // GetPasswordState
        PasswordAnswer check;
    };
    // TERVIXFD is the exception: it reports update state 0 and password state 0x101 by itself, and
    // its password check ends in NoAnswer. The other two kinds fail both state calls and refuse
    // the check.
    const Case cases[] = {
        {DevConnTervixNet, 0, -1, FALSE, -1, PasswordAnswer::Refused},
        {DevConnTervixFdNet, 1, 0, TRUE, 0x101, PasswordAnswer::NoAnswer},
        // The cloud's firmware state is the device's answer to its upgrade: none without the library.
        {DevConnCloud, 0, -1, FALSE, -1, PasswordAnswer::Refused},
    };
    for (const Case& c : cases) {
        // Adds the connection kind to each failure message, since the checks below are the same
        // for all rows.
        SCOPED_TRACE(c.kind);
        DevConnectInfo device;
        device.Model = kCloudModel;
        device.ConnKind = c.kind;
        mgr.SetCurrentDevice(&device);
        int state = -1;
        EXPECT_EQ(mgr.GetFirmwareUpdateState(&state), c.updateResult);
        EXPECT_EQ(state, c.updateState);
        state = -1;
        EXPECT_EQ(mgr.GetPasswordState(&state), c.passwordResult);
        EXPECT_EQ(state, c.passwordState);
        EXPECT_EQ(mgr.CheckPassword(L"abc"), c.check);
        // Gives 0 for every kind, so unlike CheckPassword it does not tell a missing answer from a
        // refusal.
        EXPECT_EQ(mgr.VerifyPassword(L"abc"), 0);
        // Succeeds for all three kinds although there is no device to tell.
        EXPECT_EQ(mgr.SetRealTimeTransfer(TRUE), TRUE);
        int progress = -1;
        EXPECT_EQ(mgr.GetFirmwareUpdateProgress(&progress), 0);
        // A null record is answered with FALSE, the same as a valid one when no board can be read.
        EXPECT_EQ(mgr.ReadBoardInfo(nullptr), FALSE);
        BoardInfoRecord board{};
        EXPECT_EQ(mgr.ReadBoardInfo(&board), FALSE);
    }
}

}  // namespace nettest
