/*
 * Keeps an ordered list of owned rows with one current row, and tells views of changes through
 * events. Adding and removing follow one path: check the range, send the "before" event, change
 * the rows through InsertItems or RemoveItems, send the "after" event, then settle the current
 * row. Lists can nest, so these events and the current row are repeated on the root list when the
 * topmost view model is a list. The second half is the row type, which answers from itself and
 * then asks its ancestors, using a flag per question to stop the list from asking the same row
 * again.
 */
#include "bindery/vm/ViewModelArray.h"

#include <algorithm>

#include "bindery/base/Log.h"
#include "bindery/vm/RowLists.h"

namespace vm {

ViewModelArray::ViewModelArray(IModel* model)
    : ViewModel(model), current_index(-1), current_vm(nullptr), resize_height_(false) {
    // "_size_" gets no setter; a write to "_current_" goes through SetCurrent and so raises the
    // same events as a direct call.
    InstallAccessors<ViewModelArray>("_size_", &ViewModelArray::GetSizeProp, nullptr);
    InstallAccessors<ViewModelArray>("_current_", &ViewModelArray::GetCurrentProp, &ViewModelArray::SetCurrentProp);
}

ViewModelArray::~ViewModelArray() {
    ReleaseRows(items);
    // A borrowed pointer into items without a reference of its own, so it must not outlive the
    // release above.
    current_vm = nullptr;
}

bool ViewModelArray::GetSizeProp(base::Value& out) const {
    out.Int(Size());
    return true;
}
bool ViewModelArray::GetCurrentProp(base::Value& out) const {
    out.Int(GetCurrent());
    return true;
}
bool ViewModelArray::SetCurrentProp(const base::Value& in) { return SetCurrent(in.Int()); }

int ViewModelArray::Size() const { return static_cast<int>(GetItems().size()); }

const std::vector<ViewModel*>& ViewModelArray::GetItems() const { return items; }

ViewModel* ViewModelArray::Get(int index) const {
    const std::vector<ViewModel*>& list = GetItems();
    // Index -1, meaning no current row, ends here too, so GetModel is null then and property
    // lookups stop at the list.
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(index)];
}

