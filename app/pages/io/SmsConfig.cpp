/*
 * Shows the SMS receivers as tabs and moves their settings between the current configuration and
 * the tab dialogs. Loading fills one record per receiver from four configuration reads and hands
 * it to that receiver's dialog; saving lets the dialog write into the same record and then stores
 * its parts. Receivers count from 0, but their areas start at kSmsFirstArea, so both directions
 * must apply the same shift.
 */
#include "app/pages/io/SmsConfig.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceCfg.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/kit/TabHost.h"
#include "app/pages/io/DialogSmsConfig.h"
#include "app/pages/io/SmsConfigIds.h"

#include <QVBoxLayout>

CSmsConfig::CSmsConfig(QWidget* parent) : CFormPage(IDD_SMS_PAGE, IDD_SMS_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<CTabHost>(IDC_SMS_TABS);
    for (int i = 0; i < kSmsReceivers; ++i) {
        auto* dlg = new CDialogSmsConfig(m_tabs);
        dlg->Create();
        // The title is made from the tab's index on each call, so Retext picks up a new language;
        // index 0 reads "[1]".
        m_tabs->AddChild(dlg, [](int index) {
            return QString::fromStdWString(LoadLangString(IDS_SMS_TAB)) + QStringLiteral("[%1]").arg(index + 1);
        });
    }
    m_tabs->SetShownCount(kSmsReceivers);
    layout->addWidget(m_tabs, 1);
    // The page's own text is its title; the channels carry the rest.
    if (const ModuleRow* row = FindModuleRow(IDD_SMS_PAGE)) BindText(this, row->nameId);
    BindRetext(m_tabs, [this] { m_tabs->Retext(); });
}

CDialogSmsConfig* CSmsConfig::Receiver(int i) const { return m_tabs->Child<CDialogSmsConfig>(i); }

std::vector<FieldInfo> CSmsConfig::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (int i = 0; i < kSmsReceivers; ++i) {
        // Rows carry the area number, not the tab number: receiver 0 gives 2 and receiver 5 gives
        // 7.
        const auto mine = fieldkit::RowsWithin(CDialogSmsConfig::Fields().Fields(), Receiver(i), i + kSmsFirstArea);
        rows.insert(rows.end(), mine.begin(), mine.end());
    }
    return rows;
}

void CSmsConfig::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int i = 0; i < kSmsReceivers; ++i) {
        SmsAlarmCfg& r = m_records[static_cast<size_t>(i)];
        const auto n = static_cast<unsigned>(i);
        r.Enable = cfg->GetSmsEnable(n);
        r.Num = cfg->GetSmsNum(n);
        r.Fun = cfg->GetSmsFun(n);
        cfg->GetGeoFence(i + kSmsFirstArea, &r.Area);
        Receiver(i)->LoadSettings(r);
    }
}

void CSmsConfig::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int i = 0; i < kSmsReceivers; ++i) {
        SmsAlarmCfg& r = m_records[static_cast<size_t>(i)];
        const auto n = static_cast<unsigned>(i);
        // The record still holds what LoadConfig read, so a value the dialog does not write goes
        // back unchanged.
        Receiver(i)->SaveSettings(r);
        cfg->SetSmsEnable(n, r.Enable);
        cfg->SetSmsNum(n, r.Num);
        cfg->SetSmsFun(n, r.Fun);
        cfg->SetGeoFence(i + kSmsFirstArea, &r.Area);
    }
}

void CSmsConfig::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    for (int i = 0; i < kSmsReceivers; ++i) Receiver(i)->UpdateLanguage();
}
