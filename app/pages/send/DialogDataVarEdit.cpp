/*
 * Edits a single data variable in a modal form. BuildDialog creates the controls and connects
 * them, OnDialogInit fills them from m_var by way of DataVarToFields, and OnOK collects the same
 * fields again for DataVarFromFields to check and convert. Until that succeeds m_var keeps its old
 * value, so a refused or cancelled edit changes nothing. The code here moves text between the
 * controls and DataVarEditFields and keeps the enabled state, the hex prefix and the default
 * length in step with the clicks.
 */
#include "app/pages/send/DialogDataVarEdit.h"

#include "app/kit/CtrlTexts.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/DataVarRules.h"
#include "app/pages/send/DialogCANDataWithVarIds.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Fetched afresh at each call. The data of a combo item is an index into this list, so
// FillVariables and TakeDefaultLength rely on getting the same order.
std::vector<DataVariableDef> Offered() {
    std::vector<DataVariableDef> defs;
    GetDataVariables(defs);
    return defs;
}

std::wstring W(const QLineEdit* e) { return e->text().toStdWString(); }

}  // namespace

CDialogDataVarEdit::CDialogDataVarEdit(const DataVariableField& var, QWidget* parent)
    : CBaseDlg(IDD_DATA_VAR_EDIT, parent), m_var(var) {}

void CDialogDataVarEdit::BuildDialog() {
    auto* grid = new QGridLayout;
    auto* constant = AddCtrl<QRadioButton>(IDC_DVE_CONSTANT);
    auto* system = AddCtrl<QRadioButton>(IDC_DVE_SYSTEM);
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(constant);
    kinds->addButton(system);
    auto* prefix = AddCtrl<QLabel>(IDC_DVE_HEX_PREFIX);
    // The hidden prefix keeps its place in the row, so ticking the hex box does not shift or
    // resize the value edit.
    QSizePolicy keep = prefix->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    prefix->setSizePolicy(keep);
    auto* value = new QHBoxLayout;
    value->addWidget(prefix);
    value->addWidget(AddCtrl<QLineEdit>(IDC_DVE_VALUE), 1);
    grid->addWidget(constant, 0, 0);
    grid->addLayout(value, 0, 1, 1, 2);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_DVE_HEX), 0, 3);
    grid->addWidget(system, 1, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_DVE_VARIABLE), 1, 1, 1, 3);

    const std::pair<int, int> rows[] = {{IDC_DVE_START_LABEL, IDC_DVE_START},
                                        {IDC_DVE_LENGTH_LABEL, IDC_DVE_LENGTH},
                                        {IDC_DVE_FACTOR_LABEL, IDC_DVE_FACTOR},
                                        {IDC_DVE_OFFSET_LABEL, IDC_DVE_OFFSET}};
    // Two label and edit pairs share a grid row, below the two rows of kinds. The offset, i = 3,
    // gets r = 2 + 3 / 2 = 3 and c = 3 % 2 * 2 = 2, with its edit in column 3.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto [labelId, editId] = rows[i];
        const int r = 2 + static_cast<int>(i) / 2;
        const int c = static_cast<int>(i) % 2 * 2;
        grid->addWidget(AddCtrl<QLabel>(labelId), r, c);
        BindTemplateText(labelId);
        auto* edit = AddCtrl<CCustomEdit>(editId);
        // Start and length are whole bit numbers, so they get neither point nor minus; factor and
        // offset may be fractional or negative.
        edit->AddAllowedChars(editId == IDC_DVE_START || editId == IDC_DVE_LENGTH ? L"0123456789" : L"0123456789.-");
        grid->addWidget(edit, r, c + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (int id : {IDC_DVE_CONSTANT, IDC_DVE_SYSTEM, IDC_DVE_HEX, IDC_DVE_HEX_PREFIX}) BindTemplateText(id);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    for (int id : {IDC_DVE_NOTE1, IDC_DVE_NOTE2}) {
        auto* note = AddCtrl<QLabel>(id);
        note->setWordWrap(true);
        BindTemplateText(id);
        layout->addWidget(note);
    }
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    // The item texts depend on the language, so the list is filled by a callback that can run
    // again, not once.
    BindRetext(Ctrl<QComboBox>(IDC_DVE_VARIABLE), [this] { FillVariables(); });
    // clicked is not emitted by setChecked, so OnDialogInit can tick a kind without the stored
    // length being replaced by the default one.
    connect(constant, &QRadioButton::clicked, this, [this] { ApplyKind(); });
    connect(system, &QRadioButton::clicked, this, [this] {
        ApplyKind();
        TakeDefaultLength();
    });
    // activated reports only a choice made by the user; refilling the list or selecting by code
    // leaves the length alone.
    connect(Ctrl<QComboBox>(IDC_DVE_VARIABLE), qOverload<int>(&QComboBox::activated), this,
            [this] { TakeDefaultLength(); });
    connect(Ctrl<QCheckBox>(IDC_DVE_HEX), &QCheckBox::clicked, this, [this] { OnHexClicked(); });
}

