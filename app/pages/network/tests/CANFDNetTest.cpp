// The CAN FD network page: tabs per model, read-only over the cloud, the
// address checks, the WiFi module's rules and what reaches the device manager.
#include "foundation/EventBus.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/CANFDCfg.h"
#include "app/kit/IpAddressEdit.h"
#include "app/pages/network/CANFDNet.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/DialogNicInfo.h"
#include "app/pages/network/DialogNicMobileConfig.h"
#include "app/pages/network/DialogNicWifiConfig.h"
#include "app/pages/network/tests/TypeAddressField.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FieldTable.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// These tests open the CAN FD network page for a chosen model and check what its tabs offer, lock,
// correct and save. Network records and the WiFi module's settings go into the harness's
// configuration before the page opens; the test then acts on a tab's controls, saves where needed
// and reads the configuration again. Message boxes and the MAC texts handed to the device manager
// are recorded by the harness and compared as lists. Controls are looked up through their tab,
// since the general and the WiFi address tab use the same control ids.
QStringList TabTexts(const CCANFDNet& page) {
    QStringList t;
    for (int i = 0; i < page.Tabs().count(); ++i) t << page.Tabs().tabText(i);
    return t;
}

// Looks the text up at the time of the call, so the result is in the language set at that moment.
QString S(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

// The channel numbers come from the item data, in list order, so a wrong order fails a comparison
// as well.
std::vector<DWORD> Channels(QWidget* tab) {
    std::vector<DWORD> out;
    auto* combo = testkit::CtrlIn<QComboBox>(tab, IDC_WIFI_CHANNEL);
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemData(i).toUInt());
    return out;
}

// A module record that the page's own rules leave alone: the key has exactly eight characters and
// channel 7 lies in the 2.4 GHz list. In the tests below, mode 1 is the access point.
CANFDWifiModuleCfg Wifi(int enable, int mode, int security) {
    CANFDWifiModuleCfg w;
    w.EnWlan = enable;
    w.Ssid = "logger";
    w.WpaPw = "12345678";
    w.Channel = 7;
    w.WlanMode = mode;
    w.WpaMode = security;
    return w;
}

TEST(CANFDNet, TabsFollowTheDeviceModel) {
    struct Case {
        int model;
        QStringList tabs;
        bool dns;
    };
    // The set of tabs and their order both count. Models 22 and 23 have a single tab and no DNS
    // group, while 18 shows all five tabs.
    const Case cases[] = {
        {16, {S(994)}, true},
        {22, {S(1296)}, false},
        {23, {S(1296)}, false},
        {24, {S(1295), S(1294)}, true},
        {18, {S(994), S(991), S(1295), S(1294), S(1296)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        testkit::PageHarness h(c.model);
        auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
        EXPECT_EQ(TabTexts(page), c.tabs);
        // isVisibleTo() asks whether the group would show if the page did, so the answer does not
        // depend on the page being on screen.
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_NET_DNS_GROUP)->isVisibleTo(&page), c.dns);
    }
}

// Model 24 has no tab for record 1. Saving must still hand that record back as it was loaded and
// not replace it with empty or default values.
TEST(CANFDNet, ModelWithoutGeneralTabStillWritesItsRecordBack) {
    testkit::PageHarness h(24);
    CANFDNicCfg general;
    general.Kind = 1;
    general.MAC = "00:11:22:33:44:55";
    general.DHCP = 0;
    general.IP = "10.1.2.3";
    general.Mask = "255.255.0.0";
    general.Gateway = "10.1.0.1";
    h.Cfg().SetNic(1, &general);
    h.Open(IDD_CANFD_NET_PAGE);
    h.Save();
    CANFDNicCfg saved;
    h.Cfg().GetNic(1, &saved);
    // The whole record is compared, so a change to any field that its comparison covers fails the
    // test.
    EXPECT_EQ(saved, general);
}

