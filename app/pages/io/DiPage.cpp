/*
 * Edits one or two digital inputs through a field table per input, which ties the controls to the
 * members of DiInputCfg. Loading gathers an input's values from the configuration's getters and
 * lets the table fill the controls; saving goes back through the table to the setters. The current
 * model decides which functions are offered and whether DI1 is shown, so both are worked out
 * before the values are loaded. The rule that hides the interval and the notices on the event bus
 * follow once the controls are filled.
 */
#include "app/pages/io/DiPage.h"

#include "foundation/EventBus.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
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

// The key function has to stay first: a model that offers keys only gets just the first entry of
// this table.
constexpr ComboItem kFunctions[] = {{kDiFunKey, IDS_DI_KEY}, {kDiFunRecord, IDS_DI_RECORD}};
// These items have no text of their own (0); the field table's format makes it from the value, so
// 50 reads "50 ms".
constexpr ComboItem kIntervals[] = {{1, 0},  {2, 0},   {5, 0},   {10, 0},  {20, 0},
                                    {50, 0}, {100, 0}, {200, 0}, {500, 0}, {1000, 0}};

struct DiIds {
    int group, enable, funLabel, fun, periodLabel, period;
};
// Indexed by the input's number, so the order of the rows matters.
constexpr std::array<DiIds, 2> kDiIds = {{
    {IDC_DI0_GROUP, IDC_DI0_ENABLE, IDC_DI0_FUN_LABEL, IDC_DI0_FUN, IDC_DI0_PERIOD_LABEL, IDC_DI0_PERIOD},
    {IDC_DI1_GROUP, IDC_DI1_ENABLE, IDC_DI1_FUN_LABEL, IDC_DI1_FUN, IDC_DI1_PERIOD_LABEL, IDC_DI1_PERIOD},
}};

int CurrentType() { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

}  // namespace

// Built once on first use and shared by all pages. The index is not checked and must be 0 or 1.
const CFieldTable<DiInputCfg>& CDiPage::Fields(int di) {
    using V = DiInputCfg;
    static const auto tables = [] {
        std::array<CFieldTable<V>, 2> t;
        for (size_t i = 0; i < t.size(); ++i) {
            const DiIds& ids = kDiIds[i];
            t[i] = CFieldTable<V>(DiInputDesc(), MakeIndexedSection(L"DI", static_cast<int>(i)));
            t[i].Check(ids.enable, &V::Enable)
                .Combo(ids.fun, &V::Fun, kFunctions).PageItems().Label(ids.funLabel)
                .Combo(ids.period, &V::Tmpd, kIntervals).ItemFormat(L"%d ms").Label(ids.periodLabel)
                .EnableWith(ids.enable, {ids.fun, ids.period});
        }
        return t;
    }();
    return tables[static_cast<size_t>(di)];
}

CDiPage::CDiPage(bool mini, QWidget* parent)
    : CFormPage(mini ? IDD_DI_KB0_PAGE : IDD_DI_PAGE, mini ? IDD_DI_KB0_TEMPLATE : IDD_DI_TEMPLATE, parent), m_mini(mini) {
    auto* layout = new QHBoxLayout(this);
    // The mini page creates no controls for DI1 at all, so code that touches DI1 has to be bounded
    // by Inputs() or by m_mini.
    for (int di = 0; di < Inputs(); ++di) {
        const DiIds& ids = kDiIds[static_cast<size_t>(di)];
        auto* group = AddCtrl<QGroupBox>(ids.group);
        auto* grid = new QGridLayout(group);
        grid->addWidget(AddCtrl<QCheckBox>(ids.enable, group), 0, 0, 1, 2);
        grid->addWidget(AddCtrl<QLabel>(ids.funLabel, group), 1, 0);
        grid->addWidget(AddCtrl<QComboBox>(ids.fun, group), 1, 1);
        grid->addWidget(AddCtrl<QLabel>(ids.periodLabel, group), 2, 0);
        grid->addWidget(AddCtrl<QComboBox>(ids.period, group), 2, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(3, 1);
        layout->addWidget(group, 1, Qt::AlignTop);
        Fields(di).Prepare(*this);
        BindTemplateText(ids.group);
        BindText(ids.funLabel, IDS_DI_FUN);
        BindText(ids.periodLabel, IDS_DI_PERIOD);
        // Qt emits clicked, like activated below, for user actions and not for changes made in
        // code. Loading therefore triggers neither handler, and LoadConfig calls both steps
        // itself.
        if (!m_mini) connect(Ctrl<QCheckBox>(ids.enable), &QCheckBox::clicked, this, [this, di] { PublishSource(di); });
        connect(Ctrl<QComboBox>(ids.fun), qOverload<int>(&QComboBox::activated), this, [this, di] { ApplyFunctionRule(di); });
    }
    if (m_mini) layout->addStretch(1);
    FillFunctions();
}

std::vector<FieldInfo> CDiPage::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (int di = 0; di < Inputs(); ++di)
        for (FieldInfo f : Fields(di).Fields()) {
            if (f.pageItems) f.options = Functions();
            rows.push_back(f);
        }
    return rows;
}

