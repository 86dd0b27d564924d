#include "app/pages/network/NetworkConfig.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniNetSections.h"
#include "app/Utility.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/ClassicNetEdits.h"
#include "app/pages/network/NetworkConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr ComboItem kProtocols[] = {{0, IDS_NET_TCP_SERVER}, {1, IDS_NET_TCP_CLIENT}};

constexpr NumberRule kLocalPort{.min = 0, .max = 65535};
constexpr NumberRule kRemotePort{.min = 1, .max = 65535};

}  // namespace

CNetworkConfig::CNetworkConfig(QWidget* parent)
    : CFormPage(IDD_NETWORK_CONFIG_PAGE, IDD_NETWORK_CONFIG_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const int top = ch * 3;
        auto* enable = AddCtrl<QCheckBox>(IDC_NET_ENABLE[ch]);
        BindText(IDC_NET_ENABLE[ch], IDS_NET_TRANSFER);
        grid->addWidget(enable, top, 0, 1, 4);
        const UINT labelTexts[4] = {IDS_NET_PROTOCOL, IDS_NET_LOCAL_PORT, IDS_NET_REMOTE_ADDR, IDS_NET_REMOTE_PORT};
        for (int k = 0; k < 4; ++k) {
            AddCtrl<QLabel>(IDC_NET_LABELS[ch][k]);
            BindText(IDC_NET_LABELS[ch][k], labelTexts[k]);
        }
        auto* protocol = AddCtrl<QComboBox>(IDC_NET_PROTOCOL[ch]);
        BindCombo(protocol, kProtocols, 0);
        auto* lport = AddCtrl<CRangeNumber>(IDC_NET_LPORT[ch]);
        lport->SetRule(kLocalPort);
        auto* rport = AddCtrl<CRangeNumber>(IDC_NET_RPORT[ch]);
        rport->SetRule(kRemotePort);
        auto* raddr = AddCtrl<CCustomEdit>(IDC_NET_RADDR[ch]);
        AllowHostNameChars(raddr);
        AttachRemoteAddressRules(raddr);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][0]), top + 1, 0);
        grid->addWidget(protocol, top + 1, 1);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][1]), top + 1, 2);
        grid->addWidget(lport, top + 1, 3);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][2]), top + 2, 0);
        grid->addWidget(raddr, top + 2, 1);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][3]), top + 2, 2);
        grid->addWidget(rport, top + 2, 3);
        connect(enable, &QCheckBox::clicked, this, [this, ch] { ApplyRowEnabling(ch); });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* apnGroup = AddCtrl<QGroupBox>(IDC_NET_APN_GROUP);
    auto* apnRow = new QHBoxLayout(apnGroup);
    apnRow->addWidget(AddCtrl<QLabel>(IDC_NET_APN_LABEL, apnGroup));
    auto* apn = AddCtrl<CCustomEdit>(IDC_NET_APN, apnGroup);
    AllowHostNameChars(apn);
    AttachRemoteAddressRules(apn);
    apnRow->addWidget(apn, 1);
    auto* custom = AddCtrl<QCheckBox>(IDC_NET_APN_CUSTOM, apnGroup);
    apnRow->addWidget(custom);
    BindText(IDC_NET_APN_LABEL, IDS_NET_APN);
    BindText(IDC_NET_APN_CUSTOM, IDS_NET_APN_CUSTOM);
    connect(custom, &QCheckBox::clicked, this, [this] { ApplyApnEditable(); });
    layout->addWidget(apnGroup);
    layout->addStretch(1);
}

std::vector<FieldInfo> CNetworkConfig::BoundFields() const {
    std::vector<FieldInfo> fields;
    for (int ch = 0; ch < kNetChannels; ++ch) {
        fields.push_back(CheckFieldInfo(IDC_NET_ENABLE[ch]));
        fields.push_back(NumberFieldInfo(IDC_NET_LPORT[ch], kLocalPort));
        fields.push_back(NumberFieldInfo(IDC_NET_RPORT[ch], kRemotePort));
    }
    return fields;
}