// Over a cloud connection the page shows the settings but locks them. Of the controls checked
// here, the WiFi key alone stays open.
TEST(CANFDNet, CloudDeviceIsReadOnlyButTheWifiKey) {
    testkit::PageHarness h(15);
    CANFDWifiModuleCfg wifi = Wifi(1, 1, 1);
    h.Cfg().SetParam(IDeviceCfg::ParamWiFiModule, &wifi, static_cast<int>(sizeof wifi));
    DevConnectInfo cloud = h.Devices().device;
    // The device is turned into a cloud one before the page opens, so the page is built for it
    // from the start.
    cloud.ConnKind = DevConnCloud;
    h.Devices().device = cloud;
    auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
    // The casts give the two tab types a common pointer type, which the braced list needs.
    for (QWidget* tab : {static_cast<QWidget*>(&page.GeneralTab()), static_cast<QWidget*>(&page.WifiAddressTab())}) {
        for (int id : {IDC_NIC_MODIFY_MAC, IDC_NIC_DHCP_ON, IDC_NIC_IP, IDC_NIC_GATEWAY})
            EXPECT_FALSE(testkit::CtrlIn<QWidget>(tab, id)->isEnabled()) << id;
    }
    for (int id : {IDC_NIC_MASTER, IDC_NIC_BRIDGE_ON})
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&page.AutomotiveTab(), id)->isEnabled());
    for (int id : {IDC_WIFI_ENABLE, IDC_WIFI_AP, IDC_WIFI_SSID, IDC_WIFI_SECURITY, IDC_WIFI_CHANNEL})
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&page.WifiTab(), id)->isEnabled()) << id;
    EXPECT_TRUE(testkit::CtrlIn<QWidget>(&page.WifiTab(), IDC_WIFI_PASSWORD)->isEnabled());
    EXPECT_FALSE(testkit::CtrlIn<QWidget>(&page.MobileTab(), IDC_MOBILE_ENABLE)->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_NET_DNS0)->isEnabled());
}

// The first field of an address must lie between 1 and 223 and may not be 127. A mask is not held
// to this.
TEST(CANFDNet, AddressFirstFieldIsChecked) {
    testkit::PageHarness h(15);
    CANFDNicCfg general;
    general.Kind = 1;
    // With DHCP off the address is a fixed one, entered by hand.
    general.DHCP = 0;
    general.IP = "10.0.0.2";
    general.Mask = "255.255.255.0";
    general.Gateway = "10.0.0.1";
    h.Cfg().SetNic(1, &general);
    auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
    auto* ip = testkit::CtrlIn<CIpAddressEdit>(&page.GeneralTab(), IDC_NIC_IP);
    auto* gateway = testkit::CtrlIn<CIpAddressEdit>(&page.GeneralTab(), IDC_NIC_GATEWAY);
    auto* mask = testkit::CtrlIn<CIpAddressEdit>(&page.GeneralTab(), IDC_NIC_MASK);
    // Typed value and what is left in the field: 0 is raised to 1, 127 is inside the range but
    // also becomes 1, and 230 is cut to 223.
    const std::pair<const char*, const char*> cases[] = {{"0", "1"}, {"127", "1"}, {"230", "223"}};
    for (auto [typed, left] : cases) {
        for (CIpAddressEdit* edit : {ip, gateway}) {
            // Cleared for each edit, so the count of one below belongs to this entry alone.
            h.boxes.shown.clear();
            TypeAddressField(*edit, 0, typed);
            EXPECT_EQ(edit->Field(0)->text(), left) << typed;
            ASSERT_EQ(h.boxes.Texts().size(), 1u);
            EXPECT_EQ(h.boxes.shown[0].text, LoadLangString(IDS_NET_FIRST_OCTET));
            EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
        }
    }
    h.boxes.shown.clear();
    // For a mask 0 is a valid first field: it stays and no message appears.
    TypeAddressField(*mask, 0, "0");
    EXPECT_EQ(mask->Field(0)->text(), "0");
    EXPECT_TRUE(h.boxes.shown.empty());
}

// DHCP locks the WiFi address only in station mode. As an access point the address stays open
// although the record says DHCP, and going back to that mode opens it again.
TEST(CANFDNet, StationModeLocksTheWifiAddressUnderDhcp) {
    testkit::PageHarness h(15);
    CANFDWifiModuleCfg wifi = Wifi(1, 1, 1);
    h.Cfg().SetParam(IDeviceCfg::ParamWiFiModule, &wifi, static_cast<int>(sizeof wifi));
    CANFDNicCfg addr;
    addr.Kind = 1;
    addr.DHCP = 1;
    // Record 3 is the one behind the WiFi address tab; record 1 belongs to the general tab.
    h.Cfg().SetNic(3, &addr);
    auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
    auto* ip = testkit::CtrlIn<QWidget>(&page.WifiAddressTab(), IDC_NIC_IP);
    EXPECT_TRUE(ip->isEnabled());  // access point: the address is the device's own
    // The click is on the WiFi tab but the address field sits on another one, so the page has to
    // pass the change of mode between them.
    testkit::ClickIn(&page.WifiTab(), IDC_WIFI_STATION);
    EXPECT_FALSE(ip->isEnabled());
    // In station mode the channel is not the user's to choose, so its list is locked too.
    EXPECT_FALSE(testkit::CtrlIn<QWidget>(&page.WifiTab(), IDC_WIFI_CHANNEL)->isEnabled());
    testkit::ClickIn(&page.WifiTab(), IDC_WIFI_AP);
    EXPECT_TRUE(ip->isEnabled());
}

