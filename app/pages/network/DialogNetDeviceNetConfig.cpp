/*
 * Edits one logger's network record in a dialog and exchanges it with the device. m_info is the
 * single working copy: LoadRecord shows it, the click handlers keep a few of its members current,
 * and ReadControls takes the editable values back before a write or a close. m_caps limits what
 * the model can offer. BuildDialog has to run first, because OnDialogInit and LoadRecord look the
 * controls up by id. OnWrite checks the record and the device password before it sends anything,
 * and OnRead replaces the record and shows it afresh.
 */
#include "app/pages/network/DialogNetDeviceNetConfig.h"

#include "app/kit/CtrlTexts.h"
#include "app/device/CommandEnd.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/device/NetAddressHelpers.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ShowPasswordToggle.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/pages/network/DialogNetDeviceNetConfigIds.h"
#include "app/pages/network/IpFirstOctetGuard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These numbers are the item data of the default-interface combo and are what the record's Iface
// holds, so they have to agree with the values in DefaultIfaceOptions().
constexpr DWORD kIfaceEthernet = 1;
constexpr DWORD kIfaceLte = 2;
constexpr DWORD kIfaceWifi = 3;

// The four address controls of an interface with their labels and record texts.
struct AddressRow {
    int ctrlId;
    int labelId;
    // A pointer to the record's member, so that one loop can show or read the four texts of either
    // interface.
    std::wstring NetInfoRecord::*text;
};
using AddressRows = AddressRow[4];
constexpr AddressRows kLanAddresses = {
    {net_setup::IDC_LAN_IP, net_setup::IDC_IP_LABEL, &NetInfoRecord::Ip},
    {net_setup::IDC_LAN_MASK, net_setup::IDC_MASK_LABEL, &NetInfoRecord::Mask},
    {net_setup::IDC_LAN_GATEWAY, net_setup::IDC_GATEWAY_LABEL, &NetInfoRecord::Gateway},
    {net_setup::IDC_LAN_DNS, net_setup::IDC_DNS_LABEL, &NetInfoRecord::Dns}};
constexpr AddressRows kWifiAddresses = {
    {net_setup::IDC_WIFI_IP, net_setup::IDC_WIFI_IP_LABEL, &NetInfoRecord::WifiIp},
    {net_setup::IDC_WIFI_MASK, net_setup::IDC_WIFI_MASK_LABEL, &NetInfoRecord::WifiMask},
    {net_setup::IDC_WIFI_GATEWAY, net_setup::IDC_WIFI_GATEWAY_LABEL, &NetInfoRecord::WifiGateway},
    {net_setup::IDC_WIFI_DNS, net_setup::IDC_WIFI_DNS_LABEL, &NetInfoRecord::WifiDns}};
// Masks take any value; addresses, gateways and name servers have their first field guarded.
constexpr int kGuardedAddresses[] = {net_setup::IDC_LAN_IP, net_setup::IDC_LAN_GATEWAY, net_setup::IDC_LAN_DNS,
                                     net_setup::IDC_WIFI_IP, net_setup::IDC_WIFI_GATEWAY, net_setup::IDC_WIFI_DNS};


// Finds the caption of an entry by its value; 0 means that the value is not among the options.
UINT IfaceStringId(DWORD value) {
    for (const ComboItem& item : DefaultIfaceOptions())
        if (item.value == value) return item.stringId;
    return 0;
}

}  // namespace

// Works on its own copy of the record, so the caller sees edits only through GetNetInfo(). The
// capabilities are looked up once, from the model in the record passed in.
CDialogNetDeviceNetConfig::CDialogNetDeviceNetConfig(const NetInfoRecord& info, QWidget* parent)
    : CBaseDlg(net_setup::kTemplate, parent), m_info(info), m_caps(GetNetSetupCaps(info.Device.Model)) {}

