/*
 * Numbers the controls and texts of the two detection pages and their item dialogs. Both pages
 * share one set of header and list ids because one base class builds them, while the item dialogs
 * use some of the same numbers again for other controls.
 */
#pragma once
// Pages 38 (data detection) and 39 (message time-out detection) and their
// item dialogs: their ids, shared with their tests.
#include "platform/WinTypes.h"

// The page number and the template number are separate arguments of the page's constructor: 38
// goes with 2020, 39 with 2021.
constexpr int IDD_DATA_DETECT_PAGE = 38;
constexpr int IDD_DATA_DETECT_TEMPLATE = 2020;
constexpr int IDD_TIMEOUT_DETECT_PAGE = 39;
constexpr int IDD_TIMEOUT_DETECT_TEMPLATE = 2021;

// Both pages.
constexpr int IDC_DETECT_ENABLE = 1192;  // "使能"
// 21026 to 21028 return in the item dialogs with other meanings, for example 21026 as
// IDC_DDI_CHANNEL.
constexpr int IDC_DETECT_MODE = 21026;
constexpr int IDC_DETECT_STOP = 21027;
constexpr int IDC_DETECT_EDGE = 21028;
constexpr int IDC_DETECT_MODE_LABEL = 1266;
constexpr int IDC_DETECT_STOP_LABEL = 1267;
constexpr int IDC_DETECT_NOTE = 1268;
constexpr int IDC_DETECT_LIST = 1262;
// Page 39: the start delay.
constexpr int IDC_DETECT_DELAY = 1265;
constexpr int IDC_DETECT_DELAY_LABEL = 1263;
constexpr int IDC_DETECT_DELAY_UNIT = 1264;

// Data detection item dialog.
constexpr int IDD_DATA_DETECT_ITEM = 2023;
constexpr int IDC_DDI_CHANNEL = 21026;
constexpr int IDC_DDI_FORMAT = 21027;
constexpr int IDC_DDI_LENGTH = 1271;
// Codes and masks interleave: the ID pair is 1272 and 1274, the data pair 1273 and 1275. A code's
// mask is two above it, not one.
constexpr int IDC_DDI_ID_CODE = 1272;
constexpr int IDC_DDI_ID_MASK = 1274;
constexpr int IDC_DDI_DATA_CODE = 1273;
constexpr int IDC_DDI_DATA_MASK = 1275;
constexpr int IDC_DDI_ID_EDITOR = 1077;
constexpr int IDC_DDI_DATA_EDITOR = 1078;
constexpr int IDC_DDI_CHANNEL_LABEL = 1281;
constexpr int IDC_DDI_FORMAT_LABEL = 1282;
constexpr int IDC_DDI_LENGTH_LABEL = 1283;
constexpr int IDC_DDI_ID_CODE_LABEL = 1284;
constexpr int IDC_DDI_ID_MASK_LABEL = 1285;
constexpr int IDC_DDI_DATA_CODE_LABEL = 1286;
constexpr int IDC_DDI_DATA_MASK_LABEL = 1287;

// Time-out item dialogs (classic 2022, CAN FD 2053).
constexpr int IDD_TIMEOUT_DETECT_ITEM = 2022;
constexpr int IDD_CANFD_TIMEOUT_DETECT_ITEM = 2053;
constexpr int IDC_TOI_CHANNEL_LIST = 21026;
constexpr int IDC_TOI_FORMAT_LIST = 21027;
constexpr int IDC_TOI_PROTOCOL = 21028;  // CAN FD dialog: 0 "CAN", 1 "CANFD"
constexpr int IDC_TOI_ID = 21007;
constexpr int IDC_TOI_PERIOD = 1269;
constexpr int IDC_TOI_CHANNEL_LABEL = 1291;
constexpr int IDC_TOI_FORMAT_LABEL = 1292;
constexpr int IDC_TOI_PROTOCOL_LABEL = 1293;
constexpr int IDC_TOI_ID_LABEL = 1294;
constexpr int IDC_TOI_PERIOD_LABEL = 1295;
constexpr int IDC_TOI_PERIOD_UNIT = 1296;
constexpr int IDC_TOI_PERIOD_RANGE = 1297;

// AddRule shows this number when the block's rule slots are used up.
constexpr UINT IDS_DETECT_FULL = 769;
constexpr UINT IDS_DETECT_DUPLICATE = 770;
