/*
 * Holds the combo helpers of the record pages: one reads a selection, one sets it and two supply
 * items.
 */
#include "app/pages/record/ComboValues.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QComboBox>

namespace {
constexpr ComboItem kFrameFormats[] = {{0, 449}, {1, 450}};
}  // namespace

std::span<const ComboItem> FrameFormatOptions() { return kFrameFormats; }

// CB_ERR stands for no selection, so an item whose value is -1 would also read as 0.
int SelectedComboValue(QComboBox* combo) {
    const DWORD v = GetComboSelData(combo);
    return v == static_cast<DWORD>(CB_ERR) ? 0 : static_cast<int>(v);
}

void SelectComboOrFirst(QComboBox* combo, int value) {
    // SelectComboByData keeps the earlier choice when no item has the value.
    if (combo->findData(static_cast<uint>(static_cast<DWORD>(value))) >= 0) SelectComboByData(combo, static_cast<DWORD>(value));
    else if (combo->count() > 0) combo->setCurrentIndex(0);
}

void FillModelChannels(QComboBox* combo, const QString& prefix) {
    // Without a current model the list ends up empty. With CanCount 2 and prefix "CAN" it holds
    // CAN0 and CAN1.
    const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    combo->clear();
    for (int ch = 0; ch < (row ? row->CanCount : 0); ++ch) AddComboItem(combo, static_cast<DWORD>(ch), prefix + QString::number(ch));
}
