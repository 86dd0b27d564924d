/*
 * Inserts, removes and releases runs of reference-counted rows in plain vectors, unlinking the
 * rows from the vectors before any row's destructor can run.
 */
#include "bindery/vm/RowLists.h"

#include <algorithm>

#include "bindery/vm/ViewModel.h"

namespace vm {

void ReleaseRows(std::vector<ViewModel*>& rows) {
    // Taken out first: a row's destructor may come back to its list.
    std::vector<ViewModel*> old;
    old.swap(rows);
    for (ViewModel* vm : old) {
        if (!vm) continue;
        // Detached before Unref, which may destroy the row.
        vm->SetParent(nullptr);
        vm->Unref();
    }
}

void InsertRowsAt(std::vector<ViewModel*>& list, int at, const std::vector<ViewModel*>& rows) {
    if (at < 0 || at > static_cast<int>(list.size())) at = static_cast<int>(list.size());
    list.insert(list.begin() + at, rows.begin(), rows.end());
}

bool RemoveRowRange(std::vector<ViewModel*>& view, std::vector<ViewModel*>& other, int start, int count) {
    if (start < 0 || count < 0 || start + count > static_cast<int>(view.size())) return false;
    // Copied before the erase, which would lose the pointers. Releasing waits until both lists
    // have been edited, so no destructor runs halfway through.
    std::vector<ViewModel*> gone(view.begin() + start, view.begin() + start + count);
    view.erase(view.begin() + start, view.begin() + start + count);
    for (ViewModel* vm : gone) {
        auto it = std::find(other.begin(), other.end(), vm);
        if (it != other.end()) other.erase(it);
    }
    ReleaseRows(gone);
    return true;
}

}  // namespace vm