// The 5 GHz list depends on the model, nine channels on 15 and four on 24, while the 2.4 GHz list
// is 1 to 13 on both.
TEST(CANFDNet, BandsOfferTheirChannels) {
    const std::vector<DWORD> five = {36, 40, 44, 48, 149, 153, 157, 161, 165};
    const std::vector<DWORD> fiveOf24 = {40, 149, 153, 161};
    std::vector<DWORD> two;
    for (DWORD c = 1; c <= 13; ++c) two.push_back(c);
    for (auto [model, expected] : {std::pair{15, five}, std::pair{24, fiveOf24}}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        CANFDWifiModuleCfg wifi = Wifi(1, 1, 1);
        h.Cfg().SetParam(IDeviceCfg::ParamWiFiModule, &wifi, static_cast<int>(sizeof wifi));
        auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
        QWidget* tab = &page.WifiTab();
        // Only type 24 offers 5 GHz at once; a click on "AP" offers it on every type.
        EXPECT_EQ(testkit::CtrlIn<QWidget>(tab, IDC_WIFI_5G)->isEnabled(), model == 24);
        // This click has to come first: on model 15 the 5 GHz button is disabled until then, and a
        // click on a disabled button changes nothing.
        testkit::ClickIn(tab, IDC_WIFI_AP);
        testkit::ClickIn(tab, IDC_WIFI_5G);
        EXPECT_EQ(Channels(tab), expected);
        // The stored channel 7 does not exist in this band, so 153 is chosen, which both models'
        // lists contain.
        EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_CHANNEL), "153");
        testkit::ClickIn(tab, IDC_WIFI_24G);
        EXPECT_EQ(Channels(tab), two);
        // Back in the lower band the list again shows 7, the channel the record was given.
        EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_CHANNEL), "7");
    }
}

// Typed texts are corrected without a message: an empty SSID gets the default name, one of 40
// characters is cut to 32, and a key of 20 is cut to 16.
TEST(CANFDNet, SsidAndKeyKeepTheirLengths) {
    testkit::PageHarness h(15);
    CANFDWifiModuleCfg wifi = Wifi(1, 1, 1);
    h.Cfg().SetParam(IDeviceCfg::ParamWiFiModule, &wifi, static_cast<int>(sizeof wifi));
    auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
    QWidget* tab = &page.WifiTab();
    testkit::TypeInto(tab, IDC_WIFI_SSID, "");
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_SSID), "TERVIXFD");
    testkit::TypeInto(tab, IDC_WIFI_SSID, QString(40, QLatin1Char('s')));
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_SSID).size(), 32);
    testkit::TypeInto(tab, IDC_WIFI_PASSWORD, QString(20, QLatin1Char('k')));
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_PASSWORD).size(), 16);
    EXPECT_TRUE(h.boxes.shown.empty());

    // A short WPA key is padded with "0" to eight characters when the edit is
    // left, without a message that would ask for a key the edit then makes up.
    testkit::TypeInto(tab, IDC_WIFI_PASSWORD, "abc");
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_PASSWORD), "abc00000");
    // What is saved has to be the corrected text, as the fields show it: "abc" with five zeros,
    // and the SSID cut to 32.
    h.Save();
    CANFDWifiModuleCfg saved;
    h.Cfg().GetParam(IDeviceCfg::ParamWiFiModule, &saved, static_cast<int>(sizeof saved));
    EXPECT_EQ(saved.WpaPw, "abc00000");
    EXPECT_EQ(saved.Ssid, std::string(32, 's'));

}

