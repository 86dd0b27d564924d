// Rules of the device job pages: where a device file may be saved, the
// filled-in texts, the log line, speed and percent, and what a firmware
// verification state means per device type.
#include "app/pages/logic/DeviceJobRules.h"

#include "app/config/IDeviceMgr.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceJobRulesTest, DeviceFilesStayInsideTheFolder) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* device;
        const wchar_t* target;  // nullptr: refused
    };
    const Case cases[] = {
        {L"/out", L"/data/2024/01.dat", L"/out/data/2024/01.dat"},
        {L"/out/", L"a\\b.dat", L"/out/a/b.dat"},
        {L"/out//", L"./x//y/./z.bin", L"/out/x/y/z.bin"},
        {L"/", L"/a.dat", L"/a.dat"},
        {L"/out", L"..dat/...", L"/out/..dat/..."},  // dots inside names are names
        {L"/out", L"../etc/passwd", nullptr},
        {L"/out", L"/data/..\\..\\x", nullptr},
        {L"/out", L"/data/a\nb.dat", nullptr},
        {L"/out", L"/data/a\x7F.dat", nullptr},
        {L"/out", L"/", nullptr},
        {L"/out", L"", nullptr},
    };
    for (const Case& c : cases) {
        const DeviceFileTarget t = ResolveDeviceFileTarget(c.folder, c.device);
        EXPECT_EQ(t.ok, c.target != nullptr) << c.device;
        if (c.target) {
            EXPECT_EQ(t.path, c.target) << c.device;
        }
    }
}

TEST(DeviceJobRulesTest, SpecsAreFilledOnceInOnePass) {
    EXPECT_EQ(FillSpecs(L"文件(%s)传输成功,速度:%.3f KB/s", {{L"%s", L"/a%.3f"}, {L"%.3f", L"1.500"}}),
              L"文件(/a%.3f)传输成功,速度:1.500 KB/s");
    EXPECT_EQ(FillSpecs(L"进度%d%%...", {{L"%d", L"37"}}), L"进度37%...");
    EXPECT_EQ(FillSpecs(L"%s and %s, 5%", {{L"%s", L"x"}}), L"x and %s, 5%");
}

TEST(DeviceJobRulesTest, LogLineSpeedAndPercent) {
    EXPECT_EQ(FormatTransferLogLine(plat::MakeSystemTime(2024, 1, 2, 9, 5, 3, 7), L"abc"), L">09:05:03.007  abc");
    EXPECT_DOUBLE_EQ(TransferSpeedKBps(2048, 0), 2000.0);  // 0 ms counts as 1
    EXPECT_DOUBLE_EQ(TransferSpeedKBps(1024 * 1024, 500), 2048.0);
    EXPECT_EQ(TransferPercent(1, 3), 33);
    EXPECT_EQ(TransferPercent(3, 3), 100);
    EXPECT_EQ(TransferPercent(0, 0), 0);
    // Byte counts of several large files: no 64-bit overflow on the way.
    EXPECT_EQ(TransferPercent(0xFFFFFFFFFFFFFFFEull / 2, 0xFFFFFFFFFFFFFFFEull), 50);
}

TEST(DeviceJobRulesTest, VerificationStatesFollowTheDeviceType) {
    struct Case {
        DWORD type;
        int state;
        FirmwareCheck check;
    };
    const Case cases[] = {
        {kUsbDevTypeCanFd, 4, FirmwareCheck::Verified}, {kUsbDevTypeCanFd, 2, FirmwareCheck::Checking},
        {kUsbDevTypeCanFd, 3, FirmwareCheck::Failed},   {kUsbDevTypeCanFd, 0, FirmwareCheck::Other},
        {kUsbDevTypeLogger, 0, FirmwareCheck::Verified}, {kUsbDevTypeLogger, 1, FirmwareCheck::Checking},
        {kUsbDevTypeLogger, 2, FirmwareCheck::Failed},   {kUsbDevTypeLogger, 4, FirmwareCheck::Other},
        {0, 2, FirmwareCheck::Failed},  // network and cloud models read like type 32
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyFirmwareState(c.type, c.state), c.check) << c.type << "/" << c.state;
}

}  // namespace