// Creates the controls, then binds texts and rules, then connects the handlers; it shows no record
// values. The later steps fetch controls with Ctrl<> by id, so a control has to be added above
// before anything below refers to it.
void CDialogNetDeviceNetConfig::BuildDialog() {
    // Identity.
    auto* identity = new QFormLayout;
    for (auto [label, edit] : {std::pair{net_setup::IDC_TYPE_LABEL, net_setup::IDC_TYPE},
                               {net_setup::IDC_SERIAL_LABEL, net_setup::IDC_SERIAL},
                               {net_setup::IDC_MAC_LABEL, net_setup::IDC_MAC}}) {
        auto* text = AddCtrl<QLineEdit>(edit);
        text->setReadOnly(true);
        identity->addRow(AddCtrl<QLabel>(label), text);
        BindTemplateText(label);
    }

    // Rows of label and control; the address controls keep the width of their four fields.
    const auto addRow = [](QGridLayout* grid, QWidget* label, QLayout* control) {
        // A new QGridLayout already counts one row, so the first row added to the wired grid lands
        // in row 1. In the WiFi grid row 0 holds the enable box, and the rows follow it from 1.
        const int row = grid->rowCount();
        if (label) grid->addWidget(label, row, 0);
        grid->addLayout(control, row, 1);
    };
    const auto addWidgetRow = [](QGridLayout* grid, QWidget* label, QWidget* control) {
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
    };
    const auto radioPair = [this](int first, int second) {
        // Each pair needs a group of its own. Radio buttons under one parent exclude each other by
        // default, so without it the mode, band and DHCP pairs of the WiFi box would allow just
        // one tick among them.
        auto* group = new QButtonGroup(this);
        auto* pair = new QHBoxLayout;
        for (int id : {first, second}) {
            auto* radio = AddCtrl<QRadioButton>(id);
            group->addButton(radio);
            pair->addWidget(radio);
            BindTemplateText(id);
        }
        pair->addStretch(1);
        return pair;
    };
    const auto label = [this](int id) {
        auto* text = AddCtrl<QLabel>(id);
        BindTemplateText(id);
        return text;
    };
    const auto addAddresses = [&](const AddressRows& rows, QGridLayout* grid) {
        for (const AddressRow& a : rows) {
            auto* ip = AddCtrl<CIpAddressEdit>(a.ctrlId);
            // One and a half times the minimum width at most: a hint of 120 pixels gives a limit
            // of 180.
            ip->setMaximumWidth(ip->minimumSizeHint().width() * 3 / 2);
            auto* box = new QHBoxLayout;
            box->addWidget(ip, 1);
            box->addStretch(0);
            addRow(grid, label(a.labelId), box);
        }
    };

    // Wired interface.
    auto* lan = AddCtrl<QGroupBox>(net_setup::IDC_LAN_GROUP);
    auto* lanGrid = new QGridLayout(lan);
    addRow(lanGrid, nullptr, radioPair(net_setup::IDC_LAN_DHCP, net_setup::IDC_LAN_STATIC));
    addAddresses(kLanAddresses, lanGrid);
    lanGrid->setColumnStretch(1, 1);

    // WiFi.
    auto* wifi = AddCtrl<QGroupBox>(net_setup::IDC_WIFI_GROUP);
    auto* wifiGrid = new QGridLayout(wifi);
    wifiGrid->addWidget(AddCtrl<QCheckBox>(net_setup::IDC_WIFI_ENABLE), 0, 0, 1, 2);
    addRow(wifiGrid, label(net_setup::IDC_MODE_LABEL), radioPair(net_setup::IDC_AP, net_setup::IDC_STATION));
    auto* ssid = AddCtrl<CASCIIEdit>(net_setup::IDC_SSID);
    ssid->ExcludeIniChars();
    addWidgetRow(wifiGrid, label(net_setup::IDC_SSID_LABEL), ssid);
    addWidgetRow(wifiGrid, label(net_setup::IDC_ENCRYPT_LABEL), AddCtrl<QComboBox>(net_setup::IDC_ENCRYPT));
    auto* password = AddCtrl<CASCIIEdit>(net_setup::IDC_PASSWORD);
    password->setEchoMode(QLineEdit::Password);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password, 1);
    passwordRow->addWidget(AddCtrl<QCheckBox>(net_setup::IDC_SHOW));
    addRow(wifiGrid, label(net_setup::IDC_PASSWORD_LABEL), passwordRow);
    addRow(wifiGrid, label(net_setup::IDC_BAND_LABEL), radioPair(net_setup::IDC_BAND_24, net_setup::IDC_BAND_5));
    addWidgetRow(wifiGrid, label(net_setup::IDC_CHANNEL_LABEL), AddCtrl<QComboBox>(net_setup::IDC_CHANNEL));
    addRow(wifiGrid, nullptr, radioPair(net_setup::IDC_WIFI_DHCP, net_setup::IDC_WIFI_STATIC));
    addAddresses(kWifiAddresses, wifiGrid);
    wifiGrid->setColumnStretch(1, 1);

    // Mobile, time and default interface.
    auto* more = new QGridLayout;
    more->addWidget(AddCtrl<QCheckBox>(net_setup::IDC_LTE), 0, 0);
    more->addWidget(AddCtrl<QCheckBox>(net_setup::IDC_NTP), 1, 0);
    auto* ntp = AddCtrl<CCustomEdit>(net_setup::IDC_NTP_SERVER);
    ntp->AddAllowedChars(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.");
    more->addWidget(ntp, 1, 1);
    more->addWidget(label(net_setup::IDC_IFACE_LABEL), 2, 0);
    more->addWidget(AddCtrl<QComboBox>(net_setup::IDC_IFACE), 2, 1);
    more->setColumnStretch(1, 1);

    // The wired group with the other settings below it beside the taller WiFi group.
    auto* left = new QVBoxLayout;
    left->addWidget(lan);
    left->addLayout(more);
    left->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(wifi, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(identity);
    layout->addLayout(columns, 1);
    layout->addLayout(AddButtonRow(*this, {net_setup::IDC_WRITE, net_setup::IDC_READ}, {IDCANCEL}));

    for (int id : {net_setup::IDC_LAN_GROUP, net_setup::IDC_WIFI_GROUP, net_setup::IDC_WIFI_ENABLE, net_setup::IDC_SHOW,
                   net_setup::IDC_LTE, net_setup::IDC_NTP})
        BindTemplateText(id);
    BindCombo(net_setup::IDC_ENCRYPT, WifiEncryptOptions(), 0);
    auto* iface = Ctrl<QComboBox>(net_setup::IDC_IFACE);
    // The entries come and go with WiFi and LTE, so the captions are looked up again from each
    // item's data. Renaming in place keeps the items and the selection.
    BindRetext(iface, [iface] {
        for (int i = 0; i < iface->count(); ++i)
            iface->setItemText(i, Q(LoadLangString(IfaceStringId(iface->itemData(i).toUInt()))));
    });

    // Rules on the texts, also for text set by code.
    AttachTextRule(ssid, [](const QString& t) { return Q(TrimSsid(t.toStdWString())); }, TextRuleCaret::Keep);
    AttachTextRule(ntp, [](const QString& t) { return t.left(net_setup::kMaxNtpServer); }, TextRuleCaret::Keep);
    // The host name is cleaned only once editing ends, so a half-typed name is left alone. The
    // comparison avoids setting the same text again.
    connect(ntp, &QLineEdit::editingFinished, this, [ntp] {
        const QString clean = Q(SanitizeHostName(ntp->text().toStdWString()));
        if (clean != ntp->text()) ntp->setText(clean);
    });
    for (int id : kGuardedAddresses) GuardIpAddress(Ctrl<CIpAddressEdit>(id), {});
    m_show = new CShowPasswordToggle(Ctrl<QCheckBox>(net_setup::IDC_SHOW), {password});

    // The user's clicks.
    const auto onClick = [this](int id, auto handler) {
        // clicked() follows the user's clicks and is not emitted by setChecked(). LoadRecord can
        // therefore set buttons without running these handlers, and has to bring the dependent
        // controls into line itself.
        connect(Ctrl<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(net_setup::IDC_WIFI_ENABLE, [this] { OnWifiEnable(); });
    onClick(net_setup::IDC_AP, [this] { OnMode(true); });
    onClick(net_setup::IDC_STATION, [this] { OnMode(false); });
    // Changing the band rebuilds the channel list and starts from that band's default, while
    // LoadRecord asks for the record's own channel.
    onClick(net_setup::IDC_BAND_24, [this] { FillChannels(false, DefaultWifiChannel(false)); });
    onClick(net_setup::IDC_BAND_5, [this] { FillChannels(true, DefaultWifiChannel(true)); });
    onClick(net_setup::IDC_LAN_DHCP, [this] { OnAddressMode(false, false); });
    onClick(net_setup::IDC_LAN_STATIC, [this] { OnAddressMode(false, true); });
    onClick(net_setup::IDC_WIFI_DHCP, [this] { OnAddressMode(true, false); });
    onClick(net_setup::IDC_WIFI_STATIC, [this] { OnAddressMode(true, true); });
    onClick(net_setup::IDC_LTE, [this](bool on) { SetIfaceEntry(kIfaceLte, on); });
    onClick(net_setup::IDC_NTP, [this](bool on) { Ctrl<QLineEdit>(net_setup::IDC_NTP_SERVER)->setEnabled(on); });
    onClick(net_setup::IDC_WRITE, [this] { OnWrite(); });
    onClick(net_setup::IDC_READ, [this] { OnRead(); });
    onClick(IDCANCEL, [this] { reject(); });
    // Unlike clicked(), this signal also fires when code changes the selection, so the password
    // rule follows a record being loaded as well.
    connect(Ctrl<QComboBox>(net_setup::IDC_ENCRYPT), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ApplyEncryptRule(); });
}

// Fills the interface list before showing the record. The wired entry goes in first and no call
// removes it, so the list is never empty when index 0 is chosen as the fallback.
BOOL CDialogNetDeviceNetConfig::OnDialogInit() {
    auto* iface = Ctrl<QComboBox>(net_setup::IDC_IFACE);
    iface->clear();
    SetIfaceEntry(kIfaceEthernet, true);
    if (m_caps.wifi && m_info.WifiEnable) SetIfaceEntry(kIfaceWifi, true);
    if (m_caps.lte && m_info.LteEnable) SetIfaceEntry(kIfaceLte, true);
    LoadRecord();
    return TRUE;
}

// Shows the whole of m_info, both on opening and after a read from the device. The order matters
// towards the end: the WiFi state has to be settled before the interface entries, and these before
// the selected interface.
void CDialogNetDeviceNetConfig::LoadRecord() {
    const NetInfoRecord& r = m_info;
    Ctrl<QLineEdit>(net_setup::IDC_TYPE)->setText(Q(GetDeviceTypeName(r.Device.Model)));
    Ctrl<QLineEdit>(net_setup::IDC_SERIAL)->setText(Q(r.Device.SerialNo));
    Ctrl<QLineEdit>(net_setup::IDC_MAC)->setText(Q(r.Device.Mac));

    const auto showAddresses = [this, &r](const AddressRows& rows) {
        for (const AddressRow& a : rows) {
            // A text that is no dotted address shows as 0.0.0.0.
            BYTE b[4] = {0, 0, 0, 0};
            if (!ParseIpv4Text(r.*a.text, b)) std::fill(std::begin(b), std::end(b), BYTE(0));
            Ctrl<CIpAddressEdit>(a.ctrlId)->SetAddress(std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                                                       std::uint32_t(b[2]) << 8 | b[3]);
        }
    };
    const auto enableAddresses = [this](const AddressRows& rows, bool on) {
        for (const AddressRow& a : rows) Ctrl<CIpAddressEdit>(a.ctrlId)->setEnabled(on);
    };
    showAddresses(kLanAddresses);
    // DhcpOff is inverted against the button: 0 ticks the DHCP button and locks the four address
    // boxes, any other value ticks the static one and opens them.
    Ctrl<QRadioButton>(r.DhcpOff ? net_setup::IDC_LAN_STATIC : net_setup::IDC_LAN_DHCP)->setChecked(true);
    enableAddresses(kLanAddresses, r.DhcpOff != 0);

    showAddresses(kWifiAddresses);
    for (int id : {net_setup::IDC_WIFI_DHCP, net_setup::IDC_WIFI_STATIC})
        Ctrl<QRadioButton>(id)->setEnabled(m_caps.wifi);
    // A model without WiFi shows DHCP ticked and its addresses locked, whatever WifiDhcpOff says.
    const bool wifiStatic = m_caps.wifi && r.WifiDhcpOff;
    Ctrl<QRadioButton>(wifiStatic ? net_setup::IDC_WIFI_STATIC : net_setup::IDC_WIFI_DHCP)->setChecked(true);
    enableAddresses(kWifiAddresses, wifiStatic);

    auto* lte = Ctrl<QCheckBox>(net_setup::IDC_LTE);
    lte->setChecked(m_caps.lte && r.LteEnable);
    lte->setEnabled(m_caps.lte);

    Ctrl<QLineEdit>(net_setup::IDC_SSID)->setText(Q(r.WifiSsid));
    Ctrl<QLineEdit>(net_setup::IDC_PASSWORD)->setText(Q(r.WifiPasswd));
    SelectComboByData(Ctrl<QComboBox>(net_setup::IDC_ENCRYPT), static_cast<DWORD>(r.WifiEncrypt));

    Ctrl<QRadioButton>(r.WifiFreq ? net_setup::IDC_BAND_5 : net_setup::IDC_BAND_24)->setChecked(true);
    // The list depends on the band, so it is rebuilt for the record's band before the record's
    // channel can be selected.
    FillChannels(r.WifiFreq != 0, r.WifiChnl);

    auto* wifiBox = Ctrl<QCheckBox>(net_setup::IDC_WIFI_ENABLE);
    wifiBox->setChecked(m_caps.wifi && r.WifiEnable);
    wifiBox->setEnabled(m_caps.wifi);
    // Only 1 means access point; any other mode shows as station.
    Ctrl<QRadioButton>(r.WifiMode == 1 ? net_setup::IDC_AP : net_setup::IDC_STATION)->setChecked(true);
    OnWifiEnable();  // the record's WIFIEnable becomes the box's state

    auto* ntp = Ctrl<QCheckBox>(net_setup::IDC_NTP);
    ntp->setChecked(m_caps.ntp && r.NtpEnable);
    ntp->setEnabled(m_caps.ntp);
    Ctrl<QLineEdit>(net_setup::IDC_NTP_SERVER)->setText(Q(r.NtpServer));
    Ctrl<QLineEdit>(net_setup::IDC_NTP_SERVER)->setEnabled(ntp->isChecked());

    // r refers to m_info, so WifiEnable is read here as OnWifiEnable has just left it. A record
    // with WiFi on, opened for a model without WiFi, has 0 by now and gets no WiFi entry.
    SetIfaceEntry(kIfaceLte, r.LteEnable != 0);
    SetIfaceEntry(kIfaceWifi, r.WifiEnable != 0);
    auto* iface = Ctrl<QComboBox>(net_setup::IDC_IFACE);
    // Has to come last, because adding an entry also selects it. If the record names an interface
    // that has no entry, for example 3 while WiFi is off, the first entry is taken instead.
    if (iface->findData(static_cast<uint>(r.Iface)) < 0) iface->setCurrentIndex(0);
    else SelectComboByData(iface, static_cast<DWORD>(r.Iface));
}

// Brings everything that depends on the WiFi box into line with it: the controls,
// m_info.WifiEnable, the WiFi entry of the interface list and the password rule. It serves the
// user's click as well as LoadRecord.
void CDialogNetDeviceNetConfig::OnWifiEnable() {
    const bool on = Ctrl<QCheckBox>(net_setup::IDC_WIFI_ENABLE)->isChecked();
    for (int id : {net_setup::IDC_AP, net_setup::IDC_STATION, net_setup::IDC_SSID, net_setup::IDC_PASSWORD,
                   net_setup::IDC_ENCRYPT, net_setup::IDC_CHANNEL, net_setup::IDC_BAND_24, net_setup::IDC_SHOW})
        GetDlgItem(id)->setEnabled(on);
    GetDlgItem(net_setup::IDC_BAND_5)->setEnabled(on && m_caps.band5g);
    m_info.WifiEnable = on ? 1 : 0;
    // The loop above opened the channel and band controls for either mode; this narrows them to
    // access point mode. The mode comes from m_info, not from the radio buttons, which is why
    // OnMode keeps WifiMode current.
    if (on) {
        const bool ap = m_info.WifiMode == 1;
        GetDlgItem(net_setup::IDC_CHANNEL)->setEnabled(ap);
        GetDlgItem(net_setup::IDC_BAND_24)->setEnabled(ap);
        GetDlgItem(net_setup::IDC_BAND_5)->setEnabled(ap && m_caps.band5g);
    }
    SetIfaceEntry(kIfaceWifi, on);
    ApplyEncryptRule();
}

// The password can be edited only while WiFi is on and the encryption choice has the value 1.
// Otherwise the field turns read-only but keeps its text, and ReadControls still stores that text.
void CDialogNetDeviceNetConfig::ApplyEncryptRule() {
    const bool encrypted = GetComboSelData(Ctrl<QComboBox>(net_setup::IDC_ENCRYPT)) == 1;
    Ctrl<QLineEdit>(net_setup::IDC_PASSWORD)
        ->setReadOnly(!(encrypted && Ctrl<QCheckBox>(net_setup::IDC_WIFI_ENABLE)->isChecked()));
}

// Stores the mode at once, since OnWifiEnable reads it from m_info when WiFi is switched off and
// on again. Channel and band can be chosen only for an access point, and the 5G button also needs
// a model that supports it.
void CDialogNetDeviceNetConfig::OnMode(bool ap) {
    m_info.WifiMode = ap ? 1 : 0;
    if (!Ctrl<QRadioButton>(ap ? net_setup::IDC_AP : net_setup::IDC_STATION)->isChecked()) return;
    GetDlgItem(net_setup::IDC_CHANNEL)->setEnabled(ap);
    GetDlgItem(net_setup::IDC_BAND_24)->setEnabled(ap);
    GetDlgItem(net_setup::IDC_BAND_5)->setEnabled(ap && m_caps.band5g);
}

// Rebuilds the channel list for one band. The requested channel is selected only if the band has
// it: asking for 36 in a list that lacks it leaves the first entry selected. With no request the
// first entry stays selected too.
void CDialogNetDeviceNetConfig::FillChannels(bool band5g, std::optional<int> select) {
    auto* combo = Ctrl<QComboBox>(net_setup::IDC_CHANNEL);
    combo->clear();
    for (int channel : WifiChannels(band5g)) AddComboItem(combo, static_cast<DWORD>(channel), QString::number(channel));
    combo->setCurrentIndex(0);
    if (select && combo->findData(static_cast<uint>(*select)) >= 0) SelectComboByData(combo, static_cast<DWORD>(*select));
}

// Does nothing if the list is already as asked, so repeated calls neither duplicate an entry nor
// move the selection. A newly added entry becomes the selected one, which LoadRecord corrects
// afterwards.
void CDialogNetDeviceNetConfig::SetIfaceEntry(DWORD value, bool present) {
    auto* combo = Ctrl<QComboBox>(net_setup::IDC_IFACE);
    const int at = combo->findData(static_cast<uint>(value));
    if (present && at < 0) {
        AddComboItem(combo, value, Q(LoadLangString(IfaceStringId(value))));
        SelectComboByData(combo, value);
    } else if (!present && at >= 0) {
        // Has to be read before the removal, which changes the current index. With entries 1, 3, 2
        // and LTE (2) selected, removing LTE selects the wired entry; if another entry was
        // selected, it stays so.
        const bool selected = combo->currentIndex() == at;
        combo->removeItem(at);
        if (selected) combo->setCurrentIndex(0);
    }
}

// Opens the four address boxes of one interface for a fixed address or locks them for DHCP, and
// notes the choice in the record. For example, (true, false) locks the WiFi boxes and sets
// WifiDhcpOff to 0.
void CDialogNetDeviceNetConfig::OnAddressMode(bool wifi, bool fixed) {
    for (const AddressRow& a : wifi ? kWifiAddresses : kLanAddresses) Ctrl<CIpAddressEdit>(a.ctrlId)->setEnabled(fixed);
    (wifi ? m_info.WifiDhcpOff : m_info.DhcpOff) = fixed ? 1 : 0;
}

// Copies the controls into m_info, disabled ones included, so addresses survive a switch to DHCP
// and the WiFi settings survive switching WiFi off. The identity fields are not read back; Device
// stays as it was received.
void CDialogNetDeviceNetConfig::ReadControls() {
    NetInfoRecord& r = m_info;
    const auto checked = [this](int id) { return Ctrl<QAbstractButton>(id)->isChecked() ? 1 : 0; };
    const auto comboData = [this](int id) { return static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(id))); };
    for (const AddressRows* rows : {&kLanAddresses, &kWifiAddresses})
        for (const AddressRow& a : *rows) r.*a.text = Ctrl<CIpAddressEdit>(a.ctrlId)->Text().toStdWString();
    // The record stores the opposite of the button: DHCP ticked gives 1 - 1 = 0, static gives 1.
    // WifiFreq below works the same way, with 0 for 2.4G.
    r.DhcpOff = 1 - checked(net_setup::IDC_LAN_DHCP);
    r.WifiDhcpOff = 1 - checked(net_setup::IDC_WIFI_DHCP);
    r.WifiSsid = TrimSsid(Ctrl<QLineEdit>(net_setup::IDC_SSID)->text().toStdWString());
    r.WifiPasswd = Ctrl<QLineEdit>(net_setup::IDC_PASSWORD)->text().toStdWString();
    r.WifiEncrypt = comboData(net_setup::IDC_ENCRYPT);
    r.WifiChnl = comboData(net_setup::IDC_CHANNEL);
    r.WifiMode = checked(net_setup::IDC_AP);
    r.WifiFreq = 1 - checked(net_setup::IDC_BAND_24);
    r.WifiEnable = checked(net_setup::IDC_WIFI_ENABLE);
    r.LteEnable = checked(net_setup::IDC_LTE);
    r.NtpEnable = checked(net_setup::IDC_NTP);
    r.NtpServer = Ctrl<QLineEdit>(net_setup::IDC_NTP_SERVER)->text().toStdWString();
    r.Iface = comboData(net_setup::IDC_IFACE);
}

