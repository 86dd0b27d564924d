// The network device set-up against the fake device manager: what each model
// offers, the control rules, the checks before a write and what the opener
// gets back.
#include "app/kit/CtrlUtility.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/device/DialogPasswdInput.h"
#include "app/pages/device/DialogPasswdInputIds.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogNetDeviceNetConfigIds.h"
#include "app/pages/network/tests/TypeAddressField.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net_setup {

namespace {

using testkit::PageHarness;

// The set-up dialog for network devices is tested against a fake device manager. Each dialog is
// given a filled record and built; the tests then work its controls and read the record back with
// GetNetInfo(). Reading and writing go through the dialog's buttons: a write passes the field
// checks, then the device password, and then reaches the fake, which keeps every record it was
// sent and returns the result it was told to. This helper's record has static addresses and WiFi
// on, and tests change just the fields they need.
NetInfoRecord Record(int model) {
    NetInfoRecord r;
    r.Device.Model = model;
    r.Device.ConnKind = model >= 15 ? DevConnTervixFdNet : DevConnTervixNet;
    r.Device.Mac = L"00:14:97:00:00:01";
    r.Device.SerialNo = L"SN-1";
    r.DhcpOff = 1;
    r.Ip = L"192.168.1.20";
    r.Mask = L"255.255.255.0";
    r.Gateway = L"192.168.1.1";
    r.Dns = L"8.8.8.8";
    r.WifiDhcpOff = 1;
    r.WifiIp = L"10.0.0.2";
    r.WifiMask = L"255.255.255.0";
    r.WifiGateway = L"10.0.0.1";
    r.WifiDns = L"10.0.0.1";
    r.WifiEnable = 1;
    r.WifiMode = 1;
    r.WifiSsid = L"lab";
    r.WifiEncrypt = 1;
    r.WifiPasswd = L"12345678";
    r.WifiChnl = 11;
    r.NtpEnable = 1;
    r.NtpServer = L"pool.ntp.org";
    r.Iface = 3;
    return r;
}

// The interface values in list order; the tests also check where an entry is placed.
std::vector<DWORD> IfaceValues(CDialogNetDeviceNetConfig& dlg) {
    std::vector<DWORD> values;
    auto* combo = dlg.Ctrl<QComboBox>(IDC_IFACE);
    for (int i = 0; i < combo->count(); ++i) values.push_back(combo->itemData(i).toUInt());
    return values;
}

// Gives the effective state, so a control inside a disabled parent counts as disabled.
bool Enabled(CDialogNetDeviceNetConfig& dlg, int id) { return dlg.GetDlgItem(id)->isEnabled(); }

TEST(NetSetupDialogTest, WhatEachModelOffers) {
    struct Case {
        int model;
        int lte;  // the record's LTEEnable
        bool wifi, band5g, lteBox, ntp;
        std::vector<DWORD> ifaces;
    };
    // The interface list follows from the other columns: 1 is in every list, 3 comes with WiFi,
    // and 2 comes last when the record has LTE on. Model 17 with LTE thus gives {1, 3, 2}, and 15
    // without it {1, 3}. Model 8 offers 2 when LTE is on although its LTE box is locked.
    const Case cases[] = {
        {8, 0, false, false, false, true, {1}},
        {8, 1, false, false, false, true, {1, 2}},  // unless the device reported LTE on
        {12, 1, false, false, true, true, {1, 2}},
        {16, 0, false, false, false, false, {1}},
        {15, 0, true, false, true, true, {1, 3}},
        {17, 1, true, false, true, true, {1, 3, 2}},
        {21, 0, true, false, true, true, {1, 3}},
        {10, 0, true, true, true, true, {1, 3}},
        {11, 1, true, true, true, true, {1, 3, 2}},
    };
    // The harness stays on model 8 for all cases; what differs comes from the model in the record.
    PageHarness h(8);
    for (const Case& c : cases) {
        NetInfoRecord r = Record(c.model);
        r.LteEnable = c.lte;
        CDialogNetDeviceNetConfig dlg(r);
        dlg.EnsureBuilt();
        const std::string what = "model " + std::to_string(c.model) + " LTE " + std::to_string(c.lte);
        EXPECT_EQ(Enabled(dlg, IDC_WIFI_ENABLE), c.wifi) << what;
        EXPECT_EQ(dlg.Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->isChecked(), c.wifi) << what;
        EXPECT_EQ(Enabled(dlg, IDC_WIFI_DHCP), c.wifi) << what;
        EXPECT_EQ(Enabled(dlg, IDC_WIFI_IP), c.wifi) << what;  // static WiFi address only with WiFi
        EXPECT_EQ(Enabled(dlg, IDC_BAND_5), c.band5g) << what;
        EXPECT_EQ(Enabled(dlg, IDC_LTE), c.lteBox) << what;
        EXPECT_EQ(Enabled(dlg, IDC_NTP), c.ntp) << what;
        EXPECT_EQ(Enabled(dlg, IDC_NTP_SERVER), c.ntp) << what;
        EXPECT_EQ(IfaceValues(dlg), c.ifaces) << what;
        // The record asks for interface 3 each time. Where WiFi is not offered that entry is
        // missing, and the selection falls back to 1.
        EXPECT_EQ(GetComboSelData(dlg.Ctrl<QComboBox>(IDC_IFACE)), c.wifi ? 3u : 1u) << what;
        // On a model without WiFi the flag is cleared in the record as the dialog is built, before
        // any click.
        EXPECT_EQ(dlg.GetNetInfo().WifiEnable, c.wifi ? 1 : 0) << what;
    }
}

TEST(NetSetupDialogTest, WifiRules) {
    PageHarness h(10);
    CDialogNetDeviceNetConfig dlg(Record(10));
    dlg.EnsureBuilt();
    auto* channels = dlg.Ctrl<QComboBox>(IDC_CHANNEL);
    EXPECT_EQ(GetComboSelData(channels), 11u);
    // A change of band refills the list and picks a fixed channel: 153 among the nine of 5 GHz,
    // then 5 among the thirteen of 2.4 GHz. The record's 11 is not brought back.
    dlg.Ctrl<QRadioButton>(IDC_BAND_5)->click();
    EXPECT_EQ(channels->count(), 9);
    EXPECT_EQ(GetComboSelData(channels), 153u);
    dlg.Ctrl<QRadioButton>(IDC_BAND_24)->click();
    EXPECT_EQ(channels->count(), 13);
    EXPECT_EQ(GetComboSelData(channels), 5u);

    // Station: no channel or band; the mode is in the record at once.
    dlg.Ctrl<QRadioButton>(IDC_STATION)->click();
    EXPECT_FALSE(Enabled(dlg, IDC_CHANNEL));
    EXPECT_FALSE(Enabled(dlg, IDC_BAND_5));
    // Read without a write or a close: the mode button changes the record directly.
    EXPECT_EQ(dlg.GetNetInfo().WifiMode, 0);
    dlg.Ctrl<QRadioButton>(IDC_AP)->click();
    EXPECT_TRUE(Enabled(dlg, IDC_BAND_5));

    // The password is editable only with WPA/WPA2 while WiFi is on.
    auto* password = dlg.Ctrl<QLineEdit>(IDC_PASSWORD);
    EXPECT_FALSE(password->isReadOnly());
    SelectComboByData(dlg.Ctrl<QComboBox>(IDC_ENCRYPT), 0);
    EXPECT_TRUE(password->isReadOnly());
    // Encryption is put back first, so the next lock can come only from WiFi being switched off.
    SelectComboByData(dlg.Ctrl<QComboBox>(IDC_ENCRYPT), 1);
    dlg.Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->click();
    EXPECT_TRUE(password->isReadOnly());
    EXPECT_FALSE(Enabled(dlg, IDC_SSID));
    // Switching WiFi off takes interface 3 out of the list, and switching it on again brings it
    // back.
    EXPECT_EQ(IfaceValues(dlg), (std::vector<DWORD>{1}));
    EXPECT_EQ(dlg.GetNetInfo().WifiEnable, 0);
    dlg.Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->click();
    EXPECT_EQ(IfaceValues(dlg), (std::vector<DWORD>{1, 3}));

    dlg.Ctrl<QCheckBox>(IDC_SHOW)->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    dlg.Ctrl<QCheckBox>(IDC_SHOW)->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Texts cut on every change, also when set by code.
    auto* ssid = dlg.Ctrl<QLineEdit>(IDC_SSID);
    // The characters "=" and ";" are dropped wherever the text comes from; the length limit is 31
    // for the SSID and 63 for the time server.
    ssid->setText("=abc;");
    EXPECT_EQ(ssid->text(), "abc");
    ssid->setText(QString(40, QLatin1Char('s')));
    EXPECT_EQ(ssid->text().size(), 31);
    auto* ntp = dlg.Ctrl<QLineEdit>(IDC_NTP_SERVER);
    ntp->setText(QString(70, QLatin1Char('n')));
    EXPECT_EQ(ntp->text().size(), 63);
    ntp->setText("-ntp.example.");
    // Leading "-" and trailing "." are checked after the edit is left. setText() does not emit
    // this signal, so the test sends it.
    emit ntp->editingFinished();
    EXPECT_EQ(ntp->text(), "ntp.example");
}

// In the six address fields a typed 127 becomes 1 with one message each; the two masks take a 0
// without any.
TEST(NetSetupDialogTest, FirstFieldGuardOnAddressesNotMasks) {
    PageHarness h(10);
    CDialogNetDeviceNetConfig dlg(Record(10));
    dlg.EnsureBuilt();
    for (int id : {IDC_LAN_IP, IDC_LAN_GATEWAY, IDC_LAN_DNS, IDC_WIFI_IP, IDC_WIFI_GATEWAY, IDC_WIFI_DNS}) {
        h.boxes.shown.clear();
        TypeAddressField(*dlg.Ctrl<CIpAddressEdit>(id), 0, "127");
        EXPECT_EQ(dlg.Ctrl<CIpAddressEdit>(id)->Field(0)->text(), "1") << id;
        ASSERT_EQ(h.boxes.shown.size(), 1u) << id;
        EXPECT_NE(h.boxes.shown[0].caption, L"提示");  // the plain box
    }
    h.boxes.shown.clear();
    for (int id : {IDC_LAN_MASK, IDC_WIFI_MASK}) {
        TypeAddressField(*dlg.Ctrl<CIpAddressEdit>(id), 0, "0");
        EXPECT_EQ(dlg.Ctrl<CIpAddressEdit>(id)->Field(0)->text(), "0") << id;
    }
    EXPECT_TRUE(h.boxes.shown.empty());
}

// Follows one dialog through the stages of a write in order: mask check, key length, password
// prompt, device result. Each stage is put right before the next write, so every message can be
// tied to a single cause.
TEST(NetSetupDialogTest, WriteChecksThenAsksThePasswordThenWrites) {
    PageHarness h(15);
    auto& dev = h.Devices();
    NetInfoRecord r = Record(15);
    // The set bits of this mask are not in one run, 255.255 then 0 then 255, which makes it
    // invalid.
    r.Mask = L"255.255.0.255";
    CDialogNetDeviceNetConfig dlg(r);
    dlg.EnsureBuilt();
    // Clearing the boxes first means the texts compared after a write come from that write alone.
    const auto write = [&] {
        h.boxes.shown.clear();
        dlg.Ctrl<QPushButton>(IDC_WRITE)->click();
    };
    write();
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, L"LAN 子网掩码无效!");
    EXPECT_EQ(h.boxes.shown[0].caption, L"提示");

