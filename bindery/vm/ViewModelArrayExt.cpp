#include "bindery/vm/ViewModelArrayExt.h"

#include <algorithm>

#include "bindery/base/Log.h"
#include "bindery/vm/RowLists.h"

namespace vm {

bool Comparator::operator()(ViewModel* a, ViewModel* b) const {
    int c = list->Compare(a, b, key);
    return ascending ? c < 0 : c > 0;
}

ViewModelArrayExt::ViewModelArrayExt(IModel* model) : ViewModelArray(model) {}

ViewModelArrayExt::~ViewModelArrayExt() {
    items.clear();  // the visible rows only point at the rows
    ReleaseRows(all_);
    current_vm = nullptr;
}

bool ViewModelArrayExt::FilterOne(ViewModel*, const std::string&) { return true; }

int ViewModelArrayExt::Compare(Model* a, Model* b, const std::string& key) {
    base::Value va, vb;
    if (a) a->GetPropW(key, va);
    if (b) b->GetPropW(key, vb);
    // By kind, then by value: a strict weak ordering even when the rows hold
    // values of different kinds.
    return va.Order(vb);
}

const std::vector<ViewModel*>& ViewModelArrayExt::GetAllItems() const { return all_; }

const std::vector<ViewModel*>& ViewModelArrayExt::GetItems() const { return UsingView() ? items : GetAllItems(); }

bool ViewModelArrayExt::Add(ViewModel* item, int index) { return AddWithoutSetCurrent(item, index, false); }

bool ViewModelArrayExt::AddWithoutSetCurrent(ViewModel* item, int index, bool keepCurrent) {
    if (!Add(std::vector<ViewModel*>{item}, index)) return false;
    if (keepCurrent) return true;
    // The index as given: -1 (append) leaves no current row.
    return SetCurrent(index);
}

std::vector<ViewModel*> ViewModelArrayExt::Shown(const std::vector<ViewModel*>& rows) {
    if (filter_.empty()) return rows;
    std::vector<ViewModel*> passing;
    for (ViewModel* vm : rows)
        if (FilterOne(vm, filter_)) passing.push_back(vm);
    return passing;
}

bool ViewModelArrayExt::Add(const std::vector<ViewModel*>& newItems, int index) {
    // Under a filter only the passing rows join the visible list, so only
    // they are announced: a view must never count rows it cannot see.
    int shown = static_cast<int>(Shown(newItems).size());
    if (!AddShown(newItems, index, shown)) return false;
    if (!sort_.empty()) return Sort(sort_);
    return true;
}

void ViewModelArrayExt::InsertItems(const std::vector<ViewModel*>& newItems, int index) {
    for (ViewModel* vm : newItems)
        if (vm) vm->SetParent(this);
    if (UsingView()) InsertRowsAt(items, index, Shown(newItems));
    InsertRowsAt(all_, index, newItems);
}

void ViewModelArrayExt::RemoveItems(int start, int count) {
    // Without filter and sort the removal also clears the rows from a visible
    // list left by an earlier filter, so that it never keeps freed rows.
    bool ok = UsingView() ? RemoveRowRange(items, all_, start, count) : RemoveRowRange(all_, items, start, count);
    BINDERY_CHECK_TEXT(ok, "index + count <= (int)view_items.size()", );
}

bool ViewModelArrayExt::Reset() {
    if (!UsingView()) return ViewModelArray::Reset();
    SendEvent("before-remove-all", {{"parent", base::Value(static_cast<void*>(ParentList()))}});
    items.clear();
    ReleaseRows(all_);
    current_index = 0;
    current_vm = nullptr;
    SendEvent("remove-all", {{"parent", base::Value(static_cast<void*>(ParentList()))}});
    return true;
}

bool ViewModelArrayExt::Filter(const std::string& filter) {
    if (all_.empty()) {
        filter_ = filter;
        return false;
    }
    std::vector<ViewModel*> visible;
    for (ViewModel* vm : all_)
        if (FilterOne(vm, filter)) visible.push_back(vm);
    items.swap(visible);
    filter_ = filter;
    SendEvent("filtered");
    int size = Size();
    if (current_index < size) {
        current_vm = Get(current_index);
        return true;
    }
    if (size > 0) {
        SetCurrent(0);
    } else {
        current_index = -1;
        current_vm = nullptr;
    }
    return true;
}

bool ViewModelArrayExt::Sort(const std::string& args) {
    BINDERY_CHECK_TEXT(args.size() > 2, "args.size() > 2", false);
    Comparator cmp(args[0] != '0', args.substr(2), this);
    std::stable_sort(all_.begin(), all_.end(), cmp);
    items = all_;
    sort_ = args;
    // Views rebuild on "sorted"; while events are blocked the batch's end
    // rebinds them instead, so a dropped event is no failure here.
    SendEvent("sorted");
    if (!filter_.empty()) Filter(filter_);
    else if (current_index >= 0) current_vm = Get(current_index);
    return true;
}

}  // namespace vm
