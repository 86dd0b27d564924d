#include "app/pages/network/WIFIConfig.h"

#include "app/GenGlobal.h"
#include "app/comm/NetAddressHelpers.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/ShowPasswordToggle.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/network/IpFirstOctetGuard.h"
#include "app/pages/network/NetFormRows.h"
#include "app/pages/network/WIFIConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr UINT IDS_WIFI_AUTO = 830;
constexpr UINT IDS_WIFI_LTE = 832;
constexpr UINT IDS_WIFI_WIFI = 851;

constexpr std::pair<int, UINT> kTexts[] = {
    {IDC_WLAN_ENABLE, 854},        {IDC_WLAN_MODE_LABEL, 855},     {IDC_WLAN_BAND_LABEL, 856},
    {IDC_WLAN_SSID_LABEL, 857},    {IDC_WLAN_SECURITY_LABEL, 858}, {IDC_WLAN_KEY_LABEL, 859},
    {IDC_WLAN_SHOW_KEY, 860},      {IDC_WLAN_CHANNEL_LABEL, 861},  {IDC_WLAN_DHCP, 862},
    {IDC_WLAN_STATIC, 863},        {IDC_WLAN_IP_LABEL, 864},       {IDC_WLAN_MASK_LABEL, 865},
    {IDC_WLAN_GATEWAY_LABEL, 866}, {IDC_WLAN_DNS_LABEL, 867},      {IDC_WLAN_IFACE_LABEL, 868},
};

UINT IfaceTextId(DWORD value) {
    switch (value) {
    case 0: return IDS_WIFI_AUTO;
    case kWifiIfaceWifi: return IDS_WIFI_WIFI;
    case kWifiIfaceLte: return IDS_WIFI_LTE;
    default: return 831;  // Ethernet
    }
}

QString LangText(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

void ShowAddress(CIpAddressEdit* edit, const std::wstring& text) {
    BYTE ip[4] = {};
    if (ParseIpv4Text(text, ip))
        edit->SetAddress(std::uint32_t{ip[0]} << 24 | std::uint32_t{ip[1]} << 16 | std::uint32_t{ip[2]} << 8 | ip[3]);
    else edit->Clear();
}

// A control left blank (the stored text was no address) keeps the stored text.
std::wstring ReadAddress(const CIpAddressEdit* edit, const std::wstring& stored) {
    if (edit->IsBlank()) return stored;
    const std::uint32_t a = edit->Address();
    const BYTE ip[4] = {BYTE(a >> 24), BYTE(a >> 16), BYTE(a >> 8), BYTE(a)};
    return FormatIpv4(ip);
}

}  // namespace

