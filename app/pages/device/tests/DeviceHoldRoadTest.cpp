// A device operation holds the device it began with. Each operation runs as
// the user runs it, on the real page or dialog and the device manager over a
// fake of each way of reaching a device (the USB library core and simulated
// loggers, two loggers of each UDP family on loopback, a scripted cloud
// library with two loggers of an account); at one stage of it the first
// logger's answer waits until another logger has become the program's device,
// as the main window makes it so. Every request of the operation went to the
// first logger, none to the other, and the words shown are about the first.
#include "app/comm/DeviceMgr.h"
#include "app/comm/NimbraDevMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/device/DeviceUtility.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogBatchConfig.h"
#include "app/pages/device/DialogBatchConfigIds.h"
#include "app/pages/device/DialogClearStorage.h"
#include "app/pages/device/DialogClearStorageIds.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDeviceDataIds.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "app/pages/device/DialogDataSetGetProgress.h"
#include "app/pages/device/DialogDevFileList.h"
#include "app/pages/device/DialogSetRealTime.h"
#include "app/pages/device/DialogSetRealTimeIds.h"
#include "app/pages/device/FirmwareUpdate.h"
#include "app/pages/device/FirmwareUpdateIds.h"
#include "app/pages/device/UsbDataTransfer.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "app/pages/logic/DeviceJobRules.h"
#include "app/pages/device/tests/CloudFixture.h"
#include "app/pages/network/CANFDDeviceInfo.h"
#include "app/pages/network/CANFDDeviceInfoIds.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogNetDeviceNetConfigIds.h"
#include "app/pages/network/NetDeviceDataIds.h"
#include "app/device/DeviceCommandIds.h"
#include "app/device/CloudAccount.h"
#include "app/device/DeviceHolds.h"
#include "app/device/DeviceRequest.h"
#include "app/kit/FormPage.h"
#include "app/shell/bars/DevListBtn.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/navigation/PageManager.h"
#include "app/pages/device/DialogDevListTransferInfo.h"
#include "app/pages/device/ListCtrlWithRBtn.h"
#include "platform/CodePage.h"
#include "foundation/EventBus.h"
#include "testkit/QtTestApp.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/SeamFakes.h"
#include "testkit/pages/WaitWindow.h"
#include "testkit/usbsim/UsbDeviceSim.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace holdtest {

using namespace nettest;
using testkit::ClickIn;

enum class Way { Usb, Tervix, TervixFd, Cloud };

const char* WayName(Way way) {
    switch (way) {
    case Way::Usb: return "USB";
    case Way::Tervix: return "TERVIX UDP";
    case Way::TervixFd: return "TERVIXFD UDP";
    case Way::Cloud: return "cloud";
    }
    return "";
}

// The stage of an operation at which the program's device changes: the first
// logger's answer to that request waits until the change is done.
class Stage {
public:
    // On the logger's thread, at each request; only the first that matches counts.
    void Came() {
        if (m_came.exchange(true)) return;
        testkit::WaitUntil([this] { return m_done.load(); });
    }
    bool Waiting() const { return m_came && !m_done; }
    bool HasCome() const { return m_came; }
    void Done() { m_done = true; }
    void Reset() {
        m_came = false;
        m_done = false;
    }

private:
    std::atomic<bool> m_came{false}, m_done{false};
};

// The cloud id of the account's logger n (1, 2, 3).
std::string CloudId(int n) { return "50A1B2C3D4E5F60718293" + std::to_string(n); }

constexpr int kUsbLogger = 3;  // TERVIX-KD2 (usbvci)
constexpr int kUsbMini = 1;    // a mini logger (TERVIX-KB0)
constexpr int kTervixModel = 8;
constexpr int kFdModel = 16;
constexpr int kCloudModel = 12;  // TERVIX-KE2

class DeviceHoldRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        logger->SetTimeouts(5000);
        usbLogger = logger->Plug(0);
        usbMini = mini->Plug(0);
        tervixA = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0, 0x11, 8);
        tervixB = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.4", tervixA->Port(), 0x12, 8);
        tervixEndpoint = MakeEndpoint(tervixA->Port(), {"127.0.0.2", "127.0.0.4"});
        tervix = std::make_unique<CTERVIXNetProtocol>(tervixEndpoint.get());
        fdA = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x21, 108);
        fdB = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.5", fdA->Port(), 0x22, 108);
        fdEndpoint = MakeEndpoint(fdA->Port(), {"127.0.0.3", "127.0.0.5"});
        fd = std::make_unique<CTERVIXFDNetProtocol>(fdEndpoint.get());
        nvx->userData = cloudtest::Account({{CloudId(1)}, {CloudId(2)}, {CloudId(3)}});
        nvx->keepsWrittenConfig = true;
        DeviceMgrTransports t;
        t.usbvci = logger;
        t.mini = mini;
        t.usb = std::make_shared<testkit::SimUsbPresence>(logger, mini);
        t.tervix = tervix.get();
        t.tervixFd = fd.get();
        t.cloud = &cloud;
        devices = std::make_unique<CDeviceMgr>(std::move(t));
    }
    void TearDown() override {
        for (FakeNetDevice* f : {tervixA.get(), tervixB.get(), fdA.get(), fdB.get()}) f->SetBeforeAnswer(nullptr);
        nvx->before = nullptr;
        cloud.WaitUpgradeEnd();
        cloud.Lane().Stop();
        devices.reset();
    }

    // A harness of the model with the manager over the fakes installed; the
    // simulated USB loggers answer their handshake under the test key.
    struct Window {
        Window(DeviceHoldRoadTest& t, int model) : h(model), use(t.devices.get()) {
            testkit::WriteFile(h.Folder() + "/config/device.ini",
                               "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
        }
        testkit::PageHarness h;
        testkit::ScopedDeviceMgr use;
    };

    // The first logger of a way, and the other one. USB: the data pages serve
    // the mini loggers, the other operations the loggers.
    DevConnectInfo First(Way way, bool mini = false) const { return Logger(way, 0, mini); }
    DevConnectInfo Other(Way way, bool mini = false) const { return Logger(way, 1, mini); }
    DevConnectInfo Logger(Way way, int which, bool mini) const {
        DevConnectInfo d;
        switch (way) {
        case Way::Usb:
            d = UsbDevice((which == 0) != mini ? kUsbLogger : kUsbMini);
            break;
        case Way::Tervix:
        case Way::TervixFd: {
            const bool fdFamily = way == Way::TervixFd;
            const FakeNetDevice& fake = *(fdFamily ? (which == 0 ? fdA : fdB) : (which == 0 ? tervixA : tervixB));
            d.Model = fdFamily ? kFdModel : kTervixModel;
            d.ConnKind = fdFamily ? DevConnTervixFdNet : DevConnTervixNet;
            d.Mac = fake.MacText();
            d.Ip = plat::Utf8ToWide(fake.Opts().ip);
            break;
        }
        case Way::Cloud:
            d.Model = kCloudModel;
            d.ConnKind = DevConnCloud;
            d.CloudId = plat::Utf8ToWide(CloudId(which + 1));
            break;
        }
        return d;
    }
    // Makes the logger the program's device as the main window does: chosen
    // (a cloud logger opened first), and the change told to the windows.
    void Choose(const DevConnectInfo& d, int cloudRow = -1, bool tell = true) {
        devices->ListenFor(d.ConnKind);
        if (d.ConnKind == DevConnCloud) devices->OpenCloudDevice(cloudRow, d.Model);
        devices->SetCurrentDevice(&d);
        // Opened before it is used; a switch leaves that to the windows' requests, off the window's thread.
        if (tell && d.ConnKind == DevConnUsb) devices->OpenDevice(0);
        if (tell) CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, d.Model, 1);
    }
    // The other logger becomes the program's device once the stage has come;
    // the window's thread does it between its events, whatever it waits for.
    // The first logger answers as soon as the other is chosen, before the
    // windows hear of it.
    void SwitchAtStage(const DevConnectInfo& other, int cloudRow = 1) {
        switcher = std::make_unique<QTimer>();
        QObject::connect(switcher.get(), &QTimer::timeout, [this, other, cloudRow] {
            if (!stage.Waiting()) return;
            Choose(other, cloudRow, false);
            stage.Done();
            CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, other.Model, 1);
        });
        switcher->start(2);
    }
    bool StageCame() { return testkit::WaitUntilQt([this] { return stage.HasCome() && !stage.Waiting(); }); }

    // Requests of the way's loggers: the first logger's hook at the stage,
    // and what reached the other.
    void HookUsb(const std::shared_ptr<usbsim::CUsbDeviceSim>& sim, BYTE code) {
        sim->SetFault(code, usbsim::SimFault().Edit([this](std::vector<BYTE>&) { stage.Came(); }).Times(-1));
    }
    void HookNet(FakeNetDevice& fake, int cmd, int sub) {
        fake.SetBeforeAnswer([this, &fake, cmd, sub] {
            const auto requests = fake.Requests();
            if (!requests.empty() && requests.back().cmd == cmd && requests.back().sub == sub) stage.Came();
        });
    }
    void HookCloud(int command) {
        nvx->before = [this, command](NVX_DeviceHandle h, int c) {
            if (h == testkit::ScriptedNvx::HandleOf(0) && c == command) stage.Came();
        };
    }
    // The page of a cloud logger's one record file, a.dat of 2023, which the
    // library then saves as "from <the handle it was asked of>".
    NVX_RecFileList ServeOneRecordFile() {
        nvx->handlers[NVX_CMD_GET_REC_FILE] = [](NVX_DeviceHandle h, void* in, void*) {
            testkit::WriteFile(static_cast<const NVX_RecFileRequest*>(in)->localPath, "from " + std::to_string(h));
            return 0;
        };
        NVX_RecFileList page{};
        page.count = 1;
        page.entries[0].size = 5;
        page.entries[0].time = 1700000000;
        std::strcpy(page.entries[0].name, "a.dat");
        return page;
    }
    int CloudCommandsOf(std::uint32_t row, std::initializer_list<int> commands) const {
        int n = 0;
        for (const auto& c : nvx->Commands())
            for (int wanted : commands) n += c.handle == testkit::ScriptedNvx::HandleOf(row) && c.command == wanted;
        return n;
    }
    static int UsbCodes(const usbsim::CUsbDeviceSim& sim, std::initializer_list<BYTE> codes) {
        int n = 0;
        for (BYTE code : sim.CommandCodes())
            for (BYTE wanted : codes) n += code == wanted;
        return n;
    }
    // What the loggers of a way were asked that the first logger's update and
    // what runs beside it must not ask of them: the other logger's firmware
    // and files, and any logger's configuration write.
    int AskedOfOthers(Way way, bool mini) const {
        switch (way) {
        case Way::Usb:
            return UsbCodes(mini ? *usbLogger : *usbMini, {usbsim::kFirmwareChunk, usbsim::kFileList, usbsim::kFileChunk}) +
                   UsbCodes(*usbLogger, {usbsim::kWriteConfig}) + UsbCodes(*usbMini, {usbsim::kWriteConfig});
        case Way::Tervix: return NetRequests(*tervixB, 4) + NetRequests(*tervixA, 3, 2) + NetRequests(*tervixB, 3, 2);
        case Way::TervixFd: return NetRequests(*fdB, 3) + NetRequests(*fdA, 2, 2) + NetRequests(*fdB, 2, 2);
        case Way::Cloud:
            return CloudCommandsOf(1, {NVX_CMD_UPGRADE, NVX_CMD_GET_REC_FILE_INFO, NVX_CMD_GET_REC_FILE, NVX_CMD_SET_CFG}) +
                   CloudCommandsOf(2, {NVX_CMD_UPGRADE, NVX_CMD_GET_REC_FILE_INFO, NVX_CMD_GET_REC_FILE, NVX_CMD_SET_CFG}) +
                   CloudCommandsOf(0, {NVX_CMD_SET_CFG});
        }
        return 0;
    }
    // The bytes of firmware the USB logger took.
    std::size_t UsbFirmwareBytes() const {
        return usbLogger->Access([](usbsim::SimStore& s) {
            std::size_t n = 0;
            for (const auto& c : s.firmware) n += c.data.size();
            return n;
        });
    }
    // A logger as an update that began with it holds it.
    static DeviceHold HoldOf(const DevConnectInfo& d) {
        return DeviceHold{d, 0, GetConnectionKind(d.ConnKind).CloudAccount ? testkit::ScriptedNvx::HandleOf(0) : 0u};
    }
    // The page's clock ticks each time the transfer to that logger went
    // further (or ended), then through the logger's check, until the update
    // ends; or, without `throughCheck`, until the image has gone.
    void FollowUpdate(testkit::PageHarness& h, CFirmwareUpdate& page, const DevConnectInfo& to,
                      bool throughCheck = true) {
        const DeviceHold hold = HoldOf(to);
        for (int i = 0; i < 5000 && page.IsUpdating(); ++i) {
            if (!throughCheck && !h.timers.IsRunning(&page, kFwProgressTimer)) return;
            if (h.timers.IsRunning(&page, kFwProgressTimer)) {
                const int shown = h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value();
                ASSERT_TRUE(testkit::WaitUntil([&] {
                    const CHeldDeviceCalls routed(*devices, &hold);
                    int sent = 0;
                    return !devices->GetFirmwareUpdateProgress(&sent) || sent > shown;
                }));
                h.timers.Fire(&page, kFwProgressTimer);
            } else {
                h.timers.Fire(&page, kFwVerifyTimer);
            }
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
        }
        EXPECT_FALSE(page.IsUpdating()) << h.Text(IDC_FW_STATUS).toStdString();
    }
    static int NetRequests(const FakeNetDevice& fake, int cmd, int sub = -1) {
        int n = 0;
        for (const auto& r : fake.Requests()) n += r.cmd == cmd && (sub < 0 || r.sub == sub);
        return n;
    }

    testkit::TempDir runtime;
    ShortLimits limits{kAnswerWaitMs, 30000};
    std::shared_ptr<testkit::SimVciApi> logger = std::make_shared<testkit::SimVciApi>(false);
    std::shared_ptr<testkit::SimVciApi> mini = std::make_shared<testkit::SimVciApi>(true);
    std::shared_ptr<usbsim::CUsbDeviceSim> usbLogger, usbMini;
    std::unique_ptr<FakeNetDevice> tervixA, tervixB, fdA, fdB;
    std::unique_ptr<CUdpEndpoint> tervixEndpoint, fdEndpoint;
    std::unique_ptr<CTERVIXNetProtocol> tervix;
    std::unique_ptr<CTERVIXFDNetProtocol> fd;
    std::shared_ptr<testkit::ScriptedNvx> nvx = std::make_shared<testkit::ScriptedNvx>();
    CNimbraDevMgr cloud{nvx};
    std::unique_ptr<CDeviceMgr> devices;
    Stage stage;
    std::unique_ptr<QTimer> switcher;
};

