#include "app/pages/filter/CanFilterKB0.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/pages/filter/IdRangeFilterIds.h"

#include <QCheckBox>

CCanFilterKB0::CCanFilterKB0(QWidget* parent)
    : CIdRangeFilterPage(IDD_CANFILTER_KB0_PAGE, IDD_CANFILTER_KB0_TEMPLATE, false, parent) {}

void CCanFilterKB0::LoadConfig() {
    TakeModelChannels();
    std::vector<CanIdRange> list;
    int enable = 0, mode = 1;
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetFltList(0, list, &enable, &mode);
    m_slots.Distribute(list);
    ShowChannel();
    Ctrl<QCheckBox>(IDC_RANGE_ENABLE)->setChecked(enable != 0);
}

void CCanFilterKB0::SaveConfig() {
    const int enable = Ctrl<QCheckBox>(IDC_RANGE_ENABLE)->isChecked() ? 1 : 0;
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetFltList(0, m_slots.CollectSorted(), enable, 1);
}
