/*
 * Keeps a list view and a collection in step in both directions. A click in the view sets the
 * collection's current item, and the collection's events move the view's current row or make it
 * reload. Rows are not cached: data reads the item through the binding rule at each request. The
 * model has no QObject parent; it holds a reference to the collection and gives up its own
 * reference when the view is destroyed.
 */
#include "bindery/qt/ListModelOverViewModel.h"

#include <QListView>

#include "bindery/base/Log.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModelArray.h"

namespace {
// Subscribing and unsubscribing share this list, so an event added here is also removed again;
// OnEvent needs a branch for it.
const char* const kListEvents[] = {"current-changed", "item-remove", "item-add", "remove-all"};
const int kListEventCount = sizeof(kListEvents) / sizeof(kListEvents[0]);
}  // namespace

ListModelOverViewModel* ListModelOverViewModel::Create(vm::ViewModelArray* array, QListView* view) {
    BINDERY_CHECK_TEXT(array != NULL && view != NULL, "vm != NULL && list != NULL", nullptr);
    QVariant qv = view->property("binding.value");
    BINDERY_CHECK(qv.isValid(), nullptr);
    return new ListModelOverViewModel(array, view);
}

ListModelOverViewModel::ListModelOverViewModel(vm::ViewModelArray* a, QListView* v)
    : QAbstractListModel(nullptr), view(v), rule(nullptr), array(a) {
    rule = vm::DataBindingParser::FromString(view->property("binding.value").toString().toUtf8().toStdString());
    connect(view, &QObject::destroyed, this, &ListModelOverViewModel::OnWidgetDestroyed);
    connect(view, &QAbstractItemView::clicked, this, &ListModelOverViewModel::OnActivated);
    Subscribe(true);
    array->Ref();
    // Comes last because the view may ask for rows at once, which needs the rule and the
    // collection in place.
    view->setModel(this);
}

ListModelOverViewModel::~ListModelOverViewModel() {
    if (array) {
        Subscribe(false);
        vm::ViewModelArray* a = array;
        // Cleared before the release, so a call arriving during Unref finds no collection.
        array = nullptr;
        a->Unref();
    }
    if (rule) rule->Unref();
    rule = nullptr;
}

void ListModelOverViewModel::Subscribe(bool on) {
    if (on) EventOn(array, this, kListEvents, kListEventCount);
    else EventOff(array, this, kListEvents, kListEventCount);
}

int ListModelOverViewModel::rowCount(const QModelIndex& parent) const {
    // A list has no children below its rows.
    if (parent.isValid() || !array) return 0;
    return array->Size();
}

QVariant ListModelOverViewModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !array || !rule) return QVariant();
    // The cast folds two checks into one: row -1 becomes a huge unsigned number and fails like a
    // row past the end.
    if (static_cast<unsigned>(index.row()) >= static_cast<unsigned>(array->Size())) return QVariant();
    base::Value value;
    rule->GetPropW(array->Get(index.row()), value);
    return vm::ValueToVariant(value);
}

void ListModelOverViewModel::OnActivated(const QModelIndex& index) {
    if (array) array->SetCurrent(index.row());
}

void ListModelOverViewModel::OnWidgetDestroyed(QObject*) {
    view = nullptr;
    // Unsubscribed now; an emission still running keeps the model until it ends.
    if (array) Subscribe(false);
    // May delete this object, so nothing may follow it.
    Unref();
}

bool ListModelOverViewModel::OnEvent(events::Event* e) {
    if (!e || !view || !array) return false;
    const std::string& type = e->GetType();
    if (type == "current-changed") {
        view->setCurrentIndex(index(array->GetCurrent(), 0));
    } else if (type == "item-add") {
        // The items are in the collection already: the pair only tells the view.
        int start = e->GetParam("start").I32(), end = e->GetParam("end").I32();
        // With 5 items after an add, 3 to 4 is announced as an insertion; 3 to 5 does not fit, and
        // the view reloads everything.
        if (start >= 0 && end >= start && end < array->Size()) {
            beginInsertRows(QModelIndex(), start, end);
            endInsertRows();
        } else {
            beginResetModel();
            endResetModel();
        }
    } else if (type == "item-remove" || type == "remove-all") {
        // Read before reset, which clears the current index. If row 4 of 5 was current and one
        // item went, size is 4 and row becomes 3; an empty collection gives -1, an invalid index
        // that leaves no current row.
        int row = view->currentIndex().row();
        view->reset();
        int size = array->Size();
        if (static_cast<unsigned>(row) >= static_cast<unsigned>(size)) row = size - 1;
        view->setCurrentIndex(index(row, 0));
    }
    return false;
}
