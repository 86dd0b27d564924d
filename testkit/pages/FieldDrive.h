#pragma once
// The user's edit of one field-table row: its control gets another valid
// value, as the user would give it (click, choice, typing), and the value
// the row's key should then hold in the saved document is returned.
#include "app/kit/FieldTable.h"

#include <optional>
#include <string>

namespace testkit {

struct FieldEdit {
    bool done = false;        // false: the control is hidden or disabled (or has no other value)
    std::string expected;     // the key's value after the save, as FlattenDocument spells it
    bool valueKnown = false;  // false: only that the key changes (texts, bits)
};

// root: where the control is found when the row names no `within`.
FieldEdit EditField(const QObject* root, const FieldInfo& f, bool jsonDocument);

}  // namespace testkit
