// The CAN FD cloud page: the interface list it stores, the compression units,
// the clamps and what a cloud connection locks.
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceModelInfo.h"
#include "app/pages/network/CANFDCloud.h"
#include "app/pages/network/CANFDCloudIds.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QLineEdit>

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

TEST(CANFDCloud, InterfacesAreStoredByName) {
    struct Case {
        int model;
        std::vector<std::string> loaded;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {15, {"eth1", "eth2", "eth0"}, {"eth0", "eth2", "eth1"}},  // stored in a fixed order
        {15, {}, {"eth0"}},                                         // nothing ticked: Ethernet
        {15, {"ppp9"}, {"eth0"}},                                   // unknown names are dropped
        {16, {"eth2"}, {"eth0"}},                                   // no modem: the 4G tick is not kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        testkit::PageHarness h(c.model);
        Store(h, c.loaded);
        h.Open(IDD_CANFD_CLOUD_PAGE);
        h.Save();
        EXPECT_EQ(Stored(h).EthName, c.saved);
        EXPECT_TRUE(Ticked(h, IDC_CLOUD_ETH) || c.saved != std::vector<std::string>{"eth0"});
    }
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
