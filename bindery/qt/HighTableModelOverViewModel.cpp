/*
 * Answers a Qt table view's questions from a shared table view model and turns that table's events
 * into Qt model notifications. Column rules parsed from the view's "binding.value" text decide
 * what each column reads, and cell and header calls find their rule through RuleAt. After each
 * parse the header is built from the rules, and a delayed pass sets widths and delegates. Edits
 * reach the table through setData, while OnEvent receives the before and after events that bracket
 * changes of rows. A rebind event swaps the rules inside a model reset.
 */
#include "bindery/qt/HighTableModelOverViewModel.h"

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QTableView>
#include <QTimer>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/ItemDelegates.h"
#include "bindery/qt/QHeaderViewExt.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/TableRules.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModelHTable.h"

namespace {

// Subscribe registers and unregisters this same list. A name added here needs its own branch in
// OnEvent to have an effect.
const char* const kEvents[] = {"current-changed", "before-item-remove", "item-remove", "before-remove-all",
                               "remove-all", "before-item-add", "item-add", "rebind", "filtered", "sorted", "update"};
const int kEventCount = sizeof(kEvents) / sizeof(kEvents[0]);
const char kIndexPath[] = "_index_";
const int kColumnPassDelayMs = 50;


}  // namespace

HighTableModelOverViewModel* HighTableModelOverViewModel::Create(vm::ViewModelHTable* table, QTableView* view) {
    BINDERY_CHECK_TEXT(table != NULL && view != NULL, "vm != NULL && table != NULL", nullptr);
    QVariant qv = view->property("binding.value");
    BINDERY_CHECK(qv.isValid(), nullptr);
    return new HighTableModelOverViewModel(table, view);
}

// The table reference is taken before events are subscribed. setModel comes last, so that the
// view's first call of columnCount already finds the parsed rules and the final header.
HighTableModelOverViewModel::HighTableModelOverViewModel(vm::ViewModelHTable* t, QTableView* v)
    : QAbstractTableModel(nullptr), view(v), table(t), lastColumn(0), header(nullptr), layoutOpen(false) {
    table->Ref();
    Subscribe(true);
    connect(view, &QAbstractItemView::activated, this, &HighTableModelOverViewModel::OnActivated);
    connect(view, &QAbstractItemView::clicked, this, &HighTableModelOverViewModel::OnClicked);
    connect(view, &QObject::destroyed, this, &HighTableModelOverViewModel::OnWidgetDestroyed);
    std::string text = view->property("binding.value").toString().toUtf8().toStdString();
    ParseRules(text);
    HandleHeadview(text);
    vm::RaiseRowsForTables(view, rules);
    view->setModel(this);
}

// table is cleared before its reference is dropped, so a call that arrives during the release
// finds no table and rowCount answers 0.
HighTableModelOverViewModel::~HighTableModelOverViewModel() {
    if (table) {
        Subscribe(false);
        vm::ViewModelHTable* t = table;
        table = nullptr;
        t->Unref();
    }
    ReleaseRules();
}

void HighTableModelOverViewModel::Subscribe(bool on) {
    if (on) EventOn(table, this, kEvents, kEventCount);
    else EventOff(table, this, kEvents, kEventCount);
}

vm::DataBinding* HighTableModelOverViewModel::RuleAt(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= rules.size()) return nullptr;
    return rules[static_cast<size_t>(column)];
}

// Widths and delegates follow 50 ms after the parse. The timer is tied to this object, so the pass
// is dropped if the model dies first; a view that dies first is caught by the null test in
// OnAsyncUpdateTable.
void HighTableModelOverViewModel::ParseRules(const std::string& text) {
    vm::DataBindingParser::FromString(text, rules);
    QTimer::singleShot(kColumnPassDelayMs, this, &HighTableModelOverViewModel::OnAsyncUpdateTable);
}

void HighTableModelOverViewModel::ReleaseRules() { vm::ReleaseRuleList(rules); }

int HighTableModelOverViewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table) return 0;
    return table->Size();
}

int HighTableModelOverViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rules.size());
}

