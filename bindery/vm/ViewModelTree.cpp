/*
 * Implements a hierarchy of lists whose outermost tree speaks for the nodes below it: property
 * writes there go to the current item first and then to the tree's own model, and writes and
 * resets are announced from it. The second class adds a text filter by keeping two lists per node,
 * one that owns all children and the inherited one that only points at the visible ones. Filtering
 * rebuilds the visible lists from the starting node downwards, and GetItems picks the list that
 * counts.
 */
#include "bindery/vm/ViewModelTree.h"


#include "bindery/base/Log.h"
#include "bindery/vm/RowLists.h"

namespace vm {

ViewModelTree::ViewModelTree(IModel* model) : ViewModelArray(model) {}
ViewModelTree::~ViewModelTree() {}

int ViewModelTree::GetType() const { return VIEW_MODEL_TREE; }

const ViewModel* ViewModelTree::GetRoot() const {
    // The climb ends at the first parent that is not a tree, so a tree placed inside another kind
    // of view model is its own root.
    const ViewModelTree* tree = this;
    while (const ViewModelTree* up = dynamic_cast<const ViewModelTree*>(tree->GetParent())) tree = up;
    return tree;
}

ViewModelTree* ViewModelTree::TreeRoot() const {
    // The static cast relies on GetRoot starting at this node and stepping only to trees; an
    // override has to keep that up.
    return const_cast<ViewModelTree*>(static_cast<const ViewModelTree*>(GetRoot()));
}

bool ViewModelTree::IsTreeRoot() const { return dynamic_cast<const ViewModelTree*>(GetParent()) == nullptr; }

ViewModel* ViewModelTree::CurrentItem() const { return current_vm; }

bool ViewModelTree::HasProp(const std::string& name) const {
    if (IsTreeRoot()) {
        ViewModel* item = CurrentItem();
        if (item && item->HasProp(name)) return true;
    }
    return Model::HasProp(name);
}

bool ViewModelTree::SetPropW(const std::string& name, const base::Value& value) {
    bool written = false;
    if (IsTreeRoot()) {
        ViewModel* item = CurrentItem();
        written = item && item->SetPropW(name, value);
    }
    // The tree's own model is tried only when no item took the value. A name that neither accepts
    // returns false and announces nothing.
    if (!written && !(Model::HasProp(name) && Model::SetPropW(name, value))) return false;
    TreeRoot()->EmitPropChange(name, value, value);
    return true;
}

bool ViewModelTree::GetPropW(const std::string& name, base::Value& value) const {
    if (!GetParent()) {
        ViewModel* item = CurrentItem();
        if (item && item->GetPropW(name, value)) return true;
    }
    return Model::GetPropW(name, value);
}

bool ViewModelTree::Reset() {
    return ResetWith([this] {
        if (Size() > 0) RemoveItems(0, Size());
    });
}

// Runs clear() between the two events, so listeners of the first still find the children and
// listeners of the second find them gone. The root sends both, but this node's own blocking
// decides whether they are sent.
bool ViewModelTree::ResetWith(const std::function<void()>& clear) {
    ViewModelTree* root = TreeRoot();
    base::Value parent(static_cast<void*>(ParentList()));
    if (!IsEventsBlocked()) root->SendEvent("before-remove-all", {{"parent", parent}});
    clear();
    current_index = -1;
    current_vm = nullptr;
    if (!IsEventsBlocked()) root->SendEvent("remove-all", {{"parent", parent}});
    return true;
}

bool ViewModelTree::DataChanged(ViewModelTree* item) {
    if (!item || !HasEmitter()) return false;
    return SendEvent("data-changed", {{"item", base::Value(static_cast<void*>(item))}});
}

bool ViewModelTree::CanDrop(ViewModel*, ViewModel*) { return false; }
bool ViewModelTree::OnDrop(ViewModel*, ViewModel*) { return false; }

void ViewModelTree::Expand(ViewModel* item) {
    // The cast also yields null for a null item, so null and childless kinds of view model are
    // ignored.
    if (dynamic_cast<ViewModelTree*>(item) && HasEmitter())
        SendEvent("Expand", {{"item", base::Value(static_cast<void*>(item))}});
}

void ViewModelTree::Collapse(ViewModel* item) {
    if (dynamic_cast<ViewModelTree*>(item) && HasEmitter())
        SendEvent("Collapse", {{"item", base::Value(static_cast<void*>(item))}});
}

bool ViewModelTree::ExpandAll() { return SendEvent("ExpandAll"); }
bool ViewModelTree::CollapseAll() { return SendEvent("CollapseAll"); }

// ---------------------------------------------------------------------------

ViewModelTreeExt::ViewModelTreeExt(IModel* model) : ViewModelTree(model) {}

ViewModelTreeExt::~ViewModelTreeExt() {
    items.clear();  // the visible list only points at the children
    ReleaseRows(all_);
    current_vm = nullptr;
}

// One text on the outermost tree switches the nodes below it together. When that tree is of the
// plain kind the cast gives null, and the full lists are used.
bool ViewModelTreeExt::IsUsingItems() const {
    const ViewModelTreeExt* root = dynamic_cast<const ViewModelTreeExt*>(GetRoot());
    return root && !root->filter_.empty();
}

const std::vector<ViewModel*>& ViewModelTreeExt::GetItems() const { return IsUsingItems() ? items : GetAllItems(); }

const std::vector<ViewModel*>& ViewModelTreeExt::GetAllItems() const { return all_; }

bool ViewModelTreeExt::FilterOne(ViewModel*, const std::string&) { return true; }

void ViewModelTreeExt::InsertItems(const std::vector<ViewModel*>& newItems, int index) {
    for (ViewModel* vm : newItems)
        if (vm) vm->SetParent(this);
    // Positions beyond a list's end append.
    if (IsUsingItems()) {
        std::vector<ViewModel*> passing;
        for (ViewModel* vm : newItems)
            if (!filter_.empty() && FilterOne(vm, filter_)) passing.push_back(vm);
        InsertRowsAt(items, index, passing);
    }
    // The owning list takes every new child, whether or not it passes the filter.
    InsertRowsAt(all_, index, newItems);
}

void ViewModelTreeExt::RemoveItems(int start, int count) {
    // Without a filter the removal also clears the children from a visible list
    // left by an earlier filter, so that it never keeps freed children.
    bool ok = IsUsingItems() ? RemoveRowRange(items, all_, start, count) : RemoveRowRange(all_, items, start, count);
    BINDERY_CHECK_TEXT(ok, "index + count <= (int)view_items.size()", );
}

bool ViewModelTreeExt::Reset() {
    return ResetWith([this] {
        // Emptied before the children are released, so that no pointer to a released child stays
        // behind.
        items.clear();
        ReleaseRows(all_);
    });
}

// Works depth first: a node is tested itself, then one visible child is enough to keep it. If "a"
// fails the text but its child "ab" passes, "a" stays as the path to "ab". The loop goes on after
// the first hit, because each child's own visible list has to be rebuilt too.
bool ViewModelTreeExt::DoFilter(ViewModel* node, const std::string& text, bool narrowing) {
    bool visible = text.empty() ? true : FilterOne(node, text);
    ViewModelTreeExt* ext = dynamic_cast<ViewModelTreeExt*>(node);
    if (!ext) return visible;
    std::vector<ViewModel*> source;
    // Narrowing looks only at children still visible, and the swap leaves the list empty for
    // refilling. This requires that whatever FilterOne refuses for a text it also refuses for any
    // longer text beginning with it.
    if (narrowing) source.swap(ext->items);
    else {
        ext->items.clear();
        source = ext->all_;
    }
    for (ViewModel* child : source) {
        if (DoFilter(child, text, narrowing)) {
            ext->items.push_back(child);
            visible = true;
        }
    }
    return visible;
}

bool ViewModelTreeExt::Filter(const std::string& text) {
    if (text == filter_) return true;
    if (HasEmitter()) SendEvent("before-filtered");
    // Going from "ab" to "abc" finds the old text at 0 and narrows; going from "ab" to "b" does
    // not find it and starts again from all children.
    bool narrowing = !filter_.empty() && text.find(filter_) == 0;
    DoFilter(this, text, narrowing);
    filter_ = text;
    if (HasEmitter()) return SendEvent("filtered");
    return true;
}

}  // namespace vm
