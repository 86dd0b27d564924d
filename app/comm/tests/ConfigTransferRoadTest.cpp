// The main road end to end: the main frame's download and upload commands run
// the transfer dialog, which moves the configuration through the device
// manager to a simulated USB logger and to a fake TERVIXFD network logger; the
// configuration read back equals the one sent.
#include "app/pages/device/DialogDataSetGetProgress.h"

#include "foundation/LangResource.h"

#include "app/shell/frame/MainFrame.h"
#include "app/shell/ids/ShellIds.h"
#include "app/comm/DeviceDbcMgr.h"
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/device/DeviceRequest.h"
#include "app/device/DeviceUtility.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/pages/LoopTurns.h"
#include "testkit/usbsim/UsbDeviceSim.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QAction>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>

namespace nettest {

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
        tervixFake = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0, 0x11, 8);
        tervixEndpoint = MakeEndpoint(tervixFake->Port(), {"127.0.0.2"});
        tervix = std::make_unique<CTERVIXNetProtocol>(tervixEndpoint.get());
        DeviceMgrTransports t;
        t.tervix = tervix.get();
        t.usbvci = logger;
        t.mini = mini;
        t.usb = presence;
        t.tervixFd = protocol.get();
        devices = std::make_unique<CDeviceMgr>(std::move(t));
        // Both protocols read their answers: the tests move between their devices.
        protocol->SetReceive(true);
        tervix->SetReceive(true);
        previous = InstallDeviceMgr(devices.get());

        link = std::make_unique<CTervixFdDbcLink>(*protocol);
        dbc = std::make_unique<CDeviceDbcMgr>(CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so"), link.get());
        GetShellDialogs().configTransfer = [this](QWidget* parent, const ConfigTransferJob& job) {
            jobs.push_back(job);
            return RunConfigTransferDialog(parent, job, dbc.get(), pollWait);
        };
        // The user waits for the transfer to end, reads the log and closes.
        modal.hook = [this](QDialog& d) {
            auto* dlg = dynamic_cast<CDialogDataSetGetProgress*>(&d);
            if (!dlg) return IDOK;
            // A 20 ms timer tells how long the window ever went without turning its events.
            QTimer tick;
            QElapsedTimer since;
            QObject::connect(&tick, &QTimer::timeout, [&] { longestStall = std::max(longestStall, since.restart()); });
            tick.start(20);
            since.start();
            for (int i = 0; i < 60000 && !dlg->IsCloseAllowed(); ++i) {
                QCoreApplication::processEvents();
                if (!dlg->IsCloseAllowed()) QThread::msleep(1);
            }
            longestStall = std::max(longestStall, since.elapsed());
            logs.push_back(dlg->LogText());
            states.push_back(dlg->StateText());
            // The end that tells of a write not confirmed, in both languages, for a look.
            if (const char* shots = std::getenv("LS_SHOTS_DIR"); shots && dlg->StateText() == LoadLangString(5307)) {
                for (const char* language : {"zh_cn", "en_us"}) {
                    auto texts = std::make_shared<CLangResource>();
                    EXPECT_TRUE(texts->Load(testkit::BinDir() + "/language/" + language + ".xml"));
                    CLangResource::SetCurrent(texts);
                    CBaseDlg::UpdateAllLanguages();
                    QCoreApplication::processEvents();
                    dlg->grab().save(QString::fromStdString(std::string(shots) + "/config_sent_not_confirmed_" +
                                                            language + ".png"));
                }
                CLangResource::SetCurrent(nullptr);
                CBaseDlg::UpdateAllLanguages();
            }
            captions.push_back(dlg->windowTitle().toStdWString());
            dlg->Ctrl<QPushButton>(CDialogDataSetGetProgress::IDC_CLOSE)->click();
            return d.result();
        };
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
    }
    void TearDown() override {
        frame.reset();
        tervix.reset();
        GetShellDialogs() = CShellDialogs();
        // Requests the frame let go of still call the manager.
        EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
        InstallDeviceMgr(previous);
        devices.reset();
        for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(c, nullptr);
        CDeviceCfgMgr::GetInstance()->Init();
    }
    void Select(int model, int kind, const std::wstring& mac = L"", const std::wstring& ip = L"") {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = kind;
        d.Mac = mac;
        d.Ip = ip;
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

    shelltest::ProgramFolder folder;
    std::unique_ptr<CGenGlobal> global;
    ShortLimits limits{kAnswerWaitMs, 30000};
    std::shared_ptr<testkit::SimVciApi> logger = std::make_shared<testkit::SimVciApi>(false);
    std::shared_ptr<testkit::SimVciApi> mini = std::make_shared<testkit::SimVciApi>(true);
    std::shared_ptr<testkit::SimUsbPresence> presence = std::make_shared<testkit::SimUsbPresence>(logger, mini);
    std::shared_ptr<usbsim::CUsbDeviceSim> usb;  // plugged by the tests that use it
    static constexpr BYTE kReadConfig = 6;       // the USB command that reads the configuration
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> protocol;
    std::unique_ptr<FakeNetDevice> tervixFake;
    std::unique_ptr<CUdpEndpoint> tervixEndpoint;
    std::unique_ptr<CTERVIXNetProtocol> tervix;
    std::unique_ptr<CDeviceMgr> devices;
    IDeviceMgr* previous = nullptr;
    std::unique_ptr<CTervixFdDbcLink> link;
    std::unique_ptr<CDeviceDbcMgr> dbc;
    shelltest::ScriptedModal modal;
    shelltest::ScriptedBoxes boxes;
    std::vector<ConfigTransferJob> jobs;
    // The result poll's wait for one second, when a test drives it (else the real one).
    CDialogDataSetGetProgress::StopWait pollWait;
    std::vector<std::wstring> logs;
    std::vector<std::wstring> states;    // the state line at the end of each transfer
    std::vector<std::wstring> captions;  // and the caption
    qint64 longestStall = 0;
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
    std::vector<DbcTransferFailure> failures;
    ASSERT_TRUE(dbc->DownloadToDevice(0, present, failures));
    const testkit::Bytes info = fake->LastMessage(9, 0);
    EXPECT_NE(std::string(info.begin(), info.end()).find("\"IsGet\":\t0"), std::string::npos);
    EXPECT_EQ(fake->LastMessage(9, 2), testkit::Bytes(file.begin(), file.end()));
}