void CNetworkConfig::ApplyRowEnabling(int ch) {
    const bool on = Ctrl<QCheckBox>(IDC_NET_ENABLE[ch])->isChecked();
    for (int id : {IDC_NET_PROTOCOL[ch], IDC_NET_LPORT[ch], IDC_NET_RADDR[ch], IDC_NET_RPORT[ch]})
        Ctrl<QWidget>(id)->setEnabled(on);
}

void CNetworkConfig::ApplyApnVisibility() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    const bool shown = row && row->HasMobile != 0;
    for (int id : {IDC_NET_APN_GROUP, IDC_NET_APN_LABEL, IDC_NET_APN, IDC_NET_APN_CUSTOM})
        Ctrl<QWidget>(id)->setVisible(shown);
    // Type 12 shows its APN without letting it be edited; a configuration
    // that keeps no APN would drop what is typed there.
    const bool editable = type != 12 && m_apnKept;
    for (int id : {IDC_NET_APN_LABEL, IDC_NET_APN, IDC_NET_APN_CUSTOM}) Ctrl<QWidget>(id)->setEnabled(editable);
}

void CNetworkConfig::ApplyApnEditable() {
    Ctrl<QLineEdit>(IDC_NET_APN)->setReadOnly(!Ctrl<QCheckBox>(IDC_NET_APN_CUSTOM)->isChecked());
}

void CNetworkConfig::LoadConfig() {
    CDeviceCfgMgr* mgr = CDeviceCfgMgr::GetInstance();
    IDeviceCfg* cfg = mgr->GetCurCfg();
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const unsigned i = static_cast<unsigned>(ch);
        Ctrl<QCheckBox>(IDC_NET_ENABLE[ch])->setChecked(cfg->GetNetEnable(i) != 0);
        // A protocol the list lacks leaves the previous choice.
        SelectComboByData(Ctrl<QComboBox>(IDC_NET_PROTOCOL[ch]), static_cast<DWORD>(cfg->GetNetType(i)));
        Ctrl<QLineEdit>(IDC_NET_LPORT[ch])->setText(QString::number(cfg->GetNetLPort(i)));
        Ctrl<QLineEdit>(IDC_NET_RPORT[ch])->setText(QString::number(cfg->GetNetRPort(i)));
        Ctrl<QLineEdit>(IDC_NET_RADDR[ch])
            ->setText(QString::fromStdWString(SanitizeHostName(mgr->GetCurNetRAddr(i))));
        ApplyRowEnabling(ch);
    }
    ApnCfg apn;
    m_apnKept = cfg->GetApn(&apn) != 0;
    ApplyApnVisibility();
    Ctrl<QLineEdit>(IDC_NET_APN)->setText(QString::fromStdWString(apn.APN));
    Ctrl<QCheckBox>(IDC_NET_APN_CUSTOM)->setChecked(apn.bAPN != 0);
    ApplyApnEditable();
}

void CNetworkConfig::SaveConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const unsigned i = static_cast<unsigned>(ch);
        cfg->SetNetEnable(i, Ctrl<QCheckBox>(IDC_NET_ENABLE[ch])->isChecked() ? 1 : 0);
        cfg->SetNetType(i, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_NET_PROTOCOL[ch]))));
        cfg->SetNetLPort(i, static_cast<int>(Ctrl<CRangeNumber>(IDC_NET_LPORT[ch])->Value()));
        cfg->SetNetRPort(i, static_cast<int>(Ctrl<CRangeNumber>(IDC_NET_RPORT[ch])->Value()));
        cfg->SetNetRAddr(i, SanitizeHostName(Ctrl<QLineEdit>(IDC_NET_RADDR[ch])->text().toStdWString()));
    }
    ApnCfg apn;
    apn.bAPN = Ctrl<QCheckBox>(IDC_NET_APN_CUSTOM)->isChecked() ? 1 : 0;
    apn.APN = Ctrl<QLineEdit>(IDC_NET_APN)->text().toStdWString();
    cfg->SetApn(&apn);
}