QVariant HighTableModelOverViewModel::data(const QModelIndex& index, int role) const {
    vm::DataBinding* rule = RuleAt(index.column());
    if (!table || !rule) return QVariant();
    int r = index.row(), c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::UserRole: {
        // Index columns answer with the zero-based row number without asking the table: the third
        // row gives 2.
        if (rule->path == kIndexPath) return static_cast<uint>(r);
        std::string kind = vm::RuleExtra(rule, "widget");
        QVariant result;
        // A column with a widget kind gives its value under UserRole, where the editors read it.
        // Its display and edit roles stay empty, so the default painting puts no text beneath the
        // editor.
        if (role == Qt::UserRole || kind.empty()) {
            base::Value value;
            if (table->GetCellProp(r, c, rule->path, value)) result = vm::ValueToVariant(value);
        }
        // The text of a widget set on the cell replaces the table's value; a widget without a
        // "text" property makes the result invalid.
        if (kind.empty())
            if (QWidget* w = view ? view->indexWidget(index) : nullptr) result = w->property("text");
        return result;
    }
    case Qt::SizeHintRole: return QSize(view ? view->columnWidth(c) : 0, 32);
    case Qt::DecorationRole: {
        std::string icon = vm::RuleExtra(rule, "icon");
        base::Value value;
        if (icon.empty() || !table->GetCellProp(r, c, icon, value)) return QVariant();
        return QIcon(QString::fromLatin1(vm::ValueText(value).c_str()));
    }
    case Qt::CheckStateRole: {
        std::string check = vm::RuleExtra(rule, "check");
        base::Value value;
        if (check.empty() || !table->GetCellProp(r, c, check, value)) return QVariant();
        return value.I32() != 0 ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: return vm::CellAlignment(rule);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        base::Value value;
        if (!table->GetCellProp(r, c, role == Qt::BackgroundRole ? "tableBackgroundColor" : "tableForegroundColor", value))
            return QVariant();
        return vm::NamedColour(value);
    }
    default: return QVariant();
    }
}

bool HighTableModelOverViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    vm::DataBinding* rule = RuleAt(index.column());
    if (!table || !rule) return false;
    int r = index.row(), c = index.column();
    if (role == Qt::EditRole) {
        if (rule->mode == vm::DataBinding::OneWay || rule->mode == vm::DataBinding::Once) return false;
        base::Value v;
        vm::VariantToValue(value, v);
        bool ok = table->SetCellProp(r, c, rule->path, v);
        if (ok) {
            updateRow(index);
            // A click into an open editor does not reach OnClicked, so a successful edit makes its
            // row current here.
            if (table->GetCurrent() != r) table->SetCurrent(r);
        }
        return ok;
    }
    if (role == Qt::CheckStateRole) {
        std::string check = vm::RuleExtra(rule, "check");
        if (check.empty()) return false;
        // Qt::Checked is 2, but the table stores 1 or 0; a partial check, 1 in Qt, is stored as 0.
        table->SetCellProp(r, c, check, base::Value(value.toInt() == Qt::Checked ? 1 : 0));
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

QVariant HighTableModelOverViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    vm::DataBinding* rule = RuleAt(section);
    // For a vertical header, section is a row number, so the rule found for it is not used and the
    // base class answers.
    if (role != Qt::DisplayRole || orientation == Qt::Vertical || !rule)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (base::StrUtils::ToLower(vm::RuleExtra(rule, "widget")) == "button" || !vm::RuleExtra(rule, "titlewidget").empty())
        return QVariant();
    return vm::ColumnTitle(rule, rule->path);
}

Qt::ItemFlags HighTableModelOverViewModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The two sets are joined with OR: ToFlags can add to the base class's flags but cannot take
    // one away.
    return Qt::ItemFlags(ToFlags(rules, index, nullptr)) | QAbstractTableModel::flags(index);
}

void HighTableModelOverViewModel::sort(int column, Qt::SortOrder order) {
    if (!table) return;
    std::string arg = vm::SortArgument(order, RuleAt(column));
    // layoutOpen carries the state of the sort from here to the "sorted" branch of OnEvent. A
    // column without a rule passes null to SortArgument.
    vm::RunSortCommand(this, table, arg, layoutOpen);
}

bool HighTableModelOverViewModel::updateRow(const QModelIndex& index) {
    vm::RepaintRowExcept(view, this, index);
    return true;
}

