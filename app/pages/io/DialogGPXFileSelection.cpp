/*
 * Lets the user tick and reorder a list of paths and returns the ticked ones in the order shown.
 * m_paths keeps its original order throughout; each row carries an index into it, and only rows
 * move. OnDialogInit fills the list, Move and Renumber rearrange it, and accept turns the rows
 * back into paths in m_chosen.
 */
#include "app/pages/io/DialogGPXFileSelection.h"

#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/PathEdit.h"
#include "app/kit/ReportList.h"
#include "app/pages/io/GPSTrackOnlineIds.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The order is relied on below: column 0 is the number Renumber rewrites, column 1 the path, whose
// item data holds the index into m_paths.
constexpr ReportColumn kGPXFileSelectionColumns[] = {{IDS_GPX_COL_NUMBER, 40}, {IDS_GPX_COL_FILE, 300}};

}  // namespace

CDialogGPXFileSelection::CDialogGPXFileSelection(std::vector<std::wstring> paths, QWidget* parent)
    : CBaseDlg(IDD_GPX_SELECTION, parent), m_paths(std::move(paths)) {}

void CDialogGPXFileSelection::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    m_list = AddCtrl<CReportList>(IDC_GPX_LIST);
    m_list->SetColumns(kGPXFileSelectionColumns);
    m_list->SetCheckBoxes(true);
    m_list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    m_list->setMinimumWidth(380);
    layout->addWidget(m_list, 1);
    layout->addLayout(AddButtonRow(*this, {IDC_GPX_ALL, IDC_GPX_UP, IDC_GPX_DOWN}, {IDOK, IDCANCEL}));
    BindRetext(m_list, [this] { m_list->RetextColumns(); });
    connect(Ctrl<QPushButton>(IDC_GPX_ALL), &QPushButton::clicked, this, [this] {
        // Flips one remembered flag without looking at the boxes. It starts true, so the first
        // click unticks every row, even if some were unticked by hand before.
        m_allChecked = !m_allChecked;
        const QSignalBlocker quiet(m_list);
        for (int r = 0; r < m_list->RowCount(); ++r) m_list->SetChecked(r, m_allChecked);
        m_list->setFocus();
    });
    connect(Ctrl<QPushButton>(IDC_GPX_UP), &QPushButton::clicked, this, [this] { Move(-1); });
    connect(Ctrl<QPushButton>(IDC_GPX_DOWN), &QPushButton::clicked, this, [this] { Move(1); });
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogGPXFileSelection::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogGPXFileSelection::reject);
}

// Starts from empty rows, so opening the dialog again shows the original order with everything
// ticked.
BOOL CDialogGPXFileSelection::OnDialogInit() {
    const QSignalBlocker quiet(m_list);
    m_list->ClearRows();
    for (size_t i = 0; i < m_paths.size(); ++i) {
        // The row shows the path readably and keeps which path it is: a name
        // that is not UTF-8 is opened by its bytes, not by the text shown.
        const int row = m_list->AddRow({QString::number(i), PathText(m_paths[i])});
        m_list->topLevelItem(row)->setData(1, Qt::UserRole, static_cast<qulonglong>(i));
        m_list->SetChecked(row, true);
        m_list->topLevelItem(row)->setTextAlignment(0, Qt::AlignCenter);
    }
    m_allChecked = true;
    return TRUE;
}

// Moves the selected row by one place; at either end, or with no selection, the order stays. With
// three rows, row 2 moved down gives to = 3 and is refused. Row is tested as well as to, because
// -1 + 1 = 0 would look like a valid target.
void CDialogGPXFileSelection::Move(int by) {
    const int row = m_list->SelectedRow();
    const int to = row + by;
    if (m_list->RowCount() > 1 && row >= 0 && to >= 0 && to < m_list->RowCount()) {
        const QSignalBlocker quiet(m_list);
        // Taking the item passes its ownership here until the insert gives it back, and its stored
        // index travels with it. Inserting at to is right in both directions: from A, B, C, taking
        // A and inserting at 1 gives B, A, C.
        QTreeWidgetItem* item = m_list->takeTopLevelItem(row);
        m_list->insertTopLevelItem(to, item);
        m_list->clearSelection();
        item->setSelected(true);
        m_list->setCurrentItem(item);
    }
    Renumber();
    m_list->setFocus();
}

// Numbers rows from 0 by position and leaves the index in column 1 alone; after a move the two
// differ.
void CDialogGPXFileSelection::Renumber() {
    for (int r = 0; r < m_list->RowCount(); ++r) m_list->topLevelItem(r)->setText(0, QString::number(r));
}

// With paths a, b, c, b moved to the top and c unticked, the rows hold indexes 1, 0, 2 and
// m_chosen becomes b, a. Clearing first keeps a repeated OK from appending to the previous result.
void CDialogGPXFileSelection::accept() {
    m_chosen.clear();
    for (int r = 0; r < m_list->RowCount(); ++r)
        if (m_list->IsChecked(r)) m_chosen.push_back(m_paths[m_list->topLevelItem(r)->data(1, Qt::UserRole).toULongLong()]);
    CBaseDlg::accept();
}
