/*
 * Builds a table of push buttons from two inputs, the bit groups and the data rows, and carries
 * values between the two. Rebuild flattens the groups into m_cells; cell i is shown in table
 * column i + 1 and data row r in table row r + 1, because column 0 holds names and row 0 headers.
 * SetRowValues moves values to captions and ReadRowValues moves them back, so the rows stay
 * current after a click. Changed groups or a changed row count need a Rebuild before they show.
 */
#include "app/pages/filter/ReportByteAccMaskEdit.h"

#include "app/kit/BaseDlg.h"
#include "app/pages/filter/AccMaskDialogIds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <QHeaderView>
#include <QPushButton>

namespace {

const QColor kHeaderBackground(200, 200, 255);

QTableWidgetItem* FixedItem(const std::wstring& text) {
    auto* item = new QTableWidgetItem(QString::fromStdWString(text));
    item->setTextAlignment(Qt::AlignCenter);
    // Without the selectable and editable flags the item is plain text; keeping it enabled stops
    // it from being drawn greyed out.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

CReportByteAccMaskEdit::CReportByteAccMaskEdit(QWidget* parent) : QTableWidget(parent) {
    // Fixed columns without headers, solid vertical grid lines, nothing to select.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header's minimum comes down to the narrowest column used here, the 10 pixel separator,
    // so no width set in Rebuild lies below it.
    horizontalHeader()->setMinimumSectionSize(kSeparatorWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CReportByteAccMaskEdit::Rebuild() {
    clear();
    // Going back to zero rows and columns leaves nothing of a larger old layout behind. With no
    // groups the table stays this way, and SetRowValues and ReadRowValues then return false.
    setRowCount(0);
    setColumnCount(0);
    m_cells.clear();
    if (m_groups.empty()) {
        updateGeometry();
        return;
    }
    m_cells = FlattenAccMaskGroups(m_groups);
    setColumnCount(static_cast<int>(m_cells.size()) + 1);
    setRowCount(m_rows.Count() + 1);
    setColumnWidth(0, kNameWidth);
    // Header texts stand one character per line ("R\nE\nM", "ID\n.\n28") in a narrow
    // column: a smaller font keeps two digits inside it.
    QFont headerFont = font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.8);
    const QFontMetrics headerMetrics(headerFont);
    int headerHeight = headerMetrics.lineSpacing();
    setItem(0, 0, FixedItem({}));
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const AccMaskCell& c = m_cells[i];
        const int col = static_cast<int>(i) + 1;
        setColumnWidth(col, c.header.empty() ? kSeparatorWidth : kCellWidth);
        QTableWidgetItem* head = FixedItem(c.header);
        if (!c.header.empty()) head->setBackground(kHeaderBackground);
        head->setFont(headerFont);
        // The measured text keeps its line breaks, so "E\nX\nT" counts as three lines; 1000 is
        // only room to grow. The tallest header sets the height of row 0.
        const QRect need = headerMetrics.boundingRect(QRect(0, 0, kCellWidth, 1000), Qt::AlignCenter,
                                                      QString::fromStdWString(c.header));
        headerHeight = std::max(headerHeight, need.height());
        setItem(0, col, head);
    }
    setRowHeight(0, headerHeight + 8);
    const int line = fontMetrics().lineSpacing();

    for (int r = 0; r < m_rows.Count(); ++r) {
        setItem(r + 1, 0, FixedItem(m_rows.Rows()[static_cast<size_t>(r)].name));
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const AccMaskCell& c = m_cells[i];
            if (c.IsSeparator()) continue;
            // A cell widget is stretched over its whole cell, so a holder with a layout takes that
            // place and keeps the 20 pixel button centred in the 22 pixel column.
            auto* holder = new QWidget(this);
            auto* box = new QHBoxLayout(holder);
            box->setContentsMargins(0, 0, 0, 0);
            auto* button = new QPushButton(QString::fromStdWString(c.value), holder);
            button->setFixedWidth(kButtonWidth);
            button->setEnabled(c.editable);
            button->setFocusPolicy(Qt::NoFocus);
            box->addWidget(button, 0, Qt::AlignCenter);
            // Row and cell are captured by value as data indexes, not table positions. The call is
            // virtual, so a subclass decides what a click does.
            connect(button, &QPushButton::clicked, this, [this, r, i] { OnCellClicked(r, i); });
            setCellWidget(r + 1, static_cast<int>(i) + 1, holder);
        }
        setRowHeight(r + 1, line + 12);
        // Runs once the row's buttons exist, since it finds them through CellButton. Bits beyond
        // the end of a short value list keep the caption from c.value.
        SetRowValues(r, m_rows.Rows()[static_cast<size_t>(r)].values);
    }
    updateGeometry();
    viewport()->update();
}

QPushButton* CReportByteAccMaskEdit::CellButton(int row, size_t cell) const {
    // Separators got no widget in Rebuild, so callers can loop over all of m_cells and let the
    // null step past them.
    if (row < 0 || row + 1 >= rowCount() || cell >= m_cells.size()) return nullptr;
    QWidget* holder = cellWidget(row + 1, static_cast<int>(cell) + 1);
    return holder ? holder->findChild<QPushButton*>() : nullptr;
}

bool CReportByteAccMaskEdit::SetRowValues(int row, const std::vector<std::wstring>& values) {
    if (row < 0 || row + 1 >= rowCount() || row >= m_rows.Count()) return false;
    // v moves on only when a button was filled, so values count bits and not cells: with four
    // bits, a separator and four bits, values[4] goes to cell 5.
    size_t v = 0;
    for (size_t i = 0; i < m_cells.size() && v < values.size(); ++i)
        if (QPushButton* b = CellButton(row, i)) b->setText(QString::fromStdWString(values[v++]));
    return true;
}

bool CReportByteAccMaskEdit::ReadRowValues(int row) {
    if (row < 0 || row + 1 >= rowCount() || row >= m_rows.Count()) return false;
    std::vector<std::wstring> values;
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (QPushButton* b = CellButton(row, i)) values.push_back(b->text().left(1).toStdWString());
    m_rows.Rows()[static_cast<size_t>(row)].values = std::move(values);
    return true;
}

void CReportByteAccMaskEdit::OnCellClicked(int row, size_t cell) {
    QPushButton* b = CellButton(row, cell);
    // The null test has to come first: a button that was found proves that cell lies inside
    // m_cells.
    if (!b || !m_cells[cell].editable) return;
    b->setText(QString::fromStdWString(NextAccMaskValue(b->text().toStdWString())));
    // The row is read back before the signal goes out, so a handler finds the new value in Rows().
    ReadRowValues(row);
    emit CellClicked(row, static_cast<int>(cell));
}

// With a fixed size policy and both scroll bars off, this sum of widths and heights is what keeps
// the last row and column visible.
QSize CReportByteAccMaskEdit::sizeHint() const {
    int w = 2 * frameWidth(), h = 2 * frameWidth();
    for (int c = 0; c < columnCount(); ++c) w += columnWidth(c);
    for (int r = 0; r < rowCount(); ++r) h += rowHeight(r);
    return {w + 1, h + 1};
}

void LayoutAccMaskDialog(CBaseDlg& dialog, CReportByteAccMaskEdit* report, int noteId) {
    auto* box = new QVBoxLayout(&dialog);
    // Ties the dialog's size to its layout, so it follows the report's sizeHint and the user can't
    // resize it.
    box->setSizeConstraint(QLayout::SetFixedSize);
    report->setObjectName(QString::number(IDC_ACC_REPORT));
    box->addWidget(report);
    if (noteId) {
        auto* note = dialog.AddCtrl<QLabel>(noteId);
        note->setWordWrap(true);
        box->addWidget(note);
        dialog.BindTemplateText(noteId);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = dialog.AddCtrl<QPushButton>(IDC_ACC_OK);
    auto* cancel = dialog.AddCtrl<QPushButton>(IDC_ACC_CANCEL);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    box->addLayout(buttons);
    dialog.BindTemplateText(IDC_ACC_OK);
    dialog.BindTemplateText(IDC_ACC_CANCEL);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}
