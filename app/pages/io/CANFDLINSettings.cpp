/*
 * Builds a tab for each LIN channel the page can ever show, then shows only as many as the current
 * model has. Loading copies the stored channel list into m_list, brings it to the model's channel
 * count and hands each entry to its tab; saving runs the same way back. m_list is always fitted to
 * m_count before it is indexed, since the stored list may be shorter or longer. Changes of a
 * channel's state go out on the event bus.
 */
#include "app/pages/io/CANFDLINSettings.h"

#include "foundation/EventBus.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/kit/TabHost.h"
#include "app/pages/io/DialogCanfdLINSettings.h"
#include "app/pages/io/LinPageIds.h"
#include "app/pages/logic/LinChannelRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QVBoxLayout>

#include <algorithm>

CCANFDLINSettings::CCANFDLINSettings(QWidget* parent) : CFormPage(IDD_CANFD_LIN_PAGE, IDD_CANFD_LIN_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<CTabHost>(IDC_CANFD_LIN_TABS);
    for (int ch = 0; ch < kCanFdLinTabs; ++ch) {
        auto* dlg = new CDialogCanfdLINSettings(m_tabs);
        dlg->SetChannel(ch);
        connect(dlg, &CDialogCanfdLINSettings::ChannelSwitched, this, &CCANFDLINSettings::OnChannelSwitched);
        dlg->Create();
        m_tabs->AddChild(dlg, [](int index) { return QStringLiteral("LIN%1").arg(index); });
    }
    m_tabs->SetShownCount(m_count);
    layout->addWidget(m_tabs, 1);
    // The page's own text is its title; the channels carry the rest.
    if (const ModuleRow* row = FindModuleRow(IDD_CANFD_LIN_PAGE)) BindText(this, row->nameId);
}

CDialogCanfdLINSettings* CCANFDLINSettings::Channel(int ch) const { return m_tabs->Child<CDialogCanfdLINSettings>(ch); }

std::vector<FieldInfo> CCANFDLINSettings::BoundFields() const {
    std::vector<FieldInfo> rows;
    // Tabs that are built but not shown add no rows.
    for (int ch = 0; ch < m_count; ++ch) {
        const auto mine = fieldkit::RowsWithin(CDialogCanfdLINSettings::Fields().Fields(), Channel(ch), ch);
        rows.insert(rows.end(), mine.begin(), mine.end());
    }
    return rows;
}

void CCANFDLINSettings::FitList() {
    CANFDLinChannelCfg missing;
    missing.SetDefaults();
    // Works in both directions: with a count of 4, two stored entries stay and two defaults are
    // added, while six stored entries lose their last two.
    m_list.resize(static_cast<size_t>(m_count), missing);
}

void CCANFDLINSettings::LoadConfig() {
    // With an unknown model the previous count stays, 4 at first. The clamp keeps the count within
    // the tabs that were built, as it is used to index them.
    if (const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent())) m_count = std::clamp(row->LinCount, 0, kCanFdLinTabs);
    for (int ch = 0; ch < kCanFdLinTabs; ++ch) Channel(ch)->InitCombos();
    m_tabs->SetShownCount(m_count);
    // Emptied first, so entries of an earlier load cannot remain if the call leaves the list
    // alone.
    m_list.clear();
    // The pointer is to the vector itself, so the size given is that of the vector object and not
    // of its elements.
    CurCfg()->GetParam(IDeviceCfg::ParamLinList, &m_list, sizeof m_list);
    // Channels the stored list lacks show what the device assumes for them,
    // and are saved so, edits included.
    FitList();
    for (int ch = 0; ch < m_count; ++ch) {
        const CANFDLinChannelCfg& cfg = m_list[static_cast<size_t>(ch)];
        Channel(ch)->LoadChannel(cfg);
        CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_LIN_FD, ch), cfg.Mode == 1 ? 1 : 0);
    }
}

void CCANFDLINSettings::SaveConfig() {
    FitList();
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->SaveChannel(m_list[static_cast<size_t>(ch)]);
    CurCfg()->SetParam(IDeviceCfg::ParamLinList, &m_list, sizeof m_list);
}

void CCANFDLINSettings::OnChannelSwitched(int lParam) {
    FitList();
    bool anyOn = false;
    // Stops at the first channel that is on, so later entries of m_list may still be older than
    // their tabs; SaveConfig reads every shown tab again.
    for (int ch = 0; ch < m_count && !anyOn; ++ch) {
        Channel(ch)->SaveChannel(m_list[static_cast<size_t>(ch)]);
        anyOn = m_list[static_cast<size_t>(ch)].Enable != 0;
    }
    CEventBus& bus = CEventBus::GetInstance();
    bus.Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_LIN, 0), anyOn ? 1 : 0);
    // The low byte is the channel and the next byte the kind of notice: 0x201 means channel 1 now
    // runs as UART.
    bus.Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_LIN_FD, lParam & 0xFF), (lParam & 0xFF00) == kLinNoticeUart ? 1 : 0);
}

void CCANFDLINSettings::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->UpdateLanguage();
}