// The functions the model offers.
std::span<const ComboItem> CDiPage::Functions() const {
    // The mini page offers both functions whatever the model's trait says.
    const bool keyOnly = !m_mini && GetModelTraits(CurrentType()).DiKeyOnly;
    return {kFunctions, keyOnly ? 1u : 2u};
}

// The choice is kept where it is still offered.
void CDiPage::FillFunctions() {
    for (int di = 0; di < Inputs(); ++di)
        RetextComboFromTable(Ctrl<QComboBox>(kDiIds[static_cast<size_t>(di)].fun), Functions());
}

void CDiPage::PublishSource(int di) {
    const bool on = Ctrl<QCheckBox>(kDiIds[static_cast<size_t>(di)].enable)->isChecked();
    // A model limited to keys reports 0 even with the box ticked, as its inputs cannot be
    // recorded.
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_DI, di),
                                     on && !GetModelTraits(CurrentType()).DiKeyOnly ? 1 : 0);
}

void CDiPage::ApplyFunctionRule(int di) {
    const DiIds& ids = kDiIds[static_cast<size_t>(di)];
    // DI1's interval stays hidden with the rest of its group.
    const bool shown = GetComboSelData(Ctrl<QComboBox>(ids.fun)) == kDiFunRecord && (di == 0 || m_di1Shown);
    for (int id : {ids.period, ids.periodLabel}) Ctrl<QWidget>(id)->setVisible(shown);
}

void CDiPage::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    if (!m_mini) {
        const DeviceModelRow* row = ModelRowOf(CurrentType());
        // An unknown model has no row and counts as having no DI1.
        m_di1Shown = row && row->DiCount == 2;
        Ctrl<QWidget>(IDC_DI1_GROUP)->setVisible(m_di1Shown);
    }
    // The model may have changed since the last load, so the offered functions are renewed before
    // the stored one is selected among them.
    FillFunctions();
    for (int di = 0; di < Inputs(); ++di) {
        const auto i = static_cast<unsigned>(di);
        Fields(di).Load(*this, DiInputCfg{cfg->GetDiEnable(i), cfg->GetDiFun(i), cfg->GetDiTmpd(i)});
    }
    // Runs after loading because both steps read the controls and not the configuration.
    for (int di = 0; di < Inputs(); ++di) {
        if (!m_mini) PublishSource(di);
        ApplyFunctionRule(di);
    }
}

void CDiPage::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    // On the two-input page DI1 is written even while its group is hidden, with the values its
    // controls hold.
    for (int di = 0; di < Inputs(); ++di) {
        DiInputCfg v;
        Fields(di).Save(*this, v);
        const auto i = static_cast<unsigned>(di);
        cfg->SetDiEnable(i, v.Enable);
        cfg->SetDiFun(i, v.Fun);
        cfg->SetDiTmpd(i, v.Tmpd);
    }
}

void CDiPage::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    // The function names are filled in by the page, so they are renewed here in the new language.
    FillFunctions();
}

std::vector<std::string> CDiPage::KeysChangedOnLoad() const {
    // An interval that is not offered reads as 1 ms; model 12 keeps keys only.
    std::vector<std::string> keys;
    // Names the keys of both inputs on the mini page too. A stored interval of 3, for instance, is
    // not in the list of intervals, so a load followed by a save can change it.
    for (int di = 0; di < 2; ++di)
        for (int id : {kDiIds[static_cast<size_t>(di)].period, kDiIds[static_cast<size_t>(di)].fun})
            keys.push_back(Fields(di).Find(id)->key);
    return keys;
}
