/*
 * Lets the user edit one cloud record, m_cfg, between a load and a save. LoadConfig first fits the
 * page to the current model, then fetches the record and spreads it over the controls: the field
 * table carries the plain values, while interface names and channel masks go by hand. SaveConfig
 * gathers them and hands the record back to the configuration. The names as loaded are kept beside
 * the record, since saving rebuilds the list from them. Channels picked in the dialog change the
 * record at once but reach the configuration only with SaveConfig.
 */
#include "app/pages/network/CANFDCloud.h"

#include "app/config/CANFDJson.h"
#include "app/config/ConfigText.h"
#include "app/kit/FieldTable.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/CANFDCloudIds.h"
#include "app/pages/network/DialogChnlSelect.h"
#include "app/pages/network/NetFormRows.h"
#include "platform/CodePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr ComboItem kUploadModes[] = {{0, 917}, {1, 918}};
// Has to be one of the values in kUploadModes: the enable rule in Fields and the preselection in
// the constructor both compare it with the combo box's item data.
constexpr int kSavingMode = 1;  // compressed upload
// Compared exactly with the names in the record, so a name written differently counts as one no
// box offers. Mobile is eth2 and Wi-Fi eth1, which is not the order of the boxes.
constexpr const char* kEth = "eth0";
constexpr const char* kMobile = "eth2";
constexpr const char* kWifi = "eth1";
constexpr UINT kStrNamesKept = 5142;  // "%s": the names the boxes do not offer
constexpr NumberRule kPortRule{.min = 1, .max = 65535};
// KB. The hint beside it (string 1035) reads 1 to 65 KB, the range kept here:
// a hint of 255 KB would name sizes that can be neither typed nor saved.
constexpr NumberRule kSizeRule{.min = 1, .max = 65};
constexpr NumberRule kTimeoutRule{.min = 500, .max = 60000};

constexpr std::pair<int, UINT> kTexts[] = {
    {IDC_CLOUD_ENABLE, 771},       {IDC_CLOUD_SERVER_GROUP, 1026}, {IDC_CLOUD_URL_LABEL, 1027},
    {IDC_CLOUD_PORT_LABEL, 877},   {IDC_CLOUD_NIC_LABEL, 1152},    {IDC_CLOUD_ETH, 1077},
    {IDC_CLOUD_DOWN_GROUP, 1028},  {IDC_CLOUD_DOWN_LABEL, 1029},   {IDC_CLOUD_PICK_DOWN, 1030},
    {IDC_CLOUD_UP_GROUP, 1031},    {IDC_CLOUD_MODE_LABEL, 1032},   {IDC_CLOUD_UP_LABEL, 1033},
    {IDC_CLOUD_PICK_UP, 1030},     {IDC_CLOUD_SIZE_LABEL, 1034},   {IDC_CLOUD_SIZE_HINT, 1035},
    {IDC_CLOUD_TIMEOUT_LABEL, 1036}, {IDC_CLOUD_TIMEOUT_HINT, 1037}, {IDC_CLOUD_GPS, 685},
};

}  // namespace

// One table, built on the first call, serves Prepare, Load, Save and BoundFields, so a plain field
// added here takes part in all four. The interface boxes and channel masks have no entry:
// LoadConfig, SaveConfig and PickChannels handle them.
const CFieldTable<CANFDCloudCfg>& CCANFDCloud::Fields() {
    using R = CANFDCloudCfg;
    // The size is typed in KB and stored times 1024: 65 in the box becomes 66560 in the record.
    static const auto table =
        CFieldTable<R>(CloudDesc())
            .Check(IDC_CLOUD_ENABLE, &R::Enable)
            .Text(IDC_CLOUD_URL, &R::CloudURL).Label(IDC_CLOUD_URL_LABEL)
            .Number(IDC_CLOUD_PORT, &R::CloudPort, kPortRule).Label(IDC_CLOUD_PORT_LABEL)
            .Combo(IDC_CLOUD_MODE, &R::UpMode, kUploadModes).Label(IDC_CLOUD_MODE_LABEL)
            .Number(IDC_CLOUD_SIZE, &R::CompressSize, kSizeRule).Scale(1024)
            .Label(IDC_CLOUD_SIZE_LABEL)
            .Number(IDC_CLOUD_TIMEOUT, &R::CompressTimeout, kTimeoutRule)
            .Label(IDC_CLOUD_TIMEOUT_LABEL)
            .Check(IDC_CLOUD_GPS, &R::GpsUpEnable)
            // The compression settings count for the data-saving mode only.
            .EnableWhen({IDC_CLOUD_SIZE, IDC_CLOUD_TIMEOUT}, [](const CCtrlHost& h) {
                return GetComboSelData(h.Ctrl<QComboBox>(IDC_CLOUD_MODE)) == kSavingMode;
            });
    return table;
}

