/*
 * Pins the texts shown about a device and a few small rules next to them: signal strength, status
 * rows per model, QR module size, cloud results, stalled progress, batch reasons and log stamps.
 * Status rows are built from three inputs, the model, the status bytes and the separately read
 * mobile bytes, and either of the last two may be null when its read failed. Expected texts are
 * Chinese until an EnglishScope is declared, so within a test the English checks come last.
 * CStallDetector keeps state between calls, which makes the order of its checks matter.
 */
#include "app/pages/logic/DeviceTexts.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets status bytes 0 to 5. Byte 2 is fixed at 0 because no expected text in these tests varies
// with it.
DevStatusBytes Status(BYTE rec, BYTE storage, BYTE links, BYTE gps, BYTE satellites) {
    DevStatusBytes s;
    s.Bytes[0] = rec;
    s.Bytes[1] = storage;
    s.Bytes[2] = 0;
    s.Bytes[3] = links;
    s.Bytes[4] = gps;
    s.Bytes[5] = satellites;
    return s;
}

TEST(DeviceTextsTest, SignalClasses) {
    struct Case {
        int value;
        const wchar_t* text;
    };
    // The level is 2 * value - 113 dBm, so 31 gives -51 and 0 gives -113. The values sit on the
    // class borders: 9 and up, 5 to 8, 2 to 4, and 0 to 1. Both 32 and 99 mean no signal and show
    // no number.
    const Case cases[] = {
        {31, L"非常好(-51dBm)"}, {9, L"非常好(-95dBm)"}, {8, L"很好(-97dBm)"}, {5, L"很好(-103dBm)"},
        {4, L"一般(-105dBm)"},   {2, L"一般(-109dBm)"},  {1, L"有点差(-111dBm)"}, {0, L"有点差(-113dBm)"},
        {32, L"无信号(--dBm)"},  {99, L"无信号(--dBm)"},
    };
    for (const Case& c : cases) EXPECT_EQ(SignalText(c.value), c.text) << c.value;
    EnglishScope english;
    EXPECT_EQ(SignalText(31), L"Excellent(-51dBm)");
}

