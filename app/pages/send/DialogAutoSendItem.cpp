/*
 * Edits one auto-send entry. OnDialogInit converts m_msg to AutoSendItemFields and fills the
 * controls; OnOK collects the same fields, converts them back and closes the dialog. The period
 * takes its own way through the Fields() table, loaded and saved beside the rest. In between, the
 * Apply methods adjust the identifier range and the enabled controls to the frame format and the
 * check boxes. After construction m_msg is written in OnOK alone, so cancelling leaves the entry
 * as it came.
 */
#include "app/pages/send/DialogAutoSendItem.h"

#include "app/kit/CtrlTexts.h"
#include "foundation/Utility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/HexEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/AutoSendRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/send/DialogAutoSendItemIds.h"
#include "app/pages/send/DialogCANDataWithVar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first number of each pair is the item data the code selects and compares: 1 means extended
// here and remote in kTypes. Changing it means changing OnDialogInit, Extended and OnOK too.
constexpr ComboItem kFormats[] = {{0, 449}, {1, 450}};
constexpr ComboItem kTypes[] = {{0, 767}, {1, 768}};

// Channels of the current model (model table column 5); none above index 24.
int CurrentChannelCount() {
    // A device without a row in the model table counts as having no channels; the channel box then
    // stays empty and OnOK keeps the entry's channel.
    const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    return row ? std::max(0, row->CanCount) : 0;
}

}  // namespace

const CFieldTable<AutoSendMsg>& CDialogAutoSendItem::Fields() {
    // One entry of the send list: its own section after the list's ("PSend0", "PSend1", ...).
    static const auto table =
        CFieldTable<AutoSendMsg>(AutoSendMsgDesc(), AutoSendDesc().Home() + "%d")
            .Number(IDC_ASITEM_PERIOD, &AutoSendMsg::Period, {.min = kAutoSendPeriodMin, .max = kAutoSendPeriodMax})
            .Label(IDC_ASITEM_PERIOD_LABEL);
    return table;
}

CDialogAutoSendItem::CDialogAutoSendItem(const AutoSendMsg& msg, QWidget* parent)
    : CBaseDlg(IDD_AUTOSEND_ITEM, parent), m_msg(msg) {}

