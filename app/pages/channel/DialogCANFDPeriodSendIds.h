#pragma once
// The periodic send list of a CAN FD channel (template 2042): its ids,
// shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_PERIOD_SEND = 2042;

constexpr int IDC_PSEND_LIST = 1262;
constexpr int IDC_PSEND_ADD = 1234;     // "添加"
constexpr int IDC_PSEND_DELETE = 1233;  // "删除"
constexpr int IDC_PSEND_MODIFY = 1201;  // "修改"
constexpr int IDC_PSEND_CLEAR = 1232;   // "清空"
constexpr int IDC_PSEND_UP = 1078;      // "↑"
constexpr int IDC_PSEND_DOWN = 1079;    // "↓"
constexpr int IDC_PSEND_OK = 1;
constexpr int IDC_PSEND_CANCEL = 2;

constexpr UINT IDS_PSEND_COL_INDEX = 516;
constexpr UINT IDS_PSEND_COL_PERIOD = 960;
constexpr UINT IDS_PSEND_COL_COUNT = 961;
constexpr UINT IDS_PSEND_COL_ID = 962;
constexpr UINT IDS_PSEND_COL_FLAGS = 963;
constexpr UINT IDS_PSEND_FULL = 769;
