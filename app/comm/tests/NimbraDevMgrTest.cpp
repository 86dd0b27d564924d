// The cloud device manager over a scripted cloud library: the per-device text
// caches, the clock rule, board information, record-file paging and the batch
// devices.
#include "app/comm/NimbraDevMgr.h"

#include "app/comm/DeviceMgr.h"

#include "testkit/fakes/ScriptedNvx.h"
#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using testkit::ScriptedNvx;

class NimbraTest : public ::testing::Test {
protected:
    void SetUp() override { mgr_.SetTickSource([this] { return now_; }); }
    std::shared_ptr<ScriptedNvx> nvx_ = std::make_shared<ScriptedNvx>();
    CNimbraDevMgr mgr_{nvx_};
    std::uint64_t now_ = 1000;
};

const char* kStatusA = R"({"Recorder":{"RecordState":1,"StorageState":0},"Cloud":{"Connected":1},"NIC":{"MobileState":3,"MobileSignal":20}})";
const char* kStatusB = R"({"Recorder":{"RecordState":0,"StorageState":1},"Cloud":{"Connected":0}})";

}  // namespace

TEST_F(NimbraTest, StatusIsCachedForFiveSecondsPerDevice) {
    nvx_->status[0x100] = kStatusA;
    nvx_->status[0x200] = kStatusB;
    mgr_.SetDevice(0x100, 15);
    DevStatusBytes s;
    ASSERT_EQ(mgr_.GetDeviceStatus(&s), 1);
    now_ += 4000;
    ASSERT_EQ(mgr_.GetDeviceStatus(&s), 1);
    EXPECT_EQ(nvx_->CountOf(NVX_CMD_GET_STATUS), 1);
    EXPECT_EQ(s.Bytes[0], 1);
    BYTE mobile[4];
    ASSERT_EQ(mgr_.GetMobileNetStatus(mobile), 1);
    EXPECT_EQ(mobile[1], 20);
    // Another device never gets the first one's text.
    mgr_.SetDevice(0x200, 15);
    ASSERT_EQ(mgr_.GetDeviceStatus(&s), 1);
    EXPECT_EQ(s.Bytes[0], 0);
    EXPECT_EQ(nvx_->CountOf(NVX_CMD_GET_STATUS), 2);
    mgr_.SetDevice(0x100, 15);
    now_ += 2000;  // six seconds after the first fetch
    ASSERT_EQ(mgr_.GetDeviceStatus(&s), 1);
    EXPECT_EQ(nvx_->CountOf(NVX_CMD_GET_STATUS), 3);
    // A fetch that brings no text keeps the old one.
    nvx_->status[0x100] = "";
    now_ += 6000;
    EXPECT_EQ(mgr_.GetDevStatusString(), kStatusA);
}

// A command that changes the logger (Erase, Pause, Resume, Restart, the clock,
// a configuration, a firmware image) is followed by reads of the logger as it
// is now: the status and information read just before it, on the same clock,
// answer no read after it. A command that only reads leaves them kept.
TEST_F(NimbraTest, TextsReadBeforeACommandThatChangesTheLoggerAnswerNoReadAfterIt) {
    struct Row {
        const char* name;
        std::function<int(CNimbraDevMgr&)> command;
        bool changes;
    };
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = 6;
    const BYTE image[4] = {1, 2, 3, 4};
    const Row rows[] = {
        {"erase", [](CNimbraDevMgr& m) { return m.DeviceCtrl(0x100, NVX_CTRL_CLR_DEV, 1); }, true},
        {"pause", [](CNimbraDevMgr& m) { return m.DeviceCtrl(0x100, NVX_CTRL_STOP_REC, 1); }, true},
        {"resume", [](CNimbraDevMgr& m) { return m.DeviceCtrl(0x100, NVX_CTRL_START_REC, 1); }, true},
        {"restart", [](CNimbraDevMgr& m) { return m.DeviceCtrl(0x100, NVX_CTRL_RESET_DEV, 1); }, true},
        {"clock", [&st](CNimbraDevMgr& m) { return m.SetDeviceTime(st) == 1 ? 0 : 1; }, true},
        {"configuration", [](CNimbraDevMgr& m) {
             NVX_Buffer in{1, const_cast<char*>("x")};
             return m.ExecCmd(0x100, NVX_CMD_SET_CFG, &in, nullptr);
         }, true},
        {"firmware", [&image](CNimbraDevMgr& m) {
             const int started = m.StartFirmwareUpdate(image, 4);
             m.WaitUpgradeEnd();
             return started == 1 ? 0 : 1;
         }, true},
        {"clock read", [](CNimbraDevMgr& m) {
             SYSTEMTIME read{};
             return m.GetDeviceTime(&read) == 1 ? 0 : 1;
         }, false},
    };
    nvx_->results[NVX_CMD_SET_CFG] = 0;
    nvx_->deviceTime = 1700000000;
    mgr_.SetDevice(0x100, 15);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now_ += CNimbraDevMgr::kCacheMs + 1;  // nothing kept from the row before
        nvx_->status[0x100] = kStatusA;
        nvx_->infoText[0x100] = R"({"DevName":"before"})";
        ASSERT_EQ(mgr_.GetDevStatusString(), kStatusA);
        ASSERT_EQ(mgr_.GetDevInfoText(), R"({"DevName":"before"})");
        // The logger takes the command: from now on it reads otherwise.
        nvx_->status[0x100] = kStatusB;
        nvx_->infoText[0x100] = R"({"DevName":"after"})";
        ASSERT_EQ(row.command(mgr_), 0);
        EXPECT_EQ(mgr_.GetDevStatusString(), row.changes ? kStatusB : kStatusA);
        EXPECT_EQ(mgr_.GetDevInfoText(), row.changes ? R"({"DevName":"after"})" : R"({"DevName":"before"})");
    }
}

