#include "app/pages/channel/CANFDCascadeSettings.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/channel/CANFDCascadeSettingsIds.h"
#include "app/pages/logic/CascadeRules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

IDeviceCfg* Cfg() { return CDeviceCfgMgr::GetInstance()->GetCurCfg(); }
int Type() { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

// The controls of one slave ("group" in the rules below).
std::vector<int> SlaveControls(int i) {
    return {IDC_SLAVE_NAME[i], IDC_SLAVE_RANGE[i], IDC_SLAVE_ENABLE[i], IDC_SLAVE_COUNT[i], IDC_SLAVE_COUNT_LABEL[i],
            IDC_SLAVE_FORWARD[i]};
}

}  // namespace

CCANFDCascadeSettings::CCANFDCascadeSettings(QWidget* parent)
    : CFormPage(IDD_CASCADE_PAGE, IDD_CASCADE_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(IDC_CASCADE_GROUP);
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_CASCADE_ENABLE, group), 0, 0, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_CASCADE_ROLE_LABEL, group), 1, 0);
    auto* roles = new QHBoxLayout;
    roles->addWidget(AddCtrl<QRadioButton>(IDC_CASCADE_MASTER, group));
    roles->addWidget(AddCtrl<QRadioButton>(IDC_CASCADE_SLAVE, group));
    roles->addStretch(1);
    grid->addLayout(roles, 1, 1, 1, 5);
    for (int i = 0; i < kCanFdCascadeSlaves; ++i) {
        const int row = 2 + i;
        grid->addWidget(AddCtrl<QLabel>(IDC_SLAVE_NAME[i], group), row, 0);
        grid->addWidget(AddCtrl<QLabel>(IDC_SLAVE_RANGE[i], group), row, 1);
        grid->addWidget(AddCtrl<QCheckBox>(IDC_SLAVE_ENABLE[i], group), row, 2);
        grid->addWidget(AddCtrl<QLabel>(IDC_SLAVE_COUNT_LABEL[i], group), row, 3);
        grid->addWidget(AddCtrl<CRangeNumber>(IDC_SLAVE_COUNT[i], group), row, 4);
        grid->addWidget(AddCtrl<QCheckBox>(IDC_SLAVE_FORWARD[i], group), row, 5);
        // Room for the widest label, "(CAN16-CAN23)", whatever the label holds now.
        Ctrl<QLabel>(IDC_SLAVE_RANGE[i])->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("(CAN16-CAN23)")) + 8);
        // The range label is the page's own text, set from the counts.
        for (int id : {IDC_SLAVE_NAME[i], IDC_SLAVE_ENABLE[i], IDC_SLAVE_COUNT_LABEL[i], IDC_SLAVE_FORWARD[i]})
            BindTemplateText(id);
        connect(Ctrl<CRangeNumber>(IDC_SLAVE_COUNT[i]), &QLineEdit::editingFinished, this, [this] { RefreshRanges(); });
    }
    const int startRow = 2 + kCanFdCascadeSlaves;
    grid->addWidget(AddCtrl<QLabel>(IDC_CASCADE_START_LABEL, group), startRow, 0, 1, 3);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_CASCADE_START, group), startRow, 3, 1, 2);
    grid->setColumnStretch(6, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    BindText(IDC_CASCADE_GROUP, IDS_CASCADE_GROUP);
    BindText(IDC_CASCADE_ENABLE, IDS_CASCADE_ENABLE);
    BindText(IDC_CASCADE_ROLE_LABEL, IDS_CASCADE_ROLE);
    BindText(IDC_CASCADE_MASTER, IDS_CASCADE_MASTER);
    BindText(IDC_CASCADE_SLAVE, IDS_CASCADE_SLAVE);
    BindTemplateText(IDC_CASCADE_START_LABEL);
    for (const FieldInfo& f : BoundFields()) fieldkit::PrepareField(*this, f);
    for (int id : {IDC_CASCADE_MASTER, IDC_CASCADE_SLAVE})
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] { OnRoleClicked(); });
}

std::vector<FieldInfo> CCANFDCascadeSettings::BoundFields() const {
    std::vector<FieldInfo> fields;
    for (int id : IDC_SLAVE_COUNT) fields.push_back(NumberFieldInfo(id, kCascadeCountRule));
    fields.push_back(NumberFieldInfo(IDC_CASCADE_START, kCascadeStartRule));
    return fields;
}

