/*
 * Presents a tree of view models as the rows of a QTreeView, with one column per rule of the
 * view's "binding.value". An index carries its node's pointer, and the invalid index stands for
 * the bound tree, so structure and cell values are read from the view models on demand. Changes
 * arrive as tree events in OnEvent, where "before" and "after" events become Qt's begin and end
 * calls, paired by insertOpen, removeOpen and resetOpen. User actions go the other way, through
 * setData, SetCurrent and the drop methods. Widths, delegates and persistent editors are set up
 * later, from the event loop, by OnAsyncUpdateTree.
 */
#include "bindery/qt/TreeModelOverViewModel.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSize>
#include <QTimer>
#include <QTreeView>
#include <map>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/ItemDelegates.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/TableRules.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModelTree.h"

const char* const TreeModelOverViewModel::kDragFormat = "mvvm_tree_drag";

namespace {

// Subscribe passes this one list both to EventOn and to EventOff, so a name added here is also
// unsubscribed. A new name needs a branch in OnEvent as well.
const char* const kTreeEvents[] = {"current-changed", "before-item-remove", "item-remove", "before-remove-all",
                               "remove-all",      "before-item-add",    "item-add",    "rebind",
                               "before-filtered", "filtered",           "data-changed", "Expand",
                               "ExpandAll",       "Collapse",           "CollapseAll", "update-model",
                               "select-vmodels"};
const int kTreeEventCount = sizeof(kTreeEvents) / sizeof(kTreeEvents[0]);
// A rule with this path is forced to one-way in OnAsyncUpdateTree, so setData refuses edits in its
// column.
const char kTreeIndexPath[] = "_index_";

// Nodes dragged out of a tree view of this process, by the token their payload
// carries. A payload holds one reference of its node while it exists, so a
// token never names a freed view model; a token that is not here (another
// process's drag, a payload already gone) names nothing.
std::map<quint64, vm::ViewModel*>& DragTable() {
    // Allocated once and not deleted, so a payload destroyed late in the process can still look up
    // its token and release its node.
    static std::map<quint64, vm::ViewModel*>* table = new std::map<quint64, vm::ViewModel*>();
    return *table;
}

const int kTokenSize = 8;

// Writes the lowest byte first, whatever the machine's byte order: token 0x0102 becomes the bytes
// 02 01 followed by six zeros. TokenOf must read them in the same order.
QByteArray TokenBytes(quint64 token) {
    QByteArray bytes(kTokenSize, '\0');
    for (int i = 0; i < kTokenSize; ++i) bytes[i] = static_cast<char>((token >> (8 * i)) & 0xff);
    return bytes;
}

// Any other length is refused, which covers the empty array QMimeData returns for a format it
// lacks. The cast through unsigned char matters where char is signed: a byte 0xff would otherwise
// widen to -1 and set all the higher bits of the token too.
bool TokenOf(const QByteArray& bytes, quint64& token) {
    if (bytes.size() != kTokenSize) return false;
    token = 0;
    for (int i = 0; i < kTokenSize; ++i) token |= static_cast<quint64>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return true;
}

// Drag payload that puts only a token into the MIME data and keeps the node pointer in DragTable.
// The table entry and the node's reference last exactly as long as this object.
class TreeDragData : public QMimeData {
public:
    // Draws tokens until one is neither zero nor in use; a repeated token would overwrite another
    // payload's entry and lose track of its reference. The node is referenced before it can be
    // found in the table.
    explicit TreeDragData(vm::ViewModel* node) : token_(0) {
        std::map<quint64, vm::ViewModel*>& table = DragTable();
        do {
            token_ = QRandomGenerator::global()->generate64();
        } while (token_ == 0 || table.count(token_));
        node->Ref();
        table[token_] = node;
        setData(TreeModelOverViewModel::kDragFormat, TokenBytes(token_));
    }
    // The entry is erased before the reference is dropped, since Unref may destroy the node and
    // GetDragVM must not find it from then on.
    ~TreeDragData() override {
        std::map<quint64, vm::ViewModel*>& table = DragTable();
        auto it = table.find(token_);
        if (it == table.end()) return;
        vm::ViewModel* node = it->second;
        table.erase(it);
        node->Unref();
    }

private:
    quint64 token_;
};

// Gives null for a null node and for a node of another type. index() and rowCount() rely on this
// to treat such nodes as leaves without children.
vm::ViewModelTree* AsTree(vm::ViewModel* node) {
    if (!node || node->GetType() != vm::ViewModel::VIEW_MODEL_TREE) return nullptr;
    return dynamic_cast<vm::ViewModelTree*>(node);
}

}  // namespace

