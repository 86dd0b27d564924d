/*
 * Holds the column tables of two report lists and a routine that grows a list's columns to fit its
 * present header and cell texts. Fill the list first, since cells that do not exist yet cannot be
 * measured.
 */
#include "app/pages/send/ColumnTitles.h"

#include <QStyle>

const std::array<ReportColumn, 9>& AutoSendColumns() {
    static const std::array<ReportColumn, 9> kColumns = {{
        {759, 40}, {760, 40}, {761, 75}, {762, 50}, {763, 50}, {764, 55}, {765, 55}, {127, 55}, {766, 140},
    }};
    return kColumns;
}

const std::array<ReportColumn, 5>& DataVarColumns() {
    // index, variable, start bit, length, factor and offset
    static const std::array<ReportColumn, 5> kColumns = {{
        {516, 40}, {1154, 150}, {1155, 50}, {1156, 60}, {1161, 100},
    }};
    return kColumns;
}

void FitColumnsToTexts(CReportList* list) {
    QHeaderView* header = list->header();
    const int margins = 4 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    // QTreeView redeclares sizeHintForColumn as protected, so the call goes through the base
    // class, where it is public; being virtual, it still measures the tree's own cells.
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
