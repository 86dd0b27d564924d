#include "app/pages/io/LinPage.h"

#include "app/EventBus.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/io/LinPageIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kBaudRates[] = {1000, 1200, 2400, 4800, 9600, 10417, 19200, 20000};

}  // namespace

CLinPage::CLinPage(QWidget* parent) : CFormPage(IDD_LIN_PAGE, IDD_LIN_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(IDC_LINP_GROUP);
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_LINP_ENABLE, group), 0, 0, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_LINP_BAUD_LABEL, group), 1, 0);
    auto* baud = AddCtrl<QComboBox>(IDC_LINP_BAUD, group);
    for (int rate : kBaudRates) AddComboItem(baud, static_cast<DWORD>(rate), QStringLiteral("%1 bps").arg(rate));
    baud->setCurrentIndex(0);
    grid->addWidget(baud, 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_LINP_LEN_LABEL, group), 2, 0);
    auto* length = AddCtrl<QComboBox>(IDC_LINP_LEN, group);
    for (int n = 1; n <= 8; ++n) AddComboItem(length, static_cast<DWORD>(n), QString::number(n));
    SelectComboByData(length, 8);
    grid->addWidget(length, 2, 1);
    auto* note = AddCtrl<QLabel>(IDC_LINP_NOTE, group);
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    for (int id : {IDC_LINP_GROUP, IDC_LINP_ENABLE}) BindTemplateText(id);
    BindText(IDC_LINP_BAUD_LABEL, IDS_LINP_BAUD);
    BindText(IDC_LINP_LEN_LABEL, IDS_LINP_LEN);
    BindText(IDC_LINP_NOTE, IDS_LINP_NOTE);
    connect(Ctrl<QCheckBox>(IDC_LINP_ENABLE), &QCheckBox::clicked, this, [this] { ApplyEnableRule(); });
}

void CLinPage::ApplyEnableRule() {
    const bool on = Ctrl<QCheckBox>(IDC_LINP_ENABLE)->isChecked();
    for (int id : {IDC_LINP_BAUD, IDC_LINP_LEN}) Ctrl<QWidget>(id)->setEnabled(on);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_LIN, 0), on ? 1 : 0);
}

void CLinPage::LoadConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    Ctrl<QCheckBox>(IDC_LINP_ENABLE)->setChecked(cfg->GetLinEnable(0) != 0);
    SelectComboByData(Ctrl<QComboBox>(IDC_LINP_BAUD), static_cast<DWORD>(cfg->GetLinBaud(0)));
    SelectComboByData(Ctrl<QComboBox>(IDC_LINP_LEN), static_cast<DWORD>(cfg->GetLinDataLen(0)));
    ApplyEnableRule();
}

void CLinPage::SaveConfig() {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    cfg->SetLinEnable(0, Ctrl<QCheckBox>(IDC_LINP_ENABLE)->isChecked() ? 1 : 0);
    cfg->SetLinBaud(0, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_LINP_BAUD))));
    cfg->SetLinDataLen(0, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_LINP_LEN))));
}

std::vector<std::string> CLinPage::KeysChangedOnLoad() const {
    // A bit rate that is not offered reads as the first one.
    return {"LIN/Baud", "LIN/DataLen"};
}