// The caller needs no delete: the model stays until the view's destroyed signal reaches
// OnWidgetDestroyed, which gives up its reference. Only the presence of "binding.value" is checked
// here, not whether its text yields rules.
TreeModelOverViewModel* TreeModelOverViewModel::Create(vm::ViewModelTree* tree, QTreeView* view) {
    BINDERY_CHECK_TEXT(tree != NULL && view != NULL, "vm != NULL && tree != NULL", nullptr);
    QVariant qv = view->property("binding.value");
    BINDERY_CHECK(qv.isValid(), nullptr);
    return new TreeModelOverViewModel(tree, view);
}

// The rules are parsed before setModel, so the view sees the right column count as soon as it is
// attached. The zero timer fires only after control returns to the event loop, when the model is
// set and the header has the sections whose widths OnAsyncUpdateTree changes.
TreeModelOverViewModel::TreeModelOverViewModel(vm::ViewModelTree* t, QTreeView* v)
    : QAbstractItemModel(nullptr),
      view(v),
      tree(t),
      menuSupport(v, t, true),
      insertOpen(false),
      removeOpen(false),
      resetOpen(false) {
    tree->Ref();
    Subscribe(true);
    connect(view, &QAbstractItemView::activated, this, &TreeModelOverViewModel::OnActivated);
    connect(view, &QAbstractItemView::clicked, this, &TreeModelOverViewModel::OnClicked);
    connect(view, &QAbstractItemView::pressed, this, &TreeModelOverViewModel::OnPressed);
    connect(view, &QObject::destroyed, this, &TreeModelOverViewModel::OnWidgetDestroyed);
    connect(view, &QTreeView::expanded, this, &TreeModelOverViewModel::OnExpanded);
    vm::DataBindingParser::FromString(view->property("binding.value").toString().toUtf8().toStdString(), rules);
    QTimer::singleShot(0, this, &TreeModelOverViewModel::OnAsyncUpdateTree);
    view->setModel(this);
    // Qt then takes one row height for the whole tree from its first item, which fits the fixed
    // height data() gives for the size hint.
    view->setUniformRowHeights(true);
}

// Unsubscribes while the tree is still referenced. The member is cleared before Unref, so a call
// that comes back during the release meets a null tree, which OnEvent and the drop methods check
// for.
TreeModelOverViewModel::~TreeModelOverViewModel() {
    if (tree) {
        Subscribe(false);
        vm::ViewModelTree* t = tree;
        tree = nullptr;
        t->Unref();
    }
    ReleaseRules();
}

void TreeModelOverViewModel::Subscribe(bool on) {
    if (on) EventOn(tree, this, kTreeEvents, kTreeEventCount);
    else EventOff(tree, this, kTreeEvents, kTreeEventCount);
}

// Null for a column outside the rules, including the -1 of an invalid index; data(), setData() and
// headerData() use that as their range check.
vm::DataBinding* TreeModelOverViewModel::RuleAt(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= rules.size()) return nullptr;
    return rules[static_cast<size_t>(column)];
}

bool TreeModelOverViewModel::AnyWidgetColumn() const { return vm::AnyRuleHas(rules, "widget"); }

// Widths and delegates follow on the next pass of the event loop. During a "rebind" that is after
// endResetModel, so they are applied to the new columns.
void TreeModelOverViewModel::ParseRules(const std::string& text) {
    vm::DataBindingParser::FromString(text, rules);
    QTimer::singleShot(0, this, &TreeModelOverViewModel::OnAsyncUpdateTree);
}

void TreeModelOverViewModel::ReleaseRules() { vm::ReleaseRuleList(rules); }

// ---- index scheme -------------------------------------------------------------

vm::ViewModel* TreeModelOverViewModel::indexVM(const QModelIndex& index) const {
    // The pointer must have been stored as a vm::ViewModel*, as index() and IndexOf() do, because
    // it is cast back from void* to that type. The index holds no reference, so it is only good
    // while its node stays in the tree.
    if (!index.isValid()) return nullptr;
    return static_cast<vm::ViewModel*>(index.internalPointer());
}

