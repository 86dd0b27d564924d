// The cloud dialogs end to end: the built cloud library against the fake
// account service and fake cloud devices on a mosquitto broker on loopback.
// A batch push of the TERVIX-KE2 configuration to two loggers, one of them
// gone offline, and the download of two record files.
// The cloud peers first: their MQTT client names a member "slots", which Qt's
// headers define as a macro.
#include "skyconf/NvxApi.h"
#include "skyconf/RawPackage.h"
#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/FakeDevice.h"
#include "testkit/cloud/LinkRelay.h"
#include "testkit/cloud/MosquittoBroker.h"
#include "testkit/cloud/RawPeer.h"
#include "testkit/cloud/SkyconfTestLibrary.h"

#include "foundation/Md5.h"
#include "platform/CodePage.h"
#include "recfiles/framexport/FrameXport.h"
#include "testkit/recgen/RecordFileGen.h"
#include "app/comm/NvxModule.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogBatchConfig.h"
#include "app/pages/device/DialogBatchConfigIds.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDeviceDataIds.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "app/pages/device/FirmwareUpdate.h"
#include "app/pages/device/FirmwareUpdateIds.h"
#include "app/device/DeviceRequest.h"
#include "app/device/DeviceUtility.h"
#include "app/pages/device/tests/CloudFixture.h"
#include "app/pages/logic/CloudRules.h"
#include "app/pages/network/NetDeviceDataIds.h"
#include "app/shell/navigation/PageManager.h"
#include "app/kit/FormPage.h"
#include "app/shell/bars/DevListBtn.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/device/DeviceCommandIds.h"
#include "app/config/DeviceModelInfo.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/LoopTurns.h"
#include "testkit/pages/TextChecks.h"
#include "testkit/pages/WaitWindow.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>
#include <json/json.h>

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using cloudtest::CloudFixture;
using testkit::ClickIn;
using testkit::FakeDevice;

void ReplyWith(FakeDevice& fake, const std::string& name, int result, const std::string& msg) {
    fake.On(name, [result, msg](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, result, msg); });
}

// The pickers of the data dialog set to [from, to] (local time).
void SetRange(CDialogCloudDeviceData& data, const QDateTime& from, const QDateTime& to) {
    data.Ctrl<QDateTimeEdit>(cloud_data::IDC_START_TIME)->setDateTime(from);
    data.Ctrl<QDateTimeEdit>(cloud_data::IDC_END_TIME)->setDateTime(to);
}

// Fetches the data dialog's list of 2023, when the files of these tests were made.
CReportList* ListOf2023(CDialogCloudDeviceData& data) {
    SetRange(data, QDateTime(QDate(2023, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    ClickIn(&data, cloud_data::IDC_FETCH);
    EXPECT_TRUE(CloudFixture::Settle(data));
    return data.Ctrl<CReportList>(cloud_data::IDC_LIST);
}

// Lists 2023 in the data dialog, ticks its one file and starts its download
// into `folder`; false when the list does not hold exactly one file.
bool DownloadTheOneFile(CDialogCloudDeviceData& data, const std::string& folder) {
    auto* list = ListOf2023(data);
    EXPECT_EQ(list->RowCount(), 1);
    if (list->RowCount() != 1) return false;
    list->SetChecked(0, true);
    testkit::TypeInto(&data, cloud_data::IDC_FOLDER, QString::fromStdString(folder));
    ClickIn(&data, cloud_data::IDC_DOWNLOAD);
    return true;
}

// The logger takes firmware as loggers do: the announce answered, each package
// answered (once `beforeAck` returns), and the result query answered with
// `result` (1 accepted, 0 refused; none: never answered).
void TakeFirmware(FakeDevice& device, std::optional<int> result, std::function<void(std::uint32_t)> beforeAck = {}) {
    device.On("UpgradeReq", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    device.On("UpgradeResult", [result](FakeDevice& f, const FakeDevice::Command& c) {
        if (result) f.Reply(c.cmdid, *result, "done");
    });
    auto serial = std::make_shared<std::atomic<std::uint8_t>>(100);
    device.OnRaw([serial, beforeAck](FakeDevice& f, const std::string& raw) {
        std::vector<std::uint8_t> received(4, 0);
        received.insert(received.end(), raw.begin(), raw.end());
        RawPackageHeader h;
        const std::uint8_t* data = nullptr;
        if (ParseRawPackage(received.data(), received.size(), &h, &data) != RawParse::kOk || h.type != kRawFirmware)
            return;
        if (beforeAck) beforeAck(h.number);
        f.SendRaw(FakeDevice::RawPackage((*serial)++, kRawFirmware, 0, h.total, h.number, "ok"));
    });
}

int CommandsNamed(FakeDevice& device, const std::string& name) {
    int n = 0;
    for (const FakeDevice::Command& c : device.Commands()) n += c.name == name;
    return n;
}

Json::Value AccountDevice(const std::string& devtype, const std::string& devid, const std::string& model) {
    Json::Value d;
    d["devtype"] = devtype;
    d["devid"] = devid;
    d["owner"] = "own1";
    d["model"] = model;
    d["FwVer"] = "V3.10";
    d["status"] = 0;
    return d;
}

// A record file as the logger sends it: pieces of at most 1000 bytes.
struct RecordFile {
    std::string name, bytes;
    explicit RecordFile(std::string n, std::size_t size) : name(std::move(n)) {
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 13 + name.size()));
    }
    RecordFile(std::string n, std::string b) : name(std::move(n)), bytes(std::move(b)) {}
};

// The logger's answers to the list request (each file listed with `time`,
// seconds since 1970) and to the file requests; `md5`, when given, is the
// digest the logger claims instead of the files' own.
void ServeRecordFiles(FakeDevice& device, const std::vector<RecordFile>& files, std::int64_t time,
                      const std::string& md5 = {}) {
    device.On("GetRecFileInfo", [&files, time](FakeDevice& f, const FakeDevice::Command& c) {
        Json::Value reply;
        reply["StopTime"] = static_cast<Json::Int64>(time + 100);
        for (std::size_t i = 0; i < files.size(); ++i) {
            Json::Value entry;
            entry["Name"] = files[i].name;
            entry["Size"] = static_cast<int>(files[i].bytes.size());
            entry["Time"] = static_cast<Json::Int64>(time + static_cast<std::int64_t>(i) * 50);
            reply["FileInfo"].append(entry);
        }
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
    });
    auto serial = std::make_shared<std::atomic<std::uint8_t>>(10);
    device.On("GetRecFile", [&files, serial, md5](FakeDevice& f, const FakeDevice::Command& c) {
        const RecordFile* file = nullptr;
        for (const RecordFile& r : files)
            if (r.name == c.Value("Name")) file = &r;
        if (!file) return;
        const auto tag = static_cast<std::uint32_t>(std::stoul(c.Value("Tag")));
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < file->bytes.size(); at += 1000) pieces.push_back(file->bytes.substr(at, 1000));
        Json::Value reply;
        reply["RecSize"] = static_cast<int>(file->bytes.size());
        reply["PktNum"] = static_cast<int>(pieces.size());
        reply["MD5"] = md5.empty() ? Md5BufferHex(file->bytes.data(), static_cast<int>(file->bytes.size())) : md5;
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
        const auto total = static_cast<std::uint32_t>(pieces.size());
        for (std::uint32_t n = 0; n < total; ++n)
            f.SendRaw(FakeDevice::FilePackage((*serial)++, total, n + 1, tag, pieces[n]));
    });
}

// The main window with the test's cloud account as the program's; the
// configuration read after a device is chosen is not these tests' matter.
class CloudWindow {
public:
    CloudWindow(testkit::PageHarness& h, ICloudAccount* account) : h_(h), before_(InstallCloudAccount(account)) {
        GetShellDialogs().configTransfer = [](QWidget*, const ConfigTransferJob&) { return IDOK; };
        frame = std::make_unique<CMainFrame>();
        created = frame->Create();
        if (created) frame->OpenStartPage();
    }
    ~CloudWindow() {
        h_.modal.hook = nullptr;
        frame.reset();
        GetShellDialogs().configTransfer = nullptr;
        InstallCloudAccount(before_);
    }
    CloudWindow(const CloudWindow&) = delete;
    CloudWindow& operator=(const CloudWindow&) = delete;

    // The device menu's cloud entry; in its dialog `script` runs after the
    // first listing, and `onData` answers the data dialog it opens.
    void ChooseFromMenu(const std::function<void(CDialogCloudDevices&)>& script,
                        const std::function<int(CDialogCloudDeviceData&)>& onData = {}) {
        h_.modal.hook = [&](QDialog& d) {
            if (auto* data = dynamic_cast<CDialogCloudDeviceData*>(&d)) return onData ? onData(*data) : int(IDCANCEL);
            auto& dlg = dynamic_cast<CDialogCloudDevices&>(d);
            h_.timers.Fire(&dlg, cloud_devices::kFirstRefreshTimer);
            EXPECT_TRUE(CloudFixture::Settle(dlg));
            script(dlg);
            return dlg.result();
        };
        frame->DeviceButton()->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(kCloudDeviceEntry)));
        QCoreApplication::processEvents();
        frame->UpdateCommandUI();
    }
    // Logged in (as the dialog's fields name), row `row` alone ticked and `button` pressed.
    static std::function<void(CDialogCloudDevices&)> OpenRow(int row, int button = IDOK) {
        return [row, button](CDialogCloudDevices& dlg) {
            // Logged in already after the first time.
            if (dlg.Ctrl<QPushButton>(cloud_devices::IDC_CONNECT)->isEnabled()) {
                ClickIn(&dlg, cloud_devices::IDC_CONNECT);
                ASSERT_TRUE(CloudFixture::Settle(dlg));
            }
            auto* list = dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST);
            ASSERT_EQ(list->RowCount(), 3);
            for (int r = 0; r < list->RowCount(); ++r) list->SetChecked(r, r == row);
            ClickIn(&dlg, button);
            ASSERT_TRUE(CloudFixture::Settle(dlg));
        };
    }
    bool Shows(const std::string& id) const {
        return frame->TitleText().endsWith(QString::fromStdString("(ID: " + id + ")"));
    }

    std::unique_ptr<CMainFrame> frame;
    bool created = false;

private:
    testkit::PageHarness& h_;
    ICloudAccount* before_;
};

