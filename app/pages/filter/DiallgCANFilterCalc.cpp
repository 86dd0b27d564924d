/*
 * Shows the state of m_calc in the dialog's controls and passes user input on to it. A handler
 * hands its input to the model and then calls Refresh, which sets the controls from the model, so
 * the controls hold no state of their own that counts. Setting the edits raises change signals
 * again, and m_refreshing stops these from reaching the model. On OK the model takes a last look
 * at typed values before the dialog closes.
 */
#include "app/pages/filter/DiallgCANFilterCalc.h"

#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/HexEdit.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/KitMessages.h"
#include "app/pages/filter/DiallgCANFilterCalcIds.h"
#include "app/pages/filter/DesktopCalculator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// QLineEdit::setText moves the cursor to the end, which would disturb typing after each key. The
// text is set only when it matches neither the plain nor the displayed form of the edit.
void SetTextIfOther(QLineEdit* edit, const std::wstring& text) {
    const QString t = QString::fromStdWString(text);
    if (edit->text() != t && edit->displayText() != t) edit->setText(t);
}

}  // namespace

CDiallgCANFilterCalc::CDiallgCANFilterCalc(const AccFilterCalcState& start, QWidget* parent)
    : CBaseDlg(IDD_CANFILTER_CALC, parent), m_calc(start) {}

void CDiallgCANFilterCalc::BuildDialog() {
    auto* top = new QVBoxLayout(this);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(AddCtrl<QLabel>(IDC_CALC_MODE_LABEL));
    m_mode = AddCtrl<QComboBox>(IDC_CALC_MODE);
    modeRow->addWidget(m_mode);
    modeRow->addSpacing(12);
    modeRow->addWidget(AddCtrl<QLabel>(IDC_CALC_ID_LABEL));
    m_id = AddCtrl<CHexEdit>(IDC_CALC_ID);
    m_id->SetMaxChars();
    m_id->setMaximumWidth(m_id->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")) + 12);
    modeRow->addWidget(m_id);
    auto* submit = AddCtrl<QPushButton>(IDC_CALC_SUBMIT);
    modeRow->addWidget(submit);
    modeRow->addStretch();
    top->addLayout(modeRow);

    m_report = new CReportCANFilter(this);
    m_report->setObjectName(QString::number(IDC_CALC_REPORT));
    top->addWidget(m_report);
    auto* note = AddCtrl<QLabel>(IDC_CALC_NOTE);
    note->setWordWrap(true);
    top->addWidget(note);

    auto* custom = new QGridLayout;
    m_custom = AddCtrl<QCheckBox>(IDC_CALC_CUSTOM);
    custom->addWidget(m_custom, 0, 0, 1, 2);
    auto* calculator = AddCtrl<QPushButton>(IDC_CALC_CALCULATOR);
    custom->addWidget(calculator, 0, 4, Qt::AlignRight);
    custom->addWidget(AddCtrl<QLabel>(IDC_CALC_FRAMETYPE_LABEL), 1, 0);
    m_frameType = AddCtrl<QComboBox>(IDC_CALC_FRAMETYPE);
    custom->addWidget(m_frameType, 1, 1);
    custom->addWidget(AddCtrl<QLabel>(IDC_CALC_CODE_LABEL), 1, 2);
    m_code = AddCtrl<CMaskEdit>(IDC_CALC_CODE);
    m_code->SetMask(QStringLiteral("HHHHHHHH"), QLatin1Char('_'));
    custom->addWidget(m_code, 1, 3);
    custom->addWidget(AddCtrl<QLabel>(IDC_CALC_MASK_LABEL), 2, 2);
    m_mask = AddCtrl<CMaskEdit>(IDC_CALC_MASK);
    m_mask->SetMask(QStringLiteral("HHHHHHHH"), QLatin1Char('_'));
    custom->addWidget(m_mask, 2, 3);
    custom->setColumnStretch(4, 1);
    top->addLayout(custom);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = AddCtrl<QPushButton>(IDC_CALC_OK);
    auto* cancel = AddCtrl<QPushButton>(IDC_CALC_CANCEL);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // The dialog keeps to its size hint, so it shrinks or grows by itself when Refresh hides or
    // shows the identifier controls, and the user can't resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    for (int id : {IDC_CALC_MODE_LABEL, IDC_CALC_ID_LABEL, IDC_CALC_SUBMIT, IDC_CALC_NOTE, IDC_CALC_CUSTOM,
                   IDC_CALC_CALCULATOR, IDC_CALC_FRAMETYPE_LABEL, IDC_CALC_CODE_LABEL, IDC_CALC_MASK_LABEL, IDC_CALC_OK,
                   IDC_CALC_CANCEL})
        BindTemplateText(id);

    // The activated signal reports user choices only, so the selections Refresh makes in the two
    // combos don't come back as input. The textChanged signals below do fire on program changes,
    // hence the guard in OnEditsChanged.
    connect(m_mode, qOverload<int>(&QComboBox::activated), this, &CDiallgCANFilterCalc::OnModeActivated);
    connect(submit, &QPushButton::clicked, this, &CDiallgCANFilterCalc::OnSubmit);
    connect(m_report, &CReportByteAccMaskEdit::CellClicked, this, [this](int, int cell) {
        if (m_calc.ClickCell(static_cast<size_t>(cell))) Refresh();
    });
    connect(m_custom, &QCheckBox::clicked, this, &CDiallgCANFilterCalc::OnCustomClicked);
    connect(m_frameType, qOverload<int>(&QComboBox::activated), this, &CDiallgCANFilterCalc::OnFrameTypeActivated);
    connect(m_code, &QLineEdit::textChanged, this, &CDiallgCANFilterCalc::OnEditsChanged);
    connect(m_mask, &QLineEdit::textChanged, this, &CDiallgCANFilterCalc::OnEditsChanged);
    connect(calculator, &QPushButton::clicked, this, &CDiallgCANFilterCalc::OnStartCalculator);
    connect(ok, &QPushButton::clicked, this, &CDiallgCANFilterCalc::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

BOOL CDiallgCANFilterCalc::OnDialogInit() {
    // Both combos are filled before Refresh, because it selects their entries by item data.
    FillComboFromTable(m_mode, AccCalcModeTable(), 0);
    FillComboFromTable(m_frameType, AccCalcFrameTypeTable(), 0);
    Refresh();
    return TRUE;
}

void CDiallgCANFilterCalc::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    RetextComboFromTable(m_mode, AccCalcModeTable());
    RetextComboFromTable(m_frameType, AccCalcFrameTypeTable());
    // No layout was shown yet is what -1 stands for, so Refresh sees a difference and rebuilds the
    // report.
    m_shownLayout = -1;  // the row name follows the language
    Refresh();
}