    dlg.Ctrl<CIpAddressEdit>(IDC_LAN_MASK)->SetText("255.255.255.255");
    // Seven characters, one short of the minimum while encryption is on.
    dlg.Ctrl<QLineEdit>(IDC_PASSWORD)->setText("1234567");
    write();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"WIFI密码最少需要8个字符"}));
    SelectComboByData(dlg.Ctrl<QComboBox>(IDC_ENCRYPT), 0);  // without encryption the length is not checked

    // The device wants its password: a cancel writes and says nothing, a wrong one says so.
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    write();
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_TRUE(dev.writtenNetInfo.empty());
    h.modal.hook = [](QDialog& d) {
        // The cast to a reference throws if another dialog opens, so the test cannot go on with
        // the wrong one.
        auto& prompt = dynamic_cast<CDialogPasswdInput&>(d);
        // The prompt has its own IDC_PASSWORD, hence the namespace; the plain name is the WiFi key
        // of the set-up dialog.
        prompt.Ctrl<CASCIIEdit>(passwd_input::IDC_PASSWORD)->setText("wrong");
        prompt.Ctrl<QPushButton>(IDOK)->click();
        return IDOK;
    };
    write();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"密码验证失败，请确保软件和设备通信正常并输入正确的密码!"}));
    EXPECT_EQ(h.boxes.shown[0].caption, L"提示");
    EXPECT_TRUE(dev.writtenNetInfo.empty());

    // The hook still types "wrong", so it is the empty password, not the prompt's answer, that
    // lets the next writes through.
    dev.acceptedPasswords = {L""};
    dev.setNetInfoResult = 0;
    write();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设置设备信息失败！"}));
    dev.setNetInfoResult = 1;
    write();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设置设备信息成功！"}));
    // Two records: the fake also keeps the one from the write it reported as failed.
    ASSERT_EQ(dev.writtenNetInfo.size(), 2u);
    EXPECT_EQ(dev.writtenNetInfo[1].Mask, L"255.255.255.255");
    EXPECT_EQ(dev.writtenNetInfo[1].WifiEncrypt, 0);
    // Turning encryption off does not clear the key; it is still sent as typed.
    EXPECT_EQ(dev.writtenNetInfo[1].WifiPasswd, L"1234567");
}

