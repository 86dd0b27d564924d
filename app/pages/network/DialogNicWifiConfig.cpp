#include "app/pages/network/DialogNicWifiConfig.h"

#include "app/EventBus.h"
#include "app/GenGlobal.h"
#include "app/Utility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/ShowPasswordToggle.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/NetFormRows.h"
#include "app/pages/network/NicTabKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kChannel24G = 7;
constexpr int kChannel5G = 153;
constexpr int kWpa = 1;
const QString kDefaultSsid = QStringLiteral("TERVIXFD");
constexpr const char* kProtocols[] = {"802.11n", "802.11b", "802.11g"};

int ConfigType() { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

// The key as the device gets it: a short one padded with '0' to the minimum length.
QString SavedKey(const QString& key) { return key.leftJustified(kWifiKeyMinChars, QLatin1Char('0')); }

}  // namespace

CDialogNicWifiConfig::CDialogNicWifiConfig(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_NIC_WIFI) {
    auto label = [this](int id, UINT text) { return AddRowLabel(*this, id, text); };
    auto radios = [this](int a, int b, const QString& ta, const QString& tb) {
        auto* row = AddRadioRow(*this, this, {a, b});
        Ctrl<QRadioButton>(a)->setText(ta);
        Ctrl<QRadioButton>(b)->setText(tb);
        return row;
    };

    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_WIFI_ENABLE);
    BindText(enable, 1298);
    layout->addWidget(enable);
    auto* form = new QFormLayout;
    form->addRow(label(IDC_WIFI_MODE_LABEL, 1299), radios(IDC_WIFI_AP, IDC_WIFI_STATION, "AP", "Station"));
    form->addRow(label(IDC_WIFI_BAND_LABEL, 1300), radios(IDC_WIFI_24G, IDC_WIFI_5G, "2.4G", "5G"));
    auto* ssid = AddCtrl<CASCIIEdit>(IDC_WIFI_SSID);
    form->addRow(label(IDC_WIFI_SSID_LABEL, 1301), ssid);
    form->addRow(label(IDC_WIFI_SECURITY_LABEL, 1302), AddCtrl<QComboBox>(IDC_WIFI_SECURITY));
    auto* keyRow = new QHBoxLayout;
    auto* key = AddCtrl<CASCIIEdit>(IDC_WIFI_PASSWORD);
    key->setEchoMode(QLineEdit::Password);
    keyRow->addWidget(key, 1);
    auto* show = AddCtrl<QCheckBox>(IDC_WIFI_SHOW);
    BindText(show, 1305);
    keyRow->addWidget(show);
    form->addRow(label(IDC_WIFI_PASSWORD_LABEL, 1303), keyRow);
    form->addRow(label(IDC_WIFI_CHANNEL_LABEL, 1304), AddCtrl<QComboBox>(IDC_WIFI_CHANNEL));
    auto* protocolLabel = AddCtrl<QLabel>(IDC_WIFI_PROTOCOL_LABEL);
    BindTemplateText(IDC_WIFI_PROTOCOL_LABEL);
    auto* protocol = AddCtrl<QComboBox>(IDC_WIFI_PROTOCOL);
    for (DWORD i = 0; i < 3; ++i) AddComboItem(protocol, i, QString::fromLatin1(kProtocols[i]));
    form->addRow(protocolLabel, protocol);
    layout->addLayout(form);
    layout->addStretch(1);
    // The protocol mode is carried but never shown.
    protocolLabel->hide();
    protocol->hide();

    FillComboFromTable(Ctrl<QComboBox>(IDC_WIFI_SECURITY), WifiEncryptOptions(), 0);
    FillChannels(false, kChannel24G);
    new CShowPasswordToggle(show, {key});
    AttachTextRule(ssid, [](const QString& t) { return t.left(kWifiSsidMaxChars); });
    AttachTextRule(key, [](const QString& t) { return t.left(kWifiKeyMaxChars); });
    connect(ssid, &QLineEdit::editingFinished, this, [ssid] {
        if (ssid->text().isEmpty()) ssid->setText(kDefaultSsid);
    });
    connect(key, &QLineEdit::editingFinished, this, [this] { OnPasswordLeft(); });

    connect(enable, &QCheckBox::clicked, this, [this](bool on) {
        m_cfg.EnWlan = on ? 1 : 0;
        UpdateEnable();
    });
    connect(Ctrl<QRadioButton>(IDC_WIFI_AP), &QRadioButton::clicked, this, [this] { OnMode(true); });
    connect(Ctrl<QRadioButton>(IDC_WIFI_STATION), &QRadioButton::clicked, this, [this] { OnMode(false); });
    connect(Ctrl<QRadioButton>(IDC_WIFI_24G), &QRadioButton::clicked, this, [this] { FillChannels(false, kChannel24G); });
    connect(Ctrl<QRadioButton>(IDC_WIFI_5G), &QRadioButton::clicked, this, [this] { FillChannels(true, kChannel5G); });
    connect(Ctrl<QComboBox>(IDC_WIFI_SECURITY), qOverload<int>(&QComboBox::activated), this,
            [this] { UpdatePasswordEnable(); });
}

void CDialogNicWifiConfig::FillChannels(bool band5g, int select) {
    auto* combo = Ctrl<QComboBox>(IDC_WIFI_CHANNEL);
    combo->clear();
    for (int ch : WifiChannelsOfType(band5g, ConfigType())) AddComboItem(combo, static_cast<DWORD>(ch), QString::number(ch));
    SelectComboByData(combo, static_cast<DWORD>(select));
}