// The TERVIX family confirms a written configuration through its run-time
// parameters (DevConfigState 1): the download ends with the device's word.
TEST_F(ConfigTransferRoadTest, TervixNetworkLoggerGetsTheConfigurationAndGivesItBack) {
    Select(8, DevConnTervixNet, tervixFake->MacText(), L"127.0.0.2");
    RoundTrip("tervix");
    EXPECT_EQ(tervixFake->Param("DevConfigState"), "1");
    EXPECT_EQ(tervixFake->Param("DevConfigSize"), std::to_string(tervixFake->Config().size()));
}

// A logger of either family that restarts once it has taken every piece of
// the configuration answers no poll while it is away. The download claims
// nothing until the logger confirms: back at the third poll, it ends
// downloaded after the confirmation; away for the whole poll, it ends sent and
// not confirmed (it took the write; what it holds is not known), and no line
// of the log claims success or failure. (The poll's seconds are the test's; a
// request to the logger that is away is dropped, so it waits only briefly.)
TEST_F(ConfigTransferRoadTest, AWriteAcrossALoggerRestartClaimsNothingBeforeTheLoggerConfirms) {
    const struct {
        const char* what;
        int model, kind;
        FakeNetDevice* logger;
        std::wstring ip;
    } loggers[] = {
        {"TERVIXFD", 16, DevConnTervixFdNet, fake.get(), L"127.0.0.3"},
        {"TERVIX", 8, DevConnTervixNet, tervixFake.get(), L"127.0.0.2"},
    };
    for (const auto& l : loggers)
        for (const int backAt : {3, 0}) {  // 0: it never comes back
            SCOPED_TRACE(std::string(l.what) + " back at poll " + std::to_string(backAt));
            Select(l.model, l.kind, l.logger->MacText(), l.ip);
            logs.clear();
            l.logger->SetRestartAfterConfig(true);
            int polls = 0;
            pollWait = [&](plat::Event& stop, std::chrono::milliseconds) {
                if (stop.IsSet()) return CDialogDataSetGetProgress::WaitResult::Signalled;
                if (++polls == backAt) {
                    l.logger->EndRestart();
                    SetNetTimeLimits(kAnswerWaitMs, 30000);
                } else if (polls == 1) {
                    SetNetTimeLimits(50, 30000);
                }
                return CDialogDataSetGetProgress::WaitResult::TimedOut;
            };
            frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
            pollWait = {};
            SetNetTimeLimits(kAnswerWaitMs, 30000);
            l.logger->SetRestartAfterConfig(false);
            l.logger->EndRestart();
            ASSERT_EQ(logs.size(), 1u);
            const std::wstring& log = logs[0];
            EXPECT_FALSE(l.logger->Config().empty());
            EXPECT_GT(l.logger->RequestsWhileRestarting(), 0);
            EXPECT_EQ(polls, backAt ? backAt : CDialogDataSetGetProgress::kPollSeconds);
            const size_t pollAt = log.find(LoadLangString(1254)), okAt = log.find(LoadLangString(1247));
            ASSERT_NE(pollAt, std::wstring::npos) << plat::WideToUtf8(log);
            if (backAt) {
                EXPECT_LT(pollAt, okAt) << plat::WideToUtf8(log);
                EXPECT_LT(okAt, log.find(LoadLangString(1253))) << plat::WideToUtf8(log);
            } else {
                EXPECT_EQ(okAt, std::wstring::npos) << plat::WideToUtf8(log);
                EXPECT_EQ(log.find(LoadLangString(436)), std::wstring::npos) << plat::WideToUtf8(log);
                EXPECT_EQ(log.find(LoadLangString(1249)), std::wstring::npos) << plat::WideToUtf8(log);
                EXPECT_LT(pollAt, log.find(LoadLangString(5307))) << plat::WideToUtf8(log);
                EXPECT_EQ(states.back(), LoadLangString(5307));
            }
        }
}