class CloudRoadTest : public ::testing::Test {
protected:
    // The library stays loaded for the process: one trusted root for every test here.
    static void SetUpTestSuite() {
        caDir = new testkit::TempDir;
        ca = new testkit::TestCa;
        ASSERT_TRUE(testkit::MakeTestCa(caDir->path(), "localhost", ca));
        // A request to the fake cloud ends on the server's answer: its bound is
        // against a hang only (ServersThatNeverAnswer shortens it).
        std::string why;
        ASSERT_TRUE(RequestsEndWithin(testkit::kHangBoundMs, &why)) << why;
    }
    static bool RequestsEndWithin(std::uint32_t ms, std::string* why = nullptr) {
        return testkit::PrepareSkyconfTestLibrary(testkit::InBuild(SKYCONF_LIBRARY), ca->caCert, ms, why);
    }
    // For a test of servers that trickle or never speak, told by a request's
    // bound running out: each request ends within 10 s meanwhile, which costs
    // such a case 10 s of waiting and leaves a sound request beside it (the
    // log-in before a trickled list) a wide margin on a loaded runner.
    struct ServersThatNeverAnswer {
        ServersThatNeverAnswer() { EXPECT_TRUE(RequestsEndWithin(10000)); }
        ~ServersThatNeverAnswer() { EXPECT_TRUE(RequestsEndWithin(testkit::kHangBoundMs)); }
        ServersThatNeverAnswer(const ServersThatNeverAnswer&) = delete;
        ServersThatNeverAnswer& operator=(const ServersThatNeverAnswer&) = delete;
    };
    static void TearDownTestSuite() {
        delete ca;
        delete caDir;
    }

    void SetUp() override {
        ASSERT_TRUE(broker.AddUser("alice", "mqtt-token"));
        ASSERT_TRUE(broker.AddUser("bob", "mqtt-token"));
        ASSERT_TRUE(broker.AddUser("dev", "devpw"));
        ASSERT_TRUE(broker.Start());
        Json::Value config;
        config["users"]["alice"]["password"] = "pw";
        config["users"]["alice"]["jwt"] = "jwt-1";
        config["users"]["alice"]["data"]["username"] = "alice";
        config["users"]["bob"]["password"] = "pw2";
        config["users"]["bob"]["jwt"] = "jwt-2";
        config["users"]["bob"]["data"]["username"] = "bob";
        config["devices"].append(AccountDevice("tervix-kgy", cloudtest::ValidId(1), "TERVIX-KE2"));
        config["devices"].append(AccountDevice("tervix-kgy", cloudtest::ValidId(2), "TERVIX-KE2"));
        config["devices"].append(AccountDevice("tervix-kgx", cloudtest::ValidId(3), "TERVIX-KD1"));
        config["auth"]["token"] = "mqtt-token";
        config["auth"]["host"] = "127.0.0.1";
        config["auth"]["port"] = broker.Port();
        ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
        ASSERT_TRUE(service.Start(*ca)) << service.Errors();
        for (FakeDevice* d : {&ke2a, &ke2b, &kd1}) ASSERT_TRUE(d->Connect(broker.Port(), "dev", "devpw"));

        nvx = CNvxModule::Load(testkit::InBuild(SKYCONF_LIBRARY));
        ASSERT_TRUE(nvx->IsLoaded());
        cloud = std::make_unique<CNimbraDevMgr>(nvx);
        devices = std::make_unique<CDeviceMgr>(cloudtest::CloudOnly(cloud.get()));
        install = std::make_unique<testkit::ScopedDeviceMgr>(devices.get());
        settings.HTTPServer = settings.AUTHServer = L"localhost";
        settings.HTTPPort = settings.AUTHPort = service.Port();
        settings.User = L"alice";
        settings.Pass = L"pw";
        baseConfig = config;
    }
    void TearDown() override {
        if (cloud) cloud->Lane().Stop();
        install.reset();
        devices.reset();
        cloud.reset();
        if (nvx) nvx->DisconnectServer();
        for (FakeDevice* d : {&ke2a, &ke2b, &kd1}) d->Disconnect();
    }

    // Runs the cloud devices dialog: logs in, ticks the rows, presses `button`.
    void InCloudDialog(CDialogCloudDevices& dlg, const std::vector<int>& rows, int button) {
        ClickIn(&dlg, cloud_devices::IDC_CONNECT);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
        auto* list = dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST);
        ASSERT_EQ(list->RowCount(), 3);
        for (int row : rows) list->SetChecked(row, true);
        ClickIn(&dlg, button);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
    }

    // What the cloud data dialog showed for a download of every listed file.
    struct Download {
        std::vector<QString> times;  // the list's time column
        std::wstring state;          // the transfer state at the end
        QString counter;
    };
    // Opens the third logger's data dialog, fetches the list of 2023 (when
    // the files here were made), ticks every file and downloads them into the folder.
    Download DownloadAll(const std::string& folder) {
        Download out;
        h.modal.hook = [&](QDialog& d) {
            auto& data = dynamic_cast<CDialogCloudDeviceData&>(d);
            auto* list = ListOf2023(data);
            for (int row = 0; row < list->RowCount(); ++row) {
                out.times.push_back(list->Text(row, 3));
                list->SetChecked(row, true);
            }
            testkit::TypeInto(&data, cloud_data::IDC_FOLDER, QString::fromStdString(folder));
            ClickIn(&data, cloud_data::IDC_DOWNLOAD);
            EXPECT_TRUE(CloudFixture::Pump([&] {
                return data.GetState() == CSafeThread::STATE_IDLE && !data.IsTransferring() &&
                       !testkit::TextIn(&data, cloud_data::IDC_STATE).isEmpty() &&
                       testkit::TextIn(&data, cloud_data::IDC_STATE) != "正在传输中!";
            }));
            out.state = testkit::TextIn(&data, cloud_data::IDC_STATE).toStdWString();
            out.counter = testkit::TextIn(&data, cloud_data::IDC_COUNTER);
            ClickIn(&data, IDCANCEL);
            return data.result();
        };
        CDialogCloudDevices dlg(cloud.get());
        dlg.EnsureBuilt();
        InCloudDialog(dlg, {2}, cloud_devices::IDC_DOWNLOAD);
        return out;
    }

    // The firmware page over the logger the window shows, an image of four packages typed in.
    CFirmwareUpdate& FirmwarePage() {
        auto& page = h.OpenAs<CFirmwareUpdate>(IDD_FIRMWARE_PAGE);
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
        testkit::WriteFile(dir.file("fw.bin"), std::string(3 * 65536 + 5, 'f'));
        h.Type(IDC_FW_PATH, QString::fromStdString(dir.file("fw.bin")));
        return page;
    }
    // Follows the transfer as the page's clock would: a tick each time the
    // logger has taken more of the image, or once the library has ended.
    void FollowTransfer(CFirmwareUpdate& page) {
        for (int i = 0; i < 1000 && h.timers.IsRunning(&page, kFwProgressTimer); ++i) {
            const int shown = h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value();
            ASSERT_TRUE(CloudFixture::Pump([&] {
                int sent = 0;
                return !cloud->IsUpgradeRunning() || (devices->GetFirmwareUpdateProgress(&sent) && sent > shown);
            }));
            h.timers.Fire(&page, kFwProgressTimer);
            ASSERT_TRUE(testkit::SettleDeviceAnswers());
        }
    }
    // The logger checks the image whole while the library asks for its
    // verdict: the page's check clock ticks once the library has it.
    void FollowCheck(CFirmwareUpdate& page) {
        ASSERT_TRUE(h.timers.IsRunning(&page, kFwVerifyTimer)) << plat::WideToUtf8(FirmwareStatus());
        ASSERT_TRUE(CloudFixture::Pump([&] { return !cloud->IsUpgradeRunning(); }));
        h.timers.Fire(&page, kFwVerifyTimer);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
    }
    std::wstring FirmwareStatus() const { return h.Text(IDC_FW_STATUS).toStdWString(); }

    testkit::PageHarness h{12};
    CGenGlobal settings;
    static inline testkit::TempDir* caDir = nullptr;
    static inline testkit::TestCa* ca = nullptr;
    Json::Value baseConfig;  // the fake cloud as SetUp configured it
    testkit::TempDir dir;
    testkit::MosquittoBroker broker;
    testkit::FakeCloudService service;
    FakeDevice ke2a{"own1", "tervix-kgy", cloudtest::ValidId(1)};
    FakeDevice ke2b{"own1", "tervix-kgy", cloudtest::ValidId(2)};
    FakeDevice kd1{"own1", "tervix-kgx", cloudtest::ValidId(3)};
    std::shared_ptr<CNvxModule> nvx;
    std::unique_ptr<CNimbraDevMgr> cloud;
    std::unique_ptr<CDeviceMgr> devices;
    std::unique_ptr<testkit::ScopedDeviceMgr> install;
};

// An account of 150 devices: the record lists its first 100, and the dialog
// says that the account holds 150 instead of cutting the list without a word.
// An account of three says nothing of the kind.
TEST_F(CloudRoadTest, AnAccountOfMoreDevicesThanTheListHoldsIsSaid) {
    Json::Value config = baseConfig;
    config["devices"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 150; ++i) config["devices"].append(AccountDevice("tervix-kgy", cloudtest::ValidId(100 + i), "TERVIX-KE2"));
    ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
    for (const bool many : {true, false}) {
        SCOPED_TRACE(many ? "150 devices" : "3 devices");
        if (!many) {
            ASSERT_TRUE(service.SetConfig(cloudtest::Write(baseConfig)));
        }
        CDialogCloudDevices dlg(cloud.get());
        dlg.EnsureBuilt();
        ClickIn(&dlg, cloud_devices::IDC_CONNECT);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
        ClickIn(&dlg, cloud_devices::IDC_REFRESH);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
        auto* cut = dlg.Ctrl<QLabel>(cloud_devices::IDC_LIST_CUT);
        EXPECT_EQ(dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST)->RowCount(), many ? 100 : 3);
        EXPECT_EQ(cut->isVisibleTo(&dlg), many);
        EXPECT_EQ(cut->text().toStdWString(), many ? std::wstring(L"该账户有150台设备，此处只列出前100台。") : L"");
        if (many) {
            dlg.show();
            testkit::ShotIfAsked(&dlg, "cloud_devices_cut_zh");
            h.SetLanguage(testkit::UiLanguage::English);
            EXPECT_EQ(cut->text(), "The account holds 150 devices; only the first 100 are listed.");
            testkit::ShotIfAsked(&dlg, "cloud_devices_cut_en");
            h.SetLanguage(testkit::UiLanguage::Chinese);
        }
        nvx->DisconnectServer();
    }
}

// A logger opened from the account is the program's device while the account
// holds it open; logging out in the cloud devices dialog (or in as another
// account, which logs out first) closes it, and the device manager no longer
// counts it: the window's commands for it go grey instead of failing.
TEST_F(CloudRoadTest, ALoggerOfAnAccountLeftIsNoLongerCounted) {
    {
        CDialogCloudDevices dlg(cloud.get());
        dlg.EnsureBuilt();
        InCloudDialog(dlg, {0}, IDOK);
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        DevConnectInfo chosen = dlg.GetSelectedDevice();
        devices->SetCurrentDevice(&chosen);
    }
    ASSERT_NE(devices->GetCloudHandle(), 0);
    EXPECT_EQ(devices->GetDeviceCount(), 1);
    {
        CDialogCloudDevices dlg(cloud.get());
        dlg.EnsureBuilt();
        h.timers.Fire(&dlg, cloud_devices::kFirstRefreshTimer);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
        ClickIn(&dlg, cloud_devices::IDC_DISCONNECT);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
    }
    EXPECT_EQ(devices->GetCloudHandle(), 0);
    EXPECT_EQ(devices->GetDeviceCount(), 0);
}

