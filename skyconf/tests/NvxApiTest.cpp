// Every NVX_ function once, through the C interface of the library loaded by
// path (its test build, which trusts the test root).
#include "skyconf/NvxApi.h"

#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/FakeDevice.h"
#include "testkit/cloud/MosquittoBroker.h"
#include "testkit/cloud/SkyconfTestLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using cloudtest::ValidId;

// The library's functions, looked up by name.
struct Nvx {
    void* handle = nullptr;
    decltype(&NVX_SetServerInfo) SetServerInfo = nullptr;
    decltype(&NVX_ConnectServer) ConnectServer = nullptr;
    decltype(&NVX_DisconnectServer) DisconnectServer = nullptr;
    decltype(&NVX_IsServerConnected) IsServerConnected = nullptr;
    decltype(&NVX_GetUserData) GetUserData = nullptr;
    decltype(&NVX_CloudAddDevice) CloudAddDevice = nullptr;
    decltype(&NVX_OpenDevice) OpenDevice = nullptr;
    decltype(&NVX_CloseDevice) CloseDevice = nullptr;
    decltype(&NVX_IsDeviceOpened) IsDeviceOpened = nullptr;
    decltype(&NVX_IsDeviceOnLine) IsDeviceOnLine = nullptr;
    decltype(&NVX_DeviceCtrl) DeviceCtrl = nullptr;
    decltype(&NVX_ExecCmd) ExecCmd = nullptr;
    decltype(&NVX_GetLastRequestError) GetLastRequestError = nullptr;