// A logger of either family that acknowledges the write, restarts and comes
// back with the configuration it held before is not called configured: the
// poll reads what it holds, finds the other configuration until its last
// second and says so; a Read right after shows the old configuration, as the
// logger holds it. (The poll's seconds are the test's; while the logger is
// away each request waits briefly.)
TEST_F(ConfigTransferRoadTest, ALoggerThatComesBackWithItsOldConfigurationIsNotConfirmed) {
    const struct {
        const char* what;
        int model, kind;
        FakeNetDevice* logger;
        std::wstring ip;
    } cases[] = {
        {"TERVIXFD", 16, DevConnTervixFdNet, fake.get(), L"127.0.0.3"},
        {"TERVIX", 8, DevConnTervixNet, tervixFake.get(), L"127.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.model, c.kind, c.logger->MacText(), c.ip);
        IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
        ASSERT_EQ(cfg->SetBuzzer(1), 1);
        frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
        ASSERT_EQ(logs.size(), 1u);
        ASSERT_NE(logs[0].find(LoadLangString(1253)), std::wstring::npos) << plat::WideToUtf8(logs[0]);
        const testkit::Bytes old = c.logger->Config();

        ASSERT_EQ(cfg->SetBuzzer(0), 1);
        c.logger->SetRestartAfterConfig(true);
        c.logger->SetRestartKeepsOldConfig(true);
        int polls = 0;
        pollWait = [&](plat::Event& stop, std::chrono::milliseconds) {
            if (stop.IsSet()) return CDialogDataSetGetProgress::WaitResult::Signalled;
            if (++polls == 1) SetNetTimeLimits(50, 30000);
            if (polls == 2) {
                c.logger->EndRestart();
                SetNetTimeLimits(kAnswerWaitMs, 30000);
            }
            return CDialogDataSetGetProgress::WaitResult::TimedOut;
        };
        frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
        pollWait = {};
        SetNetTimeLimits(kAnswerWaitMs, 30000);
        c.logger->SetRestartAfterConfig(false);
        c.logger->SetRestartKeepsOldConfig(false);
        ASSERT_EQ(logs.size(), 2u);
        const std::wstring& log = logs[1];
        EXPECT_EQ(c.logger->Config(), old);
        EXPECT_EQ(polls, CDialogDataSetGetProgress::kPollSeconds);
        EXPECT_EQ(log.find(LoadLangString(1253)), std::wstring::npos) << plat::WideToUtf8(log);
        EXPECT_EQ(log.find(LoadLangString(1247)), std::wstring::npos) << plat::WideToUtf8(log);
        const size_t failedAt = log.find(LoadLangString(436)), otherAt = log.find(LoadLangString(4930));
        EXPECT_NE(failedAt, std::wstring::npos) << plat::WideToUtf8(log);
        EXPECT_NE(otherAt, std::wstring::npos) << plat::WideToUtf8(log);
        EXPECT_LT(failedAt, otherAt);

        frame->ExecuteCommand(ID_GET_DEVICE_CONFIG);
        ASSERT_EQ(logs.size(), 3u);
        EXPECT_NE(logs[2].find(LoadLangString(438)), std::wstring::npos);
        EXPECT_EQ(cfg->GetBuzzer(), 1);
        logs.clear();
    }
}

// Each failed transfer says what went wrong, naming a network device by its
// address: no answer, or an answer that could not be read; a USB logger says
// the same. A device that floods more than a configuration can be is not
// pulled, and the window keeps turning its events all along.
TEST_F(ConfigTransferRoadTest, FailedTransfersSayWhy) {
    const struct {
        const char* what;
        int model, kind;
        bool download;
        std::function<void()> arrange;
        std::wstring failed;  // the stage's result line
        DeviceReply reply;
        std::wstring ip;
    } cases[] = {
        // Nobody answers: each of the tries waits briefly.
        {"silent TERVIX logger", 8, DevConnTervixNet, true, [] { SetNetTimeLimits(300, 10000); },
         LoadLangString(436), DeviceReply::NoAnswer, L"127.0.0.9"},
        {"TERVIXFD logger with a configuration that is no JSON", 16, DevConnTervixFdNet, false,
         [&] { fake->SetConfig({'n', 'o', 't', ' ', 'j', 's', 'o', 'n'}); }, LoadLangString(437),
         DeviceReply::Unreadable, L"127.0.0.3"},
        {"TERVIXFD logger that announces 65535 packets", 16, DevConnTervixFdNet, false,
         [&] {
             fake->SetConfig({'{', '}'});
             fake->SetForcedCount(65535);
             fake->SetFloodPulls(true);
         },
         LoadLangString(437), DeviceReply::Unreadable, L"127.0.0.3"},
        // The USB library tells a time-out from an answer that does not read.
        {"USB logger that does not answer the configuration read", 0, DevConnUsb, false,
         [&] { usb->SetFault(kReadConfig, usbsim::SimFault().Swallow().Times(-1)); }, LoadLangString(437),
         DeviceReply::NoAnswer, L""},
        {"USB logger whose configuration answer carries nothing", 0, DevConnUsb, false,
         [&] { usb->SetFault(kReadConfig, usbsim::SimFault().PayloadSize(0).Times(-1)); }, LoadLangString(437),
         DeviceReply::Unreadable, L""},
    };
    usb = logger->Plug(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        usb->ClearFaults();
        jobs.clear();
        logs.clear();
        longestStall = 0;
        SetNetTimeLimits(kAnswerWaitMs, 30000);
        c.arrange();
        const int answered = fake->AnswersSent();
        // The silent device has an address nobody listens on.
        const std::wstring mac = c.kind == DevConnTervixNet ? L"00:14:97:00:00:99" : fake->MacText();
        Select(c.model, c.kind, mac, c.ip);
        frame->ExecuteCommand(c.download ? ID_DOWNLOAD_CONFIG : ID_GET_DEVICE_CONFIG);
        ASSERT_EQ(logs.size(), 1u);
        const std::wstring why = DeviceReplyText(c.reply, devices->GetCurDevice());
        EXPECT_NE(why.find(c.ip), std::wstring::npos);
        const size_t failedAt = logs[0].find(c.failed), whyAt = logs[0].find(why);
        EXPECT_NE(failedAt, std::wstring::npos) << plat::WideToUtf8(logs[0]);
        EXPECT_NE(whyAt, std::wstring::npos) << plat::WideToUtf8(logs[0]);
        EXPECT_LT(failedAt, whyAt);
        EXPECT_LT(longestStall, 2000);
        // Answer 0 only: nothing of what the flood announced was pulled.
        EXPECT_LE(fake->AnswersSent() - answered, 1);
    }
}

// A network logger that stops answering is shown gone once the status poll
// finds it silent twice in a row (one silent poll may still be answered
// late): its commands grey out and the status bar names it. When it answers
// again it is back.
TEST_F(ConfigTransferRoadTest, ALoggerThatStopsAnsweringIsShownGone) {
    Select(8, DevConnTervixNet, tervixFake->MacText(), L"127.0.0.2");
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        frame->UpdateCommandUI();
    };
    frame->PollDeviceStatus();
    settle();
    ASSERT_FALSE(frame->IsConnectionLost());
    EXPECT_TRUE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
    EXPECT_TRUE(frame->Action(ID_PAUSE_RECORD)->isEnabled());  // the logger records

    {
        ShortLimits unanswered{300, 10000};
        tervixFake->QueueFaults({FakeFault::Drop, FakeFault::Drop});
        frame->PollDeviceStatus();
        settle();
        EXPECT_FALSE(frame->IsConnectionLost());
        EXPECT_TRUE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
        frame->PollDeviceStatus();
    }
    settle();
    EXPECT_TRUE(frame->IsConnectionLost());
    EXPECT_EQ(frame->StatusText().toStdWString(), TextWithDeviceAddress(3983, devices->GetCurDevice()));
    EXPECT_NE(frame->StatusText().toStdWString().find(L"127.0.0.2"), std::wstring::npos);
    for (UINT command : {ID_DOWNLOAD_CONFIG, ID_GET_DEVICE_CONFIG, ID_PAUSE_RECORD, ID_RESUME_RECORD, ID_DEVICE_LOG})
        EXPECT_FALSE(frame->Action(command)->isEnabled()) << command;

    frame->PollDeviceStatus();
    settle();
    EXPECT_FALSE(frame->IsConnectionLost());
    EXPECT_TRUE(frame->StatusText().isEmpty());
    EXPECT_TRUE(frame->Action(ID_PAUSE_RECORD)->isEnabled());
}

