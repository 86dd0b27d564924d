#pragma once
// Pages 19 (mini loggers) and 36 (classic network loggers), the identifier-
// range filters: their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFILTER_KB0_PAGE = 19;
constexpr int IDD_CANFILTER_KB0_TEMPLATE = 109;
constexpr int IDD_CANFILTER_NET_PAGE = 36;
constexpr int IDD_CANFILTER_NET_TEMPLATE = 2018;

constexpr int IDC_RANGE_ENABLE = 1006;          // string 374
constexpr int IDC_RANGE_CHANNEL_LABEL = 1111;   // string 371
constexpr int IDC_RANGE_CHANNEL = 1007;         // "CAN%d"
constexpr int IDC_RANGE_LIST = 1003;
constexpr int IDC_RANGE_MODE_LABEL = 1110;      // string 314
constexpr int IDC_RANGE_MODE = 1008;            // ID mode 0..3
constexpr int IDC_RANGE_FIRST_LABEL = 1112;     // string 372
constexpr int IDC_RANGE_FIRST = 1009;           // hex edit
constexpr int IDC_RANGE_LAST_LABEL = 1113;      // string 373
constexpr int IDC_RANGE_LAST = 1010;            // hex edit, group modes only
constexpr int IDC_RANGE_ADD = 1004;             // string 348
constexpr int IDC_RANGE_DELETE = 1005;          // string 349
constexpr int IDC_RANGE_CLEAR = 1012;           // string 708
constexpr int IDC_RANGE_KB0_NOTE = 1109;        // string 1129, mini page only
constexpr int IDC_RANGE_LISTMODE_LABEL = 1114;  // string 750, network page only
constexpr int IDC_RANGE_LISTMODE = 1011;        // white / black list, network page only

constexpr UINT IDS_RANGE_ENABLE = 374;
constexpr UINT IDS_RANGE_CHANNEL = 371;
constexpr UINT IDS_RANGE_MODE = 314;
constexpr UINT IDS_RANGE_FIRST = 372;
constexpr UINT IDS_RANGE_LAST = 373;
constexpr UINT IDS_RANGE_ADD = 348;
constexpr UINT IDS_RANGE_DELETE = 349;
constexpr UINT IDS_RANGE_CLEAR = 708;
constexpr UINT IDS_RANGE_KB0_NOTE = 1129;
constexpr UINT IDS_RANGE_LISTMODE = 750;
constexpr UINT IDS_RANGE_COL_INDEX = 516;
constexpr UINT IDS_RANGE_COL_KIND = 314;
constexpr UINT IDS_RANGE_COL_FIRST = 315;
constexpr UINT IDS_RANGE_COL_LAST = 316;
constexpr UINT IDS_RANGE_INVERTED = 476;
constexpr UINT IDS_RANGE_EXT_FIRST = 477;
constexpr UINT IDS_RANGE_EXT_LAST = 478;
constexpr UINT IDS_RANGE_STD_FIRST = 479;
constexpr UINT IDS_RANGE_STD_LAST = 480;
constexpr UINT IDS_RANGE_CHANNEL_FULL = 709;
constexpr UINT IDS_RANGE_DEVICE_FULL = 710;
constexpr UINT IDS_RANGE_ADD_FAILED = 711;