TEST(DeviceTextsTest, StatusRowsPerModel) {
    struct Case {
        const char* name;
        int model;
        DevStatusBytes status;
        bool mobileRead;
        DeviceStatusTexts want;
    };
    // The second byte is the signal value, so 8 yields the -97dBm expected below.
    const BYTE mobile[2] = {2, 8};
    const std::wstring none = L"设备不支持";
    // In the links byte bit 0 drives the cloud row and bits 1 and 2 the two server rows: 0x05
    // reads as cloud connected, first server not, second connected. A value of 0xFF for storage
    // has its own text, while 0xFF for satellites gives the same text as a row the model lacks.
    // Without mobile bytes the modem, signal and server rows get that text too.
    const Case cases[] = {
        {"model 0 has neither cloud, modem, GPS nor servers", 0, Status(1, 1, 7, 2, 9), true,
         {L"正在记录", L"SD卡正常", none, none, none, none, none, none, none}},
        {"model 3 reports everything", 3, Status(0, 2, 0x05, 2, 9), true,
         {L"未记录", L"SD卡未插入", L"已连接", L"已连接", L"很好(-97dBm)", L"未连接", L"已连接", L"有效数据", L"9"}},
        {"unknown GPS state and no satellite count", 7, Status(1, 0xFF, 0x02, 9, 0xFF), true,
         {L"正在记录", L"不支持", L"未连接", L"已连接", L"很好(-97dBm)", L"已连接", L"未连接", none, none}},
        {"failed mobile read leaves its rows", 15, Status(1, 3, 1, 0, 0), false,
         {L"正在记录", L"SD卡正在格式", L"已连接", none, none, none, none, L"未开启", L"0"}},
        {"no model row: recording and storage only", 30, Status(1, 0, 7, 2, 5), true,
         {L"正在记录", L"SD卡异常", none, none, none, none, none, none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceStatusTexts t = BuildDeviceStatusTexts(c.model, &c.status, c.mobileRead ? mobile : nullptr);
        EXPECT_EQ(t.record, c.want.record);
        EXPECT_EQ(t.storage, c.want.storage);
        EXPECT_EQ(t.cloud, c.want.cloud);
        EXPECT_EQ(t.mobileState, c.want.mobileState);
        EXPECT_EQ(t.signal, c.want.signal);
        EXPECT_EQ(t.server0, c.want.server0);
        EXPECT_EQ(t.server1, c.want.server1);
        EXPECT_EQ(t.gps, c.want.gps);
        EXPECT_EQ(t.satellites, c.want.satellites);
    }
    // A null status outweighs the mobile bytes that were read: the rows checked here report the
    // failure.
    const DeviceStatusTexts failed = BuildDeviceStatusTexts(3, nullptr, mobile);
    EXPECT_EQ(failed.record, L"获取失败");
    EXPECT_EQ(failed.satellites, L"获取失败");
    EXPECT_EQ(PendingStatusTexts().cloud, L"获取中...");
    EXPECT_EQ(StorageStateText(0xFF), L"不支持");

    EnglishScope english;
    EXPECT_EQ(BuildDeviceStatusTexts(3, nullptr, nullptr).gps, L"Read failed");
    EXPECT_EQ(GpsStateText(3), L"Config error");
    EXPECT_EQ(MobileStateText(7), L"Unknown");
}

TEST(DeviceTextsTest, QrModuleSize) {
    struct Case {
        int w, h, width, size;
    };
    // The size is the shorter side divided by the module count, rounded down: 63 / 21 = 3, and 20
    // / 21 = 0 when the code does not fit. A count of 0 must return 0 instead of dividing.
    const Case cases[] = {{20, 100, 21, 0}, {100, 20, 21, 0}, {100, 63, 21, 3}, {21, 21, 21, 1},
                          {63, 100, 21, 3}, {100, 100, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(QrModuleSize(c.w, c.h, c.width), c.size) << c.w << "x" << c.h;
}

TEST(DeviceTextsTest, CloudResultsAndFailures) {
    const wchar_t* first[] = {L"成功", L"失败", L"HTTPS通讯错误"};
    for (int code = 0; code < 3; ++code) EXPECT_EQ(GetCloudResultText(code), first[code]);
    EXPECT_EQ(GetCloudResultText(20), L"用户取消");
    EXPECT_EQ(GetCloudResultText(23), L"文件校验失败");
    // 23 is the last code with a result text; codes outside the range give an empty string.
    EXPECT_EQ(GetCloudResultText(24), L"");
    EXPECT_EQ(GetCloudResultText(-1), L"");
    // A failed download names its cause; only a file that could not be
    // written says that it could not be saved.
    const struct {
        int code;
        const wchar_t* text;
    } failures[] = {
        {20, L"下载失败：用户取消（错误代码 20）"},
        {16, L"下载失败：文件保存失败（错误代码 16）"},
        {11, L"下载失败：设备响应超时（错误代码 11）"},
        {23, L"下载失败：收到的文件与设备上的文件不一致（MD5 校验失败）（错误代码 23）"},
        {24, L"下载失败：文件不在服务器上（错误代码 24）"},
        {99, L"下载失败：失败（错误代码 99）"},
    };
    for (const auto& f : failures) EXPECT_EQ(FormatCloudFailure(f.code), f.text) << f.code;

    EnglishScope english;
    for (int code = 0; code < 24; ++code) EXPECT_FALSE(GetCloudResultText(code).empty()) << code;
}

TEST(DeviceTextsTest, StallDetector) {
    CStallDetector stall;
    // The first tick counts as a change, since there is no earlier 5 to compare with.
    EXPECT_FALSE(stall.Tick(5));  // a change
    for (int tick = 1; tick <= 120; ++tick) ASSERT_FALSE(stall.Tick(5)) << tick;
    EXPECT_TRUE(stall.Tick(5));  // the 121st unchanged tick
    EXPECT_TRUE(stall.Tick(5));  // and every further one
    // A new value clears the count, so a full 120 unchanged ticks are tolerated again.
    EXPECT_FALSE(stall.Tick(6));
    EXPECT_EQ(stall.Count(), 0);
    for (int tick = 1; tick <= 120; ++tick) ASSERT_FALSE(stall.Tick(6)) << tick;
    EXPECT_TRUE(stall.Tick(6));
    stall.Reset();
    // The value is still 6, so without the reset this tick would report a stall like the one
    // before it.
    EXPECT_FALSE(stall.Tick(6));
}

TEST(DeviceTextsTest, BatchReasonsAndLogLines) {
    struct Case {
        int code;
        UINT id;
    };
    // Codes 1 to 14 map to 139 + code, for example 7 to 146; everything outside that range shares
    // 154.
    const Case cases[] = {{1, 140}, {7, 146}, {14, 153}, {0, 154}, {15, 154}, {18, 154}, {-1, 154}};
    for (const Case& c : cases) EXPECT_EQ(BatchReasonId(c.code), c.id) << c.code;
    EXPECT_EQ(LoadLangString(BatchReasonId(18)), L"未知错误");
    EXPECT_EQ(DeviceLogStamp(plat::MakeSystemTime(2024, 1, 2, 9, 5, 7, 4)), L"[09:05:07.004]:");
    EXPECT_EQ(DeviceLogStamp(plat::MakeSystemTime(2024, 1, 2, 23, 59, 59, 999)), L"[23:59:59.999]:");
}

}  // namespace
