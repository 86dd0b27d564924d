#pragma once
// The report list of the pages and dialogs: a list of rows in columns, with
// column titles by string id, optional check boxes per row and an optional
// check box in the header. Rows carry one item data value.
//
// Check changes: RowCheckChanged fires for every change of a row's check,
// also one made by code; code that rebuilds rows blocks the list's signals
// (QSignalBlocker) so that rebuilding is not taken for user changes.
// The header check either follows the rows (ticked while every row is, a
// click ticks or clears all rows) or acts on its own clicks only
// (HeaderCheckClicked, rows untouched).
#include "platform/WinTypes.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <span>
#include <vector>

struct ReportColumn {
    UINT stringId;  // title
    // Pixels at the standard font; a column grows (up to kWidestAutoColumn)
    // to hold its title and the texts of its rows, in either language. The
    // list never goes below its minimum column width.
    int width;
};

class CCheckHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CCheckHeader(QWidget* parent = nullptr);
    bool IsChecked() const { return m_checked; }
    void SetChecked(bool on);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

Q_SIGNALS:
    void Clicked(bool checked);  // the user toggled it

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QRect IndicatorRect(const QRect& section) const;
    bool m_enabled = false;
    bool m_checked = false;
};

class CReportList : public QTreeWidget {
    Q_OBJECT
public:
    enum class HeaderCheck { None, FollowsRows, ClicksOnly };
    // Columns grow by themselves up to this width; longer texts are elided.
    static constexpr int kWidestAutoColumn = 360;

    explicit CReportList(QWidget* parent = nullptr);

    // Columns: titles from string ids (RetextColumns after a language change;
    // CCtrlHost::BindRetext does that for the page).
    void SetColumns(std::span<const ReportColumn> columns);
    void RetextColumns();
    // Each column at the width SetColumns gave it, or wider where its title in
    // the current language needs more.
    void FitColumnsToTitles();
    void SetMinColumnWidth(int pixels);
    // A column cannot be made narrower than percent of the width SetColumns gave it.
    void KeepColumnsAtLeast(int percent);
    void SetCheckBoxes(bool on);
    void SetHeaderCheck(HeaderCheck mode);
    bool HeaderChecked() const;
    void SetHeaderChecked(bool on);

    // Rows, by position.
    int RowCount() const { return topLevelItemCount(); }
    int AddRow(const QStringList& texts, qulonglong data = 0);
    void SetRowTexts(int row, const QStringList& texts);
    QString Text(int row, int column) const;
    qulonglong RowData(int row) const;
    void SetRowData(int row, qulonglong data);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool on);
    void RemoveRow(int row);
    void ClearRows();
    // The first selected row, -1 when none.
    int SelectedRow() const;
    // Selects row (the last one when row is past it), makes it current,
    // scrolls it into view and gives the list the focus; nothing when empty.
    void SelectRow(int row);
    void ScrollRowToTop(int row);

Q_SIGNALS:
    void RowCheckChanged(int row, bool checked);
    void HeaderCheckClicked(bool checked);
    void RowDoubleClicked(int row);

private:
    void SyncHeaderWithRows();
    void Widen(int column, int width);
    void WidenToCells(const QTreeWidgetItem* item);
    std::vector<ReportColumn> m_columns;
    std::vector<int> m_floors;  // per column, pixels (KeepColumnsAtLeast)
    CCheckHeader* m_header;
    HeaderCheck m_headerMode = HeaderCheck::None;
    bool m_checkBoxes = false;
};
