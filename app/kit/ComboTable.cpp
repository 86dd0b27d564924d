/*
 * Fills combos from tables or name lists and carries values that no item offers. Such a value
 * becomes a kept item, marked by kKeptRole and found by KeptIndex; ShowKeptChoice drops the former
 * one before it adds another, so a combo has at most one. SelectOrKeep and SelectNameOrKeep look
 * for a real item first, and KeptChoice and ChosenName give the kept value back while it is
 * chosen.
 */
#include "app/kit/ComboTable.h"

#include "app/config/ConfigText.h"
#include "app/kit/CtrlUtility.h"
#include "foundation/LangResource.h"
#include "platform/CodePage.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStyle>

void FillComboFromTable(QComboBox* combo, std::span<const ComboItem> table, DWORD select) {
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const ComboItem& item : table) AddComboItem(combo, item.value, QString::fromStdWString(LoadLangString(item.stringId)));
    // Qt makes the first item added current, and sorted inserts can push it down the list. With no
    // current item, SelectComboByData falls back to index 0 when no value matches.
    combo->setCurrentIndex(-1);
    SelectComboByData(combo, select);
}

namespace {

// Where a kept item says it is one.
constexpr int kKeptRole = Qt::UserRole + 7;
constexpr UINT kStrKeptChoice = 5141;

int KeptIndex(const QComboBox* combo) {
    for (int i = 0; combo && i < combo->count(); ++i)
        if (combo->itemData(i, kKeptRole).toBool()) return i;
    return -1;
}

}  // namespace

void RetextComboFromTable(QComboBox* combo, std::span<const ComboItem> table) {
    if (!combo) return;
    // The kept item is read out in full before the refill, whose clear() removes it.
    const int kept = KeptIndex(combo);
    const bool keptChosen = kept >= 0 && combo->currentIndex() == kept;
    const QVariant keptValue = kept >= 0 ? combo->itemData(kept) : QVariant();
    const QString keptText = kept >= 0 ? combo->itemText(kept) : QString();
    const DWORD selected = GetComboSelData(combo);
    FillComboFromTable(combo, table, selected);
    if (kept < 0) return;
    const int chosen = combo->currentIndex();
    const QSignalBlocker quiet(combo);
    ShowKeptChoice(combo, keptValue, keptText);
    // ShowKeptChoice has just chosen the kept item. With three table items, item 1 chosen and the
    // kept item at 3, this puts the choice back on 1.
    if (!keptChosen) combo->setCurrentIndex(chosen);
}

void ShowKeptChoice(QComboBox* combo, const QVariant& value, const QString& shown) {
    if (!combo) return;
    DropKeptChoice(combo);
    combo->addItem(combo->style()->standardIcon(QStyle::SP_MessageBoxWarning), shown, value);
    const int at = combo->count() - 1;
    combo->setItemData(at, true, kKeptRole);
    combo->setItemData(at, QString::fromStdWString(LoadLangString(kStrKeptChoice)), Qt::ToolTipRole);
    combo->setCurrentIndex(at);
}

void DropKeptChoice(QComboBox* combo) {
    if (const int kept = KeptIndex(combo); kept >= 0) combo->removeItem(kept);
}

std::optional<QVariant> KeptChoice(const QComboBox* combo) {
    const int kept = KeptIndex(combo);
    // A null combo has given -1 above, so this returns before the pointer is used.
    if (kept < 0 || combo->currentIndex() != kept) return std::nullopt;
    return combo->itemData(kept);
}

bool HasKeptChoice(const QComboBox* combo) { return KeptIndex(combo) >= 0; }

void SelectOrKeep(QComboBox* combo, DWORD value, const QString& shown) {
    if (!combo) return;
    // Dropped before the search, so that an old kept item with the same value cannot pass for a
    // real one.
    DropKeptChoice(combo);
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toUInt() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    ShowKeptChoice(combo, QVariant(static_cast<uint>(value)), shown);
}

void RetextKeptChoices(QWidget* root) {
    if (!root) return;
    for (QComboBox* combo : root->findChildren<QComboBox*>())
        if (const int kept = KeptIndex(combo); kept >= 0)
            combo->setItemData(kept, QString::fromStdWString(LoadLangString(kStrKeptChoice)), Qt::ToolTipRole);
}

void AddNameItems(QComboBox* combo, std::initializer_list<const char*> names) {
    DWORD place = 0;
    for (const char* name : names) AddComboItem(combo, place++, QString::fromLatin1(name));
}

void SelectNameOrKeep(QComboBox* combo, const std::string& bytes, plat::TextReading reading) {
    if (!combo) return;
    DropKeptChoice(combo);
    const QString name = QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == name && name.toLatin1() == QByteArray::fromStdString(bytes)) {
            combo->setCurrentIndex(i);
            return;
        }
    const QString shown = QString::fromStdWString(plat::ShownText(ShownConfigValue(bytes, reading)));
    // The raw bytes are the item's value and the decoded text is only for show, so ChosenName
    // returns the bytes as they came. The comparison above minds case: "crf" does not match "CRF"
    // and is kept.
    ShowKeptChoice(combo, QVariant(QByteArray::fromStdString(bytes)), shown);
}

std::string ChosenName(const QComboBox* combo) {
    if (!combo) return {};
    if (const std::optional<QVariant> kept = KeptChoice(combo)) return kept->toByteArray().toStdString();
    return combo->currentText().toStdString();
}
