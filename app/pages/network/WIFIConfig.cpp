/*
 * Shows one WifiCfg record in a form and writes it back, with the transfer described by three
 * field tables. The constructor creates the controls first, then lets tables, texts and language
 * hooks attach to them. LoadConfig keeps the raw record in m_wifi, puts a normalized copy into the
 * controls and notes whether the stored channel and interface could be shown, which
 * KeysChangedOnLoad then reports. SaveConfig starts from m_wifi again and overlays the controls.
 * The channel and interface lists depend on the record, so they are rebuilt before the tables
 * select in them.
 */
#include "app/pages/network/WIFIConfig.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/IpAddressEdit.h"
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

#include <array>

namespace {

constexpr UINT IDS_WIFI_AUTO = 830;
constexpr UINT IDS_WIFI_LTE = 832;
constexpr UINT IDS_WIFI_WIFI = 851;

// Pairs a control id with its language string id; the constructor binds each pair. The mode and
// band radio buttons have no entry here.
constexpr std::pair<int, UINT> kWIFITexts[] = {
    {IDC_WLAN_ENABLE, 854},        {IDC_WLAN_MODE_LABEL, 855},     {IDC_WLAN_BAND_LABEL, 856},
    {IDC_WLAN_SSID_LABEL, 857},    {IDC_WLAN_SECURITY_LABEL, 858}, {IDC_WLAN_KEY_LABEL, 859},
    {IDC_WLAN_SHOW_KEY, 860},      {IDC_WLAN_CHANNEL_LABEL, 861},  {IDC_WLAN_DHCP, 862},
    {IDC_WLAN_STATIC, 863},        {IDC_WLAN_IP_LABEL, 864},       {IDC_WLAN_MASK_LABEL, 865},
    {IDC_WLAN_GATEWAY_LABEL, 866}, {IDC_WLAN_DNS_LABEL, 867},      {IDC_WLAN_IFACE_LABEL, 868},
};

// Maps a stored interface value to its string id. Values without a case of their own, such as 1,
// fall through to the Ethernet text.
UINT IfaceTextId(DWORD value) {
    switch (value) {
    case 0: return IDS_WIFI_AUTO;
    case kWifiIfaceWifi: return IDS_WIFI_WIFI;
    case kWifiIfaceLte: return IDS_WIFI_LTE;
    default: return 831;  // Ethernet
    }
}

QString LangText(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

// A radio group can show only the values listed here. LoadConfig therefore turns an Ap or Freq
// other than 1 into 0 first: a stored Ap of 5 shows as station.
constexpr RadioItem kWIFIModes[] = {{IDC_WLAN_AP, 1}, {IDC_WLAN_STATION, 0}};
constexpr RadioItem kWIFIBands[] = {{IDC_WLAN_BAND_24G, 0}, {IDC_WLAN_BAND_5G, 1}};
constexpr RadioItem kAddressModes[] = {{IDC_WLAN_DHCP, 0}, {IDC_WLAN_STATIC, 1}};
// What the page may offer; it fills the list itself ("WIFI" only while WiFi is on).
constexpr ComboItem kWIFIIfaces[] = {{kWifiIfaceLte, IDS_WIFI_LTE}, {kWifiIfaceWifi, IDS_WIFI_WIFI}};

// Parallel to kAddresses: SaveConfig uses one index for both arrays, so entry i of each must mean
// the same address.
constexpr int kAddressIds[] = {IDC_WLAN_IP, IDC_WLAN_MASK, IDC_WLAN_GATEWAY, IDC_WLAN_DNS};
constexpr std::wstring WifiCfg::*kAddresses[] = {&WifiCfg::Ip, &WifiCfg::Netmask, &WifiCfg::Gateway, &WifiCfg::Dns};

// The channels of the 2.4 GHz band, shown as their numbers.
std::span<const ComboItem> ChannelItems() {
    // Kept static because the returned span does not own its items; a local vector would leave the
    // table with a dangling view.
    static const std::vector<ComboItem> items = [] {
        std::vector<ComboItem> out;
        for (int c : WifiChannels(false)) out.push_back({static_cast<DWORD>(c), 0});
        return out;
    }();
    return items;
}

bool RadioChecked(const CCtrlHost& host, int id) { return host.Ctrl<QRadioButton>(id)->isChecked(); }

}  // namespace

// Built once on first use and shared by all instances, so callers may keep the reference. Label()
// belongs to the row before it. The channel needs both the enable box and the access point radio,
// which is why it has its own condition instead of a place in the EnableWith list.
const CFieldTable<WifiCfg>& CWIFIConfig::Fields() {
    using R = WifiCfg;
    static const auto table =
        CFieldTable<R>(WifiDesc())
            .Check(IDC_WLAN_ENABLE, &R::Enable)
            .Radio(kWIFIModes, &R::Ap).Label(IDC_WLAN_MODE_LABEL)
            .Combo(IDC_WLAN_SECURITY, &R::Scrt, WifiEncryptOptions()).Label(IDC_WLAN_SECURITY_LABEL)
            .Combo(IDC_WLAN_CHANNEL, &R::Channel, ChannelItems()).PageItems().Label(IDC_WLAN_CHANNEL_LABEL)
            .Ip(IDC_WLAN_IP, &R::Ip).Label(IDC_WLAN_IP_LABEL)
            .Ip(IDC_WLAN_MASK, &R::Netmask).Label(IDC_WLAN_MASK_LABEL)
            .Ip(IDC_WLAN_GATEWAY, &R::Gateway).Label(IDC_WLAN_GATEWAY_LABEL)
            .Ip(IDC_WLAN_DNS, &R::Dns).Label(IDC_WLAN_DNS_LABEL)
            .EnableWith(IDC_WLAN_ENABLE, {IDC_WLAN_AP, IDC_WLAN_STATION, IDC_WLAN_SSID, IDC_WLAN_KEY, IDC_WLAN_SECURITY,
                                          IDC_WLAN_SHOW_KEY})
            // The channel is the access point's.
            .EnableWhen({IDC_WLAN_CHANNEL},
                        [](const CCtrlHost& h) { return fieldkit::IsChecked(h, IDC_WLAN_ENABLE) && RadioChecked(h, IDC_WLAN_AP); });
    return table;
}

// A table of its own because it is built on another descriptor, although it reads and writes the
// same WifiCfg record as the other two.
const CFieldTable<WifiCfg>& CWIFIConfig::IfaceFields() {
    static const auto table = CFieldTable<WifiCfg>(WifiIfaceDesc())
                                  .Combo(IDC_WLAN_IFACE, &WifiCfg::Iface, kWIFIIfaces)
                                  .PageItems()
                                  .Label(IDC_WLAN_IFACE_LABEL);
    return table;
}

// The address boxes follow the fixed-address radio alone; the enable box has no part in their
// condition.
const CFieldTable<WifiCfg>& CWIFIConfig::StoredFormFields() {
    using R = WifiCfg;
    // The network name and key are kept encoded in the file, the address mode
    // as its inverse (Dhcp), and the band not at all.
    static const auto table =
        CFieldTable<R>(WifiDesc())
            .Radio(kWIFIBands, &R::Freq).Label(IDC_WLAN_BAND_LABEL)
            .Text(IDC_WLAN_SSID, &R::Ssid).Label(IDC_WLAN_SSID_LABEL)
            .Password(IDC_WLAN_KEY, &R::Key, IDC_WLAN_SHOW_KEY).Label(IDC_WLAN_KEY_LABEL)
            .Radio(kAddressModes, &R::StaticIp)
            .EnableWhen({IDC_WLAN_IP, IDC_WLAN_MASK, IDC_WLAN_GATEWAY, IDC_WLAN_DNS},
                        [](const CCtrlHost& h) { return RadioChecked(h, IDC_WLAN_STATIC); });
    return table;
}

namespace {

// The one list that preparing, loading, saving and BoundFields walk. A new table must be added
// here, and the array size raised, or its rows take part in none of these. The pointers stay valid
// because the tables are function-local statics.
std::array<const CFieldTable<WifiCfg>*, 3> AllTables() {
    return {&CWIFIConfig::Fields(), &CWIFIConfig::IfaceFields(), &CWIFIConfig::StoredFormFields()};
}

}  // namespace

CWIFIConfig::CWIFIConfig(QWidget* parent) : CFormPage(IDD_WIFI_CONFIG_PAGE, IDD_WIFI_CONFIG_TEMPLATE, parent) {
    // Gives m_wifi defined values before the first load; the interface list further down is
    // already built from its Enable.
    m_wifi.SetDefaults();
    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_WLAN_ENABLE);
    layout->addWidget(enable);

