#include "app/pages/network/DialogNicInfo.h"

#include "app/GenGlobal.h"
#include "app/Utility.h"
#include "app/comm/IDeviceMgr.h"
#include "app/comm/NetAddressHelpers.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/KitMessages.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/NicAddressText.h"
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
constexpr int kAutomotiveCtrls[] = {IDC_NIC_AUTO_GROUP, IDC_NIC_MASTER, IDC_NIC_SLAVE, IDC_NIC_BRIDGE_LABEL,
                                    IDC_NIC_BRIDGE_ON, IDC_NIC_BRIDGE_OFF};

}  // namespace

CDialogNicInfo::CDialogNicInfo(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_NIC_INFO) {
    auto label = [this](int id, UINT text = 0) { return AddRowLabel(*this, id, text); };
    auto radioPair = [this](int on, int off, UINT onText, UINT offText) {
        auto* row = AddRadioRow(*this, this, {on, off});
        BindText(on, onText);
        BindText(off, offText);
        return row;
    };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    auto* macRow = new QHBoxLayout;
    auto* mac = AddCtrl<CASCIIEdit>(IDC_NIC_MAC);
    mac->setReadOnly(true);
    macRow->addWidget(mac, 1);
    auto* modifyMac = AddCtrl<QCheckBox>(IDC_NIC_MODIFY_MAC);
    BindText(modifyMac, 1151);
    macRow->addWidget(modifyMac);
    top->addRow(label(IDC_NIC_MAC_LABEL), macRow);
    top->addRow(label(IDC_NIC_DHCP_LABEL), radioPair(IDC_NIC_DHCP_ON, IDC_NIC_DHCP_OFF, 986, 987));
    layout->addLayout(top);

    auto* addr = AddCtrl<QGroupBox>(IDC_NIC_ADDR_GROUP);
    BindText(addr, 1311);
    auto* form = new QFormLayout(addr);
    for (auto [edit, lab, text] : {std::tuple{IDC_NIC_IP, IDC_NIC_IP_LABEL, 988u},
                                   std::tuple{IDC_NIC_MASK, IDC_NIC_MASK_LABEL, 989u},
                                   std::tuple{IDC_NIC_GATEWAY, IDC_NIC_GATEWAY_LABEL, 990u}})
        form->addRow(label(lab, text), AddCtrl<CIpAddressEdit>(edit, addr));
    layout->addWidget(addr);
    // Address and gateway: a first field of 0, 127 or above 223 is corrected with 1153;
    // the mask has no such check.
    const IpGuardOptions guard{.refuseLoopback = true, .fillEmptyFields = true,
                               .message = IpGuardOptions::Message::Notice};
    GuardIpAddress(Ctrl<CIpAddressEdit>(IDC_NIC_IP), guard);
    GuardIpAddress(Ctrl<CIpAddressEdit>(IDC_NIC_GATEWAY), guard);

    auto* automotive = AddCtrl<QGroupBox>(IDC_NIC_AUTO_GROUP);
    BindText(automotive, 991);
    auto* autoForm = new QFormLayout(automotive);
    // Parent of these controls is the group: created there so the form can hold them.
    autoForm->addRow(QString(), radioPair(IDC_NIC_MASTER, IDC_NIC_SLAVE, 992, 993));
    autoForm->addRow(label(IDC_NIC_BRIDGE_LABEL, 168), radioPair(IDC_NIC_BRIDGE_ON, IDC_NIC_BRIDGE_OFF, 986, 987));
    layout->addWidget(automotive);
    layout->addStretch(1);

    for (int id : {IDC_NIC_DHCP_ON, IDC_NIC_DHCP_OFF})
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] { UpdateAddressEnable(); });
    connect(modifyMac, &QCheckBox::clicked, this, [this, mac](bool on) {
        mac->setReadOnly(!on);
        if (on) ShowNoticeMessageById(this, IDS_NET_MAC_NOTES);
    });
}

bool CDialogNicInfo::DhcpOn() const { return Ctrl<QRadioButton>(IDC_NIC_DHCP_ON)->isChecked(); }

