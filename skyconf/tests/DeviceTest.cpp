#include "skyconf/Device.h"

#include "foundation/Md5.h"
#include "platform/CodePage.h"
#include "skyconf/CloudLog.h"
#include "skyconf/IotNetwork.h"
#include "skyconf/tests/CloudTestUtil.h"
#include "testkit/Wait.h"
#include "testkit/cloud/CloudSuiteEnvironment.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/FakeDevice.h"
#include "testkit/cloud/LinkRelay.h"
#include "testkit/cloud/MosquittoBroker.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using cloudtest::Requests;
using cloudtest::ValidId;
using cloudtest::Write;

using testkit::FakeDevice;

const std::string kJwt = "JWT-SECRET-d3v1";
const std::string kMqttToken = "MQTT-TOKEN-d3v1";
const std::string kConfigSecret = "WpaPw=wifi-secret-4711";

// Configuration pieces, tokens and passwords never reach the log.
testkit::CloudSuiteEnvironment& g_env = testkit::CloudSuiteEnvironment::Install(
    {.secrets = [] { return std::vector<std::string>{kJwt, kMqttToken, kConfigSecret}; }});

// Progress reports of a transfer; `stopAt` answers 0 from that report on.
struct Progress {
    std::mutex mutex;
    std::vector<float> seen;
    std::function<bool(float)> stop;
    static int Callback(void* context, float percent) {
        auto* self = static_cast<Progress*>(context);
        std::lock_guard lock(self->mutex);
        self->seen.push_back(percent);
        return self->stop && self->stop(percent) ? 0 : 1;
    }
};

Json::Value DeviceEntry(const std::string& type, const std::string& id, const std::string& model,
                        const std::string& fw = "1.0") {
    Json::Value d;
    d["devtype"] = type;
    d["devid"] = id;
    d["owner"] = "own1";
    d["model"] = model;
    d["FwVer"] = fw;
    d["status"] = 0;
    d["enable"] = 1;
    return d;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker_.AddUser("alice", kMqttToken));
        ASSERT_TRUE(broker_.AddUser("dev", "devpw"));
        ASSERT_TRUE(broker_.Start());
        config_["users"]["alice"]["password"] = "pw";
        config_["users"]["alice"]["jwt"] = kJwt;
        config_["users"]["alice"]["data"]["username"] = "alice";
        config_["users"]["alice"]["data"]["mobile"] = "1";
        config_["devices"].append(DeviceEntry("T1", ValidId(1), "TVX-4G"));
        config_["devices"].append(DeviceEntry("can-common", ValidId(2), "TERVIXFD-PC2"));
        config_["auth"]["token"] = kMqttToken;
        config_["auth"]["host"] = "127.0.0.1";
        config_["auth"]["port"] = broker_.Port();
        ASSERT_TRUE(service_.SetConfig(Write(config_)));
        ASSERT_TRUE(service_.Start(g_env.Ca()));
        comm_.SetServerInfo("localhost", service_.Port(), "localhost", service_.Port());
        InstallDeviceSessions(comm_);
        ASSERT_EQ(comm_.Login("alice", "pw"), 0);
    }
    void TearDown() override { comm_.CloseAllDevices(); }

    // Opens the device at `index` with its fake beside it on the broker.
    Device* Open(int index, FakeDevice& fake) {
        EXPECT_TRUE(fake.Connect(broker_.Port(), "dev", "devpw"));
        NVX_DeviceHandle h = comm_.OpenDevice(1, static_cast<std::uint32_t>(index));
        EXPECT_NE(h, 0u);
        auto* device = dynamic_cast<Device*>(comm_.FindDevice(h).get());
        if (!device) return nullptr;
        std::int32_t shortWait = 1500;
        device->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &shortWait, nullptr);
        return device;
    }
    void Reconfigure() { ASSERT_TRUE(service_.SetConfig(Write(config_))); }
    bool WaitFor(const std::function<bool()>& condition) {
        return testkit::WaitUntil(condition, testkit::kHangBound, std::chrono::milliseconds(10));
    }

    testkit::MosquittoBroker broker_;
    testkit::FakeCloudService service_;
    Json::Value config_;
    Communication comm_;
    FakeDevice plain_{"own1", "T1", ValidId(1)};
    FakeDevice store_{"own1", "can-common", ValidId(2)};
};

}  // namespace

TEST_F(DeviceTest, CommandsRepliesAndTexts) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    // Replies come at once: the reply is registered before the command goes out.
    plain_.On("GetDevInfo", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, R"({"Model":"X"})"); });
    plain_.On("GetStatus", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 0, "busy"); });
    plain_.On("GetTime", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "12.250 s"); });
    plain_.On("sync_time", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    plain_.On("StartRec", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    plain_.On("StopRec", [](FakeDevice& f, const FakeDevice::Command& c) {
        f.PublishPairs("result", {{"cmdid", std::to_string(c.cmdid)}, {"result", "1"}});  // no "msg"
    });

    std::uint32_t length = 0;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_DEV_INFO_TEXT, nullptr, &length), kDevOk);
    EXPECT_EQ(length, 13u);
    char text[32] = {};
    NVX_Buffer buffer{12, text};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_READ_DEV_INFO_TEXT, nullptr, &buffer), kDevBufferTooSmall);
    EXPECT_EQ(buffer.size, 12u);
    buffer.size = 13;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_READ_DEV_INFO_TEXT, nullptr, &buffer), kDevOk);
    EXPECT_EQ(std::string(text, 13), R"({"Model":"X"})");
    // Before any fetch the status text is empty; a refused fetch keeps it so.
    NVX_Buffer empty{5, text};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_READ_STATUS, nullptr, &empty), kDevOk);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length), kDevRefused);

    double seconds = 0;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_TIME, nullptr, &seconds), kDevOk);
    EXPECT_DOUBLE_EQ(seconds, 12.25);
    double now = 1700000000.5;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_SYNC_TIME, &now, nullptr), kDevOk);
    auto commands = plain_.Commands();
    EXPECT_EQ(commands.back().Value("time"), "1700000000.500000");
    EXPECT_EQ(commands.back().Value("mtype"), "2");
    EXPECT_EQ(commands.back().pairs[0].first, "cmdid");

    // Controls: unknown types first, then with and without waiting.
    EXPECT_EQ(d->DeviceCtrl(0, 1), kDevUnknownCommand);
    EXPECT_EQ(d->DeviceCtrl(5, 0), kDevUnknownCommand);
    EXPECT_EQ(d->DeviceCtrl(NVX_CTRL_START_REC, 1), kDevOk);
    EXPECT_EQ(d->DeviceCtrl(NVX_CTRL_STOP_REC, 1), kDevFailed);  // reply without "msg"
    EXPECT_EQ(d->DeviceCtrl(NVX_CTRL_RESET_DEV, 0), kDevOk);
    ASSERT_TRUE(plain_.WaitForCommands("ResetDev", 1, testkit::kHangBoundMs));
    EXPECT_EQ(plain_.Commands().back().Find("cmdid"), nullptr);
    EXPECT_EQ(d->DeviceCtrl(NVX_CTRL_CLR_DEV, 1), kDevNoReply);  // nobody answers

    std::int32_t value = -5, read = 0;
    EXPECT_EQ(d->ExecCmd(NVX_CMD_TRANSFER_TIMEOUT, &value, &read), kDevOk);
    EXPECT_EQ(read, -1);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, nullptr, &read), kDevOk);
    EXPECT_EQ(read, 1500);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_UPGRADE_STAGE + 1, nullptr, nullptr), kDevUnknownCommand);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_CFG, nullptr, nullptr), kDevNullArgument);
    std::int32_t online = 0;
    EXPECT_EQ(d->ExecCmd(NVX_CMD_IS_ONLINE, nullptr, &online), kDevOk);
    EXPECT_EQ(online, 1);
}

