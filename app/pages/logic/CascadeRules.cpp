/*
 * Numbers the CAN channels of cascaded slaves and holds the process-wide role flag.
 * CascadeRangeLabels starts behind the master's own channels and lets each slave's channel count
 * push the next slave's start.
 */
#include "app/pages/logic/CascadeRules.h"

#include "app/config/DeviceModelInfo.h"
#include "platform/NumText.h"

namespace {
int g_roleFlag = 0;
}  // namespace

int CascadeSlaveCount(int type) { return GetModelTraits(type).CascadeSlaves; }

// The slaves' channels are numbered after the master's own.
int CascadeFirstChannel(int type) {
    ModelChannelCounts counts;
    return CascadeSlaveCount(type) > 0 && GetModelChannelCounts(type, &counts) ? counts.NChan : 0;
}

std::wstring CascadeRangeText(int first, int count) {
    if (count <= 0) return {};
    if (count == 1) return plat::WFormat(L"(CAN%d)", first);
    return plat::WFormat(L"(CAN%d-CAN%d)", first, first + count - 1);
}

std::array<std::wstring, kCanFdCascadeSlaves> CascadeRangeLabels(int type, const CANFDCascadeCfg& cfg, bool master) {
    std::array<std::wstring, kCanFdCascadeSlaves> labels;
    if (!master) return labels;
    int first = CascadeFirstChannel(type);
    // The model's slave count must not exceed kCanFdCascadeSlaves, the size of labels.
    for (int i = 0; i < CascadeSlaveCount(type); ++i) {
        const int count = cfg.Slaves[static_cast<size_t>(i)].CanNum;
        labels[static_cast<size_t>(i)] = CascadeRangeText(first, count);
        // An empty slave uses up no numbers: from 8, counts 4, 0 and 2 give CAN8-CAN11, no label
        // and CAN12-CAN13.
        if (count > 0) first += count;
    }
    return labels;
}

int GetCascadeRoleFlag() { return g_roleFlag; }
void SetCascadeRoleFlag(int slave) { g_roleFlag = slave ? 1 : 0; }
