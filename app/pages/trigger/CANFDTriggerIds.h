/*
 * Gives the page, dialog, control and string numbers that the trigger pages and their tests look
 * things up by. Control numbers are not unique across the set: 1173, 1262 and 1544 each stand for
 * controls of different pages, and 1 and 2 serve two dialogs. A control is therefore identified by
 * its number together with the page or dialog that holds it.
 */
#pragma once
// The trigger editor of the CAN FD network loggers: the list page, the item
// dialog with its event and action hosts, the type pages and the signal
// condition dialog. Ids shared with the tests.
#include "platform/WinTypes.h"

// List page.
constexpr int IDD_CANFD_TRIGGER_PAGE = 2044;
// CCANFDTrigger hands both numbers to CFormPage: 53 as the page id and 2044 as the template id.
// They are not interchangeable.
constexpr int kCanFdTriggerPageId = 53;
constexpr int IDC_TRG_GROUP = 1531;
// The same number as IDC_EVT_LIST and IDC_ACT_LIST, so a search for 1262 has to start from the
// right page.
constexpr int IDC_FD_TRG_LIST = 1262;

// Item dialog.
constexpr int IDD_CANFD_TRIGGER_ITEM = 193;
constexpr int IDC_TRG_ENABLE = 1192;
constexpr int IDC_TRG_REPEAT = 1486;
constexpr int IDC_TRG_REPEAT_LABEL = 1532;
constexpr int IDC_TRG_TABS = 1487;
constexpr int IDC_TRG_ADD_ACTION = 1490;
constexpr int IDC_TRG_NOTE = 1533;
// OK and Cancel have the values of the Windows IDOK and IDCANCEL; the list page compares the
// result of DoModal with IDOK.
constexpr int IDC_TRG_OK = 1;
constexpr int IDC_TRG_CANCEL = 2;

// Event host.
constexpr int IDD_CANFD_TRIGGER_EVENT = 2045;
constexpr int IDC_EVT_GROUP = 1534;
constexpr int IDC_EVT_TYPE_LABEL = 1535;
constexpr int IDC_EVT_DESC_LABEL = 1536;
constexpr int IDC_EVT_TYPE = 1488;
constexpr int IDC_EVT_DESC = 1492;

// Action host.
constexpr int IDD_CANFD_TRIGGER_ACTION = 2046;
constexpr int IDC_ACT_GROUP = 1545;
constexpr int IDC_ACT_TYPE_LABEL = 1546;
constexpr int IDC_ACT_DESC_LABEL = 1547;
constexpr int IDC_ACT_TYPE = 1489;
constexpr int IDC_ACT_DESC = 1493;

// Event pages.
constexpr int IDD_EVT_DI = 2047;
// Shared with IDC_DO_CHANNEL of an action page.
constexpr int IDC_EVT_DI_CHANNEL = 1173;
constexpr int IDC_EVT_DI_MODE = 1174;
constexpr int IDC_EVT_DI_CHANNEL_LABEL = 1537;
constexpr int IDC_EVT_DI_MODE_LABEL = 1538;

constexpr int IDD_EVT_CANMSG = 2048;

constexpr int IDD_EVT_GPS = 2049;
constexpr int IDC_GPS_TIME_GROUP = 1539;
constexpr int IDC_GPS_DWELL_LABEL = 1540;
constexpr int IDC_GPS_DWELL = 21007;
constexpr int IDC_GPS_AREA_GROUP = 1541;
constexpr int IDC_GPS_CENTRE_LABEL = 1542;
// The numbers of the fields and their labels follow no common step: latitude is 21006 with label
// 1154, longitude 21002 with label 1153. One cannot be computed from the other.
constexpr int IDC_GPS_LATITUDE = 21006;
constexpr int IDC_GPS_LATITUDE_LABEL = 1154;
constexpr int IDC_GPS_LONGITUDE = 21002;
constexpr int IDC_GPS_LONGITUDE_LABEL = 1153;
constexpr int IDC_GPS_RADIUS = 21003;
constexpr int IDC_GPS_RADIUS_LABEL = 1543;
// Also the number of IDC_SD_LABEL on the next event page.
constexpr int IDC_GPS_RANGE_LABEL = 1544;
constexpr int IDC_GPS_INSIDE = 1623;
constexpr int IDC_GPS_OUTSIDE = 1624;

constexpr int IDD_EVT_SD = 2050;
constexpr int IDC_SD_MODE = 1494;
constexpr int IDC_SD_LABEL = 1544;

constexpr int IDD_EVT_PERIOD_MSG = 2051;
constexpr int IDD_EVT_DBC_SIGNALS = 2052;
constexpr int IDC_EVT_LIST = 1262;

