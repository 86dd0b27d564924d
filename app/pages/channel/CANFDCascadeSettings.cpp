/*
 * Edits the cascade record of the current device. One static field table ties the controls to the
 * record, m_loaded keeps the record as it was read, and saving lays the controls over a copy of
 * it. LoadConfig fills the controls before it works out the range labels, because those are
 * computed from the radio buttons and the count edits. A click on a role and a finished count edit
 * later refresh the page without writing to the configuration.
 */
#include "app/pages/channel/CANFDCascadeSettings.h"

#include "app/config/CANFDJson.h"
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

constexpr NumberRule kCascadeCountRule{.min = 0, .max = 8};  // CAN channels of one slave
constexpr NumberRule kCascadeStartRule{.min = 0, .max = 7};  // first channel a slave takes

int Type() { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

constexpr RadioItem kRoles[] = {{IDC_CASCADE_MASTER, 0}, {IDC_CASCADE_SLAVE, 1}};

// The controls of one slave ("group" in the rules below).
std::vector<int> SlaveControls(int i) {
    return {IDC_SLAVE_NAME[i], IDC_SLAVE_RANGE[i], IDC_SLAVE_ENABLE[i], IDC_SLAVE_COUNT[i], IDC_SLAVE_COUNT_LABEL[i],
            IDC_SLAVE_FORWARD[i]};
}

}  // namespace

const CFieldTable<CANFDCascadeCfg>& CCANFDCascadeSettings::Fields() {
    static const auto table = [] {
        using R = CANFDCascadeCfg;
        auto t = CFieldTable<R>(CascadeDesc())
                     .Check(IDC_CASCADE_ENABLE, &R::Enable)
                     .Radio(kRoles, &R::IsSlave).Label(IDC_CASCADE_ROLE_LABEL);
        for (int i = 0; i < kCanFdCascadeSlaves; ++i) {
            // The accessors capture the index by value, because the static table keeps them long
            // after the loop has ended. Taking auto& lets the same lambda serve a const record and
            // a writable one.
            const auto at = static_cast<size_t>(i);
            t.Check(IDC_SLAVE_ENABLE[i], [at](auto& r) -> auto& { return r.Slaves[at].Enable; })
                .Number(IDC_SLAVE_COUNT[i], [at](auto& r) -> auto& { return r.Slaves[at].CanNum; }, kCascadeCountRule)
                .Label(IDC_SLAVE_COUNT_LABEL[i])
                .Check(IDC_SLAVE_FORWARD[i], [at](auto& r) -> auto& { return r.Slaves[at].Forwarder; });
        }
        t.Number(IDC_CASCADE_START, &R::SlaveCanChnStart, kCascadeStartRule).Label(IDC_CASCADE_START_LABEL);
        return t;
    }();
    return table;
}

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
        // Rows 0 and 1 hold the enable box and the roles, so slave 0 sits in row 2 and slave 3 in
        // row 5. The start channel goes below the last slave.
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
        BindTemplateText(IDC_SLAVE_NAME[i]);
        // The labels follow once an edit is finished, by Enter or loss of focus, and not while a
        // number is half typed.
        connect(Ctrl<CRangeNumber>(IDC_SLAVE_COUNT[i]), &QLineEdit::editingFinished, this, [this] { RefreshRanges(); });
    }
    const int startRow = 2 + kCanFdCascadeSlaves;
    grid->addWidget(AddCtrl<QLabel>(IDC_CASCADE_START_LABEL, group), startRow, 0, 1, 3);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_CASCADE_START, group), startRow, 3, 1, 2);
    grid->setColumnStretch(6, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    Fields().Prepare(*this);
    BindText(IDC_CASCADE_GROUP, IDS_CASCADE_GROUP);
    BindText(IDC_CASCADE_ENABLE, IDS_CASCADE_ENABLE);
    BindText(IDC_CASCADE_ROLE_LABEL, IDS_CASCADE_ROLE);
    BindText(IDC_CASCADE_MASTER, IDS_CASCADE_MASTER);
    BindText(IDC_CASCADE_SLAVE, IDS_CASCADE_SLAVE);
    // Qt does not emit clicked for setChecked, so LoadConfig applies the role to the controls
    // itself and does not count on this handler.
    for (int id : {IDC_CASCADE_MASTER, IDC_CASCADE_SLAVE})
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] { OnRoleClicked(); });
}