// The main window shows a logger of the account. Wherever the user then
// leaves the account (logs out, then in as another) in the cloud devices
// dialog, opened from the device menu or from Batch > Add Devices, the window
// lets go of the logger: its id leaves the title, its commands go grey and
// the status line says why. The next logger opened takes the line away.
TEST_F(CloudRoadTest, TheLoggerShownIsLetGoOnEveryRoadTheAccountIsLeft) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    CMainFrame* frame = window.frame.get();
    const std::wstring letGo = LoadLangString(IDS_CLOUD_DEVICE_LET_GO);
    // In the cloud devices dialog: log out, then in as bob, as the user types it.
    auto leaveForBob = [](CDialogCloudDevices& dlg) {
        ClickIn(&dlg, cloud_devices::IDC_DISCONNECT);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
        testkit::TypeInto(&dlg, cloud_devices::IDC_USER, QStringLiteral("bob"));
        testkit::TypeInto(&dlg, cloud_devices::IDC_PASSWORD, QStringLiteral("pw2"));
        ClickIn(&dlg, cloud_devices::IDC_CONNECT);
        ASSERT_TRUE(CloudFixture::Settle(dlg));
        ASSERT_EQ(dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST)->RowCount(), 3);
    };
    auto chooseFromMenu = [&](const std::function<void(CDialogCloudDevices&)>& script) { window.ChooseFromMenu(script); };
    auto openRow = [](int row) { return CloudWindow::OpenRow(row); };
    auto shows = [&](const std::string& id) { return window.Shows(id); };

    struct Road {
        const char* name;
        std::function<void()> leave;
    };
    const Road roads[] = {
        {"the device menu's dialog, cancelled",
         [&] {
             chooseFromMenu([&](CDialogCloudDevices& dlg) {
                 leaveForBob(dlg);
                 ClickIn(&dlg, IDCANCEL);
             });
         }},
        {"Batch > Add Devices, two of bob's loggers picked",
         [&] {
             h.modal.hook = [&](QDialog& d) {
                 if (auto* pick = dynamic_cast<CDialogCloudDevices*>(&d)) {
                     h.timers.Fire(pick, cloud_devices::kFirstRefreshTimer);
                     EXPECT_TRUE(CloudFixture::Settle(*pick));
                     leaveForBob(*pick);
                     auto* list = pick->Ctrl<CReportList>(cloud_devices::IDC_LIST);
                     list->SetChecked(0, true);
                     list->SetChecked(1, true);
                     ClickIn(pick, IDOK);
                     EXPECT_TRUE(CloudFixture::Settle(*pick));
                     return pick->result();
                 }
                 auto& batch = dynamic_cast<CDialogBatchConfig&>(d);
                 ClickIn(&batch, batch_config::IDC_PICK);
                 EXPECT_EQ(batch.Batch().size(), 2u);
                 static_cast<QDialog&>(batch).reject();  // the window's close box
                 return batch.result();
             };
             ASSERT_TRUE(frame->Action(ID_BATCH_CONFIG)->isEnabled());
             frame->Action(ID_BATCH_CONFIG)->trigger();
             QCoreApplication::processEvents();
             frame->UpdateCommandUI();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The account's first logger, chosen from the device menu (alice's at first).
        chooseFromMenu(openRow(0));
        ASSERT_TRUE(shows(cloudtest::ValidId(1))) << frame->TitleText().toStdString();
        ASSERT_TRUE(frame->Action(ID_DEVICE_INFO)->isEnabled());
        EXPECT_NE(frame->StatusText().toStdWString(), letGo);

        road.leave();
        // The logger went with the account: nothing of it is shown as open.
        ASSERT_TRUE(CloudFixture::Pump([&] { return frame->StatusText().toStdWString() == letGo; }))
            << frame->StatusText().toStdString();
        EXPECT_FALSE(frame->TitleText().contains(QString::fromStdString(cloudtest::ValidId(1))))
            << frame->TitleText().toStdString();
        EXPECT_EQ(frame->GetSelectedModel(), 12);
        EXPECT_EQ(devices->GetCloudHandle(), 0);
        for (UINT command : {ID_DEVICE_INFO, ID_DOWNLOAD_CONFIG, ID_GET_DEVICE_CONFIG, ID_SET_REALTIME_CLOCK})
            EXPECT_FALSE(frame->Action(command)->isEnabled()) << command;

        // Bob's second logger from the device menu: the line of the logger let go goes.
        chooseFromMenu(openRow(1));
        EXPECT_TRUE(shows(cloudtest::ValidId(2))) << frame->TitleText().toStdString();
        EXPECT_NE(frame->StatusText().toStdWString(), letGo);
        EXPECT_TRUE(frame->Action(ID_DEVICE_INFO)->isEnabled());
    }
    h.modal.hook = nullptr;
}

// The window shows one of the account's loggers. The cloud devices dialog's
// data download opens the logger it reads from in that one's place (the
// account holds one device open); closed afterwards, the dialog leaves the
// window showing the logger its commands now go to. Where the logger for the
// data does not open, the one shown was closed all the same: the window lets
// go of it and says so.
TEST_F(CloudRoadTest, TheWindowShowsTheLoggerADataDownloadLeftOpen) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    CMainFrame* frame = window.frame.get();
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1))) << frame->TitleText().toStdString();

    // The third logger's data looked at, the dialog closed.
    int dataDialogs = 0;
    window.ChooseFromMenu(
        [](CDialogCloudDevices& dlg) {
            CloudWindow::OpenRow(2, cloud_devices::IDC_DOWNLOAD)(dlg);
            ClickIn(&dlg, IDCANCEL);
        },
        [&](CDialogCloudDeviceData&) { return ++dataDialogs, int(IDCANCEL); });
    ASSERT_EQ(dataDialogs, 1);
    EXPECT_TRUE(window.Shows(cloudtest::ValidId(3))) << frame->TitleText().toStdString();
    EXPECT_EQ(frame->GetSelectedModel(), CloudModelIndex("TERVIX-KD1"));
    EXPECT_NE(devices->GetCloudHandle(), 0);
    EXPECT_TRUE(frame->Action(ID_DEVICE_INFO)->isEnabled());

    // The broker gone, the first logger's data asked for: the third is closed
    // for it, and it does not open.
    window.ChooseFromMenu([&](CDialogCloudDevices& dlg) {
        broker.Stop();
        CloudWindow::OpenRow(0, cloud_devices::IDC_DOWNLOAD)(dlg);
        ClickIn(&dlg, IDCANCEL);
    });
    EXPECT_EQ(devices->GetCloudHandle(), 0);
    EXPECT_FALSE(frame->TitleText().contains(QString::fromStdString(cloudtest::ValidId(3))))
        << frame->TitleText().toStdString();
    EXPECT_EQ(frame->StatusText().toStdWString(), LoadLangString(IDS_CLOUD_DEVICE_CLOSED));
    for (UINT command : {ID_DEVICE_INFO, ID_DOWNLOAD_CONFIG, ID_GET_DEVICE_CONFIG, ID_SET_REALTIME_CLOCK})
        EXPECT_FALSE(frame->Action(command)->isEnabled()) << command;
}

// Two loggers picked, the second gone offline before the run: the first gets
// the configuration's device form piece by piece and is asked what it holds;
// holding it, its row succeeds. A first logger that acknowledges the write
// but keeps its old configuration (it restarted before storing it) fails
// with that reason, and the run does not end with success.
TEST_F(CloudRoadTest, BatchPushToTwoLoggersOneOffline) {
    CDialogBatchConfig batch(cloud.get());
    // The result poll's seconds are the test's.
    batch.SetStopWait([](plat::Event& stop, std::chrono::milliseconds) {
        return stop.IsSet() ? ConfigPollWait::Signalled : ConfigPollWait::TimedOut;
    });
    batch.EnsureBuilt();
    h.modal.hook = [this](QDialog& d) {
        auto& pick = dynamic_cast<CDialogCloudDevices&>(d);
        InCloudDialog(pick, {0, 1}, IDOK);
        return pick.result();
    };
    ClickIn(&batch, batch_config::IDC_PICK);
    ASSERT_EQ(batch.Batch().size(), 2u);

    // The second logger leaves; the library hears of it before the run.
    ASSERT_TRUE(ke2b.PublishBytes("offline", ""));
    const NVX_DeviceHandle second = nvx->OpenDevice(1, 1, 0);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(testkit::WaitUntil([&] {
        NVX_DeviceInfo info{};
        return nvx->ExecCmd(second, NVX_CMD_GET_DEVICE_INFO, nullptr, &info) == 0 && info.status != 0;
    }));

    const std::string old = "[GEN]\r\nDevName=before\r\nDevType=12\r\n";
    auto* list = batch.Ctrl<CReportList>(batch_config::IDC_LIST);
    for (const bool keepsOld : {false, true}) {
        SCOPED_TRACE(keepsOld ? "keeps its old configuration" : "takes the configuration");
        ke2a.HoldConfig(old, keepsOld);
        const std::size_t runs = keepsOld ? 2 : 1;
        ClickIn(&batch, batch_config::IDC_START);
        ASSERT_TRUE(CloudFixture::Pump([&] {
            std::size_t ends = 0;
            for (std::size_t at = batch.LogText().find(L"下发批量传输结束..."); at != std::wstring::npos;
                 at = batch.LogText().find(L"下发批量传输结束...", at + 1))
                ++ends;
            return ends == runs && batch.GetState() == CSafeThread::STATE_IDLE;
        }));
        EXPECT_EQ(list->Text(1, batch_config::kStatusColumn), "失败");
        EXPECT_EQ(list->Text(1, batch_config::kReasonColumn), "设备当前不在线");
        const std::wstring& log = batch.LogText();
        const std::wstring lastRun = log.substr(log.rfind(L"下发批量传输开始..."));
        if (keepsOld) {
            EXPECT_EQ(ke2a.HeldConfig(), old);
            EXPECT_EQ(list->Text(0, batch_config::kStatusColumn), "失败");
            EXPECT_EQ(list->Text(0, batch_config::kReasonColumn), "设备中的配置与下发的不同");
            EXPECT_NE(lastRun.find(L"已确认0台设备，共写入1台!"), std::wstring::npos) << plat::WideToUtf8(lastRun);
        } else {
            // The first logger got the configuration's device form, piece by piece, and holds it.
            std::string image;
            for (const FakeDevice::Command& c : ke2a.Commands())
                if (c.name == "ReqCfg") image += c.Value("Cfg");
            EXPECT_NE(image.find("["), std::string::npos);
            EXPECT_EQ(ke2a.HeldConfig(), image);
            EXPECT_EQ(list->Text(0, batch_config::kStatusColumn), "成功");
            EXPECT_NE(lastRun.find(L"设备配置成功!"), std::wstring::npos) << plat::WideToUtf8(lastRun);
        }
        for (const FakeDevice::Command& c : ke2b.Commands()) EXPECT_NE(c.name, "ReqCfg");
    }
}