// A status read that the library still answers when the command goes out
// tells its own caller what it read, and no read after the command.
TEST_F(NimbraTest, AStatusReadUnderWayWhenTheLoggerIsErasedAnswersNoReadAfterIt) {
    nvx_->status[0x100] = kStatusA;
    mgr_.SetDevice(0x100, 15);
    std::atomic<bool> held{false}, release{false};
    nvx_->before = [&](NVX_DeviceHandle, int command) {
        if (command != NVX_CMD_READ_STATUS) return;
        held = true;
        testkit::WaitUntil([&] { return release.load(); });
    };
    std::string before;
    std::thread reader([&] { before = mgr_.GetDevStatusString(); });
    ASSERT_TRUE(testkit::WaitUntil([&] { return held.load(); }));
    ASSERT_EQ(mgr_.DeviceCtrl(0x100, NVX_CTRL_CLR_DEV, 1), 0);
    release = true;
    reader.join();
    nvx_->before = nullptr;
    EXPECT_EQ(before, kStatusA);
    nvx_->status[0x100] = kStatusB;
    EXPECT_EQ(mgr_.GetDevStatusString(), kStatusB);
    EXPECT_EQ(nvx_->CountOf(NVX_CMD_GET_STATUS), 2);
}

TEST_F(NimbraTest, StatusOfTheIniModel) {
    nvx_->status[0x100] = "[DevRTParam]\r\nRecordState=1\r\nStorageState=2\r\nCloudConnectState=1\r\n";
    mgr_.SetDevice(0x100, 12);
    BYTE four[4];
    ASSERT_EQ(mgr_.GetDeviceStatusIni(four), 1);
    EXPECT_EQ(std::vector<BYTE>(four, four + 4), (std::vector<BYTE>{1, 2, 0, 1}));
}

