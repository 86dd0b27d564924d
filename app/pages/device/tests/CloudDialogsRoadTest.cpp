// The cloud dialogs end to end: the built cloud library against the fake
// account service and fake cloud devices on a mosquitto broker on loopback.
// A batch push of the TERVIX-KE2 configuration to two loggers, one of them
// gone offline, and the download of two record files.
// The cloud peers first: their MQTT client names a member "slots", which Qt's
// headers define as a macro.
#include "skyconf/NvxApi.h"
#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/FakeDevice.h"
#include "testkit/cloud/MosquittoBroker.h"

#include "app/Md5.h"
#include "app/comm/NvxModule.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogBatchConfig.h"
#include "app/pages/device/DialogBatchConfigIds.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDeviceDataIds.h"
#include "app/pages/device/DialogCloudDevices.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "app/pages/device/tests/CloudFixture.h"
#include "testkit/pages/DialogInput.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using cloudtest::CloudFixture;
using testkit::ClickIn;
using testkit::FakeDevice;

void ReplyWith(FakeDevice& fake, const std::string& name, int result, const std::string& msg) {
    fake.On(name, [result, msg](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, result, msg); });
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
};

class CloudRoadTest : public ::testing::Test {
protected:
    // The library takes the root it trusts once per process: one for every test here.
    static void SetUpTestSuite() {
        caDir = new testkit::TempDir;
        ca = new testkit::TestCa;
        ASSERT_TRUE(testkit::MakeTestCa(caDir->path(), "localhost", ca));
        ASSERT_EQ(setenv(kNvxTestCaFileVariable, ca->caCert.c_str(), 1), 0);
    }
    static void TearDownTestSuite() {
        unsetenv(kNvxTestCaFileVariable);
        delete ca;
        delete caDir;
    }

    void SetUp() override {
        ASSERT_TRUE(broker.AddUser("alice", "mqtt-token"));
        ASSERT_TRUE(broker.AddUser("dev", "devpw"));
        ASSERT_TRUE(broker.Start());
        Json::Value config;
        config["users"]["alice"]["password"] = "pw";
        config["users"]["alice"]["jwt"] = "jwt-1";
        config["users"]["alice"]["data"]["username"] = "alice";
        config["devices"].append(AccountDevice("tervix-kgy", cloudtest::ValidId(1), "TERVIX-KE2"));
        config["devices"].append(AccountDevice("tervix-kgy", cloudtest::ValidId(2), "TERVIX-KE2"));
        config["devices"].append(AccountDevice("tervix-kgx", cloudtest::ValidId(3), "TERVIX-KD1"));
        config["auth"]["token"] = "mqtt-token";
        config["auth"]["host"] = "127.0.0.1";
        config["auth"]["port"] = broker.Port();
        ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
        ASSERT_TRUE(service.Start(*ca));
        for (FakeDevice* d : {&ke2a, &ke2b, &kd1}) ASSERT_TRUE(d->Connect(broker.Port(), "dev", "devpw"));

        nvx = CNvxModule::Load(SKYCONF_LIBRARY);
        ASSERT_TRUE(nvx->IsLoaded());
        cloud = std::make_unique<CNimbraDevMgr>(nvx);
        devices = std::make_unique<CDeviceMgr>(cloudtest::CloudOnly(cloud.get()));
        install = std::make_unique<testkit::ScopedDeviceMgr>(devices.get());
        settings.HTTPServer = settings.AUTHServer = L"localhost";
        settings.HTTPPort = settings.AUTHPort = service.Port();
        settings.User = L"alice";
        settings.Pass = L"pw";
    }
    void TearDown() override {
        install.reset();
        devices.reset();
        cloud.reset();
        if (nvx) nvx->DisconnectServer();
        for (FakeDevice* d : {&ke2a, &ke2b, &kd1}) d->Disconnect();
    }

    // Runs the cloud devices dialog: logs in, ticks the rows, presses `button`.
    void InCloudDialog(CDialogCloudDevices& dlg, const std::vector<int>& rows, int button) {
        ClickIn(&dlg, cloud_devices::IDC_CONNECT);
        auto* list = dlg.Ctrl<CReportList>(cloud_devices::IDC_LIST);
        ASSERT_EQ(list->RowCount(), 3);
        for (int row : rows) list->SetChecked(row, true);
        ClickIn(&dlg, button);
    }

