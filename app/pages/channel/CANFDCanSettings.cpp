/*
 * Builds every channel tab once and then works only on the first m_count of them. LoadConfig takes
 * that count from the current model, so it has to run before fields are saved or listed: until
 * then m_count is 0 and those loops do nothing. Each tab reads and writes its own channel in the
 * configuration.
 */
#include "app/pages/channel/CANFDCanSettings.h"

#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/TabHost.h"
#include "app/pages/channel/CANFDCanSettingsIds.h"
#include "app/pages/channel/DialogCANFDSettings.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QVBoxLayout>

#include <algorithm>

CCANFDCanSettings::CCANFDCanSettings(QWidget* parent) : CFormPage(IDD_CANFD_PAGE, IDD_CANFD_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<CTabHost>(IDC_CANFD_TABS);
    for (int ch = 0; ch < kCanFdChannelTabs; ++ch)
        m_tabs->AddChild(new CDialogCANFDSettings(ch, *this, m_tabs), [](int i) { return QStringLiteral("CAN%1").arg(i); });
    layout->addWidget(m_tabs, 1);
}

CDialogCANFDSettings* CCANFDCanSettings::Channel(int ch) const { return m_tabs->Child<CDialogCANFDSettings>(ch); }

void CCANFDCanSettings::LoadConfig() {
    const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    // A model row with 30 channels would be cut to the 24 tabs that exist; without a model row 4
    // tabs are shown.
    m_count = std::clamp(row ? row->CanCount : kCanFdTabsWithoutModel, 0, kCanFdChannelTabs);
    m_tabs->SetShownCount(m_count);
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->LoadChannel(*CurCfg());
}

void CCANFDCanSettings::SaveConfig() {
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->SaveChannel(*CurCfg());
}

std::vector<FieldInfo> CCANFDCanSettings::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (int ch = 0; ch < m_count; ++ch) {
        // All tabs share one static field table, so the tab and its number are passed along to
        // tell their rows apart.
        const auto channel = fieldkit::RowsWithin(CDialogCANFDSettings::Fields().Fields(), Channel(ch), ch);
        rows.insert(rows.end(), channel.begin(), channel.end());
    }
    return rows;
}

std::vector<std::string> CCANFDCanSettings::KeysChangedOnLoad() const {
    std::vector<std::string> keys;
    for (int ch = 0; ch < m_count; ++ch)
        if (Channel(ch)->ClockMadeExplicit())
            keys.push_back(recorddesc::IndexedKey(kCanFdChannelPlace, static_cast<size_t>(ch)) + "/" +
                           CanChannelDesc().KeyOf(&CANFDChannelCfg::Clk));
    return keys;
}

void CCANFDCanSettings::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->UpdateLanguage();
    m_tabs->Retext();
}
