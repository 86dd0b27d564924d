#include "app/pages/send/ColumnTitles.h"

#include "app/kit/ReportList.h"

#include <QStyle>

void FitColumnsToTexts(CReportList* list) {
    QHeaderView* header = list->header();
    const int margins = 4 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    const QAbstractItemView* view = list;
    int total = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    for (int i = 0; i < list->columnCount(); ++i) {
        const int title = header->fontMetrics().horizontalAdvance(list->headerItem()->text(i)) + margins;
        const int needed = std::max(title, view->sizeHintForColumn(i));
        if (list->columnWidth(i) < needed) list->setColumnWidth(i, needed);
        // The last column (data, a long variable text) may scroll; its title must show.
        total += i + 1 < list->columnCount() ? list->columnWidth(i) : title;
    }
    list->setMinimumWidth(total);
}
