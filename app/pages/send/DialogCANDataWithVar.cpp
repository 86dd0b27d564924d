/*
 * Edits the variables held in one data text. The constructor parses the text into m_vars, the
 * single copy that the list and the bit track both show, and GetText formats it again. Changes
 * made through the list reach the track by way of onChanged and RebuildTrack; a drag on the track
 * comes back through OnBlockChanged, which updates m_vars and that one row in both views.
 */
#include "app/pages/send/ColumnTitles.h"
#include "app/pages/send/DialogCANDataWithVar.h"

#include "app/kit/DialogButtons.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/logic/DataVarRules.h"
#include "app/pages/send/DataVarTrack.h"
#include "app/pages/send/DialogCANDataWithVarIds.h"
#include "app/pages/send/DialogDataVarEdit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives the cells without the row number; OnBlockChanged puts that in front itself.
QStringList VarRowTexts(const DataVariableField& var) {
    QStringList texts;
    for (const std::wstring& t : DataVarRowTexts(var)) texts << QString::fromStdWString(t);
    return texts;
}

// Colour and tooltip are derived from the variable too, so a moved block needs a whole new
// TrackBlock, not just new bits.
TrackBlock BlockOf(const DataVariableField& var) {
    return {QString::fromStdWString(var.Name), var.StartBit, var.Length, QColor::fromRgb(DataVarBlockColour(var.StartBit)),
            QString::fromStdWString(DataVarTooltip(var))};
}

}  // namespace

CDialogCANDataWithVar::CDialogCANDataWithVar(const std::wstring& text, QWidget* parent)
    : CBaseDlg(IDD_DATA_WITH_VAR, parent) {
    LoadText(text);
}

void CDialogCANDataWithVar::LoadText(const std::wstring& text) { m_vars = ParseDataVarText(text); }

std::wstring CDialogCANDataWithVar::GetText() const { return FormatDataVarText(m_vars); }

void CDialogCANDataWithVar::BuildDialog() {
    auto* list = AddCtrl<CReportList>(IDC_DWV_LIST);
    list->SetColumns(DataVarColumns());
    auto* side = new QVBoxLayout;
    const std::pair<int, UINT> buttons[] = {{IDC_DWV_ADD, 348}, {IDC_DWV_DELETE, 349}, {IDC_DWV_MODIFY, 405},
                                            {IDC_DWV_CLEAR, 708}, {IDC_DWV_UP, 0},      {IDC_DWV_DOWN, 0}};
    for (const auto& [id, text] : buttons) {
        side->addWidget(AddCtrl<QPushButton>(id));
        // A text id of 0 marks the buttons whose caption comes from the dialog template.
        if (text) BindText(id, text);
        else BindTemplateText(id);
    }
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(list, 1);
    top->addLayout(side);

    m_track = AddCtrl<CDataVarTrack>(IDC_DWV_TRACK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_track, 1);
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 34);

    ListEditorOptions options;
    options.maxCount = kMaxDataVariables;
    options.firstNumber = 0;
    m_editor.Attach(*this, list, VarRowTexts, options);
    m_editor.SetNewItem([this] { return std::optional<DataVariableField>(NewDataVariable(m_vars)); });
    // The sub-dialog edits its own copy, and var is assigned only after IDOK, so a cancelled edit
    // leaves the variable untouched.
    m_editor.SetItemDialog([this](DataVariableField& var, bool) {
        CDialogDataVarEdit dlg(var, this);
        if (dlg.DoModal() != IDOK) return false;
        var = dlg.GetVar();
        return true;
    });
    m_editor.onChanged = [this, list] {
        FitColumnsToTexts(list);
        RebuildTrack();
    };
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
        FitColumnsToTexts(list);
        RebuildTrack();
    });
    connect(m_track, &CDataVarTrack::BlockChanged, this, &CDialogCANDataWithVar::OnBlockChanged);
}

BOOL CDialogCANDataWithVar::OnDialogInit() {
    // The editor gets a pointer to m_vars and works on the vector itself, so OnOK and GetText see
    // its changes without copying back.
    m_editor.SetItems(&m_vars);
    FitColumnsToTexts(m_editor.List());
    RebuildTrack();
    return TRUE;
}

// Track row i is m_vars[i]; OnBlockChanged relies on this order, so the track has to be rebuilt
// whenever the list adds, removes or moves a variable.
void CDialogCANDataWithVar::RebuildTrack() {
    std::vector<TrackBlock> blocks;
    for (const DataVariableField& var : m_vars) blocks.push_back(BlockOf(var));
    m_track->SetBlocks(blocks);
}

// The 64-bit limit is checked only at OK, so a block may be dragged past it.
void CDialogCANDataWithVar::OnBlockChanged(int row, int start, int length) {
    if (row < 0 || row >= static_cast<int>(m_vars.size())) return;
    DataVariableField& var = m_vars[static_cast<size_t>(row)];
    var.StartBit = start;
    var.Length = length;
    m_track->SetBlock(row, BlockOf(var));
    QStringList texts = VarRowTexts(var);
    // SetRowTexts takes the number column as well; row counts from 0, like firstNumber above.
    texts.prepend(QString::number(row));
    m_editor.List()->SetRowTexts(row, texts);
}

void CDialogCANDataWithVar::OnOK() {
    // A negative result means every variable fits. Otherwise the message names the first one that
    // does not, for example start 60 with length 8, which would end at bit 68, and the dialog
    // stays open with the edits kept.
    const int outside = FirstDataVarOutside(m_vars);
    if (outside >= 0) {
        ShowPlainMessage(this, DataVarOutsideText(outside));
        return;
    }
    accept();
}