    auto* grid = new QGridLayout;
    int row = 0;
    auto pair = [this](int a, int b) { return AddRadioRow(*this, this, {a, b}); };
    // Puts label and field into the same grid row: row is advanced only after the second call has
    // used it.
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
    addWidgetRow(IDC_WLAN_SSID_LABEL, AddCtrl<CASCIIEdit>(IDC_WLAN_SSID));
    addWidgetRow(IDC_WLAN_SECURITY_LABEL, AddCtrl<QComboBox>(IDC_WLAN_SECURITY));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(AddCtrl<CASCIIEdit>(IDC_WLAN_KEY), 1);
    keyRow->addWidget(AddCtrl<QCheckBox>(IDC_WLAN_SHOW_KEY));
    addRow(IDC_WLAN_KEY_LABEL, keyRow);
    addWidgetRow(IDC_WLAN_CHANNEL_LABEL, AddCtrl<QComboBox>(IDC_WLAN_CHANNEL));
    grid->addLayout(pair(IDC_WLAN_DHCP, IDC_WLAN_STATIC), row++, 0, 1, 2);
    // Label and box ids travel in pairs, so the four address rows share one body and differ only
    // in the guard.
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
    // Must come after the last AddCtrl, since the tables and BindText look controls up by id.
    for (const auto* table : AllTables()) table->Prepare(*this);
    for (const auto& [id, text] : kWIFITexts) BindText(id, text);
    // The device keeps to the band it has; the page does not switch it.
    Ctrl<QWidget>(IDC_WLAN_BAND_24G)->setEnabled(false);
    Ctrl<QWidget>(IDC_WLAN_BAND_5G)->setEnabled(false);
    Ctrl<QRadioButton>(IDC_WLAN_BAND_24G)->setChecked(true);
    // Matches the 2.4 GHz radio ticked just above, so the list is filled before a record is
    // loaded. LoadConfig refills it for the record's band.
    FillChannels(false);