// A file written by another tool or by hand: a short key and an empty SSID
// are shown as they stand, the key with the mark of a text the field keeps,
// and saved so, also when the user tabs through the fields; a channel the
// band does not offer is a kept choice. What the user types follows the rules.
TEST(CANFDNet, ValuesTheWifiFieldsCannotTakeAreKeptAndSaid) {
    testkit::PageHarness h(15);
    CANFDWifiModuleCfg wifi = Wifi(1, 1, 1);
    // Three values that typing could not produce: a key of two characters, an empty SSID and a
    // channel above the band's 13.
    wifi.WpaPw = "xy";
    wifi.Ssid = "";
    wifi.Channel = 14;
    h.Cfg().SetParam(IDeviceCfg::ParamWiFiModule, &wifi, static_cast<int>(sizeof wifi));
    auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
    QWidget* tab = &page.WifiTab();
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_PASSWORD), "xy");
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_SSID), "");
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_CHANNEL), "14");
    EXPECT_TRUE(fieldkit::ShowsKeptMark(testkit::CtrlIn<QWidget>(tab, IDC_WIFI_PASSWORD)));
    // The list has no entry of its own for 14, so the channel is shown as a kept choice and not
    // replaced by one that is offered.
    EXPECT_TRUE(KeptChoice(testkit::CtrlIn<QComboBox>(tab, IDC_WIFI_CHANNEL)));
    if (std::getenv("LS_SHOTS_DIR")) {
        // The tab's content may sit inside other widgets, so the loop climbs the parents until it
        // reaches one the tab widget knows as a page, or runs out of parents.
        QWidget* shown = tab;
        while (shown && page.Tabs().indexOf(shown) < 0) shown = shown->parentWidget();
        page.Tabs().setCurrentWidget(shown);
        testkit::ShotIfAsked(&page, "wifi-kept-zh");
        h.SetLanguage(testkit::UiLanguage::English);
        testkit::ShotIfAsked(&page, "wifi-kept-en");
        h.SetLanguage(testkit::UiLanguage::Chinese);
    }
    // Focus and the finished signal imitate a user tabbing through. The text did not change, so
    // neither the padding nor the default SSID may take effect.
    for (int id : {IDC_WIFI_SSID, IDC_WIFI_PASSWORD}) {
        auto* edit = testkit::CtrlIn<QLineEdit>(tab, id);
        edit->setFocus();
        Q_EMIT edit->editingFinished();  // left without an edit
    }
    h.Save();
    CANFDWifiModuleCfg saved;
    h.Cfg().GetParam(IDeviceCfg::ParamWiFiModule, &saved, static_cast<int>(sizeof saved));
    EXPECT_EQ(saved.WpaPw, "xy");
    EXPECT_EQ(saved.Ssid, "");
    EXPECT_EQ(saved.Channel, 14);

    // Now the user does type, and the usual rule applies: "ab" gets six zeros, and the kept "xy"
    // is gone from the saved record.
    testkit::TypeInto(tab, IDC_WIFI_PASSWORD, "ab");
    EXPECT_EQ(testkit::TextIn(tab, IDC_WIFI_PASSWORD), "ab000000");
    h.Save();
    h.Cfg().GetParam(IDeviceCfg::ParamWiFiModule, &saved, static_cast<int>(sizeof saved));
    EXPECT_EQ(saved.WpaPw, "ab000000");
}

// Two paths are kept apart: the text in the MAC field goes to the device manager on save if it is
// a valid MAC, while the configuration keeps the loaded one in all three cases.
TEST(CANFDNet, ShownMacReachesTheDeviceManagerOnlyWhenItIsAMac) {
    struct Case {
        const char* shown;
        bool reaches;
    };
    const Case cases[] = {{"00:11:22:33:44:66", true}, {"not a mac", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        testkit::PageHarness h(15);
        CANFDNicCfg general;
        general.Kind = 1;
        general.DHCP = 1;
        general.MAC = "00:11:22:33:44:55";
        h.Cfg().SetNic(1, &general);
        auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
        // Shown without "修改MAC" ticked: the record keeps the loaded MAC.
        testkit::CtrlIn<QLineEdit>(&page.GeneralTab(), IDC_NIC_MAC)->setText(c.shown);
        h.Save();
        CANFDNicCfg saved;
        h.Cfg().GetNic(1, &saved);
        EXPECT_EQ(saved.MAC, "00:11:22:33:44:55");
        // A refused text must leave the list empty; an empty string passed on would count as an
        // entry and fail.
        EXPECT_EQ(h.Devices().addressTexts,
                  c.reaches ? std::vector<std::wstring>{L"00:11:22:33:44:66"} : std::vector<std::wstring>{});
    }
}

// Ticking the box shows the notes once and makes the typed MAC the one that is saved. Without the
// tick, as in the test before, the loaded MAC stays.
TEST(CANFDNet, ModifyMacShowsItsNotesAndTakesTheTypedMac) {
    testkit::PageHarness h(15);
    auto& page = h.OpenAs<CCANFDNet>(IDD_CANFD_NET_PAGE);
    QWidget* tab = &page.GeneralTab();
    testkit::TickIn(tab, IDC_NIC_MODIFY_MAC, true);
    ASSERT_EQ(h.boxes.Texts().size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, LoadLangString(IDS_NET_MAC_NOTES));
    testkit::TypeInto(tab, IDC_NIC_MAC, "02:00:00:00:00:01");
    h.Save();
    CANFDNicCfg saved;
    h.Cfg().GetNic(1, &saved);
    EXPECT_EQ(saved.MAC, "02:00:00:00:00:01");
}

TEST(CANFDNet, ClosedPageHearsNoMoreNicOptions) {
    {
        // The inner block ends the harness, and the page with it, before the event is published.
        // There is nothing to compare afterwards: the test passes by getting through the call.
        testkit::PageHarness h(15);
        h.Open(IDD_CANFD_NET_PAGE);
    }
    // The page is gone: a publish must not reach it (it would run on freed
    // memory; pages_network_CANFDNetAsanTest runs this under the address checks).
    CEventBus::GetInstance().Publish(EVT_NIC_OPTION, 0, 1);
}

}  // namespace
