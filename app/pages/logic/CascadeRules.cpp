#include "app/pages/logic/CascadeRules.h"

#include "platform/NumText.h"

namespace {
int g_roleFlag = 0;
}  // namespace

int CascadeSlaveCount(int type) {
    switch (type) {
    case 15:
    case 17: return 1;
    case 19: return kCanFdCascadeSlaves;
    default: return 0;
    }
}

int CascadeFirstChannel(int type) {
    switch (type) {
    case 15: return 4;
    case 17: return 6;
    case 19: return 8;
    default: return 0;
    }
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
    for (int i = 0; i < CascadeSlaveCount(type); ++i) {
        const int count = cfg.Slaves[static_cast<size_t>(i)].CanNum;
        labels[static_cast<size_t>(i)] = CascadeRangeText(first, count);
        if (count > 0) first += count;
    }
    return labels;
}

int GetCascadeRoleFlag() { return g_roleFlag; }
void SetCascadeRoleFlag(int slave) { g_roleFlag = slave ? 1 : 0; }
