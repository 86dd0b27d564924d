/*
 * Lays out the header and rule list of a detection page and turns button clicks into calls of the
 * virtual list operations. The rules live in the derived class: an operation changes them there,
 * then RebuildRows reads them back through RuleCount and RowTexts. On load and on a language
 * change the stop choices are filled before the note is set, since the note depends on the
 * selected choice.
 */
#include "app/pages/trigger/DetectConfigPage.h"

#include "app/kit/RangeNumber.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/ListEditor.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/trigger/DetectConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <map>

namespace {

// The stop choices of a model type, kept for the program's life: the page's
// bound rows hand out a view of them that must outlive the next load.
std::span<const ComboItem> StopOptionsOf(int type) {
    // A std::map leaves its elements in place when others are added, so a view handed out for one
    // model stays valid after another model's choices are stored. A vector is filled once, when
    // its type is first asked for, and not touched again.
    static std::map<int, std::vector<ComboItem>> byType;
    auto [it, fresh] = byType.try_emplace(type);
    if (fresh) it->second = DetectStopOptions(type);
    return it->second;
}

}  // namespace

CDetectConfigPage::CDetectConfigPage(int pageId, int templateId, std::span<const ReportColumn> columns, bool withDelay,
                                     bool noticeBoxes, QWidget* parent)
    : CFormPage(pageId, templateId, parent), m_withDelay(withDelay), m_noticeBoxes(noticeBoxes) {
    auto* top = new QVBoxLayout(this);
    top->addWidget(AddCtrl<QCheckBox>(IDC_DETECT_ENABLE));

    auto* grid = new QGridLayout;
    // Counts the grid rows used so far, so the later ones move down by themselves: the mode row is
    // row 1 with the delay and row 0 without it.
    int row = 0;
    if (withDelay) {
        grid->addWidget(AddCtrl<QLabel>(IDC_DETECT_DELAY_LABEL), row, 0);
        grid->addWidget(AddCtrl<CRangeNumber>(IDC_DETECT_DELAY), row, 1);
        grid->addWidget(AddCtrl<QLabel>(IDC_DETECT_DELAY_UNIT), row, 2, 1, 2);
        BindText(IDC_DETECT_DELAY_UNIT, 784);
        ++row;
    }
    grid->addWidget(AddCtrl<QLabel>(IDC_DETECT_MODE_LABEL), row, 0);
    auto* mode = AddCtrl<QComboBox>(IDC_DETECT_MODE);
    grid->addWidget(mode, row, 1);
    ++row;
    grid->addWidget(AddCtrl<QLabel>(IDC_DETECT_STOP_LABEL), row, 0);
    auto* stop = AddCtrl<QComboBox>(IDC_DETECT_STOP);
    stop->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(stop, row, 1);
    grid->addWidget(AddCtrl<QComboBox>(IDC_DETECT_EDGE), row, 2);
    ++row;
    auto* note = AddCtrl<QLabel>(IDC_DETECT_NOTE);
    note->setWordWrap(true);
    grid->addWidget(note, row, 0, 1, 4);
    // The empty last column takes the spare width, which keeps the fields together at the left;
    // the note spans it as well.
    grid->setColumnStretch(3, 1);
    top->addLayout(grid);

    auto* listRow = new QHBoxLayout;
    m_list = AddCtrl<CReportList>(IDC_DETECT_LIST);
    m_list->SetColumns(columns);
    m_list->FitColumnsToTitles();
    listRow->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    const std::pair<int, UINT> buttonTexts[] = {
        {IDC_LIST_ADD, 348}, {IDC_LIST_DELETE, 349}, {IDC_LIST_MODIFY, 405}, {IDC_LIST_CLEAR, 708}};
    for (const auto& [id, text] : buttonTexts) {
        buttons->addWidget(AddCtrl<QPushButton>(id));
        BindText(id, text);
    }
    auto* up = AddCtrl<QPushButton>(IDC_LIST_UP);
    // The arrows are the same in every language, so they are set once and not bound to a string
    // id.
    up->setText(QStringLiteral("↑"));
    auto* down = AddCtrl<QPushButton>(IDC_LIST_DOWN);
    down->setText(QStringLiteral("↓"));
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch(1);
    listRow->addLayout(buttons);
    top->addLayout(listRow, 1);

    // New titles can be longer than the old ones, so the widths are fitted again after the texts
    // change.
    BindRetext(m_list, [this] {
        m_list->RetextColumns();
        m_list->FitColumnsToTitles();
    });

    // QComboBox sends activated for a user's choice, not for a change made by code. That is why
    // loading and a language change call ApplyNoteRule themselves.
    connect(stop, qOverload<int>(&QComboBox::activated), this, [this] { ApplyNoteRule(); });
    connect(Ctrl<QPushButton>(IDC_LIST_ADD), &QPushButton::clicked, this, [this] {
        if (AddRule()) RebuildRows();
    });
    connect(Ctrl<QPushButton>(IDC_LIST_MODIFY), &QPushButton::clicked, this, [this] { OnModify(m_list->SelectedRow()); });
    connect(m_list, &CReportList::RowDoubleClicked, this, [this](int r) { OnModify(r); });
    connect(Ctrl<QPushButton>(IDC_LIST_DELETE), &QPushButton::clicked, this, [this] {
        const int r = m_list->SelectedRow();
        // RemoveRule runs before RebuildRows starts, so the rows are read from the shortened block
        // and its result is the row to select.
        if (r >= 0 && r < RuleCount()) RebuildRows(RemoveRule(r));
    });
    connect(Ctrl<QPushButton>(IDC_LIST_CLEAR), &QPushButton::clicked, this, [this] {
        ClearRules();
        RebuildRows();
    });
    for (bool isUp : {true, false}) {
        connect(Ctrl<QPushButton>(isUp ? IDC_LIST_UP : IDC_LIST_DOWN), &QPushButton::clicked, this, [this, isUp] {
            const int r = m_list->SelectedRow();
            const int to = isUp ? r - 1 : r + 1;
            // Covers a missing selection and both ends of the list: with three rules, row 0 moved
            // up gives -1 and row 2 moved down gives 3, and both are ignored.
            if (r < 0 || r >= RuleCount() || to < 0 || to >= RuleCount()) return;
            RebuildRows(MoveRule(r, isUp));
        });
    }
}

