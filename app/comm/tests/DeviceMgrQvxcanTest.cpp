// The CAN FD USB loggers (device type 77) through the qvxcan plug-in, here the
// scripted stand-in built beside the tests; and the manager without the plug-in.
#include "app/comm/DeviceMgr.h"
#include "app/device/DeviceUtility.h"

#include "foundation/Utility.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdlib>
#include <cstring>

namespace {

// The stand-in's scripting functions, from the same loaded copy the manager uses.
struct Stub {
    // The pointers stay null until Load succeeds, so SetUp asserts Load before it calls Reset.
    void (*Reset)(const char*, int) = nullptr;
    void (*SetAnswer)(std::uint32_t, const char*, std::uint32_t) = nullptr;
    void (*FailNext)(std::uint32_t, int) = nullptr;
    int (*Received)(std::uint32_t, char*, int) = nullptr;
    int (*Calls)(std::uint32_t) = nullptr;
    int (*Opens)() = nullptr;
    // Looks up each scripting function by name in the library file that SetUp also hands to
    // CQvxcanModule::LoadFrom. The dynamic loader keeps one copy per file, so answers and failures
    // set here are what the manager meets.
    bool Load() {
        void* h = dlopen(testkit::InBuild(QVXSTUB_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) return false;
        Reset = reinterpret_cast<decltype(Reset)>(dlsym(h, "QVXSTUB_Reset"));
        SetAnswer = reinterpret_cast<decltype(SetAnswer)>(dlsym(h, "QVXSTUB_SetAnswer"));
        FailNext = reinterpret_cast<decltype(FailNext)>(dlsym(h, "QVXSTUB_FailNext"));
        Received = reinterpret_cast<decltype(Received)>(dlsym(h, "QVXSTUB_Received"));
        Calls = reinterpret_cast<decltype(Calls)>(dlsym(h, "QVXSTUB_Calls"));
        Opens = reinterpret_cast<decltype(Opens)>(dlsym(h, "QVXSTUB_Opens"));
        // One missing symbol fails the whole load, so tests can call the six pointers without
        // checking them.
        return Reset && SetAnswer && FailNext && Received && Calls && Opens;
    }
    std::string Got(std::uint32_t ref) {
        std::string out(1024, '\0');
        const int n = Received(ref, out.data(), static_cast<int>(out.size()));
        out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return out;
    }
    // The length is passed explicitly, so answers holding zero bytes, such as the four-byte log
    // size, arrive whole.
    void Answer(std::uint32_t ref, const std::string& bytes) {
        SetAnswer(ref, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
};

// Lays a 64-bit value out with its lowest byte first, whatever the host's byte order: 0x0102
// becomes 02 01 and six zeros.
std::string Le64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

class QvxcanRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // POSIX writes the offset with the sign reversed, so CST-8 means eight hours ahead of UTC.
        setenv("TZ", "CST-8", 1);  // local time differs from UTC
        // Makes the C library take up the changed TZ; TearDown needs the same call after removing
        // it.
        tzset();
        ASSERT_TRUE(stub_.Load()) << dlerror();
        // The DevType of 52 matters: it is what model 23 expects, so tests that need a working
        // device select 23.
        stub_.Reset(R"({"DevType":52,"Firmware":"1.2.3","Hardware":"2.0","SN":"SN77","Model":"FD","CloudSN":"C77"})", 1);
        DeviceMgrTransports t;
        t.qvxcan = CQvxcanModule::LoadFrom(testkit::InBuild(QVXSTUB_LIBRARY));
        mgr_ = std::make_unique<CDeviceMgr>(std::move(t));
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    // Selects a USB device without opening it. EveryOperationOverQvxcan never calls OpenDevice, so
    // its first operation must work on a device that is merely selected.
    void Select(int model) {
        DevConnectInfo d;
        d.Model = model;
        d.ConnKind = DevConnUsb;
        mgr_->SetCurrentDevice(&d);
    }
    Stub stub_;
    std::unique_ptr<CDeviceMgr> mgr_;
};

}  // namespace

TEST_F(QvxcanRouteTest, OpensOnlyTheModelTheDeviceNames) {
    Select(22);  // expects 50
    EXPECT_EQ(mgr_->OpenDevice(0), FALSE);
    EXPECT_EQ(mgr_->IsDeviceOpen(0), 0);
    Select(23);  // expects 52
    EXPECT_EQ(mgr_->OpenDevice(0), TRUE);
    EXPECT_EQ(mgr_->IsDeviceOpen(0), 1);
    // Unreadable device information: not opened.
    stub_.FailNext(205, 1);
    Select(24);
    EXPECT_EQ(mgr_->OpenDevice(0), FALSE);
}

TEST_F(QvxcanRouteTest, EveryOperationOverQvxcan) {
    Select(23);
    // Clock: local time, whole seconds, in microseconds.
    const SYSTEMTIME st = plat::MakeSystemTime(1970, 1, 2, 8, 0, 0, 500);
    ASSERT_EQ(mgr_->SetDeviceTime(st), 1);
    EXPECT_EQ(stub_.Got(208), Le64(86400ull * 1000000));
    // The extra 999999 microseconds must be cut off, not rounded up to the next second.
    stub_.Answer(209, Le64(86400ull * 1000000 + 999999));
    SYSTEMTIME back;
    ASSERT_EQ(mgr_->GetDeviceTime(&back), 1);
    // The whole structure is compared, so the weekday is cleared to match a time built without
    // one.
    back.wDayOfWeek = 0;
    EXPECT_EQ(back, plat::MakeSystemTime(1970, 1, 2, 8, 0, 0, 0));

    const std::string json = R"({"CAN":[]})";
    ASSERT_EQ(mgr_->SetDeviceConfig(json.data(), static_cast<int>(json.size())), 1);
    EXPECT_EQ(stub_.Got(203), json);
    // A size of 0 does not mean there is no configuration: ReadDeviceConfig below fills and sizes
    // the buffer by itself.
    EXPECT_EQ(mgr_->GetDeviceConfigSize(), 0);
    stub_.Answer(204, json);
    ByteBuffer image;
    ASSERT_EQ(mgr_->ReadDeviceConfig(image), 1);
    EXPECT_EQ(std::string(image.begin(), image.end()), json);

    // Status without "GPS" keeps bytes 4 and 5; byte 2 is always 0, and no
    // word of the logger's: its document has no storage-clean state.
    stub_.Answer(206, R"({"Recorder":{"RecordState":1,"StorageState":3.7},"Cloud":{"Connected":1},"NIC":{"MobileState":2,"MobileSignal":25}})");
    DevStatusBytes status;
    // A planted value, so that a byte 2 left untouched would show up as 9.
    status.Bytes[2] = 9;
    ASSERT_EQ(mgr_->GetDeviceStatus(&status), TRUE);
    // In order: RecordState 1, StorageState 3.7 cut to 3, the constant 0, Connected 1, then two
    // bytes still at their initial 0xFF.
    EXPECT_EQ(std::vector<BYTE>(status.Bytes, status.Bytes + 6), (std::vector<BYTE>{1, 3, 0, 1, 0xFF, 0xFF}));
    EXPECT_FALSE(status.CleanStateKnown);
    // No new answer is scripted: state 2 and signal 25 come from the NIC part of the same status
    // document.
    BYTE mobile[4] = {};
    ASSERT_EQ(mgr_->GetMobileNetStatus(mobile), 1);
    EXPECT_EQ(mobile[0], 2);
    EXPECT_EQ(mobile[1], 25);

    MiniDevInfo info;
    ASSERT_EQ(mgr_->GetDevInfo(&info), TRUE);
    EXPECT_EQ(info.Word, 52u);
    EXPECT_EQ(info.FwVersion, L"1.2.3");
    EXPECT_EQ(info.Text4, L"C77");
    // Room for 32 characters and the terminator.
    char sn[33];
    ASSERT_EQ(mgr_->GetCloudSN(sn), 1);
    EXPECT_STREQ(sn, "C77");

    // Device control codes.
    struct Ctrl {
        std::function<int()> op;
        std::uint32_t code;
    };
    const std::vector<Ctrl> controls = {
        {[&] { return static_cast<int>(mgr_->SetRecording(1)); }, 1},
        {[&] { return static_cast<int>(mgr_->SetRecording(0)); }, 0},
        {[&] { return static_cast<int>(mgr_->ClearDeviceStorage()); }, 2},
        {[&] { return static_cast<int>(mgr_->RestoreFactory()); }, 3},
        {[&] { return static_cast<int>(mgr_->RestartDevice()); }, 4},
    };
    for (const Ctrl& c : controls) {
        ASSERT_EQ(c.op(), 1) << c.code;
        const std::string got = stub_.Got(207);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(static_cast<std::uint8_t>(got[0]), c.code);
    }
    // Clearing the log does not use the control reference 207: it sends a four-byte 1 under 210.
    EXPECT_EQ(mgr_->ClearDeviceLog(), 1);
    EXPECT_EQ(stub_.Got(210), std::string("\1\0\0\0", 4));
    // Log: the copy is refused when the buffer is smaller than the fetched log.
    stub_.Answer(15, std::string("\5\0\0\0", 4));
    stub_.Answer(16, "hello");
    // Reference 15 gives the length as a little-endian word, here 5, and reference 16 gives the
    // text.
    ASSERT_EQ(mgr_->GetDeviceLogSize(), 5);
    char small[4];
    EXPECT_EQ(mgr_->GetDeviceLog(small, 4), 0);
    // The four-byte buffer is refused before the log text is requested at all.
    EXPECT_EQ(stub_.Calls(16), 0);
    char log[5];
    ASSERT_EQ(mgr_->GetDeviceLog(log, 5), 1);
    EXPECT_EQ(std::string(log, 5), "hello");
    // Firmware: the path as UTF-16 in 520 bytes; state and percent words.
    ASSERT_EQ(mgr_->UpdateFirmware(nullptr, 0, L"/tmp/fw.bin"), 1);
    const std::string path = stub_.Got(5);
    ASSERT_EQ(path.size(), 520u);
    EXPECT_EQ(path.substr(0, 6), std::string("/\0t\0m\0", 6));
    // Two little-endian words: state 2, then 0x2a, which is 42 percent.
    stub_.Answer(6, std::string("\2\0\0\0\x2a\0\0\0", 8));
    int value = 0;
    ASSERT_EQ(mgr_->GetFirmwareUpdateState(&value), 1);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(mgr_->GetFirmwareUpdateProgress(&value), 1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(mgr_->SetRealTimeTransfer(TRUE), TRUE);
    int state = 0;
    // Password state and file reading are not served on this route, so both calls report failure.
    EXPECT_EQ(mgr_->GetPasswordState(&state), FALSE);
    DevFileRecord file{"a", 1};
    BYTE dest[100];
    EXPECT_EQ(mgr_->ReadDeviceFile(file, dest, 100), 0);
}

TEST_F(QvxcanRouteTest, ReferenceCallsAreRetriedOnce) {
    Select(23);
    stub_.Answer(206, R"({"Recorder":{"RecordState":1}})");
    // One failure is hidden by the second attempt, hence two calls. Two failures in a row use up
    // both attempts and reach the caller.
    stub_.FailNext(206, 1);
    DevStatusBytes status;
    EXPECT_EQ(mgr_->GetDeviceStatus(&status), TRUE);
    EXPECT_EQ(stub_.Calls(206), 2);
    stub_.FailNext(206, 2);
    EXPECT_EQ(mgr_->GetDeviceStatus(&status), FALSE);
}

TEST(QvxcanMissingTest, TypeSeventySevenIsNotAvailable) {
    CDeviceMgr mgr(DeviceMgrTransports{});
    DevConnectInfo d;
    d.Model = 23;
    d.ConnKind = DevConnUsb;
    mgr.SetCurrentDevice(&d);
    EXPECT_EQ(mgr.OpenDevice(0), FALSE);
    ByteBuffer image;
    EXPECT_EQ(mgr.ReadDeviceConfig(image), 0);
    EXPECT_EQ(mgr.SetRecording(1), FALSE);
    // Closing succeeds even though nothing could be opened.
    EXPECT_EQ(mgr.CloseDevice(0), 1);
    // Model -1 stands for no device found.
    EXPECT_EQ(mgr.DetectUsbDeviceModel().Model, -1);
    EXPECT_EQ(CQvxcanModule::LoadFrom("/nonexistent/libqvxcan.so"), nullptr);
}

TEST(VersionTextTest, Formats) {
    // Each hex digit is read as a decimal digit: 0x01 loses its leading zero as the major part,
    // while 0x05 keeps it as the minor part.
    EXPECT_EQ(FormatBcdVersion(0x0105), L"1.05");
    EXPECT_EQ(FormatBcdVersion(0x2105), L"21.05");
    EXPECT_EQ(FormatBcdByte(0x42), L"42");
    // The top bit of the word adds a leading "0." and is not part of the number: 0x82 without it
    // is 2, giving 0.2.3.
    EXPECT_EQ(FormatVersionWord(0x8203), L"0.2.3");
    EXPECT_EQ(FormatVersionWord(0x0203), L"2.3");
}
