#include "app/kit/ComboTable.h"

#include "app/kit/CtrlUtility.h"
#include "foundation/LangResource.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillComboFromTable(QComboBox* combo, std::span<const ComboItem> table, DWORD select) {
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const ComboItem& item : table) AddComboItem(combo, item.value, QString::fromStdWString(LoadLangString(item.stringId)));
    combo->setCurrentIndex(-1);
    SelectComboByData(combo, select);
}

void RetextComboFromTable(QComboBox* combo, std::span<const ComboItem> table) {
    if (!combo) return;
    const DWORD selected = GetComboSelData(combo);
    FillComboFromTable(combo, table, selected);
}
