// The transfer page end to end: the device manager over the USB library core
// and a simulated mini logger holding three record files. Refresh lists
// them; the transfer writes them byte for byte into the chosen folder.
#include "app/comm/DeviceMgr.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogDevFileList.h"
#include "app/pages/device/UsbDataTransfer.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "testkit/QtTestApp.h"
#include "testkit/devmgr/SimVciApi.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/usbsim/UsbDeviceSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The test runs a transfer from the page's buttons through a real CDeviceMgr to a simulated mini
// logger and compares the saved files with the originals. The key file, the runtime folder, the
// current device and the logger's files must be in place before the page opens and refreshes.
constexpr int kMiniModel = 1;

TEST(UsbDataTransferRoad, SimulatedMiniLoggerFilesArriveByteForByte) {
    testkit::PageHarness h(kMiniModel);
    // The simulated devices answer the handshake under the test key.
    testkit::WriteFile(h.Folder() + "/config/device.ini", "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
    testkit::TempDir runtime, out;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    auto logger = std::make_shared<testkit::SimVciApi>(false);
    auto mini = std::make_shared<testkit::SimVciApi>(true);
    DeviceMgrTransports transports;
    transports.usbvci = logger;
    transports.mini = mini;
    transports.usb = std::make_shared<testkit::SimUsbPresence>(logger, mini);
    CDeviceMgr mgr(std::move(transports));
    DevConnectInfo device;
    device.Model = kMiniModel;
    device.ConnKind = DevConnUsb;
    // The manager needs the mini model as its current device before it is installed for the page.
    mgr.SetCurrentDevice(&device);
    testkit::ScopedDeviceMgr use(&mgr);

    std::vector<usbsim::SimFile> files = {
        {"/rec/00000001.dat", std::vector<BYTE>(70000), std::nullopt},
        {"/rec/00000002.dat", {0, 1, 2, 0xFF}, std::nullopt},
        {"/log/2024/a.txt", std::vector<BYTE>(1500, 'x'), std::nullopt},
    };
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern. Byte 0 is 0, but byte 256
    // is 1792 + 1, cut to 1, so swapped blocks show up.
    for (size_t i = 0; i < files[0].bytes.size(); ++i) files[0].bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
    auto sim = mini->Plug(0);
    sim->Access([&](usbsim::SimStore& s) { s.files = files; });

    auto& page = h.OpenAs<CUsbDataTransfer>(IDD_USB_TRANSFER_PAGE);
    h.Type(IDC_USB_FOLDER, QString::fromStdString(out.path()));
    h.Click(IDC_USB_REFRESH);
    EXPECT_TRUE(h.boxes.shown.empty());
    CReportList* list = page.FileList()->List();
    ASSERT_EQ(list->RowCount(), 3);
    EXPECT_EQ(list->Text(0, 0), "/rec/00000001.dat");
    // 70000 / 1024 is 68.359375, shown with three decimals.
    EXPECT_EQ(list->Text(0, 1), "68.359 KB");
    for (int r = 0; r < 3; ++r) list->SetChecked(r, true);

    h.Click(IDC_USB_START);
    // The transfer goes on after the click, so the files are read only once it has ended and the
    // start button is enabled again.
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return !page.IsTransferring() && h.Ctrl<QWidget>(IDC_USB_START)->isEnabled(); },
                                     testkit::kHangBound));
    for (const usbsim::SimFile& f : files) {
        // The path on the device begins with a slash and is kept below the chosen folder,
        // including /log/2024.
        const std::string saved = testkit::ReadFile(out.path() + f.path);
        EXPECT_EQ(saved, std::string(f.bytes.begin(), f.bytes.end())) << f.path;
    }
}

}  // namespace