void CDialogAutoSendItem::BuildDialog() {
    auto* grid = new QGridLayout;
    // The last widget placed in a grid row advances the counter with row++, so a widget added to a
    // row has to go in before that one.
    int row = 0;
    auto label = [&](int id, int r, int c) {
        grid->addWidget(AddCtrl<QLabel>(id), r, c);
        BindTemplateText(id);
    };
    auto* frames = new QHBoxLayout;
    for (auto [labelId, comboId] : {std::pair{IDC_ASITEM_CHANNEL_LABEL, IDC_ASITEM_CHANNEL},
                                    std::pair{IDC_ASITEM_FORMAT_LABEL, IDC_ASITEM_FORMAT},
                                    std::pair{IDC_ASITEM_TYPE_LABEL, IDC_ASITEM_TYPE}}) {
        frames->addWidget(AddCtrl<QLabel>(labelId));
        BindTemplateText(labelId);
        frames->addWidget(AddCtrl<QComboBox>(comboId), 1);
    }
    grid->addLayout(frames, row++, 0, 1, 3);

    label(IDC_ASITEM_ID_LABEL, row, 0);
    auto* id = AddCtrl<CRangeNumber>(IDC_ASITEM_ID);
    id->setMaxLength(8);
    grid->addWidget(id, row++, 1);

    label(IDC_ASITEM_DATA_LABEL, row, 0);
    auto* data = AddCtrl<CCANDataEdit>(IDC_ASITEM_DATA);
    data->SetMaxBytes(8);
    grid->addWidget(data, row++, 1);

    label(IDC_ASITEM_PERIOD_LABEL, row, 0);
    auto* period = AddCtrl<CRangeNumber>(IDC_ASITEM_PERIOD);
    grid->addWidget(period, row, 1);
    label(IDC_ASITEM_PERIOD_NOTE, row++, 2);

    label(IDC_ASITEM_COUNT_LABEL, row, 0);
    auto* count = AddCtrl<CRangeNumber>(IDC_ASITEM_COUNT);
    grid->addWidget(count, row, 1);
    label(IDC_ASITEM_COUNT_NOTE, row++, 2);

    grid->addWidget(AddCtrl<QCheckBox>(IDC_ASITEM_USE_VARS), row, 0);
    BindTemplateText(IDC_ASITEM_USE_VARS);
    auto* vars = AddCtrl<QLineEdit>(IDC_ASITEM_VARS);
    // The text can come only from the entry or from the variable editor, not from typing.
    vars->setReadOnly(true);
    grid->addWidget(vars, row, 1);
    auto* edit = AddCtrl<QPushButton>(IDC_ASITEM_EDIT_VARS);
    BindTemplateText(IDC_ASITEM_EDIT_VARS);
    grid->addWidget(edit, row++, 2, Qt::AlignLeft);

    grid->addWidget(AddCtrl<QCheckBox>(IDC_ASITEM_COLLISION), row, 0);
    BindTemplateText(IDC_ASITEM_COLLISION);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_ASITEM_TIMEOUT), row, 1);
    label(IDC_ASITEM_TIMEOUT_NOTE, row++, 2);
    grid->setColumnStretch(1, 1);
    for (QLineEdit* e : {static_cast<QLineEdit*>(id), static_cast<QLineEdit*>(data), static_cast<QLineEdit*>(period),
                         static_cast<QLineEdit*>(count), vars})
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 26);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));

    BindCombo(IDC_ASITEM_FORMAT, kFormats, 0);
    BindCombo(IDC_ASITEM_TYPE, kTypes, 0);
    Fields().Prepare(*this);

    // Only a starting rule: ApplyIdRange sets the range again once the entry's frame format is
    // known. Hexadecimal input is chosen here.
    id->SetRule({.min = 0, .max = kStdIdMax, .hex = true});
    // -1: for ever.
    count->SetRange(-1, 0xFFFFFFFFll);
    // activated and clicked fire on user actions, not when code selects an item or checks a box.
    // OnDialogInit therefore has to call the three Apply methods itself.
    connect(Ctrl<QComboBox>(IDC_ASITEM_FORMAT), qOverload<int>(&QComboBox::activated), this,
            [this] { ApplyIdRange(); });
    connect(Ctrl<QCheckBox>(IDC_ASITEM_USE_VARS), &QCheckBox::clicked, this, [this] { ApplyDataSource(); });
    connect(Ctrl<QCheckBox>(IDC_ASITEM_COLLISION), &QCheckBox::clicked, this, [this] { ApplyCollisionCheck(); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEditVariables(); });
}

BOOL CDialogAutoSendItem::OnDialogInit() {
    auto* channel = Ctrl<QComboBox>(IDC_ASITEM_CHANNEL);
    channel->clear();
    for (int i = 0; i < CurrentChannelCount(); ++i) AddComboItem(channel, static_cast<DWORD>(i), Q(IntToWStr(i, false)));

    const AutoSendItemFields f = AutoSendMsgToFields(m_msg);
    SelectComboByData(channel, static_cast<DWORD>(f.chn));
    SelectComboByData(Ctrl<QComboBox>(IDC_ASITEM_FORMAT), f.extended ? 1 : 0);
    SelectComboByData(Ctrl<QComboBox>(IDC_ASITEM_TYPE), f.remote ? 1 : 0);
    // The order matters. ApplyIdRange reads the format box, so the format is selected first; the
    // identifier is filled in afterwards, or an extended one could meet the standard limit set in
    // BuildDialog.
    ApplyIdRange();
    Ctrl<QLineEdit>(IDC_ASITEM_ID)->setText(Q(f.idText));
    Ctrl<QLineEdit>(IDC_ASITEM_DATA)->setText(Q(BytesToHexText(f.data.data(), static_cast<int>(f.data.size()))));
    Fields().Load(*this, m_msg);
    Ctrl<QLineEdit>(IDC_ASITEM_COUNT)->setText(Q(f.countText));
    Ctrl<QLineEdit>(IDC_ASITEM_TIMEOUT)->setText(Q(f.timeoutText));
    Ctrl<QCheckBox>(IDC_ASITEM_COLLISION)->setChecked(f.collisionCheck);
    Ctrl<QLineEdit>(IDC_ASITEM_VARS)->setText(Q(f.variableText));
    Ctrl<QCheckBox>(IDC_ASITEM_USE_VARS)->setChecked(f.useVariables);
    ApplyCollisionCheck();
    ApplyDataSource();
    return TRUE;
}