// A logger that answers every status poll, but only after the poll stopped
// waiting, is not gone: the status bar says that it answers late and how late,
// and its commands stay. Times are shortened: a 200 ms wait for 500 ms answers.
TEST_F(ConfigTransferRoadTest, ALoggerThatAnswersLateIsNotShownGone) {
    Select(16, DevConnTervixFdNet, fake->MacText(), L"127.0.0.3");
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        frame->UpdateCommandUI();
    };
    ShortLimits slow{200, 10000};
    fake->SetAnswerDelay(500);
    // Each answer is also held until the poll has stopped waiting, so that a
    // loaded machine that looks for it late does not find it in time after all.
    const auto pollEnded = std::make_shared<std::atomic<bool>>(false);
    fake->SetBeforeAnswer([pollEnded] { testkit::WaitUntil([&] { return pollEnded->load(); }, testkit::kHangBound); });
    for (int poll = 1; poll <= 3; ++poll) {
        SCOPED_TRACE(poll);
        const int answered = fake->AnswersSent();
        pollEnded->store(false);
        frame->PollDeviceStatus();
        pollEnded->store(true);
        settle();
        EXPECT_FALSE(frame->IsConnectionLost());
        EXPECT_TRUE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
        // Its answer comes, late (bounded, however loaded the machine).
        ASSERT_TRUE(Eventually([&] { return fake->AnswersSent() > answered; }));
    }
    fake->SetBeforeAnswer(nullptr);
    const std::wstring status = frame->StatusText().toStdWString();
    EXPECT_EQ(status.rfind(L"地址为127.0.0.3的设备有应答，但应答来得太晚", 0), 0u) << plat::WideToUtf8(status);
    EXPECT_NE(status.find(L"本程序只等待0.2秒"), std::wstring::npos) << plat::WideToUtf8(status);

    // A logger that is quick again is shown as such.
    fake->SetAnswerDelay(0);
    ShortLimits quick{kAnswerWaitMs, 30000};
    frame->PollDeviceStatus();
    settle();
    EXPECT_FALSE(frame->IsConnectionLost());
    EXPECT_TRUE(frame->StatusText().isEmpty()) << frame->StatusText().toStdString();
}