TEST_F(DeviceTest, OnlineAndOfflineMessages) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(plain_.PublishBytes("online", ""));  // ignored: no payload
    ASSERT_TRUE(plain_.PublishBytes("offline", ""));
    ASSERT_TRUE(WaitFor([&] { return !d->IsOnline(); }));
    NVX_DeviceInfo info{};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_DEVICE_INFO, nullptr, &info), kDevOk);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(NVX_FIELD(info, devid), ValidId(1));
    std::uint32_t length = 0;
    double now = 0;
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_CFG, nullptr, &length), kDevOffline);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_SYNC_TIME, &now, nullptr), kDevOffline);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_UPGRADE_FROM_FILE, const_cast<char*>("/nonexistent"), nullptr), kDevOffline);
    EXPECT_EQ(d->DeviceCtrl(NVX_CTRL_START_REC, 1), kDevOffline);
    EXPECT_EQ(d->DeviceCtrl(5, 1), kDevUnknownCommand);
    ASSERT_TRUE(plain_.PublishPairs("online", {{"FwVer", "2.0"}}));
    ASSERT_TRUE(WaitFor([&] { return d->IsOnline(); }));
    EXPECT_TRUE(plain_.Commands().empty());
}

TEST_F(DeviceTest, ConfigurationFetchAndSend) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    // Three pieces: a text, an object (taken as its styled JSON text) and a text.
    plain_.On("GetCfg", [](FakeDevice& f, const FakeDevice::Command& c) {
        Json::Value reply;
        const std::string offset = c.Value("Offset");
        if (offset == "0") {
            reply["Cfg"] = "[GEN]\r\n" + kConfigSecret + "\r\n";
            reply["CfgLen"] = 7 + static_cast<int>(kConfigSecret.size()) + 2;
        } else if (offset == std::to_string(9 + kConfigSecret.size())) {
            reply["Cfg"]["A"] = 1;
            reply["CfgLen"] = 10;
        } else {
            reply["Cfg"] = "end";
            reply["CfgLen"] = 3;
        }
        reply["Size"] = static_cast<int>(9 + kConfigSecret.size() + 13);
        f.Reply(c.cmdid, 1, Write(reply));
    });
    std::uint32_t length = 0;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_CFG, nullptr, &length), kDevOk);
    std::string got(length, '\0');
    NVX_Buffer buffer{length, got.data()};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_READ_CFG, nullptr, &buffer), kDevOk);
    Json::Value object;
    object["A"] = 1;
    EXPECT_EQ(got, "[GEN]\r\n" + kConfigSecret + "\r\n" + Json::StyledWriter().write(object) + "end");

    // A device that answers with pieces of length 0 is asked a few times, not for ever.
    plain_.On("GetCfg", [](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"Size":10,"Cfg":"","CfgLen":0})");
    });
    const auto before = plain_.Commands().size();
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_CFG, nullptr, &length), kDevRefused);
    EXPECT_EQ(plain_.Commands().size() - before, 3u);
    EXPECT_EQ(length, got.size());  // the stored text is kept

    // Sending: 65537 bytes go as pieces of 65536 and 1, then the result is asked.
    std::string result = "configuring!";
    std::atomic<int> resultValue{0};
    plain_.On("ReqCfg", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    plain_.On("GetCfgResult", [&](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, resultValue, result); });
    std::string config(65537, 'c');
    config.replace(100, kConfigSecret.size(), kConfigSecret);
    NVX_Buffer in{static_cast<std::uint32_t>(config.size()), config.data()};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_SET_CFG, &in, nullptr), kDevOk);
    std::vector<FakeDevice::Command> pieces;
    for (const auto& c : plain_.Commands())
        if (c.name == "ReqCfg") pieces.push_back(c);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].Value("Offset"), "0");
    EXPECT_EQ(pieces[0].Value("CfgLen"), "65536");
    EXPECT_EQ(pieces[0].Value("Size"), "65537");
    EXPECT_EQ(pieces[1].Value("Offset"), "65536");
    EXPECT_EQ(pieces[1].Value("CfgLen"), "1");
    EXPECT_EQ(pieces[0].Value("Cfg") + pieces[1].Value("Cfg"), config);
    EXPECT_EQ(plain_.Commands().back().name, "GetCfgResult");

    result = "error";
    EXPECT_EQ(d->ExecCmd(NVX_CMD_SET_CFG, &in, nullptr), kDevConfigNotAccepted);
    resultValue = 1;
    EXPECT_EQ(d->ExecCmd(NVX_CMD_SET_CFG, &in, nullptr), kDevOk);

    // Files: CR LF is read as LF; empty and oversized files are refused.
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("a.ini"), "[A]\r\nx=1\r\n"));
    ASSERT_TRUE(testkit::WriteFile(dir.file("empty.ini"), ""));
    ASSERT_TRUE(testkit::WriteFile(dir.file("big.ini"), std::string(Device::kMaxConfigFile + 1, 'b')));
    ASSERT_EQ(d->ExecCmd(NVX_CMD_SET_CFG_FROM_FILE, const_cast<char*>(dir.file("a.ini").c_str()), nullptr), kDevOk);
    const auto sent = plain_.Commands();
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
        if (it->name != "ReqCfg") continue;
        EXPECT_EQ(it->Value("Cfg"), "[A]\nx=1\n");
        break;
    }
    EXPECT_EQ(d->ExecCmd(NVX_CMD_SET_CFG_FROM_FILE, const_cast<char*>(dir.file("empty.ini").c_str()), nullptr),
              kDevFileSize);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_SET_CFG_FROM_FILE, const_cast<char*>(dir.file("big.ini").c_str()), nullptr),
              kDevFileSize);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_SET_CFG_FROM_FILE, const_cast<char*>(dir.file("none.ini").c_str()), nullptr),
              kDevFileOpen);
}

