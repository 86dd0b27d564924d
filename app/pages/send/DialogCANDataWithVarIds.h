#pragma once
// The data-variable editor (template 194) and the variable dialog (template
// 195): their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_DATA_WITH_VAR = 194;
constexpr int IDC_DWV_LIST = 1262;
constexpr int IDC_DWV_ADD = 1234;      // string 348
constexpr int IDC_DWV_DELETE = 1233;   // string 349
constexpr int IDC_DWV_MODIFY = 1201;   // string 405
constexpr int IDC_DWV_CLEAR = 1232;    // string 708
constexpr int IDC_DWV_UP = 1078;       // template text "↑"
constexpr int IDC_DWV_DOWN = 1079;     // template text "↓"
constexpr int IDC_DWV_TRACK = 1023;
constexpr int IDC_DWV_ZOOM = 1517;
constexpr int IDC_DWV_SCROLL = 1518;

constexpr int IDD_DATA_VAR_EDIT = 195;
constexpr int IDC_DVE_CONSTANT = 1508;      // radio "常量数值"
constexpr int IDC_DVE_SYSTEM = 1507;        // radio "系统变量"
constexpr int IDC_DVE_VALUE = 1512;         // constant value
constexpr int IDC_DVE_HEX = 1513;           // "十六进制"
constexpr int IDC_DVE_HEX_PREFIX = 1516;    // "0x", shown while 1513 is ticked
constexpr int IDC_DVE_VARIABLE = 1509;      // system variable list
constexpr int IDC_DVE_START = 1510;
constexpr int IDC_DVE_LENGTH = 1511;
constexpr int IDC_DVE_FACTOR = 1514;
constexpr int IDC_DVE_OFFSET = 1515;
// Labels (template texts only).
constexpr int IDC_DVE_START_LABEL = 9001;
constexpr int IDC_DVE_LENGTH_LABEL = 9002;
constexpr int IDC_DVE_FACTOR_LABEL = 9003;
constexpr int IDC_DVE_OFFSET_LABEL = 9004;
constexpr int IDC_DVE_NOTE1 = 9005;
constexpr int IDC_DVE_NOTE2 = 9006;

constexpr UINT IDS_DVE_OUTSIDE = 1157;
constexpr UINT IDS_DVE_FACTOR_ZERO = 1160;
