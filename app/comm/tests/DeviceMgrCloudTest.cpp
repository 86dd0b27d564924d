// The device manager's cloud routes through the cloud library's test build, a fake
// account service and a fake cloud device on a mosquitto broker.
#include "app/comm/DeviceMgr.h"

#include "app/comm/NimbraDevMgr.h"
#include "app/device/DeviceUtility.h"
#include "platform/ProgramDir.h"
#include "skyconf/NvxApi.h"
#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/FakeDevice.h"
#include "testkit/cloud/MosquittoBroker.h"
#include "testkit/cloud/SkyconfTestLibrary.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>

namespace {

using testkit::FakeDevice;

// The handler runs when a command arrives, long after this call has returned, so it holds its own
// copies of the result and text. It answers under the command's cmdid, which ties the reply to the
// request it belongs to. A later call for the same name scripts a new answer.
void ReplyWith(FakeDevice& fake, const std::string& name, int result, const std::string& msg) {
    fake.On(name, [result, msg](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, result, msg); });
}

}  // namespace

// The steps share one login, one open device and one fake, so their order counts: each answer is
// scripted before the call that needs it, and the step that takes the device offline comes last
// because the others need it online.
TEST(DeviceMgrCloudTest, EveryCloudRowAgainstAFakeDevice) {
    testkit::TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    testkit::TestCa ca;
    ASSERT_TRUE(testkit::MakeTestCa(dir.path(), "localhost", &ca));
    // The clock checks below turn calendar time into seconds since 1970 and back; a zone other
    // than UTC could shift them by its offset. tzset makes the C library take up the changed
    // variable.
    setenv("TZ", "UTC", 1);
    tzset();

    testkit::MosquittoBroker broker;
    // This password is the token the account service hands out under "auth" below, so alice's
    // login there also opens the broker. The second user is the fake device's own.
    ASSERT_TRUE(broker.AddUser("alice", "mqtt-token"));
    ASSERT_TRUE(broker.AddUser("dev", "devpw"));
    ASSERT_TRUE(broker.Start());
    Json::Value config;
    config["users"]["alice"]["password"] = "pw";
    config["users"]["alice"]["jwt"] = "jwt-1";
    config["users"]["alice"]["data"]["username"] = "alice";
    Json::Value device;
    device["devtype"] = "can-common";
    // Type, id and owner are the three values the FakeDevice is built with below, so the device
    // the account lists is the one answering on the broker.
    device["devid"] = cloudtest::ValidId(1);
    device["owner"] = "own1";
    device["model"] = "TERVIXFD-PB1";
    device["FwVer"] = "V2.1.18";
    device["status"] = 0;
    config["devices"].append(device);
    config["auth"]["token"] = "mqtt-token";
    config["auth"]["host"] = "127.0.0.1";
    config["auth"]["port"] = broker.Port();
    testkit::FakeCloudService service;
    ASSERT_TRUE(service.SetConfig(cloudtest::Write(config)));
    ASSERT_TRUE(service.Start(ca));
    FakeDevice fake("own1", "can-common", cloudtest::ValidId(1));
    ASSERT_TRUE(fake.Connect(broker.Port(), "dev", "devpw"));

    std::string why;
    // The library is prepared with the CA the service was started with, and this comes before Load
    // opens it.
    ASSERT_TRUE(testkit::PrepareSkyconfTestLibrary(testkit::InBuild(SKYCONF_LIBRARY), ca.caCert, 0, &why)) << why;
    auto nvx = CNvxModule::Load(testkit::InBuild(SKYCONF_LIBRARY));
    ASSERT_TRUE(nvx->IsLoaded());
    CNimbraDevMgr cloud(nvx);
    DeviceMgrTransports t;
    // Cloud is the one transport filled in. The manager gets a plain pointer, so the cloud object
    // is declared first and is destroyed after it.
    t.cloud = &cloud;
    CDeviceMgr mgr(std::move(t));

    cloud.SetServerInfo(L"localhost", service.Port(), L"localhost", service.Port());
    ASSERT_EQ(cloud.ConnectServer(L"alice", L"pw"), 1);
    ASSERT_EQ(mgr.OpenCloudDevice(0, 16), 1);
    DevConnectInfo current;
    current.Model = 16;
    current.ConnKind = DevConnCloud;
    mgr.SetCurrentDevice(&current);
    EXPECT_NE(mgr.GetCloudHandle(), 0);

    // Configuration out and back.
    ReplyWith(fake, "ReqCfg", 1, "ok");
    // Both commands get their answers before SetDeviceConfig starts, since the fake has to reply
    // while that call is still running.
    ReplyWith(fake, "GetCfgResult", 1, "configured");
    const std::string json = R"({"CAN":[1]})";
    ASSERT_EQ(mgr.SetDeviceConfig(json.data(), static_cast<int>(json.size())), 1);
    // The whole configuration fits in one reply, so Size and CfgLen are equal: 11 bytes for this
    // text.
    fake.On("GetCfg", [json](FakeDevice& f, const FakeDevice::Command& c) {
        Json::Value reply;
        reply["Size"] = static_cast<int>(json.size());
        reply["Cfg"] = json;
        reply["CfgLen"] = static_cast<int>(json.size());
        f.Reply(c.cmdid, 1, cloudtest::Write(reply));
    });
    ByteBuffer image;
    ASSERT_EQ(mgr.ReadDeviceConfig(image), 1);
    EXPECT_EQ(std::string(image.begin(), image.end()), json);

    // Clock: seconds since 1970 both ways.
    ReplyWith(fake, "sync_time", 1, "ok");
    // One day is 24 * 3600 = 86400 seconds, and 500 ms become the fraction .500000. The check
    // reads the newest command, so no other may be sent in between.
    ASSERT_EQ(mgr.SetDeviceTime(plat::MakeSystemTime(1970, 1, 2, 0, 0, 0, 500)), 1);
    EXPECT_EQ(fake.Commands().back().Value("time"), "86400.500000");
    ReplyWith(fake, "GetTime", 1, "86400.250");
    SYSTEMTIME st;
    ASSERT_EQ(mgr.GetDeviceTime(&st), 1);
    EXPECT_EQ(st.wDay, 2);
    EXPECT_EQ(st.wMilliseconds, 250);

    // Recording and storage wait for the device's answer.
    ReplyWith(fake, "StopRec", 1, "ok");
    EXPECT_EQ(mgr.SetRecording(0), TRUE);
    ReplyWith(fake, "ClrDev", 0, "refused");
    EXPECT_EQ(mgr.ClearDeviceStorage(), FALSE);

    // Status: two reads within five seconds send one command.
    ReplyWith(fake, "GetStatus", 1, R"({"Recorder":{"RecordState":1,"StorageState":1},"Cloud":{"Connected":1}})");
    DevStatusBytes status;
    ASSERT_EQ(mgr.GetDeviceStatus(&status), TRUE);
    ASSERT_EQ(mgr.GetDeviceStatus(&status), TRUE);
    int statusCommands = 0;
    // The comparison adds 1 for each GetStatus and 0 for any other command in the fake's whole
    // record.
    for (const auto& c : fake.Commands()) statusCommands += c.name == "GetStatus";
    EXPECT_EQ(statusCommands, 1);
    EXPECT_EQ(status.Bytes[0], 1);
    EXPECT_EQ(status.Bytes[3], 1);

    // Board information from the account's device record.
    BoardInfoRecord board{};
    ASSERT_EQ(mgr.ReadBoardInfo(&board), TRUE);
    // For V2.1.18 this is 0x8000 + 0x2000 + 0x100 + 0x12 = 0xA112: major from bit 12, minor from
    // bit 8, and the last number in the low byte.
    EXPECT_EQ(board.fw_Version, 0x8000 | 2 << 12 | 1 << 8 | 18);
    // The two version words after it are 256 each.
    EXPECT_EQ(board.dr_Version, 256);
    EXPECT_EQ(board.in_Version, 256);
    char sn[33];
    ASSERT_EQ(mgr.GetCloudSN(sn), 1);
    EXPECT_EQ(std::string(sn), cloudtest::ValidId(1));

    // Fixed answers and the rows the cloud has none of. No upgrade of this
    // logger ran: it has no firmware state or progress, and none stands in.
    int value = -1;
    EXPECT_EQ(mgr.GetFirmwareUpdateState(&value), 0);
    EXPECT_EQ(mgr.GetFirmwareUpdateProgress(&value), 0);
    // Still the starting -1: the two calls that returned 0 left the output alone, so a caller must
    // look at the result before the value.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(mgr.SetRealTimeTransfer(TRUE), TRUE);
    EXPECT_EQ(mgr.ClearDeviceLog(), 0);
    EXPECT_EQ(mgr.RestartDevice(), FALSE);
    EXPECT_EQ(mgr.SetBatchDeviceConfig(3, "x", 1), CNimbraDevMgr::kNoBatchDevice);

    // A command that fails says why, as the library answered it: the device went offline.
    ASSERT_TRUE(fake.PublishBytes("offline", ""));
    // The offline notice travels through the broker and takes effect some time later, so the call
    // is repeated until it fails. GetCfg is still scripted, and the reply checked next belongs to
    // that last, failed call.
    ASSERT_TRUE(testkit::WaitUntil([&] { return mgr.GetDeviceConfigSize() == 0; }));
    EXPECT_EQ(mgr.LastReply(), DeviceReply::CloudFailed);
    EXPECT_EQ(mgr.LastReplyDetail().cloudResult, 14);
    EXPECT_EQ(DeviceReplyText(mgr.LastReply(), current, mgr.LastReplyDetail()),
              L"云端设备没有完成请求：设备当前不在线（错误代码 14）");

    mgr.CloseCloudDevice();
    EXPECT_EQ(mgr.GetCloudHandle(), 0);
    nvx->DisconnectServer();
    fake.Disconnect();
    // The time zone and the program folder belong to the whole process, so both are cleared for
    // tests that run after this one.
    unsetenv("TZ");
    tzset();
    plat::SetProgramDirForTesting("");
}