    template <typename F>
    bool Get(F* out, const char* name) {
        *out = reinterpret_cast<F>(dlsym(handle, name));
        return *out != nullptr;
    }
    bool Load() {
        handle = dlopen(testkit::InBuild(SKYCONF_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle && Get(&SetServerInfo, "NVX_SetServerInfo") && Get(&ConnectServer, "NVX_ConnectServer") &&
               Get(&DisconnectServer, "NVX_DisconnectServer") && Get(&IsServerConnected, "NVX_IsServerConnected") &&
               Get(&GetUserData, "NVX_GetUserData") && Get(&CloudAddDevice, "NVX_CloudAddDevice") &&
               Get(&OpenDevice, "NVX_OpenDevice") && Get(&CloseDevice, "NVX_CloseDevice") &&
               Get(&IsDeviceOpened, "NVX_IsDeviceOpened") && Get(&IsDeviceOnLine, "NVX_IsDeviceOnLine") &&
               Get(&DeviceCtrl, "NVX_DeviceCtrl") && Get(&ExecCmd, "NVX_ExecCmd") &&
               Get(&GetLastRequestError, "NVX_GetLastRequestError");
    }
};

// The fake cloud, its broker and one fake device "own1/T1/ValidId(1)".
class NvxApiTest : public ::testing::Test {
protected:
    // The library stays loaded for the process: one trusted root for all tests.
    struct Root {
        testkit::TempDir dir;
        testkit::TestCa ca;
        bool made = testkit::MakeTestCa(dir.path(), "localhost", &ca) &&
                    testkit::PrepareSkyconfTestLibrary(testkit::InBuild(SKYCONF_LIBRARY), ca.caCert);
    };
    static const Root& TrustedRoot() {
        static const Root root;
        return root;
    }
    void SetUp() override {
        ASSERT_TRUE(TrustedRoot().made);
        ASSERT_TRUE(broker.AddUser("alice", "mqtt-token"));
        ASSERT_TRUE(broker.AddUser("dev", "devpw"));
        ASSERT_TRUE(broker.Start());
        config["users"]["alice"]["password"] = "pw";
        config["users"]["alice"]["jwt"] = "jwt-1";
        config["users"]["alice"]["data"]["username"] = "alice";
        config["owner"] = "own1";
        Json::Value device;
        device["devtype"] = "T1";
        device["devid"] = ValidId(1);
        device["owner"] = "own1";
        device["status"] = 0;
        config["devices"].append(device);
        config["auth"]["token"] = "mqtt-token";
        config["auth"]["host"] = "127.0.0.1";
        config["auth"]["port"] = broker.Port();
        ASSERT_TRUE(service.SetConfig(Json::writeString(Json::StreamWriterBuilder(), config)));
        ASSERT_TRUE(service.Start(TrustedRoot().ca));
        ASSERT_TRUE(fake.Connect(broker.Port(), "dev", "devpw"));
        ASSERT_TRUE(nvx.Load()) << dlerror();
    }
    void TearDown() override {
        if (nvx.DisconnectServer) nvx.DisconnectServer();
        fake.Disconnect();
    }

    int DeviceListRequests() {
        int n = 0;
        for (const Json::Value& r : cloudtest::Requests(service)) n += r["path"].asString() == "/v1/devices";
        return n;
    }

    testkit::MosquittoBroker broker;
    testkit::FakeCloudService service;
    Json::Value config;
    testkit::FakeDevice fake{"own1", "T1", ValidId(1)};
    Nvx nvx;
};

}  // namespace

TEST_F(NvxApiTest, EveryFunctionThroughTheCInterface) {
    fake.On("StartRec", [](testkit::FakeDevice& f, const testkit::FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    fake.On("GetStatus", [](testkit::FakeDevice& f, const testkit::FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "S=1"); });

    // Before any connection.
    std::int32_t online = -1;
    EXPECT_EQ(nvx.ExecCmd(0, NVX_CMD_IS_ONLINE, nullptr, nullptr), 9);
    EXPECT_EQ(nvx.ExecCmd(0, NVX_CMD_GET_CFG, nullptr, &online), 6);
    EXPECT_EQ(nvx.ExecCmd(0, NVX_CMD_IS_ONLINE, nullptr, &online), 0);
    EXPECT_EQ(online, 0);
    EXPECT_EQ(nvx.IsServerConnected(), 0);
    EXPECT_EQ(nvx.DisconnectServer(), 0);

    nvx.SetServerInfo("localhost", service.Port(), "localhost", service.Port());
    EXPECT_EQ(nvx.ConnectServer("alice", "wrong"), 3);
    EXPECT_EQ(nvx.IsServerConnected(), 0);
    ASSERT_EQ(nvx.ConnectServer("alice", "pw"), 0);
    EXPECT_EQ(nvx.IsServerConnected(), 1);
    EXPECT_EQ(nvx.ExecCmd(0, NVX_CMD_IS_ONLINE, nullptr, &online), 0);
    EXPECT_EQ(online, 1);

    const NVX_UserData* users = nvx.GetUserData();
    ASSERT_NE(users, nullptr);
    EXPECT_STREQ(users->username, "alice");
    ASSERT_EQ(users->deviceCount, 1u);
    EXPECT_EQ(nvx.CloudAddDevice("0011", "T2", "n", "g"), 7);
    EXPECT_EQ(nvx.CloudAddDevice(ValidId(2).c_str(), "T2", "second", "g"), 0);
    EXPECT_EQ(users->deviceCount, 2u);

    const NVX_DeviceHandle h = nvx.OpenDevice(1, 0, 0);
    EXPECT_EQ(h, ((1u << 8) | 0u) << 8);
    EXPECT_EQ(nvx.OpenDevice(1, 0, 0), h);
    EXPECT_EQ(nvx.OpenDevice(1, 7, 0), 0u);
    EXPECT_EQ(nvx.IsDeviceOpened(h), 1);
    EXPECT_EQ(nvx.IsDeviceOnLine(h), 1);
    EXPECT_EQ(nvx.IsDeviceOnLine(0x10700), 0);
    EXPECT_EQ(nvx.DeviceCtrl(h, NVX_CTRL_START_REC, 1), 0);
    EXPECT_EQ(nvx.DeviceCtrl(0x10700, NVX_CTRL_START_REC, 1), 6);
    EXPECT_EQ(nvx.ExecCmd(0x10700, NVX_CMD_GET_STATUS, nullptr, &online), 6);
    std::uint32_t length = 0;
    ASSERT_EQ(nvx.ExecCmd(h, NVX_CMD_GET_STATUS, nullptr, &length), 0);
    char text[8] = {};
    NVX_Buffer buffer{sizeof(text), text};
    ASSERT_EQ(nvx.ExecCmd(h, NVX_CMD_READ_STATUS, nullptr, &buffer), 0);
    EXPECT_EQ(std::string(text, buffer.size), "S=1");
    NVX_DeviceInfo info{};
    ASSERT_EQ(nvx.ExecCmd(h, NVX_CMD_GET_DEVICE_INFO, nullptr, &info), 0);
    EXPECT_EQ(std::string(info.devid), ValidId(1));

    EXPECT_EQ(nvx.CloseDevice(h), 1);
    EXPECT_EQ(nvx.IsDeviceOpened(h), 0);
    EXPECT_EQ(nvx.CloseDevice(h), 1);

    // Disconnecting closes the sessions that are still open.
    ASSERT_EQ(nvx.OpenDevice(1, 0, 0), h);
    EXPECT_EQ(nvx.DisconnectServer(), 0);
    EXPECT_EQ(nvx.IsDeviceOpened(h), 0);
    EXPECT_EQ(nvx.IsServerConnected(), 0);
}

// The device manager's poller may run a command while the user closes the
// device: the close wakes the waiting command, which ends with its failure code,
// and the device stays alive until that command has returned.
TEST_F(NvxApiTest, CloseWhileAnotherThreadWaitsForAReply) {
    // No handler for GetStatus: the fake device stays silent.
    nvx.SetServerInfo("localhost", service.Port(), "localhost", service.Port());
    ASSERT_EQ(nvx.ConnectServer("alice", "pw"), 0);
    const NVX_DeviceHandle h = nvx.OpenDevice(1, 0, 0);
    ASSERT_NE(h, 0u);
    // Long enough that only the close can end the wait within it.
    std::int32_t wait = 30000;
    ASSERT_EQ(nvx.ExecCmd(h, NVX_CMD_RESPONSE_TIMEOUT, &wait, nullptr), 0);

    std::atomic<int> rc{-1};
    std::thread poller([&] {
        std::uint32_t length = 0;
        rc = nvx.ExecCmd(h, NVX_CMD_GET_STATUS, nullptr, &length);
    });
    // Once the command has reached the device, the poller waits for its reply.
    const bool sent = fake.WaitForCommands("GetStatus", 1, testkit::kHangBoundMs);
    EXPECT_EQ(nvx.CloseDevice(h), 1);
    poller.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(rc.load(), 1);
    EXPECT_EQ(nvx.IsDeviceOpened(h), 0);
    std::uint32_t length = 0;
    EXPECT_EQ(nvx.ExecCmd(h, NVX_CMD_GET_STATUS, nullptr, &length), 6);
}

// A log-in reads the account's device list; the list asked for right after it
// is that one, not a second request to a server that may be slow. A later list
// asks again. When the log-in's list could not be read, the one asked for right
// after says why, without asking again.
TEST_F(NvxApiTest, TheListRightAfterALogInIsTheOneItRead) {
    nvx.SetServerInfo("localhost", service.Port(), "localhost", service.Port());
    ASSERT_EQ(nvx.ConnectServer("alice", "pw"), 0);
    EXPECT_EQ(DeviceListRequests(), 1);
    const NVX_UserData* users = nvx.GetUserData();
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->deviceCount, 1u);
    EXPECT_EQ(DeviceListRequests(), 1);
    ASSERT_NE(nvx.GetUserData(), nullptr);
    EXPECT_EQ(DeviceListRequests(), 2);

    config["raw"]["/v1/devices"]["status"] = 503;
    config["raw"]["/v1/devices"]["body"] = "busy";
    ASSERT_TRUE(service.SetConfig(Json::writeString(Json::StreamWriterBuilder(), config)));
    ASSERT_EQ(nvx.ConnectServer("alice", "pw"), 0);
    EXPECT_EQ(DeviceListRequests(), 3);
    EXPECT_EQ(nvx.GetUserData(), nullptr);
    std::uint32_t status = 0;
    EXPECT_EQ(nvx.GetLastRequestError(&status), NVX_REQ_REFUSED);
    EXPECT_EQ(status, 503u);
    EXPECT_EQ(DeviceListRequests(), 3);
}