// Firmware: another logger chosen while the update of the first starts (before
// the page has taken its hold), while the image goes to the first, or while
// the first checks it; the other is of the same kind, or of a kind whose idle
// state would read as verified (a TERVIXFD logger's fixed 0, a cloud logger).
// The page follows the update of the first logger to its end, naming that
// logger, and says what it said of the image; the other was asked nothing
// about firmware, and the first got the whole image.
enum class FwStage { Start, Sending, Checking };
struct FirmwareSwitchRow {
    Way way;
    FwStage stage;  // when the other logger is chosen
    Way to;         // the kind of the logger chosen meanwhile
};
std::string FirmwareSwitchName(const ::testing::TestParamInfo<FirmwareSwitchRow>& info) {
    const char* stages[] = {"_start", "_sending", "_checking"};
    std::string name = std::string(WayName(info.param.way)) + stages[static_cast<int>(info.param.stage)] + "_to_" +
                       WayName(info.param.to);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}
// Each row a test of its own: a row can be run by itself, and again.
class FirmwareSwitchTest : public DeviceHoldRoadTest, public ::testing::WithParamInterface<FirmwareSwitchRow> {};
INSTANTIATE_TEST_SUITE_P(
    DeviceHoldRoadTest, FirmwareSwitchTest,
    ::testing::Values(FirmwareSwitchRow{Way::Usb, FwStage::Start, Way::Usb},
                      FirmwareSwitchRow{Way::Tervix, FwStage::Start, Way::Tervix},
                      FirmwareSwitchRow{Way::TervixFd, FwStage::Start, Way::Cloud},
                      FirmwareSwitchRow{Way::Cloud, FwStage::Start, Way::Cloud},
                      FirmwareSwitchRow{Way::Usb, FwStage::Sending, Way::Usb},
                      FirmwareSwitchRow{Way::Usb, FwStage::Checking, Way::Usb},
                      FirmwareSwitchRow{Way::Tervix, FwStage::Sending, Way::Tervix},
                      FirmwareSwitchRow{Way::Tervix, FwStage::Checking, Way::Tervix},
                      // a TERVIXFD logger reports no check
                      FirmwareSwitchRow{Way::TervixFd, FwStage::Sending, Way::TervixFd},
                      FirmwareSwitchRow{Way::Cloud, FwStage::Sending, Way::Cloud},
                      FirmwareSwitchRow{Way::Cloud, FwStage::Checking, Way::Cloud},
                      FirmwareSwitchRow{Way::Tervix, FwStage::Checking, Way::TervixFd},
                      FirmwareSwitchRow{Way::Usb, FwStage::Checking, Way::TervixFd},
                      FirmwareSwitchRow{Way::Tervix, FwStage::Sending, Way::Cloud}),
    FirmwareSwitchName);

TEST_P(FirmwareSwitchTest, AFirmwareUpdateIsFollowedToItsLoggersWord) {
    const std::string image(200000, 'f');
    const FirmwareSwitchRow& r = GetParam();
    const DevConnectInfo first = First(r.way);
    Window w(*this, first.Model);
    Choose(first, 0);
    testkit::WriteFile(w.h.Folder() + "/fw.bin", image);
    usbLogger->ClearFaults();
    usbLogger->Access([](usbsim::SimStore& s) {
        s.firmware.clear();
        s.firmwareState = 0;  // verified
    });
    tervixA->SetParam("FirmwareUpdateState", "0");
    // The cloud logger reports its progress, is asked for its result (the check) and accepts.
    std::vector<std::pair<NVX_DeviceHandle, std::size_t>> upgrades;  // the handle and the image length
    nvx->handlers[NVX_CMD_UPGRADE] = [this, &upgrades](NVX_DeviceHandle h, void* in, void*) {
        const auto* up = static_cast<const NVX_UpgradeRequest*>(in);
        upgrades.emplace_back(h, up->length);
        for (float p : {5.0F, 10.0F, 50.0F, 95.0F}) up->callback(up->context, p);
        if (nvx->before) nvx->before(testkit::ScriptedNvx::HandleOf(0), -1);  // the result query
        up->callback(up->context, 100.0F);
        return 0;
    };
    if (r.stage == FwStage::Sending) {
        switch (r.way) {
        case Way::Usb: HookUsb(usbLogger, usbsim::kFirmwareChunk); break;
        case Way::Tervix: HookNet(*tervixA, 4, 0); break;
        case Way::TervixFd: HookNet(*fdA, 3, 0); break;
        case Way::Cloud: HookCloud(NVX_CMD_UPGRADE); break;
        }
    } else if (r.stage == FwStage::Checking && r.way == Way::Cloud) {
        HookCloud(-1);
    }
    auto& page = w.h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    w.h.Type(IDC_FW_PATH, QString::fromStdString(w.h.Folder() + "/fw.bin"));
    SwitchAtStage(Other(r.to));
    // The device's calls wait behind this one, which waits for the switch:
    // the update has begun with the first logger, and the page has not yet
    // taken its hold, when the other is chosen.
    if (r.stage == FwStage::Start) DeviceLane().Post([this] { stage.Came(); });
    w.h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    if (r.stage == FwStage::Checking && r.way != Way::Cloud) {
        // The image goes whole; the logger's answer to the first question about its check waits.
        FollowUpdate(w.h, page, first, false);
        ASSERT_TRUE(w.h.timers.IsRunning(&page, kFwVerifyTimer));
        if (r.way == Way::Usb) HookUsb(usbLogger, usbsim::kFirmwareState);
        else HookNet(*tervixA, 5, 1);
        w.h.timers.Fire(&page, kFwVerifyTimer);
    }
    ASSERT_TRUE(StageCame());
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    switcher.reset();
    FollowUpdate(w.h, page, first);

    const UINT said = r.way == Way::TervixFd ? IDS_FW_SENT_UNCHECKED : IDS_FW_VERIFIED;
    EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(said));
    EXPECT_TRUE(w.h.boxes.shown.empty()) << plat::WideToUtf8(w.h.boxes.Texts().front());
    EXPECT_EQ(w.h.Text(IDC_FW_DEVICE).toStdWString(),
              FillPlaceholders(LoadLangString(IDS_FW_DEVICE), {DeviceTitleText(first)}));
    // The first logger got the image whole; the other nothing of it.
    switch (r.way) {
    case Way::Usb:
        EXPECT_EQ(UsbFirmwareBytes(), image.size());
        break;
    case Way::Tervix: EXPECT_EQ(tervixA->Firmware().size(), image.size()); break;
    case Way::TervixFd: EXPECT_EQ(fdA->Firmware().size(), image.size()); break;
    case Way::Cloud:
        cloud.WaitUpgradeEnd();
        EXPECT_EQ(upgrades, (std::vector<std::pair<NVX_DeviceHandle, std::size_t>>{
                                {testkit::ScriptedNvx::HandleOf(0), image.size()}}));
        break;
    }
    switch (r.to) {
    case Way::Usb: EXPECT_EQ(UsbCodes(*usbMini, {usbsim::kFirmwareChunk, usbsim::kFirmwareState}), 0); break;
    case Way::Tervix:
        EXPECT_EQ(NetRequests(*tervixB, 4), 0);
        EXPECT_EQ(NetRequests(*tervixB, 5, 1), 0);
        break;
    case Way::TervixFd: EXPECT_EQ(NetRequests(*fdB, 3), 0); break;
    case Way::Cloud: EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_UPGRADE}), 0); break;
    }
}

