/*
 * Shows rows in columns whose widths follow their titles and texts, with optional check boxes on
 * the rows and one painted into the header's first section. With FollowsRows, a header click sets
 * every row, and each row's change comes back through itemChanged to SyncHeaderWithRows, which
 * sets the header from the rows. Setting the header by code emits no Clicked, so the two cannot
 * chase each other.
 */
#include "app/kit/ReportList.h"

#include <algorithm>

#include <QStyleOption>

#include "foundation/LangResource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>

#include <algorithm>

CCheckHeader::CCheckHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CCheckHeader::SetChecked(bool on) {
    if (m_checked == on) return;
    m_checked = on;
    viewport()->update();
}

void CCheckHeader::SetEnabled(bool on) {
    m_enabled = on;
    viewport()->update();
}

QRect CCheckHeader::IndicatorRect(const QRect& section) const {
    QStyleOptionButton opt;
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    return QRect(section.left() + 4, section.center().y() - box.height() / 2, box.width(), box.height());
}

void CCheckHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!m_enabled || logicalIndex != 0) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The check box sits left of the title: the section is drawn, then its title
    // beside the box, so the box never covers the first letters.
    const QRect box = IndicatorRect(rect);
    QStyleOptionHeader section;
    initStyleOption(&section);
    section.rect = rect;
    section.section = logicalIndex;
    section.position = count() == 1 ? QStyleOptionHeader::OnlyOneSection : QStyleOptionHeader::Beginning;
    section.text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    section.textAlignment = defaultAlignment();
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
    QStyleOptionHeader label = section;
    // With a box 13 wide in a section starting at 0, the box covers 4 to 16 and the title starts
    // at 20.
    label.rect = rect.adjusted(box.right() - rect.left() + 4, 0, 0, 0);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    painter->restore();
    QStyleOptionButton opt;
    opt.rect = box;
    opt.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, painter, this);
}

QSize CCheckHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Room for four pixels on each side of the box: one 13 wide adds 21. Only the width is used,
    // so any rectangle will do here.
    if (m_enabled && logicalIndex == 0) s.rwidth() += IndicatorRect(QRect(0, 0, 10, 10)).width() + 8;
    return s;
}

void CCheckHeader::mousePressEvent(QMouseEvent* event) {
    if (m_enabled && logicalIndexAt(event->pos()) == 0) {
        // Built from the section's place in the viewport, so the box is found where it is shown
        // after horizontal scrolling too.
        const QRect section(sectionViewportPosition(0), 0, sectionSize(0), height());
        if (IndicatorRect(section).adjusted(-2, -2, 2, 2).contains(event->pos())) {
            SetChecked(!m_checked);
            emit Clicked(m_checked);
            return;
        }
    }
    QHeaderView::mousePressEvent(event);
}

CReportList::CReportList(QWidget* parent) : QTreeWidget(parent), m_header(new CCheckHeader(this)) {
    setHeader(m_header);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);  // full-row selection
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    m_header->setStretchLastSection(true);
    // itemChanged says where something changed but not what; the check state lives in column 0, so
    // other columns are dropped.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != 0 || !m_checkBoxes) return;
        emit RowCheckChanged(indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
        SyncHeaderWithRows();
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { emit RowDoubleClicked(indexOfTopLevelItem(item)); });
    // Ticking goes row by row through itemChanged, so with three unticked rows the header is
    // unticked after the first and ticked again after the last. HeaderCheckClicked follows once
    // the rows are done.
    connect(m_header, &CCheckHeader::Clicked, this, [this](bool on) {
        if (m_headerMode == HeaderCheck::FollowsRows)
            for (int r = 0; r < RowCount(); ++r) SetChecked(r, on);
        emit HeaderCheckClicked(on);
    });
}

// The columns are copied because later calls need their ids and widths. Widths go in before the
// titles, since RetextColumns compares each title with the width already there.
void CReportList::SetColumns(std::span<const ReportColumn> columns) {
    m_columns.assign(columns.begin(), columns.end());
    setColumnCount(static_cast<int>(m_columns.size()));
    for (size_t i = 0; i < m_columns.size(); ++i) setColumnWidth(static_cast<int>(i), m_columns[i].width);
    RetextColumns();
}

void CReportList::RetextColumns() {
    QStringList titles;
    for (const ReportColumn& c : m_columns) titles << QString::fromStdWString(LoadLangString(c.stringId));
    setHeaderLabels(titles);
    // Titles differ in width between the languages: each column holds its own.
    for (int column = 0; column < columnCount(); ++column) Widen(column, m_header->sectionSizeHint(column));
}

// A title needing 95 pixels in a column of 80 makes it 95; a text needing 500 there makes it 360.
void CReportList::Widen(int column, int width) {
    if (width > columnWidth(column)) setColumnWidth(column, std::min(width, kWidestAutoColumn));
}

