#pragma once
// The channel selection dialog (template 2038): its ids, shared with its tests.
// The 24 channel boxes CAN0..CAN23 are CanChannelBoxIds() (ChannelMaskRules.h).
constexpr int IDD_CHNL_SELECT = 2038;
