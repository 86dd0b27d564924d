// The library users run takes no test setting from its environment: whoever
// sets a user's environment must not decide whom the program trusts or how
// long it waits. The variables below are those the tests once set. Tests set
// their settings through the seams of the library's test build instead. Both
// libraries are loaded by path, as the program loads its library.
#include "skyconf/NvxApi.h"

#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/RawPeer.h"
#include "testkit/cloud/SkyconfTestLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kTrustRootVariable = "SKYCONF_TEST_CA_FILE";
constexpr const char* kRequestTimeVariable = "SKYCONF_TEST_REQUEST_MS";

// The few functions a log-in needs, looked up by name in a library loaded by path.
struct LoadedNvx {
    void* handle = nullptr;
    decltype(&NVX_SetServerInfo) SetServerInfo = nullptr;
    decltype(&NVX_ConnectServer) ConnectServer = nullptr;
    decltype(&NVX_DisconnectServer) DisconnectServer = nullptr;
    decltype(&NVX_GetLastRequestError) GetLastRequestError = nullptr;

    explicit LoadedNvx(const std::string& path) {
        // Never unloaded, as the program keeps it: its threads run to the process's end.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        SetServerInfo = reinterpret_cast<decltype(SetServerInfo)>(dlsym(handle, "NVX_SetServerInfo"));
        ConnectServer = reinterpret_cast<decltype(ConnectServer)>(dlsym(handle, "NVX_ConnectServer"));
        DisconnectServer = reinterpret_cast<decltype(DisconnectServer)>(dlsym(handle, "NVX_DisconnectServer"));
        GetLastRequestError = reinterpret_cast<decltype(GetLastRequestError)>(dlsym(handle, "NVX_GetLastRequestError"));
    }
    bool Loaded() const { return SetServerInfo && ConnectServer && DisconnectServer && GetLastRequestError; }
    // A log-in to the server on 127.0.0.1:port: its result and why it failed.
    std::pair<int, int> LogIn(std::uint16_t port) {
        SetServerInfo("localhost", port, "localhost", port);
        const int rc = ConnectServer("alice", "pw");
        const int why = GetLastRequestError(nullptr);
        DisconnectServer();
        return {rc, why};
    }
};

// An account of no device: a log-in needs no broker.
Json::Value AccountOfNoDevice() {
    Json::Value config;
    config["users"]["alice"]["password"] = "pw";
    config["users"]["alice"]["jwt"] = "jwt-1";
    config["users"]["alice"]["data"]["username"] = "alice";
    config["devices"] = Json::Value(Json::arrayValue);
    return config;
}

class ShippedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::MakeTestCa(dir.path(), "localhost", &ca));
        ASSERT_TRUE(service.SetConfig(cloudtest::Write(AccountOfNoDevice())));
        ASSERT_TRUE(service.Start(ca)) << service.Errors();
        // What a test once set, and anyone may set in a user's environment.
        ASSERT_EQ(setenv(kTrustRootVariable, ca.caCert.c_str(), 1), 0);
        ASSERT_EQ(setenv(kRequestTimeVariable, "100", 1), 0);
    }
    void TearDown() override {
        unsetenv(kTrustRootVariable);
        unsetenv(kRequestTimeVariable);
    }

    testkit::TempDir dir;
    testkit::TestCa ca;
    testkit::FakeCloudService service;
};

