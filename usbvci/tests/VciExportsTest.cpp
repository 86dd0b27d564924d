// The built libraries: exactly the VCI_ names leave them, and on this machine
// (no logger attached) the libusb back end finds nothing and fails cleanly.
#include "testkit/TestUtil.h"
#include "usbvci/LibusbBackend.h"
#include "usbvci/UsbDeviceIds.h"
#include "usbvci/Vci.h"

#include "platform/ProgramDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

// The 22 of the interface, and the one that tells how a call ended.
const char* const kExports[] = {
    "VCI_GetLastReply", "VCI_OpenDevice", "VCI_CloseDevice", "VCI_InitCAN", "VCI_ReadBoardInfo", "VCI_ReadErrInfo",
    "VCI_ReadCANStatus", "VCI_GetReference", "VCI_SetReference", "VCI_GetReceiveNum", "VCI_ClearBuffer",
    "VCI_StartCAN", "VCI_ResetCAN", "VCI_Transmit", "VCI_Receive", "VCI_InitLIN", "VCI_StartLIN",
    "VCI_ResetLIN", "VCI_TransmitLIN", "VCI_ReceiveLIN", "VCI_GetLINReceiveNum", "VCI_SetLINSlaveMsg",
    "VCI_ClearLINSlaveMsg"};

class VciExportsTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Path() const { return testkit::BinDir() + "/lib" + GetParam() + ".so"; }
};

TEST_P(VciExportsTest, ExportsExactlyTheVciNames) {
    const auto r = testkit::RunCommand("nm -D --defined-only " + testkit::ShellQuote(Path()) + " | awk '$2 ~ /^[TtWw]$/ {print $3}'");
    ASSERT_EQ(r.exitCode, 0);
    std::set<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line);
    EXPECT_EQ(names, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

TEST_P(VciExportsTest, WithoutADeviceEveryCallFailsCleanly) {
    void* lib = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto open = reinterpret_cast<decltype(&VCI_OpenDevice)>(dlsym(lib, "VCI_OpenDevice"));
    auto close = reinterpret_cast<decltype(&VCI_CloseDevice)>(dlsym(lib, "VCI_CloseDevice"));
    auto board = reinterpret_cast<decltype(&VCI_ReadBoardInfo)>(dlsym(lib, "VCI_ReadBoardInfo"));
    auto errInfo = reinterpret_cast<decltype(&VCI_ReadErrInfo)>(dlsym(lib, "VCI_ReadErrInfo"));
    auto getRef = reinterpret_cast<decltype(&VCI_GetReference)>(dlsym(lib, "VCI_GetReference"));
    auto reply = reinterpret_cast<decltype(&VCI_GetLastReply)>(dlsym(lib, "VCI_GetLastReply"));
    ASSERT_TRUE(open && close && board && errInfo && getRef && reply);
    EXPECT_EQ(open(32, 8, 0), 0u);
    EXPECT_EQ(open(32, 0, 0), 0u);
    // Nothing was exchanged: there is nothing to tell.
    EXPECT_EQ(reply(32, 0), static_cast<uint32_t>(VCI_REPLY_UNKNOWN));
    EXPECT_EQ(reply(32, 8), static_cast<uint32_t>(VCI_REPLY_UNKNOWN));
    EXPECT_EQ(close(32, 0), 1u);
    BoardInfoRecord info;
    EXPECT_EQ(board(32, 0, &info), 0u);
    VCI_ErrInfo err;
    EXPECT_EQ(errInfo(32, 0, -1, &err), 1u);
    DWORD percent = 0;
    EXPECT_EQ(getRef(32, 0, 0, VCI_GETREF_FW_PROGRESS, &percent), 1u);  // before any download
    EXPECT_EQ(percent, 100u);
    dlclose(lib);
}

INSTANTIATE_TEST_SUITE_P(Libraries, VciExportsTest, ::testing::Values("usbvci", "TERVIX-KB0"),
                         [](const auto& info) { return std::string(info.param[0] == 'u' ? "usbvci" : "kb0"); });

TEST(VciLibusbTest, EnumeratesNoDeviceHere) {
    CLibusbBackend backend;
    EXPECT_TRUE(backend.Enumerate(UsbFamily::Logger).empty());
    EXPECT_TRUE(backend.Enumerate(UsbFamily::Mini).empty());
    EXPECT_EQ(backend.Open(UsbFamily::Logger, 0, 4), nullptr);
}

TEST(VciDeviceIdsTest, SettingsExtendTheTable) {
    EXPECT_EQ(ParseUsbDeviceIds(L"1234:abcd; 0x12:5, FFFF:0001 zz:1 12345:1"),
              (std::vector<UsbDeviceId>{{0x1234, 0xABCD}, {0xFFFF, 0x0001}}));
    testkit::TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    const auto builtIn = GetUsbDeviceIds(UsbFamily::Logger);
    ASSERT_FALSE(builtIn.empty());
    char builtInText[16];
    snprintf(builtInText, sizeof(builtInText), "%04X:%04X", builtIn[0].vendor, builtIn[0].product);
    auto ids = builtIn;
    ids.push_back({0x1111, 0x2222});
    // Also when an editor saved the file with UTF-8's byte-order mark before [Usb].
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        testkit::WriteFile(dir.file("logstudio.ini"), mark + "[Usb]\r\nLoggerIds=1111:2222," + builtInText + "\r\n");
        EXPECT_EQ(GetUsbDeviceIds(UsbFamily::Logger), ids) << mark;
        EXPECT_EQ(GetUsbDeviceIds(UsbFamily::Mini).size(), 1u);
    }
    plat::SetProgramDirForTesting("");
}

}  // namespace