// The frame's device commands against a logger that holds each answer back:
// the window keeps turning its events while the command waits, and each
// command ends as it does with a quick logger.
TEST_F(ConfigTransferRoadTest, DeviceCommandsKeepTheWindowTurningWhileTheLoggerIsSlow) {
    Select(16, DevConnTervixFdNet, fake->MacText(), L"127.0.0.3");
    std::vector<std::wstring> info;
    GetShellDialogs().deviceInfo = [&](QWidget*, const std::wstring& fw, const std::wstring& hw,
                                       const std::wstring& sn) { info = {fw, hw, sn}; };
    fake->SetAnswerDelay(300);
    const std::wstring factoryOffer = LoadLangString(3931) + L"\r\n" + LoadLangString(913) + L"\r\n" +
                                      LoadLangString(1312);
    const struct {
        const char* what;
        UINT command;
        std::deque<int> answers;             // the user's answers to the boxes
        std::vector<std::wstring> lastBox;   // the box the command ends with (none: empty)
        std::function<bool()> reached;       // the device got the command
    } cases[] = {
        {"restart", ID_RESTART_DEVICE, {}, {LoadLangString(1290)}, [&] { return fake->Restarts() == 1; }},
        {"pause", ID_PAUSE_RECORD, {}, {}, [&] { return fake->LastControl() == std::string("33.1:", 5) + '\0'; }},
        {"clear storage", ID_CLEAR_STORAGE, {IDOK}, {LoadLangString(651)},
         [&] { return fake->LastControl() == std::string("33.1:\x02"); }},
        {"device information", ID_DEVICE_INFO, {}, {}, [&] { return info.size() == 3 && !info[2].empty(); }},
        {"factory settings", ID_RESTORE_FACTORY_CONFIG, {IDOK, IDCANCEL}, {factoryOffer},
         [&] { return fake->FactoryResets() == 1; }},
    };
    testkit::LoopTurns turns;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pausing is offered while the logger records, clearing while it does not.
        frame->SetRecordingState(c.command == ID_PAUSE_RECORD ? 1 : 0);
        boxes.shown.clear();
        boxes.answers = c.answers;
        turns.Reset();
        frame->ExecuteCommand(c.command);
        EXPECT_GE(turns.Turns(), testkit::kFewTurns);
        EXPECT_TRUE(c.reached());
        if (c.lastBox.empty()) EXPECT_TRUE(boxes.shown.empty()) << plat::WideToUtf8(boxes.Texts().front());
        else EXPECT_EQ(boxes.Texts().back(), c.lastBox.front());
    }
    EXPECT_FALSE(frame->IsConnectionLost());
}

}  // namespace nettest
