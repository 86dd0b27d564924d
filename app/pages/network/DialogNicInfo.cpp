/*
 * Shows and edits the settings of one network interface as a tab. SetNicCfg keeps a copy of the
 * record in m_cfg and loads the controls from it; GetNicCfg saves the controls into that copy and
 * hands it out. Both go through the table of Fields(), while the MAC is handled by hand because it
 * is locked until its box is ticked. Which controls are open depends on m_readOnly, m_automotive,
 * m_dhcpGovernsAddress and the DHCP buttons, and is worked out again after each load and each
 * click on DHCP.
 */
#include "app/pages/network/DialogNicInfo.h"

#include "app/config/CANFDJson.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/NetAddressHelpers.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/KitMessages.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/NetFormRows.h"
#include "app/pages/network/NicTabKeys.h"
#include "app/pages/network/IpFirstOctetGuard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kAddressCtrls[] = {IDC_NIC_IP, IDC_NIC_MASK, IDC_NIC_GATEWAY};
// The controls that SetNicCfg shows for an automotive interface and hides for the others, frame
// and label included.
constexpr int kAutomotiveCtrls[] = {IDC_NIC_AUTO_GROUP, IDC_NIC_MASTER, IDC_NIC_SLAVE, IDC_NIC_BRIDGE_LABEL,
                                    IDC_NIC_BRIDGE_ON, IDC_NIC_BRIDGE_OFF};
// Each radio pair lists the button and the value it stands for in the record, so the table can
// load and save the pair as one number.
constexpr RadioItem kDhcp[] = {{IDC_NIC_DHCP_ON, 1}, {IDC_NIC_DHCP_OFF, 0}};
constexpr RadioItem kMaster[] = {{IDC_NIC_MASTER, 1}, {IDC_NIC_SLAVE, 0}};
constexpr RadioItem kBridge[] = {{IDC_NIC_BRIDGE_ON, 1}, {IDC_NIC_BRIDGE_OFF, 0}};

// Text ids by control. 986 and 987 are used twice, for the on and off buttons of both DHCP and the
// bridge.
constexpr std::pair<int, UINT> kNicInfoTexts[] = {
    {IDC_NIC_DHCP_ON, 986},     {IDC_NIC_DHCP_OFF, 987},   {IDC_NIC_IP_LABEL, 988},   {IDC_NIC_MASK_LABEL, 989},
    {IDC_NIC_GATEWAY_LABEL, 990}, {IDC_NIC_AUTO_GROUP, 991}, {IDC_NIC_MASTER, 992},   {IDC_NIC_SLAVE, 993},
    {IDC_NIC_MODIFY_MAC, 1151}, {IDC_NIC_ADDR_GROUP, 1311}, {IDC_NIC_BRIDGE_LABEL, 168}, {IDC_NIC_BRIDGE_ON, 986},
    {IDC_NIC_BRIDGE_OFF, 987},
};

}  // namespace

const CFieldTable<CANFDNicCfg>& CDialogNicInfo::Fields() {
    // "%s": the interface's place in the document (the tab's interface); every
    // tab has the rows of the vehicle interface, whose bridge options only it shows.
    using R = CANFDNicCfg;
    // Built on the first call and shared by the tabs, so nothing that belongs to a single tab may
    // go into it.
    static const auto table = CFieldTable<R>(CarNicDesc(), "%s")
                                  .Radio(kDhcp, &R::DHCP).Label(IDC_NIC_DHCP_LABEL)
                                  .Ip(IDC_NIC_IP, &R::IP).BlankIsZero().Label(IDC_NIC_IP_LABEL)
                                  .Ip(IDC_NIC_MASK, &R::Mask).BlankIsZero().Label(IDC_NIC_MASK_LABEL)
                                  .Ip(IDC_NIC_GATEWAY, &R::Gateway).BlankIsZero().Label(IDC_NIC_GATEWAY_LABEL)
                                  .Radio(kMaster, &R::IsMaster)
                                  .Radio(kBridge, &R::BridgeEnable).Label(IDC_NIC_BRIDGE_LABEL);
    return table;
}