std::vector<FieldInfo> CCANFDCascadeSettings::BoundFields() const { return Fields().Rows(); }

// Enables the controls of the slaves the model offers while the device is master, and disables
// every slave's controls otherwise. With two slave entries a master gets slaves 0 and 1 enabled
// and the rest disabled.
void CCANFDCascadeSettings::RoleLayout(bool master) {
    const int type = Type();
    const int slaves = CascadeSlaveCount(type);
    if (master && slaves == 0) return;  // models without slave entries keep their layout
    for (int i = 0; i < kCanFdCascadeSlaves; ++i)
        for (int id : SlaveControls(i)) Ctrl<QWidget>(id)->setEnabled(master && i < slaves);
    RefreshRanges();
}

void CCANFDCascadeSettings::RefreshRanges() {
    // Whatever is not marked as slave counts as master, also when neither button is checked.
    const bool master = !Ctrl<QRadioButton>(IDC_CASCADE_SLAVE)->isChecked();
    const auto labels = CascadeRangeLabels(Type(), WithShownCounts(), master);
    for (int i = 0; i < kCanFdCascadeSlaves; ++i)
        Ctrl<QLabel>(IDC_SLAVE_RANGE[i])->setText(QString::fromStdWString(labels[static_cast<size_t>(i)]));
}

// Applies the clicked role to the controls only; m_loaded keeps the old role, and the new one
// reaches the configuration with SaveConfig. The start channel is enabled just for a slave.
void CCANFDCascadeSettings::OnRoleClicked() {
    const bool slave = Ctrl<QRadioButton>(IDC_CASCADE_SLAVE)->isChecked();
    RoleLayout(!slave);
    for (int id : {IDC_CASCADE_START, IDC_CASCADE_START_LABEL}) Ctrl<QWidget>(id)->setEnabled(slave);
}

// Gives the range labels a record with the counts now on the page, so they can follow edits that
// are not saved yet. Entries beyond the model's slave count keep the loaded number.
CANFDCascadeCfg CCANFDCascadeSettings::WithShownCounts() const {
    CANFDCascadeCfg cfg = m_loaded;
    for (int i = 0; i < CascadeSlaveCount(Type()); ++i)
        cfg.Slaves[static_cast<size_t>(i)].CanNum = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_SLAVE_COUNT[i])->Value());
    return cfg;
}

void CCANFDCascadeSettings::LoadConfig() {
    // Start from defaults, so that nothing of the record read before, perhaps for another device,
    // remains in a field GetCascade leaves alone.
    m_loaded = CANFDCascadeCfg{};
    CurCfg()->GetCascade(&m_loaded);
    const int slaves = CascadeSlaveCount(Type());
    SetCascadeRoleFlag(m_loaded.IsSlave);
    // Every slave entry is loaded; those the model does not offer are disabled
    // or hidden and so are saved as read.
    Fields().Load(*this, m_loaded);
    // The slave groups are shown or hidden together. If the model offers some slaves but not all,
    // the surplus groups stay visible and RoleLayout disables them.
    for (int i = 0; i < kCanFdCascadeSlaves; ++i)
        for (int id : SlaveControls(i)) Ctrl<QWidget>(id)->setVisible(slaves > 0);
    RoleLayout(m_loaded.IsSlave == 0);
    // RoleLayout returns before its own refresh for a master without slave entries, so the labels
    // are set here for that case too.
    RefreshRanges();
    for (int id : {IDC_CASCADE_START, IDC_CASCADE_START_LABEL}) Ctrl<QWidget>(id)->setEnabled(m_loaded.IsSlave != 0);
}

void CCANFDCascadeSettings::SaveConfig() {
    // The copy of the loaded record carries through whatever the table does not write, such as the
    // entries of disabled controls.
    CANFDCascadeCfg cfg = m_loaded;
    Fields().Save(*this, cfg);
    CurCfg()->SetCascade(cfg);
}