// The last piece of an image, over the network and through the cloud: the
// page says "sent" (or goes on to the logger's check) only on the logger's
// word on it. Answered late, that word still counts; refused, the logger said
// no; unanswered (its answers lost on a link that drops, or the logger
// restarts there, or the cloud library got no answer or lost its broker),
// nobody can tell whether the logger holds the image: said so, with why no
// word came, in a box and on the status line, which follows a language switch.
TEST_F(DeviceHoldRoadTest, AnUpdateEndsOnTheLoggersWordOnItsLastPiece) {
    enum class Last { Late, Refused, AnswersLost, Restarts, CloudNoAnswer, CloudBrokerLost, CloudVerdictRefused };
    struct Row {
        const char* name;
        Way way;
        Last last;
        UINT said;             // the status line, and in a box where `box`
        bool box;
        UINT why = 0;          // the line below it: 3943 the logger at its address did not answer, 4793 the cloud's cause
        int cloudResult = 0;
    };
    constexpr UINT kNoAnswerAt = 3943, kCloudDidNot = 4793;
    const Row rows[] = {
        {"CAN FD network, closing packet answered late", Way::TervixFd, Last::Late, IDS_FW_SENT_UNCHECKED, false},
        {"CAN FD network, closing packet refused", Way::TervixFd, Last::Refused, IDS_FW_REFUSED, true},
        {"CAN FD network, link drops at the closing packet", Way::TervixFd, Last::AnswersLost, IDS_FW_UNCONFIRMED, true,
         kNoAnswerAt},
        {"CAN FD network, logger restarts at the closing packet", Way::TervixFd, Last::Restarts, IDS_FW_UNCONFIRMED,
         true, kNoAnswerAt},
        {"network, last packet answered late", Way::Tervix, Last::Late, IDS_FW_VERIFIED, false},
        {"network, last packet refused", Way::Tervix, Last::Refused, IDS_FW_REFUSED, true},
        {"network, link drops at the last packet", Way::Tervix, Last::AnswersLost, IDS_FW_UNCONFIRMED, true, kNoAnswerAt},
        {"cloud, last piece never answered", Way::Cloud, Last::CloudNoAnswer, IDS_FW_UNCONFIRMED, true, kCloudDidNot, 11},
        {"cloud, broker lost at the last piece", Way::Cloud, Last::CloudBrokerLost, IDS_FW_UNCONFIRMED, true,
         kCloudDidNot, 25},
        {"cloud, image refused by the logger's check", Way::Cloud, Last::CloudVerdictRefused, IDS_FW_CHECK_FAILED, true},
        {"cloud, logger's word on the last piece late", Way::Cloud, Last::Late, IDS_FW_VERIFIED, false},
    };
    const std::string image(3000, 'f');  // three packets and, CAN FD, the closing one (index 3)
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const DevConnectInfo first = First(r.way);
        Window w(*this, first.Model);
        Choose(first, 0);
        testkit::WriteFile(w.h.Folder() + "/fw.bin", image);
        FakeNetDevice* logger = r.way == Way::TervixFd ? fdA.get() : tervixA.get();
        const int lastPacket = r.way == Way::TervixFd ? 3 : 2;
        tervixA->SetParam("FirmwareUpdateState", "0");
        // A piece the logger does not answer is tried ten times, each a wait
        // long: the transfer waits less than the requests before it (the
        // password check), from the logger's first answer on.
        const ShortLimits restored{NetResponseWaitMs(), NetSessionExpiryMs()};
        std::atomic<bool> quick{false}, late{false};
        logger->SetBeforeAnswer([logger, lastPacket, &r, &quick, &late] {
            if (!quick.exchange(true)) SetNetTimeLimits(150, 5000);
            // The answer to the first try of the last piece comes once the
            // program has given up waiting for it and sent it again.
            if (r.last != Last::Late) return;
            const auto requests = logger->Requests();
            if (requests.empty() || requests.back().index != lastPacket || late.exchange(true)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * NetResponseWaitMs()));
        });
        switch (r.last) {
        case Last::Refused: logger->SetFirmwareVerdict(5); break;
        case Last::AnswersLost: logger->SetFirmwareAnswersLostFrom(lastPacket); break;
        case Last::Restarts: logger->SetRestartDuringFirmware(lastPacket, 1000); break;
        default: break;
        }
        // The cloud logger's last piece: acknowledged (its verdict follows,
        // held a moment where it is late), or never (the library ends with its
        // result while the piece may have reached the logger).
        testkit::CallGate verdict;
        nvx->handlers[NVX_CMD_UPGRADE] = [this, &r, &verdict](NVX_DeviceHandle h, void* in, void*) {
            const auto* up = static_cast<const NVX_UpgradeRequest*>(in);
            for (float p : {5.0F, 10.0F, 50.0F}) up->callback(up->context, p);
            if (r.cloudResult) {
                nvx->MoveUpgradeStage(h, NVX_UPGRADE_LAST_SENT);
                up->callback(up->context, 94.0F);
                return r.cloudResult;
            }
            up->callback(up->context, 95.0F);
            verdict.Pass();
            up->callback(up->context, r.last == Last::CloudVerdictRefused ? 99.0F : 100.0F);
            return r.last == Last::CloudVerdictRefused ? 12 : 0;
        };
        if (r.way == Way::Cloud && r.last == Last::Late) verdict.Close();
        auto& page = w.h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        w.h.Type(IDC_FW_PATH, QString::fromStdString(w.h.Folder() + "/fw.bin"));
        w.h.boxes.shown.clear();
        w.h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(page.IsUpdating());
        if (r.way == Way::Cloud && r.last == Last::Late) {
            FollowUpdate(w.h, page, first, false);
            w.h.timers.Fire(&page, kFwVerifyTimer);
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
            EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(IDS_FW_CHECKING));
            verdict.Open();
        }
        FollowUpdate(w.h, page, first);
        cloud.WaitUpgradeEnd();
        const auto expected = [&] {
            std::wstring text = LoadLangString(r.said);
            if (r.why == kNoAnswerAt) text += L"\n" + FillPlaceholders(LoadLangString(kNoAnswerAt), {first.Ip});
            if (r.why == kCloudDidNot)
                text += L"\n" + FillPlaceholders(LoadLangString(kCloudDidNot),
                                                 {CloudResultText(r.cloudResult), std::to_wstring(r.cloudResult)});
            return text;
        };
        EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), expected());
        EXPECT_EQ(w.h.boxes.Texts(), r.box ? std::vector<std::wstring>{expected()} : std::vector<std::wstring>{});
        page.resize(1366, 768);
        testkit::ShotIfAsked(&page, std::string("firmware_last_piece_") + std::to_string(&r - rows) + "_zh");
        w.h.SetLanguage(testkit::UiLanguage::English);
        EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), expected());
        testkit::ShotIfAsked(&page, std::string("firmware_last_piece_") + std::to_string(&r - rows) + "_en");
        w.h.SetLanguage(testkit::UiLanguage::Chinese);
        logger->SetBeforeAnswer(nullptr);
        logger->SetFirmwareVerdict(0);
        logger->SetFirmwareAnswersLostFrom(-1);
        logger->EndRestart();
        nvx->handlers.erase(NVX_CMD_UPGRADE);
    }
}

// A logger that takes the pieces of its image slowly, over each way whose
// transfer bounds each piece itself: the answer to the second piece comes only
// once the page's clock has seen the bar stand still for twice the minute it
// gives a figure that does not move. The page follows the transfer to its end
// and says what the logger said of the image.
TEST_F(DeviceHoldRoadTest, ASlowTransferIsFollowedToTheLoggersWord) {
    struct Row {
        Way way;
        UINT said;
    };
    const Row rows[] = {{Way::Usb, IDS_FW_VERIFIED}, {Way::Tervix, IDS_FW_VERIFIED}, {Way::TervixFd, IDS_FW_SENT_UNCHECKED}};
    // A piece's answer may come as late as the test holds it back.
    ShortLimits patient{testkit::kHangBoundMs, testkit::kHangBoundMs};
    logger->SetTimeouts(testkit::kHangBoundMs);
    const std::string image(10000, 'f');
    for (const Row& r : rows) {
        SCOPED_TRACE(WayName(r.way));
        const DevConnectInfo first = First(r.way);
        Window w(*this, first.Model);
        Choose(first, 0);
        testkit::WriteFile(w.h.Folder() + "/fw.bin", image);
        usbLogger->Access([](usbsim::SimStore& s) {
            s.firmware.clear();
            s.firmwareState = 0;  // verified
        });
        tervixA->SetParam("FirmwareUpdateState", "0");
        std::atomic<bool> reached{false}, held{true};
        // Whatever happens below, the logger is let go before the row ends.
        const std::shared_ptr<void> letGo(nullptr, [&](void*) {
            held = false;
            usbLogger->ClearFaults();
            for (FakeNetDevice* f : {tervixA.get(), fdA.get()}) f->SetBeforeAnswer(nullptr);
        });
        const auto hold = [&] {
            reached = true;
            testkit::WaitUntil([&] { return !held.load(); });
        };
        const auto holdSecondPacket = [&](FakeNetDevice& fake, int cmd) {
            fake.SetBeforeAnswer([&fake, cmd, hold] {
                const auto requests = fake.Requests();
                if (!requests.empty() && requests.back().cmd == cmd && requests.back().index == 1) hold();
            });
        };
        switch (r.way) {
        case Way::Usb:
            usbLogger->SetFault(usbsim::kFirmwareChunk,
                                usbsim::SimFault().Edit([hold](std::vector<BYTE>&) { hold(); }).After(1));
            break;
        case Way::Tervix: holdSecondPacket(*tervixA, 4); break;
        case Way::TervixFd: holdSecondPacket(*fdA, 3); break;
        case Way::Cloud: break;
        }
        auto& page = w.h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        w.h.Type(IDC_FW_PATH, QString::fromStdString(w.h.Folder() + "/fw.bin"));
        w.h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(page.IsUpdating());
        ASSERT_TRUE(testkit::WaitUntil([&] { return reached.load(); }));
        for (int i = 0; i < 2 * CFirmwarePoll::kMaxSameProgress && page.IsUpdating(); ++i) {
            w.h.timers.Fire(&page, kFwProgressTimer);
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
        }
        EXPECT_TRUE(page.IsUpdating()) << w.h.Text(IDC_FW_STATUS).toStdString();
        EXPECT_TRUE(w.h.boxes.shown.empty()) << plat::WideToUtf8(w.h.boxes.Texts().front());
        held = false;
        FollowUpdate(w.h, page, first);
        EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(r.said));
        EXPECT_TRUE(w.h.boxes.shown.empty()) << plat::WideToUtf8(w.h.boxes.Texts().front());
        switch (r.way) {
        case Way::Usb:
            EXPECT_EQ(UsbFirmwareBytes(), image.size());
            break;
        case Way::Tervix: EXPECT_EQ(tervixA->Firmware().size(), image.size()); break;
        case Way::TervixFd: EXPECT_EQ(fdA->Firmware().size(), image.size()); break;
        case Way::Cloud: break;
        }
    }
}

