#include "app/pages/io/DiPage.h"

#include "app/EventBus.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/io/DiPageIds.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr ComboItem kFunctions[] = {{kDiFunKey, IDS_DI_KEY}, {kDiFunRecord, IDS_DI_RECORD}};
constexpr int kIntervals[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
// The model whose inputs only act as keys.
constexpr int kKeyOnlyModel = 12;

struct DiIds {
    int group, enable, funLabel, fun, periodLabel, period;
};
constexpr std::array<DiIds, 2> kIds = {{
    {IDC_DI0_GROUP, IDC_DI0_ENABLE, IDC_DI0_FUN_LABEL, IDC_DI0_FUN, IDC_DI0_PERIOD_LABEL, IDC_DI0_PERIOD},
    {IDC_DI1_GROUP, IDC_DI1_ENABLE, IDC_DI1_FUN_LABEL, IDC_DI1_FUN, IDC_DI1_PERIOD_LABEL, IDC_DI1_PERIOD},
}};

int CurrentType() { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

}  // namespace

CDiPage::CDiPage(bool mini, QWidget* parent)
    : CFormPage(mini ? IDD_DI_KB0_PAGE : IDD_DI_PAGE, mini ? IDD_DI_KB0_TEMPLATE : IDD_DI_TEMPLATE, parent), m_mini(mini) {
    auto* layout = new QHBoxLayout(this);
    for (int di = 0; di < Inputs(); ++di) {
        const DiIds& ids = kIds[static_cast<size_t>(di)];
        auto* group = AddCtrl<QGroupBox>(ids.group);
        auto* grid = new QGridLayout(group);
        grid->addWidget(AddCtrl<QCheckBox>(ids.enable, group), 0, 0, 1, 2);
        grid->addWidget(AddCtrl<QLabel>(ids.funLabel, group), 1, 0);
        grid->addWidget(AddCtrl<QComboBox>(ids.fun, group), 1, 1);
        grid->addWidget(AddCtrl<QLabel>(ids.periodLabel, group), 2, 0);
        auto* period = AddCtrl<QComboBox>(ids.period, group);
        for (int ms : kIntervals) AddComboItem(period, static_cast<DWORD>(ms), QStringLiteral("%1 ms").arg(ms));
        grid->addWidget(period, 2, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(3, 1);
        layout->addWidget(group, 1, Qt::AlignTop);
        for (int id : {ids.group, ids.enable}) BindTemplateText(id);
        BindText(ids.funLabel, IDS_DI_FUN);
        BindText(ids.periodLabel, IDS_DI_PERIOD);
        connect(Ctrl<QCheckBox>(ids.enable), &QCheckBox::clicked, this, [this, di] { ApplyEnableRule(di, !m_mini); });
        connect(Ctrl<QComboBox>(ids.fun), qOverload<int>(&QComboBox::activated), this, [this, di] { ApplyFunctionRule(di); });
    }
    if (m_mini) layout->addStretch(1);
    FillFunctions();
}

// The functions the model offers, the choice kept where it is still offered.
void CDiPage::FillFunctions() {
    const bool keyOnly = !m_mini && CurrentType() == kKeyOnlyModel;
    const std::span<const ComboItem> table(kFunctions, keyOnly ? 1 : 2);
    for (int di = 0; di < Inputs(); ++di) RetextComboFromTable(Ctrl<QComboBox>(kIds[static_cast<size_t>(di)].fun), table);
}

void CDiPage::ApplyEnableRule(int di, bool publish) {
    const DiIds& ids = kIds[static_cast<size_t>(di)];
    const bool on = Ctrl<QCheckBox>(ids.enable)->isChecked();
    for (int id : {ids.fun, ids.period}) Ctrl<QWidget>(id)->setEnabled(on);
    if (publish)
        CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_DI, di),
                                         on && CurrentType() != kKeyOnlyModel ? 1 : 0);
}

void CDiPage::ApplyFunctionRule(int di) {
    const DiIds& ids = kIds[static_cast<size_t>(di)];
    // DI1's interval stays hidden with the rest of its group.
    const bool shown = GetComboSelData(Ctrl<QComboBox>(ids.fun)) == kDiFunRecord && (di == 0 || m_di1Shown);
    for (int id : {ids.period, ids.periodLabel}) Ctrl<QWidget>(id)->setVisible(shown);
}

void CDiPage::LoadConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    if (!m_mini) {
        const DeviceModelRow* row = ModelRowOf(CurrentType());
        m_di1Shown = row && row->DiCount == 2;
        Ctrl<QWidget>(IDC_DI1_GROUP)->setVisible(m_di1Shown);
    }
    FillFunctions();
    for (int di = 0; di < Inputs(); ++di) {
        const DiIds& ids = kIds[static_cast<size_t>(di)];
        const auto i = static_cast<unsigned>(di);
        Ctrl<QCheckBox>(ids.enable)->setChecked(cfg->GetDiEnable(i) != 0);
        SelectComboByData(Ctrl<QComboBox>(ids.fun), static_cast<DWORD>(cfg->GetDiFun(i)));
        SelectComboByData(Ctrl<QComboBox>(ids.period), static_cast<DWORD>(cfg->GetDiTmpd(i)));
    }
    for (int di = 0; di < Inputs(); ++di) {
        ApplyEnableRule(di, !m_mini);
        ApplyFunctionRule(di);
    }
}

void CDiPage::SaveConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    for (int di = 0; di < Inputs(); ++di) {
        const DiIds& ids = kIds[static_cast<size_t>(di)];
        const auto i = static_cast<unsigned>(di);
        cfg->SetDiEnable(i, Ctrl<QCheckBox>(ids.enable)->isChecked() ? 1 : 0);
        cfg->SetDiFun(i, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(ids.fun))));
        cfg->SetDiTmpd(i, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(ids.period))));
    }
}

void CDiPage::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    FillFunctions();
}

std::vector<std::string> CDiPage::KeysChangedOnLoad() const {
    // An interval that is not offered reads as 1 ms; model 12 keeps keys only.
    std::vector<std::string> keys;
    for (const char* key : {"DI0/Tmpd", "DI1/Tmpd", "DI0/Fun", "DI1/Fun"}) keys.push_back(key);
    return keys;
}
