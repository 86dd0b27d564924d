#include "app/pages/filter/CANFDFilter.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/filter/CANFDFilterIds.h"
#include "app/pages/logic/CANFDFilterRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CCANFDFilter::CCANFDFilter(QWidget* parent)
    : CFormPage(IDD_CANFD_FILTER_PAGE, IDD_CANFD_FILTER_TEMPLATE, parent), m_channelCount(kFdFilterStartChannels) {
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(AddCtrl<QCheckBox>(IDC_FDFILTER_ENABLE));
    head->addSpacing(24);
    head->addWidget(AddCtrl<QLabel>(IDC_FDFILTER_LISTMODE_LABEL));
    auto* mode = AddCtrl<QComboBox>(IDC_FDFILTER_LISTMODE);
    head->addWidget(mode);
    head->addStretch(1);
    top->addLayout(head);
    BindText(IDC_FDFILTER_ENABLE, IDS_FDFILTER_ENABLE);
    BindText(IDC_FDFILTER_LISTMODE_LABEL, IDS_FDFILTER_LISTMODE);
    BindCombo(mode, RuleListModeTable(), 1);

    m_list.Build(*this, top, IDC_FDFILTER_LIST, 220);
    m_list.SetDialogInputs([this] {
        RefreshChannelCount();
        return CFilterRuleList::DialogInputs{m_channelCount, 0, {}};
    });
    m_list.SetRules(&m_cfg.Rules);
}

void CCANFDFilter::RefreshChannelCount() {
    if (const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent())) m_channelCount = row->CanCount;
}

void CCANFDFilter::LoadConfig() {
    m_cfg = CANFDFilterCfg{};
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetFilter(&m_cfg);
    Ctrl<QCheckBox>(IDC_FDFILTER_ENABLE)->setChecked(m_cfg.Enable != 0);
    SelectComboByData(Ctrl<QComboBox>(IDC_FDFILTER_LISTMODE), static_cast<DWORD>(m_cfg.Whitelist));
    m_list.SetRules(&m_cfg.Rules);
}

void CCANFDFilter::SaveConfig() {
    m_cfg.Enable = Ctrl<QCheckBox>(IDC_FDFILTER_ENABLE)->isChecked() ? 1 : 0;
    m_cfg.Whitelist = static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_FDFILTER_LISTMODE)));
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetFilter(&m_cfg);
}