// A configuration written and read back: another logger chosen while the
// first takes the write, or while it is asked what it holds. The transfer
// goes on with the first, which takes and confirms it, under a caption
// naming it; the other is neither written nor read.
TEST_F(DeviceHoldRoadTest, AConfigurationTravelsToItsLoggerAndBack) {
    struct Row {
        Way way;
        bool readBack;  // the switch comes at the read-back (else at the write)
    };
    const Row rows[] = {{Way::Usb, false},      {Way::Usb, true},      {Way::Tervix, false}, {Way::Tervix, true},
                        {Way::TervixFd, false}, {Way::TervixFd, true}, {Way::Cloud, false},  {Way::Cloud, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(WayName(r.way)) + (r.readBack ? ", read-back" : ", write"));
        stage.Reset();
        const DevConnectInfo first = First(r.way);
        Window w(*this, first.Model);
        Choose(first, 0);
        usbLogger->ClearFaults();
        switch (r.way) {
        case Way::Usb: HookUsb(usbLogger, r.readBack ? usbsim::kReadConfig : usbsim::kWriteConfig); break;
        case Way::Tervix: HookNet(*tervixA, 3, r.readBack ? 1 : 2); break;
        case Way::TervixFd: HookNet(*fdA, 2, r.readBack ? 1 : 2); break;
        case Way::Cloud: HookCloud(r.readBack ? NVX_CMD_GET_CFG : NVX_CMD_SET_CFG); break;
        }
        std::wstring state, caption;
        w.h.modal.hook = [&](QDialog& d) {
            auto& dlg = dynamic_cast<CDialogDataSetGetProgress&>(d);
            EXPECT_TRUE(testkit::WaitUntilQt([&] { return dlg.IsCloseAllowed(); }));
            state = dlg.StateText();
            caption = dlg.windowTitle().toStdWString();
            dlg.OnCloseButton();
            return d.result();
        };
        SwitchAtStage(Other(r.way));
        ConfigTransferJob job;
        job.direction = kTransferDownload;
        RunConfigTransferDialog(nullptr, job, nullptr, [](plat::Event& stop, std::chrono::milliseconds) {
            return stop.IsSet() ? ConfigPollWait::Signalled : ConfigPollWait::TimedOut;
        });
        switcher.reset();
        EXPECT_TRUE(stage.HasCome());
        EXPECT_EQ(state, LoadLangString(1253));  // the device has taken the configuration
        EXPECT_NE(caption.find(DeviceTitleText(first)), std::wstring::npos) << plat::WideToUtf8(caption);
        switch (r.way) {
        case Way::Usb: EXPECT_EQ(UsbCodes(*usbMini, {usbsim::kWriteConfig, usbsim::kReadConfig}), 0); break;
        case Way::Tervix: EXPECT_EQ(NetRequests(*tervixB, 3), 0); break;
        case Way::TervixFd: EXPECT_EQ(NetRequests(*fdB, 2), 0); break;
        case Way::Cloud:
            EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_SET_CFG, NVX_CMD_GET_CFG, NVX_CMD_READ_CFG}), 0);
            EXPECT_GT(CloudCommandsOf(0, {NVX_CMD_SET_CFG}), 0);
            break;
        }
        for (FakeNetDevice* f : {tervixA.get(), fdA.get()}) f->SetBeforeAnswer(nullptr);
        nvx->before = nullptr;
    }
}

// The device clock set while another logger is chosen: the first logger's
// clock is set and the window says so under a caption naming it; the other's
// clock is not touched.
TEST_F(DeviceHoldRoadTest, AClockIsSetOnItsLogger) {
    for (const Way way : {Way::Usb, Way::Tervix, Way::TervixFd, Way::Cloud}) {
        SCOPED_TRACE(WayName(way));
        stage.Reset();
        const DevConnectInfo first = First(way);
        Window w(*this, first.Model);
        Choose(first, 0);
        usbLogger->ClearFaults();
        switch (way) {
        case Way::Usb: HookUsb(usbLogger, usbsim::kSetClock); break;
        case Way::Tervix: HookNet(*tervixA, 5, 2); break;
        case Way::TervixFd: HookNet(*fdA, 33, 0); break;
        case Way::Cloud: HookCloud(NVX_CMD_SYNC_TIME); break;
        }
        CDialogSetRealTime clock;
        clock.SetLocalClock([] { return plat::MakeSystemTime(2030, 4, 5, 6, 7, 8, 0); });
        clock.EnsureBuilt();
        SwitchAtStage(Other(way));
        ClickIn(&clock, set_real_time::IDC_SET_NOW);
        switcher.reset();
        EXPECT_TRUE(stage.HasCome());
        ASSERT_EQ(w.h.boxes.Texts().size(), 1u);
        EXPECT_NE(w.h.boxes.Texts()[0].find(L"2030/04/05 06:07:08"), std::wstring::npos)
            << plat::WideToUtf8(w.h.boxes.Texts()[0]);
        EXPECT_NE(clock.windowTitle().toStdWString().find(DeviceTitleText(first)), std::wstring::npos);
        switch (way) {
        case Way::Usb: EXPECT_EQ(UsbCodes(*usbMini, {usbsim::kSetClock}), 0); break;
        case Way::Tervix: EXPECT_EQ(NetRequests(*tervixB, 5, 2), 0); break;
        case Way::TervixFd: EXPECT_EQ(NetRequests(*fdB, 33, 0), 0); break;
        case Way::Cloud:
            EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_SYNC_TIME}), 0);
            EXPECT_EQ(CloudCommandsOf(0, {NVX_CMD_SYNC_TIME}), 1);
            break;
        }
        for (FakeNetDevice* f : {tervixA.get(), fdA.get()}) f->SetBeforeAnswer(nullptr);
        nvx->before = nullptr;
    }
}

// Record files of a mini USB logger: another logger chosen while the list
// comes leaves the list the first one's, and a copy of it is refused naming
// that logger; another chosen while a file comes lets the copy end with the
// first one's files, the log naming it. The other logger is asked for none.
TEST_F(DeviceHoldRoadTest, UsbRecordFilesComeFromTheLoggerListed) {
    testkit::TempDir out;
    const std::vector<usbsim::SimFile> files = {{"/rec/a.dat", std::vector<BYTE>(3000, 'a'), std::nullopt}};
    usbMini->Access([&](usbsim::SimStore& s) { s.files = files; });
    usbLogger->Access([](usbsim::SimStore& s) { s.files = {{"/rec/other.dat", std::vector<BYTE>(10, 'o'), std::nullopt}}; });
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "listing" : "copying");
        stage.Reset();
        const DevConnectInfo first = First(Way::Usb, true);
        Window w(*this, first.Model);
        Choose(first);
        usbMini->ClearFaults();
        auto& page = w.h.OpenAs<CUsbDataTransfer>(IDD_USB_TRANSFER_PAGE);
        w.h.Type(IDC_USB_FOLDER, QString::fromStdString(out.path()));
        if (listing) HookUsb(usbMini, usbsim::kFileList);
        SwitchAtStage(Other(Way::Usb, true));
        w.h.Click(IDC_USB_REFRESH);
        if (!listing) {
            ASSERT_EQ(page.FileList()->List()->RowCount(), 1);
            page.FileList()->List()->SetChecked(0, true);
            HookUsb(usbMini, usbsim::kFileChunk);
            w.h.Click(IDC_USB_START);
            ASSERT_TRUE(StageCame());
            ASSERT_TRUE(testkit::WaitUntilQt([&] { return !page.IsTransferring(); }));
            EXPECT_EQ(testkit::ReadFile(out.path() + "/rec/a.dat"), std::string(3000, 'a'));
            // The log names the logger, right after the start.
            auto* log = page.TransferLog()->List();
            ASSERT_GT(log->RowCount(), 1);
            EXPECT_TRUE(log->Text(1, 0).contains(QString::fromStdWString(DeviceTitleText(first))))
                << log->Text(1, 0).toStdString();
        } else {
            EXPECT_TRUE(stage.HasCome());
            CReportList* list = page.FileList()->List();
            ASSERT_EQ(list->RowCount(), 1);
            EXPECT_EQ(list->Text(0, 0), "/rec/a.dat");
            list->SetChecked(0, true);
            w.h.boxes.shown.clear();
            w.h.Click(IDC_USB_START);
            EXPECT_EQ(w.h.boxes.Texts(), std::vector<std::wstring>{FillSpecs(LoadLangString(IDS_USB_LIST_OF_OTHER),
                                                                            {{L"%s", DeviceTitleText(first)}})});
            EXPECT_FALSE(page.IsTransferring());
        }
        switcher.reset();
        EXPECT_EQ(UsbCodes(*usbLogger, {usbsim::kFileList, usbsim::kFileChunk}), 0);
    }
}