// Enter and close differ in the dialog's result only. Both hand back the edited controls, so a
// caller that reads the record after a cancel sees the edits too.
TEST(NetSetupDialogTest, EnterAndCloseHandBackEveryControl) {
    PageHarness h(10);
    for (bool enter : {true, false}) {
        CDialogNetDeviceNetConfig dlg(Record(10));
        dlg.EnsureBuilt();
        dlg.Ctrl<QRadioButton>(IDC_WIFI_STATIC)->click();
        dlg.Ctrl<CIpAddressEdit>(IDC_WIFI_IP)->SetText("10.1.2.3");
        // LTE has to be switched on before interface 2 is selected below, because that entry
        // exists only while LTE is on.
        dlg.Ctrl<QCheckBox>(IDC_LTE)->click();
        SelectComboByData(dlg.Ctrl<QComboBox>(IDC_IFACE), 2);
        dlg.Ctrl<QLineEdit>(IDC_SSID)->setText("=guest;");
        if (enter) QTest::keyClick(&dlg, Qt::Key_Return);
        else dlg.Ctrl<QPushButton>(IDCANCEL)->click();
        EXPECT_EQ(dlg.result(), enter ? IDOK : IDCANCEL);
        const NetInfoRecord r = dlg.GetNetInfo();
        EXPECT_EQ(r.WifiDhcpOff, 1) << enter;
        EXPECT_EQ(r.WifiIp, L"10.1.2.3") << enter;
        EXPECT_EQ(r.LteEnable, 1) << enter;
        EXPECT_EQ(r.Iface, 2) << enter;
        EXPECT_EQ(r.WifiSsid, L"guest") << enter;
        // An address that was not touched comes back as the record gave it.
        EXPECT_EQ(r.Ip, L"192.168.1.20") << enter;
    }
}