TEST_F(CloudRoadTest, DownloadOfTwoRecordFiles) {
    const std::vector<RecordFile> files{RecordFile("rec1.dat", 2500), RecordFile("rec2.dat", 1200)};
    ServeRecordFiles(kd1, files, 1700000000);

    const std::string folder = dir.file("records");
    const Download d = DownloadAll(folder);
    EXPECT_EQ(d.times.size(), 2u);
    EXPECT_EQ(d.counter, "2/2");
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(d.state, L"传输结束");
    for (const RecordFile& r : files) EXPECT_TRUE(testkit::ReadFile(folder + "/" + r.name) == r.bytes) << r.name;
}

TEST_F(CloudRoadTest, ADownloadedRecordFileStartsAtOneTimeInTheListAndInItsConversion) {
    // The loggers' clocks run on UTC+8, the record file's own times are UTC,
    // and this computer is in neither zone.
    const char* const zone = std::getenv("TZ");
    const std::string before = zone ? zone : "";
    setenv("TZ", "IST-5:30", 1);
    tzset();
    struct RestoreZone {
        std::string value;
        ~RestoreZone() {
            if (value.empty()) unsetenv("TZ");
            else setenv("TZ", value.c_str(), 1);
            tzset();
        }
    } restore{before};

    const std::uint32_t start = 1700000000;  // 2023-11-14 22:13:20 UTC: 2023-11-15 03:43:20 here
    testkit::recgen::V3File crf;
    crf.tmStart = crf.tmFirst = start;
    crf.tmEnd = start + 1;
    testkit::recgen::V3Block block;
    block.frames = testkit::recgen::MakeV3Frames(2, 1, static_cast<std::uint64_t>(start) * 1000000 - 1);
    for (auto& frame : block.frames) frame.channel = 0;
    crf.blocks = {block};
    const std::vector<RecordFile> files{RecordFile("20231115034320.CRF", testkit::recgen::BuildV3(crf))};
    ServeRecordFiles(kd1, files, start);

    const std::string folder = dir.file("records");
    const Download d = DownloadAll(folder);
    ASSERT_EQ(d.times.size(), 1u);
    EXPECT_EQ(d.state, L"传输结束");
    const std::string listed = d.times[0].toStdString();
    EXPECT_EQ(listed, "2023-11-15 03:43:20");

    // The downloaded file, scanned and converted by the export library.
    IFrameXport* manager = GetTransInstance();
    ASSERT_NE(manager, nullptr);
    std::vector<SourceFileInfo>* scanned = nullptr;
    manager->ScanFiles(plat::Utf8ToWide(folder), &scanned, 1);
    ASSERT_TRUE(scanned && scanned->size() == 1u);
    EXPECT_EQ((*scanned)[0].firstTime, listed);
    FrameXportParams p;
    p.type = kExportAsc;
    p.srcDir = plat::Utf8ToWide(folder);
    p.dstDir = plat::Utf8ToWide(dir.file("asc"));
    p.fileCount = 1;
    p.fileSelected = {1};
    ASSERT_TRUE(manager->Init(&p));
    EXPECT_EQ(manager->Start(), kXportOk);
    manager->Release();
    const std::string asc = testkit::ReadFile(dir.file("asc/CAN0_CHANNEL/CH0_20231115034320.asc"));
    EXPECT_EQ(asc.substr(0, asc.find('\r')), "date Wed Nov 15 03:43:20 2023");
}

namespace {

// Waits, with the window taking its events, until pred holds; bounded against a hang only.
bool PumpLong(const std::function<bool()>& pred) {
    return testkit::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return pred();
        });
}

// The same for a wait that must end: when the cloud library has deadlocked
// its threads can never be torn down, so the program ends here, failed.
void MustPump(const std::function<bool()>& pred, const char* what) {
    if (PumpLong(pred)) return;
    std::fprintf(stderr, "FAILED: %s never happened: the window or the cloud library hangs\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

// A logger that lists every file it holds, whatever range it is asked for:
// the window lists those of the range the user set, and says when none is.
TEST_F(CloudRoadTest, TheFileListHoldsTheFilesOfTheRangeOnly) {
    const QDateTime from(QDate(2025, 12, 13), QTime(0, 0)), to(QDate(2026, 12, 13), QTime(0, 0));
    const std::vector<RecordFile> files{RecordFile("old1.dat", 10), RecordFile("old2.dat", 10),
                                        RecordFile("new1.dat", 10)};
    kd1.On("GetRecFileInfo", [&](FakeDevice& f, const FakeDevice::Command& c) {
        Json::Value reply;
        reply["StopTime"] = c.Value("StopTime");
        const std::int64_t times[] = {1700000000, 1700000100, from.toSecsSinceEpoch() + 3600};
        for (std::size_t i = 0; i < files.size(); ++i) {
            Json::Value entry;
            entry["Name"] = files[i].name;
            entry["Size"] = 10;
            entry["Time"] = static_cast<Json::Int64>(times[i]);
            reply["FileInfo"].append(entry);
        }
        reply["StopTime"] = static_cast<Json::Int64>(times[2]);
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
    });
    std::vector<QString> listed;
    h.modal.hook = [&](QDialog& d) {
        auto& data = dynamic_cast<CDialogCloudDeviceData&>(d);
        SetRange(data, from, to);
        ClickIn(&data, cloud_data::IDC_FETCH);
        EXPECT_TRUE(CloudFixture::Settle(data));
        auto* list = data.Ctrl<CReportList>(cloud_data::IDC_LIST);
        for (int row = 0; row < list->RowCount(); ++row) listed.push_back(list->Text(row, 1));
        // The year before holds none of them: the list is empty, and says so.
        SetRange(data, from.addYears(-1).addDays(-1), from.addDays(-1));
        ClickIn(&data, cloud_data::IDC_FETCH);
        EXPECT_TRUE(CloudFixture::Settle(data));
        EXPECT_EQ(list->RowCount(), 0);
        ClickIn(&data, IDCANCEL);
        return data.result();
    };
    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    InCloudDialog(dlg, {2}, cloud_devices::IDC_DOWNLOAD);
    EXPECT_EQ(listed, (std::vector<QString>{"new1.dat"}));
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"文件列表为空!"}));
    // The logger was asked for the ranges as they stood.
    std::vector<std::string> asked;
    for (const FakeDevice::Command& c : kd1.Commands())
        if (c.name == "GetRecFileInfo") asked.push_back(c.Value("StartTime") + ".." + c.Value("StopTime"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::to_string(from.toSecsSinceEpoch()) + ".." + std::to_string(to.toSecsSinceEpoch()));
}

// The user cancels a record file that the logger goes on sending, piece after
// piece, also after the cancel. The window ends the transfer while the pieces
// still come, says so and closes; the cloud goes on answering.
TEST_F(CloudRoadTest, ACancelWhileTheLoggerKeepsSendingEndsTheTransferAndTheWindowCloses) {
    const std::vector<RecordFile> files{RecordFile("big.dat", 1000)};
    ServeRecordFiles(kd1, files, 1700000000);
    kd1.On("GetRecFile", [](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":2000000000,"PktNum":2000000,"MD5":""})");
        // A piece a millisecond, for as long as the test runs: a logger that
        // keeps sending. Unpaced, the pieces pile up in the broker faster
        // than a loaded machine reads them, and an answer queued behind them
        // comes after the command's limit or not at all, as on any network.
        f.StreamPieces(static_cast<std::uint32_t>(std::stoul(c.Value("Tag"))), 2000000, 1999999,
                       std::string(1000, 'b'), 1, 1000000);
    });
    ReplyWith(kd1, "GetStatus", 1, "{}");
    const std::string folder = dir.file("records");
    bool closed = false;
    h.modal.hook = [&](QDialog& d) {
        auto& data = dynamic_cast<CDialogCloudDeviceData&>(d);
        if (!DownloadTheOneFile(data, folder)) return data.result();
        MustPump([&] { return data.IsTransferring() && kd1.Streamed() > 50; }, "the transfer's start");
        ClickIn(&data, cloud_data::IDC_CANCEL);
        MustPump([&] { return !data.IsTransferring() && data.GetState() == CSafeThread::STATE_IDLE; },
                 "the end of the cancelled transfer");
        EXPECT_TRUE(kd1.Streaming()) << "the transfer ended only when the logger stopped";
        EXPECT_EQ(testkit::TextIn(&data, cloud_data::IDC_STATE), "下载失败：用户取消（错误代码 20）");
        ClickIn(&data, IDCANCEL);
        closed = !data.isVisible();
        return data.result();
    };
    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    InCloudDialog(dlg, {2}, cloud_devices::IDC_DOWNLOAD);
    EXPECT_TRUE(closed);
    // The logger hears that the transfer is over, and answers while it still sends.
    EXPECT_TRUE(kd1.WaitForRaw(1, testkit::kHangBoundMs));
    const NVX_DeviceHandle handle = cloud->GetHandle();
    std::int32_t patient = 10000;
    nvx->ExecCmd(handle, NVX_CMD_RESPONSE_TIMEOUT, &patient, nullptr);
    auto status = std::async(std::launch::async, [&] {
        std::uint32_t length = 0;
        return nvx->ExecCmd(handle, NVX_CMD_GET_STATUS, nullptr, &length);
    });
    EXPECT_EQ(cloudtest::MustEnd(status, "a command while the logger keeps sending"), 0);
    kd1.StopStreaming();
}