TEST_F(DeviceTest, LogFetchAndCancel) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    // A log of two pieces, written to a file.
    plain_.On("GetLog", [](FakeDevice& f, const FakeDevice::Command& c) {
        const bool first = c.Value("Offset") == "0";
        f.Reply(c.cmdid, 1, first ? R"({"Size":6,"Log":"abc","LogLen":3})" : R"({"Size":6,"Log":"def","LogLen":3})");
    });
    testkit::TempDir dir;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_LOG_TO_FILE, const_cast<char*>(dir.file("log.txt").c_str()), nullptr), kDevOk);
    EXPECT_EQ(testkit::ReadFile(dir.file("log.txt")), "abcdef");

    // A log of size 0 ends after one piece.
    plain_.On("GetLog", [](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"Size":0,"Log":"","LogLen":0})");
    });
    std::uint32_t length = 99;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_LOG, nullptr, &length), kDevOk);
    EXPECT_EQ(length, 0u);

    // A long log, cancelled from another thread while it runs. The fake device
    // may still answer a piece asked for before the cancel after this test has
    // ended: what its handler touches is owned by the handler.
    struct FirstPiece {
        std::promise<void> reached;
        std::atomic<bool> signalled{false};
    };
    auto first = std::make_shared<FirstPiece>();
    plain_.On("GetLog", [first](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"Size":1000000,"Log":"x","LogLen":1})");
        if (!first->signalled.exchange(true)) first->reached.set_value();
    });
    auto fetch = std::async(std::launch::async, [&] { return d->ExecCmd(NVX_CMD_GET_LOG, nullptr, &length); });
    ASSERT_EQ(first->reached.get_future().wait_for(testkit::kHangBound), std::future_status::ready);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_CANCEL_LOG, nullptr, nullptr), kDevOk);
    ASSERT_EQ(fetch.wait_for(testkit::kHangBound), std::future_status::ready);
    EXPECT_EQ(fetch.get(), kDevCancelled);
    EXPECT_EQ(length, 0u);  // the stored log stays as the last good fetch left it
}

TEST_F(DeviceTest, ListingOf150RecordFiles) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    plain_.On("GetRecFileInfo", [](FakeDevice& f, const FakeDevice::Command& c) {
        Json::Value reply;
        reply["StopTime"] = Json::Int64(1700000123);
        for (int i = 0; i < 150; ++i) {
            Json::Value file;
            file["Name"] = i == 0 ? std::string(300, 'n') : "rec" + std::to_string(i) + ".dat";
            file["Size"] = 1000 + i;
            file["Time"] = Json::Int64(1600000000) + i;
            reply["FileInfo"].append(file);
        }
        f.Reply(c.cmdid, 1, Write(reply));
    });
    NVX_RecFileQuery query{1600000000ull, 1700000000ull};
    auto list = std::make_unique<NVX_RecFileList>();
    std::memset(list.get(), 0xEE, sizeof(*list));
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE_INFO, &query, list.get()), kDevOk);
    EXPECT_EQ(list->count, 150u);
    EXPECT_EQ(list->stopTime, 1700000123ull);
    EXPECT_EQ(std::string(list->entries[0].name, sizeof(list->entries[0].name)), std::string(260, 'n'));
    EXPECT_STREQ(list->entries[99].name, "rec99.dat");
    EXPECT_EQ(list->entries[99].size, 1099u);
    EXPECT_EQ(list->entries[99].time, 1600000099ull);
    const auto command = plain_.Commands().back();
    EXPECT_EQ(command.Value("StartTime"), "1600000000");
    EXPECT_EQ(command.Value("StopTime"), "1700000000");

    plain_.On("GetRecFileInfo", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, R"({"StopTime":1})"); });
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE_INFO, &query, list.get()), kDevRefused);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE_INFO, nullptr, list.get()), kDevNullArgument);
}

namespace {

// A record file as the fake device sends it: pieces of `piece` bytes.
struct RecordFile {
    std::string bytes;
    std::vector<std::string> pieces;
    std::string md5;
    RecordFile(std::size_t size, std::size_t piece) {
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
        for (std::size_t at = 0; at < size; at += piece) pieces.push_back(bytes.substr(at, piece));
        md5 = Md5BufferHex(bytes.data(), static_cast<int>(bytes.size()));
    }
};

// A raw package the fake device received, read back as the device reads it
// (the four bytes of its length prefix are not in what the fake hands on).
bool ReadRawPackage(const std::string& raw, RawPackageHeader* h) {
    std::vector<std::uint8_t> received(4, 0);
    received.insert(received.end(), raw.begin(), raw.end());
    const std::uint8_t* data = nullptr;
    return ParseRawPackage(received.data(), received.size(), h, &data) == RawParse::kOk;
}

}  // namespace

