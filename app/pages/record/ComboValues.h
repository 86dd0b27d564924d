#pragma once
// Combo helpers the record and trigger pages share: the selected value, a
// selection that falls back to the first item, and the channel list of the
// current model.
#include "app/kit/ComboTable.h"

#include <QString>

#include <span>

class QComboBox;

// Frame formats: 0 "标准帧" (449), 1 "扩展帧" (450).
std::span<const ComboItem> FrameFormatOptions();
// The selected item's value; 0 when nothing is selected.
int SelectedComboValue(QComboBox* combo);
// Selects the item with the value, or the first item when none has it.
void SelectComboOrFirst(QComboBox* combo, int value);
// prefix + "0" .. prefix + (n - 1) for the CAN channels of the current model, value = channel.
void FillModelChannels(QComboBox* combo, const QString& prefix = QString());