bool CDialogAutoSendItem::Extended() const { return GetComboSelData(Ctrl<QComboBox>(IDC_ASITEM_FORMAT)) == 1; }

void CDialogAutoSendItem::ApplyIdRange() {
    // The identifier is kept to its frame format.
    auto* id = Ctrl<CRangeNumber>(IDC_ASITEM_ID);
    id->SetRange(0, Extended() ? kExtIdMax : kStdIdMax);
    // Runs the field's focus-lost handling at once, so an identifier already typed is checked
    // against the new range when the format changes, not at the next visit to the field.
    id->OnEnKillFocus();
}

// Switching the source changes only what is enabled. The fixed bytes and the variable text both
// keep their content, and OnOK passes both on together with the flag.
void CDialogAutoSendItem::ApplyDataSource() {
    const bool vars = Ctrl<QCheckBox>(IDC_ASITEM_USE_VARS)->isChecked();
    Ctrl<QWidget>(IDC_ASITEM_DATA)->setEnabled(!vars);
    Ctrl<QWidget>(IDC_ASITEM_VARS)->setEnabled(vars);
    Ctrl<QWidget>(IDC_ASITEM_EDIT_VARS)->setEnabled(vars);
}

// A disabled time-out keeps its text, which OnOK still reads, so unchecking the box does not lose
// the value.
void CDialogAutoSendItem::ApplyCollisionCheck() {
    const bool on = Ctrl<QCheckBox>(IDC_ASITEM_COLLISION)->isChecked();
    Ctrl<QWidget>(IDC_ASITEM_TIMEOUT)->setEnabled(on);
    Ctrl<QWidget>(IDC_ASITEM_TIMEOUT_NOTE)->setEnabled(on);
}

// The editor works on a copy of the text. Its result reaches the read-only field on IDOK, and the
// entry itself only when this dialog is confirmed as well.
void CDialogAutoSendItem::OnEditVariables() {
    auto* vars = Ctrl<QLineEdit>(IDC_ASITEM_VARS);
    CDialogCANDataWithVar editor(vars->text().toStdWString(), this);
    if (editor.DoModal() == IDOK) vars->setText(Q(editor.GetText()));
}

void CDialogAutoSendItem::OnOK() {
    // Pressing Enter can trigger OK while a number field still has the focus, so each field's
    // focus-lost handling is run here before the texts are read.
    for (int id : {IDC_ASITEM_COUNT, IDC_ASITEM_PERIOD, IDC_ASITEM_ID}) Ctrl<CRangeNumber>(id)->OnEnKillFocus();

    AutoSendItemFields f;
    const DWORD chn = GetComboSelData(Ctrl<QComboBox>(IDC_ASITEM_CHANNEL));
    // With nothing selected in the channel box the entry keeps the channel it had, instead of
    // storing CB_ERR as a number.
    f.chn = chn == static_cast<DWORD>(CB_ERR) ? m_msg.Chn : static_cast<int>(chn);
    f.extended = Extended();
    f.remote = GetComboSelData(Ctrl<QComboBox>(IDC_ASITEM_TYPE)) == 1;
    f.idText = Ctrl<QLineEdit>(IDC_ASITEM_ID)->text().toStdWString();
    BYTE bytes[8] = {};
    int count = 0;
    Ctrl<CCANDataEdit>(IDC_ASITEM_DATA)->GetData(bytes, &count, 8);
    // The clamp keeps the copied range inside the 8-byte buffer whatever count is reported.
    f.data.assign(bytes, bytes + std::clamp(count, 0, 8));
    f.countText = Ctrl<QLineEdit>(IDC_ASITEM_COUNT)->text().toStdWString();
    f.useVariables = Ctrl<QCheckBox>(IDC_ASITEM_USE_VARS)->isChecked();
    f.variableText = Ctrl<QLineEdit>(IDC_ASITEM_VARS)->text().toStdWString();
    f.collisionCheck = Ctrl<QCheckBox>(IDC_ASITEM_COLLISION)->isChecked();
    f.timeoutText = Ctrl<QLineEdit>(IDC_ASITEM_TIMEOUT)->text().toStdWString();
    // Replaces the whole entry. No period was collected in f, so Fields().Save has to follow this
    // line; done earlier, its value would be overwritten.
    m_msg = AutoSendMsgFromFields(f);
    // The period as its row has it, clamped to 10..3600000.
    Fields().Save(*this, m_msg);
    accept();
}