// Maps the invalid index to the bound tree, which lets index(), rowCount() and parent() treat
// top-level rows like any others. The result is null only when the tree itself is.
vm::ViewModel* TreeModelOverViewModel::getItemViewModel(const QModelIndex& index) const {
    vm::ViewModel* vm = indexVM(index);
    return vm ? vm : tree;
}

// A row past the end needs no check of its own here: it shows as a null child from Get and gives
// an invalid index.
QModelIndex TreeModelOverViewModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return QModelIndex();
    // Only the first column of a row has children.
    if (parent.isValid() && parent.column() != 0) return QModelIndex();
    vm::ViewModelTree* node = AsTree(getItemViewModel(parent));
    vm::ViewModel* child = node ? node->Get(row) : nullptr;
    if (!child) return QModelIndex();
    return createIndex(row, column, child);
}

// Children of the bound tree are top-level rows, so their parent is the invalid index. For deeper
// nodes IndexOf builds the parent's index in column 0, the only column that index() and rowCount()
// accept as a parent.
QModelIndex TreeModelOverViewModel::parent(const QModelIndex& index) const {
    if (!index.isValid()) return QModelIndex();
    vm::ViewModel* p = getItemViewModel(index)->GetParent();
    if (!p || p == tree) return QModelIndex();
    return IndexOf(p);
}

int TreeModelOverViewModel::rowCount(const QModelIndex& parent) const {
    // Cells right of the first have no children, as index() says.
    if (parent.isValid() && parent.column() != 0) return 0;
    vm::ViewModelTree* node = AsTree(getItemViewModel(parent));
    return node ? node->Size() : 0;
}

int TreeModelOverViewModel::columnCount(const QModelIndex&) const { return static_cast<int>(rules.size()); }

// Finds the row by asking the node's parent list, so the cost grows with the number of siblings.
// Null, a node without a parent list and a node its parent no longer contains give an invalid
// index.
QModelIndex TreeModelOverViewModel::IndexOf(vm::ViewModel* node) const {
    if (!node) return QModelIndex();
    vm::ViewModelArray* p = dynamic_cast<vm::ViewModelArray*>(node->GetParent());
    if (!p) return QModelIndex();
    int row = p->IndexOf(node);
    if (row < 0) return QModelIndex();
    return createIndex(row, 0, node);
}

// Looks only at the current index and at the persistent indexes that Qt holds for this model, not
// through the whole tree. An invalid result therefore does not mean that the node is absent;
// IndexOf answers that.
QModelIndex TreeModelOverViewModel::getViewModelIndex(vm::ViewModel* vm) const {
    if (!view) return QModelIndex();
    QModelIndex current = view->currentIndex();
    if (getItemViewModel(current) == vm) return current;
    for (const QModelIndex& p : persistentIndexList())
        if (p.internalPointer() == vm) return p;
    return QModelIndex();
}

// ---- cells ----------------------------------------------------------------------

QVariant TreeModelOverViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    vm::ViewModel* vm = getItemViewModel(index);
    vm::DataBinding* rule = RuleAt(index.column());
    if (!vm || !rule) return QVariant();
    std::string widget = vm::RuleExtra(rule, "widget");
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::UserRole: {
        // A column with a widget gives its value under the display and user roles but nothing for
        // editing.
        if (role == Qt::EditRole && !widget.empty()) return QVariant();
        QVariant result;
        base::Value value;
        if (rule->GetPropW(vm, value)) result = vm::ValueToVariant(value);
        // In a column without a widget, the text of a widget placed on the cell takes precedence
        // over the bound value.
        if (widget.empty() && view) {
            if (QWidget* w = view->indexWidget(index)) result = w->property("text");
        }
        return result;
    }
    // The width repeats the column's current width, so the hint does not ask for a different one;
    // the height is 32 for each row.
    case Qt::SizeHintRole: return QSize(view ? view->columnWidth(index.column()) : 0, 32);
    case Qt::DecorationRole: {
        std::string icon = vm::RuleExtra(rule, "icon");
        base::Value value;
        if (icon.empty() || !vm->EvalProp(icon, value)) return QVariant();
        return QIcon(QString::fromLatin1(vm::ValueText(value).c_str()));
    }
    case Qt::CheckStateRole: {
        std::string check = vm::RuleExtra(rule, "check");
        base::Value value;
        if (check.empty() || !vm->EvalProp(check, value)) return QVariant();
        // Any non-zero integer counts as checked; there is no partially checked state.
        return value.I32() != 0 ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        std::string name = role == Qt::BackgroundRole ? "tableBackgroundColor" : "tableForegroundColor";
        base::Value value;
        // The property for one column comes before the one for the whole row: for the background
        // of column 2, "tableBackgroundColor2" is tried first and "tableBackgroundColor" only when
        // that fails.
        if (!vm->GetPropW(name + std::to_string(index.column()), value) && !vm->GetPropW(name, value))
            return QVariant();
        return vm::NamedColour(value);
    }
    default: return QVariant();
    }
}

