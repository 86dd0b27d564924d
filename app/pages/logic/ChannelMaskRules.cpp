/*
 * Turns tick boxes into a channel bit mask and works out how many of the 24 boxes a model gets.
 * Counts from a model row and the count given for a mask are clamped to 0..24, so boxes and bits
 * share one limit.
 */
#include "app/pages/logic/ChannelMaskRules.h"

#include "app/pages/logic/PageLogicUtil.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

// The clamp keeps the shift below the width of the type; n = 4 gives 0xF, and n = 0 gives 0, which
// offers no box.
UINT MaskBelow(int n) {
    n = std::clamp(n, 0, kCanChannelBoxes);
    return n >= 32 ? ~0u : (1u << n) - 1u;
}

}  // namespace

const std::array<int, kCanChannelBoxes>& CanChannelBoxIds() {
    static const std::array<int, kCanChannelBoxes> kIds = {
        1143, 1000, 1001, 1146, 1144, 1002, 1003, 1147, 1145, 1004, 1005, 1148,
        1006, 1149, 1150, 1007, 1151, 1008, 1152, 1153, 1009, 1154, 1010, 1155,
    };
    return kIds;
}

std::wstring CanChannelBoxText(int channel) { return plat::WFormat(L"CAN%d", channel); }

int ChnlSelectShownBoxes(int model) {
    // The CAN FD network loggers show their own channels, every other model all boxes.
    const DeviceModelRow* row = IsCanFdNetModel(model) ? ModelRowOf(model) : nullptr;
    return row ? std::clamp(row->CanCount, 0, kCanChannelBoxes) : kCanChannelBoxes;
}

UINT ChannelMaskFromBoxes(UINT given, int n, const std::array<bool, kCanChannelBoxes>& ticked) {
    const UINT offered = MaskBelow(n);
    // Bits of boxes that are not offered survive: n = 4, given 0xF3 and only box 0 ticked yield
    // 0xF1.
    UINT mask = given & ~offered;
    for (int i = 0; i < kCanChannelBoxes; ++i)
        if ((offered >> i & 1u) && ticked[static_cast<size_t>(i)]) mask |= 1u << i;
    return mask;
}

CANFDLowPowerCfg LowPowerDefaults() { return {0, 1000, 0}; }

int LowPowerShownBoxes(int model) {
    const DeviceModelRow* row = ModelRowOf(model);
    return row ? std::clamp(row->CanCount, 0, kCanChannelBoxes) : -1;
}
