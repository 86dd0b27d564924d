/*
 * Edits one StateReportCfg record through a table that pairs control ids with record members. The
 * constructor creates the controls and then prepares them from the table. LoadConfig fills them
 * from the current model's record; SaveConfig reads that record again, lays the controls' values
 * over it and stores it. The interface combo box has no row in the table, so loading and saving
 * leave it alone.
 */
#include "app/pages/network/StateReportConfig.h"

#include "app/config/IDeviceCfg.h"
#include "app/config/IniUploadSections.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/network/ClassicNetEdits.h"
#include "app/pages/network/StateReportConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr NumberRule kStateReportPortRule{.min = 1, .max = 65535};
// 86400 s is one day. The same rule goes to the field table and to the edit, so both keep one
// range.
constexpr NumberRule kPeriodRule{.min = 1, .max = 86400};
// Sets only the order of the boxes on the page; the bit of each one comes from its row in
// Fields().
constexpr int kModuleBoxes[] = {IDC_SR_SYSTEM, IDC_SR_CAN, IDC_SR_RECORD, IDC_SR_NETWORK};

constexpr std::pair<int, UINT> kStateReportTexts[] = {
    {IDC_SR_ENABLE, 771}, {IDC_SR_ADDR_LABEL, 587}, {IDC_SR_PORT_LABEL, 588}, {IDC_SR_PERIOD_LABEL, 939},
    {IDC_SR_MODULES, 940}, {IDC_SR_SYSTEM, 941},    {IDC_SR_CAN, 942},        {IDC_SR_RECORD, 943},
    {IDC_SR_NETWORK, 944}, {IDC_SR_IFACE_LABEL, 1078}, {IDC_SR_REMOTE, 119},
};

}  // namespace

const CFieldTable<StateReportCfg>& CStateReportConfig::Fields() {
    using R = StateReportCfg;
    // Built on the first call and shared by all later ones. Each module is one bit of Type: with
    // the system and CAN boxes ticked it is 1 + 2 = 3, with all four 15.
    static const auto table = CFieldTable<R>(StateReportDesc())
                                  .Check(IDC_SR_ENABLE, &R::Enable)
                                  .Text(IDC_SR_ADDR, &R::RAddr).Chars(kHostNameChars).Label(IDC_SR_ADDR_LABEL)
                                  .Number(IDC_SR_PORT, &R::RPort, kStateReportPortRule).Label(IDC_SR_PORT_LABEL)
                                  .Number(IDC_SR_PERIOD, &R::Period, kPeriodRule).Label(IDC_SR_PERIOD_LABEL)
                                  .Bit(IDC_SR_SYSTEM, &R::Type, 0)
                                  .Bit(IDC_SR_CAN, &R::Type, 1)
                                  .Bit(IDC_SR_RECORD, &R::Type, 2)
                                  .Bit(IDC_SR_NETWORK, &R::Type, 3)
                                  .EnableWith(IDC_SR_ENABLE, {IDC_SR_ADDR, IDC_SR_PORT, IDC_SR_PERIOD, IDC_SR_SYSTEM,
                                                              IDC_SR_CAN, IDC_SR_RECORD, IDC_SR_NETWORK});
    return table;
}

CStateReportConfig::CStateReportConfig(QWidget* parent)
    : CFormPage(IDD_STATE_REPORT_PAGE, IDD_STATE_REPORT_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_SR_ENABLE));

    auto* remote = AddCtrl<QGroupBox>(IDC_SR_REMOTE);
    auto* grid = new QGridLayout(remote);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_ADDR_LABEL, remote), 0, 0);
    grid->addWidget(AddCtrl<CCustomEdit>(IDC_SR_ADDR, remote), 0, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_PORT_LABEL, remote), 1, 0);
    grid->addWidget(AddDecimalEdit(*this, IDC_SR_PORT, kStateReportPortRule, 8, remote), 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_PERIOD_LABEL, remote), 2, 0);
    grid->addWidget(AddDecimalEdit(*this, IDC_SR_PERIOD, kPeriodRule, 8, remote), 2, 1);
    auto* unit = AddCtrl<QLabel>(IDC_SR_PERIOD_UNIT, remote);
    // The unit is not in kStateReportTexts, so its text is set here.
    unit->setText(QStringLiteral("s"));
    grid->addWidget(unit, 2, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_IFACE_LABEL, remote), 3, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_SR_IFACE, remote), 3, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(remote);

    auto* modules = AddCtrl<QGroupBox>(IDC_SR_MODULES);
    auto* boxes = new QHBoxLayout(modules);
    for (int id : kModuleBoxes) boxes->addWidget(AddCtrl<QCheckBox>(id, modules));
    boxes->addStretch(1);
    layout->addWidget(modules);
    layout->addStretch(1);

    // Needs the controls to exist already, because the table refers to them by id.
    Fields().Prepare(*this);
    for (const auto& [id, text] : kStateReportTexts) BindText(id, text);
    Ctrl<QWidget>(IDC_SR_IFACE_LABEL)->hide();
    Ctrl<QWidget>(IDC_SR_IFACE)->hide();
}

std::vector<FieldInfo> CStateReportConfig::BoundFields() const { return Fields().Rows(); }

void CStateReportConfig::LoadConfig() {
    StateReportCfg cfg;
    CurCfg()->GetStateReport(&cfg);
    Fields().Load(*this, cfg);
}

void CStateReportConfig::SaveConfig() {
    IDeviceCfg* model = CurCfg();
    StateReportCfg cfg;
    // Starting from the stored record keeps the members that have no row in the table.
    model->GetStateReport(&cfg);
    // Only the four reported modules are bits of the type; the others are 0.
    cfg.Type = 0;
    // Has to follow the zeroing, which would otherwise wipe the ticked boxes. If Type was 17 and
    // only the CAN box is ticked, it goes from 17 to 0 and then to 2.
    Fields().Save(*this, cfg);
    model->SetStateReport(&cfg);
}