TEST_F(DeviceTest, RawRecordFiles) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    const RecordFile file(2500, 1000);
    const std::uint32_t tag = 0xA1B2C3D4;
    testkit::TempDir dir;
    struct Case {
        const char* name;
        std::string md5;
        std::function<void(FakeDevice&, std::uint8_t&)> send;  // sends the packages
        int result;
        bool packagesFirst;  // packages go out before the reply
        std::string askedMd5;  // answer to "GetFileMd5" ("" none)
    };
    auto all = [&](FakeDevice& f, std::uint8_t& serial) {
        for (std::size_t n = 0; n < file.pieces.size(); ++n)
            f.SendRaw(FakeDevice::FilePackage(serial++, 3, static_cast<std::uint32_t>(n + 1), tag, file.pieces[n]));
    };
    std::string upper = file.md5;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Case cases[] = {
        {"MD5 in upper case", upper, all, kDevOk, false, ""},
        {"packages before the reply", file.md5, all, kDevOk, true, ""},
        {"a repeated package and a repeated serial",
         file.md5,
         [&](FakeDevice& f, std::uint8_t& serial) {
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 1, tag, file.pieces[0]));
             f.SendRaw(FakeDevice::FilePackage(serial - 1, 3, 2, tag, "dropped: same serial"));
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 2, tag, "replaced later"));
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 2, tag, file.pieces[1]));
             f.SendRaw(FakeDevice::RawPackage(serial++, kRawRecordFile, 0, 3, 3, "corrupt", true));
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 3, tag, file.pieces[2]));
         },
         kDevOk, false, ""},
        {"number out of range",
         file.md5,
         [&](FakeDevice& f, std::uint8_t& serial) {
             f.SendRaw(FakeDevice::FilePackage(serial++, 2, 3, tag, file.pieces[0]));
         },
         kDevCancelled, false, ""},
        {"one byte short",
         file.md5,
         [&](FakeDevice& f, std::uint8_t& serial) {
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 1, tag, file.pieces[0]));
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 2, tag, file.pieces[1]));
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 3, tag, file.pieces[2].substr(1)));
         },
         kDevCancelled, false, ""},
        {"MD5 mismatch", std::string(32, '0'), all, kDevMd5Mismatch, false, ""},
        {"no MD5, asked once, accepted unchecked", "", all, kDevOk, false, "short"},
        {"no MD5, asked once and checked", "", all, kDevOk, false, file.md5},
        {"device aborts",
         file.md5,
         [&](FakeDevice& f, std::uint8_t& serial) {
             f.SendRaw(FakeDevice::FilePackage(serial++, 3, 1, tag, file.pieces[0]));
             f.SendRaw(FakeDevice::RawPackage(serial++, kRawTransferAborted, 0, 1, 1, ""));
         },
         kDevCancelled, false, ""},
    };
    std::uint8_t serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain_.On("GetRecFile", [&](FakeDevice& f, const FakeDevice::Command& cmd) {
            EXPECT_EQ(cmd.Value("Tag"), std::to_string(tag));
            EXPECT_EQ(cmd.Value("Name"), "rec 1.dat");
            Json::Value reply;
            reply["RecSize"] = static_cast<int>(file.bytes.size());
            reply["PktNum"] = 3;
            if (!c.md5.empty()) reply["MD5"] = c.md5;
            if (c.packagesFirst) c.send(f, serial);
            f.Reply(cmd.cmdid, 1, Write(reply));
            if (!c.packagesFirst) c.send(f, serial);
        });
        plain_.On("GetFileMd5", [&](FakeDevice& f, const FakeDevice::Command& cmd) {
            f.Reply(cmd.cmdid, 1, R"({"MD5":")" + c.askedMd5 + R"("})");
        });
        const auto md5Asked = [&] {
            int n = 0;
            for (const auto& cmd : plain_.Commands()) n += cmd.name == "GetFileMd5";
            return n;
        };
        const int askedBefore = md5Asked();
        const std::string out = dir.file(std::string("out-") + std::to_string(serial));
        Progress progress;
        NVX_RecFileRequest request{const_cast<char*>("rec 1.dat"), 0, tag, const_cast<char*>(out.c_str()),
                                   Progress::Callback, &progress};
        EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr), c.result);
        EXPECT_EQ(d->TransferState(), DevFileTransfer::kIdle);
        EXPECT_EQ(md5Asked() - askedBefore, c.md5.empty() ? 1 : 0);
        if (c.result == kDevOk) {
            EXPECT_TRUE(testkit::ReadFile(out) == file.bytes);
            ASSERT_FALSE(progress.seen.empty());
            EXPECT_EQ(progress.seen.front(), 0.0f);
            EXPECT_EQ(progress.seen.back(), 100.0f);
        } else {
            EXPECT_TRUE(testkit::ReadFile(out).empty());
        }
    }
}

TEST_F(DeviceTest, RawTransferBusyCancelAndStrayPackages) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    // The device answers but never sends: a second request is refused as busy,
    // and the cancel command ends the first.
    std::promise<void> asked;
    plain_.On("GetRecFile", [&](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":10,"PktNum":1,"MD5":""})");
        asked.set_value();
    });
    NVX_RecFileRequest request{const_cast<char*>("a.dat"), 0, 5, nullptr, nullptr, nullptr};
    auto first = std::async(std::launch::async, [&] { return d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr); });
    ASSERT_EQ(asked.get_future().wait_for(testkit::kHangBound), std::future_status::ready);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr), kDevBusy);
    // A package of another tag makes the library tell the device to stop.
    plain_.SendRaw(FakeDevice::FilePackage(200, 1, 1, 6, "other"));
    ASSERT_TRUE(plain_.WaitForRaw(1, testkit::kHangBoundMs));
    EXPECT_EQ(d->ExecCmd(NVX_CMD_CANCEL_FILE_TRANSFER, nullptr, nullptr), kDevOk);
    ASSERT_EQ(first.wait_for(testkit::kHangBound), std::future_status::ready);
    EXPECT_EQ(first.get(), kDevCancelled);
    ASSERT_TRUE(plain_.WaitForRaw(2, testkit::kHangBoundMs));
    for (const std::string& raw : plain_.RawPackages()) {
        // The cancel package: type 49, control byte 2, total 1, number 1, no data.
        RawPackageHeader h;
        ASSERT_TRUE(ReadRawPackage(raw, &h));
        EXPECT_EQ(h.type, kRawRecordFile);
        EXPECT_EQ(h.control, kRawControlCancel);
        EXPECT_EQ(h.total, 1u);
        EXPECT_EQ(h.number, 1u);
        EXPECT_EQ(h.length, 0u);
    }
    // A package while nothing is received is answered with a cancel too.
    plain_.SendRaw(FakeDevice::FilePackage(201, 1, 1, 5, "late"));
    EXPECT_TRUE(plain_.WaitForRaw(3, testkit::kHangBoundMs));

    // The callback's cancel ends a transfer that makes no progress.
    plain_.On("GetRecFile", [&](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":10,"PktNum":1,"MD5":""})");
    });
    Progress progress;
    // The reports before and after the request, then one while it waits for packages.
    progress.stop = [&progress](float) { return progress.seen.size() >= 3; };
    NVX_RecFileRequest stopped{const_cast<char*>("a.dat"), 0, 5, nullptr, Progress::Callback, &progress};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &stopped, nullptr), kDevCancelled);
    // Without a transfer time-out a silent device still ends the wait.
    Device::Tuning quick;
    quick.rawIdleMs = 300;
    d->SetTuning(quick);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr), kDevNoReply);
    std::int32_t transfer = 400;
    d->SetTuning(Device::Tuning{});
    d->ExecCmd(NVX_CMD_TRANSFER_TIMEOUT, &transfer, nullptr);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr), kDevNoReply);
}