// "年 ($year-16Bit)" ... in the current language, the selection kept.
void CDialogDataVarEdit::FillVariables() {
    auto* list = Ctrl<QComboBox>(IDC_DVE_VARIABLE);
    // An empty combo reports -1, which becomes 0, so the first fill selects the first variable.
    const int selected = std::max(0, list->currentIndex());
    list->clear();
    const std::vector<DataVariableDef> defs = Offered();
    for (size_t i = 0; i < defs.size(); ++i) AddComboItem(list, static_cast<DWORD>(i), Q(SystemVariableItemText(defs[i])));
    // With no variables at all this gives -1, which means no selection.
    list->setCurrentIndex(std::min(selected, list->count() - 1));
}

BOOL CDialogDataVarEdit::OnDialogInit() {
    const DataVarEditFields f = DataVarToFields(m_var);
    Ctrl<QCheckBox>(IDC_DVE_HEX)->setChecked(f.hex);
    // setChecked does not reach OnHexClicked, so the prefix is set by hand here, and the
    // constant's text is not converted a second time.
    Ctrl<QWidget>(IDC_DVE_HEX_PREFIX)->setVisible(f.hex);
    Ctrl<QLineEdit>(IDC_DVE_VALUE)->setText(Q(f.constantText));
    Ctrl<QRadioButton>(f.system ? IDC_DVE_SYSTEM : IDC_DVE_CONSTANT)->setChecked(true);
    SelectComboByData(Ctrl<QComboBox>(IDC_DVE_VARIABLE), static_cast<DWORD>(f.systemIndex));
    Ctrl<QLineEdit>(IDC_DVE_START)->setText(Q(f.startText));
    Ctrl<QLineEdit>(IDC_DVE_LENGTH)->setText(Q(f.lengthText));
    Ctrl<QLineEdit>(IDC_DVE_FACTOR)->setText(Q(f.factorText));
    Ctrl<QLineEdit>(IDC_DVE_OFFSET)->setText(Q(f.offsetText));
    // The enabled states need this call for the same reason: the radio button was ticked without a
    // click.
    ApplyKind();
    return TRUE;
}

// Disables the inputs of the kind not chosen but keeps their contents, so switching back finds the
// constant or the variable as it was.
void CDialogDataVarEdit::ApplyKind() {
    const bool system = Ctrl<QRadioButton>(IDC_DVE_SYSTEM)->isChecked();
    Ctrl<QWidget>(IDC_DVE_VALUE)->setEnabled(!system);
    Ctrl<QWidget>(IDC_DVE_HEX)->setEnabled(!system);
    Ctrl<QWidget>(IDC_DVE_VARIABLE)->setEnabled(system);
}

// Overwrites the length, also one typed by hand, with the bit width of the selected variable. An
// index outside the list leaves the length unchanged.
void CDialogDataVarEdit::TakeDefaultLength() {
    const std::vector<DataVariableDef> defs = Offered();
    const DWORD index = GetComboSelData(Ctrl<QComboBox>(IDC_DVE_VARIABLE));
    if (index < defs.size()) Ctrl<QLineEdit>(IDC_DVE_LENGTH)->setText(QString::number(defs[index].BitWidth));
}

// When clicked arrives the box already has its new state, so hex is the base to convert to: "31"
// becomes "1F" when the box has just been ticked.
void CDialogDataVarEdit::OnHexClicked() {
    const bool hex = Ctrl<QCheckBox>(IDC_DVE_HEX)->isChecked();
    Ctrl<QWidget>(IDC_DVE_HEX_PREFIX)->setVisible(hex);
    auto* value = Ctrl<QLineEdit>(IDC_DVE_VALUE);
    value->setText(Q(ConvertConstantText(W(value), hex)));
}

// Reads every input, the disabled ones too, and passes the chosen kind along in f.system. On an
// error the message is shown and the dialog stays open with the text as typed.
void CDialogDataVarEdit::OnOK() {
    DataVarEditFields f;
    f.system = Ctrl<QRadioButton>(IDC_DVE_SYSTEM)->isChecked();
    f.systemIndex = static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_DVE_VARIABLE)));
    f.constantText = W(Ctrl<QLineEdit>(IDC_DVE_VALUE));
    f.hex = Ctrl<QCheckBox>(IDC_DVE_HEX)->isChecked();
    f.startText = W(Ctrl<QLineEdit>(IDC_DVE_START));
    f.lengthText = W(Ctrl<QLineEdit>(IDC_DVE_LENGTH));
    f.factorText = W(Ctrl<QLineEdit>(IDC_DVE_FACTOR));
    f.offsetText = W(Ctrl<QLineEdit>(IDC_DVE_OFFSET));
    const DataVarEditResult result = DataVarFromFields(f);
    if (result.errorId) {
        ShowPlainMessageById(this, result.errorId);
        return;
    }
    // Stored before accept, so GetVar already holds the new variable when the caller sees IDOK.
    m_var = result.var;
    accept();
}