void CDialogNicInfo::SetNicCfg(const CANFDNicCfg& cfg) {
    m_cfg = cfg;
    Ctrl<QRadioButton>(cfg.DHCP == 1 ? IDC_NIC_DHCP_ON : IDC_NIC_DHCP_OFF)->setChecked(true);
    Ctrl<QRadioButton>(cfg.IsMaster ? IDC_NIC_MASTER : IDC_NIC_SLAVE)->setChecked(true);
    Ctrl<QRadioButton>(cfg.BridgeEnable ? IDC_NIC_BRIDGE_ON : IDC_NIC_BRIDGE_OFF)->setChecked(true);
    Ctrl<CIpAddressEdit>(IDC_NIC_IP)->SetAddress(NicAddress(cfg.IP));
    Ctrl<CIpAddressEdit>(IDC_NIC_MASK)->SetAddress(NicAddress(cfg.Mask));
    Ctrl<CIpAddressEdit>(IDC_NIC_GATEWAY)->SetAddress(NicAddress(cfg.Gateway));
    Ctrl<QCheckBox>(IDC_NIC_MODIFY_MAC)->setChecked(false);
    auto* mac = Ctrl<QLineEdit>(IDC_NIC_MAC);
    mac->setReadOnly(true);
    mac->setText(QString::fromStdWString(AnsiToWide(cfg.MAC)));
    for (int id : kAutomotiveCtrls) GetDlgItem(id)->setVisible(m_automotive);
    UpdateControlsEnable();
}

void CDialogNicInfo::GetNicCfg(CANFDNicCfg& out, bool general) {
    m_cfg.DHCP = DhcpOn() ? 1 : 0;
    m_cfg.IsMaster = Ctrl<QRadioButton>(IDC_NIC_MASTER)->isChecked() ? 1 : 0;
    m_cfg.BridgeEnable = Ctrl<QRadioButton>(IDC_NIC_BRIDGE_ON)->isChecked() ? 1 : 0;
    m_cfg.IP = NicAddressText(Ctrl<CIpAddressEdit>(IDC_NIC_IP)->Address());
    m_cfg.Mask = NicAddressText(Ctrl<CIpAddressEdit>(IDC_NIC_MASK)->Address());
    m_cfg.Gateway = NicAddressText(Ctrl<CIpAddressEdit>(IDC_NIC_GATEWAY)->Address());
    const std::wstring mac = Ctrl<QLineEdit>(IDC_NIC_MAC)->text().toStdWString();
    if (Ctrl<QCheckBox>(IDC_NIC_MODIFY_MAC)->isChecked()) m_cfg.MAC = WideToAnsi(mac);
    // Only a MAC can address a network device after the download.
    BYTE bytes[6];
    if (general && !mac.empty() && ParseMacTextStrict(mac, bytes)) GetDeviceMgr()->SetAddressText(mac);
    out = m_cfg;
}

void CDialogNicInfo::UpdateControlsEnable() {
    const bool plain = !m_readOnly && !m_automotive;
    for (int id : {IDC_NIC_MODIFY_MAC, IDC_NIC_DHCP_ON, IDC_NIC_DHCP_OFF}) GetDlgItem(id)->setEnabled(plain);
    if (m_readOnly) Ctrl<QLineEdit>(IDC_NIC_MAC)->setReadOnly(true);
    UpdateAddressEnable();
    const bool bridge = !m_readOnly && m_automotive;
    for (int id : {IDC_NIC_MASTER, IDC_NIC_SLAVE, IDC_NIC_BRIDGE_ON, IDC_NIC_BRIDGE_OFF, IDC_NIC_BRIDGE_LABEL})
        GetDlgItem(id)->setEnabled(bridge);
}

void CDialogNicInfo::UpdateAddressEnable() {
    const bool editable = !m_readOnly && !m_automotive && (!m_dhcpGovernsAddress || !DhcpOn());
    for (int id : kAddressCtrls) GetDlgItem(id)->setEnabled(editable);
}

void CDialogNicInfo::keyPressEvent(QKeyEvent* event) {
    if (!SwallowCloseKeys(event)) QWidget::keyPressEvent(event);
}
