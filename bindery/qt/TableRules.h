#pragma once
// Column-rule chores shared by the two table models over view models.
#include <QModelIndex>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

#include "bindery/vm/Binding.h"

class QAbstractItemModel;
class QTableView;

namespace vm {

class ViewModel;

// The view's width less its vertical header, and less the vertical scroll bar
// (plus scrollBarExtra) when that shows.
int AvailableTableWidth(QTableView* view, int scrollBarExtra);
// "Width": below 1 a fraction of available, else pixels; nothing when absent.
void ApplyColumnWidth(QTableView* view, int column, const DataBinding* rule, int available);
// "Align": "center", "right", else left; always vertically centred.
int CellAlignment(const DataBinding* rule);
// "1:" (ascending) or "0:" (descending) then the column's path.
std::string SortArgument(Qt::SortOrder order, const DataBinding* rule);
// A colour name held by a string value; invalid otherwise.
QVariant NamedColour(const base::Value& value);
// Makes row the view's current row, in the current column or else in
// fallbackColumn, unless it already is.
void FollowCurrentRow(QTableView* view, QAbstractItemModel* model, int row, int fallbackColumn);
// First rule whose widget is exactly "table": rows at least 50 pixels high.
void RaiseRowsForTables(QTableView* view, const std::vector<DataBinding*>& rules);
bool AnyRuleHas(const std::vector<DataBinding*>& rules, const char* key);
// A column's header text: the rule's "title" (else `fallback`) through the
// installed translators in the context "QObject", where the view models'
// texts are, so that headers follow the language like every other text.
QString ColumnTitle(const DataBinding* rule, const std::string& fallback = std::string());
// Sorts through the view model's "Sort" command inside one layout change,
// which ends when the view model reports "sorted" or, at the latest, when the
// command returns (also when it fails): views hold their persistent indexes
// until a layout change ends, so one left open would keep them stale.
void RunSortCommand(QAbstractItemModel* model, ViewModel* vm, const std::string& arg, bool& layoutOpen);
// "sorted": ends the open layout change, or announces a whole one for a sort
// that the model did not start.
void EndSortLayout(QAbstractItemModel* model, bool& layoutOpen);
// Repaints the other cells of the index's row.
void RepaintRowExcept(QTableView* view, const QAbstractItemModel* model, const QModelIndex& index);

}  // namespace vm
