#pragma once
// Page 44, the CAN channels of the TERVIXFD loggers, and its channel tabs
// (template 2036): their ids, shared with their tests.
#include "app/shell/settings/ResourceText.h"
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_PAGE = 44;
constexpr int IDD_CANFD_TEMPLATE = 2030;
constexpr int IDD_CANFD_CHANNEL = 2036;
constexpr int kCanFdChannelTabs = 24;
constexpr int kCanFdTabsWithoutModel = 4;

constexpr int IDC_CANFD_TABS = 1342;

// Channel tab: controller.
constexpr int IDC_FDCH_CTRL_GROUP = 1430;    // string 966
constexpr int IDC_FDCH_ENABLE = 1213;        // string 686
constexpr int IDC_FDCH_MODE = 1214;          // work mode
constexpr int IDC_FDCH_TERM = 1216;          // string 354
constexpr int IDC_FDCH_TYPE_LABEL = 1431;    // string 967
constexpr int IDC_FDCH_TYPE = 1220;          // controller type
constexpr int IDC_FDCH_NOMINAL_LABEL = 1432; // string 968
constexpr int IDC_FDCH_NOMINAL = 1341;       // arbitration presets, item data = kbit/s
constexpr int IDC_FDCH_DATA_LABEL = 1433;    // string 969
constexpr int IDC_FDCH_DATA = 1221;          // data presets, item data = kbit/s
constexpr int IDC_FDCH_CUSTOM = 1217;        // string 688
constexpr int IDC_FDCH_TIMING = 1218;        // custom timing text
constexpr int IDC_FDCH_CALC = 1219;          // string 356: starts bittimer
constexpr int IDC_FDCH_PASTE = 1364;         // string 970
constexpr int IDC_FDCH_RATIO = 1485;         // red warning
constexpr int IDC_FDCH_CUSTOM_NOTE = 1434;   // string 971
constexpr int IDC_FDCH_MODE_LABEL = 9001;    // "工作模式："
constexpr int IDC_FDCH_CLOCK = 9005;         // string 3994: the clock the timings run at
// Periodic send.
constexpr int IDC_FDCH_PSEND_GROUP = 1435;   // string 972
constexpr int IDC_FDCH_PSEND_ENABLE = 1420;  // string 973
constexpr int IDC_FDCH_PSEND_EDIT = 1421;    // string 974
// Send options.
constexpr int IDC_FDCH_SEND_GROUP = 1436;    // string 975
constexpr int IDC_FDCH_INTERVAL_LABEL = 1437;  // string 976
constexpr int IDC_FDCH_INTERVAL = 1422;        // ms, 0..255
constexpr int IDC_FDCH_INTERVAL_UNIT = 1438;   // string 977
constexpr int IDC_FDCH_BUFFER_LABEL = 1439;    // string 978
constexpr int IDC_FDCH_BUFFER = 1423;          // x10 frames, 10..4096, shown only
constexpr int IDC_FDCH_BUFFER_HINT = 1427;     // string 955
constexpr int IDC_FDCH_POLICY_LABEL = 1440;    // string 979
constexpr int IDC_FDCH_POLICY = 1426;          // 953, 954; shown only
constexpr int IDC_FDCH_RETRY_LABEL = 1444;     // "发送失败是否重传:"
constexpr int IDC_FDCH_RETRY = 1428;           // TxAttempts
constexpr int IDC_FDCH_TIMEOUT_LABEL = 1446;   // "发送失败重传超时:"
constexpr int IDC_FDCH_TIMEOUT = 1447;         // ms, 1..1000
constexpr int IDC_FDCH_TIMEOUT_UNIT = 9002;    // "ms,范围1-1000ms"
constexpr int IDC_FDCH_RETRY_NONE = 9003;      // item texts of 1428
constexpr int IDC_FDCH_RETRY_UNTIL = 9004;
// Bus load.
constexpr int IDC_FDCH_LOAD_GROUP = 1441;      // string 980
constexpr int IDC_FDCH_LOAD_ENABLE = 1424;     // string 981
constexpr int IDC_FDCH_LOAD_PERIOD_LABEL = 1442;  // string 982
constexpr int IDC_FDCH_LOAD_PERIOD = 1425;        // ms, 200..2000
constexpr int IDC_FDCH_LOAD_PERIOD_UNIT = 1443;   // string 983

constexpr UINT IDS_FDCH_RATIO_WARNING = 1085;
constexpr UINT IDS_FDCH_NO_CALCULATOR = 916;
constexpr UINT IDS_FDCH_CUSTOM_ENTRY = 688;  // the preset lists' entry while a custom timing runs
constexpr UINT IDS_FDCH_RETRY_NONE = ResTextId(IDD_CANFD_CHANNEL, IDC_FDCH_RETRY_NONE);    // "不重传"
constexpr UINT IDS_FDCH_RETRY_UNTIL = ResTextId(IDD_CANFD_CHANNEL, IDC_FDCH_RETRY_UNTIL);  // "重传，直到超时"