TEST_F(CloudRoadTest, TheWindowKeepsTurningWhileTheServerTricklesOrFloodsAndSaysWhatWentWrong) {
    // A log-in, then the account's device list, each answered by a server that
    // misbehaves on the wire.
    const ServersThatNeverAnswer bounded;
    const std::string listHead = R"({"result":true,"data":[)";
    Json::Value trickle, flood, cut, deep;
    trickle["body"] = listHead;
    trickle["length"] = 2000;
    trickle["byte_delay"] = 0.05;
    flood["body"] = listHead;
    flood["length"] = 64 << 20;
    flood["flood"] = true;
    cut["body"] = listHead;
    cut["length"] = 500;
    cut["close_after"] = 10;
    deep["status"] = 200;
    deep["body"] = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* name;
        const char* kind;  // "shaped" or "raw"
        const char* path;
        Json::Value reply;
        const wchar_t* message;
        bool loggedIn;
    };
    const Case cases[] = {
        {"log-in trickled", "shaped", "/v1/auth/login", trickle, L"登录失败：服务器没有在规定时间内应答。", false},
        {"list trickled", "shaped", "/v1/devices", trickle, L"无法读取设备列表：服务器没有在规定时间内应答。", true},
        {"list flooded", "shaped", "/v1/devices", flood, L"无法读取设备列表：应答过大。", true},
        {"list cut", "shaped", "/v1/devices", cut, L"无法读取设备列表：应答在结束前中断了。", true},
        {"list nested too deep", "raw", "/v1/devices", deep, L"无法读取设备列表：应答不是可以读取的设备列表。", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server holds its answer until the window has been seen turning.
        const std::string gate = dir.file(std::string("answer ") + c.name);
        Json::Value config = baseConfig;
        config[c.kind][c.path] = c.reply;
        config["hold"][c.path] = gate;
        ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
        nvx->DisconnectServer();
        h.boxes.shown.clear();
        CDialogCloudDevices dlg(cloud.get());
        dlg.EnsureBuilt();
        cloudtest::LoopProbe probe;
        ClickIn(&dlg, cloud_devices::IDC_CONNECT);
        // Back from the click before the server has answered.
        EXPECT_TRUE(h.boxes.shown.empty());
        const int ticksAtClick = probe.ticks;
        ASSERT_TRUE(PumpLong([&] { return probe.ticks - ticksAtClick >= testkit::kFewTurns; }));
        EXPECT_TRUE(dlg.IsBusy());
        ASSERT_TRUE(testkit::WriteFile(gate, ""));
        ASSERT_TRUE(PumpLong([&] { return !h.boxes.shown.empty() && !dlg.IsBusy(); }));
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{c.message}));
        EXPECT_EQ(dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST)->RowCount(), 0);
        // Logged in with an empty list: logging out is still there.
        EXPECT_EQ(dlg.Ctrl<QPushButton>(cloud_devices::IDC_DISCONNECT)->isEnabled(), c.loggedIn);
    }
}

// A log-in that fails says why, whatever the server does wrong: a password it
// refuses, a reply that trickles or never ends, a secure connection it never
// completes or never speaks, a reply that is garbage or nested beyond reading.
// A log-in that works asks for the device list once, also when the list is slow.
TEST_F(CloudRoadTest, ALogInThatFailsSaysWhyAndOneThatWorksAsksForTheListOnce) {
    const ServersThatNeverAnswer bounded;
    testkit::RawPeer silent([](int fd) { testkit::RawPeer::WaitClosed(fd, testkit::kHangBoundMs); });
    testkit::RawPeer noTls([](int fd) {
        testkit::RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        testkit::RawPeer::WaitClosed(fd, testkit::kHangBoundMs);
    });
    Json::Value trickle, flood, garbage, deep, slowList;
    trickle["body"] = R"({"result":true,"jwt":"jwt-1"})";
    trickle["length"] = 2000;
    trickle["byte_delay"] = 0.05;
    flood["body"] = R"({"result":true,"jwt":")";
    flood["length"] = 64 << 20;
    flood["flood"] = true;
    garbage["body"] = std::string("\x01\x02garbage\xff", 11);
    deep["body"] = std::string(200000, '[') + std::string(200000, ']');
    slowList["body"] = R"({"result":true,"data":[)";
    slowList["length"] = 2000;
    slowList["byte_delay"] = 0.05;
    struct Case {
        const char* name;
        const char* kind;  // "shaped" or "raw", "" for the log-in as set up
        const char* path;
        Json::Value reply;
        std::uint16_t peer;       // a server of its own, 0 for the fake cloud
        const wchar_t* password;
        std::vector<std::wstring> messages;
        int listRequests;
    };
    const testkit::RefusingLoopbackPort nobody;
    const Case cases[] = {
        {"wrong password", "", "", {}, 0, L"wrong", {L"登录失败：用户名或密码错误。"}, 0},
        {"log-in trickled", "shaped", "/v1/auth/login", trickle, 0, L"pw", {L"登录失败：服务器没有在规定时间内应答。"}, 0},
        {"secure connection never completed", "", "", {}, silent.Port(), L"pw",
         {L"登录失败：服务器没有在规定时间内应答。"}, 0},
        {"reply without end", "shaped", "/v1/auth/login", flood, 0, L"pw", {L"登录失败：应答过大。"}, 0},
        {"no secure connection spoken", "", "", {}, noTls.Port(), L"pw", {L"登录失败：无法与服务器建立安全连接。"}, 0},
        {"nothing listens there", "", "", {}, nobody.Port(), L"pw",
         {L"登录失败：服务器拒绝了连接（该端口上没有服务在运行）。"}, 0},
        {"garbage", "raw", "/v1/auth/login", garbage, 0, L"pw", {L"登录失败：服务器的应答无法读取。"}, 0},
        {"nested 200,000 deep", "raw", "/v1/auth/login", deep, 0, L"pw", {L"登录失败：服务器的应答无法读取。"}, 0},
        {"logged in, list slow", "shaped", "/v1/devices", slowList, 0, L"pw",
         {L"无法读取设备列表：服务器没有在规定时间内应答。"}, 1},
        {"logged in", "", "", {}, 0, L"pw", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value config = baseConfig;
        if (*c.kind) config[c.kind][c.path] = c.reply;
        ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
        nvx->DisconnectServer();
        service.ClearRequests();
        h.boxes.shown.clear();
        settings.HTTPPort = c.peer ? c.peer : service.Port();
        settings.Pass = c.password;
        CDialogCloudDevices dlg(cloud.get());
        dlg.EnsureBuilt();
        ClickIn(&dlg, cloud_devices::IDC_CONNECT);
        ASSERT_TRUE(PumpLong([&] { return !dlg.IsBusy(); }));
        EXPECT_EQ(h.boxes.Texts(), c.messages);
        int listRequests = 0;
        for (const Json::Value& r : cloudtest::Requests(service)) listRequests += r["path"].asString() == "/v1/devices";
        EXPECT_EQ(listRequests, c.listRequests);
    }
    settings.HTTPPort = service.Port();
}

// The broker goes away while a record file comes piece by piece: the window
// says at once that the connection broke and that the file was not saved, and
// the device list no longer claims to know which devices are online. When the
// broker is back the list shows what the server knows then.
TEST_F(CloudRoadTest, ABrokerThatGoesAwayMidDownloadIsToldAtOnceAndTheListSaysWhatIsKnown) {
    const std::vector<RecordFile> files{RecordFile("big.dat", 1000)};
    ServeRecordFiles(kd1, files, 1700000000);
    kd1.On("GetRecFile", [](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":10000000,"PktNum":10000,"MD5":""})");
        f.StreamPieces(static_cast<std::uint32_t>(std::stoul(c.Value("Tag"))), 10000, 9999, std::string(1000, 'b'), 5,
                       10000);
    });
    const std::string folder = dir.file("records");
    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    auto statuses = [&dlg] {
        std::vector<QString> out;
        auto* list = dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST);
        for (int row = 0; row < list->RowCount(); ++row) out.push_back(list->Text(row, cloud_devices::kStatusColumn));
        return out;
    };
    h.modal.hook = [&](QDialog& d) {
        auto& data = dynamic_cast<CDialogCloudDeviceData&>(d);
        if (!DownloadTheOneFile(data, folder)) return data.result();
        MustPump([&] { return data.IsTransferring() && kd1.Streamed() > 20; }, "the transfer's start");
        h.timers.Fire(&dlg, cloud_devices::kStateTimer);
        EXPECT_EQ(testkit::TextIn(&dlg, cloud_devices::IDC_STATE), "MQTT已连接");

        broker.Stop();
        EXPECT_TRUE(PumpLong([&] { return !data.IsTransferring() && data.GetState() == CSafeThread::STATE_IDLE; }));
        EXPECT_EQ(testkit::TextIn(&data, cloud_data::IDC_STATE),
                  "下载失败：与云端消息服务器的连接中断，文件没有保存（错误代码 25）");
        EXPECT_FALSE(std::filesystem::exists(folder + "/big.dat"));
        h.timers.Fire(&dlg, cloud_devices::kStateTimer);
        EXPECT_EQ(testkit::TextIn(&dlg, cloud_devices::IDC_STATE), "MQTT未连接");
        EXPECT_EQ(statuses(), (std::vector<QString>{"未知", "未知", "未知"}));
        ClickIn(&data, IDCANCEL);
        return data.result();
    };
    InCloudDialog(dlg, {2}, cloud_devices::IDC_DOWNLOAD);
    kd1.StopStreaming();

    // Meanwhile the server has seen the second logger go.
    Json::Value config = baseConfig;
    config["devices"][1]["status"] = 1;
    ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(PumpLong([&] {
        h.timers.Fire(&dlg, cloud_devices::kStateTimer);
        return !dlg.IsBusy() && testkit::TextIn(&dlg, cloud_devices::IDC_STATE) == "MQTT已连接" &&
               statuses() == std::vector<QString>{"在线", "离线", "在线"};
    }));
    EXPECT_TRUE(h.boxes.shown.empty());
}

// Logging out and in again closes the devices the library held, the current
// one too: the state then asks the library, not a device it no longer has.
TEST_F(CloudRoadTest, LoggedInAgainTheStateIsTheLibrarys) {
    CDialogCloudDevices first(cloud.get());
    first.EnsureBuilt();
    InCloudDialog(first, {0}, IDOK);
    ASSERT_NE(cloud->GetHandle(), 0u);

    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    EXPECT_EQ(testkit::TextIn(&dlg, cloud_devices::IDC_STATE), "MQTT已连接");
    ClickIn(&dlg, cloud_devices::IDC_DISCONNECT);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    ClickIn(&dlg, cloud_devices::IDC_CONNECT);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    EXPECT_EQ(cloud->GetHandle(), 0u);
    ASSERT_TRUE(PumpLong([&] {
        h.timers.Fire(&dlg, cloud_devices::kStateTimer);
        return nvx->IsServerConnected() && testkit::TextIn(&dlg, cloud_devices::IDC_STATE) == "MQTT已连接";
    }));
}

