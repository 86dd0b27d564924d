/*
 * Edits the WiFi settings of a logger. SetWifiCfg copies the record into m_cfg and loads the
 * controls; GetWifiCfg saves the controls over that copy and hands it out. The channel list
 * depends on the band and the current device type, so it is rebuilt when a record is loaded and
 * when the user clicks a band. The read-only flag must be set before the record, because setting
 * it changes no control by itself.
 */
#include "app/pages/network/DialogNicWifiConfig.h"

#include "foundation/EventBus.h"
#include "app/config/CANFDJson.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/NetFormRows.h"
#include "app/pages/network/NicTabKeys.h"
#include "platform/CodePage.h"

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
constexpr ComboItem kProtocolItems[] = {{0, 0}, {1, 0}, {2, 0}};  // named alike in every language
// OnMode writes and publishes these same numbers, 1 for access point, so the two places must
// change together.
constexpr RadioItem kNicWifiModes[] = {{IDC_WIFI_STATION, 0}, {IDC_WIFI_AP, 1}};
// SetWifiCfg tests Freq against 1 to choose the 5G channels, so these values and that test must
// agree.
constexpr RadioItem kBands[] = {{IDC_WIFI_24G, 0}, {IDC_WIFI_5G, 1}};
constexpr std::pair<int, UINT> kNicWifiTexts[] = {
    {IDC_WIFI_ENABLE, 1298},         {IDC_WIFI_MODE_LABEL, 1299},     {IDC_WIFI_BAND_LABEL, 1300},
    {IDC_WIFI_SSID_LABEL, 1301},     {IDC_WIFI_SECURITY_LABEL, 1302}, {IDC_WIFI_PASSWORD_LABEL, 1303},
    {IDC_WIFI_CHANNEL_LABEL, 1304},  {IDC_WIFI_SHOW, 1305},
};

int ConfigType() { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

constexpr UINT kStrShortKeyKept = 5143;

// The key as the device gets it: a short one typed is padded with '0' to the minimum length.
QString SavedKey(const QString& key) { return key.leftJustified(kWifiKeyMinChars, QLatin1Char('0')); }

}  // namespace

const CFieldTable<CANFDWifiModuleCfg>& CDialogNicWifiConfig::Fields() {
    using R = CANFDWifiModuleCfg;
    // Built on the first call and shared by the tab objects, so nothing that belongs to one tab
    // may go in. The channel and protocol rows therefore get empty options here, and Rows fills
    // them in.
    static const auto table =
        CFieldTable<R>(WifiModuleDesc())
            .Check(IDC_WIFI_ENABLE, &R::EnWlan)
            .Radio(kNicWifiModes, &R::WlanMode).OwnText().Label(IDC_WIFI_MODE_LABEL)
            .Radio(kBands, &R::Freq).OwnText().Label(IDC_WIFI_BAND_LABEL)
            .Text(IDC_WIFI_SSID, &R::Ssid, kWifiSsidMaxChars).Label(IDC_WIFI_SSID_LABEL)
            .Combo(IDC_WIFI_SECURITY, &R::WpaMode, WifiEncryptOptions()).Label(IDC_WIFI_SECURITY_LABEL)
            .Password(IDC_WIFI_PASSWORD, &R::WpaPw, IDC_WIFI_SHOW, kWifiKeyMaxChars).Label(IDC_WIFI_PASSWORD_LABEL)
            .Combo(IDC_WIFI_CHANNEL, &R::Channel, {}).PageItems().Label(IDC_WIFI_CHANNEL_LABEL)
            .Combo(IDC_WIFI_PROTOCOL, &R::ProMode, {}).PageItems().Label(IDC_WIFI_PROTOCOL_LABEL);
    return table;
}

