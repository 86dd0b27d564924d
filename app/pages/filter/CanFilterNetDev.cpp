/*
 * Edits a range list, a switch and a list mode per channel, with m_slots as the working copy
 * between configuration and controls. Loading fills the slots, ShowChannel copies the selected
 * slot's switch and mode to the controls, and a user's change goes straight back to that slot.
 * Saving therefore writes the slots and doesn't read the controls.
 */
#include "app/pages/filter/CanFilterNetDev.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/pages/filter/IdRangeFilterIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {
// Models whose page shows the list mode.
bool HasListMode(int type) { return IsNetIniModel(type); }
}  // namespace

const CFieldTable<CanRangeFilterCfg>& CCanFilterNetDev::Fields() {
    using R = CanRangeFilterCfg;
    static const auto table = CFieldTable<R>(CanRangeFilterDesc(), "CAN%d")
                                  .Check(IDC_RANGE_ENABLE, &R::FltEn)
                                  .Combo(IDC_RANGE_LISTMODE, &R::FltMode, RangeListModeTable())
                                  .Label(IDC_RANGE_LISTMODE_LABEL);
    return table;
}

CCanFilterNetDev::CCanFilterNetDev(QWidget* parent)
    : CIdRangeFilterPage(IDD_CANFILTER_NET_PAGE, IDD_CANFILTER_NET_TEMPLATE, true, parent) {
    Fields().Prepare(*this);
    BindSwitchTexts();
    // Both signals come from user action alone, so the values that ShowChannel loads aren't
    // written back to a slot.
    connect(Ctrl<QCheckBox>(IDC_RANGE_ENABLE), &QCheckBox::clicked, this,
            [this] { KeepShownSwitch(&CanRangeFilterCfg::FltEn); });
    connect(Ctrl<QComboBox>(IDC_RANGE_LISTMODE), qOverload<int>(&QComboBox::activated), this,
            [this] { KeepShownSwitch(&CanRangeFilterCfg::FltMode); });
}

std::vector<FieldInfo> CCanFilterNetDev::BoundFields() const {
    return fieldkit::RowsWithin(Fields().Fields(), this, std::max(SelectedChannel(), 0));
}

// Both controls are read into a temporary record, but one member is copied. A click on the switch
// thus leaves the slot's mode as loaded, even where the mode list is hidden.
void CCanFilterNetDev::KeepShownSwitch(std::int32_t CanRangeFilterCfg::*changed) {
    const int ch = SelectedChannel();
    if (ch < 0 || ch >= kRangeSlotCount) return;
    CanRangeFilterCfg shown;
    Fields().Save(*this, shown);
    (changed == &CanRangeFilterCfg::FltEn ? m_slots.Enable(ch) : m_slots.Mode(ch)) = shown.*changed;
}

void CCanFilterNetDev::LoadConfig() {
    TakeModelChannels();
    IDeviceCfg* cfg = CurCfg();
    // With two model channels, slots 2 and up end up with no ranges and the factory switch and
    // mode, so nothing stays from an earlier load.
    CanRangeFilterCfg none;  // a channel the model lacks
    CanRangeFilterDesc().SetFactory(none);
    for (int ch = 0; ch < kRangeSlotCount; ++ch) {
        m_slots.Slot(ch).clear();
        m_slots.Enable(ch) = none.FltEn;
        m_slots.Mode(ch) = none.FltMode;
        if (ch < m_slots.ChannelCount())
            cfg->GetFltList(static_cast<unsigned>(ch), m_slots.Slot(ch), &m_slots.Enable(ch), &m_slots.Mode(ch));
    }
    const bool listMode = HasListMode(m_slots.Type());
    Ctrl<QWidget>(IDC_RANGE_LISTMODE_LABEL)->setVisible(listMode);
    Ctrl<QWidget>(IDC_RANGE_LISTMODE)->setVisible(listMode);
    ShowChannel();
}

void CCanFilterNetDev::ShowChannel() {
    CIdRangeFilterPage::ShowChannel();
    const int ch = SelectedChannel();
    if (ch < 0 || ch >= kRangeSlotCount) return;
    Fields().Load(*this, CanRangeFilterCfg{m_slots.Enable(ch), m_slots.Mode(ch)});
}

void CCanFilterNetDev::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int ch = 0; ch < m_slots.ChannelCount(); ++ch)
        cfg->SetFltList(static_cast<unsigned>(ch), m_slots.Slot(ch), m_slots.Enable(ch), m_slots.Mode(ch));
}