TEST_F(CloudRoadTest, ARecordFileThatDoesNotComeSaysWhy) {
    const std::vector<RecordFile> files{RecordFile("rec1.dat", 2500)};
    struct Case {
        const char* name;
        std::function<void()> serve;
        const wchar_t* state;
    };
    const Case cases[] = {
        {"the logger's digest differs", [&] { ServeRecordFiles(kd1, files, 1700000000, std::string(32, 'a')); },
         L"下载失败：收到的文件与设备上的文件不一致（MD5 校验失败）（错误代码 23）"},
        // Listed, then silent: the file request waits out the response time-out.
        {"the logger stops answering",
         [&] {
             ServeRecordFiles(kd1, files, 1700000000);
             kd1.On("GetRecFile", [](FakeDevice&, const FakeDevice::Command&) {});
         },
         L"下载失败：设备响应超时（错误代码 11）"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        const std::string folder = dir.file("records" + std::to_string(++run));
        const Download d = DownloadAll(folder);
        EXPECT_EQ(d.times.size(), 1u);
        EXPECT_EQ(d.state, c.state);
        EXPECT_FALSE(std::filesystem::exists(folder + "/rec1.dat"));
        nvx->DisconnectServer();
    }
}

// Batch > Add Devices: the user ticks a logger other than the one the main
// window shows and presses Download Device Data. The data window names the
// ticked logger and lists and downloads its files, in either language; the
// logger the window shows is asked for none.
TEST_F(CloudRoadTest, ABatchsDataDownloadIsOfTheLoggerTicked) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    const std::vector<RecordFile> ticked{RecordFile("kd1.dat", 1500)};
    const std::vector<RecordFile> shown{RecordFile("ke2a.dat", 900)};
    ServeRecordFiles(kd1, ticked, 1700000000);
    // The logger shown lists a file of its own; asked for it, it refuses.
    ServeRecordFiles(ke2a, shown, 1700000000);
    ReplyWith(ke2a, "GetRecFile", 0, "no");
    int run = 0;
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        SCOPED_TRACE(language == testkit::UiLanguage::English ? "English" : "Chinese");
        h.SetLanguage(language);
        const std::string folder = dir.file("batch-data" + std::to_string(++run));
        std::wstring caption;
        std::vector<QString> listed;
        std::wstring state;
        h.modal.hook = [&](QDialog& d) {
            if (auto* data = dynamic_cast<CDialogCloudDeviceData*>(&d)) {
                caption = data->windowTitle().toStdWString();
                auto* list = ListOf2023(*data);
                for (int row = 0; row < list->RowCount(); ++row) {
                    listed.push_back(list->Text(row, 1));
                    list->SetChecked(row, true);
                }
                testkit::ShotIfAsked(data, language == testkit::UiLanguage::English ? "cloud_data_batch_en"
                                                                                   : "cloud_data_batch_zh");
                testkit::TypeInto(data, cloud_data::IDC_FOLDER, QString::fromStdString(folder));
                ClickIn(data, cloud_data::IDC_DOWNLOAD);
                EXPECT_TRUE(CloudFixture::Pump([&] {
                    return data->GetState() == CSafeThread::STATE_IDLE && !data->IsTransferring() &&
                           !testkit::TextIn(data, cloud_data::IDC_STATE).isEmpty() &&
                           testkit::TextIn(data, cloud_data::IDC_STATE) !=
                               QString::fromStdWString(LoadLangString(cloud_data::IDS_TRANSFERRING));
                }));
                state = testkit::TextIn(data, cloud_data::IDC_STATE).toStdWString();
                ClickIn(data, IDCANCEL);
                return data->result();
            }
            auto& pick = dynamic_cast<CDialogCloudDevices&>(d);
            h.timers.Fire(&pick, cloud_devices::kFirstRefreshTimer);
            EXPECT_TRUE(CloudFixture::Settle(pick));
            auto* list = pick.Ctrl<CReportList>(cloud_devices::IDC_LIST);
            EXPECT_EQ(list->RowCount(), 3);
            for (int row = 0; row < list->RowCount(); ++row) list->SetChecked(row, row == 2);
            ClickIn(&pick, cloud_devices::IDC_DOWNLOAD);
            EXPECT_TRUE(CloudFixture::Settle(pick));
            ClickIn(&pick, IDCANCEL);
            return pick.result();
        };
        CDialogBatchConfig batch(cloud.get());
        batch.EnsureBuilt();
        ClickIn(&batch, batch_config::IDC_PICK);
        EXPECT_NE(caption.find(plat::Utf8ToWide(cloudtest::ValidId(3))), std::wstring::npos) << plat::WideToUtf8(caption);
        EXPECT_EQ(listed, std::vector<QString>{"kd1.dat"});
        EXPECT_EQ(state, LoadLangString(cloud_data::IDS_ENDED));
        EXPECT_TRUE(testkit::ReadFile(folder + "/kd1.dat") == ticked[0].bytes);
        EXPECT_FALSE(std::filesystem::exists(folder + "/ke2a.dat"));
    }
    h.SetLanguage(testkit::UiLanguage::Chinese);
    EXPECT_EQ(CommandsNamed(ke2a, "GetRecFileInfo"), 0);
    EXPECT_EQ(CommandsNamed(ke2a, "GetRecFile"), 0);
    EXPECT_TRUE(window.Shows(cloudtest::ValidId(1)));
}

// A cloud logger takes the whole image and then answers the result query:
// it accepted the image, refused it (its check failed), or never answers.
// The page shows 100 % once the image went, then says what the logger did,
// not that the transfer failed.
TEST_F(CloudRoadTest, ACloudFirmwareUpdateEndsWithWhatTheLoggerSaid) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    // The result query that is never answered waits this long.
    std::int32_t wait = 2000;
    ASSERT_EQ(nvx->ExecCmd(static_cast<NVX_DeviceHandle>(devices->GetCloudHandle()), NVX_CMD_RESPONSE_TIMEOUT, &wait,
                           nullptr),
              0);
    const struct {
        const char* name;
        std::optional<int> result;
        UINT said;
        bool box;
    } cases[] = {
        {"accepted", 1, IDS_FW_VERIFIED, false},
        {"refused", 0, IDS_FW_CHECK_FAILED, true},
        {"never answered", std::nullopt, IDS_FW_CHECK_NO_ANSWER, false},
    };
    CFirmwareUpdate& page = FirmwarePage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.boxes.shown.clear();
        TakeFirmware(ke2a, c.result);
        h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(page.IsUpdating());
        FollowTransfer(page);
        EXPECT_EQ(h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(), 100);
        FollowCheck(page);
        EXPECT_EQ(FirmwareStatus(), LoadLangString(c.said));
        EXPECT_EQ(h.boxes.Texts(), c.box ? std::vector<std::wstring>{LoadLangString(c.said)} : std::vector<std::wstring>{});
        EXPECT_FALSE(page.IsUpdating());
        // Cancel after the end leaves the end as it was said.
        auto* cancel = h.Ctrl<QPushButton>(IDC_FW_CANCEL);
        EXPECT_TRUE(cancel->isVisible());
        EXPECT_FALSE(cancel->isEnabled());
        cancel->click();
        EXPECT_EQ(FirmwareStatus(), LoadLangString(c.said));
        EXPECT_EQ(h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(), 100);
    }
    EXPECT_EQ(CommandsNamed(ke2a, "UpgradeReq"), 3);
}

// A slow link: one piece of the image takes longer than the page's minute of
// a bar that stands still (here two minutes of the page's clock while the
// logger holds its answer to piece 2). The library waits for each piece
// within its own bounds, so the page follows it: still updating, Cancel there
// and usable in both languages; then the logger takes the rest, accepts the
// image, and the page says so. Update after that sends again.
TEST_F(CloudRoadTest, ASlowCloudUpdateIsFollowedToTheLoggersWord) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    // The piece held is not sent again meanwhile: the library waits for it.
    std::int32_t wait = testkit::kHangBoundMs;
    ASSERT_EQ(nvx->ExecCmd(static_cast<NVX_DeviceHandle>(devices->GetCloudHandle()), NVX_CMD_RESPONSE_TIMEOUT, &wait,
                           nullptr),
              0);
    std::atomic<bool> held{true};
    TakeFirmware(ke2a, 1, [&](std::uint32_t number) {
        if (number == 2) testkit::WaitUntil([&] { return !held.load(); });
    });
    CFirmwareUpdate& page = FirmwarePage();
    page.resize(1366, 768);
    h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    ASSERT_TRUE(ke2a.WaitForRaw(2, testkit::kHangBoundMs));
    for (int i = 0; i < 2 * CFirmwarePoll::kMaxSameProgress && page.IsUpdating(); ++i) {
        h.timers.Fire(&page, kFwProgressTimer);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
    }
    EXPECT_TRUE(page.IsUpdating()) << plat::WideToUtf8(FirmwareStatus());
    EXPECT_TRUE(h.boxes.shown.empty());
    const int shown = h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value();
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(language);
        auto* cancel = h.Ctrl<QPushButton>(IDC_FW_CANCEL);
        EXPECT_TRUE(cancel->isVisible());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(cancel->text().toStdWString(), LoadLangString(IDS_FW_CANCEL));
        EXPECT_EQ(FirmwareStatus(), FillSpecs(LoadLangString(IDS_FW_PROGRESS), {{L"%d", std::to_wstring(shown)}}));
        testkit::ShotIfAsked(&page, std::string("firmware_cloud_slow_") +
                                        (language == testkit::UiLanguage::English ? "en" : "zh"));
    }
    h.SetLanguage(testkit::UiLanguage::Chinese);
    held = false;
    FollowTransfer(page);
    EXPECT_EQ(h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(), 100);
    FollowCheck(page);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_VERIFIED));
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_FALSE(page.IsUpdating());
    EXPECT_EQ(ke2a.RawPackages().size(), 4u);
    // The update has ended: the next one goes.
    h.Click(IDC_FW_UPDATE);
    EXPECT_TRUE(page.IsUpdating()) << plat::WideToUtf8(FirmwareStatus());
    FollowTransfer(page);
    FollowCheck(page);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_VERIFIED));
    EXPECT_EQ(CommandsNamed(ke2a, "UpgradeReq"), 2);
}

// Update right after a Cancel, while the library still waits for the
// logger's answer to the package under way: the new update waits for the
// cancelled one to end, then sends the image whole.
TEST_F(CloudRoadTest, AnUpdateRightAfterACancelSendsTheImage) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    std::atomic<bool> held{true};
    TakeFirmware(ke2a, 1, [&](std::uint32_t number) {
        if (number == 1) testkit::WaitUntil([&] { return !held.load(); });
    });
    CFirmwareUpdate& page = FirmwarePage();
    h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    ASSERT_TRUE(ke2a.WaitForRaw(1, testkit::kHangBoundMs));
    h.Click(IDC_FW_CANCEL);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_CANCELLED));
    EXPECT_FALSE(page.IsUpdating());
    // The logger answers while the new update waits for the cancelled one.
    QTimer::singleShot(0, [&] { held = false; });
    h.Click(IDC_FW_UPDATE);
    EXPECT_TRUE(h.boxes.shown.empty()) << plat::WideToUtf8(h.boxes.Texts().front());
    ASSERT_TRUE(page.IsUpdating()) << plat::WideToUtf8(FirmwareStatus());
    FollowTransfer(page);
    FollowCheck(page);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_VERIFIED));
    EXPECT_EQ(CommandsNamed(ke2a, "UpgradeReq"), 2);
}