    // Brings the "WIFI" entry in line with the default record, then LTE is added if it is still
    // absent. ApplyWifiOption relies on LTE staying in the list as what remains when "WIFI" goes.
    ApplyWifiOption(m_wifi.Enable != 0);
    auto* iface = Ctrl<QComboBox>(IDC_WLAN_IFACE);
    if (iface->findData(static_cast<uint>(kWifiIfaceLte)) < 0) AddComboItem(iface, kWifiIfaceLte, LangText(IDS_WIFI_LTE));
    BindRetext(iface, [this] { RetextIfaces(); });

    // clicked is emitted for user clicks, not for setChecked, so a load does not come through
    // here; LoadConfig calls ApplyWifiOption itself.
    connect(enable, &QCheckBox::clicked, this, [this](bool on) { ApplyWifiOption(on); });
}

// Returns copies of the rows, so narrowing the interface options below leaves the shared static
// tables untouched. The narrowing takes the first one or two entries of kWIFIIfaces and thus needs
// LTE to stand first there.
std::vector<FieldInfo> CWIFIConfig::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (const auto* table : AllTables())
        rows.insert(rows.end(), table->Fields().begin(), table->Fields().end());
    // The interfaces offered now: "WIFI" only while WiFi is on.
    const bool wifiOffered = Ctrl<QComboBox>(IDC_WLAN_IFACE)->findData(static_cast<uint>(kWifiIfaceWifi)) >= 0;
    for (FieldInfo& f : rows)
        if (f.ctrlId == IDC_WLAN_IFACE) f.options = std::span(kWIFIIfaces).first(wifiOffered ? 2 : 1);
    return rows;
}

