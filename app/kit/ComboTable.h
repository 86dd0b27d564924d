#pragma once
// Combo boxes filled from constant {value, string id} tables: the item shows
// the text of the string id in the current language and stores the value.
#include "foundation/ComboItem.h"

#include <span>

class QComboBox;

// Empties the combo and fills it from the table and selects the item whose
// value is `select` (the first item when none has it).
void FillComboFromTable(QComboBox* combo, std::span<const ComboItem> table, DWORD select);
// Refills after a language change, keeping the selected value.
void RetextComboFromTable(QComboBox* combo, std::span<const ComboItem> table);