// While a logger of the account takes its firmware, the device drop-down is
// grey and says why; choosing another logger there does nothing. The update
// goes on to its end and the page names the logger it updated.
TEST_F(CloudRoadTest, NoOtherLoggerIsChosenWhileOneTakesItsFirmware) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    CMainFrame* frame = window.frame.get();
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    std::atomic<bool> held{true};
    TakeFirmware(ke2a, 1, [&](std::uint32_t number) {
        if (number == 2) testkit::WaitUntil([&] { return !held.load(); });
    });
    CFirmwareUpdate& page = FirmwarePage();
    const DevConnectInfo updated = devices->GetCurDevice();
    h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    ASSERT_TRUE(ke2a.WaitForRaw(2, testkit::kHangBoundMs));
    QCoreApplication::processEvents();
    CDevListBtn* button = frame->DeviceButton();
    EXPECT_FALSE(button->isEnabled());
    const QString why = QString::fromStdWString(
        FillPlaceholders(LoadLangString(IDS_DEVLIST_HELD), {LoadLangString(IDS_FW_JOB)}));
    EXPECT_TRUE(button->toolTip().contains(why)) << button->toolTip().toStdString();
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(language);
        const std::string tag = language == testkit::UiLanguage::English ? "en" : "zh";
        testkit::ShotIfAsked(&page, "firmware_cloud_updating_" + tag);
    }
    h.SetLanguage(testkit::UiLanguage::Chinese);
    int dialogs = 0;
    h.modal.hook = [&](QDialog& d) { return ++dialogs, d.result(); };
    frame->DeviceButton()->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(kCloudDeviceEntry)));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(frame->StatusText(), QString::fromStdWString(FillPlaceholders(LoadLangString(IDS_DEVLIST_HELD),
                                                                            {LoadLangString(IDS_FW_JOB)})));
    EXPECT_TRUE(window.Shows(cloudtest::ValidId(1)));
    held = false;
    FollowTransfer(page);
    FollowCheck(page);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_VERIFIED));
    EXPECT_EQ(h.Text(IDC_FW_DEVICE).toStdWString(), FillPlaceholders(LoadLangString(IDS_FW_DEVICE), {DeviceTitleText(updated)}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(CommandsNamed(ke2b, "UpgradeReq"), 0);
}

// Cancel at each stage of a cloud update, against what the logger holds then:
// while pieces still go (the library stops before the next: the logger holds
// part of the image, is never asked for its result, and the page says the
// update was cancelled, bar at 0); once the last piece has gone out; and once
// every piece was acknowledged and the logger is asked for its result. In the
// last two the logger holds the image whole and checks it by itself: Cancel
// ends only the wait and says so, as the page does for a network logger.
TEST_F(CloudRoadTest, ACancelSaysWhatTheLoggerHolds) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    enum class At { Sending, LastPieceOut, Checking };
    const struct {
        const char* name;
        At at;
        UINT said;
        int bar;                 // -1: as it was
        std::size_t pieces;      // the logger got, once the library has ended
        int resultQueries;       // the logger was asked for its verdict
    } rows[] = {
        {"sending", At::Sending, IDS_FW_CANCELLED, 0, 2, 0},
        {"last piece out", At::LastPieceOut, IDS_FW_CHECK_CANCELLED, -1, 4, 1},
        {"checking", At::Checking, IDS_FW_CHECK_CANCELLED, -1, 4, 1},
    };
    CFirmwareUpdate& page = FirmwarePage();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::atomic<bool> held{true};
        const std::size_t piecesBefore = ke2a.RawPackages().size();
        const int queriesBefore = CommandsNamed(ke2a, "UpgradeResult");
        TakeFirmware(ke2a, 1, [&](std::uint32_t number) {
            if ((r.at == At::Sending && number == 2) || (r.at == At::LastPieceOut && number == 4))
                testkit::WaitUntil([&] { return !held.load(); });
        });
        if (r.at == At::Checking)
            ke2a.On("UpgradeResult", [&](FakeDevice& f, const FakeDevice::Command& c) {
                testkit::WaitUntil([&] { return !held.load(); });
                f.Reply(c.cmdid, 1, "done");
            });
        h.boxes.shown.clear();
        h.Click(IDC_FW_UPDATE);
        ASSERT_TRUE(page.IsUpdating());
        switch (r.at) {
        case At::Sending: ASSERT_TRUE(ke2a.WaitForRaw(piecesBefore + 2, testkit::kHangBoundMs)); break;
        case At::LastPieceOut: ASSERT_TRUE(ke2a.WaitForRaw(piecesBefore + 4, testkit::kHangBoundMs)); break;
        case At::Checking: ASSERT_TRUE(ke2a.WaitForCommands("UpgradeResult", queriesBefore + 1, testkit::kHangBoundMs)); break;
        }
        // The page's clock reads where the update stands, then the user cancels.
        h.timers.Fire(&page, kFwProgressTimer);
        ASSERT_TRUE(testkit::SettleDeviceAnswers());
        const int barBefore = h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value();
        ASSERT_TRUE(page.IsUpdating());
        h.Click(IDC_FW_CANCEL);
        EXPECT_FALSE(page.IsUpdating());
        EXPECT_EQ(FirmwareStatus(), LoadLangString(r.said));
        EXPECT_EQ(h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(), r.bar < 0 ? barBefore : r.bar);
        EXPECT_TRUE(h.boxes.shown.empty());
        page.resize(1366, 768);
        for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
            h.SetLanguage(language);
            // Said again in the language chosen, nothing of the other left.
            EXPECT_EQ(FirmwareStatus(), LoadLangString(r.said));
            EXPECT_EQ(testkit::HasChinese(QString::fromStdWString(FirmwareStatus())), language == testkit::UiLanguage::Chinese);
            testkit::ShotIfAsked(&page, std::string("firmware_cloud_cancel_") + std::to_string(static_cast<int>(r.at)) +
                                            (language == testkit::UiLanguage::English ? "_en" : "_zh"));
        }
        h.SetLanguage(testkit::UiLanguage::Chinese);
        held = false;
        cloud->WaitUpgradeEnd();
        EXPECT_EQ(ke2a.RawPackages().size() - piecesBefore, r.pieces);
        EXPECT_EQ(CommandsNamed(ke2a, "UpgradeResult") - queriesBefore, r.resultQueries);
        // The words stay as they were said once the library has ended.
        QCoreApplication::processEvents();
        EXPECT_EQ(FirmwareStatus(), LoadLangString(r.said));
    }
}

// The data window (Device Data > View device data) opened and closed while a
// logger takes its firmware leaves the device held: the drop-down stays grey
// and the device commands with it until the update has ended. The window
// names the logger being updated; the other loggers are asked nothing.
TEST_F(CloudRoadTest, TheDataWindowLeavesTheDeviceHeldByAnUpdate) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    CMainFrame* frame = window.frame.get();
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    ReplyWith(ke2a, "GetDevInfo", 1, "{}");
    TakeFirmware(ke2a, 1);
    CFirmwareUpdate& page = FirmwarePage();
    h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    QCoreApplication::processEvents();
    CDevListBtn* button = frame->DeviceButton();
    ASSERT_FALSE(button->isEnabled());

    std::unique_ptr<QWidget> made(CreateRegisteredPage(IDD_NET_DEVICE_DATA_PAGE, nullptr));
    auto* dataPage = dynamic_cast<CFormPage*>(made.get());
    ASSERT_NE(dataPage, nullptr);
    dataPage->SetCfg(&h.Cfg());
    dataPage->LoadConfig();
    std::wstring caption;
    h.modal.hook = [&](QDialog& d) {
        caption = d.windowTitle().toStdWString();
        return int(IDCANCEL);
    };
    ClickIn(dataPage, IDC_NDD_VIEW);
    EXPECT_NE(caption.find(plat::Utf8ToWide(cloudtest::ValidId(1))), std::wstring::npos) << plat::WideToUtf8(caption);
    QCoreApplication::processEvents();
    frame->UpdateCommandUI();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(frame->Action(ID_DOWNLOAD_CONFIG)->isEnabled());
    EXPECT_TRUE(button->toolTip().contains(QString::fromStdWString(
        FillPlaceholders(LoadLangString(IDS_DEVLIST_HELD), {LoadLangString(IDS_FW_JOB)}))))
        << button->toolTip().toStdString();

    FollowTransfer(page);
    FollowCheck(page);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_VERIFIED));
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->isEnabled());
    for (FakeDevice* other : {&ke2b, &kd1}) EXPECT_TRUE(other->Commands().empty());
}

// Batch configuration opened while a logger of the account takes its
// firmware: Add Devices, whose account dialog can log out and so end the
// update, is grey and says why; once the update has ended it is there again.
TEST_F(CloudRoadTest, TheAccountCannotBeLeftFromTheBatchWhileALoggerTakesItsFirmware) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    CMainFrame* frame = window.frame.get();
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    TakeFirmware(ke2a, 1);
    CFirmwareUpdate& page = FirmwarePage();
    h.Click(IDC_FW_UPDATE);
    ASSERT_TRUE(page.IsUpdating());
    QCoreApplication::processEvents();
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->Action(ID_BATCH_CONFIG)->isEnabled());
    int accountDialogs = 0;
    bool pickEnabled = true;
    QString pickTip;
    h.modal.hook = [&](QDialog& d) {
        if (dynamic_cast<CDialogCloudDevices*>(&d)) return ++accountDialogs, int(IDCANCEL);
        auto* pick = d.findChild<QPushButton*>(QString::number(batch_config::IDC_PICK));
        EXPECT_NE(pick, nullptr);
        if (!pick) return int(IDCANCEL);
        pickEnabled = pick->isEnabled();
        pickTip = pick->toolTip();
        if (pickEnabled) return ClickIn(&d, batch_config::IDC_PICK), int(IDCANCEL);
        // The window as it is while the update holds the device, Add Devices grey.
        for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
            h.SetLanguage(language);
            testkit::ShotIfAsked(&d, std::string("batch_held_") + (language == testkit::UiLanguage::English ? "en" : "zh"));
        }
        h.SetLanguage(testkit::UiLanguage::Chinese);
        return int(IDCANCEL);
    };
    frame->ExecuteCommand(ID_BATCH_CONFIG);
    EXPECT_FALSE(pickEnabled);
    EXPECT_EQ(pickTip.toStdWString(), FillPlaceholders(LoadLangString(batch_config::IDS_PICK_HELD), {LoadLangString(IDS_FW_JOB)}));
    EXPECT_EQ(accountDialogs, 0);
    EXPECT_TRUE(h.boxes.shown.empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->DeviceButton()->isEnabled());

    FollowTransfer(page);
    FollowCheck(page);
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_VERIFIED));
    QCoreApplication::processEvents();
    frame->ExecuteCommand(ID_BATCH_CONFIG);
    EXPECT_TRUE(pickEnabled);
    EXPECT_TRUE(pickTip.isEmpty()) << pickTip.toStdString();
    EXPECT_EQ(accountDialogs, 1);
}