// Reports what the last LoadConfig found; before a load both flags are true and the result is
// empty. Find is dereferenced unchecked, so both rows must remain in their tables.
std::vector<std::string> CWIFIConfig::KeysChangedOnLoad() const {
    std::vector<std::string> keys;
    // A channel the band lacks shows, and is saved, as the band's first.
    if (!m_channelShown) keys.push_back(Fields().Find(IDC_WLAN_CHANNEL)->key);
    // A default interface the page does not offer ("WIFI" while WiFi is off,
    // automatic, Ethernet) shows, and is saved, as LTE.
    if (!m_ifaceShown) keys.push_back(IfaceFields().Find(IDC_WLAN_IFACE)->key);
    return keys;
}

// Rebuilds the texts from the item data after a language change. Data and selection stay as they
// are: the item holding 3 gets string 851 in the new language.
void CWIFIConfig::RetextIfaces() {
    auto* iface = Ctrl<QComboBox>(IDC_WLAN_IFACE);
    for (int i = 0; i < iface->count(); ++i) iface->setItemText(i, LangText(IfaceTextId(iface->itemData(i).toUInt())));
}

// Clearing drops the selection, so a caller that wants a stored channel shown must select it
// afterwards. Until then the first channel of the band is selected.
void CWIFIConfig::FillChannels(bool band5g) {
    auto* channel = Ctrl<QComboBox>(IDC_WLAN_CHANNEL);
    channel->clear();
    for (int c : WifiChannels(band5g)) AddComboItem(channel, static_cast<DWORD>(c), QString::number(c));
    channel->setCurrentIndex(0);
}

// Adds or removes the "WIFI" entry to match the enable state; a repeated call with the same state
// changes nothing. Switching WiFi off and on again brings the entry back but does not select it
// again.
void CWIFIConfig::ApplyWifiOption(bool enabled) {
    auto* iface = Ctrl<QComboBox>(IDC_WLAN_IFACE);
    const int index = iface->findData(static_cast<uint>(kWifiIfaceWifi));
    if (enabled && index < 0) {
        AddComboItem(iface, kWifiIfaceWifi, LangText(IDS_WIFI_WIFI));
    } else if (!enabled && index >= 0) {
        // Read before the removal, because QComboBox moves its current index when the selected
        // item goes.
        const bool wasSelected = iface->currentIndex() == index;
        iface->removeItem(index);
        if (wasSelected) iface->setCurrentIndex(0);
    }
}

void CWIFIConfig::LoadConfig() {
    CurCfg()->GetWifi(&m_wifi);
    // Only the copy is normalized. m_wifi keeps the stored values for the comparisons at the end
    // and as the base for saving.
    WifiCfg shown = m_wifi;
    // Only 1 is the access point; a record on the 5 GHz band keeps its band and its channel list.
    if (shown.Ap != 1) shown.Ap = 0;
    if (shown.Freq != 1) shown.Freq = 0;
    // Both lists must be ready before the tables load, or a stored channel or interface would find
    // no item to select.
    FillChannels(shown.Freq == 1);
    ApplyWifiOption(shown.Enable != 0);
    for (const auto* table : AllTables()) table->Load(*this, shown);
    // Compares what the combo ended up showing with the raw record. A stored interface of 0 is not
    // offered, LTE (2) shows instead, 2 differs from 0, and the flag turns false.
    m_channelShown = GetComboSelData(Ctrl<QComboBox>(IDC_WLAN_CHANNEL)) == static_cast<DWORD>(m_wifi.Channel);
    m_ifaceShown = GetComboSelData(Ctrl<QComboBox>(IDC_WLAN_IFACE)) == static_cast<DWORD>(m_wifi.Iface);
}

void CWIFIConfig::SaveConfig() {
    // Starting from the loaded record preserves fields that have no control here.
    WifiCfg w = m_wifi;
    for (const auto* table : AllTables()) table->Save(*this, w);
    // A control left blank (the stored text was no address) keeps the stored text.
    for (size_t i = 0; i < std::size(kAddressIds); ++i)
        if (Ctrl<CIpAddressEdit>(kAddressIds[i])->IsBlank()) w.*kAddresses[i] = m_wifi.*kAddresses[i];
    // m_wifi is not updated, so until the next load a further save starts from the same loaded
    // record, and a blank address box still falls back to the text loaded then.
    CurCfg()->SetWifi(&w);
}
