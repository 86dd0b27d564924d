/*
 * Presents an array of view models as a Qt table: a row is one element, and a column is one
 * binding rule parsed from the view's "binding.value" property. Reads pass through data and edits
 * through setData, both by way of the column's rule or the row's properties. In the other
 * direction OnEvent turns the array's events into the begin and end calls that Qt expects around a
 * change. Delegates and column widths follow later, in a timer pass over the rules. The model
 * references the array until its own destruction, and gives up a reference to itself when the view
 * is destroyed.
 */
#include "bindery/qt/TableModelOverViewModel.h"

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QSize>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/ItemDelegates.h"
#include "bindery/qt/QHeaderViewExt.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/TableRules.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModelArray.h"

namespace {

const char* const kTableEvents[] = {"prop-changed", "current-changed", "before-item-remove", "item-remove",
                               "before-remove-all", "remove-all", "before-item-add", "item-add",
                               "sorted", "filtered", "rebind", "resize-height", "update-model", "select-indexs"};
const int kTableEventCount = sizeof(kTableEvents) / sizeof(kTableEvents[0]);
const char kTableIndexPath[] = "_index_";
const int kTableColumnPassDelayMs = 26;


}  // namespace

TableModelOverViewModel* TableModelOverViewModel::Create(vm::ViewModelArray* array, QTableView* view) {
    BINDERY_CHECK_TEXT(array != NULL && view != NULL, "vm != NULL && table != NULL", nullptr);
    // The constructor parses this property as the column rules, so a view without it gets no
    // model.
    QVariant qv = view->property("binding.value");
    BINDERY_CHECK(qv.isValid(), nullptr);
    return new TableModelOverViewModel(array, view);
}

TableModelOverViewModel::TableModelOverViewModel(vm::ViewModelArray* a, QTableView* v)
    : QAbstractTableModel(nullptr),
      view(v),
      array(a),
      header(nullptr),
      autoResizeRows(a->IsAutoResizeHeight()),
      lastColumn(0),
      headCheckColumn(-1),
      layoutOpen(false) {
    menuSupport.InitContextMenu(view, array);
    array->Ref();
    Subscribe(true);
    connect(view, &QAbstractItemView::activated, this, &TableModelOverViewModel::OnActivated);
    connect(view, &QAbstractItemView::clicked, this, &TableModelOverViewModel::OnClicked);
    connect(view, &QObject::destroyed, this, &TableModelOverViewModel::OnWidgetDestroyed);
    std::string text = view->property("binding.value").toString().toUtf8().toStdString();
    // The order matters: HandleHeadview searches the parsed rules for title widgets, and the view
    // asks for the column count as soon as setModel runs.
    ParseRules(text);
    HandleHeadview(text);
    view->setModel(this);
    vm::RaiseRowsForTables(view, rules);
    if (autoResizeRows) view->resizeRowsToContents();
}

TableModelOverViewModel::~TableModelOverViewModel() {
    if (array) {
        Subscribe(false);
        vm::ViewModelArray* a = array;
        // Cleared before the release, so that a call reaching the model during Unref finds no
        // array; rowCount, data and the slots test for that.
        array = nullptr;
        a->Unref();
    }
    ReleaseRules();
}

void TableModelOverViewModel::Subscribe(bool on) {
    if (on) EventOn(array, this, kTableEvents, kTableEventCount);
    else EventOff(array, this, kTableEvents, kTableEventCount);
}

// The bounds check covers the column -1 of an invalid index as well as a column past the last
// rule; callers test for null instead of checking the range themselves.
vm::DataBinding* TableModelOverViewModel::RuleAt(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= rules.size()) return nullptr;
    return rules[static_cast<size_t>(column)];
}

void TableModelOverViewModel::ParseRules(const std::string& text) {
    vm::DataBindingParser::FromString(text, rules);
    // Delayed because the constructor parses the rules before the view has this model, and a
    // rebind parses them inside a model reset. With the model as the timer's receiver, Qt drops
    // the call if the model is destroyed first.
    QTimer::singleShot(kTableColumnPassDelayMs, this, &TableModelOverViewModel::OnAsyncUpdateTable);
}

void TableModelOverViewModel::ReleaseRules() { vm::ReleaseRuleList(rules); }

int TableModelOverViewModel::rowCount(const QModelIndex& parent) const {
    // Rows of a table have no children.
    if (parent.isValid() || !array) return 0;
    return array->Size();
}

int TableModelOverViewModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(rules.size());
}

// Limits how many cell editors stay open in a long table. Up to 200 persistent indexes per column
// nothing happens, so five columns allow 1000; beyond that, editors of rows outside the computed
// visible range are closed.
void TableModelOverViewModel::CloseHiddenEditors() const {
    QModelIndexList persistent = persistentIndexList();
    if (persistent.size() <= 200 * columnCount()) return;
    QHeaderView* rows = view->verticalHeader();
    int first = rows->visualIndexAt(0);
    if (first < 0) first = 0;
    int last = view->viewport() ? rows->visualIndexAt(view->viewport()->height()) : 0;
    if (last < 0) last = 0;
    for (const QModelIndex& p : persistent)
        if (p.row() < first || p.row() > last) view->closePersistentEditor(p);
}

QVariant TableModelOverViewModel::data(const QModelIndex& index, int role) const {
    vm::ViewModel* row = array ? array->Get(index.row()) : nullptr;
    vm::DataBinding* rule = RuleAt(index.column());
    if (!row || !rule) return QVariant();
    std::string kind = vm::RuleExtra(rule, "widget");
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::UserRole: {
        QVariant result;
        if (rule->path == kTableIndexPath) {
            // A centred or right-aligned row number is returned as an int. Otherwise it becomes
            // text with two leading spaces, which keep it off the cell's left edge. Numbers start
            // at 0.
            int align = vm::CellAlignment(rule);
            if (align == int(Qt::AlignCenter) || align == int(Qt::AlignRight | Qt::AlignVCenter))
                result = index.row();
            else
                result = QString::asprintf("  %d", index.row());
        } else {
            base::Value value;
            QVariant read;
            if (rule->GetPropW(row, value)) read = vm::ValueToVariant(value);
            // The check box column displays no text, and the edit role yields a value just for
            // plain columns; Qt::UserRole still carries the value of widget columns. While no
            // check box column is known, checkPath is empty and a rule with an empty path matches
            // it; all three roles then give an invalid variant.
            bool checkColumn = rule->path == checkPath;
            if (role == Qt::DisplayRole) result = checkColumn ? QVariant() : read;
            else if (role == Qt::UserRole) result = (checkColumn && checkPath.empty()) ? QVariant() : read;
            else result = (kind.empty() && !checkColumn) ? read : QVariant();
        }
        if (!kind.empty()) {
            // Reading a cell of a widget column is the moment at which surplus editors are closed,
            // so no separate timer or scroll handler is needed.
            CloseHiddenEditors();
        } else if (QWidget* w = view->indexWidget(index)) {
            // In a column without a widget rule, a widget set on the cell itself takes precedence:
            // its "text" property replaces the value read above.
            result = w->property("text");
        }
        return result;
    }
    case Qt::SizeHintRole: {
        // With autoResizeRows on, plain columns replace this height by one computed from their
        // text. Nested tables stay at 50 pixels and other widget columns at 32.
        int height = kind == "table" ? 50 : 32;
        base::Value value;
        if (autoResizeRows && kind.empty() && rule->GetPropW(row, value)) height = calculateRowHeight(index.row(), value);
        return QSize(view->columnWidth(index.column()), height);
    }
    case Qt::DecorationRole: {
        std::string icon = vm::RuleExtra(rule, "icon");
        base::Value value;
        if (icon.empty() || !row->EvalProp(icon, value)) return QVariant();
        return QIcon(QString::fromLatin1(vm::ValueText(value).c_str()));
    }
    case Qt::CheckStateRole: {
        std::string check = vm::RuleExtra(rule, "check");
        base::Value value;
        if (check.empty() || !row->EvalProp(check, value)) return QVariant();
        return value.I32() != 0 ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: return vm::CellAlignment(rule);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        std::string name = role == Qt::BackgroundRole ? "tableBackgroundColor" : "tableForegroundColor";
        base::Value value;
        // A colour for a single column wins over the one for the whole row: in column 2,
        // tableBackgroundColor2 is tried before tableBackgroundColor.
        if (!row->GetPropW(name + std::to_string(index.column()), value) && !row->GetPropW(name, value))
            return QVariant();
        return vm::NamedColour(value);
    }
    default: return QVariant();
    }
}