// Record files of a cloud logger, in the window the network device data page
// opens for the current device: another logger chosen while the list comes or
// while a file comes leaves both with the first, which the caption names.
TEST_F(DeviceHoldRoadTest, CloudRecordFilesComeFromTheLoggerTheWindowNames) {
    testkit::TempDir out;
    const NVX_RecFileList page = ServeOneRecordFile();
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "listing" : "downloading");
        stage.Reset();
        nvx->pages = {page};
        const DevConnectInfo first = First(Way::Cloud);
        Window w(*this, first.Model);
        Choose(first, 0);
        HookCloud(listing ? NVX_CMD_GET_REC_FILE_INFO : NVX_CMD_GET_REC_FILE);
        SwitchAtStage(Other(Way::Cloud));
        CDialogCloudDeviceData data(&cloud);
        data.EnsureBuilt();
        EXPECT_NE(data.windowTitle().toStdWString().find(DeviceTitleText(first)), std::wstring::npos);
        data.Ctrl<QDateTimeEdit>(cloud_data::IDC_START_TIME)->setDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0)));
        ClickIn(&data, cloud_data::IDC_FETCH);
        ASSERT_TRUE(cloudtest::CloudFixture::Settle(data));
        auto* list = data.Ctrl<CReportList>(cloud_data::IDC_LIST);
        ASSERT_EQ(list->RowCount(), 1);
        list->SetChecked(0, true);
        testkit::TypeInto(&data, cloud_data::IDC_FOLDER, QString::fromStdString(out.path()));
        ClickIn(&data, cloud_data::IDC_DOWNLOAD);
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return data.GetState() == CSafeThread::STATE_IDLE && !data.IsTransferring(); }));
        switcher.reset();
        EXPECT_TRUE(stage.HasCome());
        EXPECT_EQ(testkit::ReadFile(out.path() + "/a.dat"), "from " + std::to_string(testkit::ScriptedNvx::HandleOf(0)));
        EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_GET_REC_FILE_INFO, NVX_CMD_GET_REC_FILE}), 0);
        nvx->before = nullptr;
    }
}

// Batch configuration of two cloud loggers while the program's device is
// switched during the first row: each row's logger is written and confirms,
// and the logger the program shows is written nothing it did not pick.
TEST_F(DeviceHoldRoadTest, EachBatchRowGoesToItsLogger) {
    const DevConnectInfo shown = Logger(Way::Cloud, 2, false);
    Window w(*this, kCloudModel);
    Choose(shown, 2);
    CDialogBatchConfig batch(&cloud);
    batch.SetStopWait([](plat::Event& stop, std::chrono::milliseconds) {
        return stop.IsSet() ? ConfigPollWait::Signalled : ConfigPollWait::TimedOut;
    });
    batch.EnsureBuilt();
    w.h.modal.hook = [&](QDialog& d) {
        auto& pick = dynamic_cast<CDialogCloudDevices&>(d);
        w.h.timers.Fire(&pick, cloud_devices::kFirstRefreshTimer);
        EXPECT_TRUE(cloudtest::CloudFixture::Settle(pick));
        auto* list = pick.Ctrl<CReportList>(cloud_devices::IDC_LIST);
        for (int row = 0; row < list->RowCount(); ++row) list->SetChecked(row, row < 2);
        ClickIn(&pick, IDOK);
        EXPECT_TRUE(cloudtest::CloudFixture::Settle(pick));
        return pick.result();
    };
    ClickIn(&batch, batch_config::IDC_PICK);
    ASSERT_EQ(batch.Batch().size(), 2u);
    HookCloud(NVX_CMD_SET_CFG);
    // The program's device becomes the second logger of the batch.
    SwitchAtStage(Other(Way::Cloud));
    ClickIn(&batch, batch_config::IDC_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return batch.GetState() == CSafeThread::STATE_IDLE && !batch.IsRunning(); }));
    switcher.reset();
    EXPECT_TRUE(stage.HasCome());
    auto* list = batch.Ctrl<CReportList>(batch_config::IDC_LIST);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(list->Text(row, batch_config::kStatusColumn), "成功") << row;
    EXPECT_EQ(CloudCommandsOf(0, {NVX_CMD_SET_CFG}), 1);
    EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_SET_CFG}), 1);
    EXPECT_EQ(CloudCommandsOf(2, {NVX_CMD_SET_CFG}), 0);
}

// The main window over the test's device manager, as the program shows it:
// its device drop-down and commands follow the holds of the operations.
struct HoldFrame {
    HoldFrame() {
        GetShellDialogs().configTransfer = [](QWidget*, const ConfigTransferJob&) { return IDOK; };
        frame = std::make_unique<CMainFrame>();
        created = frame->Create();
    }
    ~HoldFrame() {
        frame.reset();
        GetShellDialogs().configTransfer = nullptr;
    }
    bool DropDownGrey() {
        QCoreApplication::processEvents();
        return !frame->DeviceButton()->isEnabled();
    }
    std::unique_ptr<CMainFrame> frame;
    bool created = false;
};

// Cancel in the wait window of a command the logger already has, over the
// ways loggers are reached, in both languages: the window says beforehand
// that Cancel only stops the waiting and what the logger may still do; after
// Cancel a box says it again, and the logger does get the command. A command
// still queued behind another call when Cancel is pressed is never sent, and
// nothing is said.
TEST_F(DeviceHoldRoadTest, ACancelThatCannotStopACommandSaysWhatTheLoggerMayStillDo) {
    enum class Command { Erase, Resume, Restart, SetClock, NetSettings };
    struct Row {
        const char* name;
        Command command;
        Way way;
        UINT mayStill;
        bool queued = false;  // another call holds the device lane when Cancel is pressed
    };
    const Row rows[] = {
        {"erase", Command::Erase, Way::Tervix, 5384},
        {"resume recording", Command::Resume, Way::Tervix, 5390},
        {"restart", Command::Restart, Way::TervixFd, 5385},
        {"clock set", Command::SetClock, Way::Usb, 5386},
        {"network settings write", Command::NetSettings, Way::TervixFd, 5387},
        {"erase queued behind a read", Command::Erase, Way::Tervix, 5384, true},
    };
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (language == testkit::UiLanguage::English ? ", English" : ", Chinese"));
            stage.Reset();
            const DevConnectInfo first = First(r.way);
            Window w(*this, first.Model);
            w.h.SetLanguage(language);
            Choose(first, 0);
            HoldFrame window;
            ASSERT_TRUE(window.created);
            window.frame->SwitchDeviceType(first, FALSE);  // chosen in the main window
            // Not recording: the erase and resume are offered (the status poll reads the same).
            tervixA->SetParam("RecordState", "0");
            window.frame->SetRecordingState(0);
            usbLogger->ClearFaults();
            // What reached the logger of the command.
            const auto sent = [&] {
                switch (r.command) {
                case Command::Erase:
                case Command::Resume: return NetRequests(*tervixA, 5, 2);
                case Command::Restart: return NetRequests(*fdA, 5, 0);
                case Command::SetClock: return UsbCodes(*usbLogger, {usbsim::kSetClock});
                case Command::NetSettings: return NetRequests(*fdA, 2, 2);
                }
                return -1;
            };
            if (r.queued) {
                DeviceLane().Post([this] { stage.Came(); });
            } else {
                switch (r.command) {
                case Command::Erase:
                case Command::Resume: HookNet(*tervixA, 5, 2); break;
                case Command::Restart: HookNet(*fdA, 5, 0); break;
                case Command::SetClock: HookUsb(usbLogger, usbsim::kSetClock); break;
                case Command::NetSettings: HookNet(*fdA, 2, 2); break;
                }
            }
            // The user presses Cancel once the wait window shows while the logger holds the command.
            const std::wstring said = FillPlaceholders(LoadLangString(5382), {LoadLangString(r.mayStill)});
            testkit::CWaitWindowCanceller canceller(
                [this] { return stage.Waiting(); },
                std::string("device_wait_command_") + (language == testkit::UiLanguage::English ? "en" : "zh"));
            w.h.boxes.shown.clear();
            const int before = sent();
            std::unique_ptr<QDialog> dialog;
            switch (r.command) {
            case Command::Erase:
                w.h.boxes.answers = {IDOK};  // "clear the device's storage?"
                window.frame->ExecuteCommand(ID_CLEAR_STORAGE);
                break;
            case Command::Resume: window.frame->ExecuteCommand(ID_RESUME_RECORD); break;
            case Command::Restart: window.frame->ExecuteCommand(ID_RESTART_DEVICE); break;
            case Command::SetClock: {
                auto clock = std::make_unique<CDialogSetRealTime>();
                clock->SetLocalClock([] { return plat::MakeSystemTime(2030, 4, 5, 6, 7, 8, 0); });
                clock->EnsureBuilt();
                clock->show();
                ClickIn(clock.get(), set_real_time::IDC_SET_NOW);
                dialog = std::move(clock);
                break;
            }
            case Command::NetSettings: {
                NetInfoRecord info;
                info.Device = first;
                auto setup = std::make_unique<CDialogNetDeviceNetConfig>(info);
                setup->EnsureBuilt();
                setup->show();
                ClickIn(setup.get(), net_setup::IDC_WRITE);
                dialog = std::move(setup);
                break;
            }
            }
            EXPECT_TRUE(canceller.Pressed());
            EXPECT_EQ(canceller.Note(), said);
            const std::vector<std::wstring> boxes = w.h.boxes.Texts();
            const std::size_t asked = r.command == Command::Erase ? 1 : 0;  // the question before the erase
            const std::vector<std::wstring> after(
                boxes.begin() + static_cast<std::ptrdiff_t>(std::min(asked, boxes.size())), boxes.end());
            if (r.queued)
                EXPECT_TRUE(after.empty()) << plat::WideToUtf8(after.front());
            else
                EXPECT_EQ(after, std::vector<std::wstring>{
                                     FillPlaceholders(LoadLangString(5383), {LoadLangString(r.mayStill)})});
            // The logger goes on: it gets the command, unless it was still queued.
            stage.Done();
            ASSERT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
            EXPECT_EQ(sent() - before, r.queued ? 0 : 1);
            for (FakeNetDevice* f : {tervixA.get(), fdA.get()}) f->SetBeforeAnswer(nullptr);
            usbLogger->ClearFaults();
        }
    }
}