// A logger that goes on sending a file after its download was cancelled. Each
// stray piece is answered with a cancel, and the session goes on taking
// commands while the pieces still come.
TEST_F(DeviceTest, PiecesThatKeepComingAfterACancelLeaveTheSessionWorking) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    const std::uint32_t tag = 77, total = 2000000;
    constexpr int kLimit = 100000;  // pieces; StopStreaming ends the stream long before
    plain_.On("GetRecFile", [&](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":2000000000,"PktNum":2000000,"MD5":""})");
        f.StreamPieces(tag, total, total - 1, std::string(1000, 'r'), 0, kLimit);
    });
    plain_.On("GetStatus", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "idle"); });
    Progress progress;
    progress.stop = [&](float) { return plain_.Streamed() >= 20; };
    NVX_RecFileRequest request{const_cast<char*>("big.dat"), 0, tag, nullptr, Progress::Callback, &progress};
    auto download = std::async(std::launch::async, [&] { return d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr); });
    EXPECT_EQ(cloudtest::MustEnd(download, "the cancelled download"), kDevCancelled);
    // The logger hears that the transfer is over, while it keeps sending.
    ASSERT_TRUE(plain_.WaitForRaw(1, testkit::kHangBoundMs));
    const int before = plain_.Streamed();
    ASSERT_TRUE(WaitFor([&] { return plain_.Streamed() > before + 20; }));
    // The reply queues behind the pieces already on their way: it may take a while, but it comes.
    std::int32_t patient = 10000;
    d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &patient, nullptr);
    std::uint32_t length = 0;
    auto status = std::async(std::launch::async, [&] { return d->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length); });
    EXPECT_EQ(cloudtest::MustEnd(status, "a command while stray pieces come"), kDevOk);
    EXPECT_TRUE(plain_.Streaming());
    plain_.StopStreaming();
    EXPECT_EQ(d->TransferState(), DevFileTransfer::kIdle);
}

// The broker goes away while a command waits for the device's reply, or while
// a record file comes: neither waits any further (no time-out would end them
// here), each ends with the broken connection; a command sent while it is down
// ends so at once. Once the broker is back the device answers again.
TEST_F(DeviceTest, ABrokerThatGoesAwayEndsTheWaitsForTheDeviceAtOnce) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    std::int32_t unlimited = -1;
    d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &unlimited, nullptr);
    d->ExecCmd(NVX_CMD_TRANSFER_TIMEOUT, &unlimited, nullptr);
    plain_.On("GetStatus", [](FakeDevice&, const FakeDevice::Command&) {});  // never answers
    plain_.On("GetRecFile", [](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":2000000000,"PktNum":2000000,"MD5":""})");
        f.StreamPieces(5, 2000000, 1999999, std::string(1000, 'r'), 5, 100000);
    });
    struct Case {
        const char* name;
        std::function<int()> command;
        std::function<bool()> underWay;
    };
    std::uint32_t length = 0;
    Progress progress;
    NVX_RecFileRequest request{const_cast<char*>("big.dat"), 0, 5, nullptr, Progress::Callback, &progress};
    const Case cases[] = {
        {"a reply", [&] { return d->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length); },
         [&] { return plain_.WaitForCommands("GetStatus", 1, 100); }},
        {"a record file", [&] { return d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr); },
         [&] { return plain_.Streamed() > 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto waiting = std::async(std::launch::async, c.command);
        ASSERT_TRUE(WaitFor(c.underWay));
        broker_.Stop();
        EXPECT_EQ(cloudtest::MustEnd(waiting, "a wait while the broker is gone"), kDevConnectionLost);
        plain_.StopStreaming();
        EXPECT_EQ(d->TransferState(), DevFileTransfer::kIdle);
        EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length), kDevConnectionLost);

        ASSERT_TRUE(broker_.Start());
        plain_.Disconnect();
        ASSERT_TRUE(plain_.Connect(broker_.Port(), "dev", "devpw"));
        ASSERT_TRUE(testkit::WaitUntil([&] { return comm_.IsMqttConnected(); }, testkit::kHangBound));
        plain_.On("GetTime", [](FakeDevice& f, const FakeDevice::Command& cmd) { f.Reply(cmd.cmdid, 1, "5"); });
        std::int32_t shortWait = 1500;
        d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &shortWait, nullptr);
        double now = 0;
        EXPECT_TRUE(testkit::WaitUntil([&] { return d->ExecCmd(NVX_CMD_GET_TIME, nullptr, &now) == kDevOk; },
                                       testkit::kHangBound));
        d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &unlimited, nullptr);
    }
}

// The network goes down while a device is being opened (its subscriptions
// under way) or while a command waits for the broker to take it: the open or
// the command fails at once, the library keeps trying while the network is
// down, and once it is back the link is made again by itself; the device
// opens and answers.
TEST_F(DeviceTest, ALinkLostWhileADeviceOpensOrACommandGoesOutComesBackWithTheNetwork) {
    testkit::LinkRelay relay(broker_.Port());
    config_["auth"]["port"] = relay.Port();
    Reconfigure();
    ASSERT_TRUE(plain_.Connect(broker_.Port(), "dev", "devpw"));
    plain_.On("GetStatus", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "fine"); });
    const NVX_DeviceHandle handle = Communication::MakeHandle(1, 0);
    std::uint32_t length = 0;
    auto status = [&] {
        const auto device = std::dynamic_pointer_cast<Device>(comm_.FindDevice(handle));
        return device ? device->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length) : -1;
    };
    struct Case {
        const char* name;
        int packet;  // what the client sends when the network goes
        std::function<void()> lost;
    };
    const Case cases[] = {
        {"a device opens", 8, [&] { EXPECT_EQ(comm_.OpenDevice(1, 0), 0u); }},
        {"a command goes out", 3, [&] { EXPECT_EQ(status(), kDevConnectionLost); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int cuts = relay.CutsAtPacket(), refused = relay.Refused();
        relay.CutAtClientPacket(c.packet);
        c.lost();
        EXPECT_EQ(relay.CutsAtPacket(), cuts + 1);
        // Tried again while the network is down, and made again once it is back.
        ASSERT_TRUE(WaitFor([&] { return relay.Refused() > refused; }));
        const std::uint32_t sessions = comm_.SessionsUp();
        relay.SetDown(false);
        ASSERT_TRUE(WaitFor([&] { return comm_.SessionsUp() > sessions; }));
        if (!comm_.FindDevice(handle)) {
            EXPECT_EQ(comm_.OpenDevice(1, 0), handle);
        }
        EXPECT_EQ(status(), kDevOk);
        EXPECT_EQ(length, 4u);
    }
}

// A logger that floods the library with pieces of no transfer costs the log a
// few lines a second, not one or more for every piece.
TEST_F(DeviceTest, AFloodOfStrayPiecesIsCountedNotLogged) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    // (What this process writes: other entries of the suite log to the same file at the same time.)
    const auto bytes = [] { return static_cast<std::size_t>(CloudLog::GetInstance().BytesWritten()); };
    const std::size_t before = bytes();
    const auto start = std::chrono::steady_clock::now();
    constexpr int kPieces = 20000;
    plain_.StreamPieces(6, 1000000, 999999, std::string(100, 's'), 0, kPieces);
    ASSERT_TRUE(testkit::WaitUntil([&] { return !plain_.Streaming(); }, testkit::kHangBound));
    // The logger's messages come in order: once its reply is in, so is every piece.
    plain_.On("GetStatus", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "idle"); });
    std::int32_t patient = 120000;
    d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &patient, nullptr);
    std::uint32_t length = 0;
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length), kDevOk);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::size_t grown = bytes() - before;
    // Each kind of line the flood makes: its first 50, then one a second; at most
    // 20 kinds of at most 300 bytes. A line a piece would be well over a megabyte.
    const std::size_t bound = 20 * (CloudLog::kRunLines + static_cast<std::size_t>(seconds.count()) + 2) * 300;
    EXPECT_LT(grown, bound) << seconds.count() << " s";
    EXPECT_LT(bound, static_cast<std::size_t>(kPieces) * 60) << "the flood ran too slowly to tell";
}