// Lies outside the run 2047 to 2052 of the other event pages, so a range test on the page number
// would miss it.
constexpr int IDD_EVT_POWER_DELAY = 201;
constexpr int IDC_TIMER_LABEL = 1599;
constexpr int IDC_TIMER = 1600;
constexpr int IDC_TIMER_UNIT = 1601;

// Action pages.
constexpr int IDD_ACT_DO = 2054;
constexpr int IDC_DO_CHANNEL = 1173;
constexpr int IDC_DO_VALUE = 1498;
constexpr int IDC_DO_CHANNEL_LABEL = 1551;
constexpr int IDC_DO_VALUE_LABEL = 1550;
constexpr int IDD_ACT_BUZZER = 2055;
constexpr int IDC_BUZZER_MODE = 1496;
constexpr int IDC_BUZZER_LABEL = 1548;
constexpr int IDD_ACT_RECORD = 2056;
constexpr int IDC_RECORD_MODE = 1497;
constexpr int IDC_RECORD_LABEL = 1549;
constexpr int IDD_ACT_MSGS = 2057;
constexpr int IDC_ACT_LIST = 1262;
constexpr int IDD_ACT_VIN = 2071;
constexpr int IDC_VIN_MODE = 1621;
constexpr int IDC_VIN_LABEL = 1622;

// Signal condition dialog.
constexpr int IDD_DBC_SIGNAL_COND = 2059;
constexpr int IDC_SIG_SELECT = 1524;
constexpr int IDC_SIG_INFO = 1526;
// 21026 is also used on the detection pages and in their item dialogs, for other controls.
constexpr int IDC_SIG_CHANNEL = 21026;
constexpr int IDC_SIG_FRAME = 1221;
constexpr int IDC_SIG_MULTI = 1222;
constexpr int IDC_SIG_VALUE_TYPE = 1223;
constexpr int IDC_SIG_INSIDE = 1224;
constexpr int IDC_SIG_NAME = 21039;
constexpr int IDC_SIG_ID = 21038;
constexpr int IDC_SIG_MULTI_VALUE = 21040;
constexpr int IDC_SIG_MULTI_VALUE_LABEL = 21044;
constexpr int IDC_SIG_MIN = 21041;
constexpr int IDC_SIG_MAX = 21042;
constexpr int IDC_SIG_VALUES = 1522;
constexpr int IDC_SIG_OK = 1;
constexpr int IDC_SIG_CANCEL = 2;

// Strings.
constexpr UINT IDS_TRG_COL_ENABLE = 934;      // "启用"
// Worded like IDS_TRG_REPEAT but a separate string: this one titles the column, the other fills a
// cell when a trigger's Repeat is nonzero.
constexpr UINT IDS_TRG_COL_REPEAT = 1092;     // "重复触发"
constexpr UINT IDS_TRG_COL_EVENT = 1093;      // "触发事件"
constexpr UINT IDS_TRG_COL_ACTIONS = 1094;    // "触发动作"
constexpr UINT IDS_TRG_TOO_MANY_ACTIONS = 1095;
constexpr UINT IDS_TRG_REPEAT = 1096;         // "重复触发"
constexpr UINT IDS_TRG_SINGLE = 1097;         // "单次触发"
// TriggerRowTexts appends the colon after this label and after IDS_TRG_ACTION itself.
constexpr UINT IDS_TRG_EVENT = 1130;          // "事件"
constexpr UINT IDS_TRG_ACTION = 1131;         // "动作"
constexpr UINT IDS_TRG_GROUP = 310;           // "触发器"
// Shown when the list already holds kCanFdMaxTriggers triggers; the detection pages use the same
// string as IDS_DETECT_FULL.
constexpr UINT IDS_TRG_LIST_FULL = 769;
constexpr UINT IDS_COL_INDEX = 759;           // "索引"
constexpr UINT IDS_COL_CHANNEL = 760;         // "通道"
constexpr UINT IDS_COL_ID = 761;              // "ID(HEX)"
constexpr UINT IDS_COL_PERIOD = 764;          // "周期"
constexpr UINT IDS_COL_FLAGS = 1140;          // "标志"
constexpr UINT IDS_COL_SIGNAL = 1141;         // "信号名"
constexpr UINT IDS_COL_RANGE_KIND = 1142;     // "范围类型"
constexpr UINT IDS_COL_RANGE = 1143;          // "范围"
// Outside comes before inside here, while the radio ids IDC_GPS_INSIDE and IDC_GPS_OUTSIDE run the
// other way, so an offset from one pair does not fit the other.
constexpr UINT IDS_RANGE_OUTSIDE = 1144;      // "范围外"
constexpr UINT IDS_RANGE_INSIDE = 1145;       // "范围内"
constexpr UINT IDS_SIG_PICK_HINT = 1213;      // "请选择要使用的信号！"
constexpr UINT IDS_SIG_NOT_FOUND = 1230;
