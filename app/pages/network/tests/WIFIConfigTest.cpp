// The WiFi page: the "WIFI" interface follows the WiFi switch, mode and
// channel rules, the kept band, the address guard, and what is saved.
#include "app/config/IniNetSections.h"
#include "app/kit/IpAddressEdit.h"
#include "app/pages/network/WIFIConfig.h"
#include "app/pages/network/WIFIConfigIds.h"
#include "app/pages/network/tests/TypeAddressField.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

constexpr int kWIFIConfigModel = 7;

// Reads the record into a fresh WifiCfg straight from the configuration, so after h.Save() it
// shows what the page wrote, not what its controls display.
WifiCfg StoredWifi(testkit::PageHarness& h) {
    WifiCfg w;
    h.Cfg().GetWifi(&w);
    return w;
}

// Loads the page with the record changed by edit.
template <class Edit>
void LoadWith(testkit::PageHarness& h, Edit edit) {
    // Starting from the stored record leaves the members that edit does not touch as they were.
    // SetWifi has to come before Load, because the load is what brings the record to the controls.
    WifiCfg w = StoredWifi(h);
    edit(w);
    h.Cfg().SetWifi(&w);
    h.Load();
}

// Item data in list order, so a test can compare what is offered without depending on the language
// of the texts.
QList<uint> Values(QComboBox* combo) {
    QList<uint> v;
    for (int i = 0; i < combo->count(); ++i) v << combo->itemData(i).toUInt();
    return v;
}

// Switching WiFi off leaves LTE as the one item and selects it. Switching it on again puts WiFi
// back as the last item but leaves LTE selected: the earlier choice is not restored.
TEST(WIFIConfig, TheWifiInterfaceFollowsTheSwitch) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    LoadWith(h, [](WifiCfg& w) {
        w.Enable = 1;
        w.Iface = 3;
    });
    auto* iface = h.Ctrl<QComboBox>(IDC_WLAN_IFACE);
    EXPECT_EQ(iface->currentData().toUInt(), kWifiIfaceWifi);
    h.Tick(IDC_WLAN_ENABLE, false);
    EXPECT_EQ(Values(iface), (QList<uint>{kWifiIfaceLte}));
    EXPECT_EQ(iface->currentData().toUInt(), kWifiIfaceLte);
    h.Tick(IDC_WLAN_ENABLE, true);
    EXPECT_EQ(Values(iface).back(), kWifiIfaceWifi);
    EXPECT_EQ(iface->currentData().toUInt(), kWifiIfaceLte);
}

// "Show" is for the key being typed: the key of another file opens hidden.
TEST(WIFIConfig, AnotherFileOpensWithItsKeyHidden) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    LoadWith(h, [](WifiCfg& w) { w.Enable = 1; });
    auto* key = h.Ctrl<QLineEdit>(IDC_WLAN_KEY);
    h.Type(IDC_WLAN_KEY, "typed-key");
    h.Tick(IDC_WLAN_SHOW_KEY, true);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    // Taken while the key is shown. The last check compares a later save with this text, so
    // neither the "show" tick nor opening the file may leave a trace in the document.
    const std::string file = h.SavedDocument();
    h.LoadDocument(file);
    h.Load();
    EXPECT_FALSE(h.Ctrl<QCheckBox>(IDC_WLAN_SHOW_KEY)->isChecked());
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->text(), "typed-key");
    EXPECT_EQ(h.SavedDocument(), file);
}

// Interface 3 is not on offer while WiFi is off, so the page shows LTE and the save replaces the
// stored 3 with 2.
TEST(WIFIConfig, AStoredWifiInterfaceWithWifiOffSavesLte) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    LoadWith(h, [](WifiCfg& w) {
        w.Enable = 0;
        w.Iface = 3;
    });
    EXPECT_EQ(h.Text(IDC_WLAN_IFACE), "LTE");
    h.Save();
    EXPECT_EQ(StoredWifi(h).Iface, 2);
}

TEST(WIFIConfig, StationModeGreysTheChannelButSavesIt) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    h.Tick(IDC_WLAN_ENABLE, true);
    h.Click(IDC_WLAN_AP);
    // Channel 11 is picked in access point mode, before station mode greys the list. The save must
    // still read the disabled combo.
    h.Choose(IDC_WLAN_CHANNEL, 11);
    h.Click(IDC_WLAN_STATION);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_WLAN_CHANNEL)->isEnabled());
    h.Save();
    EXPECT_EQ(StoredWifi(h).Ap, 0);
    EXPECT_EQ(StoredWifi(h).Channel, 11);
}

TEST(WIFIConfig, ChannelsAndBandAsStored) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    // 99 is no channel of the list: the page falls back to the first one, and the save stores 1 in
    // its place.
    LoadWith(h, [](WifiCfg& w) { w.Channel = 99; });
    EXPECT_EQ(h.Text(IDC_WLAN_CHANNEL), "1");
    h.Save();
    EXPECT_EQ(StoredWifi(h).Channel, 1);
    EXPECT_EQ(StoredWifi(h).Freq, 0);

    // A record on 5 GHz keeps its band and channel.
    LoadWith(h, [](WifiCfg& w) {
        w.Freq = 1;
        w.Channel = 149;
    });
    EXPECT_TRUE(h.Ctrl<QRadioButton>(IDC_WLAN_BAND_5G)->isChecked());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_WLAN_BAND_5G)->isEnabled());
    EXPECT_EQ(h.Text(IDC_WLAN_CHANNEL), "149");
    h.Save();
    EXPECT_EQ(StoredWifi(h).Freq, 1);
    EXPECT_EQ(StoredWifi(h).Channel, 149);
}

TEST(WIFIConfig, FirstFieldsAreGuardedButNotTheMask) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    h.Click(IDC_WLAN_STATIC);
    auto* ip = h.Ctrl<CIpAddressEdit>(IDC_WLAN_IP);
    auto* mask = h.Ctrl<CIpAddressEdit>(IDC_WLAN_MASK);
    // The helper ends by emitting editingFinished, so each check sees the text after the field was
    // left: 0 is raised to 1 and 250 lowered to 223, without a message box. A mask may begin with
    // 0.
    TypeAddressField(*ip, 0, "0");
    EXPECT_EQ(ip->Field(0)->text(), "1");
    TypeAddressField(*ip, 0, "250");
    EXPECT_EQ(ip->Field(0)->text(), "223");
    TypeAddressField(*mask, 0, "0");
    EXPECT_EQ(mask->Field(0)->text(), "0");
    EXPECT_TRUE(h.boxes.shown.empty());
    h.Save();
    EXPECT_EQ(StoredWifi(h).Ip.substr(0, 4), L"223.");
    EXPECT_EQ(StoredWifi(h).StaticIp, 1);
}

TEST(WIFIConfig, CombosTakeTheNewLanguage) {
    testkit::PageHarness h(kWIFIConfigModel);
    h.Open(IDD_WIFI_CONFIG_PAGE);
    // The entry is chosen by its value 0 and must still be selected, now with the English text,
    // after the language change.
    h.Choose(IDC_WLAN_SECURITY, 0);
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(h.Text(IDC_WLAN_SECURITY), "None");
    EXPECT_EQ(h.Ctrl<QComboBox>(IDC_WLAN_SECURITY)->currentData().toUInt(), 0u);
}

}  // namespace
