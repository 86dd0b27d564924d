/*
 * Keeps the number of the current row for a table whose rows and cells a subclass supplies, and
 * turns row changes into events. The property "_current_" goes through the virtual GetCurrent and
 * SetCurrent, so an override governs bindings too. The Before and After methods only announce; the
 * caller changes its rows between them.
 */
#include "bindery/vm/ViewModelHTable.h"

#include "bindery/base/Log.h"

namespace vm {

ViewModelHTable::ViewModelHTable(IModel* model) : ViewModel(model), current_(-1) {
    InstallAccessors<ViewModelHTable>("_current_", &ViewModelHTable::GetCurrentProp, &ViewModelHTable::SetCurrentProp);
}

int ViewModelHTable::GetCurrent() { return current_; }

bool ViewModelHTable::SetCurrent(int row) {
    // With Size() 3, row 3 is refused and -1 passes.
    BINDERY_CHECK_TEXT(row < (int)this->Size(), "index < (int)this->Size()", false);
    // Stored before both announcements, so a listener that asks back reads the new row.
    current_ = row;
    EmitPropsChange();
    EmitCurrentChangedEvent();
    return true;
}

bool ViewModelHTable::GetCurrentProp(base::Value& out) const {
    out.Int(const_cast<ViewModelHTable*>(this)->GetCurrent());
    return true;
}

bool ViewModelHTable::SetCurrentProp(const base::Value& value) { return SetCurrent(value.Int()); }

bool ViewModelHTable::BeforeAdd(int start, int end) { return SendEvent("before-item-add", {{"start", start}, {"end", end}}); }
bool ViewModelHTable::AfterAdd() { return SendEvent("item-add"); }
bool ViewModelHTable::BeforeRemove(int start, int end) {
    return SendEvent("before-item-remove", {{"end", end}, {"start", start}});
}
bool ViewModelHTable::AfterRemove() { return SendEvent("item-remove"); }
bool ViewModelHTable::Update() { return SendEvent("update"); }
bool ViewModelHTable::EmitCurrentChangedEvent() { return SendEvent("current-changed", {{"value", current_}}); }

}  // namespace vm