bool TreeModelOverViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    vm::ViewModel* vm = getItemViewModel(index);
    vm::DataBinding* rule = RuleAt(index.column());
    if (!vm || !rule) return false;
    if (role == Qt::EditRole) {
        // Rules that only carry values towards the view refuse edits, which includes the "_index_"
        // column once OnAsyncUpdateTree has run.
        if (rule->mode == vm::DataBinding::OneWay || rule->mode == vm::DataBinding::Once) return false;
        base::Value v;
        vm::VariantToValue(value, v);
        std::string error;
        bool ok = rule->SetPropW(vm, v, error);
        // The whole row is repainted, as other columns may show values that depend on the property
        // just written.
        if (ok) updateRow(index);
        return ok;
    }
    if (role == Qt::CheckStateRole) {
        std::string check = vm::RuleExtra(rule, "check");
        if (check.empty()) return false;
        // Qt::Checked is 2 in Qt but is stored as 1; the other states are stored as 0. Reading in
        // data() accepts any non-zero value.
        vm->SetPropW(check, base::Value(value.toInt() == Qt::Checked ? 1 : 0));
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

QVariant TreeModelOverViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    vm::DataBinding* rule = RuleAt(section);
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !rule) return QVariant();
    // A button column has no header text, because OnAsyncUpdateTree uses the same "title" as the
    // button's caption.
    if (base::StrUtils::ToLower(vm::RuleExtra(rule, "widget")) == "button") return QVariant();
    return vm::ColumnTitle(rule);
}

Qt::ItemFlags TreeModelOverViewModel::flags(const QModelIndex& index) const {
    // Qt allows the root no flag but the drop target one; whether a drop below
    // the rows is taken is for canDropMimeData to say.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    // The flags derived from the rules are added to Qt's defaults, so a rule can grant abilities
    // here but cannot take a default one away.
    return Qt::ItemFlags(ToFlags(rules, index, getItemViewModel(index))) | QAbstractItemModel::flags(index);
}

// Only asks the view to repaint the cells, under the same parent as the index; no model signal is
// sent.
bool TreeModelOverViewModel::updateRow(const QModelIndex& index) {
    if (!view) return true;
    QModelIndex p = index.parent();
    for (int c = 0; c < columnCount(); ++c) view->update(this->index(index.row(), c, p));
    return true;
}

// ---- drag and drop ----------------------------------------------------------------

QMimeData* TreeModelOverViewModel::mimeData(const QModelIndexList& indexes) const {
    // A drag carries one node, that of the first index, however many cells are selected.
    if (indexes.isEmpty()) return nullptr;
    vm::ViewModel* vm = getItemViewModel(indexes.first());
    if (!vm) return nullptr;
    return new TreeDragData(vm);
}

// Null when the format is missing, the length is wrong or the token is unknown. The pointer is
// borrowed: it is covered by the payload's reference, so take another one to keep the node beyond
// the drag.
vm::ViewModel* TreeModelOverViewModel::GetDragVM(const QMimeData* data) {
    quint64 token = 0;
    if (!data || !TokenOf(data->data(kDragFormat), token)) return nullptr;
    auto it = DragTable().find(token);
    return it == DragTable().end() ? nullptr : it->second;
}

// Qt passes row and column -1 for a drop directly on an item, and then the item itself is the
// target. Otherwise the target is the child at that row: row 2 means the third child, or null when
// the list has no such row. A drop outside the items, with an invalid parent, has no target.
vm::ViewModel* TreeModelOverViewModel::GetDropVM(int row, int column, const QModelIndex& parent) const {
    if (!parent.isValid()) return nullptr;
    vm::ViewModel* target = getItemViewModel(parent);
    if (row != -1 && column != -1) {
        vm::ViewModelArray* list = dynamic_cast<vm::ViewModelArray*>(target);
        if (list) target = list->Get(row);
    }
    return target;
}

