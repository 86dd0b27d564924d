#pragma once
// Combo boxes filled from constant {value, string id} tables: the item shows
// the text of the string id in the current language and stores the value.
#include "foundation/ComboItem.h"
#include "platform/TextForm.h"

#include <QVariant>

#include <initializer_list>
#include <optional>
#include <span>
#include <string>

class QComboBox;
class QString;
class QWidget;

// Empties the combo and fills it from the table and selects the item whose
// value is `select` (the first item when none has it).
void FillComboFromTable(QComboBox* combo, std::span<const ComboItem> table, DWORD select);
// Refills after a language change, keeping the selected value (and a kept choice).
void RetextComboFromTable(QComboBox* combo, std::span<const ComboItem> table);

// A value loaded from a configuration that none of the combo's items offers
// (a format written in lower case, a channel of another band, bytes the
// code page does not decode): shown as an item of its own after the others,
// with the warning mark and a tip that says the value is kept, and chosen,
// so that a save keeps the value as it was. Choosing another item replaces
// it; the next ShowKeptChoice or a refill by the page takes it away.
void ShowKeptChoice(QComboBox* combo, const QVariant& value, const QString& shown);
// Takes the kept item away (the choice stays on another item).
void DropKeptChoice(QComboBox* combo);
// The kept item's value while it is chosen; nullopt otherwise.
std::optional<QVariant> KeptChoice(const QComboBox* combo);
// Whether the combo has a kept item, chosen or not.
bool HasKeptChoice(const QComboBox* combo);
// Selects the item whose value is `value`, or keeps the value as a kept
// choice shown as `shown` when no item has it.
void SelectOrKeep(QComboBox* combo, DWORD value, const QString& shown);
// The tips of the kept items under `root` in the current language.
void RetextKeptChoices(QWidget* root);

// A combo of names a configuration text holds (formats "CRF", "BLF"; the item
// values are their places): the item named exactly as the bytes, or the bytes
// as a kept choice, shown as the document reads them.
void AddNameItems(QComboBox* combo, std::initializer_list<const char*> names);
void SelectNameOrKeep(QComboBox* combo, const std::string& bytes, plat::TextReading reading);
// The bytes of the name chosen: the kept bytes while they are chosen.
std::string ChosenName(const QComboBox* combo);