int ViewModelArray::IndexOf(const ViewModel* item) const {
    const std::vector<ViewModel*>& list = GetItems();
    auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

int ViewModelArray::GetCurrent() const { return current_index; }

// Makes the current row the model behind the list: ViewModel's property methods fall through to it
// for names that the list does not have.
IModel* ViewModelArray::GetModel() const { return Get(GetCurrent()); }

int ViewModelArray::GetType() const { return VIEW_MODEL_ARRAY; }

ViewModelArray* ViewModelArray::RootList() const {
    // Null when the topmost view model is not a list; CurrentHolder then falls back to this list.
    return dynamic_cast<ViewModelArray*>(const_cast<ViewModel*>(GetRoot()));
}

ViewModelArray* ViewModelArray::CurrentHolder() {
    ViewModelArray* root = RootList();
    return root ? root : this;
}

ViewModelArray* ViewModelArray::ParentList() const { return dynamic_cast<ViewModelArray*>(GetParent()); }

// Records the current row without any event. The index counts within this list even when copied to
// the root: SetCurrent(2) on a nested list stores 2 there as well, so on the root current_vm is
// what identifies the row.
void ViewModelArray::StoreCurrent(int index, ViewModel* vm) {
    current_index = index;
    current_vm = vm;
    ViewModelArray* holder = CurrentHolder();
    if (holder != this) {
        holder->current_index = index;
        holder->current_vm = vm;
    }
}

// start and end are both inclusive: three rows added at 2 are reported as 2 to 4. parent names the
// list that changed, which lets a listener on the root tell nested lists apart.
bool ViewModelArray::SendListEvent(const std::string& type, ViewModelArray* parent, int start, int end) {
    return SendEvent(type, {{"item", base::Value(static_cast<void*>(nullptr))},
                            {"parent", base::Value(static_cast<void*>(parent))},
                            {"start", start},
                            {"end", end}});
}

bool ViewModelArray::SendRemoveAll(const std::string& type) {
    return SendEvent(type, {{"parent", base::Value(static_cast<void*>(ParentList()))}});
}

bool ViewModelArray::Add(ViewModel* item, int index) { return AddWithoutSetCurrent(item, index, false); }

bool ViewModelArray::AddWithoutSetCurrent(ViewModel* item, int index, bool keepCurrent) {
    if (!Add(std::vector<ViewModel*>{item}, index)) return false;
    if (keepCurrent) return true;
    // A negative index has appended the row, so it is now the last one: appending to three rows
    // makes index 3 current.
    return SetCurrent(index < 0 ? Size() - 1 : index);
}

bool ViewModelArray::Add(const std::vector<ViewModel*>& newItems, int index) {
    return AddShown(newItems, index, static_cast<int>(newItems.size()));
}

// Inserts every new row but reports only the first shown ones. Five rows at index 2 with shown 3
// are announced as 2 to 4.
bool ViewModelArray::AddShown(const std::vector<ViewModel*>& newItems, int index, int shown) {
    if (newItems.empty()) return false;
    int size = Size();
    // Only -1 means append; other negative positions are refused below.
    if (index == -1) index = size;
    if (index < 0 || index > size) return false;
    int end = index + shown - 1;
    ViewModelArray* root = RootList();
    // Otherwise a root list would send each event to its own listeners twice.
    if (root == this) root = nullptr;
    // Nothing becomes visible: the views have no rows to hear of.
    bool blocked = IsEventsBlocked() || shown <= 0;
    if (!blocked) {
        SendListEvent("before-item-add", this, index, end);
        if (root) root->SendListEvent("before-item-add", this, index, end);
    }
    // Runs between the two events, so "before" listeners still see the old rows and "item-add"
    // listeners the new ones.
    InsertItems(newItems, index);
    if (blocked) return true;
    SendListEvent("item-add", this, index, end);
    if (root) root->SendListEvent("item-add", this, index, end);
    return true;
}

// A row that is not in the list gives index -1, which the range check refuses.
bool ViewModelArray::Remove(ViewModel* item) { return Remove(IndexOf(item), 1); }

bool ViewModelArray::Remove(int start, int count) {
    int size = Size();
    // Written as size - count, since start + count could overflow for a huge count.
    if (start < 0 || count < 1 || start > size - count) return false;
    ViewModelArray* holder = CurrentHolder();
    // The branch of this list that holds the current row, wherever it lies below.
    int branch = -1;
    // Must run before RemoveItems, which clears parents and may destroy the current row. It climbs
    // from that row until it meets a direct row of this list; branch stays -1 if the current row
    // lies elsewhere, and is then left alone.
    for (ViewModel* vm = holder->current_vm; vm; vm = vm->GetParent()) {
        if (vm->GetParent() == this) {
            branch = IndexOf(vm);
            break;
        }
    }
    int end = start + count - 1;
    ViewModelArray* root = holder == this ? nullptr : holder;
    if (!IsEventsBlocked()) {
        SendListEvent("before-item-remove", this, start, end);
        if (root) root->SendListEvent("before-item-remove", this, start, end);
    }
    RemoveItems(start, count);
    if (!IsEventsBlocked()) {
        SendListEvent("item-remove", this, start, end);
        if (root) root->SendListEvent("item-remove", this, start, end);
    }
    if (branch < 0) return true;
    // With five rows and 1 to 2 removed, three remain. A current row at 1 passes to the row that
    // moved up to 1, and one at 4 follows its row to 2. If row 4 alone is removed while current,
    // the new last row, 3, takes over. A current row before the range keeps its index.
    size = Size();
    if (size == 0) SetCurrent(-1);
    else if (branch >= start && branch <= end) SetCurrent(branch < size ? branch : size - 1);
    else if (branch > end) SetCurrent(branch - count);
    return true;
}

// Drops the rows only. Commands, converters and validators stay, unlike in ViewModel::Reset, which
// this method hides.
bool ViewModelArray::Reset() {
    if (!IsEventsBlocked()) SendRemoveAll("before-remove-all");
    // Through the list primitives, so that derived lists release what they own.
    if (Size() > 0) RemoveItems(0, Size());
    // The rows are gone by now, so the pointers here and on the root are cleared before
    // "remove-all" listeners can ask for the current row.
    StoreCurrent(-1, nullptr);
    if (!IsEventsBlocked()) SendRemoveAll("remove-all");
    return true;
}

// Any negative index means no current row. There is no early return for an unchanged index,
// because after Remove the same index may stand for another row.
bool ViewModelArray::SetCurrent(int index) {
    if (index >= Size()) return false;
    if (index < 0) index = -1;
    StoreCurrent(index, Get(index));
    // A new current row changes every property that the list passes on from it, so all bindings
    // are told and not just "_current_".
    EmitPropsChange();
    SendEvent("current-changed", {{"value", index}});
    ViewModelArray* holder = CurrentHolder();
    if (holder != this) {
        holder->EmitPropsChange();
        holder->SendEvent("current-changed", {{"value", index}});
    }
    return true;
}

bool ViewModelArray::BeginBatch() { return BlockEvents(); }

bool ViewModelArray::EndBatch() {
    // Unblocked first, so that the rebind and the current-row events below can reach the views.
    // The batch ends with no current row; a caller who wants one must set it afterwards.
    UnblockEvents();
    Rebind("", "");
    return SetCurrent(-1);
}

bool ViewModelArray::EnableAutoResizeHeight(bool enable) {
    resize_height_ = enable;
    bool ok = SendEvent("resize-height", {{"resize", enable ? 1 : 0}});
    ViewModelArray* root = RootList();
    if (root && root != this) {
        root->resize_height_ = enable;
        // With a separate root list its result replaces the own one, as in UpdateViewModel.
        return root->SendEvent("resize-height", {{"resize", enable ? 1 : 0}});
    }
    return ok;
}

bool ViewModelArray::UpdateViewModel() {
    bool ok = SendEvent("update-model");
    ViewModelArray* root = RootList();
    if (root && root != this) return root->SendEvent("update-model");
    return ok;
}

// Takes no reference: the caller's passes to the list and is given back in RemoveItems. Null rows
// are stored as they are.
void ViewModelArray::InsertItems(const std::vector<ViewModel*>& newItems, int index) {
    for (ViewModel* vm : newItems)
        if (vm) vm->SetParent(this);
    InsertRowsAt(items, index, newItems);
}

void ViewModelArray::RemoveItems(int start, int count) {
    std::vector<ViewModel*> none;
    // RemoveRowRange edits two vectors in step; a plain list has just one, so an empty vector
    // stands in for the second.
    BINDERY_CHECK_TEXT(RemoveRowRange(items, none, start, count), "index + count <= (int)view_items.size()", );
}

ViewModel* ViewModelArray::GetCurrentViewModel() const {
    // Any list of a nested set gives the same answer, since StoreCurrent copies the row to the
    // root.
    ViewModelArray* root = RootList();
    return root ? root->current_vm : current_vm;
}

bool ViewModelArray::GetSelectRows(std::vector<int>& rows) {
    rows.clear();
    // The listener fills the caller's vector through its address. It was emptied first, so without
    // an answer it holds no rows.
    return SendEvent("select-indexs", {{"arg_select_indexs", base::Value(static_cast<void*>(&rows))}});
}

bool ViewModelArray::GetSelectViewModels(std::vector<ViewModel*>& rows) {
    rows.clear();
    return SendEvent("select-vmodels", {{"arg_select_vmodels", base::Value(static_cast<void*>(&rows))}});
}

bool ViewModelArray::ResetArray(std::vector<ViewModel*>& list) {
    std::vector<ViewModel*> old;
    old.swap(list);
    for (ViewModel* vm : old)
        if (vm) vm->Unref();  // not the list's rows: parents stay as they are
    return true;
}

// ---------------------------------------------------------------------------

ViewModelItem::ViewModelItem(IModel* model, bool inherit) : ViewModel(model), inherit_(inherit) {
    InstallAccessors<ViewModelItem>("_index_", &ViewModelItem::GetIndexProp, nullptr);
}

ViewModelItem::~ViewModelItem() {}

int ViewModelItem::GetType() const { return VIEW_MODEL_ITEM; }

// Searched anew on each call and not stored, so it stays right when rows before this one come or
// go. The cost grows with the length of the list.
int ViewModelItem::GetIndex() const {
    const ViewModelArray* parent = dynamic_cast<const ViewModelArray*>(GetParent());
    BINDERY_CHECK_TEXT(parent != NULL, "parent != NULL", -1);
    return parent->IndexOf(this);
}

bool ViewModelItem::GetIndexProp(base::Value& out) const {
    out.Int(GetIndex());
    return true;
}

// Asks each ancestor in turn, nearest first, until one succeeds. A list that lacks a name asks its
// current row, which may be this very row; the raised guard makes the row answer false then, which
// ends the circle. Rows built without inherit answer for themselves alone.
template <typename F>
bool ViewModelItem::AskAncestors(bool& guard, F f) const {
    if (!inherit_) return false;
    for (ViewModel* a = GetParent(); a; a = a->GetParent()) {
        guard = true;
        bool ok = f(a);
        guard = false;
        if (ok) return true;
    }
    return false;
}

bool ViewModelItem::HasProp(const std::string& name) const {
    // The methods below share this shape: guard, own answer, ancestors. Each has its own flag, so
    // a different question asked during the climb still gets a full answer.
    if (in_has_prop_) return false;
    if (ViewModel::HasProp(name)) return true;
    return AskAncestors(in_has_prop_, [&](ViewModel* a) { return a->HasProp(name); });
}

bool ViewModelItem::GetPropW(const std::string& name, base::Value& value) const {
    if (in_get_prop_) return false;
    if (ViewModel::GetPropW(name, value)) return true;
    return AskAncestors(in_get_prop_, [&](ViewModel* a) { return a->GetPropW(name, value); });
}

bool ViewModelItem::SetPropW(const std::string& name, const base::Value& value) {
    if (in_set_prop_) return false;
    // The root is told only of writes that this row or its model took; for others the ancestor's
    // result is returned as it is.
    if (ViewModel::SetPropW(name, value)) {
        // The list's listeners learn that a row changed.
        if (ViewModel* root = GetRoot()) root->EmitPropChange(name, value, value);
        return true;
    }
    return AskAncestors(in_set_prop_, [&](ViewModel* a) { return a->SetPropW(name, value); });
}

bool ViewModelItem::ExecuteCommand(const std::string& name, const std::string& args) {
    if (in_execute_) return false;
    // False also comes from a command that ran and failed, so an ancestor's command of the same
    // name may run after it.
    if (ViewModel::ExecuteCommand(name, args)) return true;
    return AskAncestors(in_execute_, [&](ViewModel* a) { return a->ExecuteCommand(name, args); });
}

bool ViewModelItem::CanExecuteCommand(const std::string& name, const std::string& args) const {
    if (in_can_execute_) return false;
    if (ViewModel::CanExecuteCommand(name, args)) return true;
    return AskAncestors(in_can_execute_, [&](ViewModel* a) { return a->CanExecuteCommand(name, args); });
}

bool ViewModelItem::HasCommand(const std::string& name) const {
    if (in_has_command_) return false;
    if (ViewModel::HasCommand(name)) return true;
    return AskAncestors(in_has_command_, [&](ViewModel* a) { return a->HasCommand(name); });
}

bool ViewModelItem::IsValidProp(const std::string& validatorName, const base::Value& value, std::string& error) {
    if (in_is_valid_) return false;
    // A rejection by the row's own validator moves on as well: an ancestor's validator of that
    // name can still accept the value, while the row's keeps last_result false.
    if (ViewModel::IsValidProp(validatorName, value, error)) return true;
    return AskAncestors(in_is_valid_, [&](ViewModel* a) { return a->IsValidProp(validatorName, value, error); });
}

bool ViewModelItem::HasValidator(const std::string& name) const {
    if (in_has_validator_) return false;
    if (ViewModel::HasValidator(name)) return true;
    return AskAncestors(in_has_validator_, [&](ViewModel* a) { return a->HasValidator(name); });
}

bool ViewModelItem::HasConverter(const std::string& name) const {
    if (in_has_converter_) return false;
    if (ViewModel::HasConverter(name)) return true;
    return AskAncestors(in_has_converter_, [&](ViewModel* a) { return a->HasConverter(name); });
}

bool ViewModelItem::Convert(const std::string& converterName, const base::Value& in, base::Value& out) {
    if (in_convert_) return false;
    // A converter that returns false counts like a missing one, so the next ancestor that has the
    // name gets a try. ConvertBack works the same way.
    if (ViewModel::Convert(converterName, in, out)) return true;
    return AskAncestors(in_convert_, [&](ViewModel* a) { return a->Convert(converterName, in, out); });
}

bool ViewModelItem::ConvertBack(const std::string& converterName, const base::Value& in, base::Value& out) {
    if (in_convert_back_) return false;
    if (ViewModel::ConvertBack(converterName, in, out)) return true;
    return AskAncestors(in_convert_back_, [&](ViewModel* a) { return a->ConvertBack(converterName, in, out); });
}

}  // namespace vm