// The clock goes out as seconds since 1970: read as UTC for the loggers of
// family 0 (1970-01-02 00:00:00.500 goes as 86400.5 wherever the program runs),
// as local time for the others. What comes back is read as local time for
// every family.
TEST_F(NimbraTest, ClockGoesOutAsItsFamilyReadsIt) {
    struct Case {
        const char* zone;
        int model;
        double sent;
        SYSTEMTIME back;  // of the seconds sent
    };
    const SYSTEMTIME example = plat::MakeSystemTime(1970, 1, 2, 0, 0, 0, 500);
    const Case cases[] = {
        {"Asia/Shanghai", 3, 86400.5, plat::MakeSystemTime(1970, 1, 2, 8, 0, 0, 500)},   // TERVIX-KD2
        {"Asia/Shanghai", 7, 86400.5, plat::MakeSystemTime(1970, 1, 2, 8, 0, 0, 500)},   // TERVIX-KD3
        {"Asia/Shanghai", 15, 57600.5, plat::MakeSystemTime(1970, 1, 2, 0, 0, 0, 500)},  // a CAN FD logger
        {"Asia/Shanghai", 12, 57600.5, plat::MakeSystemTime(1970, 1, 2, 0, 0, 0, 500)},  // a network logger
        {"UTC", 3, 86400.5, example},
        {"UTC", 15, 86400.5, example},
    };
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        nvx_->syncTimes.clear();
        mgr_.SetDevice(0x100, c.model);
        ASSERT_EQ(mgr_.SetDeviceTime(example), 1) << c.zone << " " << c.model;
        ASSERT_EQ(nvx_->syncTimes.size(), 1u);
        EXPECT_DOUBLE_EQ(nvx_->syncTimes[0], c.sent) << c.zone << " " << c.model;
        nvx_->deviceTime = nvx_->syncTimes[0];
        SYSTEMTIME back;
        ASSERT_EQ(mgr_.GetDeviceTime(&back), 1);
        back.wDayOfWeek = 0;
        EXPECT_EQ(back, c.back) << c.zone << " " << c.model;
    }
    if (before) setenv("TZ", kept.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(NimbraTest, BoardInformation) {
    mgr_.SetDevice(0x100, 3);
    std::strcpy(nvx_->info.devtype, "tervix-kgx");
    std::strcpy(nvx_->info.FwVer, "V1.23");
    std::strcpy(nvx_->info.HwVer, "V2.01");
    std::memcpy(nvx_->info.Serial, "ABCDEFGHIJKLMNOPQRSTUVWX", 24);
    std::strcpy(nvx_->info.model, "TERVIX-KD2");
    std::memcpy(nvx_->info.devid, "0123456789ABCDEF0123456789ABCDEF0123", 36);
    nvx_->info.canCount = 2;
    NetBoardInfo board;
    ASSERT_EQ(mgr_.ReadBoardInfo(&board), 1);
    EXPECT_EQ(board.FwVersion, 0x0123);
    EXPECT_EQ(board.HwVersion, 0x0201);
    EXPECT_EQ(board.SerialNo, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(board.HwType, "TERVIX-KD2");
    EXPECT_EQ(board.CanCount, 2);
    std::strcpy(nvx_->info.devtype, "can-common");
    std::strcpy(nvx_->info.FwVer, "V2.1.18");
    ASSERT_EQ(mgr_.ReadBoardInfo(&board), 1);
    EXPECT_EQ(board.FwVersion, 0x8000 | 2 << 12 | 1 << 8 | 18);
    char sn[33];
    ASSERT_EQ(mgr_.GetCloudSN(sn), 1);
    EXPECT_EQ(std::string(sn), "0123456789ABCDEF0123456789ABCDEF");
}

namespace {
NVX_RecFileList Page(std::uint32_t count, std::uint64_t firstTime, std::uint64_t stopTime) {
    NVX_RecFileList list{};
    list.count = count;
    list.stopTime = stopTime;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, kNvxMaxRecFiles); ++i) {
        list.entries[i].size = static_cast<std::uint32_t>(10 + firstTime + i);
        list.entries[i].time = firstTime + i;
        std::snprintf(list.entries[i].name, sizeof(list.entries[i].name), "f%llu.bin",
                      static_cast<unsigned long long>(firstTime + i));
    }
    return list;
}
}  // namespace

TEST_F(NimbraTest, RecordFileListPages) {
    std::vector<NVX_RecFileEntry> files;
    EXPECT_EQ(mgr_.GetRecordFileList(0, 500, files), 1);  // no device
    mgr_.SetDevice(0x100, 15);
    // A full page whose stop time is its last entry's: the next page starts one before it.
    nvx_->pages = {Page(100, 1, 100), Page(3, 99, 500)};
    ASSERT_EQ(mgr_.GetRecordFileList(0, 500, files), 0);
    ASSERT_EQ(nvx_->queries.size(), 2u);
    EXPECT_EQ(nvx_->queries[1].startTime, 99u);
    EXPECT_EQ(nvx_->queries[1].stopTime, 500u);
    EXPECT_EQ(files.size(), 100u + 1u);  // entries 99 and 100 are listed once
    // A count beyond the entries present adds only those.
    nvx_->queries.clear();
    nvx_->pages = {Page(150, 1, 7)};
    ASSERT_EQ(mgr_.GetRecordFileList(0, 500, files), 0);
    EXPECT_EQ(files.size(), 100u);
    // A full page at time 0 would ask for itself without end: the listing stops.
    nvx_->queries.clear();
    NVX_RecFileList zero = Page(100, 0, 0);
    for (auto& e : zero.entries) e.time = 0;
    nvx_->pages = {zero, zero, zero};
    ASSERT_EQ(mgr_.GetRecordFileList(0, 0, files), 0);
    EXPECT_EQ(nvx_->queries.size(), 1u);
}