// A logger that sends the same piece over and over makes no progress: without
// a transfer time-out the silence guard ends the download while the logger is
// still at it, and the bar never moves past what has come.
TEST_F(DeviceTest, APieceSentAgainIsNoProgress) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    Device::Tuning quick;
    quick.rawIdleMs = 300;
    d->SetTuning(quick);
    const std::uint32_t tag = 9;
    plain_.On("GetRecFile", [&](FakeDevice& f, const FakeDevice::Command& c) {
        f.Reply(c.cmdid, 1, R"({"RecSize":2000000000,"PktNum":2000000,"MD5":""})");
        f.StreamPieces(tag, 2000000, 1, std::string(1000, 'p'), 5, 4000);
    });
    Progress progress;
    NVX_RecFileRequest request{const_cast<char*>("rep.dat"), 0, tag, nullptr, Progress::Callback, &progress};
    auto download = std::async(std::launch::async, [&] { return d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr); });
    EXPECT_EQ(cloudtest::MustEnd(download, "the download of a piece sent again"), kDevNoReply);
    EXPECT_TRUE(plain_.Streaming()) << "the download waited until the logger stopped";
    plain_.StopStreaming();
    // 1000 bytes of 2,000,000,000: the share received, not a fixed step.
    std::lock_guard lock(progress.mutex);
    ASSERT_FALSE(progress.seen.empty());
    EXPECT_LT(*std::max_element(progress.seen.begin(), progress.seen.end()), 0.001f);
}

TEST_F(DeviceTest, FirmwareUpgrade) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    std::atomic<int> result{1};
    std::atomic<std::uint32_t> silentOn{0};
    std::atomic<std::uint8_t> answerSerial{100};
    plain_.On("UpgradeReq", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    plain_.On("UpgradeResult", [&](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, result, "done"); });
    plain_.OnRaw([&](FakeDevice& f, const std::string& raw) {
        RawPackageHeader h;
        if (!ReadRawPackage(raw, &h)) return;
        if (h.type != kRawFirmware || h.number == silentOn) return;
        f.SendRaw(FakeDevice::RawPackage(answerSerial++, kRawFirmware, 0, h.total, h.number, "ok"));
    });
    std::vector<std::uint8_t> image(3 * 65536 + 5);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);

    Progress progress;
    NVX_UpgradeRequest request{image.data(), static_cast<std::uint32_t>(image.size()), Progress::Callback, &progress};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_UPGRADE, &request, nullptr), kDevOk);
    EXPECT_EQ(progress.seen, (std::vector<float>{5, 10, 31.25f, 52.5f, 73.75f, 95, 100}));
    const auto announce = [&] {
        for (const auto& c : plain_.Commands())
            if (c.name == "UpgradeReq") return c;
        return FakeDevice::Command{};
    }();
    EXPECT_EQ(announce.Value("MD5"), Md5BufferHex(reinterpret_cast<const char*>(image.data()),
                                                  static_cast<int>(image.size())));
    EXPECT_EQ(announce.Value("Size"), std::to_string(image.size()));
    EXPECT_EQ(announce.Value("PktSize"), "65536");
    EXPECT_EQ(announce.Value("PktNum"), "4");
    EXPECT_EQ(plain_.RawPackages().size(), 4u);

    // From a file: the first report is 1.
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("fw.bin"), std::string(image.begin(), image.end())));
    Progress fromFile;
    std::string firmwarePath = dir.file("fw.bin");
    NVX_UpgradeFileRequest fileRequest{firmwarePath.data(), Progress::Callback, &fromFile};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_UPGRADE_FROM_FILE_CB, &fileRequest, nullptr), kDevOk);
    EXPECT_EQ(fromFile.seen, (std::vector<float>{1, 5, 10, 31.25f, 52.5f, 73.75f, 95, 100}));
    ASSERT_TRUE(testkit::WriteFile(dir.file("empty.bin"), ""));
    EXPECT_EQ(d->ExecCmd(NVX_CMD_UPGRADE_FROM_FILE, const_cast<char*>(dir.file("empty.bin").c_str()), nullptr),
              kDevFileSize);

    // The device refuses the result: 12, and the last report is 99.
    result = 0;
    Progress refused;
    NVX_UpgradeRequest small{image.data(), 10, Progress::Callback, &refused};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_UPGRADE, &small, nullptr), kDevRefused);
    EXPECT_EQ(refused.seen.back(), 99.0f);

    // An empty image ends after the 5 per cent report.
    Progress none;
    NVX_UpgradeRequest empty{image.data(), 0, Progress::Callback, &none};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_UPGRADE, &empty, nullptr), kDevFailed);
    EXPECT_EQ(none.seen, std::vector<float>{5});

    // Package 2 is never answered: three tries, each bounded by the response time-out.
    std::int32_t wait = 300;
    d->ExecCmd(NVX_CMD_RESPONSE_TIMEOUT, &wait, nullptr);
    silentOn = 2;
    const auto rawBefore = plain_.RawPackages().size();
    EXPECT_EQ(d->ExecCmd(NVX_CMD_UPGRADE, &request, nullptr), kDevNoReply);
    EXPECT_EQ(plain_.RawPackages().size() - rawBefore, 4u);  // package 1 once, package 2 three times
}

