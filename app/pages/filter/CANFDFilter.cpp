/*
 * Shows and edits one filter record held in m_cfg. Loading copies the device configuration into it
 * and from there into the controls; saving goes the other way. The rule list works on the rules
 * inside that same record through a pointer, so only the switch and the list mode have to be
 * collected when saving.
 */
#include "app/pages/filter/CANFDFilter.h"

#include "app/config/CANFDJson.h"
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

const CFieldTable<CANFDFilterCfg>& CCANFDFilter::Fields() {
    using R = CANFDFilterCfg;
    // Built once and used for preparing, loading, saving and listing the fields, so a control
    // added here takes part in all four.
    static const auto table = CFieldTable<R>(FilterDesc())
                                  .Check(IDC_FDFILTER_ENABLE, &R::Enable)
                                  .Combo(IDC_FDFILTER_LISTMODE, &R::Whitelist, RuleListModeTable())
                                  .Label(IDC_FDFILTER_LISTMODE_LABEL);
    return table;
}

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
    Fields().Prepare(*this);
    BindText(IDC_FDFILTER_ENABLE, IDS_FDFILTER_ENABLE);
    BindText(IDC_FDFILTER_LISTMODE_LABEL, IDS_FDFILTER_LISTMODE);
    // White list until a configuration is loaded.
    SelectComboByData(mode, 1);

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

std::vector<FieldInfo> CCANFDFilter::BoundFields() const { return Fields().Rows(); }

void CCANFDFilter::LoadConfig() {
    // Starts from defaults, so nothing of the previously loaded record is carried over.
    m_cfg = CANFDFilterCfg{};
    CurCfg()->GetFilter(&m_cfg);
    Fields().Load(*this, m_cfg);
    // The rules were replaced behind the list's back, so it is given them again.
    m_list.SetRules(&m_cfg.Rules);
}

void CCANFDFilter::SaveConfig() {
    Fields().Save(*this, m_cfg);
    CurCfg()->SetFilter(&m_cfg);
}