// The list holds the files of the range asked for: a logger that sends others
// too (one that ignores the range) adds nothing from outside it. The range goes
// to the logger as it stands, a start after the end included.
TEST_F(NimbraTest, RecordFilesOutsideTheRangeAreLeftOut) {
    mgr_.SetDevice(0x100, 15);
    std::vector<NVX_RecFileEntry> files;
    nvx_->pages = {Page(8, 1, 8)};
    ASSERT_EQ(mgr_.GetRecordFileList(3, 5, files), 0);
    std::vector<std::uint64_t> times;
    for (const NVX_RecFileEntry& e : files) times.push_back(e.time);
    EXPECT_EQ(times, (std::vector<std::uint64_t>{3, 4, 5}));
    nvx_->queries.clear();
    nvx_->pages = {Page(8, 1, 8)};
    ASSERT_EQ(mgr_.GetRecordFileList(5, 3, files), 0);
    EXPECT_TRUE(files.empty());
    ASSERT_EQ(nvx_->queries.size(), 1u);
    EXPECT_EQ(nvx_->queries[0].startTime, 5u);
    EXPECT_EQ(nvx_->queries[0].stopTime, 3u);
}

TEST_F(NimbraTest, BatchDevices) {
    EXPECT_EQ(mgr_.SetBatchDeviceConfig(4, "x", 1), CNimbraDevMgr::kNoBatchDevice);
    EXPECT_EQ(nvx_->CountOf(NVX_CMD_SET_CFG), 0);
    EXPECT_EQ(mgr_.ReleaseBatchDevice(4), 0);
    mgr_.AddBatchDevice(4, 0x500);
    mgr_.AddBatchDevice(5, 0x600);
    mgr_.SetDevice(0x600, 15);
    EXPECT_EQ(mgr_.SetBatchDeviceConfig(4, "x", 1), 0);
    EXPECT_EQ(nvx_->Commands().back().handle, 0x500u);
    EXPECT_EQ(nvx_->Commands().back().command, NVX_CMD_SET_CFG);
    EXPECT_EQ(mgr_.ReleaseBatchDevice(5), 1);  // the current device keeps its handle
    EXPECT_TRUE(nvx_->closed.empty());
    EXPECT_EQ(mgr_.ReleaseBatchDevice(4), 1);
    EXPECT_EQ(nvx_->closed, std::vector<NVX_DeviceHandle>{0x500});
    EXPECT_EQ(mgr_.ReleaseBatchDevice(4), 0);
    mgr_.SetDevice(0, 0);
}

TEST_F(NimbraTest, ClosingTheCloudDeviceDoesNotWaitForTheLibrary) {
    DeviceMgrTransports transports;
    transports.cloud = &mgr_;
    CDeviceMgr devices(transports);
    ASSERT_EQ(devices.OpenCloudDevice(2, 15), 1);
    // The library holds the close (a broker that does not answer): the call
    // is back at once, the device already forgotten.
    nvx_->accountGate.Close();
    devices.CloseCloudDevice();
    EXPECT_TRUE(nvx_->accountGate.WaitHeld());
    EXPECT_EQ(devices.GetCloudHandle(), 0);
    nvx_->accountGate.Open();
    ASSERT_TRUE(mgr_.Lane().WaitIdle(testkit::kHangBound));
    EXPECT_EQ(nvx_->closed, (std::vector<NVX_DeviceHandle>{ScriptedNvx::HandleOf(2)}));

    // A device that a call waiting on the lane opens goes as well: the
    // window meant to close whatever the cloud dialog left open.
    nvx_->accountGate.Close();
    mgr_.Lane().Post([this] { mgr_.OpenCurrentDevice(3, 15); });
    ASSERT_TRUE(nvx_->accountGate.WaitHeld());
    devices.CloseCloudDevice();
    nvx_->accountGate.Open();
    ASSERT_TRUE(mgr_.Lane().WaitIdle(testkit::kHangBound));
    EXPECT_EQ(nvx_->closed.back(), ScriptedNvx::HandleOf(3));
    EXPECT_EQ(mgr_.GetHandle(), 0u);
}
