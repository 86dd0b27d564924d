/*
 * Moves one list of identifier ranges and its switch between the configuration and the per-channel
 * slots of the base page. Loading spreads the list over the slots, and saving gathers and sorts it
 * again.
 */
#include "app/pages/filter/CanFilterKB0.h"

#include "app/config/IDeviceCfg.h"
#include "app/pages/filter/IdRangeFilterIds.h"

const CFieldTable<MiniGenCfg>& CCanFilterKB0::Fields() {
    static const auto table = CFieldTable<MiniGenCfg>(MiniGenDesc()).Check(IDC_RANGE_ENABLE, &MiniGenCfg::FltEn);
    return table;
}

CCanFilterKB0::CCanFilterKB0(QWidget* parent)
    : CIdRangeFilterPage(IDD_CANFILTER_KB0_PAGE, IDD_CANFILTER_KB0_TEMPLATE, false, parent) {
    Fields().Prepare(*this);
    BindSwitchTexts();
}

std::vector<FieldInfo> CCanFilterKB0::BoundFields() const { return Fields().Rows(); }

void CCanFilterKB0::LoadConfig() {
    TakeModelChannels();
    std::vector<CanIdRange> list;
    MiniGenCfg shown;
    int mode = 0;
    // The returned mode is received and dropped, since this page has no control for it; saving
    // passes a fixed 1.
    CurCfg()->GetFltList(0, list, &shown.FltEn, &mode);
    m_slots.Distribute(list);
    ShowChannel();
    Fields().Load(*this, shown);
}

void CCanFilterKB0::SaveConfig() {
    MiniGenCfg shown;
    Fields().Save(*this, shown);
    // The mini configuration keeps no list mode.
    CurCfg()->SetFltList(0, m_slots.CollectSorted(), shown.FltEn, 1);
}
