/*
 * Turns the column rules of a table binding into what a Qt view needs: widths, alignment, header
 * texts, colours, row heights and the argument of the "Sort" command. The functions keep no state
 * of their own. View, model and rules come in from the caller, and so does the layoutOpen flag,
 * which RunSortCommand and EndSortLayout share by reference so that a layout change in progress is
 * closed once.
 */
#include "bindery/qt/TableRules.h"

#include <QColor>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "bindery/base/StrUtils.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/ViewModel.h"

namespace vm {

// With a view 800 wide, a vertical header of 40, a visible scroll bar of 16 and scrollBarExtra 2,
// the result is 742.
int AvailableTableWidth(QTableView* view, int scrollBarExtra) {
    int width = view->geometry().width() - view->verticalHeader()->geometry().width();
    QScrollBar* bar = view->verticalScrollBar();
    if (bar && bar->isVisible()) width -= bar->geometry().width() + scrollBarExtra;
    return width;
}

// With 800 available, "0.25" gives 200 pixels and "120" gives 120. The limit itself counts as
// pixels, so "1" is one pixel and not the full width.
void ApplyColumnWidth(QTableView* view, int column, const DataBinding* rule, int available) {
    std::string width = RuleExtra(rule, "width");
    if (width.empty()) return;
    float f = base::StrUtils::ToFloat(width);
    if (f < 1) f = static_cast<float>(available) * f;
    view->setColumnWidth(column, static_cast<int>(f));
}

int CellAlignment(const DataBinding* rule) {
    std::string align = RuleExtra(rule, "align");
    if (align == "center") return Qt::AlignCenter;
    if (align == "right") return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Ascending on a rule with path "name" gives "1:name"; without a rule only the "1:" or "0:"
// remains.
std::string SortArgument(Qt::SortOrder order, const DataBinding* rule) {
    return std::string(order == Qt::AscendingOrder ? "1:" : "0:") + (rule ? rule->path : std::string());
}

QVariant NamedColour(const base::Value& value) {
    std::string text = ValueText(value);
    if (text.empty()) return QVariant();
    QColor colour;
    colour.setNamedColor(QString::fromLatin1(text.c_str()));
    return colour;
}

void FollowCurrentRow(QTableView* view, QAbstractItemModel* model, int row, int fallbackColumn) {
    QModelIndex current = view->currentIndex();
    if (current.isValid()) {
        if (current.row() == row) return;
        view->setCurrentIndex(model->index(row, current.column()));
        view->scrollTo(view->currentIndex());
        return;
    }
    // Only used when the view has no current cell. A fallback outside the model's columns becomes
    // column 0.
    int column = fallbackColumn;
    if (column < 0 || column >= model->columnCount()) column = 0;
    QModelIndex target = model->index(row, column);
    view->setCurrentIndex(target);
    if (target.isValid()) view->scrollTo(target);
}

void RaiseRowsForTables(QTableView* view, const std::vector<DataBinding*>& rules) {
    for (const DataBinding* rule : rules) {
        if (RuleExtra(rule, "widget") != "table") continue;
        QHeaderView* rows = view->verticalHeader();
        rows->setMinimumSectionSize(50);
        // Only raises the default height: rows that already default to more than 50 pixels keep
        // their size.
        if (rows->defaultSectionSize() < 50) rows->setDefaultSectionSize(50);
        return;
    }
}

bool AnyRuleHas(const std::vector<DataBinding*>& rules, const char* key) {
    for (const DataBinding* rule : rules)
        if (!RuleExtra(rule, key).empty()) return true;
    return false;
}

void RunSortCommand(QAbstractItemModel* model, ViewModel* vm, const std::string& arg, bool& layoutOpen) {
    emit model->layoutAboutToBeChanged();
    layoutOpen = true;
    if (vm) vm->ExecuteCommand("Sort", arg);
    // Read again after the command, because a "sorted" report during it reaches EndSortLayout,
    // which clears this same flag. A second layoutChanged would then have no matching
    // announcement.
    if (layoutOpen) {
        layoutOpen = false;
        emit model->layoutChanged();
    }
}

void EndSortLayout(QAbstractItemModel* model, bool& layoutOpen) {
    if (!layoutOpen) emit model->layoutAboutToBeChanged();
    layoutOpen = false;
    emit model->layoutChanged();
}

void RepaintRowExcept(QTableView* view, const QAbstractItemModel* model, const QModelIndex& index) {
    if (!view) return;
    for (int c = 0; c < model->columnCount(); ++c)
        if (c != index.column()) view->update(model->index(index.row(), c));
}

// The rule's own title wins over the fallback, and with neither the translators are not asked at
// all.
QString ColumnTitle(const DataBinding* rule, const std::string& fallback) {
    std::string title = RuleExtra(rule, "title");
    if (title.empty()) title = fallback;
    if (title.empty()) return QString();
    return QCoreApplication::translate("QObject", title.c_str());
}

}  // namespace vm
