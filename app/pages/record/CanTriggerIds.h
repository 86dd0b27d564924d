#pragma once
// Pages 13 and 20, record mode and triggers of the classic and mini loggers:
// their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_CAN_TRIGGER_PAGE = 13;
constexpr int IDD_CAN_TRIGGER_TEMPLATE = 104;
constexpr int IDD_CAN_TRIGGER_KB0_PAGE = 20;
constexpr int IDD_CAN_TRIGGER_KB0_TEMPLATE = 110;

// Record mode radios 0..4 and their frame.
constexpr int IDC_TRG_MODE_LONG = 1037;
constexpr int IDC_TRG_MODE_COND = 1038;
constexpr int IDC_TRG_MODE_PRE = 1039;
constexpr int IDC_TRG_MODE_TIMED = 1044;
constexpr int IDC_TRG_MODE_NONE = 1045;
constexpr int IDC_TRG_MODE_FRAME = 1067;
// Storage.
constexpr int IDC_TRG_FULL = 1006;  // 1 loop, 0 stop when full
constexpr int IDC_TRG_FULL_LABEL = 1122;
constexpr int IDC_TRG_STORAGE_FRAME = 1121;
constexpr int IDC_TRG_FSIZE = 21002;
constexpr int IDC_TRG_FSIZE_LABEL = 1151;
constexpr int IDC_TRG_FSIZE_UNIT = 1152;
constexpr int IDC_TRG_FDURATION = 21003;  // page 13 only
constexpr int IDC_TRG_FDURATION_LABEL = 1153;
constexpr int IDC_TRG_FDURATION_UNIT = 1154;
// Start and stop conditions.
constexpr int IDC_TRG_START_TEXT = 1040;
constexpr int IDC_TRG_STOP_TEXT = 1041;
constexpr int IDC_TRG_START_SET = 1042;
constexpr int IDC_TRG_STOP_SET = 1043;
constexpr int IDC_TRG_START_LABEL = 1050;
constexpr int IDC_TRG_STOP_LABEL = 1051;
// Trigger and timer lists.
constexpr int IDC_TRG_LIST = 1053;
constexpr int IDC_TRG_KIND = 21026;
constexpr int IDC_TRG_CHANNEL = 21027;
constexpr int IDC_TRG_ADD = 1054;
constexpr int IDC_TRG_DELETE = 1055;
constexpr int IDC_TRG_MODIFY = 1060;
constexpr int IDC_TRG_CLEAR = 1061;
// Pre-trigger amounts.
constexpr int IDC_TRG_PRE_FRAME = 1081;
constexpr int IDC_TRG_PRE_LABEL = 1082;
constexpr int IDC_TRG_PRE_UNIT = 1083;
constexpr int IDC_TRG_PRE = 1056;
constexpr int IDC_TRG_POST_LABEL = 1084;
constexpr int IDC_TRG_POST = 1057;
constexpr int IDC_TRG_POST_UNIT = 1080;  // "*10 = %d ms"
// Timed recording.
constexpr int IDC_TRG_TIMER_FRAME = 1085;
constexpr int IDC_TRG_PERIOD_LABEL = 1086;
constexpr int IDC_TRG_PERIOD = 1058;
constexpr int IDC_TRG_PERIOD_UNIT = 1059;
constexpr int IDC_TRG_NODATA_LABEL = 1072;
constexpr int IDC_TRG_NODATA_NONE = 1073;
constexpr int IDC_TRG_NODATA_LAST = 1069;
constexpr int IDC_TRG_NODATA_CUSTOM = 1070;
constexpr int IDC_TRG_CUSTOM_0X = 1074;
constexpr int IDC_TRG_CUSTOM = 1071;  // mask edit, 8 bytes
// Prompt of the mode and the anchor frame.
constexpr int IDC_TRG_PROMPT = 1066;
constexpr int IDC_TRG_AREA = 1068;

constexpr UINT IDS_TRG_COL_NUMBER = 337;
constexpr UINT IDS_TRG_COL_CHANNEL = 338;
constexpr UINT IDS_TRG_COL_CONDITION = 339;
constexpr UINT IDS_TRG_LOOP = 328;
constexpr UINT IDS_TRG_STOP_WHEN_FULL = 329;
