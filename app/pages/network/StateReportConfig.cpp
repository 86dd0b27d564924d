#include "app/pages/network/StateReportConfig.h"

#include "app/config/DeviceCfgMgr.h"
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

constexpr NumberRule kPortRule{.min = 1, .max = 65535};
constexpr NumberRule kPeriodRule{.min = 1, .max = 86400};
constexpr int kModuleBoxes[] = {IDC_SR_SYSTEM, IDC_SR_CAN, IDC_SR_RECORD, IDC_SR_NETWORK};

constexpr std::pair<int, UINT> kTexts[] = {
    {IDC_SR_ENABLE, 771}, {IDC_SR_ADDR_LABEL, 587}, {IDC_SR_PORT_LABEL, 588}, {IDC_SR_PERIOD_LABEL, 939},
    {IDC_SR_MODULES, 940}, {IDC_SR_SYSTEM, 941},    {IDC_SR_CAN, 942},        {IDC_SR_RECORD, 943},
    {IDC_SR_NETWORK, 944}, {IDC_SR_IFACE_LABEL, 1078}, {IDC_SR_REMOTE, 119},
};

}  // namespace

CStateReportConfig::CStateReportConfig(QWidget* parent)
    : CFormPage(IDD_STATE_REPORT_PAGE, IDD_STATE_REPORT_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_SR_ENABLE);
    layout->addWidget(enable);

    auto* remote = AddCtrl<QGroupBox>(IDC_SR_REMOTE);
    auto* grid = new QGridLayout(remote);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_ADDR_LABEL, remote), 0, 0);
    auto* addr = AddCtrl<CCustomEdit>(IDC_SR_ADDR, remote);
    AllowHostNameChars(addr);
    grid->addWidget(addr, 0, 1, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_PORT_LABEL, remote), 1, 0);
    grid->addWidget(AddDecimalEdit(*this, IDC_SR_PORT, kPortRule, kPortRule.min, 8, remote), 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_SR_PERIOD_LABEL, remote), 2, 0);
    grid->addWidget(AddDecimalEdit(*this, IDC_SR_PERIOD, kPeriodRule, kPeriodRule.min, 8, remote), 2, 1);
    auto* unit = AddCtrl<QLabel>(IDC_SR_PERIOD_UNIT, remote);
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

    for (const auto& [id, text] : kTexts) BindText(id, text);
    Ctrl<QWidget>(IDC_SR_IFACE_LABEL)->hide();
    Ctrl<QWidget>(IDC_SR_IFACE)->hide();
    connect(enable, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
}

std::vector<FieldInfo> CStateReportConfig::BoundFields() const {
    return {CheckFieldInfo(IDC_SR_ENABLE),
            NumberFieldInfo(IDC_SR_PORT, kPortRule),
            NumberFieldInfo(IDC_SR_PERIOD, kPeriodRule)};
}

void CStateReportConfig::ApplyEnabling() {
    const bool on = Ctrl<QCheckBox>(IDC_SR_ENABLE)->isChecked();
    for (int id : {IDC_SR_ADDR, IDC_SR_PORT, IDC_SR_PERIOD}) Ctrl<QWidget>(id)->setEnabled(on);
    for (int id : kModuleBoxes) Ctrl<QWidget>(id)->setEnabled(on);
}

void CStateReportConfig::LoadConfig() {
    StateReportCfg cfg;
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetStateReport(&cfg);
    Ctrl<QCheckBox>(IDC_SR_ENABLE)->setChecked(cfg.Enable != 0);
    Ctrl<QLineEdit>(IDC_SR_ADDR)->setText(QString::fromStdWString(cfg.RAddr));
    Ctrl<QLineEdit>(IDC_SR_PORT)->setText(QString::number(cfg.RPort));
    Ctrl<QLineEdit>(IDC_SR_PERIOD)->setText(QString::number(cfg.Period));
    for (int bit = 0; bit < 4; ++bit) Ctrl<QCheckBox>(kModuleBoxes[bit])->setChecked((cfg.Type >> bit) & 1);
    ApplyEnabling();
}

void CStateReportConfig::SaveConfig() {
    IDeviceCfg* model = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    StateReportCfg cfg;
    model->GetStateReport(&cfg);
    cfg.Enable = Ctrl<QCheckBox>(IDC_SR_ENABLE)->isChecked() ? 1 : 0;
    cfg.RAddr = Ctrl<QLineEdit>(IDC_SR_ADDR)->text().toStdWString();
    cfg.RPort = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_SR_PORT)->Value());
    cfg.Period = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_SR_PERIOD)->Value());
    cfg.Type = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (Ctrl<QCheckBox>(kModuleBoxes[bit])->isChecked()) cfg.Type |= 1 << bit;
    model->SetStateReport(&cfg);
}
