#pragma once
// The storage share dialogs (templates 2011, 2072, 2076): their ids, shared
// with the pages that hold them and with the tests.
#include "platform/WinTypes.h"

constexpr int IDD_STORAGE_USE_CAN = 2011;
constexpr int IDD_STORAGE_USE_ETH = 2072;
constexpr int IDD_STORAGE_USE_VIDEO = 2076;

// CAN kind (also the UART shares of the recorder page).
constexpr int IDC_SHARE_CAN_CHECK = 1213;   // disabled, shows the on flag
constexpr int IDC_SHARE_CAN_EDIT = 1221;
constexpr int IDC_SHARE_CAN_SLIDER = 1222;
// Ethernet kind.
constexpr int IDC_SHARE_ETH_ENABLE = 1626;
constexpr int IDC_SHARE_ETH_EDIT = 1627;
constexpr int IDC_SHARE_ETH_SLIDER = 1628;
constexpr int IDC_SHARE_ETH_FILTER_LABEL = 1629;
constexpr int IDC_SHARE_ETH_FILTER = 1630;
constexpr int IDC_SHARE_ETH_FORMAT_LABEL = 1631;
constexpr int IDC_SHARE_ETH_FORMAT = 1632;  // "BLF" (item 0), "PCAP" (item 1)
constexpr int IDC_SHARE_ETH_PERCENT = 1635;
// Video kind.
constexpr int IDC_SHARE_VIDEO_ENABLE = 1091;
constexpr int IDC_SHARE_VIDEO_EDIT = 21009;
constexpr int IDC_SHARE_VIDEO_SLIDER = 1150;
constexpr int IDC_SHARE_VIDEO_SOURCE = 1756;
constexpr int IDC_SHARE_VIDEO_SOURCE_LABEL = 9001;
// The "%" label of the CAN and video kinds.
constexpr int IDC_SHARE_PERCENT = 9002;

// A share typed past 100, and a total scaled to 100 on save ("%d": the total before).
constexpr UINT IDS_SHARE_AT_MOST_100 = 3760;
constexpr UINT IDS_SHARES_SCALED_ON_SAVE = 3761;
