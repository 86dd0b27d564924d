// The device dialogs and pages end to end against loggers that hold every
// answer back a while: the device manager over the TERVIXFD protocol and a
// fake logger on loopback, and over the USB library core and a simulated
// logger. A command the user gives waits for the device while the window
// keeps turning its events (a timer keeps firing) and ends with its message;
// a read a window makes by itself lets the window go on at once and shows
// what the device said when it comes.
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DialogClearStorage.h"
#include "app/pages/device/DialogClearStorageIds.h"
#include "app/pages/device/DialogDevFileList.h"
#include "app/pages/device/DialogDeviceLog.h"
#include "app/pages/device/DialogDeviceLogIds.h"
#include "app/pages/device/DialogForgetPasswd.h"
#include "app/pages/device/DialogForgetPasswdIds.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "app/pages/device/DialogPasswdMgr.h"
#include "app/pages/device/DialogPasswdMgrIds.h"
#include "app/pages/device/DialogPasswdModify.h"
#include "app/pages/device/DialogPasswdModifyIds.h"
#include "app/pages/device/DialogSetRealTime.h"
#include "app/pages/device/DialogSetRealTimeIds.h"
#include "app/pages/device/DialogTervixInfo.h"
#include "app/pages/device/DialogTervixInfoIds.h"
#include "app/pages/device/FirmwareUpdate.h"
#include "app/pages/device/FirmwareUpdateIds.h"
#include "app/pages/logic/DeviceJobRules.h"
#include "app/pages/device/UsbDataTransfer.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "app/pages/network/P32960ConfigIds.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/Wait.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/LoopTurns.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/usbsim/UsbDeviceSim.h"
#include "platform/CodePage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

namespace {

using testkit::kFewTurns;

// Each answer of the slow loggers comes this much later.
constexpr int kSlowMs = 300;

class DeviceDialogsRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated logger answers the handshake under the test key.
        testkit::WriteFile(h.Folder() + "/config/device.ini",
                           "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
        setenv("XDG_RUNTIME_DIR", h.Folder().c_str(), 1);
        fake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x44, 108);
        endpoint = MakeEndpoint(fake->Port(), {"127.0.0.3"});
        protocol = std::make_unique<CTERVIXFDNetProtocol>(endpoint.get());
        // Slow answers are still answers: the library waits for them.
        logger->SetTimeouts(5000);
        DeviceMgrTransports t;
        t.tervixFd = protocol.get();
        t.usbvci = logger;
        t.mini = mini;
        t.usb = std::make_shared<testkit::SimUsbPresence>(logger, mini);
        devices = std::make_unique<CDeviceMgr>(std::move(t));
        devices->ListenFor(DevConnTervixFdNet);
        use = std::make_unique<testkit::ScopedDeviceMgr>(devices.get());
        usb = logger->Plug(0, 800);
    }
    void TearDown() override {
        fake->SetBeforeAnswer(nullptr);
        usb->ClearFaults();
        use.reset();
        devices.reset();
    }

    // The TERVIXFD logger, answering late.
    void UseNetworkLogger() {
        DevConnectInfo d;
        d.Model = 16;
        d.ConnKind = DevConnTervixFdNet;
        d.Mac = fake->MacText();
        d.Ip = L"127.0.0.3";
        devices->SetCurrentDevice(&d);
        fake->SetAnswerDelay(kSlowMs);
    }
    // The USB logger (a TERVIX-KD2), open as after its arrival, answering every command late.
    void UseUsbLogger() {
        DevConnectInfo d;
        d.Model = 3;
        d.ConnKind = DevConnUsb;
        devices->SetCurrentDevice(&d);
        usb->ClearFaults();
        devices->OpenDevice(0);
        for (BYTE code = 1; code <= 35; ++code) usb->SetFault(code, usbsim::SimFault().Delay(kSlowMs).Times(-1));
    }
    // Each answer of either logger also waits until the window has turned a
    // few more times: it comes while the window waits for it however long a
    // loaded machine keeps the window from running. A window that waits in
    // place never turns: the answer stays held and the command runs into its
    // limit.
    void AnswerOnlyWhileTheWindowTurns() {
        const auto hold = [this] {
            const int seen = turns.Turns();
            testkit::WaitUntil([&] { return turns.Turns() >= seen + kFewTurns; }, testkit::kHangBound);
        };
        fake->SetBeforeAnswer(hold);
        for (BYTE code = 1; code <= 35; ++code)
            usb->SetFault(code, usbsim::SimFault().Delay(kSlowMs).Edit([hold](std::vector<BYTE>&) { hold(); }).Times(-1));
    }
    template <class F>
    auto Store(F&& f) {
        return usb->Access(std::forward<F>(f));
    }
    // The user's click: how often the window turned before the click was done.
    int Click(const QObject* root, int id) {
        h.boxes.shown.clear();
        turns.Reset();
        testkit::ClickIn(root, id);
        return turns.Turns();
    }

    testkit::PageHarness h{3};
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> protocol;
    std::shared_ptr<testkit::SimVciApi> logger = std::make_shared<testkit::SimVciApi>(false);
    std::shared_ptr<testkit::SimVciApi> mini = std::make_shared<testkit::SimVciApi>(true);
    std::shared_ptr<usbsim::CUsbDeviceSim> usb;
    std::unique_ptr<CDeviceMgr> devices;
    std::unique_ptr<testkit::ScopedDeviceMgr> use;
    testkit::LoopTurns turns;
};

