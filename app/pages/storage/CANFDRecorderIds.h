/*
 * Gives names to the numbers behind the recorder page: the page and its template, its controls,
 * its texts and the tab counts that size it. The page creates controls under the IDC_ values and
 * looks them up by the same values, so two controls of the page must not share one.
 */
#pragma once
// Page 45, the recorder page of the CAN FD loggers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_RECORDER_PAGE = 45;
constexpr int IDD_CANFD_RECORDER_TEMPLATE = 2035;

// Control ids follow the layout and not the numbers, so look through the whole list before giving
// out a new value.
constexpr int IDC_REC_STARTUP_LABEL = 1599;  // string 207
constexpr int IDC_REC_STARTUP_YES = 1600;
constexpr int IDC_REC_STARTUP_NO = 1601;
constexpr int IDC_REC_SPLIT_LABEL = 9010;
constexpr int IDC_REC_BY_SIZE = 1597;
constexpr int IDC_REC_BY_TIME = 1598;
constexpr int IDC_REC_SIZE_LABEL = 1450;
// The range is enforced by kCANFDRecorderSizeRule in the page code; change both together.
constexpr int IDC_REC_SIZE = 1356;           // MB, 1..512
constexpr int IDC_REC_SIZE_UNIT = 1451;      // string 1004
constexpr int IDC_REC_CYCLE_LABEL = 1455;
constexpr int IDC_REC_CYCLE = 1358;          // seconds, 5..86400
constexpr int IDC_REC_CYCLE_UNIT = 1456;     // string 1318
constexpr int IDC_REC_FTP = 1357;
constexpr int IDC_REC_MODE_LABEL = 9011;
constexpr int IDC_REC_MODE = 1006;           // 1 loop, 0 stop when full
constexpr int IDC_REC_NAME_LABEL = 9012;
constexpr int IDC_REC_USE_DEVNAME = 1011;
constexpr int IDC_REC_USE_VIN = 1012;
constexpr int IDC_REC_USE_DEVSN = 1013;
constexpr int IDC_REC_USE_CLOUDSN = 1014;
constexpr int IDC_REC_COMPRESS = 1503;
constexpr int IDC_REC_FILE_GROUP = 9013;
constexpr int IDC_REC_SHARE_GROUP = 9014;
constexpr int IDC_REC_CAN_MERGE = 1391;
constexpr int IDC_REC_CAN_FORMAT_LABEL = 1123;
constexpr int IDC_REC_CAN_FORMAT = 1007;     // "CRF", "BLF"
constexpr int IDC_REC_CAN_TABS = 1223;
constexpr int IDC_REC_UART_TABS = 1225;
constexpr int IDC_REC_VIDEO_TABS = 1755;
constexpr int IDC_REC_ETH_TABS = 1224;
constexpr int IDC_REC_LIN_CHECK = 1089;
constexpr int IDC_REC_LIN_EDIT = 21004;
constexpr int IDC_REC_LIN_SLIDER = 1146;
constexpr int IDC_REC_LIN_FORMAT = 1008;     // "BLF"
constexpr int IDC_REC_GPS_CHECK = 1090;
constexpr int IDC_REC_GPS_EDIT = 21007;
constexpr int IDC_REC_GPS_SLIDER = 1149;
constexpr int IDC_REC_MIRROR_LABEL = 1640;
constexpr int IDC_REC_MIRROR_EDIT = 21005;
constexpr int IDC_REC_MIRROR_SLIDER = 1147;
constexpr int IDC_REC_MIRROR_FORMAT_LABEL = 1126;
constexpr int IDC_REC_MIRROR_FORMAT = 1009;  // "BLF"
constexpr int IDC_REC_SIGNAL_CHECK = 1092;
constexpr int IDC_REC_SIGNAL_EDIT = 21010;
constexpr int IDC_REC_SIGNAL_SLIDER = 1151;
constexpr int IDC_REC_SIGNAL_PERCENT = 1641;
constexpr int IDC_REC_TOTAL_LABEL = 9015;
constexpr int IDC_REC_TOTAL = 21008;
constexpr int IDC_REC_SCALE = 1077;          // string 590
constexpr int IDC_REC_DEFAULTS = 1078;       // string 591

// String ids, used for bound texts, the entries of the mode list and the device name notice.
constexpr UINT IDS_REC_STARTUP = 207;
constexpr UINT IDS_REC_LOOP = 328;
constexpr UINT IDS_REC_STOP_FULL = 329;
constexpr UINT IDS_REC_SCALE = 590;
constexpr UINT IDS_REC_DEFAULTS = 591;
constexpr UINT IDS_REC_SIZE_UNIT = 1004;
constexpr UINT IDS_REC_CYCLE_UNIT = 1318;
constexpr UINT IDS_REC_DEVNAME_NOTE = 1082;

// The tabs are built once with these counts, and ApplyModel cuts the CAN, UART and Ethernet counts
// of a model down to them. KeysChangedOnLoad uses this one for the UART list too, so it must not
// fall below kRecorderUartTabs.
constexpr int kRecorderCanTabs = 24;
constexpr int kRecorderUartTabs = 8;
// Shown in full for every model, with no count per model.
constexpr int kRecorderVideoTabs = 4;
constexpr int kRecorderEthTabs = 12;