CCANFDCloud::CCANFDCloud(QWidget* parent) : CFormPage(IDD_CANFD_CLOUD_PAGE, IDD_CANFD_CLOUD_TEMPLATE, parent) {
    m_cfg.SetDefaults();
    auto label = [this](int id, QWidget* parent) { return AddCtrl<QLabel>(id, parent); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_CLOUD_ENABLE));

    auto* server = AddCtrl<QGroupBox>(IDC_CLOUD_SERVER_GROUP);
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(label(IDC_CLOUD_URL_LABEL, server), AddCtrl<QLineEdit>(IDC_CLOUD_URL, server));
    serverForm->addRow(label(IDC_CLOUD_PORT_LABEL, server), AddCtrl<CRangeNumber>(IDC_CLOUD_PORT, server));
    auto* nics = new QHBoxLayout;
    for (int id : {IDC_CLOUD_ETH, IDC_CLOUD_4G, IDC_CLOUD_WIFI}) nics->addWidget(AddCtrl<QCheckBox>(id, server));
    nics->addStretch(1);
    serverForm->addRow(label(IDC_CLOUD_NIC_LABEL, server), nics);
    // Names the configuration holds that no box offers: kept, and said here.
    auto* kept = AddCtrl<QLabel>(IDC_CLOUD_NIC_KEPT, server);
    kept->setWordWrap(true);
    kept->hide();
    serverForm->addRow(QString(), kept);
    layout->addWidget(server);

    // Returns the form so that the upload group can take further rows. The click handler copies
    // upload, because the parameter is gone by the time the button is pressed.
    auto channelGroup = [&](int groupId, int labelId, int textId, int buttonId, bool upload) {
        auto* group = AddCtrl<QGroupBox>(groupId);
        auto* form = new QFormLayout(group);
        auto* text = AddCtrl<QLineEdit>(textId, group);
        text->setReadOnly(true);
        auto* button = AddCtrl<QPushButton>(buttonId, group);
        connect(button, &QPushButton::clicked, this, [this, upload] { PickChannels(upload); });
        form->addRow(label(labelId, group), FieldWithTail(text, button));
        layout->addWidget(group);
        return form;
    };
    channelGroup(IDC_CLOUD_DOWN_GROUP, IDC_CLOUD_DOWN_LABEL, IDC_CLOUD_DOWN, IDC_CLOUD_PICK_DOWN, false);
    QFormLayout* up = channelGroup(IDC_CLOUD_UP_GROUP, IDC_CLOUD_UP_LABEL, IDC_CLOUD_UP, IDC_CLOUD_PICK_UP, true);
    QWidget* upGroup = GetDlgItem(IDC_CLOUD_UP_GROUP);
    up->insertRow(0, label(IDC_CLOUD_MODE_LABEL, upGroup), AddCtrl<QComboBox>(IDC_CLOUD_MODE, upGroup));
    up->addRow(label(IDC_CLOUD_SIZE_LABEL, upGroup),
               FieldWithTail(AddCtrl<CRangeNumber>(IDC_CLOUD_SIZE, upGroup), label(IDC_CLOUD_SIZE_HINT, upGroup)));
    up->addRow(label(IDC_CLOUD_TIMEOUT_LABEL, upGroup),
               FieldWithTail(AddCtrl<CRangeNumber>(IDC_CLOUD_TIMEOUT, upGroup), label(IDC_CLOUD_TIMEOUT_HINT, upGroup)));

    layout->addWidget(AddCtrl<QCheckBox>(IDC_CLOUD_GPS));
    layout->addStretch(1);
    setMaximumWidth(fontMetrics().averageCharWidth() * 100);

    // Needs the controls the table names, so it comes after the layout. No other line here puts
    // the modes into the combo box, so the selection further down has to wait for it too.
    Fields().Prepare(*this);
    for (const auto& [id, text] : kTexts) BindText(id, text);
    for (int id : {IDC_CLOUD_4G, IDC_CLOUD_WIFI}) BindTemplateText(id);
    SelectComboByData(Ctrl<QComboBox>(IDC_CLOUD_MODE), kSavingMode);
    BindRetext(kept, [this] { ShowKeptNames(); });
}