// Handles both Enter keys itself and returns before the base class, since QDialog would answer
// Enter by clicking its default button.
void CDialogNetDeviceNetConfig::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Every control, as the close button stores them.
        ReadControls();
        done(IDOK);
        return;
    }
    CBaseDlg::keyPressEvent(event);
}

// Closing does not discard the edits: the controls are read before done(), so the caller finds
// them in GetNetInfo() although the result is IDCANCEL.
void CDialogNetDeviceNetConfig::reject() {
    ReadControls();
    done(IDCANCEL);
}

// Sends the edited record to the device. The steps run from cheap to costly: read the controls,
// check the values, ask for the device password, then wait for the device. Any step that fails
// ends the write, and the dialog stays open with the edits.
void CDialogNetDeviceNetConfig::OnWrite() {
    ReadControls();
    // An id other than 0 means that a rule is broken, and the message says which one.
    if (const NetInfoCheck check = CheckNetInfo(m_info); check.id) {
        ShowNoticeMessage(this, check.message);
        return;
    }
    std::wstring message;
    BOOL failed = FALSE;
    if (!VerifyDevicePassword(message, &failed)) {
        // A cancelled prompt says nothing; a refused password says so.
        if (failed) ShowNoticeMessage(this, message);
        return;
    }
    // The command carries its own copy of the record, so later changes to m_info cannot reach a
    // write that is under way.
    const auto written = WaitForDevice(this, DeviceCommand{net_setup::IDS_MAY_STILL_TAKE_SETTINGS},
                                       [info = m_info](IDeviceMgr& devices) { return devices.SetNetInfo(&info); });
    if (!written) return;  // the user stopped waiting (told what the device may still do)
    // Three outcomes are told apart here: a confirmed write, a plain failure, and a command whose
    // end is unknown. The last must not be reported as a failure, since the device may have taken
    // the settings.
    if (!written->value && CommandEndUnknown(written->detail)) {
        // Nobody knows whether it took them: what it holds now tells.
        const DevConnectInfo device = GetDeviceMgr()->GetCurDevice();
        const auto held = WaitForDevice(this, [info = m_info](IDeviceMgr& devices) {
            const HeldSettings h = devices.NetInfoHeld(info);
            // Settings that could not be read become an empty result, so StateReadText can tell
            // them from settings that were read and found to be the same or different.
            return h == HeldSettings::NotRead ? std::nullopt : std::optional(h);
        });
        const std::wstring state = StateReadText(held, device, [](HeldSettings h) {
            return DeviceStateSeen{h == HeldSettings::Same ? kStrSeenSettingsSame : kStrSeenSettingsDiffer, {}};
        });
        ShowNoticeMessage(this, UnknownEndText(DeviceCommandKind::NetSettings, device, written->detail, {}, state));
        ListenForLateAnswer(DeviceCommandKind::NetSettings, device, written->detail);
        return;
    }
    ShowNoticeMessageById(this, written->value ? net_setup::IDS_WRITE_OK : net_setup::IDS_WRITE_FAILED);
}

// Replaces the record with what the device holds, so edits not yet written are overwritten. Two
// failures are kept apart: an empty outer result means that the user stopped waiting and gets no
// message here, an empty value means that the read failed and is reported.
void CDialogNetDeviceNetConfig::OnRead() {
    const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
        NetInfoRecord info;
        return devices.GetNetInfo(&info) ? std::optional(info) : std::nullopt;
    });
    if (!read) return;  // the user stopped waiting
    if (!read->value) {
        ShowNoticeMessageById(this, net_setup::IDS_READ_FAILED);
        return;
    }
    // Reached only after a successful read; until here the record and the controls are untouched.
    m_info = *read->value;
    LoadRecord();
}
