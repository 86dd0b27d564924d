/*
 * Edits two relay outputs side by side, with the same code run for output 0 and 1 through a table
 * of control ids. Enable, function and contact state pass through a field table per output, while
 * the GPS areas live in m_areas and are edited in their own dialog. The current model decides
 * which causes the combos offer and whether the second column is visible. LoadConfig must run
 * before SaveConfig, because it fills the areas and learns whether the device keeps them.
 */
#include "app/pages/io/DoPage.h"

#include "app/device/DeviceUtility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/io/DialogGpsAeraConfig.h"
#include "app/pages/io/DoPageIds.h"
#include "app/pages/logic/AlarmRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <map>

namespace {

// kDoIds fills this struct by position, and all members are ints, so a swapped pair would compile;
// keep both in the same order.
struct DoIds {
    int group, enable, funLabel, fun, outLabel, closed, open, areaLabel, areaText, areaEdit;
};
constexpr std::array<DoIds, 2> kDoIds = {{
    {IDC_DO0_GROUP, IDC_DO0_ENABLE, IDC_DO0_FUN_LABEL, IDC_DO0_FUN, IDC_DO0_OUT_LABEL, IDC_DO0_CLOSED, IDC_DO0_OPEN,
     IDC_DO0_AREA_LABEL, IDC_DO0_AREA_TEXT, IDC_DO0_AREA_EDIT},
    {IDC_DO1_GROUP, IDC_DO1_ENABLE, IDC_DO1_FUN_LABEL, IDC_DO1_FUN, IDC_DO1_OUT_LABEL, IDC_DO1_CLOSED, IDC_DO1_OPEN,
     IDC_DO1_AREA_LABEL, IDC_DO1_AREA_TEXT, IDC_DO1_AREA_EDIT},
}};

// Precondition: out is 0 or 1.
const DoIds& Ids(int out) { return kDoIds[static_cast<size_t>(out)]; }

// The causes a model offers, kept for the program's life: the page's rows
// hand them on to their checks, past the next load.
std::span<const ComboItem> CausesOf(int type) {
    // A std::map does not move its elements when others are added, so spans handed out for one
    // model stay valid after the causes of another are stored. An entry must not be changed or
    // erased once returned.
    static std::map<int, std::vector<ComboItem>> offered;
    auto it = offered.find(type);
    if (it == offered.end()) it = offered.emplace(type, DoCauseOptions(type)).first;
    return it->second;
}

// Closed stands for 1 and open for 0 in OutCls; each output needs its own list because the control
// ids differ.
constexpr RadioItem kOutput0[] = {{IDC_DO0_CLOSED, 1}, {IDC_DO0_OPEN, 0}};
constexpr RadioItem kOutput1[] = {{IDC_DO1_CLOSED, 1}, {IDC_DO1_OPEN, 0}};

}  // namespace

// Both tables are built once, at the first call, and shared by all pages. Their function row
// therefore lists the full AlarmCauseTable and is marked PageItems; the choice for the current
// model is put in by FillCauses and BoundFields.
const CFieldTable<RelayOutputCfg>& CDoPage::Fields(int out) {
    using V = RelayOutputCfg;
    static const auto tables = [] {
        std::array<CFieldTable<V>, 2> t;
        for (size_t i = 0; i < t.size(); ++i) {
            const DoIds& ids = kDoIds[i];
            t[i] = CFieldTable<V>(RelayOutputDesc(), MakeIndexedSection(L"DO", static_cast<int>(i)));
            t[i].Check(ids.enable, &V::Enable)
                .Combo(ids.fun, &V::Fun, AlarmCauseTable()).PageItems().Label(ids.funLabel)
                .Radio(i == 0 ? std::span<const RadioItem>(kOutput0) : std::span<const RadioItem>(kOutput1), &V::OutCls)
                .Label(ids.outLabel)
                .EnableWith(ids.enable, {ids.fun, ids.closed, ids.open, ids.areaLabel, ids.areaText, ids.areaEdit});
        }
        return t;
    }();
    return tables[static_cast<size_t>(out)];
}

CDoPage::CDoPage(QWidget* parent) : CFormPage(IDD_DO_PAGE, IDD_DO_TEMPLATE, parent) {
    auto* layout = new QHBoxLayout(this);
    for (int out = 0; out < 2; ++out) {
        const DoIds& ids = Ids(out);
        auto* group = AddCtrl<QGroupBox>(ids.group);
        auto* grid = new QGridLayout(group);
        grid->addWidget(AddCtrl<QCheckBox>(ids.enable, group), 0, 0, 1, 3);
        grid->addWidget(AddCtrl<QLabel>(ids.funLabel, group), 1, 0);
        grid->addWidget(AddCtrl<QComboBox>(ids.fun, group), 1, 1, 1, 2);
        grid->addWidget(AddCtrl<QLabel>(ids.outLabel, group), 2, 0);
        auto* radios = new QHBoxLayout;
        // Each output has a button group of its own, so choosing a contact state for DO0 cannot
        // clear the one for DO1.
        auto* exclusive = new QButtonGroup(group);
        for (int id : {ids.closed, ids.open}) {
            auto* radio = AddCtrl<QRadioButton>(id, group);
            exclusive->addButton(radio);
            radios->addWidget(radio);
        }
        radios->addStretch(1);
        grid->addLayout(radios, 2, 1, 1, 2);
        grid->addWidget(AddCtrl<QLabel>(ids.areaLabel, group), 3, 0);
        auto* text = AddCtrl<QLineEdit>(ids.areaText, group);
        text->setReadOnly(true);
        // Leaves room for 28 digits in the current font, so the area text is not squeezed by the
        // layout.
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QString(28, QLatin1Char('0'))));
        grid->addWidget(text, 3, 1, 1, 2);
        grid->addWidget(AddCtrl<QPushButton>(ids.areaEdit, group), 4, 2);
        grid->setColumnStretch(1, 1);
        layout->addWidget(group, 1, Qt::AlignTop);

        // Needs this output's controls to exist already, so it stays inside the loop, after they
        // are added.
        Fields(out).Prepare(*this);
        BindTemplateText(ids.group);
        const std::pair<int, UINT> texts[] = {{ids.funLabel, IDS_DO_FUN}, {ids.outLabel, IDS_DO_OUT},
                                              {ids.closed, IDS_DO_CLOSED}, {ids.open, IDS_DO_OPEN},
                                              {ids.areaLabel, IDS_DO_AREA}, {ids.areaEdit, IDS_DO_AREA_EDIT}};
        for (const auto& [id, t] : texts) BindText(id, t);
        // out is captured by value, since the handler runs long after the loop variable is gone.
        // Only a user's choice sends activated; code that sets the combo must call ApplyCauseRule
        // itself.
        connect(Ctrl<QComboBox>(ids.fun), qOverload<int>(&QComboBox::activated), this, [this, out] { ApplyCauseRule(out); });
        connect(Ctrl<QPushButton>(ids.areaEdit), &QPushButton::clicked, this, [this, out] { EditArea(out); });
    }
}