std::vector<FieldInfo> CCANFDCloud::BoundFields() const { return Fields().Rows(); }

// Depends on m_loadedNames, so the answer fits the current file only after LoadConfig. Index 0 is
// where SaveConfig puts eth0 when the list would be empty.
std::vector<std::string> CCANFDCloud::KeysChangedOnLoad() const {
    // A file without an interface gets Ethernet on save: the device needs one.
    if (!m_loadedNames.empty()) return {};
    return {CloudDesc().Home() + "/" + CloudDesc().KeyOf(&CANFDCloudCfg::EthName) + "/0"};
}

// Runs before the record is loaded: ShowMasks needs the channel count and LoadConfig the link
// flag, and SaveConfig later decides by the mobile, Wi-Fi and GPS flags.
void CCANFDCloud::ApplyModelState() {
    // Settings that carry the connection itself are shown, not changed.
    m_cloudLink = GetDeviceMgr()->Connection().LinkSettingsReadOnly ? 0 : 1;
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    // A type without a row leaves these members as they were, at first the header's: four
    // channels, mobile and GPS, no Wi-Fi.
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        m_channels = row->CanCount;
        m_mobile = row->HasMobile;
        m_wifi = row->HasWifi;
        m_gps = row->GnssMask & kGnssGps;
    }
    GetDlgItem(IDC_CLOUD_4G)->setEnabled(m_mobile && m_cloudLink);
    GetDlgItem(IDC_CLOUD_WIFI)->setEnabled(m_wifi && m_cloudLink);
    // Ethernet is a choice only where mobile or Wi-Fi stands beside it; on a model with neither
    // the box is greyed out.
    GetDlgItem(IDC_CLOUD_ETH)->setEnabled((m_mobile || m_wifi) && m_cloudLink);
    GetDlgItem(IDC_CLOUD_GPS)->setVisible(m_gps != 0);
    // The USB models reach the cloud one way only.
    const bool nicRow = !IsCanFdUsbModel(type);
    for (int id : {IDC_CLOUD_NIC_LABEL, IDC_CLOUD_ETH, IDC_CLOUD_4G, IDC_CLOUD_WIFI}) GetDlgItem(id)->setVisible(nicRow);
}

void CCANFDCloud::LoadConfig() {
    ApplyModelState();
    CurCfg()->GetCloud(&m_cfg);
    Fields().Load(*this, m_cfg);
    // The interfaces are names in a list: each known name ticks its box.
    for (int id : {IDC_CLOUD_ETH, IDC_CLOUD_4G, IDC_CLOUD_WIFI}) Ctrl<QCheckBox>(id)->setChecked(false);
    // With eth0 and usb0 in the list, Ethernet is ticked and usb0 is left to ShowKeptNames.
    for (const std::string& name : m_cfg.EthName) {
        if (name == kEth) Ctrl<QCheckBox>(IDC_CLOUD_ETH)->setChecked(true);
        else if (name == kMobile) Ctrl<QCheckBox>(IDC_CLOUD_4G)->setChecked(true);
        else if (name == kWifi) Ctrl<QCheckBox>(IDC_CLOUD_WIFI)->setChecked(true);
    }
    // Taken before ShowKeptNames, which reads it, and not touched by SaveConfig, so a second save
    // starts from the same list.
    m_loadedNames = m_cfg.EthName;
    ShowKeptNames();
    ShowMasks();
    // The server settings of a device reached through the cloud stay as they are.
    for (int id : {IDC_CLOUD_ENABLE, IDC_CLOUD_URL, IDC_CLOUD_PORT}) GetDlgItem(id)->setEnabled(m_cloudLink != 0);
}

