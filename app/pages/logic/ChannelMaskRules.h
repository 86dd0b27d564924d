#pragma once
// Channel boxes CAN0..CAN23 as the low-power page and the channel selection
// dialog show them, the boxes each model shows, and the low-power record's
// defaults and idle time-out clamps.
#include "app/config/CANFDCfg.h"
#include "platform/WinTypes.h"

#include <array>
#include <string>

constexpr int kCanChannelBoxes = 24;
// Control ids of the boxes CAN0 .. CAN23, in channel order.
const std::array<int, kCanChannelBoxes>& CanChannelBoxIds();
// "CAN0" .. "CAN23".
std::wstring CanChannelBoxText(int channel);

// Boxes the channel selection dialog shows on a model: 4 on 15 and 16, 6 on
// 17, 8 on 18 and 19, 12 on 20, all 24 on 21 and any other model.
int ChnlSelectShownBoxes(int model);
// A mask from the boxes: bit i (i < n, at most 24) from box i; the bits at
// and above n stay as in given. The selection dialog's result, and with
// given 0 the watched channels of a low-power save.
UINT ChannelMaskFromBoxes(UINT given, int n, const std::array<bool, kCanChannelBoxes>& ticked);

constexpr int kIdleTimeoutMin = 10;
constexpr int kIdleTimeoutMax = 65535;
// The low-power record a model without the item answers with: {0, 1000, 0}.
CANFDLowPowerCfg LowPowerDefaults();
// Boxes the low-power page shows: the model's CAN channels (at most 24); -1
// for an index without a model-table row (the boxes stay as they are).
int LowPowerShownBoxes(int model);