// Both combos get the causes of the model (one rule on load and on a language
// change); the choices stay where they are still offered.
void CDoPage::FillCauses() {
    // m_causes is a view into the store kept by CausesOf and owns nothing.
    m_causes = CausesOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    if (m_causes.empty()) return;  // no model row: the combos keep what they have
    for (int out = 0; out < 2; ++out) RetextComboFromTable(Ctrl<QComboBox>(Ids(out).fun), m_causes);
}

// Hands out the rows of both outputs with the model's causes in place of the full table. Without a
// model's list, the rows go out as the table has them.
std::vector<FieldInfo> CDoPage::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (int out = 0; out < 2; ++out)
        for (FieldInfo f : Fields(out).Fields()) {
            // f is a copy, so replacing its options leaves the shared static table untouched for
            // other pages and models.
            if (f.pageItems && !m_causes.empty()) f.options = m_causes;
            rows.push_back(f);
        }
    return rows;
}

// The area row is visible only while the function is the GPS area. LoadConfig hides DO1's group
// and UpdateLanguage calls this too, so the m_do1Shown test keeps both outputs' rows consistent
// with the model.
void CDoPage::ApplyCauseRule(int out) {
    const DoIds& ids = Ids(out);
    // DO1's area stays hidden with the rest of its column.
    const bool shown = GetComboSelData(Ctrl<QComboBox>(ids.fun)) == AlarmGpsArea && (out == 0 || m_do1Shown);
    for (int id : {ids.areaLabel, ids.areaText, ids.areaEdit}) Ctrl<QWidget>(id)->setVisible(shown);
}

void CDoPage::ShowAreaText(int out) {
    Ctrl<QLineEdit>(Ids(out).areaText)->setText(QString::fromStdWString(FormatGpsAreaText(Area(out))));
}

// The result stays in m_areas until SaveConfig; Cancel changes nothing.
void CDoPage::EditArea(int out) {
    CDialogGpsAeraConfig dlg(this);
    dlg.SetArea(Area(out));
    if (dlg.DoModal() != IDOK) return;
    m_areas[static_cast<size_t>(out)] = dlg.Area();
    ShowAreaText(out);
}

void CDoPage::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    // Without a row for the current model, the causes and the visibility of DO1 stay as the last
    // load left them, and the values below are still loaded.
    if (const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent())) {
        // Comes before the values are loaded, so that the combo already holds the model's causes
        // when a function is to be selected in it.
        FillCauses();
        // Any count other than 2 hides the second column. Its controls still exist and are still
        // loaded and saved.
        m_do1Shown = row->DoCount == 2;
        Ctrl<QWidget>(IDC_DO1_GROUP)->setVisible(m_do1Shown);
    }
    for (int out = 0; out < 2; ++out) {
        const auto i = static_cast<unsigned>(out);
        RelayOutputCfg shown;
        shown.Enable = cfg->GetDoEnable(i);
        shown.Fun = cfg->GetDoFun(i);
        shown.OutCls = cfg->GetDoOutCls(i);
        Fields(out).Load(*this, shown);
        // The mini loggers keep no GPS areas: their answer tells the page.
        m_areasKept = cfg->GetGeoFence(out, &m_areas[i]) != 0;
        ShowAreaText(out);
    }
    // Runs after both outputs are loaded, because it reads the functions now selected and setting
    // them from code does not trigger the combo handler.
    for (int out = 0; out < 2; ++out) ApplyCauseRule(out);
}

// Writes both outputs whether or not DO1 is visible, so a hidden column gives back the values it
// was loaded with.
void CDoPage::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int out = 0; out < 2; ++out) {
        RelayOutputCfg v;
        Fields(out).Save(*this, v);
        const auto i = static_cast<unsigned>(out);
        cfg->SetDoEnable(i, v.Enable);
        cfg->SetDoFun(i, v.Fun);
        cfg->SetDoOutCls(i, v.OutCls);
    }
    // Areas are written only where the last load reported that the device keeps them.
    if (m_areasKept)
        for (int out = 0; out < 2; ++out) cfg->SetGeoFence(out, &m_areas[static_cast<size_t>(out)]);
}

// Refilling the causes may alter the selection, so the area rows are checked again, and the area
// texts are formatted anew because no string id is bound to them.
void CDoPage::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    FillCauses();
    for (int out = 0; out < 2; ++out) {
        ApplyCauseRule(out);
        ShowAreaText(out);
    }
}