void HighTableModelOverViewModel::HandleHeadview(const std::string& text) {
    if (vm::AnyRuleHas(rules, "titlewidget") && !header) {
        header = new QHeaderViewExt(Qt::Horizontal, table, text, view);
        // The old header's settings must be copied before the swap, because setHorizontalHeader
        // deletes the header it replaces. Once made, the new header stays and later rule texts
        // only go through Init.
        header->CloneProps(view->horizontalHeader());
        view->setHorizontalHeader(header);
        return;
    }
    if (header) header->Init(text);
}

void HighTableModelOverViewModel::OnActivated(const QModelIndex& index) {
    if (table && table->GetCurrent() != index.row()) table->SetCurrent(index.row());
}

void HighTableModelOverViewModel::OnClicked(const QModelIndex& index) {
    if (table) table->SetCurrent(index.row());
}

void HighTableModelOverViewModel::OnWidgetDestroyed(QObject*) {
    // The signal comes from the QObject destructor, when the table view part is already gone, so
    // the pointer is cleared and not used again. The model has no Qt parent; its lifetime ends
    // through Unref.
    view = nullptr;
    if (table) Subscribe(false);
    Unref();
}

void HighTableModelOverViewModel::OnAsyncUpdateTable() {
    if (!view) return;
    int available = vm::AvailableTableWidth(view, 1);
    for (size_t i = 0; i < rules.size(); ++i) {
        vm::DataBinding* rule = rules[i];
        int c = static_cast<int>(i);
        if (rule->path == kIndexPath) rule->AsOneWay();
        vm::ApplyColumnWidth(view, c, rule, available);
        std::string kind = base::StrUtils::ToLower(vm::RuleExtra(rule, "widget"));
        if (kind.empty()) {
            if (view->itemDelegateForColumn(c)) view->setItemDelegateForColumn(c, nullptr);
        } else if (kind == "table") {
            rule->AsOneWay();
            // Installing a delegate does not pass ownership to the view; the parent given here
            // does.
            TableDelegate* delegate = new TableDelegate(rule->path, table, view);
            delegate->titleWidgetAlign = vm::AlignmentOf(vm::RuleExtra(rule, "titlewidgetalign"));
            delegate->titleContentAlign = vm::AlignmentOf(vm::RuleExtra(rule, "titlecontentalign"));
            view->setItemDelegateForColumn(c, delegate);
        }
    }
}

bool HighTableModelOverViewModel::OnEvent(events::Event* e) {
    if (!e || !view || !table) return false;
    const std::string& type = e->GetType();
    if (type == "current-changed") {
        vm::FollowCurrentRow(view, this, table->GetCurrent(), lastColumn);
    } else if (type == "before-item-remove") {
        // Qt needs this call before the rows go and endRemoveRows after. It reads both ends as
        // inclusive: 2 and 4 stand for three rows.
        beginRemoveRows(QModelIndex(), e->GetParam("start").I32(), e->GetParam("end").I32());
    } else if (type == "item-remove") {
        endRemoveRows();
    } else if (type == "before-item-add") {
        beginInsertRows(QModelIndex(), e->GetParam("start").I32(), e->GetParam("end").I32());
    } else if (type == "item-add") {
        endInsertRows();
    } else if (type == "sorted") {
        vm::EndSortLayout(this, layoutOpen);
    } else if (type == "filtered") {
        beginResetModel();
        endResetModel();
    } else if (type == "before-remove-all") {
        // This reset stays open until "remove-all" closes it, so the two events must come as a
        // pair.
        beginResetModel();
    } else if (type == "remove-all") {
        endResetModel();
    } else if (type == "update") {
        // An empty table has no cell to announce.
        if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    } else if (type == "rebind") {
        // Several views can share one table, so the event names the view it is meant for.
        if (vm::ParamText(e, "name") != view->objectName().toUtf8().toStdString()) return false;
        std::string value = vm::ParamText(e, "value");
        // The column is saved first because the reset clears the view's current index;
        // FollowCurrentRow gets it later.
        QModelIndex current = view->currentIndex();
        lastColumn = current.isValid() ? current.column() : 0;
        // The columns change inside the reset, so that no view sees them half done.
        beginResetModel();
        if (!value.empty()) {
            ReleaseRules();
            ParseRules(value);
            HandleHeadview(value);
        }
        endResetModel();
    }
    return false;
}
