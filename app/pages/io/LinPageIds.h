#pragma once
// Pages 15 and 54, the LIN settings: their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_LIN_PAGE = 15;
constexpr int IDD_LIN_TEMPLATE = 106;
constexpr int IDC_LINP_GROUP = 9001;       // "LIN"
constexpr int IDC_LINP_ENABLE = 1089;      // "LIN"
constexpr int IDC_LINP_BAUD_LABEL = 1120;  // string 387
constexpr int IDC_LINP_BAUD = 21026;       // "%d bps"
constexpr int IDC_LINP_LEN_LABEL = 1121;   // string 595
constexpr int IDC_LINP_LEN = 21027;        // 1..8
constexpr int IDC_LINP_NOTE = 1279;        // string 822
constexpr UINT IDS_LINP_BAUD = 387;
constexpr UINT IDS_LINP_LEN = 595;
constexpr UINT IDS_LINP_NOTE = 822;

constexpr int IDD_CANFD_LIN_PAGE = 54;
constexpr int IDD_CANFD_LIN_TEMPLATE = 2065;
constexpr int IDC_CANFD_LIN_TABS = 1552;
constexpr int kCanFdLinTabs = 8;