// The CAN FD device information page names one logger and shows only what
// that logger said. A CAN FD network logger answers; its next answer is still
// on its way when a cloud logger that does not answer is chosen: the page asks
// the cloud logger, shows none of the network logger's facts under its name,
// not even the answer that comes late, and says that the logger did not
// answer, and why, in both languages. Back on the network logger its facts
// come again; when it falls silent they stay, said to be what it said before.
TEST_F(DeviceHoldRoadTest, TheDeviceInfoPageShowsOnlyTheLoggerItNames) {
    constexpr int kFacts[] = {IDC_DI_HW, IDC_DI_FW, IDC_DI_SN, IDC_DI_MODEL, IDC_DI_CLOUD_SN,
                              IDC_DI_KERNEL, IDC_DI_UBOOT, IDC_DI_FPGA, IDC_DI_ROOTFS};
    const DevConnectInfo network = First(Way::TervixFd);
    DevConnectInfo cloudPb2;  // a CAN FD logger of the account
    cloudPb2.Model = 15;
    cloudPb2.ConnKind = DevConnCloud;
    cloudPb2.CloudId = plat::Utf8ToWide(CloudId(2));
    Window w(*this, network.Model);
    Choose(network, 0);
    auto& page = w.h.OpenAs<CCANFDDeviceInfo>(IDD_CANFD_DEVICE_INFO_PAGE);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    const auto facts = [&] {
        std::vector<std::string> shown;
        for (int id : kFacts) shown.push_back(w.h.Text(id).toStdString());
        return shown;
    };
    const std::vector<std::string> networkFacts = {"V1.02.3", "V2.10.7", fdA->Opts().serial, "TERVIXFD-PB1", "CLOUD-42",
                                                   "", "", "", ""};
    const std::vector<std::string> none(std::size(kFacts));
    const auto word = [&] { return w.h.Text(IDC_DI_NO_ANSWER).toStdWString(); };
    EXPECT_EQ(facts(), networkFacts);
    EXPECT_EQ(word(), L"");

    // The network logger's next answer waits until the cloud logger has been chosen.
    HookNet(*fdA, 1, 1);
    w.h.Load();
    ASSERT_TRUE(testkit::WaitUntil([this] { return stage.Waiting(); }));
    const int askedBefore = CloudCommandsOf(1, {NVX_CMD_GET_DEV_INFO_TEXT});
    Choose(cloudPb2, 1);
    w.h.Load();
    stage.Done();
    ASSERT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    fdA->SetBeforeAnswer(nullptr);
    EXPECT_GT(CloudCommandsOf(1, {NVX_CMD_GET_DEV_INFO_TEXT}), askedBefore);
    EXPECT_EQ(facts(), none);
    page.resize(1366, 768);
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        w.h.SetLanguage(language);
        const std::wstring why = FillPlaceholders(LoadLangString(4793), {CloudResultText(6), L"6"});
        EXPECT_EQ(word(), LoadLangString(IDS_DI_NO_ANSWER) + L"\n" + why);
        testkit::ShotIfAsked(&page, std::string("device_info_no_answer_") +
                                        (language == testkit::UiLanguage::English ? "en" : "zh"));
    }
    w.h.SetLanguage(testkit::UiLanguage::Chinese);

    // Back on the network logger: its facts again.
    Choose(network, 0);
    w.h.Load();
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    EXPECT_EQ(facts(), networkFacts);
    EXPECT_EQ(word(), L"");
    // It falls silent: what it said stays, said to be that.
    {
        ShortLimits quick{300, 5000};
        fdA->QueueFaults({FakeFault::Drop});
        w.h.Load();
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
    }
    EXPECT_EQ(facts(), networkFacts);
    EXPECT_EQ(word(), LoadLangString(IDS_DI_NO_ANSWER_KEPT) + L"\n" +
                          FillPlaceholders(LoadLangString(3943), {network.Ip}));
}

// A firmware update and every operation that can run beside it, over each way
// of reaching a logger, as the user runs them: the update starts, the other
// operation runs and ends before or after the update. The main window's
// device drop-down is grey from the first start to the last end, whatever
// order they end in, and free after; the other logger of the way is asked
// nothing. A configuration write cannot run beside an update: its command is
// grey and nothing is written to any logger. Record files are copied on the
// record-file page from a USB logger and downloaded in the data window from
// a cloud logger; a network logger's data window is its FTP address, opened
// outside the program, which holds nothing and leaves the update's hold as
// it was. A batch is a cloud account's. (Over USB the update's questions and
// the copy's pieces take turns at the device, so a copy held mid-piece would
// hold the update too: there the copy ends first, and the other order is the
// main window's own test.)
TEST_F(DeviceHoldRoadTest, TheDeviceIsHeldUntilTheLastOperationHasEnded) {
    enum class Beside { Copy, DataWindow, Batch, ConfigWrite };
    struct Row {
        Way way;
        Beside beside;
        bool besideEndsFirst;
    };
    const Row rows[] = {
        {Way::Usb, Beside::Copy, true},          {Way::Cloud, Beside::Copy, true},
        {Way::Cloud, Beside::Copy, false},       {Way::Tervix, Beside::DataWindow, true},
        {Way::TervixFd, Beside::DataWindow, true},
        {Way::Cloud, Beside::DataWindow, true},  {Way::Cloud, Beside::DataWindow, false},
        {Way::Cloud, Beside::Batch, true},       {Way::Cloud, Beside::Batch, false},
        {Way::Usb, Beside::ConfigWrite, true},   {Way::Tervix, Beside::ConfigWrite, true},
        {Way::TervixFd, Beside::ConfigWrite, true}, {Way::Cloud, Beside::ConfigWrite, true},
    };
    const char* besideNames[] = {"record-file copy", "data window", "batch", "configuration write"};
    testkit::TempDir out;
    usbMini->Access([](usbsim::SimStore& s) { s.files = {{"/rec/a.dat", std::vector<BYTE>(3000, 'a'), std::nullopt}}; });
    tervixA->SetParam("FirmwareUpdateState", "0");
    const NVX_RecFileList recFiles = ServeOneRecordFile();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(WayName(r.way)) + ", " + besideNames[static_cast<int>(r.beside)] +
                     (r.besideEndsFirst ? ", it ends first" : ", the update ends first"));
        // The record files are a mini logger's: the update goes to that one there.
        const DevConnectInfo first = First(r.way, r.beside == Beside::Copy);
        const int askedBefore = AskedOfOthers(r.way, r.beside == Beside::Copy);
        Window w(*this, first.Model);
        Choose(first, 0);
        HoldFrame window;
        ASSERT_TRUE(window.created);
        usbLogger->Access([](usbsim::SimStore& s) { s.firmwareState = 0; });
        usbMini->Access([](usbsim::SimStore& s) { s.firmwareState = 0; });
        testkit::WriteFile(w.h.Folder() + "/fw.bin", std::string(70000, 'f'));
        auto& page = w.h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        w.h.Type(IDC_FW_PATH, QString::fromStdString(w.h.Folder() + "/fw.bin"));
        w.h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(page.IsUpdating());
        EXPECT_TRUE(window.DropDownGrey());
        const auto finishUpdate = [&] { FollowUpdate(w.h, page, first); };

        // The data window of the way's page, as Device Data > View device data opens it.
        const auto openDataPage = [&] {
            auto made = std::unique_ptr<QWidget>(CreateRegisteredPage(IDD_NET_DEVICE_DATA_PAGE, nullptr));
            auto* data = dynamic_cast<CFormPage*>(made.get());
            EXPECT_NE(data, nullptr);
            if (data) {
                data->SetCfg(&w.h.Cfg());
                data->LoadConfig();
            }
            return made;
        };
        switch (r.beside) {
        case Beside::Copy:
            if (r.way == Way::Cloud) {
                nvx->pages = {recFiles};
                // The update ends first while the logger still sends the file.
                std::atomic<bool> fileHeld{!r.besideEndsFirst};
                nvx->before = [&](NVX_DeviceHandle, int command) {
                    if (command == NVX_CMD_GET_REC_FILE) testkit::WaitUntil([&] { return !fileHeld.load(); });
                };
                const std::unique_ptr<QWidget> data = openDataPage();
                ASSERT_NE(data, nullptr);
                // The window asks the program's account, which is the test's.
                ICloudAccount* const account = InstallCloudAccount(&cloud);
                bool copied = false;
                w.h.modal.hook = [&](QDialog& d) {
                    auto& dataWin = dynamic_cast<CDialogCloudDeviceData&>(d);
                    dataWin.Ctrl<QDateTimeEdit>(cloud_data::IDC_START_TIME)
                        ->setDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0)));
                    ClickIn(&dataWin, cloud_data::IDC_FETCH);
                    EXPECT_TRUE(cloudtest::CloudFixture::Settle(dataWin));
                    auto* list = dataWin.Ctrl<CReportList>(cloud_data::IDC_LIST);
                    EXPECT_EQ(list->RowCount(), 1);
                    if (list->RowCount() != 1) return int(IDCANCEL);
                    list->SetChecked(0, true);
                    testkit::TypeInto(&dataWin, cloud_data::IDC_FOLDER, QString::fromStdString(out.path()));
                    ClickIn(&dataWin, cloud_data::IDC_DOWNLOAD);
                    if (!r.besideEndsFirst) {
                        EXPECT_TRUE(testkit::WaitUntilQt(
                            [&] { return CloudCommandsOf(0, {NVX_CMD_GET_REC_FILE}) > 0 && dataWin.IsTransferring(); }));
                        finishUpdate();
                        EXPECT_TRUE(dataWin.IsTransferring());
                        EXPECT_TRUE(window.DropDownGrey());
                        fileHeld = false;
                    }
                    EXPECT_TRUE(testkit::WaitUntilQt(
                        [&] { return dataWin.GetState() == CSafeThread::STATE_IDLE && !dataWin.IsTransferring(); }));
                    copied = testkit::ReadFile(out.path() + "/a.dat") == "from " + std::to_string(testkit::ScriptedNvx::HandleOf(0));
                    EXPECT_TRUE(window.DropDownGrey());
                    return int(IDCANCEL);
                };
                ClickIn(data.get(), IDC_NDD_VIEW);
                InstallCloudAccount(account);
                w.h.modal.hook = nullptr;
                nvx->before = nullptr;
                EXPECT_TRUE(copied);
                if (r.besideEndsFirst) {
                    EXPECT_TRUE(window.DropDownGrey());
                    finishUpdate();
                }
            } else {
                std::unique_ptr<QWidget> made(CreateRegisteredPage(IDD_USB_TRANSFER_PAGE, nullptr));
                auto* copy = dynamic_cast<CUsbDataTransfer*>(made.get());
                ASSERT_NE(copy, nullptr);
                copy->SetCfg(&w.h.Cfg());
                copy->LoadConfig();
                testkit::TypeInto(copy, IDC_USB_FOLDER, QString::fromStdString(out.path()));
                ClickIn(copy, IDC_USB_REFRESH);
                ASSERT_TRUE(testkit::SettleDeviceAnswers());
                ASSERT_EQ(copy->FileList()->List()->RowCount(), 1);
                copy->FileList()->List()->SetChecked(0, true);
                ClickIn(copy, IDC_USB_START);
                ASSERT_TRUE(testkit::WaitUntilQt([&] { return !copy->IsTransferring(); }));
                EXPECT_EQ(testkit::ReadFile(out.path() + "/rec/a.dat"), std::string(3000, 'a'));
                EXPECT_TRUE(window.DropDownGrey());
                finishUpdate();
            }
            break;
        case Beside::DataWindow: {
            const std::unique_ptr<QWidget> data = openDataPage();
            ASSERT_NE(data, nullptr);
            if (r.way != Way::Cloud) {
                testkit::RecordingDesktop desktop;
                ClickIn(data.get(), IDC_NDD_VIEW);
                ASSERT_EQ(desktop.urls.size(), 1u);
                EXPECT_EQ(QUrl(QString::fromStdWString(desktop.urls[0])).host().toStdWString(), first.Ip);
                EXPECT_TRUE(window.DropDownGrey());
                finishUpdate();
                break;
            }
            std::wstring caption;
            w.h.modal.hook = [&](QDialog& d) {
                caption = d.windowTitle().toStdWString();
                EXPECT_TRUE(window.DropDownGrey());
                if (!r.besideEndsFirst) finishUpdate();
                EXPECT_TRUE(window.DropDownGrey());
                return int(IDCANCEL);
            };
            ClickIn(data.get(), IDC_NDD_VIEW);
            w.h.modal.hook = nullptr;
            EXPECT_NE(caption.find(DeviceTitleText(first)), std::wstring::npos) << plat::WideToUtf8(caption);
            if (r.besideEndsFirst) {
                EXPECT_TRUE(window.DropDownGrey());
                finishUpdate();
            }
            break;
        }
        case Beside::Batch: {
            bool pickEnabled = true;
            w.h.modal.hook = [&](QDialog& d) {
                pickEnabled = d.findChild<QPushButton*>(QString::number(batch_config::IDC_PICK))->isEnabled();
                if (!r.besideEndsFirst) finishUpdate();
                return int(IDCANCEL);
            };
            CDialogBatchConfig batch(&cloud);
            batch.DoModal();
            w.h.modal.hook = nullptr;
            EXPECT_FALSE(pickEnabled);
            if (r.besideEndsFirst) {
                EXPECT_TRUE(window.DropDownGrey());
                finishUpdate();
            }
            break;
        }
        case Beside::ConfigWrite:
            window.frame->UpdateCommandUI();
            EXPECT_FALSE(window.frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
            window.frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
            EXPECT_TRUE(window.DropDownGrey());
            finishUpdate();
            break;
        }
        EXPECT_FALSE(window.DropDownGrey());
        EXPECT_EQ(CDeviceHold::Count(), 0);
        // Nothing went to the other logger of the way; no configuration to any.
        EXPECT_EQ(AskedOfOthers(r.way, r.beside == Beside::Copy), askedBefore);
        cloud.WaitUpgradeEnd();
    }
}