bool TreeModelOverViewModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int column,
                                             const QModelIndex& parent) const {
    if (!data || !data->hasFormat(kDragFormat) || !tree) return false;
    vm::ViewModel* dragged = GetDragVM(data);
    if (!dragged) return false;  // not a payload of this process
    vm::ViewModel* drop = GetDropVM(row, column, parent);
    // A node held over itself is accepted, and dropMimeData then reports success without calling
    // the tree.
    if (drop == dragged) return true;
    return tree->CanDrop(drop, dragged);
}

bool TreeModelOverViewModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int column,
                                          const QModelIndex& parent) {
    vm::ViewModel* dragged = GetDragVM(data);
    if (!dragged || !tree) return false;
    vm::ViewModel* drop = GetDropVM(row, column, parent);
    if (drop == dragged) return true;
    if (!drop) return false;
    // The model moves nothing itself. What OnDrop does to the tree has to come back as tree events
    // for the view's rows to follow.
    return tree->OnDrop(drop, dragged);
}

// ---- current item, selection and editors ------------------------------------------

void TreeModelOverViewModel::SetCurrent(const QModelIndex& index) {
    // Sets the current item through the node's own parent list, since each list numbers only its
    // own children. Leaving early for a node that is already current stops the view and the tree
    // from answering each other without end.
    if (!tree) return;
    vm::ViewModel* vm = getItemViewModel(index);
    if (vm == tree->GetCurrentViewModel()) return;
    // The bound tree itself is no row of anything.
    vm::ViewModelArray* p = dynamic_cast<vm::ViewModelArray*>(vm->GetParent());
    if (!p || vm == tree) return;
    p->SetCurrent(p->IndexOf(vm));
}

// The tree-to-view half of SetCurrent. The column the user was in is kept, a negative row or a
// missing current item clears the view's current index, and an unchanged index is not set again.
void TreeModelOverViewModel::FollowCurrent(int row) {
    QModelIndex current = view->currentIndex();
    vm::ViewModel* item = tree->GetCurrentViewModel();
    if (row < 0 || !item) {
        if (current.isValid()) view->setCurrentIndex(QModelIndex());
        return;
    }
    int column = current.isValid() ? current.column() : 0;
    QModelIndex target = createIndex(row, column, item);
    if (target != current) view->setCurrentIndex(target);
}

// The answer goes into a vector owned by the sender, passed as a pointer in the event. It is
// emptied first, so without a selection model the sender gets an empty list. There is one entry
// per selected index, so a row selected in three columns appears three times.
void TreeModelOverViewModel::SelectedViewModels(events::Event* e) {
    auto* out = static_cast<std::vector<vm::ViewModel*>*>(e->GetParam("arg_select_vmodels").Pointer());
    if (!out) return;
    out->clear();
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection) return;
    for (const QModelIndex& index : selection->selectedIndexes()) {
        std::vector<int> path;
        // Collects row numbers from the cell up to the top, and the loop below walks them in
        // reverse. For the third child of the second top-level row the path is 2, 1, and the
        // descent takes row 1 first and then row 2.
        for (QModelIndex i = index; i.isValid(); i = i.parent()) path.push_back(i.row());
        vm::ViewModel* vm = tree->GetRoot();
        for (auto it = path.rbegin(); it != path.rend() && vm; ++it) {
            if (vm::ViewModelArray* list = dynamic_cast<vm::ViewModelArray*>(vm)) vm = list->Get(*it);
        }
        out->push_back(vm);
    }
}

// Opens editors for up to count rows from first, stopping at the last row that exists. Each is
// closed before it is opened, so that the column's present delegate creates a new one. The current
// index is saved and restored, so the loop does not change the user's position.
void TreeModelOverViewModel::openPersistentEditor(const QModelIndex& parent, int first, int count) {
    if (!view || !AnyWidgetColumn()) return;
    int rows = rowCount(parent);
    QModelIndex saved = view->currentIndex();
    for (int i = 0; i < count && first + i < rows; ++i) {
        for (size_t c = 0; c < rules.size(); ++c) {
            if (vm::RuleExtra(rules[c], "widget").empty()) continue;
            QModelIndex idx = index(first + i, static_cast<int>(c), parent);
            view->closePersistentEditor(idx);
            view->openPersistentEditor(idx);
        }
    }
    view->setCurrentIndex(saved);
}