CDialogNicWifiConfig::CDialogNicWifiConfig(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_NIC_WIFI) {
    auto label = [this](int id) { return AddCtrl<QLabel>(id); };
    // The mode and band radios carry their names in every language.
    auto radios = [this](int a, int b, const QString& ta, const QString& tb) {
        auto* row = AddRadioRow(*this, this, {a, b});
        Ctrl<QRadioButton>(a)->setText(ta);
        Ctrl<QRadioButton>(b)->setText(tb);
        return row;
    };

    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_WIFI_ENABLE);
    layout->addWidget(enable);
    auto* form = new QFormLayout;
    form->addRow(label(IDC_WIFI_MODE_LABEL), radios(IDC_WIFI_AP, IDC_WIFI_STATION, "AP", "Station"));
    form->addRow(label(IDC_WIFI_BAND_LABEL), radios(IDC_WIFI_24G, IDC_WIFI_5G, "2.4G", "5G"));
    auto* ssid = AddCtrl<CASCIIEdit>(IDC_WIFI_SSID);
    form->addRow(label(IDC_WIFI_SSID_LABEL), ssid);
    form->addRow(label(IDC_WIFI_SECURITY_LABEL), AddCtrl<QComboBox>(IDC_WIFI_SECURITY));
    auto* key = AddCtrl<CASCIIEdit>(IDC_WIFI_PASSWORD);
    form->addRow(label(IDC_WIFI_PASSWORD_LABEL), FieldWithTail(key, AddCtrl<QCheckBox>(IDC_WIFI_SHOW)));
    form->addRow(label(IDC_WIFI_CHANNEL_LABEL), AddCtrl<QComboBox>(IDC_WIFI_CHANNEL));
    auto* protocolLabel = label(IDC_WIFI_PROTOCOL_LABEL);
    auto* protocol = AddCtrl<QComboBox>(IDC_WIFI_PROTOCOL);
    // The item data 0 to 2 is the number the record holds, 2 for 802.11g, and must stay in step
    // with kProtocolItems.
    for (DWORD i = 0; i < 3; ++i) AddComboItem(protocol, i, QString::fromLatin1(kProtocols[i]));
    form->addRow(protocolLabel, protocol);
    layout->addLayout(form);
    layout->addStretch(1);

    Fields().Prepare(*this);
    for (const auto& [id, text] : kNicWifiTexts) BindText(id, text);
    // The protocol mode is carried but never shown.
    protocolLabel->hide();
    protocol->hide();

    FillChannels(false, kChannel24G);
    // The edits' rules apply to what the user types: a text loaded as it stands stays so.
    connect(ssid, &QLineEdit::editingFinished, this, [ssid] {
        if (fieldkit::EditedSinceLoad(ssid) && ssid->text().isEmpty()) ssid->setText(kDefaultSsid);
    });
    connect(key, &QLineEdit::editingFinished, this, [this] { OnPasswordLeft(); });

    // The signals used from here on come from the user's actions, not from setChecked or
    // setCurrentIndex. Loading a record runs none of these handlers, which is why SetWifiCfg fills
    // the channels and updates the enabling itself.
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

// Combo and m_channels are rebuilt together, so that Rows offers the list the user sees. A
// selected channel outside the band's list is not added to m_channels, so Rows does not offer it.
void CDialogNicWifiConfig::FillChannels(bool band5g, int select) {
    auto* combo = Ctrl<QComboBox>(IDC_WIFI_CHANNEL);
    combo->clear();
    m_channels.clear();
    for (int ch : WifiChannelsOfType(band5g, ConfigType())) {
        AddComboItem(combo, static_cast<DWORD>(ch), QString::number(ch));
        m_channels.push_back({static_cast<DWORD>(ch), 0});
    }
    // A channel the band does not offer (a file of another tool) is shown and kept as it stands.
    SelectOrKeep(combo, static_cast<DWORD>(select), QString::number(select));
}

std::vector<FieldInfo> CDialogNicWifiConfig::Rows() const {
    // A copy of the shared rows: setting options on it leaves the static table, and so other tabs,
    // unchanged.
    std::vector<FieldInfo> rows = fieldkit::RowsWithin(Fields().Fields(), this, 0);
    for (FieldInfo& f : rows) {
        if (f.ctrlId == IDC_WIFI_CHANNEL) f.options = fieldkit::LastingItems(m_channels);
        if (f.ctrlId == IDC_WIFI_PROTOCOL) f.options = kProtocolItems;
    }
    return rows;
}