// Builds the controls first, because the guards, the table and the texts below find them by id.
// Values arrive later, through SetNicCfg.
CDialogNicInfo::CDialogNicInfo(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_NIC_INFO) {
    auto label = [this](int id) { return AddCtrl<QLabel>(id); };
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    auto* macRow = new QHBoxLayout;
    auto* mac = AddCtrl<CASCIIEdit>(IDC_NIC_MAC);
    mac->setReadOnly(true);
    macRow->addWidget(mac, 1);
    auto* modifyMac = AddCtrl<QCheckBox>(IDC_NIC_MODIFY_MAC);
    macRow->addWidget(modifyMac);
    top->addRow(AddRowLabel(*this, IDC_NIC_MAC_LABEL), macRow);
    top->addRow(label(IDC_NIC_DHCP_LABEL), AddRadioRow(*this, this, {IDC_NIC_DHCP_ON, IDC_NIC_DHCP_OFF}));
    layout->addLayout(top);

    auto* addr = AddCtrl<QGroupBox>(IDC_NIC_ADDR_GROUP);
    auto* form = new QFormLayout(addr);
    for (auto [edit, lab] : {std::pair{IDC_NIC_IP, IDC_NIC_IP_LABEL}, std::pair{IDC_NIC_MASK, IDC_NIC_MASK_LABEL},
                             std::pair{IDC_NIC_GATEWAY, IDC_NIC_GATEWAY_LABEL}})
        form->addRow(label(lab), AddCtrl<CIpAddressEdit>(edit, addr));
    layout->addWidget(addr);
    // Address and gateway: a first field of 0, 127 or above 223 is corrected with 1153;
    // the mask has no such check.
    const IpGuardOptions guard{.refuseLoopback = true, .fillEmptyFields = true,
                               .message = IpGuardOptions::Message::Notice};
    GuardIpAddress(Ctrl<CIpAddressEdit>(IDC_NIC_IP), guard);
    GuardIpAddress(Ctrl<CIpAddressEdit>(IDC_NIC_GATEWAY), guard);

    auto* automotive = AddCtrl<QGroupBox>(IDC_NIC_AUTO_GROUP);
    auto* autoForm = new QFormLayout(automotive);
    autoForm->addRow(QString(), AddRadioRow(*this, this, {IDC_NIC_MASTER, IDC_NIC_SLAVE}));
    autoForm->addRow(label(IDC_NIC_BRIDGE_LABEL), AddRadioRow(*this, this, {IDC_NIC_BRIDGE_ON, IDC_NIC_BRIDGE_OFF}));
    layout->addWidget(automotive);
    layout->addStretch(1);

    // Runs once the controls of all rows exist, since the rows name them by id.
    Fields().Prepare(*this);
    for (const auto& [id, text] : kNicInfoTexts) BindText(id, text);

    // Only the user's clicks arrive here. A load sets the buttons without clicked(), so SetNicCfg
    // calls UpdateControlsEnable itself.
    for (int id : {IDC_NIC_DHCP_ON, IDC_NIC_DHCP_OFF})
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] { UpdateAddressEnable(); });
    // Unticking locks the field again but does not bring back the old text; GetNicCfg then leaves
    // the MAC in m_cfg as it was loaded.
    connect(modifyMac, &QCheckBox::clicked, this, [this, mac](bool on) {
        mac->setReadOnly(!on);
        if (on) ShowNoticeMessageById(this, IDS_NET_MAC_NOTES);
    });
}

bool CDialogNicInfo::DhcpOn() const { return Ctrl<QRadioButton>(IDC_NIC_DHCP_ON)->isChecked(); }

// Loads a record into the tab. The enable rules come last, because they read the DHCP button that
// has just been set.
void CDialogNicInfo::SetNicCfg(const CANFDNicCfg& cfg) {
    m_cfg = cfg;
    Fields().Load(*this, cfg);
    // DHCP is on for 1 only.
    if (cfg.DHCP != 1) Ctrl<QRadioButton>(IDC_NIC_DHCP_OFF)->setChecked(true);
    // Each load starts with the MAC locked, so an unlock made for the previous record does not
    // carry over.
    Ctrl<QCheckBox>(IDC_NIC_MODIFY_MAC)->setChecked(false);
    auto* mac = Ctrl<QLineEdit>(IDC_NIC_MAC);
    mac->setReadOnly(true);
    mac->setText(QString::fromStdWString(AnsiToWide(cfg.MAC)));
    for (int id : kAutomotiveCtrls) GetDlgItem(id)->setVisible(m_automotive);
    UpdateControlsEnable();
}

// Saves into m_cfg and then copies it out whole, so members that have no control keep the values
// given to SetNicCfg. The MAC is taken over only while its box is ticked.
void CDialogNicInfo::GetNicCfg(CANFDNicCfg& out, bool general) {
    Fields().Save(*this, m_cfg);
    const std::wstring mac = Ctrl<QLineEdit>(IDC_NIC_MAC)->text().toStdWString();
    if (Ctrl<QCheckBox>(IDC_NIC_MODIFY_MAC)->isChecked()) m_cfg.MAC = WideToAnsi(mac);
    // Only a MAC can address a network device after the download.
    BYTE bytes[6];
    // The parse serves only as a check: the bytes are dropped and the text itself is passed on.
    // This is done only when the caller sets general.
    if (general && !mac.empty() && ParseMacTextStrict(mac, bytes)) GetDeviceMgr()->SetAddressText(mac);
    out = m_cfg;
}

// MAC and DHCP are open on plain tabs, master and bridge on automotive ones, and neither set when
// the tab is read-only.
void CDialogNicInfo::UpdateControlsEnable() {
    const bool plain = !m_readOnly && !m_automotive;
    for (int id : {IDC_NIC_MODIFY_MAC, IDC_NIC_DHCP_ON, IDC_NIC_DHCP_OFF}) GetDlgItem(id)->setEnabled(plain);
    // Only ever locks the MAC field. Unlocking is left to the click on the modify box, so that
    // this update cannot open it.
    if (m_readOnly) Ctrl<QLineEdit>(IDC_NIC_MAC)->setReadOnly(true);
    UpdateAddressEnable();
    const bool bridge = !m_readOnly && m_automotive;
    for (int id : {IDC_NIC_MASTER, IDC_NIC_SLAVE, IDC_NIC_BRIDGE_ON, IDC_NIC_BRIDGE_OFF, IDC_NIC_BRIDGE_LABEL})
        GetDlgItem(id)->setEnabled(bridge);
}

// Addresses are open on a writable, non-automotive tab unless DHCP supplies them. With
// m_dhcpGovernsAddress set, DHCP on locks the three boxes and DHCP off opens them; without it the
// DHCP choice does not matter.
void CDialogNicInfo::UpdateAddressEnable() {
    const bool editable = !m_readOnly && !m_automotive && (!m_dhcpGovernsAddress || !DhcpOn());
    for (int id : kAddressCtrls) GetDlgItem(id)->setEnabled(editable);
}

// A key that SwallowCloseKeys takes ends here; the others get the usual QWidget handling, which
// passes unused keys on to the parent.
void CDialogNicInfo::keyPressEvent(QKeyEvent* event) {
    if (!SwallowCloseKeys(event)) QWidget::keyPressEvent(event);
}