// Other passes open editors only for the level they are given, so the children of a node get
// theirs when it is expanded.
void TreeModelOverViewModel::OnExpanded(const QModelIndex& index) { openPersistentEditor(index, 0, rowCount(index)); }
void TreeModelOverViewModel::OnClicked(const QModelIndex& index) { SetCurrent(index); }
void TreeModelOverViewModel::OnActivated(const QModelIndex& index) { SetCurrent(index); }

void TreeModelOverViewModel::OnPressed(const QModelIndex& index) {
    // A right press makes the row current before its context menu opens.
    if (QApplication::mouseButtons() == Qt::RightButton) SetCurrent(index);
}

// The view is checked again because it may have been destroyed between the event that started the
// timer and this call.
void TreeModelOverViewModel::OnAsyncExpandAll() {
    if (view) view->expandAll();
}

void TreeModelOverViewModel::OnAsyncCollapseAll() {
    if (view) view->collapseAll();
}

// QObject emits destroyed from its own destructor, when the tree view part is already gone. The
// pointer is therefore cleared first and nothing may be called on the view from here on.
void TreeModelOverViewModel::OnWidgetDestroyed(QObject*) {
    view = nullptr;
    // Unsubscribed now; an emission still running keeps the model until it ends.
    if (tree) Subscribe(false);
    Unref();
}

// Applies the rules to the view: column widths, then one delegate per widget column, then the
// editors. It runs from a timer, so view and tree are checked first.
void TreeModelOverViewModel::OnAsyncUpdateTree() {
    if (!view || !tree) return;
    int available = view->width();
    if (view->verticalScrollBar() && view->verticalScrollBar()->isVisible())
        available -= view->verticalScrollBar()->width() + 1;
    for (size_t i = 0; i < rules.size(); ++i) {
        vm::DataBinding* rule = rules[i];
        int c = static_cast<int>(i);
        if (rule->path == kTreeIndexPath) rule->AsOneWay();
        std::string width = vm::RuleExtra(rule, "width");
        if (!width.empty()) {
            double x = base::StrUtils::ToFloat(width);
            // With a view 400 wide and a visible bar of 16, available is 383, so "0.5" gives 191
            // pixels after truncation, while "120" is taken as 120 pixels.
            if (x < 1) x *= available;
            view->setColumnWidth(c, static_cast<int>(x));
        }
        std::string kind = base::StrUtils::ToLower(vm::RuleExtra(rule, "widget"));
        if (kind.empty()) continue;
        QAbstractItemDelegate* delegate = nullptr;
        if (kind == "combobox") {
            std::string options = vm::RuleExtra(rule, "options");
            base::Value v;
            // The options must be a string property of the tree; otherwise the column is skipped
            // and gets no combo box delegate.
            if (tree->GetPropW(options, v) && v.Type() == base::Value::TYPE_STRING)
                delegate = new ComboBoxDelegate(tree, options, view, true);
            else
                continue;
        } else if (kind == "button") {
            std::string title = vm::RuleExtra(rule, "title");
            delegate = new ButtonDelegate(title.empty() ? rule->path : title, rule->path, tree, view);
        } else if (kind == "image") {
            delegate = new ImageDelegate(view);
        } else if (kind == "checkbox") {
            delegate = new CheckBoxDelegate(view);
        } else if (kind == "progressbar") {
            delegate = new ProgressBarDelegate(view);
        } else if (kind == "richedit") {
            delegate = new RichEditDelegate(view);
        }
        // For a widget name not listed above the delegate is still null, which makes Qt drop the
        // column's own delegate and use the view's general one.
        view->setItemDelegateForColumn(c, delegate);
    }
    // Comes last because the editors are created by the delegates set in the loop.
    openPersistentEditor(QModelIndex(), 0, rowCount());
}

// ---- tree events ------------------------------------------------------------------------

bool TreeModelOverViewModel::BeginRows(events::Event* e, bool insert) {
    // Returns whether a Qt begin call was made. OnEvent keeps the answer in insertOpen or
    // removeOpen and calls the matching end only then, because Qt needs the two strictly paired.
    // With 3 rows, an insertion may start at 3, which appends, but not at 4, and a removal may end
    // at 2 at most.
    vm::ViewModel* node = static_cast<vm::ViewModel*>(e->GetParam("parent").Pointer());
    QModelIndex parent = IndexOf(node);
    // A node that is neither the bound tree nor inside it has no rows here.
    if (!parent.isValid() && node && node != tree) return false;
    int start = e->GetParam("start").I32(), end = e->GetParam("end").I32();
    int rows = rowCount(parent);
    // Announcements outside the node's rows are ignored rather than handed to
    // Qt, whose indexes would no longer match the tree.
    if (start < 0 || end < start || (insert ? start > rows : end >= rows)) return false;
    if (insert) beginInsertRows(parent, start, end);
    else beginRemoveRows(parent, start, end);
    return true;
}

