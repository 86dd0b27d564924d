#pragma once
// Row-vector chores shared by the list and tree view models (inside the library only).
#include <vector>

namespace vm {

class ViewModel;

// Empties rows; each row loses its parent and the list's reference.
void ReleaseRows(std::vector<ViewModel*>& rows);
// Inserts rows at position at; positions outside the list append.
void InsertRowsAt(std::vector<ViewModel*>& list, int at, const std::vector<ViewModel*>& rows);
// Erases [start, start + count) from view, takes the same rows out of other
// (their first occurrence) and releases them. False for a range beyond view.
bool RemoveRowRange(std::vector<ViewModel*>& view, std::vector<ViewModel*>& other, int start, int count);

}  // namespace vm