// A root named in the environment is not trusted: the server it signed is
// refused before it hears a request. The test build, told the same root
// through its seam, logs in: the server is one a trusting library reaches.
TEST_F(ShippedLibraryTest, TrustsNoRootNamedInTheEnvironment) {
    const struct {
        const char* library;
        std::string path;
        bool seam;
        std::pair<int, int> login;  // result, why it failed
        bool heard;                 // the server got a request
    } rows[] = {
        {"shipped", testkit::InBuild(SKYCONF_SHIPPED_LIBRARY), false, {2, NVX_REQ_UNREACHABLE}, false},
        {"test build", testkit::InBuild(SKYCONF_LIBRARY), true, {0, NVX_REQ_OK}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        service.ClearRequests();
        std::string why;
        if (row.seam) {
            ASSERT_TRUE(testkit::PrepareSkyconfTestLibrary(row.path, ca.caCert, 0, &why)) << why;
        }
        LoadedNvx nvx(row.path);
        ASSERT_TRUE(nvx.Loaded()) << dlerror();
        EXPECT_EQ(nvx.LogIn(service.Port()), row.login);
        EXPECT_EQ(!cloudtest::Requests(service).empty(), row.heard);
    }
}

// A request bound named in the environment is not taken: a server silent
// through the handshake is waited for until it hangs up by itself, long
// after the bound the environment names. The test build, told that bound
// through its seam, gives up first.
TEST_F(ShippedLibraryTest, TakesNoRequestBoundFromTheEnvironment) {
    // Far beyond the 100 ms named, far within the standard bound.
    constexpr int kSilentMs = 3000;
    const struct {
        const char* library;
        std::string path;
        bool seam;
        bool serverHungUpFirst;
    } rows[] = {
        {"shipped", testkit::InBuild(SKYCONF_SHIPPED_LIBRARY), false, true},
        {"test build", testkit::InBuild(SKYCONF_LIBRARY), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        std::atomic<int> clientLeft{0}, serverLeft{0};
        testkit::RawPeer silent([&](int fd) {
            if (testkit::RawPeer::WaitClosed(fd, kSilentMs)) ++clientLeft;
            else ++serverLeft;
        });
        std::string why;
        if (row.seam) {
            ASSERT_TRUE(testkit::PrepareSkyconfTestLibrary(row.path, ca.caCert, 100, &why)) << why;
        }
        LoadedNvx nvx(row.path);
        ASSERT_TRUE(nvx.Loaded()) << dlerror();
        EXPECT_EQ(nvx.LogIn(silent.Port()).first, 2);
        // Who hung up first: the library, or the server at the end of its silence.
        ASSERT_TRUE(testkit::WaitUntil([&] { return clientLeft + serverLeft == 1; }));
        EXPECT_EQ(serverLeft.load(), row.serverHungUpFirst ? 1 : 0);
        EXPECT_EQ(clientLeft.load(), row.serverHungUpFirst ? 0 : 1);
    }
}

// The library users run offers every function of the interface and no seam;
// the test build offers the same functions and its seams.
TEST(ShippedLibraryInterface, TheSameFunctionsAndNoSeam) {
    const char* const functions[] = {
        "NVX_SetServerInfo", "NVX_ConnectServer",   "NVX_DisconnectServer", "NVX_IsServerConnected",
        "NVX_GetUserData",   "NVX_GetListedDeviceCount", "NVX_CloudAddDevice", "NVX_OpenDevice",
        "NVX_CloseDevice",   "NVX_IsDeviceOpened",  "NVX_IsDeviceOnLine",   "NVX_DeviceCtrl",
        "NVX_ExecCmd",       "NVX_GetLastRequestError", "NVX_CancelRequest", "NVX_IsMqttTakenOver",
        "NVX_ReconnectMqtt",
    };
    const char* const seams[] = {"NVX_TestTrustRoot", "NVX_TestRequestTime"};
    void* shipped = dlopen(testkit::InBuild(SKYCONF_SHIPPED_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
    void* testing = dlopen(testkit::InBuild(SKYCONF_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(shipped && testing) << dlerror();
    for (const char* name : functions) {
        EXPECT_NE(dlsym(shipped, name), nullptr) << name;
        EXPECT_NE(dlsym(testing, name), nullptr) << name;
    }
    for (const char* name : seams) {
        EXPECT_EQ(dlsym(shipped, name), nullptr) << name;
        EXPECT_NE(dlsym(testing, name), nullptr) << name;
    }
}

}  // namespace