// The library says where an upgrade stands, as it stands: "sending" while a
// cancel still stops it before the device holds the image whole, "last piece
// out" from the report that lets the last piece go, "checking" once every
// piece was acknowledged and the device is asked for its result; it stays
// there after the upgrade returned. A cancel at the last piece's report stops
// it with the stage said before it.
TEST_F(DeviceTest, AnUpgradeSaysWhereItStands) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    const auto stage = [d] {
        std::int32_t s = -1;
        EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_UPGRADE_STAGE, nullptr, &s), kDevOk);
        return s;
    };
    EXPECT_EQ(stage(), NVX_UPGRADE_NONE);
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_UPGRADE_STAGE, nullptr, nullptr), kDevNullArgument);
    std::atomic<int> atResult{-1};
    plain_.On("UpgradeReq", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "ok"); });
    plain_.On("UpgradeResult", [&](FakeDevice& f, const FakeDevice::Command& c) {
        atResult = stage();
        f.Reply(c.cmdid, 1, "done");
    });
    std::atomic<std::uint8_t> answerSerial{100};
    plain_.OnRaw([&](FakeDevice& f, const std::string& raw) {
        RawPackageHeader h;
        if (!ReadRawPackage(raw, &h)) return;
        f.SendRaw(FakeDevice::RawPackage(answerSerial++, kRawFirmware, 0, h.total, h.number, "ok"));
    });
    std::vector<std::uint8_t> image(3 * 65536 + 5, 0x5A);
    std::vector<std::pair<float, int>> seen;
    Progress progress;
    progress.stop = [&](float percent) {
        seen.emplace_back(percent, stage());
        return false;
    };
    NVX_UpgradeRequest request{image.data(), static_cast<std::uint32_t>(image.size()), Progress::Callback, &progress};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_UPGRADE, &request, nullptr), kDevOk);
    EXPECT_EQ(seen, (std::vector<std::pair<float, int>>{{5.0f, NVX_UPGRADE_SENDING},
                                                        {10.0f, NVX_UPGRADE_SENDING},
                                                        {31.25f, NVX_UPGRADE_SENDING},
                                                        {52.5f, NVX_UPGRADE_SENDING},
                                                        {73.75f, NVX_UPGRADE_SENDING},
                                                        {95.0f, NVX_UPGRADE_LAST_SENT},
                                                        {100.0f, NVX_UPGRADE_CHECKING}}));
    EXPECT_EQ(atResult.load(), NVX_UPGRADE_CHECKING);
    EXPECT_EQ(stage(), NVX_UPGRADE_CHECKING);

    // Cancelled at a middle piece's report, and at the last piece's: the
    // pieces before went, the rest did not, and the result is never asked.
    for (const float at : {52.5f, 95.0f}) {
        SCOPED_TRACE(at);
        const auto queries = [this] {
            const auto commands = plain_.Commands();
            return std::count_if(commands.begin(), commands.end(), [](const auto& c) { return c.name == "UpgradeResult"; });
        };
        const std::size_t piecesBefore = plain_.RawPackages().size();
        const auto queriesBefore = queries();
        Progress cancelling;
        cancelling.stop = [at](float percent) { return percent >= at; };
        NVX_UpgradeRequest cancelled{image.data(), static_cast<std::uint32_t>(image.size()), Progress::Callback, &cancelling};
        EXPECT_EQ(d->ExecCmd(NVX_CMD_UPGRADE, &cancelled, nullptr), kDevCancelled);
        EXPECT_EQ(stage(), at < 95.0f ? NVX_UPGRADE_SENDING : NVX_UPGRADE_LAST_SENT);
        EXPECT_EQ(plain_.RawPackages().size() - piecesBefore, at < 95.0f ? 1u : 3u);
        EXPECT_EQ(queries(), queriesBefore);
    }
}

TEST_F(DeviceTest, RecordFileThroughTheFileStore) {
    Device* d = Open(1, store_);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->SupportsServerFileTransfer());
    Device::Tuning quick;
    quick.storePollMs = 20;
    d->SetTuning(quick);
    const std::string name = "rec 1&x=%.dat";
    const std::string storeName = ValidId(2) + "_rec%201%26x%3D%25.dat";
    const std::string statusPath = "/v1/filemanager/upload/commonfile?filename=" + storeName;
    store_.On("GetRecFile", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "uploading"); });

    // Not in the store yet: the device is asked to upload; then the store reports
    // progress, and the file is ready.
    config_["raw"][statusPath]["status"] = 404;
    config_["raw"][statusPath]["body"] = "{}";
    config_["files"]["/files/rec1.dat"]["body"] = "record file bytes";
    Reconfigure();
    Progress progress;
    int polls = 0;
    progress.stop = [&](float) {
        // Called on the caller's thread between status queries: the store moves on.
        ++polls;
        if (polls == 2) {
            config_["raw"][statusPath]["status"] = 200;
            config_["raw"][statusPath]["body"] =
                R"({"result":true,"data":{"msg":"uploading","offset":0,"fileSize":50,"size":100}})";
            Reconfigure();
        } else if (polls == 4) {
            config_["raw"][statusPath]["body"] = R"({"result":true,"data":{"url":"https://localhost:)" +
                                                 std::to_string(service_.Port()) + R"(/files/rec1.dat"}})";
            Reconfigure();
        }
        return false;
    };
    testkit::TempDir dir;
    const std::string out = dir.file("rec.dat");
    NVX_RecFileRequest request{const_cast<char*>(name.c_str()), 0, 0, const_cast<char*>(out.c_str()),
                               Progress::Callback, &progress};
    ASSERT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr), kDevOk);
    EXPECT_EQ(testkit::ReadFile(out), "record file bytes");
    auto upload = store_.Commands().back();
    EXPECT_EQ(upload.Value("Name"), name);
    EXPECT_EQ(upload.Value("Offset"), "0");
    EXPECT_EQ(upload.Value("Url"), "https://localhost:" + std::to_string(service_.Port()) +
                                       "/v1/filemanager/upload/commonfile/" + storeName);
    EXPECT_NE(std::find(progress.seen.begin(), progress.seen.end(), 27.5f), progress.seen.end());
    EXPECT_EQ(progress.seen.back(), 100.0f);
    for (const auto& r : Requests(service_)) {
        if (r["path"].asString().rfind("/v1/filemanager", 0) == 0) {
            EXPECT_EQ(r["path"].asString(), statusPath);
        }
    }

    // A store that keeps reporting the same progress: the callback's cancel ends it,
    // and without one the loop gives up by itself.
    config_["raw"][statusPath]["body"] = R"({"result":true,"data":{"msg":"uploading","offset":0,"fileSize":1,"size":100}})";
    Reconfigure();
    Progress cancel;
    cancel.stop = [&](float) { return cancel.seen.size() > 5; };
    NVX_RecFileRequest cancelled{const_cast<char*>(name.c_str()), 0, 0, const_cast<char*>(out.c_str()),
                                 Progress::Callback, &cancel};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &cancelled, nullptr), kDevCancelled);
    quick.maxStalledStorePolls = 5;
    d->SetTuning(quick);
    NVX_RecFileRequest plain{const_cast<char*>(name.c_str()), 0, 0, const_cast<char*>(out.c_str()), nullptr, nullptr};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &plain, nullptr), kDevFailed);

    // Control characters in a name are refused before anything is asked.
    service_.ClearRequests();
    NVX_RecFileRequest bad{const_cast<char*>("a\r\nHost: x"), 0, 0, const_cast<char*>(out.c_str()), nullptr, nullptr};
    EXPECT_EQ(d->ExecCmd(NVX_CMD_GET_REC_FILE, &bad, nullptr), kDevFailed);
    EXPECT_TRUE(Requests(service_).empty());
}

