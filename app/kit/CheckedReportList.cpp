/*
 * Builds a checked report list and sizes it by its columns. AddCheckedReportList sets the columns
 * before it calls BindRetext, which runs the lambda at once and again on each language change:
 * titles first, then column widths, then the minimum size that adds those widths up.
 */
#include "app/kit/CheckedReportList.h"

#include "app/kit/CtrlHost.h"

#include <QFontMetrics>

#include <algorithm>

void FitReportColumns(CReportList* list) {
    for (int column = 0; column < list->columnCount(); ++column) {
        const int width = list->columnWidth(column);
        list->resizeColumnToContents(column);
        // resizeColumnToContents can also shrink a column, so the old width is the floor: 120
        // stays 120 for contents of 80 and becomes 150 for contents of 150.
        list->setColumnWidth(column, std::max(width, list->columnWidth(column)));
    }
}

void WidenColumnFor(CReportList* list, int column, const QString& sample) {
    const QFontMetrics metrics = list->fontMetrics();
    const int width = metrics.horizontalAdvance(sample) + metrics.horizontalAdvance(QStringLiteral("MM"));
    list->setColumnWidth(column, std::max(list->columnWidth(column), width));
}

void SetMinimumToColumns(CReportList* list, int minHeight) {
    int width = 0;
    for (int column = 0; column < list->columnCount(); ++column) width += list->columnWidth(column);
    // The frame and a vertical scroll bar beside the columns.
    list->setMinimumSize(width + 24, minHeight);
}

int FirstCheckedRow(const CReportList* list) {
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->IsChecked(row)) return row;
    return -1;
}

CReportList* AddCheckedReportList(CCtrlHost& host, int ctrlId, std::span<const ReportColumn> columns, int minHeight) {
    auto* list = host.AddCtrl<CReportList>(ctrlId);
    list->SetCheckBoxes(true);
    list->SetColumns(columns);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is its own guard: once it is destroyed, the lambda holding its pointer no longer
    // runs.
    host.BindRetext(list, [list, minHeight] {
        list->RetextColumns();
        FitReportColumns(list);
        SetMinimumToColumns(list, minHeight);
    });
    return list;
}
