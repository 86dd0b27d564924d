// The CAN FD cloud page: the interface list it stores, the compression units,
// the clamps and what a cloud connection locks.
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceModelInfo.h"
#include "app/pages/network/CANFDCloud.h"
#include "app/pages/network/CANFDCloudIds.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <QLabel>

#include <gtest/gtest.h>

namespace {

CANFDCloudCfg Stored(testkit::PageHarness& h) {
    CANFDCloudCfg cfg;
    h.Cfg().GetCloud(&cfg);
    return cfg;
}

void Store(testkit::PageHarness& h, std::vector<std::string> names, int compressSize = 8192) {
    CANFDCloudCfg cfg;
    cfg.SetDefaults();
    cfg.EthName = std::move(names);
    cfg.CompressSize = compressSize;
    h.Cfg().SetCloud(&cfg);
}

bool Ticked(testkit::PageHarness& h, int id) { return h.Ctrl<QAbstractButton>(id)->isChecked(); }

// The list is saved as it was loaded unless a box is clicked: its order, a
// name the page offers no box for (another tool's "wlan0", bytes the code
// page does not decode), which the page names beside the boxes, and a
// name whose box the model greys out. An empty list gets Ethernet.
TEST(CANFDCloud, InterfacesAreStoredByName) {
    struct Case {
        int model;
        std::vector<std::string> loaded;
        std::vector<std::string> saved;
        const char* kept;  // what the note names ("" when it is hidden)
    };
    const Case cases[] = {
        {15, {"eth1", "eth2", "eth0"}, {"eth1", "eth2", "eth0"}, ""},  // the file's order
        {15, {}, {"eth0"}, ""},                                         // nothing at all: Ethernet
        {15, {"wlan0"}, {"wlan0"}, "wlan0"},                            // another tool's name
        {15, {"eth1", "ppp9", "w\xFF"}, {"eth1", "ppp9", "w\xFF"}, "ppp9, w\uFFFD"},
        {16, {"eth2"}, {"eth2"}, ""},                                   // no modem: the 4G box is greyed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        testkit::PageHarness h(c.model);
        Store(h, c.loaded);
        h.Open(IDD_CANFD_CLOUD_PAGE);
        const auto* note = h.Page().findChild<QLabel*>(QString::number(IDC_CLOUD_NIC_KEPT));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(!note->isHidden(), *c.kept != 0);
        if (*c.kept) {
            EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.kept))) << note->text().toStdString();
        }
        h.Save();
        EXPECT_EQ(Stored(h).EthName, c.saved);
        EXPECT_TRUE(Ticked(h, IDC_CLOUD_ETH) || c.saved != std::vector<std::string>{"eth0"});
    }
    // A click takes its name out or puts it at the end; the others stay where they were.
    testkit::PageHarness h(15);
    Store(h, {"eth1", "wlan0"});
    h.Open(IDD_CANFD_CLOUD_PAGE);
    h.Tick(IDC_CLOUD_WIFI, false);
    h.Tick(IDC_CLOUD_4G, true);
    h.Save();
    EXPECT_EQ(Stored(h).EthName, (std::vector<std::string>{"wlan0", "eth2"}));
}

TEST(CANFDCloud, CompressionIsEditedInKilobytes) {
    testkit::PageHarness h(15);
    Store(h, {"eth0"}, 1536);
    h.Open(IDD_CANFD_CLOUD_PAGE);
    EXPECT_EQ(h.Text(IDC_CLOUD_SIZE), "1");
    h.Save();
    EXPECT_EQ(Stored(h).CompressSize, 1024);
    h.Type(IDC_CLOUD_SIZE, "300");
    EXPECT_EQ(h.Text(IDC_CLOUD_SIZE), "65");  // the device takes at most 65 KB
    h.Save();
    EXPECT_EQ(Stored(h).CompressSize, 65 * 1024);
    // The hint beside the field names the range the field keeps, 1 to 65 KB,
    // not 255 KB: a larger size can be neither typed nor saved.
    EXPECT_EQ(h.Text(IDC_CLOUD_SIZE_HINT), "KB，取值范围1KB-65KB");
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(h.Text(IDC_CLOUD_SIZE_HINT), "KB, 1-65 KB");
}

TEST(CANFDCloud, NumbersClamp) {
    testkit::PageHarness h(15);
    h.Open(IDD_CANFD_CLOUD_PAGE);
    h.Type(IDC_CLOUD_TIMEOUT, "0");
    EXPECT_EQ(h.Text(IDC_CLOUD_TIMEOUT), "500");
    h.Type(IDC_CLOUD_TIMEOUT, "99999");
    EXPECT_EQ(h.Text(IDC_CLOUD_TIMEOUT), "60000");
    h.Type(IDC_CLOUD_PORT, "");
    EXPECT_EQ(h.Text(IDC_CLOUD_PORT), "1");
    h.Ctrl<QLineEdit>(IDC_CLOUD_PORT)->setText("8143");
    h.Save();
    EXPECT_EQ(Stored(h).CompressTimeout, 60000);
    EXPECT_EQ(Stored(h).CloudPort, 8143);
}

TEST(CANFDCloud, CloudConnectionLocksTheServerSettings) {
    testkit::PageHarness h(15);
    h.Devices().device.ConnKind = DevConnCloud;
    h.Open(IDD_CANFD_CLOUD_PAGE);
    for (int id : {IDC_CLOUD_ENABLE, IDC_CLOUD_URL, IDC_CLOUD_PORT, IDC_CLOUD_ETH, IDC_CLOUD_4G, IDC_CLOUD_WIFI})
        EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
}

TEST(CANFDCloud, InterfaceRowAndGpsBoxFollowTheModel) {
    for (int model = 15; model <= 24; ++model) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        auto& page = h.Open(IDD_CANFD_CLOUD_PAGE);
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_CLOUD_ETH)->isVisibleTo(&page), model < 22);
        const bool gps = (FindDeviceModel(model)->Row().GnssMask & kGnssGps) != 0;
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_CLOUD_GPS)->isVisibleTo(&page), gps);
    }
}

}  // namespace