int PromptAnswer(QDialog& d, const QString& password, bool confirm) {
    auto& prompt = dynamic_cast<CDialogPasswdInput&>(d);
    prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setText(password);
    if (confirm) prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_CONFIRM)->setText(password);
    prompt.Ctrl<QPushButton>(IDOK)->click();
    return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Commands the user gives, each ending with its message (or its effect).
TEST_F(DeviceDialogsRoadTest, CommandsWaitForASlowLoggerWhileTheWindowTurns) {
    CDialogSetRealTime clock;
    CDialogDeviceLog log;
    CDialogPasswdModify change;
    const std::string gbtDocument = R"({"Server":["a.example",8000]})";
    const std::string gbtFile = h.Folder() + "/gbt.json";
    testkit::WriteFile(gbtFile, gbtDocument);
    const std::string unlock(128, 'U');

    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<int()> act;               // the click; how often the window turned meanwhile
        std::vector<std::wstring> boxes;        // the messages the command ends with
        std::function<bool()> done;             // what the command did
    } cases[] = {
        {"network clock: set to now",
         [&] {
             UseNetworkLogger();
             clock.SetLocalClock([] { return plat::MakeSystemTime(2024, 3, 5, 7, 8, 9, 10); });
         },
         [&] {
             clock.EnsureBuilt();
             return Click(&clock, set_real_time::IDC_SET_NOW);
         },
         {L"设备时间已设置为 2024/03/05 07:08:09。"},
         [&] { return fake->LastControl() == "33.0:2024-03-05T07:08:09.010"; }},
        {"network clock: read",
         [&] {
             UseNetworkLogger();
             fake->SetStatusJson(R"({"DateTime":"2024-03-05T07:08:09.000"})");
         },
         [&] { return Click(&clock, set_real_time::IDC_READ); }, {},
         [&] { return testkit::TextIn(&clock, set_real_time::IDC_DEVICE_TIME).endsWith("2024/03/05 07:08:09"); }},
        {"network log: clear",
         [&] {
             UseNetworkLogger();
             fake->SetLog({'a', '\n'});
         },
         [&] {
             log.EnsureBuilt();
             return Click(&log, device_log::IDC_CLEAR);
         },
         {L"设备日志已清空!"}, [&] { return fake->Log().empty(); }},
        {"network password: change", [&] { UseNetworkLogger(); },
         [&] {
             change.EnsureBuilt();
             change.Ctrl<CASCIIEdit>(passwd_modify::IDC_OLD)->setText("old");
             change.Ctrl<CASCIIEdit>(passwd_modify::IDC_NEW)->setText("n3w");
             change.Ctrl<CASCIIEdit>(passwd_modify::IDC_CONFIRM)->setText("n3w");
             return Click(&change, IDOK);
         },
         {L"密码修改成功，请牢记新密码!"}, [&] { return !fake->Opts().passwordDigest.empty(); }},
        {"USB GB/T 32960 document: download", [&] { UseUsbLogger(); },
         [&] {
             h.Open(IDD_P32960_PAGE);
             h.Type(IDC_P32960_PATH, QString::fromStdString(gbtFile));
             return Click(&h.Page(), IDC_P32960_DOWNLOAD);
         },
         {L"文件下载成功！"},
         [&] { return Store([&](usbsim::SimStore& s) { return s.gbtDocument == std::vector<BYTE>(gbtDocument.begin(), gbtDocument.end()); }); }},
        {"USB GB/T 32960 document: fetch",
         [&] {
             UseUsbLogger();
             Store([](usbsim::SimStore& s) { s.gbtDocument = {'{', '}'}; });
             h.files.next = QString::fromStdString(h.Folder() + "/fetched.json").toStdWString();
         },
         [&] { return Click(&h.Page(), IDC_P32960_FETCH); }, {L"文件保存成功！"},
         [&] { return testkit::ReadFile(h.Folder() + "/fetched.json") == "{}"; }},
        {"USB password manager: switch on",
         [&] {
             UseUsbLogger();
             Store([](usbsim::SimStore& s) {
                 s.keepsPassword = true;
                 s.passwordState = 0x0001;
             });
             h.modal.hook = [](QDialog& d) { return PromptAnswer(d, "s3cret", true); };
         },
         [&] {
             CDialogPasswdMgr manager;
             manager.EnsureBuilt();
             return Click(&manager, passwd_mgr::IDC_SWITCH_ON);
         },
         {L"密码设置成功，请牢记密码!"}, [&] { return Store([](usbsim::SimStore& s) { return (s.passwordState & 0xFF00) != 0; }); }},
        {"USB forgotten password: reset",
         [&] {
             UseUsbLogger();
             Store([&](usbsim::SimStore& s) {
                 s.resetData.assign(128, 'R');
                 s.resetData.push_back(0);
                 s.resetCode = unlock;
             });
         },
         [&] {
             CDialogForgetPasswd forget;
             forget.EnsureBuilt();
             EXPECT_EQ(forget.Ctrl<QPlainTextEdit>(forget_passwd::IDC_DEVICE_DATA)->toPlainText(),
                       QString(128, QLatin1Char('R')));
             forget.Ctrl<QPlainTextEdit>(forget_passwd::IDC_UNLOCK)->setPlainText(QString::fromStdString(unlock));
             return Click(&forget, forget_passwd::IDC_RESET);
         },
         {L"密码功能重置成功，设备目前处于无密码状态!"},
         [&] { return Store([](usbsim::SimStore& s) { return (s.passwordState & 0xFF00) == 0; }); }},
        {"USB record files: list",
         [&] {
             UseUsbLogger();
             Store([](usbsim::SimStore& s) { s.files = {{"/rec/00000001.dat", {1, 2, 3}, std::nullopt}}; });
         },
         [&] {
             h.Open(IDD_USB_TRANSFER_PAGE);
             return Click(&h.Page(), IDC_USB_REFRESH);
         },
         {}, [&] { return dynamic_cast<CUsbDataTransfer&>(h.Page()).FileList()->List()->RowCount() == 1; }},
        {"USB mass storage: on", [&] { UseUsbLogger(); }, [&] { return Click(&h.Page(), IDC_USB_STORAGE_ON); }, {},
         [&] { return Store([](usbsim::SimStore& s) { return s.massStorage == 1; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        AnswerOnlyWhileTheWindowTurns();
        EXPECT_GE(c.act(), kFewTurns);
        EXPECT_EQ(h.boxes.Texts(), c.boxes);
        EXPECT_TRUE(c.done());
    }
}

// Reads a window makes by itself (a timer's): the window goes on before the
// logger has answered, and shows the answer when it comes.
TEST_F(DeviceDialogsRoadTest, ReadsOfTheWindowsOwnGoOnBeforeTheSlowLoggerAnswers) {
    UseNetworkLogger();
    fake->SetStatusJson(R"({"DateTime":"2024-03-05T07:08:09.000","Recorder":{"RecordState":1,"StorageState":1}})");
    CDialogTervixInfo info(L"1", L"2", L"3");
    CDialogClearStorage clearing;
    CDialogSetRealTime clock;
    const struct {
        const char* what;
        std::function<void()> open;       // the window as it opens (its own first reads answered)
        std::function<void()> fire;       // the window's timer
        std::function<bool()> shown;      // what the window shows once the answer is in
    } cases[] = {
        {"device information: status", [&] { info.EnsureBuilt(); },
         [&] { h.timers.Fire(&info, tervix_info::kTimerRead); },
         [&] { return testkit::TextIn(&info, tervix_info::IDC_RECORD) == "正在记录"; }},
        {"storage clearing: poll", [&] { clearing.EnsureBuilt(); },
         [&] { h.timers.Fire(&clearing, clear_storage::kTimerPoll); },
         // A CAN FD logger's status tells no clean state: the window says so.
         [&] {
             return testkit::TextIn(&clearing, clear_storage::IDC_STATUS).toStdWString() ==
                    LoadLangString(clear_storage::IDS_CLEAR_STORAGE_NOT_TOLD);
         }},
        {"clock: read by itself",
         [&] {
             clock.EnsureBuilt();
             testkit::TickIn(&clock, set_real_time::IDC_AUTO_READ, true);
         },
         [&] { h.timers.Fire(&clock, set_real_time::kTimerClock); },
         [&] { return testkit::TextIn(&clock, set_real_time::IDC_DEVICE_TIME).endsWith("2024/03/05 07:08:09"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        const int answered = fake->AnswersSent();
        c.fire();
        // Back in the window before the logger said anything.
        EXPECT_EQ(fake->AnswersSent(), answered);
        EXPECT_FALSE(c.shown());
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
        EXPECT_TRUE(c.shown());
        EXPECT_TRUE(h.boxes.shown.empty());
    }
}

// A USB log fetch that fails says why, as a network one does: the logger
// did not answer, or its answer could not be read.
// A TERVIXFD logger restarts while its firmware image comes in: it never
// holds the image, yet every packet after its restart is acknowledged and the
// transfer reaches its end. The family reports no check of an image, so the
// page says what it knows, that the image was sent, and never that it was
// verified.
TEST_F(DeviceDialogsRoadTest, AFirmwareUpdateCutByARestartIsNotCalledVerified) {
    UseNetworkLogger();
    fake->SetAnswerDelay(0);
    // The restart costs each of its unanswered tries this wait; the password
    // check and the packets around it still have room on a loaded machine.
    ShortLimits quick{1000, 10000};
    fake->SetRestartDuringFirmware(1, 3);
    auto& page = h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
    EXPECT_TRUE(testkit::SettleDeviceAnswers());
    const std::string image = h.Folder() + "/fw.bin";
    testkit::WriteFile(image, std::string(3000, 'f'));
    h.modal.hook = [](QDialog& d) { return PromptAnswer(d, QStringLiteral("pw"), false); };
    h.Type(IDC_FW_PATH, QString::fromStdString(image));
    h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    // The transfer ends, however long the restart made it take.
    ASSERT_TRUE(testkit::WaitUntil([&] { return !protocol->IsFirmwareRunning(); }, std::chrono::minutes(2)));
    h.timers.Fire(&page, kFwProgressTimer);
    EXPECT_TRUE(testkit::SettleDeviceAnswers());
    // A page that went on to ask for a check gets the family's fixed answer.
    if (h.timers.IsRunning(&page, kFwVerifyTimer)) {
        h.timers.Fire(&page, kFwVerifyTimer);
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
    }
    EXPECT_GT(fake->RequestsWhileRestarting(), 0);
    EXPECT_TRUE(fake->Firmware().empty());  // the logger never held the image
    const std::wstring status = h.Text(IDC_FW_STATUS).toStdWString();
    EXPECT_EQ(status, LoadLangString(IDS_FW_SENT_UNCHECKED));
    EXPECT_NE(status, LoadLangString(IDS_FW_VERIFIED));
    EXPECT_FALSE(page.IsUpdating());
    EXPECT_FALSE(h.timers.IsRunning(&page, kFwVerifyTimer));
    testkit::ShotIfAsked(&page, "firmware_sent_unchecked_zh");
    h.SetLanguage(testkit::UiLanguage::English);
    testkit::ShotIfAsked(&page, "firmware_sent_unchecked_en");
}

// A USB logger takes its new firmware whole and then stays "checking" for as
// long as it is asked. The page waits for its check a bounded time, and its
// Cancel ends the wait at once; either end says which it was, and the device
// is no longer busy. The test fires the page's timers itself: their ticks are
// the page's clock, so no real minutes pass.
TEST_F(DeviceDialogsRoadTest, AFirmwareCheckThatNeverEndsIsBoundedAndCanBeCancelled) {
    UseUsbLogger();
    usb->ClearFaults();
    Store([](usbsim::SimStore& s) { s.firmwareState = 1; });  // "checking", the state of this device type
    auto& page = h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
    ASSERT_TRUE(testkit::SettleDeviceAnswers());
    const std::string image = h.Folder() + "/fw.bin";
    testkit::WriteFile(image, std::string(5000, 'f'));
    auto* cancel = h.Ctrl<QPushButton>(IDC_FW_CANCEL);
    const std::wstring checking = LoadLangString(IDS_FW_CHECKING);
    const int minutes = CFirmwarePoll::kMaxCheckTicks * kFwTimerMs / 60000;
    const std::wstring timedOut = FillSpecs(LoadLangString(IDS_FW_CHECK_TIMED_OUT), {{L"%d", std::to_wstring(minutes)}});
    ASSERT_EQ(minutes, 3);
    ASSERT_NE(timedOut.find(L"3"), std::wstring::npos);

    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "at the limit");
        h.boxes.shown.clear();
        h.Type(IDC_FW_PATH, QString::fromStdString(image));
        h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(page.IsUpdating());
        EXPECT_FALSE(cancel->isVisible());  // a USB transfer cannot be stopped half way
        // The image goes whole; the page then asks for the device's check.
        // Each tick comes once the logger has taken more of the image than the
        // page shows: the page's clock runs no faster than the transfer, however
        // slowly a loaded machine runs the library's firmware thread.
        for (int i = 0; i < 2000 && h.timers.IsRunning(&page, kFwProgressTimer); ++i) {
            const int shown = h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value();
            ASSERT_TRUE(testkit::WaitUntil([&] {
                int sent = 0;
                return devices->GetFirmwareUpdateProgress(&sent) && sent > shown;
            }));
            h.timers.Fire(&page, kFwProgressTimer);
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
        }
        ASSERT_TRUE(h.timers.IsRunning(&page, kFwVerifyTimer));
        EXPECT_TRUE(cancel->isVisible());
        // Three minutes of ticks less one: still checking, still waited for.
        const int ticks = cancelled ? 10 : CFirmwarePoll::kMaxCheckTicks;
        for (int i = 0; i < ticks; ++i) {
            h.timers.Fire(&page, kFwVerifyTimer);
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
        }
        EXPECT_EQ(h.Text(IDC_FW_STATUS).toStdWString(), checking);
        ASSERT_TRUE(page.IsUpdating());
        if (cancelled) {
            testkit::ShotIfAsked(&page, "firmware_checking_zh");
            h.SetLanguage(testkit::UiLanguage::English);
            testkit::ShotIfAsked(&page, "firmware_checking_en");
            h.SetLanguage(testkit::UiLanguage::Chinese);
        }
        if (cancelled) h.Click(IDC_FW_CANCEL);
        else h.timers.Fire(&page, kFwVerifyTimer);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        const std::wstring said = cancelled ? LoadLangString(IDS_FW_CHECK_CANCELLED) : timedOut;
        EXPECT_EQ(h.Text(IDC_FW_STATUS).toStdWString(), said);
        EXPECT_EQ(h.boxes.Texts(), cancelled ? std::vector<std::wstring>{} : std::vector<std::wstring>{said});
        EXPECT_FALSE(page.IsUpdating());
        EXPECT_FALSE(h.timers.IsRunning(&page, kFwVerifyTimer));
        EXPECT_FALSE(cancel->isVisible());
        EXPECT_TRUE(h.Ctrl<QPushButton>(IDC_FW_UPDATE)->isEnabled());
        if (!cancelled) {
            for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
                h.SetLanguage(language);
                const std::string tag = language == testkit::UiLanguage::English ? "en" : "zh";
                testkit::ShotIfAsked(&page, "firmware_check_limit_" + tag);
                const std::wstring text = FillSpecs(LoadLangString(IDS_FW_CHECK_TIMED_OUT), {{L"%d", L"3"}});
                auto box = CQtMessageBoxHost::CreateBox(&page, LoadLangString(1285), text, MB_OK | MB_ICONINFORMATION);
                testkit::ShotIfAsked(box.get(), "firmware_check_limit_box_" + tag);
            }
            h.SetLanguage(testkit::UiLanguage::Chinese);
        } else {
            testkit::ShotIfAsked(&page, "firmware_check_cancelled_zh");
            h.SetLanguage(testkit::UiLanguage::English);
            testkit::ShotIfAsked(&page, "firmware_check_cancelled_en");
            h.SetLanguage(testkit::UiLanguage::Chinese);
        }
    }
    // The logger got the image both times.
    EXPECT_GT(Store([](usbsim::SimStore& s) { return s.firmware.size(); }), 1u);
}

TEST_F(DeviceDialogsRoadTest, UsbLogFetchesThatFailSayWhy) {
    UseUsbLogger();
    usb->ClearFaults();
    Store([](usbsim::SimStore& s) { s.log = "boot\n"; });
    const struct {
        const char* what;
        usbsim::SimFault fault;
        std::wstring why;
    } cases[] = {
        {"silent", usbsim::SimFault().Swallow().Times(-1), L"USB设备没有应答，请检查设备是否已连接!"},
        {"a page that does not fit its log",
         usbsim::SimFault().Edit([](std::vector<BYTE>& p) { std::fill(p.begin() + 8, p.begin() + 12, BYTE{0}); }).Times(-1),
         L"USB设备有应答，但应答内容无法读取!"},
    };
    // Quick time-outs: the silent logger costs little.
    logger->SetTimeouts(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        usb->SetFault(usbsim::kLogPage, c.fault);
        h.boxes.shown.clear();
        CDialogDeviceLog log;
        log.EnsureBuilt();
        testkit::ClickIn(&log, device_log::IDC_FETCH);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"获取设备日志失败!\n" + c.why}));
    }
}

}  // namespace