bool TableModelOverViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    vm::ViewModel* row = array ? array->Get(index.row()) : nullptr;
    vm::DataBinding* rule = RuleAt(index.column());
    if (!row || !rule) return false;
    if (role == Qt::EditRole) {
        // This also refuses row number and nested table columns, which OnAsyncUpdateTable switches
        // to one-way.
        if (rule->mode == vm::DataBinding::OneWay || rule->mode == vm::DataBinding::Once) return false;
        base::Value v;
        vm::VariantToValue(value, v);
        std::string error;
        bool ok = rule->SetPropW(row, v, error);
        if (ok) {
            // Other cells of the row may depend on the property just written, so the row is
            // refreshed too. A failed write changes neither the display nor the current row.
            updateRow(index);
            if (array && array->GetCurrent() != index.row()) array->SetCurrent(index.row());
        }
        return ok;
    }
    if (role == Qt::CheckStateRole) {
        std::string check = vm::RuleExtra(rule, "check");
        if (check.empty()) return false;
        // A cell's own check box sends Qt::Checked, which is 2, and that is stored as 1.
        // OnHeadCheckBoxClick has already reduced its state to 0 or 1, so for its column the
        // number is stored as it comes; comparing that 1 with Qt::Checked would store 0.
        int stored = index.column() == headCheckColumn ? value.toInt() : (value.toInt() == Qt::Checked ? 1 : 0);
        row->SetPropW(check, base::Value(stored));
        emit dataChanged(index, index);
        return true;
    }
    if (role == Qt::UserRole) {
        // Qt::UserRole is accepted just for the column whose header box was clicked last, and the
        // value goes to checkPath, not through the column's rule.
        if (index.column() != headCheckColumn) return false;
        row->SetPropW(checkPath, base::Value(value.toInt()));
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

QVariant TableModelOverViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    vm::DataBinding* rule = RuleAt(section);
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !rule)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A button column hands its title to the ButtonDelegate, and a column with a title widget
    // leaves its heading to QHeaderViewExt, so the view gets no text for either.
    if (base::StrUtils::ToLower(vm::RuleExtra(rule, "widget")) == "button" || !vm::RuleExtra(rule, "titlewidget").empty())
        return QVariant();
    return vm::ColumnTitle(rule);
}

Qt::ItemFlags TableModelOverViewModel::flags(const QModelIndex& index) const {
    if (index.row() < 0 || index.column() < 0 || !index.model()) return Qt::NoItemFlags;
    vm::ViewModel* row = array ? array->Get(index.row()) : nullptr;
    // The rule flags are added to those of the base class, so they can allow more but cannot take
    // away that a cell is enabled and selectable.
    return Qt::ItemFlags(ToFlags(rules, index, row)) | QAbstractTableModel::flags(index);
}

void TableModelOverViewModel::sort(int column, Qt::SortOrder order) {
    if (!array) return;
    std::string arg = vm::SortArgument(order, RuleAt(column));
    // The array does the sorting. layoutOpen is shared with the "sorted" branch of OnEvent, where
    // EndSortLayout receives it to finish what began here.
    vm::RunSortCommand(this, array, arg, layoutOpen);
}

// Allows 18 pixels for each line: a text with two line breaks has three lines and needs 18 + 18 *
// 2 = 54. Null text, other value types and a negative row get a single line. Lines wrapped by the
// view are not counted.
int TableModelOverViewModel::calculateRowHeight(int row, const base::Value& value) const {
    if (row < 0 || value.Type() != base::Value::TYPE_STRING) return 18;
    const char* text = value.Str();
    int lines = text ? static_cast<int>(std::count(text, text + strlen(text), '\n')) : 0;
    return 18 + 18 * lines;
}

bool TableModelOverViewModel::updateRow(const QModelIndex& index) {
    vm::RepaintRowExcept(view, this, index);
    return true;
}

// The extended header is created when a rule first asks for a title widget and is kept from then
// on. Rules without title widgets still go to its Init, so that it does not keep the widgets of
// earlier rules.
void TableModelOverViewModel::HandleHeadview(const std::string& text) {
    if (vm::AnyRuleHas(rules, "titlewidget")) {
        if (header) {
            header->Init(text);
            return;
        }
        header = new QHeaderViewExt(Qt::Horizontal, array, text, view);
        // The properties are copied first because setHorizontalHeader deletes the header it
        // replaces.
        header->CloneProps(view->horizontalHeader());
        view->setHorizontalHeader(header);
        connect(header, &QHeaderViewExt::checkboxCurrentColumn, this, &TableModelOverViewModel::OnHeadCheckBoxClick);
        return;
    }
    if (header) header->Init(text);
}