// With more than 20 devices every open makes a new connection: the devices opened
// before keep their topics.
TEST_F(DeviceTest, DevicesOpenedEarlierKeepTheirTopicsOnANewConnection) {
    for (int i = 3; i < 24; ++i) config_["devices"].append(DeviceEntry("T9", ValidId(static_cast<std::uint8_t>(i)), "M"));
    Reconfigure();
    ASSERT_NE(comm_.GetUserData(), nullptr);
    ASSERT_EQ(comm_.UserData().deviceCount, 23u);
    Device* first = Open(0, plain_);
    ASSERT_NE(first, nullptr);
    Device* second = Open(1, store_);
    ASSERT_NE(second, nullptr);
    plain_.On("GetStatus", [](FakeDevice& f, const FakeDevice::Command& c) { f.Reply(c.cmdid, 1, "fine"); });
    std::uint32_t length = 0;
    EXPECT_EQ(first->ExecCmd(NVX_CMD_GET_STATUS, nullptr, &length), kDevOk);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(comm_.Topics().size(), 10u);
}

TEST_F(DeviceTest, RepeatedSerialsAndRepeatedCanPackagesAreDropped) {
    Device* d = Open(0, plain_);
    ASSERT_NE(d, nullptr);
    // CAN data: two unused words, then 20-byte records; the first record's time
    // (little-endian, as the device writes its data) and the serial make the key.
    auto can = [](std::uint8_t serial, std::uint32_t time) {
        std::string data(8 + 2 * 20, '\0');
        for (int i = 0; i < 4; ++i) data[8 + i] = static_cast<char>((time >> (8 * i)) & 0xFF);
        return FakeDevice::RawPackage(serial, kRawCanData, 0, 1, 1, data);
    };
    const auto logCount = [](const std::string& text) { return g_env.CountInOutput(text); };
    ASSERT_TRUE(plain_.SendRaw(FakeDevice::RawPackage(0x31, kRawLogData, kRawControlCompressed, 1, 1, "z")));
    ASSERT_TRUE(plain_.SendRaw(can(0x31, 7)));  // same serial as the compressed one: dropped
    ASSERT_TRUE(plain_.SendRaw(can(0x32, 7)));
    ASSERT_TRUE(plain_.SendRaw(can(0x33, 8)));
    ASSERT_TRUE(plain_.SendRaw(can(0x32, 7)));  // key seen before: dropped
    ASSERT_TRUE(plain_.SendRaw(FakeDevice::RawPackage(0x34, 99, 0, 1, 1, "?")));
    ASSERT_TRUE(WaitFor([&] { return logCount("unhandled raw data type:99") == 1; }));
    EXPECT_EQ(logCount("raw frame data compressed, drop it!"), 1u);
    EXPECT_EQ(logCount("same as last raw pkt serial 49, drop it!"), 1u);
    EXPECT_EQ(logCount("repeat package, serial 50, time 7, abandon!"), 1u);
    EXPECT_EQ(logCount("deal with 2 of 2 can frames"), 2u);
}

// Closing a device on one thread while another thread's transfer waits between
// two file-store queries: the wait ends at once with the failure code, no query
// follows, and the device lives until the transfer has returned.
TEST_F(DeviceTest, CloseEndsAFileStoreWaitOnAnotherThread) {
    ASSERT_NE(Open(1, store_), nullptr);
    const NVX_DeviceHandle h = Communication::MakeHandle(1, 1);
    std::shared_ptr<IDeviceSession> held = comm_.FindDevice(h);
    auto* d = dynamic_cast<Device*>(held.get());
    ASSERT_NE(d, nullptr);
    Device::Tuning slow;
    slow.storePollMs = 2000;  // the close comes during this pause
    slow.maxStalledStorePolls = 3;
    d->SetTuning(slow);
    const std::string name = "r.dat";
    config_["raw"]["/v1/filemanager/upload/commonfile?filename=" + ValidId(2) + "_r.dat"]["body"] =
        R"({"result":true,"data":{"msg":"uploading","offset":0,"fileSize":1,"size":100}})";
    Reconfigure();

    Progress progress;
    std::promise<void> polling;
    progress.stop = [&](float) {
        if (progress.seen.size() == 3) polling.set_value();  // 0 %, 5 %, then the first query's report
        return false;
    };
    testkit::TempDir dir;
    const std::string out = dir.file("r.dat");
    NVX_RecFileRequest request{const_cast<char*>(name.c_str()), 0, 0, const_cast<char*>(out.c_str()),
                               Progress::Callback, &progress};
    int rc = -1;
    std::thread transfer([&rc, &request, device = std::move(held)]() mutable {
        rc = dynamic_cast<Device&>(*device).ExecCmd(NVX_CMD_GET_REC_FILE, &request, nullptr);
        device.reset();
    });
    polling.get_future().wait();
    EXPECT_EQ(comm_.CloseDevice(h), 1);
    transfer.join();
    EXPECT_EQ(rc, kDevFailed);
    EXPECT_EQ(progress.seen.size(), 3u);
    EXPECT_EQ(comm_.FindDevice(h), nullptr);
}