namespace {

// A network logger that answers the clock read only after the program stopped
// waiting: the first read names the logger and that it did not answer in time;
// once its late answer has come, the next read says that it answers, but late,
// and how late. Times are shortened: a 150 ms wait for a 400 ms answer, and
// the answer is held until the read has ended, so that a loaded machine that
// looks for it late does not find it in time after all.
TEST_F(DeviceDialogsRoadTest, ClockReadOfALateLoggerNamesItAndWhy) {
    UseNetworkLogger();
    fake->SetAnswerDelay(400);
    ShortLimits wait{150, 30000};
    CDialogSetRealTime clock;
    clock.EnsureBuilt();
    const auto readEnded = std::make_shared<std::atomic<bool>>(false);
    fake->SetBeforeAnswer([readEnded] { testkit::WaitUntil([&] { return readEnded->load(); }, testkit::kHangBound); });
    Click(&clock, set_real_time::IDC_READ);
    readEnded->store(true);
    EXPECT_EQ(h.boxes.Texts(),
              (std::vector<std::wstring>{L"获取时间失败\n"
                                         L"地址为127.0.0.3的设备没有应答，请检查设备是否开机以及网络连接是否正常!"}));
    // The late answer comes and is taken for what it is.
    ASSERT_TRUE(Eventually([&] { return fake->AnswersSent() >= 1 && endpoint->DeliveredCount() >= 1; }));
    readEnded->store(false);
    Click(&clock, set_real_time::IDC_READ);
    readEnded->store(true);
    ASSERT_EQ(h.boxes.Texts().size(), 1u);
    const std::wstring text = h.boxes.Texts()[0];
    EXPECT_EQ(text.rfind(L"获取时间失败\n地址为127.0.0.3的设备有应答，但应答来得太晚：它上次的应答在请求", 0), 0u)
        << plat::WideToUtf8(text);
    EXPECT_NE(text.find(L"本程序只等待0.2秒"), std::wstring::npos) << plat::WideToUtf8(text);
    // Once the logger is quick again, the time reads: after every late answer
    // it still owed has come, so that none of them is still on its way.
    fake->SetBeforeAnswer(nullptr);
    fake->SetAnswerDelay(0);
    ASSERT_TRUE(Eventually(
        [&] {
            const int answered = fake->AnswersSent();
            return answered >= static_cast<int>(fake->Requests().size()) &&
                   endpoint->DeliveredCount() >= static_cast<std::uint64_t>(answered);
        }));
    fake->SetStatusJson(R"({"DateTime":"2024-03-05T07:08:09.000"})");
    ShortLimits quick{kAnswerWaitMs, 30000};
    Click(&clock, set_real_time::IDC_READ);
    EXPECT_TRUE(h.boxes.shown.empty()) << (h.boxes.shown.empty() ? "" : plat::WideToUtf8(h.boxes.Texts()[0]));
    EXPECT_TRUE(testkit::TextIn(&clock, set_real_time::IDC_DEVICE_TIME).endsWith("2024/03/05 07:08:09"));
}

}  // namespace

}  // namespace nettest