// A cloud update whose logger the program lets go of while the library still
// sends the image: the account's device goes, then another logger is chosen.
// The page goes on following the library to its end, naming the logger it
// updates, with Cancel usable, and says what that logger said of the image;
// the other logger is sent nothing.
TEST_F(DeviceHoldRoadTest, ACloudUpdateIsFollowedWhenItsLoggerIsLetGo) {
    const DevConnectInfo first = First(Way::Cloud), other = Other(Way::Cloud);
    Window w(*this, first.Model);
    Choose(first, 0);
    testkit::WriteFile(w.h.Folder() + "/fw.bin", std::string(70000, 'f'));
    auto& page = w.h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    w.h.Type(IDC_FW_PATH, QString::fromStdString(w.h.Folder() + "/fw.bin"));
    nvx->upgradeGate.Close();
    w.h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    ASSERT_TRUE(nvx->upgradeGate.WaitHeld());
    w.h.timers.Fire(&page, kFwProgressTimer);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    const std::wstring progress = w.h.Text(IDC_FW_STATUS).toStdWString();
    const std::wstring named = FillPlaceholders(LoadLangString(IDS_FW_DEVICE), {DeviceTitleText(first)});
    // The account's device goes, as the main window lets go of it; then another logger is chosen.
    DevConnectInfo gone = first;
    gone.CloudId.clear();
    devices->CloseCloudDevice();
    devices->SetCurrentDevice(&gone);
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, gone.Model, 0);
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "another logger chosen" : "no logger");
        if (chosen) Choose(other, 1);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        w.h.timers.Fire(&page, kFwProgressTimer);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        EXPECT_TRUE(page.IsUpdating());
        EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), progress);
        EXPECT_EQ(w.h.Text(IDC_FW_DEVICE).toStdWString(), named);
        EXPECT_TRUE(w.h.Ctrl<QPushButton>(IDC_FW_CANCEL)->isEnabled());
        EXPECT_TRUE(w.h.boxes.shown.empty()) << plat::WideToUtf8(w.h.boxes.Texts().front());
    }
    page.resize(1366, 768);
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        w.h.SetLanguage(language);
        testkit::ShotIfAsked(&page, std::string("firmware_followed_other_chosen_") +
                                        (language == testkit::UiLanguage::English ? "en" : "zh"));
    }
    w.h.SetLanguage(testkit::UiLanguage::Chinese);
    nvx->upgradeGate.Open();
    FollowUpdate(w.h, page, first);
    EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(IDS_FW_VERIFIED));
    EXPECT_EQ(w.h.Text(IDC_FW_DEVICE).toStdWString(), named);
    EXPECT_TRUE(w.h.boxes.shown.empty()) << plat::WideToUtf8(w.h.boxes.Texts().front());
    EXPECT_EQ(CloudCommandsOf(0, {NVX_CMD_UPGRADE}), 1);
    EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_UPGRADE}), 0);
}

// Cancel while a cloud logger is asked for its verdict on the image ends only
// the page's wait: the library still waits for the logger's answer. Update
// pressed then, on the logger now chosen or on the first one chosen back,
// sends nothing and says that the earlier update of the logger that takes it
// is still being sent, without a box; once that one has ended, Update sends
// the image.
TEST_F(DeviceHoldRoadTest, AnUpdateWhileAnEarlierIsStillSentSaysWhoseItIs) {
    const DevConnectInfo first = First(Way::Cloud), other = Other(Way::Cloud);
    Window w(*this, first.Model);
    Choose(first, 0);
    HoldFrame window;
    ASSERT_TRUE(window.created);
    testkit::WriteFile(w.h.Folder() + "/fw.bin", std::string(70000, 'f'));
    auto& page = w.h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    w.h.Type(IDC_FW_PATH, QString::fromStdString(w.h.Folder() + "/fw.bin"));
    // The logger takes the image whole, then holds its verdict until the test lets it go.
    std::atomic<bool> verdictHeld{true};
    nvx->handlers[NVX_CMD_UPGRADE] = [&verdictHeld](NVX_DeviceHandle, void* in, void*) {
        const auto* up = static_cast<const NVX_UpgradeRequest*>(in);
        for (float p : {5.0F, 10.0F, 50.0F, 95.0F}) up->callback(up->context, p);
        testkit::WaitUntil([&verdictHeld] { return !verdictHeld.load(); });
        up->callback(up->context, 100.0F);
        return 0;
    };
    const std::shared_ptr<void> letGo(nullptr, [&verdictHeld](void*) { verdictHeld = false; });
    w.h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    FollowUpdate(w.h, page, first, false);
    w.h.timers.Fire(&page, kFwVerifyTimer);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    ASSERT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(IDS_FW_CHECKING));
    w.h.Click(IDC_FW_CANCEL);
    ASSERT_FALSE(page.IsUpdating());
    EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(IDS_FW_CHECK_CANCELLED));
    const std::wstring earlier = FillPlaceholders(LoadLangString(IDS_FW_EARLIER_RUNNING), {DeviceTitleText(first)});
    for (const bool switched : {true, false}) {
        SCOPED_TRACE(switched ? "another logger chosen" : "the same logger");
        Choose(switched ? other : first, switched ? 1 : 0);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        w.h.boxes.shown.clear();
        w.h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        EXPECT_FALSE(page.IsUpdating());
        EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), earlier);
        EXPECT_TRUE(w.h.boxes.shown.empty()) << plat::WideToUtf8(w.h.boxes.Texts().front());
        EXPECT_FALSE(window.DropDownGrey());
        page.resize(1366, 768);
        for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
            w.h.SetLanguage(language);
            testkit::ShotIfAsked(&page, std::string("firmware_earlier_running_") + (switched ? "other_" : "same_") +
                                            (language == testkit::UiLanguage::English ? "en" : "zh"));
        }
        w.h.SetLanguage(testkit::UiLanguage::Chinese);
    }
    EXPECT_EQ(CloudCommandsOf(0, {NVX_CMD_UPGRADE}), 1);
    EXPECT_EQ(CloudCommandsOf(1, {NVX_CMD_UPGRADE}), 0);
    verdictHeld = false;
    cloud.WaitUpgradeEnd();
    // Once it has ended, Update sends the image. The page reads before the
    // library has begun the new upgrade, while the stage it reports is still
    // the earlier one's ("checking"): the new image is not yet sent.
    testkit::CallGate begun;
    begun.Close();
    nvx->before = [&begun](NVX_DeviceHandle, int command) {
        if (command == NVX_CMD_UPGRADE) begun.Pass();
    };
    w.h.Click(IDC_FW_UPDATE);
    EXPECT_TRUE(page.IsUpdating()) << w.h.Text(IDC_FW_STATUS).toStdString();
    ASSERT_TRUE(begun.WaitHeld());
    w.h.timers.Fire(&page, kFwProgressTimer);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), FillSpecs(LoadLangString(IDS_FW_PROGRESS), {{L"%d", L"0"}}));
    EXPECT_EQ(w.h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(), 0);
    EXPECT_TRUE(w.h.timers.IsRunning(&page, kFwProgressTimer));
    begun.Open();
    FollowUpdate(w.h, page, first);
    nvx->before = nullptr;
    EXPECT_EQ(w.h.Text(IDC_FW_STATUS).toStdWString(), LoadLangString(IDS_FW_VERIFIED));
    EXPECT_EQ(CloudCommandsOf(0, {NVX_CMD_UPGRADE}), 2);
}