// FillChannels comes after Load because the channel can be selected only once the list of its band
// exists: a record with Freq 1 and Channel 153 gets the 5G list and then 153. UpdateEnable comes
// last, as it reads the loaded controls.
void CDialogNicWifiConfig::SetWifiCfg(const CANFDWifiModuleCfg& cfg) {
    m_cfg = cfg;
    Fields().Load(*this, cfg);
    // A key shorter than the device's least is shown and kept as the file holds it, and says so.
    const FieldInfo& key = *Fields().Find(IDC_WIFI_PASSWORD);
    // An empty key counts as short too, so a record without a key, loaded and saved untouched,
    // does not come back with eight zeros.
    if (!fieldkit::KeptText(*this, key) && plat::LegacyToWideKeepingBytes(cfg.WpaPw).size() < kWifiKeyMinChars)
        fieldkit::KeepLoadedText(*this, key, fieldkit::TextBytes(cfg.WpaPw), kStrShortKeyKept);
    FillChannels(cfg.Freq == 1, cfg.Channel);
    Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->setEnabled(!m_readOnly);
    UpdateEnable();
}

// The padding is repeated here because the record can be fetched while the cursor is still in the
// key box, before OnPasswordLeft has run. A typed "abc" is saved as "abc00000"; a key of eight or
// more characters passes unchanged. The result also stays in m_cfg, the base of the next save.
void CDialogNicWifiConfig::GetWifiCfg(CANFDWifiModuleCfg& out) {
    const bool kept = fieldkit::KeptText(*this, *Fields().Find(IDC_WIFI_PASSWORD)).has_value();
    Fields().Save(*this, m_cfg);
    // A typed key the device gets padded; a kept one as it stands.
    if (!kept)
        m_cfg.WpaPw = fieldkit::TextToRecord(
            *this, SavedKey(QString::fromStdWString(fieldkit::TextFromRecord(*this, m_cfg.WpaPw))).toStdWString());
    out = m_cfg;
}

void CDialogNicWifiConfig::UpdateLanguage() { ApplyTexts(); }

void CDialogNicWifiConfig::UpdateEnable() {
    // Works from the controls, not from m_cfg, so that it is right after a click as well as after
    // a load.
    const bool on = Ctrl<QCheckBox>(IDC_WIFI_ENABLE)->isChecked() && !m_readOnly;
    const bool accessPoint = Ctrl<QRadioButton>(IDC_WIFI_AP)->isChecked();
    for (int id : {IDC_WIFI_AP, IDC_WIFI_STATION, IDC_WIFI_SSID, IDC_WIFI_SECURITY, IDC_WIFI_SHOW})
        GetDlgItem(id)->setEnabled(on);
    for (int id : {IDC_WIFI_CHANNEL, IDC_WIFI_24G, IDC_WIFI_PROTOCOL}) GetDlgItem(id)->setEnabled(on && accessPoint);
    GetDlgItem(IDC_WIFI_5G)->setEnabled(on && accessPoint && GetModelTraits(ConfigType()).Wifi5gAccessPoint);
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
    // Sends 1 for access point and 0 for station, and only on the user's click: loading a record
    // announces nothing.
    CEventBus::GetInstance().Publish(EVT_NIC_OPTION, 0, accessPoint ? 1 : 0);
}

void CDialogNicWifiConfig::OnPasswordLeft() {
    // The edit shows the key that is saved: a short one typed padded to eight.
    auto* key = Ctrl<QLineEdit>(IDC_WIFI_PASSWORD);
    // A loaded key nobody touched stays short. One the user edits is padded, and a box the user
    // empties shows "00000000". Without a difference setText is skipped, as it would move the
    // cursor to the end and drop the undo history.
    if (!fieldkit::EditedSinceLoad(key)) return;
    const QString saved = SavedKey(key->text());
    if (saved != key->text()) key->setText(saved);
}

void CDialogNicWifiConfig::keyPressEvent(QKeyEvent* event) {
    if (!SwallowCloseKeys(event)) QWidget::keyPressEvent(event);
}