void TableModelOverViewModel::handlePersistentEditor(bool force) {
    if (!force && !vm::AnyRuleHas(rules, "widget")) return;
    // Read before the reset, which closes the cell widgets and forgets the current index. Without
    // force, tables that have no widget column skip all this and keep their state.
    QModelIndex saved = view->currentIndex();
    view->reset();
    if (array && saved.row() != array->GetCurrent()) view->setCurrentIndex(saved);
}

void TableModelOverViewModel::OnActivated(const QModelIndex& index) {
    if (array && array->GetCurrent() != index.row()) array->SetCurrent(index.row());
}

// Unlike an activation, a click is passed on even when the row is already current.
void TableModelOverViewModel::OnClicked(const QModelIndex& index) {
    if (array) array->SetCurrent(index.row());
}

void TableModelOverViewModel::OnWidgetDestroyed(QObject*) {
    // Cleared first, since OnEvent and OnAsyncUpdateTable test it and the widget is already being
    // destroyed.
    view = nullptr;
    // Unsubscribed now; an emission still running keeps the model until it ends.
    if (array) Subscribe(false);
    // This may delete the model, so nothing that uses a member may come after it.
    Unref();
}

void TableModelOverViewModel::OnAsyncUpdateData() {
    // An empty table has no cell to announce.
    if (rowCount() == 0 || columnCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TableModelOverViewModel::OnAsyncUpdateTable() {
    // The view can be destroyed during the delay while something else still holds the model.
    if (!view) return;
    int available = vm::AvailableTableWidth(view, 0);
    for (size_t i = 0; i < rules.size(); ++i) {
        vm::DataBinding* rule = rules[i];
        int c = static_cast<int>(i);
        // Row numbers are computed in data and have no property behind them; one-way mode makes
        // setData refuse an edit.
        if (rule->path == kTableIndexPath) rule->AsOneWay();
        vm::ApplyColumnWidth(view, c, rule, available);
        std::string kind = base::StrUtils::ToLower(vm::RuleExtra(rule, "widget"));
        if (kind.empty()) {
            // A rebind can turn a widget column into a plain one, so the delegate set for the
            // earlier rules is taken off.
            if (view->itemDelegateForColumn(c)) view->setItemDelegateForColumn(c, nullptr);
            continue;
        }
        QAbstractItemDelegate* delegate = nullptr;
        if (kind == "combobox") {
            delegate = new ComboBoxDelegate(array, vm::RuleExtra(rule, "options"), view, true);
        } else if (kind == "button") {
            delegate = new ButtonDelegate(vm::RuleExtra(rule, "title"), rule->path, array, view);
        } else if (kind == "image") {
            delegate = new ImageDelegate(view);
        } else if (kind == "checkbox") {
            delegate = new CheckBoxDelegate(view);
            // From here on data and setData recognise the check box column by this path. With
            // several such columns, the last one sets it.
            checkPath = rule->path;
        } else if (kind == "progressbar") {
            delegate = new ProgressBarDelegate(view);
        } else if (kind == "table") {
            rule->AsOneWay();
            TableDelegate* table = new TableDelegate(rule->path, array, view);
            table->titleWidgetAlign = vm::AlignmentOf(vm::RuleExtra(rule, "titlewidgetalign"));
            table->titleContentAlign = vm::AlignmentOf(vm::RuleExtra(rule, "titlecontentalign"));
            delegate = table;
        } else if (kind == "edit") {
            delegate = new EditDelegate(view);
        } else if (kind == "richedit") {
            delegate = new RichEditDelegate(view);
        }
        if (delegate) view->setItemDelegateForColumn(c, delegate);
        // Asked from the view, not taken from the local variable, so that a kind unknown to the
        // chain above still applies "autoopen" to a delegate the column already has. A value other
        // than "false" or "0" switches it on, and an empty one leaves the delegate's own setting.
        QItemDelegateEx* ex = qobject_cast<QItemDelegateEx*>(view->itemDelegateForColumn(c));
        std::string autoOpen = base::StrUtils::ToLower(vm::RuleExtra(rule, "autoopen"));
        if (ex && !autoOpen.empty()) ex->autoOpen = !(autoOpen == "false" || autoOpen == "0");
    }
    // Forced, because a column may just have lost its last widget rule and its old cell widgets
    // must go as well.
    handlePersistentEditor(true);
}

void TableModelOverViewModel::OnHeadCheckBoxClick(int state, size_t col) {
    vm::DataBinding* rule = RuleAt(static_cast<int>(col));
    int role = rule && !vm::RuleExtra(rule, "check").empty() ? Qt::CheckStateRole : Qt::UserRole;
    // Must be set before the loop: setData refuses Qt::UserRole for other columns, and it uses
    // this to store the 0 or 1 unconverted. A partially checked header box counts as 0.
    headCheckColumn = static_cast<int>(col);
    for (int r = 0; r < rowCount(); ++r) setData(index(r, static_cast<int>(col)), state == Qt::Checked ? 1 : 0, role);
}

bool TableModelOverViewModel::OnEvent(events::Event* e) {
    if (!e || !view) return false;
    const std::string& type = e->GetType();
    if (type == "current-changed") {
        vm::FollowCurrentRow(view, this, array->GetCurrent(), lastColumn);
    } else if (type == "before-item-remove") {
        // Qt has to hear of the range before the rows go, hence the separate event; "item-remove"
        // must follow to close the call. Both ends are inclusive, so start 2 and end 4 stand for
        // three rows.
        beginRemoveRows(QModelIndex(), e->GetParam("start").I32(), e->GetParam("end").I32());
    } else if (type == "item-remove") {
        endRemoveRows();
        handlePersistentEditor(false);
    } else if (type == "before-item-add") {
        beginInsertRows(QModelIndex(), e->GetParam("start").I32(), e->GetParam("end").I32());
    } else if (type == "item-add") {
        endInsertRows();
        if (autoResizeRows) view->resizeRowToContents(e->GetParam("start").I32());
        handlePersistentEditor(false);
    } else if (type == "sorted") {
        vm::EndSortLayout(this, layoutOpen);
        handlePersistentEditor(false);
    } else if (type == "filtered") {
        beginResetModel();
        endResetModel();
        handlePersistentEditor(false);
        if (autoResizeRows) view->resizeRowsToContents();
    } else if (type == "rebind") {
        std::string name = vm::ParamText(e, "name");
        // A rebind that names another view is ignored, so tables on the same array can change
        // their columns separately. Without a name it applies to each of them.
        if (!name.empty() && name != view->objectName().toUtf8().toStdString()) return false;
        std::string value = vm::ParamText(e, "value");
        QModelIndex current = view->currentIndex();
        // Saved before the reset drops the current index; the "current-changed" branch passes it
        // on so that the column is not lost.
        lastColumn = current.isValid() ? current.column() : 0;
        // The columns change inside the reset, so that no view sees them half done.
        beginResetModel();
        if (!value.empty()) {
            ReleaseRules();
            ParseRules(value);
            HandleHeadview(value);
        }
        endResetModel();
        handlePersistentEditor(false);
    } else if (type == "before-remove-all") {
        // The reset stays open until "remove-all" arrives, so the two events have to come as a
        // pair.
        beginResetModel();
    } else if (type == "remove-all") {
        endResetModel();
    } else if (type == "resize-height") {
        autoResizeRows = e->GetParam("resize").Bool();
    } else if (type == "update-model") {
        // A delay of zero runs the update from the event loop, after the current emission has
        // returned.
        QTimer::singleShot(0, this, &TableModelOverViewModel::OnAsyncUpdateData);
    } else if (type == "select-indexs") {
        // The event carries a pointer to the sender's vector, which is filled in place with sorted
        // row numbers, each once: three selected cells in row 4 and one in row 1 give 1, 4.
        // Without a selection the vector ends up empty.
        std::vector<int>* rows = static_cast<std::vector<int>*>(e->GetParam("arg_select_indexs").Pointer());
        if (rows) {
            rows->clear();
            if (QItemSelectionModel* selection = view->selectionModel()) {
                for (const QModelIndex& i : selection->selectedIndexes()) rows->push_back(i.row());
                std::sort(rows->begin(), rows->end());
                rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
            }
        }
        return true;
    }
    return false;
}
