/*
 * Edits the enable state, bit rate and data length of LIN channel 0. One field table ties the
 * three controls to a LinChannelCfg record, which carries the values between the page and the
 * configuration's LIN calls. Loading the page or clicking the enable box also publishes the enable
 * state on the event bus.
 */
#include "app/pages/io/LinPage.h"

#include "foundation/EventBus.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/io/LinPageIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The second value is 0 in each row; the text comes from the ItemFormat in Fields(), so 9600 reads
// "9600 bps".
constexpr ComboItem kBaudRates[] = {{1000, 0},  {1200, 0},  {2400, 0},  {4800, 0},
                                    {9600, 0}, {10417, 0}, {19200, 0}, {20000, 0}};
constexpr ComboItem kLengths[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}};

}  // namespace

const CFieldTable<LinChannelCfg>& CLinPage::Fields() {
    using R = LinChannelCfg;
    // Built on the first call and shared from then on, so preparing, loading and saving work from
    // the same rows.
    static const auto table = CFieldTable<R>(LinChannelIniDesc())
                                  .Check(IDC_LINP_ENABLE, &R::Enable)
                                  .Combo(IDC_LINP_BAUD, &R::Baud, kBaudRates).ItemFormat(L"%d bps")
                                  .Label(IDC_LINP_BAUD_LABEL)
                                  .Combo(IDC_LINP_LEN, &R::DataLen, kLengths).ItemFormat(L"%d")
                                  .Label(IDC_LINP_LEN_LABEL)
                                  .EnableWith(IDC_LINP_ENABLE, {IDC_LINP_BAUD, IDC_LINP_LEN});
    return table;
}

CLinPage::CLinPage(QWidget* parent) : CFormPage(IDD_LIN_PAGE, IDD_LIN_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(IDC_LINP_GROUP);
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_LINP_ENABLE, group), 0, 0, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_LINP_BAUD_LABEL, group), 1, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_LINP_BAUD, group), 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_LINP_LEN_LABEL, group), 2, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_LINP_LEN, group), 2, 1);
    auto* note = AddCtrl<QLabel>(IDC_LINP_NOTE, group);
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    // Runs once the controls exist, and before the selection below, which needs the combo filled
    // to find the value 8.
    Fields().Prepare(*this);
    // Before the first load: the first bit rate and eight bytes.
    SelectComboByData(Ctrl<QComboBox>(IDC_LINP_LEN), 8);
    BindTemplateText(IDC_LINP_GROUP);
    BindText(IDC_LINP_BAUD_LABEL, IDS_LINP_BAUD);
    BindText(IDC_LINP_LEN_LABEL, IDS_LINP_LEN);
    BindText(IDC_LINP_NOTE, IDS_LINP_NOTE);
    // The clicked signal comes from the user's action, not from setChecked, so LoadConfig
    // publishes the state itself.
    connect(Ctrl<QCheckBox>(IDC_LINP_ENABLE), &QCheckBox::clicked, this, [this] { PublishSource(); });
}

void CLinPage::PublishSource() {
    const bool on = Ctrl<QCheckBox>(IDC_LINP_ENABLE)->isChecked();
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_LIN, 0), on ? 1 : 0);
}

void CLinPage::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    // The values are positional: they must follow the member order of LinChannelCfg.
    const LinChannelCfg v{cfg->GetLinEnable(0), cfg->GetLinBaud(0), cfg->GetLinDataLen(0)};
    Fields().Load(*this, v);
    PublishSource();
}

void CLinPage::SaveConfig() {
    LinChannelCfg v;
    Fields().Save(*this, v);
    IDeviceCfg* cfg = CurCfg();
    cfg->SetLinEnable(0, v.Enable);
    cfg->SetLinBaud(0, v.Baud);
    cfg->SetLinDataLen(0, v.DataLen);
}

