#include "app/kit/CheckedReportList.h"

#include "app/kit/CtrlHost.h"

CReportList* AddCheckedReportList(CCtrlHost& host, int ctrlId, std::span<const ReportColumn> columns, int minHeight) {
    auto* list = host.AddCtrl<CReportList>(ctrlId);
    list->SetCheckBoxes(true);
    list->SetColumns(columns);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    host.BindRetext(list, [list] { list->RetextColumns(); });
    int width = 0;
    for (int column = 0; column < list->columnCount(); ++column) width += list->columnWidth(column);
    // The frame and a vertical scroll bar beside the columns.
    list->setMinimumSize(width + 24, minHeight);
    return list;
}