void CDetectConfigPage::BindHeaderTexts() {
    BindText(IDC_DETECT_ENABLE, 771);
    BindText(IDC_DETECT_MODE_LABEL, 785);
    BindText(IDC_DETECT_STOP_LABEL, 786);
    // The label is created only with the delay row, so it is bound under the same condition.
    if (m_withDelay) BindText(IDC_DETECT_DELAY_LABEL, 783);
}

void CDetectConfigPage::OnModify(int row) {
    // ModifyRule indexes the block without a check of its own, so a missing selection has to stop
    // here.
    if (row < 0 || row >= RuleCount()) return;
    if (ModifyRule(row)) RebuildRows();
}

void CDetectConfigPage::RefillStopOptions() {
    auto* stop = Ctrl<QComboBox>(IDC_DETECT_STOP);
    // Read before the refill, which replaces the entries and with them the selection.
    // m_stopOptions is renewed too, as BoundFields reports the choices from it.
    const int before = SelectedComboValue(stop);
    m_stopOptions = StopOptionsOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    FillComboFromTable(stop, m_stopOptions, static_cast<DWORD>(before));
}

void CDetectConfigPage::ApplyNoteRule() {
    const DetectStopNote rule = DetectStopNoteRule(SelectedComboValue(Ctrl<QComboBox>(IDC_DETECT_STOP)));
    // showEdge has three states: 1 shows the edge box, 0 hides it and a negative value leaves it
    // as it is.
    if (rule.showEdge >= 0) Ctrl<QWidget>(IDC_DETECT_EDGE)->setVisible(rule.showEdge == 1);
    Ctrl<QLabel>(IDC_DETECT_NOTE)->setText(QString::fromStdWString(LoadLangString(rule.noteId)));
}

void CDetectConfigPage::RebuildRows(int select) {
    {
        // The list stays silent while it is emptied and refilled, so no listener acts on a
        // half-filled list. The blocker ends with the inner scope, so the selection below is
        // signalled as usual.
        const QSignalBlocker quiet(m_list);
        m_list->ClearRows();
        for (int i = 0; i < RuleCount(); ++i) m_list->AddRow(RowTexts(i));
    }
    if (select >= 0) m_list->SelectRow(select);
}

void CDetectConfigPage::ShowMessage(UINT stringId) {
    if (m_noticeBoxes) ShowNoticeMessageById(this, stringId);
    else ShowPlainMessageById(this, stringId);
}

void CDetectConfigPage::UpdateLanguage() {
    // The texts, then the stop choices again: the model offers fewer than the bound table.
    CFormPage::UpdateLanguage();
    RefillStopOptions();
    ApplyNoteRule();
    // The selected row is read as the argument, before RebuildRows clears the list, so the
    // selection survives the language change.
    RebuildRows(m_list->SelectedRow());
}