// Runs after each model change. The flag blocks nested calls and is cleared at the end, so there
// must be no early return between setting and clearing it.
void CDiallgCANFilterCalc::Refresh() {
    if (m_refreshing) return;
    m_refreshing = true;
    SelectComboByData(m_mode, static_cast<DWORD>(m_calc.ShownMode()));
    m_mode->setEnabled(m_calc.ModeListEnabled());
    SelectComboByData(m_frameType, static_cast<DWORD>(m_calc.State().FrameType));
    m_frameType->setEnabled(m_calc.FrameTypeEnabled());
    // Read-only instead of disabled, so code and mask can still be selected and copied when they
    // aren't open for typing.
    m_code->setReadOnly(!m_calc.FrameTypeEnabled());
    m_mask->setReadOnly(!m_calc.FrameTypeEnabled());
    SetTextIfOther(m_code, m_calc.CodeText());
    SetTextIfOther(m_mask, m_calc.MaskText());
    m_custom->setChecked(m_calc.State().Custom != 0);

    const bool idShown = m_calc.IdControlsShown();
    for (int id : {IDC_CALC_ID_LABEL, IDC_CALC_ID, IDC_CALC_SUBMIT})
        if (QWidget* w = GetDlgItem(id)) w->setVisible(idShown);
    if (m_id->text() != QString::fromStdWString(m_calc.IdText())) m_id->setText(QString::fromStdWString(m_calc.IdText()));

    // Groups, row name and grid are rebuilt only when the layout differs from the one shown; a
    // plain value change needs just SetRowValues below.
    if (m_shownLayout != m_calc.LayoutMode()) {
        m_shownLayout = m_calc.LayoutMode();
        m_report->SetGroups(CalcMaskGroups(m_shownLayout));
        m_report->Rows().Rows()[0].name = LoadLangString(IDS_CALC_ROW_NAME);
        m_report->Rebuild();
    }
    // Separators carry no value and are skipped, so the list has one entry per real cell.
    std::vector<std::wstring> values;
    for (const AccMaskCell& c : m_calc.Cells())
        if (!c.IsSeparator()) values.push_back(c.value);
    m_report->SetRowValues(0, values);
    m_report->setEnabled(m_calc.ReportEnabled());
    m_refreshing = false;
}

void CDiallgCANFilterCalc::OnModeActivated(int index) {
    // The item data holds the mode number; the position in the list need not equal it.
    m_calc.SelectMode(static_cast<int>(m_mode->itemData(index).toUInt()));
    Refresh();
}

void CDiallgCANFilterCalc::OnSubmit() {
    const UINT error = m_calc.Submit(m_id->displayText().toStdWString());
    // Refresh runs before the notice, so the controls already match the model when the message
    // appears.
    Refresh();
    if (error) ShowNoticeMessageById(this, error);
}

void CDiallgCANFilterCalc::OnCustomClicked(bool checked) {
    m_calc.SetCustom(checked);
    Refresh();
}

void CDiallgCANFilterCalc::OnFrameTypeActivated(int index) {
    m_calc.SelectFrameType(static_cast<int>(m_frameType->itemData(index).toUInt()));
    Refresh();
}

void CDiallgCANFilterCalc::OnEditsChanged() {
    // Refresh writes the code first and the mask second. Without this return, the signal from the
    // first would send the new code together with the old mask into the model.
    if (m_refreshing) return;
    m_calc.EditsChanged(m_code->MaskedText().toStdWString(), m_mask->MaskedText().toStdWString());
    Refresh();
}

void CDiallgCANFilterCalc::OnStartCalculator() { StartDesktopCalculator(); }

void CDiallgCANFilterCalc::OnOk() {
    // With custom input the edits are passed once more, so Accept works on what the fields show
    // now. Otherwise the model's own values stand and the fields aren't read.
    if (m_calc.State().Custom)
        m_calc.EditsChanged(m_code->MaskedText().toStdWString(), m_mask->MaskedText().toStdWString());
    m_calc.Accept();
    accept();
}