// Storage clear, over each way of reaching a logger of each family, with a
// logger that clears slowly (two reads say "clearing"), at once, or never
// answers the status read. The loggers whose status tells the clean state
// end the window with "clear done" only once they said so; those whose
// status has no such field (the CAN FD loggers, on the network or through
// the cloud) never end it as done: the window says at once that their end
// cannot be seen. No answer ends the wait at its limit, saying so.
TEST_F(DeviceHoldRoadTest, AStorageClearEndsWithWhatTheLoggerCanTell) {
    enum class Clears { Slowly, AtOnce, NeverAnswers };
    struct Family {
        const char* name;
        DevConnectInfo logger;
        bool tellsEnd;
        std::function<void(bool clearing)> report;  // what the next status reads say
        std::function<void()> silence;              // the status reads get no answer
    };
    std::atomic<bool> silent{false};
    const auto holdWhileSilent = [&silent] { testkit::WaitUntil([&silent] { return !silent.load(); }); };
    const auto iniStatus = [](bool clearing) {
        return std::string("[DevRTParam]\r\nRecordState=0\r\nStorageState=1\r\nStorageCleanState=") + (clearing ? "1" : "0") +
               "\r\nCloudConnectState=1\r\n";
    };
    const std::string fdStatus =
        R"({"DateTime":"2024-05-06T07:08:09","RunTime":100,"Cloud":{"Connected":1},"Recorder":{"RecordState":0,"StorageState":1},"NIC":{},"GPS":{}})";
    DevConnectInfo fdCloud = First(Way::Cloud);
    fdCloud.Model = kFdModel;
    const NVX_DeviceHandle cloudHandle = testkit::ScriptedNvx::HandleOf(0);
    const Family families[] = {
        {"USB logger", First(Way::Usb), true,
         [&](bool clearing) { usbLogger->Access([clearing](usbsim::SimStore& s) { s.status[2] = clearing ? 1 : 0; }); },
         [&] { usbLogger->SetFault(usbsim::kStatus, usbsim::SimFault().Edit([&](std::vector<BYTE>&) { holdWhileSilent(); }).Times(-1)); }},
        {"TERVIX UDP", First(Way::Tervix), true,
         [&](bool clearing) { tervixA->SetParam("StorageCleanState", clearing ? "1" : "0"); },
         [&] { tervixA->SetBeforeAnswer([&] { if (tervixA->Requests().back().cmd == 5 && tervixA->Requests().back().sub == 1) holdWhileSilent(); }); }},
        {"TERVIXFD UDP", First(Way::TervixFd), false, [&](bool) { fdA->SetStatusJson(fdStatus); },
         [&] { fdA->SetBeforeAnswer([&] { if (fdA->Requests().back().cmd == 8) holdWhileSilent(); }); }},
        {"cloud, TERVIX-KE2", First(Way::Cloud), true, [&](bool clearing) { nvx->status[cloudHandle] = iniStatus(clearing); },
         [&] { nvx->before = [&](NVX_DeviceHandle, int c) { if (c == NVX_CMD_GET_STATUS) holdWhileSilent(); }; }},
        {"cloud, CAN FD", fdCloud, false, [&](bool) { nvx->status[cloudHandle] = fdStatus; },
         [&] { nvx->before = [&](NVX_DeviceHandle, int c) { if (c == NVX_CMD_GET_STATUS) holdWhileSilent(); }; }},
    };
    // The cloud's status texts are kept a few seconds: the clock of that moves past them at each tick.
    std::atomic<std::uint64_t> now{0};
    cloud.SetTickSource([&now] { return now.load(); });
    for (const Family& f : families) {
        for (const Clears clears : {Clears::Slowly, Clears::AtOnce, Clears::NeverAnswers}) {
            SCOPED_TRACE(std::string(f.name) + (clears == Clears::Slowly ? ", slowly" : clears == Clears::AtOnce ? ", at once" : ", never answers"));
            Window w(*this, f.logger.Model);
            Choose(f.logger, 0);
            ASSERT_EQ(devices->ClearDeviceStorage(), TRUE);
            f.report(clears == Clears::Slowly);
            if (clears == Clears::NeverAnswers) {
                silent = true;
                f.silence();
            }
            CDialogClearStorage dlg;
            dlg.EnsureBuilt();
            int closed = 0;
            QObject::connect(&dlg, &QDialog::finished, [&closed](int) { ++closed; });
            const auto text = [&] { return testkit::TextIn(&dlg, clear_storage::IDC_STATUS).toStdWString(); };
            const auto tick = [&](bool settle) {
                now += CNimbraDevMgr::kCacheMs + 1;
                EXPECT_TRUE(w.h.timers.Fire(&dlg, clear_storage::kTimerPoll));
                if (settle) {
                    EXPECT_TRUE(testkit::SettleDeviceAnswers());
                }
            };
            std::wstring said;
            if (clears == Clears::NeverAnswers) {
                // A tick while the question is still out asks nothing; the limit still comes.
                for (int i = 0; i < clear_storage::kMaxTicks && w.h.timers.IsRunning(&dlg, clear_storage::kTimerPoll); ++i)
                    tick(false);
                said = FillPlaceholders(LoadLangString(clear_storage::IDS_CLEAR_STORAGE_NO_END),
                                        {std::to_wstring(clear_storage::kMaxTicks * clear_storage::kPollMs / 1000)});
            } else if (!f.tellsEnd) {
                tick(true);
                said = LoadLangString(clear_storage::IDS_CLEAR_STORAGE_NOT_TOLD);
            } else {
                if (clears == Clears::Slowly) {
                    for (int i = 0; i < 2; ++i) {
                        tick(true);
                        EXPECT_EQ(text(), LoadLangString(clear_storage::IDS_CLEAR_STORAGE_CLEARING));
                    }
                    f.report(false);
                }
                tick(true);
                said = LoadLangString(clear_storage::IDS_CLEAR_STORAGE_CLEARED);
            }
            EXPECT_EQ(text(), said);
            const bool closes = f.tellsEnd && clears != Clears::NeverAnswers;
            EXPECT_EQ(w.h.timers.IsRunning(&dlg, clear_storage::kTimerClose), closes);
            EXPECT_FALSE(w.h.timers.IsRunning(&dlg, clear_storage::kTimerPoll));
            if (closes) w.h.timers.Fire(&dlg, clear_storage::kTimerClose);
            QCoreApplication::processEvents();
            EXPECT_EQ(closed, closes ? 1 : 0);
            EXPECT_TRUE(w.h.boxes.shown.empty());
            silent = false;
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
            usbLogger->ClearFaults();
            for (FakeNetDevice* fake : {tervixA.get(), fdA.get()}) fake->SetBeforeAnswer(nullptr);
            nvx->before = nullptr;
        }
    }
}

// A status read just before a command that changes the logger (Erase, Pause,
// Resume, Restart where the way serves it) answers no read after it, over
// every way of reaching a logger: the main window reads the status, the user
// gives the command at once, and the window that waits for an erase, like
// the main window's next read, sees the logger as the command left it. The
// clock of the cloud's kept texts stands still.
TEST_F(DeviceHoldRoadTest, AStatusReadJustBeforeACommandAnswersNoReadAfterIt) {
    enum class Command { Erase, Pause, Resume, Restart };
    const char* const commandNames[] = {"erase", "pause", "resume", "restart"};
    struct Family {
        const char* name;
        DevConnectInfo logger;
        std::vector<Command> served;
        bool tellsEnd;                                        // its status says when a clear has ended
        std::function<void(int recording, bool clearing)> report;  // what the logger's next reads say
    };
    const auto iniStatus = [](int recording, bool clearing) {
        return "[DevRTParam]\r\nRecordState=" + std::to_string(recording) +
               "\r\nStorageState=1\r\nStorageCleanState=" + (clearing ? "1" : "0") + "\r\nCloudConnectState=1\r\n";
    };
    const auto fdStatus = [](int recording) {
        return R"({"DateTime":"2024-05-06T07:08:09","RunTime":100,"Cloud":{"Connected":1},"Recorder":{"RecordState":)" +
               std::to_string(recording) + R"(,"StorageState":1},"NIC":{},"GPS":{}})";
    };
    DevConnectInfo fdCloud = First(Way::Cloud);
    fdCloud.Model = kFdModel;
    const NVX_DeviceHandle cloudHandle = testkit::ScriptedNvx::HandleOf(0);
    const std::vector<Command> basic{Command::Erase, Command::Pause, Command::Resume};
    const Family families[] = {
        {"USB logger", First(Way::Usb), basic, true,
         [&](int recording, bool clearing) {
             usbLogger->Access([=](usbsim::SimStore& s) {
                 s.status[0] = static_cast<BYTE>(recording);
                 s.status[2] = clearing ? 1 : 0;
             });
         }},
        {"TERVIX UDP", First(Way::Tervix), basic, true,
         [&](int recording, bool clearing) {
             tervixA->SetParam("RecordState", std::to_string(recording));
             tervixA->SetParam("StorageCleanState", clearing ? "1" : "0");
         }},
        {"TERVIXFD UDP", First(Way::TervixFd), {Command::Erase, Command::Pause, Command::Resume, Command::Restart}, false,
         [&](int recording, bool) { fdA->SetStatusJson(fdStatus(recording)); }},
        {"cloud, TERVIX-KE2", First(Way::Cloud), basic, true,
         [&](int recording, bool clearing) { nvx->status[cloudHandle] = iniStatus(recording, clearing); }},
        {"cloud, CAN FD", fdCloud, basic, false,
         [&](int recording, bool) { nvx->status[cloudHandle] = fdStatus(recording); }},
    };
    std::atomic<std::uint64_t> now{1};
    cloud.SetTickSource([&now] { return now.load(); });
    const auto read = [&] {
        DevStatusBytes status;
        EXPECT_EQ(devices->GetDeviceStatus(&status), TRUE);
        return status;
    };
    const auto same = [](const DevStatusBytes& a, const DevStatusBytes& b) {
        return std::equal(std::begin(a.Bytes), std::end(a.Bytes), std::begin(b.Bytes)) &&
               a.CleanStateKnown == b.CleanStateKnown;
    };
    for (const Family& f : families) {
        for (const Command command : f.served) {
            SCOPED_TRACE(std::string(f.name) + ", " + commandNames[static_cast<int>(command)]);
            Window w(*this, f.logger.Model);
            Choose(f.logger, 0);
            now += CNimbraDevMgr::kCacheMs + 1;  // nothing kept from the row before
            // Before: recording (paused before a resume), storage whole.
            f.report(command == Command::Resume ? 0 : 1, false);
            const DevStatusBytes before = read();
            // After: recording for a resume, else not; an erase clears on.
            const int recording = command == Command::Resume ? 1 : 0;
            const bool clearing = command == Command::Erase;
            BOOL done = FALSE;
            switch (command) {
            case Command::Erase: done = devices->ClearDeviceStorage(); break;
            case Command::Pause: done = devices->SetRecording(0); break;
            case Command::Resume: done = devices->SetRecording(1); break;
            case Command::Restart: done = devices->RestartDevice(); break;
            }
            ASSERT_EQ(done, TRUE);
            f.report(recording, clearing);
            if (command == Command::Erase) {
                CDialogClearStorage dlg;
                dlg.EnsureBuilt();
                EXPECT_TRUE(w.h.timers.Fire(&dlg, clear_storage::kTimerPoll));
                ASSERT_TRUE(testkit::SettleDeviceAnswers());
                EXPECT_EQ(testkit::TextIn(&dlg, clear_storage::IDC_STATUS).toStdWString(),
                          LoadLangString(f.tellsEnd ? clear_storage::IDS_CLEAR_STORAGE_CLEARING
                                                    : clear_storage::IDS_CLEAR_STORAGE_NOT_TOLD));
                EXPECT_FALSE(w.h.timers.IsRunning(&dlg, clear_storage::kTimerClose));
            }
            const DevStatusBytes after = read();
            EXPECT_EQ(after.Bytes[0], recording);
            if (f.tellsEnd) {
                EXPECT_EQ(after.Bytes[2], clearing ? 1 : 0);
            }
            EXPECT_FALSE(same(after, before));
            // What the logger says once nothing can be kept any more.
            now += CNimbraDevMgr::kCacheMs + 1;
            EXPECT_TRUE(same(after, read()));
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
        }
    }
}

}  // namespace holdtest
