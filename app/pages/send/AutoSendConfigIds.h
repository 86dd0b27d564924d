#pragma once
// Page 37, the auto-send list of the classic USB loggers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_AUTOSEND_PAGE = 37;
constexpr int IDD_AUTOSEND_TEMPLATE = 2019;

constexpr int IDC_AUTOSEND_ENABLE = 1192;       // string 771
constexpr int IDC_AUTOSEND_TIME_LABEL = 1253;   // string 772
constexpr int IDC_AUTOSEND_TIME = 1610;         // send time-out, 0..5000 ms
constexpr int IDC_AUTOSEND_TIME_RANGE = 1261;   // string 773
constexpr int IDC_AUTOSEND_LIST = 1259;
constexpr int IDC_AUTOSEND_ADD = 1234;          // string 348
constexpr int IDC_AUTOSEND_DELETE = 1233;       // string 349
constexpr int IDC_AUTOSEND_CLEAR = 1232;        // string 708
constexpr int IDC_AUTOSEND_MODIFY = 1201;       // string 405
constexpr int IDC_AUTOSEND_UP = 1078;           // template text "↑"
constexpr int IDC_AUTOSEND_DOWN = 1079;         // template text "↓"

constexpr UINT IDS_AUTOSEND_ENABLE = 771;
constexpr UINT IDS_AUTOSEND_TIME = 772;
constexpr UINT IDS_AUTOSEND_TIME_RANGE = 773;
constexpr UINT IDS_LIST_ADD = 348;
constexpr UINT IDS_LIST_DELETE = 349;
constexpr UINT IDS_LIST_CLEAR = 708;
constexpr UINT IDS_LIST_MODIFY = 405;
constexpr UINT IDS_LIST_FULL = 769;
constexpr UINT IDS_LIST_SAME = 770;