TEST(NetSetupDialogTest, ReadFromDevice) {
    PageHarness h(8);
    auto& dev = h.Devices();
    CDialogNetDeviceNetConfig dlg(Record(8));
    dlg.EnsureBuilt();
    // The fake has no record to give yet, so the read fails with a message and the dialog's record
    // stays as it was.
    dlg.Ctrl<QPushButton>(IDC_READ)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"获取设备信息失败！"}));
    EXPECT_EQ(h.boxes.shown[0].caption, L"提示");
    EXPECT_EQ(dlg.GetNetInfo().Ip, L"192.168.1.20");

    NetInfoRecord fromDevice = Record(8);
    fromDevice.DhcpOff = 0;
    fromDevice.Ip = L"172.16.0.9";
    dev.netInfo = fromDevice;
    dlg.Ctrl<QPushButton>(IDC_READ)->click();
    // The address read is shown even though DHCP is on; the field is just locked.
    EXPECT_EQ(dlg.Ctrl<CIpAddressEdit>(IDC_LAN_IP)->Text(), "172.16.0.9");
    EXPECT_TRUE(dlg.Ctrl<QRadioButton>(IDC_LAN_DHCP)->isChecked());
    EXPECT_FALSE(Enabled(dlg, IDC_LAN_IP));
}

TEST(NetSetupDialogTest, TextsFitInBothLanguages) {
    PageHarness h(10);
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(lang);
        // A new dialog for each language, built after the switch, so its texts and sizes are made
        // in that language from the start.
        CDialogNetDeviceNetConfig dlg(Record(10));
        dlg.EnsureBuilt();
        // The texts are measured at the size the layout asks for; a smaller window would clip them
        // for no fault of the texts.
        dlg.resize(dlg.sizeHint());
        dlg.show();
        // Entry 1 is the WiFi interface, as this record offers {1, 3}; its spelling differs
        // between the languages.
        EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_IFACE)->itemText(1),
                  lang == testkit::UiLanguage::English ? "WiFi" : "WIFI");
        // Each helper returns its findings as texts, and each one is reported without stopping, so
        // a single run lists every problem.
        for (const auto& problem : testkit::EmptyBoundTexts(dlg)) ADD_FAILURE() << problem;
        for (const auto& problem : testkit::ClippedTexts(&dlg)) ADD_FAILURE() << problem;
        for (const auto& problem : testkit::OverlappingControls(&dlg)) ADD_FAILURE() << problem;
    }
}

}  // namespace

}  // namespace net_setup