// Another copy of the program on this machine: the cloud library loaded once
// more from a copy of its file, with a session of its own, logged in to the
// account before this one.
std::shared_ptr<CNvxModule> AnotherCopy(const testkit::TempDir& dir, const testkit::TestCa& ca, std::uint16_t port) {
    const std::string path = dir.file("libskyconf-other-copy.so");
    std::filesystem::copy_file(testkit::InBuild(SKYCONF_LIBRARY), path);
    std::string why;
    EXPECT_TRUE(testkit::PrepareSkyconfTestLibrary(path, ca.caCert, testkit::kHangBoundMs, &why)) << why;
    std::shared_ptr<CNvxModule> other = CNvxModule::Load(path);
    EXPECT_TRUE(other->IsLoaded());
    other->SetServerInfo("localhost", port, "localhost", port);
    EXPECT_EQ(other->ConnectServer("alice", "pw"), 0);
    return other;
}

bool MessageLinkUp(INvxApi& copy) {
    std::int32_t online = 0;
    return copy.ExecCmd(0, NVX_CMD_IS_ONLINE, nullptr, &online) == 0 && online == 1;
}

// Two copies of the program on one account: this one gives way (the other
// copy's user took the connection) and says so. Its Refresh List asks before it takes the
// connection back; while the user has not said yes, the other copy's record
// file download and firmware update run to their end. Said yes, this copy
// takes the connection, and the other gives way in turn.
TEST_F(CloudRoadTest, ACopyThatGaveWayLeavesTheOtherCopysWorkAloneUntilTheUserSaysSo) {
    const std::shared_ptr<CNvxModule> other = AnotherCopy(dir, *ca, service.Port());
    const NVX_DeviceHandle otherKd1 = other->OpenDevice(1, 2, 0), otherKe2 = other->OpenDevice(1, 0, 0);
    ASSERT_NE(otherKd1, 0u);
    ASSERT_NE(otherKe2, 0u);
    std::int32_t unlimited = -1;
    for (NVX_DeviceHandle handle : {otherKd1, otherKe2}) other->ExecCmd(handle, NVX_CMD_RESPONSE_TIMEOUT, &unlimited, nullptr);

    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    ClickIn(&dlg, cloud_devices::IDC_CONNECT);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    ASSERT_TRUE(PumpLong([&] { return nvx->IsMqttTakenOver() != 0 || other->IsMqttTakenOver() != 0; }));
    // Whichever gave way, the other copy's user takes the connection: this copy gives way.
    ASSERT_EQ(other->ReconnectMqtt(), 0);
    ASSERT_TRUE(PumpLong([&] { return nvx->IsMqttTakenOver() != 0; }));
    EXPECT_EQ(other->IsMqttTakenOver(), 0);
    h.timers.Fire(&dlg, cloud_devices::kStateTimer);
    EXPECT_EQ(testkit::TextIn(&dlg, cloud_devices::IDC_STATE), "MQTT被另一程序副本占用");
    ASSERT_TRUE(PumpLong([&] { return MessageLinkUp(*other); }));

    // The other copy's work, each held half-way by its logger until this copy's user has answered.
    std::promise<void> answered;
    const std::shared_future<void> released = answered.get_future().share();
    const RecordFile file("kept.dat", 2500);
    kd1.On("GetRecFile", [&file, released](FakeDevice& f, const FakeDevice::Command& c) {
        const auto tag = static_cast<std::uint32_t>(std::stoul(c.Value("Tag")));
        Json::Value reply;
        reply["RecSize"] = static_cast<int>(file.bytes.size());
        reply["PktNum"] = 3;
        reply["MD5"] = Md5BufferHex(file.bytes.data(), static_cast<int>(file.bytes.size()));
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
        released.wait_for(testkit::kHangBound);
        for (std::uint32_t n = 0; n < 3; ++n)
            f.SendRaw(FakeDevice::FilePackage(static_cast<std::uint8_t>(20 + n), 3, n + 1, tag, file.bytes.substr(n * 1000, 1000)));
    });
    TakeFirmware(ke2a, 1, [released](std::uint32_t number) {
        if (number == 2) released.wait_for(testkit::kHangBound);
    });
    const std::string saved = dir.file("kept.dat");
    NVX_RecFileRequest fetch{const_cast<char*>("kept.dat"), 0, 77, const_cast<char*>(saved.c_str()), nullptr, nullptr};
    const std::string image(3 * 65536 + 5, 'i');
    NVX_UpgradeRequest update{reinterpret_cast<std::uint8_t*>(const_cast<char*>(image.data())),
                              static_cast<std::uint32_t>(image.size()), [](void*, float) { return 1; }, nullptr};
    auto download = std::async(std::launch::async, [&] { return other->ExecCmd(otherKd1, NVX_CMD_GET_REC_FILE, &fetch, nullptr); });
    auto upgrade = std::async(std::launch::async, [&] { return other->ExecCmd(otherKe2, NVX_CMD_UPGRADE, &update, nullptr); });
    ASSERT_TRUE(kd1.WaitForCommands("GetRecFile", 1, testkit::kHangBoundMs));
    ASSERT_TRUE(ke2a.WaitForRaw(2, testkit::kHangBoundMs));

    // Asked, and not taken back: the list is read, the other copy left alone.
    h.boxes.answers = {IDNO};
    ClickIn(&dlg, cloud_devices::IDC_REFRESH);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(cloud_devices::IDS_TAKE_BACK_ASK)});
    EXPECT_EQ(dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST)->RowCount(), 3);
    answered.set_value();
    EXPECT_EQ(cloudtest::MustEnd(download, "the other copy's download"), 0);
    EXPECT_TRUE(testkit::ReadFile(saved) == file.bytes) << "the file saved whole";
    EXPECT_EQ(cloudtest::MustEnd(upgrade, "the other copy's firmware update"), 0);
    EXPECT_EQ(CommandsNamed(ke2a, "UpgradeResult"), 1);
    EXPECT_EQ(other->IsMqttTakenOver(), 0);
    EXPECT_EQ(nvx->IsMqttTakenOver(), 1);

    // Said yes: this copy takes the connection, and the other gives way.
    h.boxes.answers = {IDYES};
    ClickIn(&dlg, cloud_devices::IDC_REFRESH);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    ASSERT_TRUE(PumpLong([&] { return nvx->IsMqttTakenOver() != 0 || other->IsMqttTakenOver() != 0; }));
    EXPECT_EQ(other->IsMqttTakenOver(), 1);
    EXPECT_EQ(nvx->IsMqttTakenOver(), 0);
    EXPECT_TRUE(PumpLong([&] {
        h.timers.Fire(&dlg, cloud_devices::kStateTimer);
        return testkit::TextIn(&dlg, cloud_devices::IDC_STATE) == "MQTT已连接";
    }));
    other->DisconnectServer();
}

// The network goes down while the user opens a logger: the open fails and
// says so, and the state says that MQTT is not connected. Once the network
// is back the connection comes back by itself and the logger opens. Down
// again, Refresh List makes it at once, not at the next step of the back-off.
TEST_F(CloudRoadTest, ALinkLostWhileALoggerOpensComesBackWithTheNetwork) {
    testkit::LinkRelay relay(broker.Port());
    Json::Value config = baseConfig;
    config["auth"]["port"] = relay.Port();
    ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    ClickIn(&dlg, cloud_devices::IDC_CONNECT);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    auto stateOf = [&](CDialogCloudDevices& d) {
        h.timers.Fire(&d, cloud_devices::kStateTimer);
        return testkit::TextIn(&d, cloud_devices::IDC_STATE);
    };
    auto state = [&] { return stateOf(dlg); };
    EXPECT_EQ(state(), "MQTT已连接");
    auto* list = dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST);
    ASSERT_EQ(list->RowCount(), 3);
    list->SetChecked(0, true);

    relay.CutAtClientPacket(8);  // its subscriptions
    ClickIn(&dlg, IDOK);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(cloud_devices::IDS_OPEN_FAILED)});
    EXPECT_EQ(state(), "MQTT未连接");
    ASSERT_TRUE(PumpLong([&] { return relay.Refused() >= 1; })) << "tried again while the network is down";
    relay.SetDown(false);
    EXPECT_TRUE(PumpLong([&] { return state() == "MQTT已连接"; }));
    ClickIn(&dlg, IDOK);
    ASSERT_TRUE(CloudFixture::Settle(dlg));
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(h.boxes.shown.size(), 1u);

    // Down again until two attempts have failed: the next is seconds away.
    CDialogCloudDevices again(cloud.get());
    again.EnsureBuilt();
    ASSERT_TRUE(CloudFixture::Settle(again));
    const int refused = relay.Refused();
    relay.SetDown(true);
    relay.Cut();
    ASSERT_TRUE(PumpLong([&] { return relay.Refused() >= refused + 2; }));
    EXPECT_EQ(stateOf(again), "MQTT未连接");
    relay.SetDown(false);
    ClickIn(&again, cloud_devices::IDC_REFRESH);
    ASSERT_TRUE(CloudFixture::Settle(again));
    EXPECT_EQ(stateOf(again), "MQTT已连接");
    EXPECT_EQ(relay.Refused(), refused + 2);
    EXPECT_EQ(h.boxes.shown.size(), 1u);
}

// The user stops waiting while the update's start is still queued behind
// another call to the loggers: the update is never started, nothing reaches
// the logger, and the page says that it was cancelled.
TEST_F(CloudRoadTest, ACancelWhileTheUpdateIsStillQueuedStopsIt) {
    CloudWindow window(h, cloud.get());
    ASSERT_TRUE(window.created);
    window.ChooseFromMenu(CloudWindow::OpenRow(0));
    ASSERT_TRUE(window.Shows(cloudtest::ValidId(1)));
    TakeFirmware(ke2a, 1);
    CFirmwareUpdate& page = FirmwarePage();
    std::atomic<bool> holding{false}, released{false};
    DeviceLane().Post([&] {
        holding = true;
        testkit::WaitUntil([&] { return released.load(); });
    });
    ASSERT_TRUE(testkit::WaitUntil([&] { return holding.load(); }));
    const testkit::CWaitWindowCanceller canceller([] { return true; });
    h.Click(IDC_FW_UPDATE);
    EXPECT_TRUE(canceller.Pressed());
    released = true;
    ASSERT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    cloud->WaitUpgradeEnd();
    EXPECT_FALSE(page.IsUpdating());
    EXPECT_EQ(CommandsNamed(ke2a, "UpgradeReq"), 0);
    EXPECT_TRUE(ke2a.RawPackages().empty());
    EXPECT_EQ(FirmwareStatus(), LoadLangString(IDS_FW_CANCELLED));
    EXPECT_EQ(h.Ctrl<QProgressBar>(IDC_FW_PROGRESS)->value(), 0);
}

}  // namespace