// Writes into the record that was loaded, so members without a control go back as they came.
void CCANFDCloud::SaveConfig() {
    Fields().Save(*this, m_cfg);
    // The list as it was loaded, in its order: a box the model offers takes its
    // name out when unticked and puts it at the end when ticked; a name no box
    // offers, or one whose box the model greys out, stays as it stands.
    const struct {
        int id;
        const char* name;
        bool offered;
    } boxes[] = {{IDC_CLOUD_ETH, kEth, true}, {IDC_CLOUD_4G, kMobile, m_mobile != 0}, {IDC_CLOUD_WIFI, kWifi, m_wifi != 0}};
    // Example with mobile and Wi-Fi offered: eth1, usb0, eth0 were loaded, Wi-Fi stays ticked,
    // Ethernet is unticked and 4G ticked. The first loop keeps eth1 and usb0, the second adds eth2
    // at the end.
    m_cfg.EthName.clear();
    for (const std::string& name : m_loadedNames) {
        const auto box = std::find_if(std::begin(boxes), std::end(boxes), [&](const auto& b) { return name == b.name; });
        if (box == std::end(boxes) || !box->offered || Ctrl<QCheckBox>(box->id)->isChecked()) m_cfg.EthName.push_back(name);
    }
    for (const auto& b : boxes)
        if (b.offered && Ctrl<QCheckBox>(b.id)->isChecked() &&
            std::find(m_cfg.EthName.begin(), m_cfg.EthName.end(), b.name) == m_cfg.EthName.end())
            m_cfg.EthName.emplace_back(b.name);
    if (m_cfg.EthName.empty()) {
        m_cfg.EthName.emplace_back(kEth);
        Ctrl<QCheckBox>(IDC_CLOUD_ETH)->setChecked(true);
    }
    // A model without GPS uploads none, whatever the hidden box holds.
    if (!m_gps) m_cfg.GpsUpEnable = 0;
    CurCfg()->SetCloud(&m_cfg);
}

void CCANFDCloud::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    ShowMasks();
}

// Works from the loaded list, not from the boxes: eth0, usb0, ppp0 shows usb0, ppp0. Without such
// a name the label is hidden.
void CCANFDCloud::ShowKeptNames() {
    std::wstring names;
    for (const std::string& name : m_loadedNames) {
        if (name == kEth || name == kMobile || name == kWifi) continue;
        if (!names.empty()) names += L", ";
        names += plat::ShownText(fieldkit::TextFromRecord(*this, name));
    }
    auto* kept = Ctrl<QLabel>(IDC_CLOUD_NIC_KEPT);
    kept->setText(QString::fromStdWString(FillPlaceholders(LoadLangString(kStrNamesKept), {names})));
    kept->setVisible(!names.empty());
}

void CCANFDCloud::ShowMasks() {
    Ctrl<QLineEdit>(IDC_CLOUD_DOWN)
        ->setText(QString::fromStdWString(ChannelMaskToText(m_channels, static_cast<UINT>(m_cfg.DownEnable))));
    Ctrl<QLineEdit>(IDC_CLOUD_UP)->setText(QString::fromStdWString(ChannelMaskToText(m_channels, m_cfg.UpEnable)));
}

// Cancel leaves the mask alone. DownEnable is signed in the record and the dialog works on an
// unsigned mask, so the download side is cast on the way in and out; the bits stay the same.
void CCANFDCloud::PickChannels(bool upload) {
    const UINT mask = upload ? m_cfg.UpEnable : static_cast<UINT>(m_cfg.DownEnable);
    CDialogChnlSelect dlg(m_channels, mask, this);
    if (dlg.DoModal() != IDOK) return;
    if (upload) m_cfg.UpEnable = dlg.GetMask();
    else m_cfg.DownEnable = static_cast<std::int32_t>(dlg.GetMask());
    ShowMasks();
}