void CDialogNicWifiConfig::SetWifiCfg(const CANFDWifiModuleCfg& cfg) {
    m_cfg = cfg;
    Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->setChecked(cfg.EnWlan != 0);
    // A mode or band outside the two leaves both radios clear, as stored.
    Ctrl<QRadioButton>(IDC_WIFI_AP)->setChecked(cfg.WlanMode == 1);
    Ctrl<QRadioButton>(IDC_WIFI_STATION)->setChecked(cfg.WlanMode == 0);
    Ctrl<QRadioButton>(IDC_WIFI_24G)->setChecked(cfg.Freq == 0);
    Ctrl<QRadioButton>(IDC_WIFI_5G)->setChecked(cfg.Freq == 1);
    Ctrl<QLineEdit>(IDC_WIFI_SSID)->setText(QString::fromStdWString(AnsiToWide(cfg.Ssid)));
    SelectComboByData(Ctrl<QComboBox>(IDC_WIFI_SECURITY), static_cast<DWORD>(cfg.WpaMode));
    SelectComboByData(Ctrl<QComboBox>(IDC_WIFI_PROTOCOL), static_cast<DWORD>(cfg.ProMode));
    Ctrl<QLineEdit>(IDC_WIFI_PASSWORD)->setText(SavedKey(QString::fromStdWString(AnsiToWide(cfg.WpaPw))));
    FillChannels(cfg.Freq == 1, cfg.Channel);
    Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->setEnabled(!m_readOnly);
    UpdateEnable();
}

void CDialogNicWifiConfig::GetWifiCfg(CANFDWifiModuleCfg& out) {
    m_cfg.EnWlan = Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->isChecked() ? 1 : 0;
    m_cfg.WlanMode = Ctrl<QRadioButton>(IDC_WIFI_AP)->isChecked() ? 1 : 0;
    m_cfg.Freq = Ctrl<QRadioButton>(IDC_WIFI_24G)->isChecked() ? 0 : 1;
    m_cfg.Ssid = WideToAnsi(Ctrl<QLineEdit>(IDC_WIFI_SSID)->text().toStdWString());
    m_cfg.WpaPw = WideToAnsi(SavedKey(Ctrl<QLineEdit>(IDC_WIFI_PASSWORD)->text()).toStdWString());
    m_cfg.WpaMode = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_WIFI_SECURITY)));
    m_cfg.Channel = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_WIFI_CHANNEL)));
    m_cfg.ProMode = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_WIFI_PROTOCOL)));
    out = m_cfg;
}

void CDialogNicWifiConfig::UpdateLanguage() {
    ApplyTexts();
    RetextComboFromTable(Ctrl<QComboBox>(IDC_WIFI_SECURITY), WifiEncryptOptions());
}

void CDialogNicWifiConfig::UpdateEnable() {
    const bool on = Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->isChecked() && !m_readOnly;
    const bool accessPoint = Ctrl<QRadioButton>(IDC_WIFI_AP)->isChecked();
    for (int id : {IDC_WIFI_AP, IDC_WIFI_STATION, IDC_WIFI_SSID, IDC_WIFI_SECURITY, IDC_WIFI_SHOW})
        GetDlgItem(id)->setEnabled(on);
    for (int id : {IDC_WIFI_CHANNEL, IDC_WIFI_24G, IDC_WIFI_PROTOCOL}) GetDlgItem(id)->setEnabled(on && accessPoint);
    GetDlgItem(IDC_WIFI_5G)->setEnabled(on && accessPoint && ConfigType() == 24);
    UpdatePasswordEnable();
}

void CDialogNicWifiConfig::UpdatePasswordEnable() {
    // The key follows the security choice alone: it stays editable on a cloud device.
    GetDlgItem(IDC_WIFI_PASSWORD)
        ->setEnabled(Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->isChecked() &&
                     GetComboSelData(Ctrl<QComboBox>(IDC_WIFI_SECURITY)) == kWpa);
}

void CDialogNicWifiConfig::OnMode(bool accessPoint) {
    m_cfg.WlanMode = accessPoint ? 1 : 0;
    const bool on = Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->isChecked();
    for (int id : {IDC_WIFI_CHANNEL, IDC_WIFI_24G, IDC_WIFI_5G, IDC_WIFI_PROTOCOL})
        GetDlgItem(id)->setEnabled(accessPoint && on);
    CEventBus::GetInstance().Publish(EVT_NIC_OPTION, 0, accessPoint ? 1 : 0);
}

void CDialogNicWifiConfig::OnPasswordLeft() {
    auto* key = Ctrl<QLineEdit>(IDC_WIFI_PASSWORD);
    // A short key is pointed out, and the edit then shows the padded key that is saved.
    if (key->isEnabled() && key->text().size() < kWifiKeyMinChars &&
        GetComboSelData(Ctrl<QComboBox>(IDC_WIFI_SECURITY)) == kWpa)
        ShowNoticeMessageById(this, IDS_NET_WIFI_KEY_SHORT);
    const QString saved = SavedKey(key->text());
    if (saved != key->text()) key->setText(saved);
}

void CDialogNicWifiConfig::keyPressEvent(QKeyEvent* event) {
    if (!SwallowCloseKeys(event)) QWidget::keyPressEvent(event);
}