    testkit::PageHarness h{12};
    CGenGlobal settings;
    static inline testkit::TempDir* caDir = nullptr;
    static inline testkit::TestCa* ca = nullptr;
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

TEST_F(CloudRoadTest, BatchPushToTwoLoggersOneOffline) {
    ReplyWith(ke2a, "ReqCfg", 1, "ok");
    ReplyWith(ke2a, "GetCfgResult", 1, "configured");
    CDialogBatchConfig batch(cloud.get());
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

    ClickIn(&batch, batch_config::IDC_START);
    ASSERT_TRUE(CloudFixture::Pump([&] {
        return batch.LogText().find(L"下发批量传输结束...") != std::wstring::npos &&
               batch.GetState() == CSafeThread::STATE_IDLE;
    }));
    auto* list = batch.Ctrl<CReportList>(batch_config::IDC_LIST);
    EXPECT_EQ(list->Text(0, batch_config::kStatusColumn), "成功");
    EXPECT_EQ(list->Text(1, batch_config::kStatusColumn), "失败");
    EXPECT_EQ(list->Text(1, batch_config::kReasonColumn), "设备当前不在线");

    // The first logger got the configuration's device form, piece by piece.
    std::string image;
    for (const FakeDevice::Command& c : ke2a.Commands())
        if (c.name == "ReqCfg") image += c.Value("Cfg");
    EXPECT_NE(image.find("["), std::string::npos);
    for (const FakeDevice::Command& c : ke2b.Commands()) EXPECT_NE(c.name, "ReqCfg");
}

TEST_F(CloudRoadTest, DownloadOfTwoRecordFiles) {
    const std::vector<RecordFile> files{RecordFile("rec1.dat", 2500), RecordFile("rec2.dat", 1200)};
    kd1.On("GetRecFileInfo", [&](FakeDevice& f, const FakeDevice::Command& c) {
        Json::Value reply;
        reply["StopTime"] = 1700000100;
        for (std::size_t i = 0; i < files.size(); ++i) {
            Json::Value entry;
            entry["Name"] = files[i].name;
            entry["Size"] = static_cast<int>(files[i].bytes.size());
            entry["Time"] = 1700000000 + static_cast<int>(i) * 50;
            reply["FileInfo"].append(entry);
        }
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
    });
    std::atomic<std::uint8_t> serial{10};
    kd1.On("GetRecFile", [&](FakeDevice& f, const FakeDevice::Command& c) {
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
        reply["MD5"] = Md5BufferHex(file->bytes.data(), static_cast<int>(file->bytes.size()));
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
        const auto total = static_cast<std::uint32_t>(pieces.size());
        for (std::uint32_t n = 0; n < total; ++n) f.SendRaw(FakeDevice::FilePackage(serial++, total, n + 1, tag, pieces[n]));
    });

    const std::string folder = dir.file("records");
    std::wstring state;
    h.modal.hook = [&](QDialog& d) {
        auto& data = dynamic_cast<CDialogCloudDeviceData&>(d);
        ClickIn(&data, cloud_data::IDC_FETCH);
        auto* list = data.Ctrl<CReportList>(cloud_data::IDC_LIST);
        EXPECT_EQ(list->RowCount(), 2);
        for (int row = 0; row < list->RowCount(); ++row) list->SetChecked(row, true);
        testkit::TypeInto(&data, cloud_data::IDC_FOLDER, QString::fromStdString(folder));
        ClickIn(&data, cloud_data::IDC_DOWNLOAD);
        EXPECT_TRUE(CloudFixture::Pump([&] {
            return data.GetState() == CSafeThread::STATE_IDLE && !data.IsTransferring() &&
                   !testkit::TextIn(&data, cloud_data::IDC_STATE).isEmpty() &&
                   testkit::TextIn(&data, cloud_data::IDC_STATE) != "正在传输中!";
        }));
        state = testkit::TextIn(&data, cloud_data::IDC_STATE).toStdWString();
        EXPECT_EQ(testkit::TextIn(&data, cloud_data::IDC_COUNTER), "2/2");
        ClickIn(&data, IDCANCEL);
        return data.result();
    };
    CDialogCloudDevices dlg(cloud.get());
    dlg.EnsureBuilt();
    InCloudDialog(dlg, {2}, cloud_devices::IDC_DOWNLOAD);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(state, L"传输结束");
    for (const RecordFile& r : files) EXPECT_TRUE(testkit::ReadFile(folder + "/" + r.name) == r.bytes) << r.name;
}

}  // namespace