// Returns true only for "select-vmodels", which is answered here. The "before" events must arrive
// while the tree still has its old rows, because BeginRows checks the range against the present
// count.
bool TreeModelOverViewModel::OnEvent(events::Event* e) {
    if (!e || !view || !tree) return false;
    const std::string& type = e->GetType();
    if (type == "current-changed") {
        FollowCurrent(e->GetParam("value").I32());
    } else if (type == "before-item-remove") {
        // During an open reset, row changes are not announced one by one: the views read the whole
        // model again when the reset ends.
        if (!removeOpen && !resetOpen) removeOpen = BeginRows(e, false);
    } else if (type == "item-remove") {
        if (removeOpen) {
            removeOpen = false;
            endRemoveRows();
        }
        openPersistentEditor(QModelIndex(), 0, rowCount());
    } else if (type == "before-item-add") {
        if (!insertOpen && !resetOpen) insertOpen = BeginRows(e, true);
    } else if (type == "item-add") {
        if (insertOpen) {
            insertOpen = false;
            endInsertRows();
        }
        // New rows have no editors yet, so those of the whole parent level are opened again, which
        // also covers siblings whose row numbers moved.
        QModelIndex p = IndexOf(static_cast<vm::ViewModel*>(e->GetParam("parent").Pointer()));
        openPersistentEditor(p, 0, rowCount(p));
    } else if (type == "before-remove-all" || type == "before-filtered") {
        // Clearing and filtering share one reset. A second "before" event inside it opens nothing,
        // and the first closing event of either kind ends it.
        if (!resetOpen) {
            resetOpen = true;
            beginResetModel();
        }
    } else if (type == "remove-all" || type == "filtered") {
        if (resetOpen) {
            resetOpen = false;
            endResetModel();
        }
        if (type == "filtered") openPersistentEditor(QModelIndex(), 0, rowCount());
    } else if (type == "rebind") {
        std::string name = vm::ParamText(e, "name");
        // A named event is meant for the view with that object name, so several views on one tree
        // can be given new rules separately. Without a name it applies to each view that receives
        // it.
        if (!name.empty() && name != view->objectName().toUtf8().toStdString()) return false;
        std::string value = vm::ParamText(e, "value");
        // The rules are exchanged inside the reset because columnCount() comes from them. With an
        // empty value the rules stay and the views just read the model again.
        beginResetModel();
        if (!value.empty()) {
            ReleaseRules();
            ParseRules(value);
        }
        endResetModel();
        openPersistentEditor(QModelIndex(), 0, rowCount());
    } else if (type == "data-changed") {
        QModelIndex idx = IndexOf(static_cast<vm::ViewModel*>(e->GetParam("item").Pointer()));
        if (idx.isValid() && !view->isExpanded(idx)) {
            updateRow(idx);
            emit dataChanged(idx, idx);
        }
    } else if (type == "Expand" || type == "Collapse") {
        QModelIndex idx = IndexOf(static_cast<vm::ViewModel*>(e->GetParam("item").Pointer()));
        bool expand = type == "Expand";
        // Acts only when the state differs, so a repeated request does nothing.
        if (idx.isValid() && view->isExpanded(idx) != expand) {
            if (expand) view->expand(idx);
            else view->collapse(idx);
        }
    } else if (type == "ExpandAll") {
        // Put off until the event loop runs again, so the tree is not expanded in the middle of
        // the event being handled.
        QTimer::singleShot(0, this, &TreeModelOverViewModel::OnAsyncExpandAll);
    } else if (type == "CollapseAll") {
        QTimer::singleShot(0, this, &TreeModelOverViewModel::OnAsyncCollapseAll);
    } else if (type == "update-model") {
        // Lays out the items again and then repaints the current row; the rows and the editors are
        // left as they are.
        view->doItemsLayout();
        updateRow(view->currentIndex());
    } else if (type == "select-vmodels") {
        SelectedViewModels(e);
        return true;
    }
    return false;
}