void CCANFDCascadeSettings::RoleLayout(bool master) {
    const int type = Type();
    const int slaves = CascadeSlaveCount(type);
    if (master && slaves == 0) return;  // models without slave entries keep their layout
    for (int i = 0; i < kCanFdCascadeSlaves; ++i)
        for (int id : SlaveControls(i)) Ctrl<QWidget>(id)->setEnabled(master && i < slaves);
    RefreshRanges();
}

void CCANFDCascadeSettings::RefreshRanges() {
    const bool master = !Ctrl<QRadioButton>(IDC_CASCADE_SLAVE)->isChecked();
    const auto labels = CascadeRangeLabels(Type(), FromControls(), master);
    for (int i = 0; i < kCanFdCascadeSlaves; ++i)
        Ctrl<QLabel>(IDC_SLAVE_RANGE[i])->setText(QString::fromStdWString(labels[static_cast<size_t>(i)]));
}

void CCANFDCascadeSettings::OnRoleClicked() {
    const bool slave = Ctrl<QRadioButton>(IDC_CASCADE_SLAVE)->isChecked();
    RoleLayout(!slave);
    for (int id : {IDC_CASCADE_START, IDC_CASCADE_START_LABEL}) Ctrl<QWidget>(id)->setEnabled(slave);
}

CANFDCascadeCfg CCANFDCascadeSettings::FromControls() const {
    CANFDCascadeCfg cfg = m_loaded;
    for (int i = 0; i < CascadeSlaveCount(Type()); ++i) {
        CANFDCascadeSlaveCfg& s = cfg.Slaves[static_cast<size_t>(i)];
        s.Enable = Ctrl<QCheckBox>(IDC_SLAVE_ENABLE[i])->isChecked() ? 1 : 0;
        s.CanNum = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_SLAVE_COUNT[i])->Value());
        s.Forwarder = Ctrl<QCheckBox>(IDC_SLAVE_FORWARD[i])->isChecked() ? 1 : 0;
    }
    return cfg;
}

void CCANFDCascadeSettings::LoadConfig() {
    m_loaded = CANFDCascadeCfg{};
    Cfg()->GetCascade(&m_loaded);
    const int type = Type();
    const int slaves = CascadeSlaveCount(type);
    Ctrl<QCheckBox>(IDC_CASCADE_ENABLE)->setChecked(m_loaded.Enable != 0);
    SetCascadeRoleFlag(m_loaded.IsSlave);
    // The role is set here and now: a save in the same turn must see it.
    Ctrl<QRadioButton>(m_loaded.IsSlave ? IDC_CASCADE_SLAVE : IDC_CASCADE_MASTER)->setChecked(true);
    for (int i = 0; i < kCanFdCascadeSlaves; ++i) {
        for (int id : SlaveControls(i)) Ctrl<QWidget>(id)->setVisible(slaves > 0);
        if (i >= slaves) continue;
        const CANFDCascadeSlaveCfg& s = m_loaded.Slaves[static_cast<size_t>(i)];
        Ctrl<QCheckBox>(IDC_SLAVE_ENABLE[i])->setChecked(s.Enable != 0);
        Ctrl<CRangeNumber>(IDC_SLAVE_COUNT[i])->SetValue(s.CanNum);
        Ctrl<QCheckBox>(IDC_SLAVE_FORWARD[i])->setChecked(s.Forwarder != 0);
    }
    RoleLayout(m_loaded.IsSlave == 0);
    RefreshRanges();
    Ctrl<CRangeNumber>(IDC_CASCADE_START)->SetValue(m_loaded.SlaveCanChnStart);
    for (int id : {IDC_CASCADE_START, IDC_CASCADE_START_LABEL}) Ctrl<QWidget>(id)->setEnabled(m_loaded.IsSlave != 0);
}

void CCANFDCascadeSettings::SaveConfig() {
    // Slave entries the model does not show keep the values read last.
    CANFDCascadeCfg cfg = FromControls();
    cfg.Enable = Ctrl<QCheckBox>(IDC_CASCADE_ENABLE)->isChecked() ? 1 : 0;
    cfg.IsSlave = Ctrl<QRadioButton>(IDC_CASCADE_SLAVE)->isChecked() ? 1 : 0;
    cfg.SlaveCanChnStart = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_CASCADE_START)->Value());
    Cfg()->SetCascade(cfg);
}