void CReportList::WidenToCells(const QTreeWidgetItem* item) {
    const int columns = std::min(columnCount(), item->columnCount());
    for (int column = 0; column < columns; ++column)
        if (!item->text(column).isEmpty()) Widen(column, sizeHintForIndex(indexFromItem(item, column)).width());
}

// Unlike Widen, this can also narrow a column, dropping what row texts had added, and it has no
// upper cap.
void CReportList::FitColumnsToTitles() {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int column = static_cast<int>(i);
        setColumnWidth(column, std::max(m_columns[i].width, header()->sectionSizeHint(column)));
    }
}

void CReportList::SetMinColumnWidth(int pixels) { m_header->setMinimumSectionSize(pixels); }

void CReportList::KeepColumnsAtLeast(int percent) {
    // Once columns are set, the floors stay filled after the first call, so the handler is
    // connected once and later calls only replace the floors it reads. A width of 120 at 75
    // percent gives 90. SetColumns does not renew the floors, so call this after it.
    const bool first = m_floors.empty();
    m_floors.clear();
    for (const ReportColumn& c : m_columns) m_floors.push_back(c.width * percent / 100);
    if (!first) return;
    connect(m_header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // resizeSection emits sectionResized again, now with the size equal to the floor, so the
        // second pass does nothing.
        if (col >= 0 && col < static_cast<int>(m_floors.size()) && size < m_floors[static_cast<size_t>(col)])
            m_header->resizeSection(col, m_floors[static_cast<size_t>(col)]);
    });
}

// Rows get their box in AddRow, so this has to be set before rows are added.
void CReportList::SetCheckBoxes(bool on) { m_checkBoxes = on; }

void CReportList::SetHeaderCheck(HeaderCheck mode) {
    m_headerMode = mode;
    m_header->SetEnabled(mode != HeaderCheck::None);
    SyncHeaderWithRows();
}

bool CReportList::HeaderChecked() const { return m_header->IsChecked(); }
void CReportList::SetHeaderChecked(bool on) { m_header->SetChecked(on); }

void CReportList::SyncHeaderWithRows() {
    if (m_headerMode != HeaderCheck::FollowsRows) return;
    // An empty list counts as not ticked.
    bool all = RowCount() > 0;
    for (int r = 0; r < RowCount() && all; ++r) all = IsChecked(r);
    m_header->SetChecked(all);
}

int CReportList::AddRow(const QStringList& texts, qulonglong data) {
    auto* item = new QTreeWidgetItem(texts);
    // The item is filled before it joins the list, so no itemChanged is sent for it and the header
    // is synced by hand below. WidenToCells has to wait until the item is in, as it needs its
    // index.
    item->setData(0, Qt::UserRole, data);
    if (m_checkBoxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    addTopLevelItem(item);
    WidenToCells(item);
    SyncHeaderWithRows();
    return RowCount() - 1;
}

void CReportList::SetRowTexts(int row, const QStringList& texts) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    for (int c = 0; c < texts.size(); ++c) item->setText(c, texts[c]);
    WidenToCells(item);
}

QString CReportList::Text(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

qulonglong CReportList::RowData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // 0 also stands for a missing row, so that case cannot be told from a row added without data.
    return item ? item->data(0, Qt::UserRole).toULongLong() : 0;
}

void CReportList::SetRowData(int row, qulonglong data) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(0, Qt::UserRole, data);
}

bool CReportList::IsChecked(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CReportList::SetChecked(int row, bool on) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void CReportList::RemoveRow(int row) {
    // takeTopLevelItem hands the item over, so it is deleted here; for a row that does not exist
    // it returns null and nothing happens. Removing the only unticked row can tick the header.
    delete takeTopLevelItem(row);
    SyncHeaderWithRows();
}

void CReportList::ClearRows() {
    clear();
    SyncHeaderWithRows();
}

int CReportList::SelectedRow() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    int first = -1;
    for (QTreeWidgetItem* item : items) {
        const int r = indexOfTopLevelItem(item);
        if (first < 0 || r < first) first = r;
    }
    return first;
}

void CReportList::SelectRow(int row) {
    if (RowCount() == 0) return;
    // A negative row also means the last: with three rows, -1 and 7 both select row 2.
    if (row >= RowCount() || row < 0) row = RowCount() - 1;
    QTreeWidgetItem* item = topLevelItem(row);
    // Making an item current can change the selection by itself, so the selection is cleared and
    // set afterwards.
    setCurrentItem(item);
    clearSelection();
    item->setSelected(true);
    scrollToItem(item);
    setFocus();
}

void CReportList::ScrollRowToTop(int row) {
    if (QTreeWidgetItem* item = topLevelItem(row)) scrollToItem(item, QAbstractItemView::PositionAtTop);
}
