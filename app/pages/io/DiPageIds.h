/*
 * Gives compile-time numbers to the dialog templates, controls and strings of two digital-input
 * pages, and to the two function values a DI setting can take.
 */
#pragma once
// Pages 16 and 21, the digital inputs: their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_DI_PAGE = 16;
constexpr int IDD_DI_TEMPLATE = 107;
constexpr int IDD_DI_KB0_PAGE = 21;
constexpr int IDD_DI_KB0_TEMPLATE = 112;

// DI0 and DI1 have the same six controls, but no fixed offset links their ids: the groups are 9001
// and 1177, the enable boxes 1097 and 1098.
constexpr int IDC_DI0_GROUP = 9001;
constexpr int IDC_DI0_ENABLE = 1097;
constexpr int IDC_DI0_FUN_LABEL = 1114;      // string 375
constexpr int IDC_DI0_FUN = 1101;
constexpr int IDC_DI0_PERIOD_LABEL = 1103;   // string 376
constexpr int IDC_DI0_PERIOD = 1099;
constexpr int IDC_DI1_GROUP = 1177;
constexpr int IDC_DI1_ENABLE = 1098;
constexpr int IDC_DI1_FUN_LABEL = 1115;
constexpr int IDC_DI1_FUN = 1102;
constexpr int IDC_DI1_PERIOD_LABEL = 1104;
constexpr int IDC_DI1_PERIOD = 1100;

constexpr UINT IDS_DI_FUN = 375;
constexpr UINT IDS_DI_PERIOD = 376;
constexpr UINT IDS_DI_KEY = 385;
constexpr UINT IDS_DI_RECORD = 386;

constexpr DWORD kDiFunKey = 0;
constexpr DWORD kDiFunRecord = 1;
