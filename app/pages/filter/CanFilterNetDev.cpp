#include "app/pages/filter/CanFilterNetDev.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/filter/IdRangeFilterIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace {
// Models whose page shows the list mode.
bool HasListMode(int type) { return type == 8 || type == 10 || type == 11 || type == 12; }
}  // namespace

CCanFilterNetDev::CCanFilterNetDev(QWidget* parent)
    : CIdRangeFilterPage(IDD_CANFILTER_NET_PAGE, IDD_CANFILTER_NET_TEMPLATE, true, parent) {
    connect(Ctrl<QCheckBox>(IDC_RANGE_ENABLE), &QCheckBox::clicked, this, [this](bool on) {
        if (const int ch = SelectedChannel(); ch >= 0) m_slots.Enable(ch) = on ? 1 : 0;
    });
    connect(Ctrl<QComboBox>(IDC_RANGE_LISTMODE), qOverload<int>(&QComboBox::activated), this, [this] {
        if (const int ch = SelectedChannel(); ch >= 0)
            m_slots.Mode(ch) = static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_RANGE_LISTMODE)));
    });
}

void CCanFilterNetDev::LoadConfig() {
    TakeModelChannels();
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    for (int ch = 0; ch < kRangeSlotCount; ++ch) {
        m_slots.Slot(ch).clear();
        m_slots.Enable(ch) = 0;
        m_slots.Mode(ch) = 1;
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
    SelectComboByData(Ctrl<QComboBox>(IDC_RANGE_LISTMODE), static_cast<DWORD>(m_slots.Mode(ch)));
    Ctrl<QCheckBox>(IDC_RANGE_ENABLE)->setChecked(m_slots.Enable(ch) != 0);
}

void CCanFilterNetDev::SaveConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    for (int ch = 0; ch < m_slots.ChannelCount(); ++ch)
        cfg->SetFltList(static_cast<unsigned>(ch), m_slots.Slot(ch), m_slots.Enable(ch), m_slots.Mode(ch));
}
