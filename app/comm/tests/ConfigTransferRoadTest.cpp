// The main road end to end: the main frame's download and upload commands run
// the transfer dialog, which moves the configuration through the device
// manager to a simulated USB logger and to a fake TERVIXFD network logger; the
// configuration read back equals the one sent.
#include "app/DialogDataSetGetProgress.h"

#include "app/MainFrame.h"
#include "app/ShellIds.h"
#include "app/comm/DeviceDbcMgr.h"
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "platform/CodePage.h"
#include "testkit/devmgr/SimVciApi.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

using namespace nettest;
using namespace shelltest;

namespace {

class ConfigTransferRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::EnsureQtApp();
        setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        std::filesystem::create_directories(folder.file("config"));
        testkit::WriteFile(folder.file("config/device.ini"), "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
        global = std::make_unique<CGenGlobal>();
        RegisterDeviceCfgFamilies();
        CDeviceCfgMgr::GetInstance()->Init();

        fake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x22, 108);
        endpoint = MakeEndpoint(fake->Port(), {"127.0.0.3"});
        protocol = std::make_unique<CTERVIXFDNetProtocol>(endpoint.get());
        DeviceMgrTransports t;
        t.usbvci = logger;
        t.mini = mini;
        t.usb = presence;
        t.tervixFd = protocol.get();
        devices = std::make_unique<CDeviceMgr>(std::move(t));
        devices->SetTervixFdReceive(true);
        previous = InstallDeviceMgr(devices.get());

        link = std::make_unique<CTervixFdDbcLink>(*protocol);
        dbc = std::make_unique<CDeviceDbcMgr>(CSigCodecModule::Load(LS_BIN_DIR "/libsigcodec.so"), link.get());
        GetShellDialogs().configTransfer = [this](QWidget* parent, const ConfigTransferJob& job) {
            jobs.push_back(job);
            return RunConfigTransferDialog(parent, job, dbc.get());
        };
        // The user waits for the transfer to end, reads the log and closes.
        modal.hook = [this](QDialog& d) {
            auto* dlg = dynamic_cast<CDialogDataSetGetProgress*>(&d);
            if (!dlg) return IDOK;
            for (int i = 0; i < 60000 && !dlg->IsCloseAllowed(); ++i) {
                QCoreApplication::processEvents();
                if (!dlg->IsCloseAllowed()) QThread::msleep(1);
            }
            logs.push_back(dlg->LogText());
            dlg->Ctrl<QPushButton>(CDialogDataSetGetProgress::IDC_CLOSE)->click();
            return d.result();
        };
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
    }
    void TearDown() override {
        frame.reset();
        GetShellDialogs() = CShellDialogs();
        InstallDeviceMgr(previous);
        devices.reset();
        for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(c, nullptr);
        CDeviceCfgMgr::GetInstance()->Init();
    }
    void Select(int model, int kind, const std::wstring& mac = L"") {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = kind;
        d.Mac = mac;
        frame->SwitchDeviceType(d, FALSE);
        QCoreApplication::processEvents();
    }
    // The configuration as the device holds it (the file form of the JSON family,
    // which carries the same items): what a transfer must keep.
    std::string SavedForm(const char* name) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(CDeviceCfgMgr::GetInstance()->GetCurCfg()->ExportDeviceFile(plat::Utf8ToWide(path)));
        return testkit::ReadFile(path);
    }
    // Download, forget, upload: the configuration comes back as it went.
    void RoundTrip(const char* tag) {
        IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
        // Items away from their defaults, of whichever kind the model has.
        int changed = cfg->SetDevName(L"road-test");
        changed += cfg->SetFSize(static_cast<WORD>(cfg->GetFSize() + 7));
        changed += cfg->SetBuzzer(cfg->GetBuzzer() ? 0 : 1);
        ASSERT_GT(changed, 0);
        const std::string sent = SavedForm((std::string(tag) + "-sent").c_str());
        frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].direction, kTransferDownload);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(LoadLangString(1247)), std::wstring::npos);  // downloaded
        EXPECT_NE(logs[0].find(LoadLangString(1253)), std::wstring::npos);  // the device has it

        cfg->ResetToDefaults();
        ASSERT_NE(SavedForm((std::string(tag) + "-reset").c_str()), sent);
        frame->ExecuteCommand(ID_GET_DEVICE_CONFIG);
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[1].direction, kTransferUpload);
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_NE(logs[1].find(LoadLangString(438)), std::wstring::npos);
        EXPECT_EQ(SavedForm((std::string(tag) + "-back").c_str()), sent);
    }

    ProgramFolder folder;
    std::unique_ptr<CGenGlobal> global;
    ShortLimits limits{300, 10000};
    std::shared_ptr<testkit::SimVciApi> logger = std::make_shared<testkit::SimVciApi>(false);
    std::shared_ptr<testkit::SimVciApi> mini = std::make_shared<testkit::SimVciApi>(true);
    std::shared_ptr<testkit::SimUsbPresence> presence = std::make_shared<testkit::SimUsbPresence>(logger, mini);
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> protocol;
    std::unique_ptr<CDeviceMgr> devices;
    IDeviceMgr* previous = nullptr;
    std::unique_ptr<CTervixFdDbcLink> link;
    std::unique_ptr<CDeviceDbcMgr> dbc;
    ScriptedModal modal;
    ScriptedBoxes boxes;
    std::vector<ConfigTransferJob> jobs;
    std::vector<std::wstring> logs;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(ConfigTransferRoadTest, UsbLoggerGetsTheConfigurationAndGivesItBack) {
    logger->Plug(0);
    Select(0, DevConnUsb);
    RoundTrip("usb");
}

TEST_F(ConfigTransferRoadTest, TervixFdNetworkLoggerGetsTheConfigurationAndGivesItBack) {
    Select(16, DevConnTervixFdNet, fake->MacText());
    RoundTrip("fd");
    EXPECT_FALSE(fake->Config().empty());

    // A channel's DBC file travels over the same protocol: announced, then sent as it is on disk.
    const std::string file = "VERSION \"\"\n\nBU_: Ecu\n\nBO_ 256 Engine: 8 Ecu\n SG_ Speed : 0|12@1+ (0.5,0) [0|2000] \"\" Ecu\n";
    testkit::WriteFile(folder.file("ch0.dbc"), file);
    ASSERT_TRUE(dbc->SetChannelFile(0, DbcSourcePc, folder.file("ch0.dbc")));
    bool present = false;
    std::vector<std::wstring> failures;
    ASSERT_TRUE(dbc->DownloadToDevice(0, present, failures));
    const testkit::Bytes info = fake->LastMessage(9, 0);
    EXPECT_NE(std::string(info.begin(), info.end()).find("\"IsGet\":\t0"), std::string::npos);
    EXPECT_EQ(fake->LastMessage(9, 2), testkit::Bytes(file.begin(), file.end()));
}