CWIFIConfig::CWIFIConfig(QWidget* parent) : CFormPage(IDD_WIFI_CONFIG_PAGE, IDD_WIFI_CONFIG_TEMPLATE, parent) {
    m_wifi.SetDefaults();
    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_WLAN_ENABLE);
    layout->addWidget(enable);

    auto* grid = new QGridLayout;
    int row = 0;
    auto pair = [this](int a, int b) { return AddRadioRow(*this, this, {a, b}); };
    auto addRow = [&](int labelId, QLayout* field) {
        grid->addWidget(AddCtrl<QLabel>(labelId), row, 0);
        grid->addLayout(field, row++, 1);
    };
    auto addWidgetRow = [&](int labelId, QWidget* field) {
        grid->addWidget(AddCtrl<QLabel>(labelId), row, 0);
        grid->addWidget(field, row++, 1);
    };
    addRow(IDC_WLAN_MODE_LABEL, pair(IDC_WLAN_AP, IDC_WLAN_STATION));
    addRow(IDC_WLAN_BAND_LABEL, pair(IDC_WLAN_BAND_24G, IDC_WLAN_BAND_5G));
    auto* ssid = AddCtrl<CASCIIEdit>(IDC_WLAN_SSID);
    addWidgetRow(IDC_WLAN_SSID_LABEL, ssid);
    auto* security = AddCtrl<QComboBox>(IDC_WLAN_SECURITY);
    BindCombo(security, WifiEncryptOptions(), 0);
    addWidgetRow(IDC_WLAN_SECURITY_LABEL, security);
    auto* keyRow = new QHBoxLayout;
    auto* key = AddCtrl<CASCIIEdit>(IDC_WLAN_KEY);
    key->setEchoMode(QLineEdit::Password);
    keyRow->addWidget(key, 1);
    auto* show = AddCtrl<QCheckBox>(IDC_WLAN_SHOW_KEY);
    keyRow->addWidget(show);
    new CShowPasswordToggle(show, {key});
    addRow(IDC_WLAN_KEY_LABEL, keyRow);
    addWidgetRow(IDC_WLAN_CHANNEL_LABEL, AddCtrl<QComboBox>(IDC_WLAN_CHANNEL));
    grid->addLayout(pair(IDC_WLAN_DHCP, IDC_WLAN_STATIC), row++, 0, 1, 2);
    for (auto [label, id] : {std::pair{IDC_WLAN_IP_LABEL, IDC_WLAN_IP}, std::pair{IDC_WLAN_MASK_LABEL, IDC_WLAN_MASK},
                             std::pair{IDC_WLAN_GATEWAY_LABEL, IDC_WLAN_GATEWAY}, std::pair{IDC_WLAN_DNS_LABEL, IDC_WLAN_DNS}}) {
        auto* ip = AddCtrl<CIpAddressEdit>(id);
        auto* box = new QHBoxLayout;
        box->addWidget(ip);
        box->addStretch(1);
        addRow(label, box);
        // The mask has no first-field guard.
        if (id != IDC_WLAN_MASK)
            GuardIpAddress(ip, {.refuseLoopback = false, .fillEmptyFields = false, .message = IpGuardOptions::Message::None});
    }
    auto* ifaces = AddCtrl<QComboBox>(IDC_WLAN_IFACE);
    ifaces->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addWidgetRow(IDC_WLAN_IFACE_LABEL, ifaces);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    for (const auto& [id, text] : kTexts) BindText(id, text);
    Ctrl<QRadioButton>(IDC_WLAN_AP)->setText(QStringLiteral("AP"));
    Ctrl<QRadioButton>(IDC_WLAN_STATION)->setText(QStringLiteral("Station"));
    Ctrl<QRadioButton>(IDC_WLAN_BAND_24G)->setText(QStringLiteral("2.4G"));
    Ctrl<QRadioButton>(IDC_WLAN_BAND_5G)->setText(QStringLiteral("5G"));
    // The device keeps to the band it has; the page does not switch it.
    Ctrl<QWidget>(IDC_WLAN_BAND_24G)->setEnabled(false);
    Ctrl<QWidget>(IDC_WLAN_BAND_5G)->setEnabled(false);
    Ctrl<QRadioButton>(IDC_WLAN_BAND_24G)->setChecked(true);
    FillChannels(false);

    ApplyWifiOption(m_wifi.Enable != 0);
    auto* iface = Ctrl<QComboBox>(IDC_WLAN_IFACE);
    if (iface->findData(static_cast<uint>(kWifiIfaceLte)) < 0) AddComboItem(iface, kWifiIfaceLte, LangText(IDS_WIFI_LTE));
    BindRetext(iface, [this] { RetextIfaces(); });

    connect(enable, &QCheckBox::clicked, this, [this] { ApplyWifiEnabling(); });
    connect(Ctrl<QRadioButton>(IDC_WLAN_AP), &QRadioButton::clicked, this, [this] {
        m_wifi.Ap = 1;
        if (Ctrl<QCheckBox>(IDC_WLAN_ENABLE)->isChecked()) Ctrl<QWidget>(IDC_WLAN_CHANNEL)->setEnabled(true);
    });
    connect(Ctrl<QRadioButton>(IDC_WLAN_STATION), &QRadioButton::clicked, this, [this] {
        m_wifi.Ap = 0;
        if (Ctrl<QCheckBox>(IDC_WLAN_ENABLE)->isChecked()) Ctrl<QWidget>(IDC_WLAN_CHANNEL)->setEnabled(false);
    });
    connect(Ctrl<QRadioButton>(IDC_WLAN_DHCP), &QRadioButton::clicked, this, [this] { ApplyAddressMode(false); });
    connect(Ctrl<QRadioButton>(IDC_WLAN_STATIC), &QRadioButton::clicked, this, [this] { ApplyAddressMode(true); });
}

void CWIFIConfig::RetextIfaces() {
    auto* iface = Ctrl<QComboBox>(IDC_WLAN_IFACE);
    for (int i = 0; i < iface->count(); ++i) iface->setItemText(i, LangText(IfaceTextId(iface->itemData(i).toUInt())));
}

void CWIFIConfig::FillChannels(bool band5g) {
    auto* channel = Ctrl<QComboBox>(IDC_WLAN_CHANNEL);
    channel->clear();
    for (int c : WifiChannels(band5g)) AddComboItem(channel, static_cast<DWORD>(c), QString::number(c));
    channel->setCurrentIndex(0);
}

void CWIFIConfig::ApplyWifiOption(bool enabled) {
    auto* iface = Ctrl<QComboBox>(IDC_WLAN_IFACE);
    const int index = iface->findData(static_cast<uint>(kWifiIfaceWifi));
    if (enabled && index < 0) {
        AddComboItem(iface, kWifiIfaceWifi, LangText(IDS_WIFI_WIFI));
    } else if (!enabled && index >= 0) {
        const bool wasSelected = iface->currentIndex() == index;
        iface->removeItem(index);
        if (wasSelected) iface->setCurrentIndex(0);
    }
}

void CWIFIConfig::ApplyWifiEnabling() {
    const bool on = Ctrl<QCheckBox>(IDC_WLAN_ENABLE)->isChecked();
    for (int id : {IDC_WLAN_AP, IDC_WLAN_STATION, IDC_WLAN_SSID, IDC_WLAN_KEY, IDC_WLAN_SECURITY, IDC_WLAN_CHANNEL,
                   IDC_WLAN_SHOW_KEY})
        Ctrl<QWidget>(id)->setEnabled(on);
    m_wifi.Enable = on ? 1 : 0;
    if (on) Ctrl<QWidget>(IDC_WLAN_CHANNEL)->setEnabled(m_wifi.Ap == 1);
    ApplyWifiOption(on);
}

void CWIFIConfig::ApplyAddressMode(bool fixed) {
    m_wifi.StaticIp = fixed ? 1 : 0;
    for (int id : {IDC_WLAN_IP, IDC_WLAN_MASK, IDC_WLAN_GATEWAY, IDC_WLAN_DNS}) Ctrl<QWidget>(id)->setEnabled(fixed);
}

void CWIFIConfig::LoadConfig() {
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetWifi(&m_wifi);
    ShowAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_IP), m_wifi.Ip);
    ShowAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_MASK), m_wifi.Netmask);
    ShowAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_GATEWAY), m_wifi.Gateway);
    ShowAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_DNS), m_wifi.Dns);
    Ctrl<QRadioButton>(IDC_WLAN_DHCP)->setChecked(m_wifi.StaticIp == 0);
    Ctrl<QRadioButton>(IDC_WLAN_STATIC)->setChecked(m_wifi.StaticIp == 1);
    for (int id : {IDC_WLAN_IP, IDC_WLAN_MASK, IDC_WLAN_GATEWAY, IDC_WLAN_DNS})
        Ctrl<QWidget>(id)->setEnabled(m_wifi.StaticIp == 1);
    Ctrl<QLineEdit>(IDC_WLAN_SSID)->setText(QString::fromStdWString(m_wifi.Ssid));
    Ctrl<QLineEdit>(IDC_WLAN_KEY)->setText(QString::fromStdWString(m_wifi.Key));
    SelectComboByData(Ctrl<QComboBox>(IDC_WLAN_SECURITY), static_cast<DWORD>(m_wifi.Scrt));
    Ctrl<QCheckBox>(IDC_WLAN_ENABLE)->setChecked(m_wifi.Enable != 0);
    // A record on the 5 GHz band keeps its band and its channel list.
    const bool band5g = m_wifi.Freq == 1;
    Ctrl<QRadioButton>(band5g ? IDC_WLAN_BAND_5G : IDC_WLAN_BAND_24G)->setChecked(true);
    FillChannels(band5g);
    SelectComboByData(Ctrl<QComboBox>(IDC_WLAN_CHANNEL), static_cast<DWORD>(m_wifi.Channel));
    ApplyWifiEnabling();
    Ctrl<QRadioButton>(m_wifi.Ap == 1 ? IDC_WLAN_AP : IDC_WLAN_STATION)->setChecked(true);
    ApplyWifiOption(m_wifi.Enable != 0);
    SelectComboByData(Ctrl<QComboBox>(IDC_WLAN_IFACE), static_cast<DWORD>(m_wifi.Iface));
}

void CWIFIConfig::SaveConfig() {
    m_wifi.Ip = ReadAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_IP), m_wifi.Ip);
    m_wifi.Netmask = ReadAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_MASK), m_wifi.Netmask);
    m_wifi.Gateway = ReadAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_GATEWAY), m_wifi.Gateway);
    m_wifi.Dns = ReadAddress(Ctrl<CIpAddressEdit>(IDC_WLAN_DNS), m_wifi.Dns);
    m_wifi.StaticIp = Ctrl<QRadioButton>(IDC_WLAN_DHCP)->isChecked() ? 0 : 1;
    m_wifi.Ssid = Ctrl<QLineEdit>(IDC_WLAN_SSID)->text().toStdWString();
    m_wifi.Key = Ctrl<QLineEdit>(IDC_WLAN_KEY)->text().toStdWString();
    m_wifi.Scrt = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_WLAN_SECURITY)));
    m_wifi.Channel = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_WLAN_CHANNEL)));
    m_wifi.Freq = Ctrl<QRadioButton>(IDC_WLAN_BAND_5G)->isChecked() ? 1 : 0;
    m_wifi.Ap = Ctrl<QRadioButton>(IDC_WLAN_AP)->isChecked() ? 1 : 0;
    m_wifi.Enable = Ctrl<QCheckBox>(IDC_WLAN_ENABLE)->isChecked() ? 1 : 0;
    m_wifi.Iface = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_WLAN_IFACE)));
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetWifi(&m_wifi);
}
