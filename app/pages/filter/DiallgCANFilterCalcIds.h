#pragma once
// The acceptance filter calculator: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFILTER_CALC = 140;

constexpr int IDC_CALC_MODE = 1022;            // mode combo
constexpr int IDC_CALC_MODE_LABEL = 1037;      // "滤波模式选择:"
constexpr int IDC_CALC_ID_LABEL = 1036;        // "指定ID: 0x"
constexpr int IDC_CALC_ID = 1033;              // hex edit
constexpr int IDC_CALC_SUBMIT = 1035;          // "提交"
constexpr int IDC_CALC_REPORT = 1023;          // bit report, one row
constexpr int IDC_CALC_CALCULATOR = 1032;      // "计算器"
constexpr int IDC_CALC_CUSTOM = 1026;          // "使用自定义滤波设置"
constexpr int IDC_CALC_FRAMETYPE = 1008;       // frame type combo
constexpr int IDC_CALC_FRAMETYPE_LABEL = 1009; // "帧类型:"
constexpr int IDC_CALC_CODE = 1024;            // masked edit "HHHHHHHH"
constexpr int IDC_CALC_CODE_LABEL = 1027;      // "验收码: 0x"
constexpr int IDC_CALC_MASK = 1025;            // masked edit "HHHHHHHH"
constexpr int IDC_CALC_MASK_LABEL = 1028;      // "屏蔽码: 0x"
constexpr int IDC_CALC_NOTE = 1029;            // note under the report
constexpr int IDC_CALC_OK = 1;
constexpr int IDC_CALC_CANCEL = 2;

constexpr UINT IDS_CALC_ROW_NAME = 481;
constexpr UINT IDS_CALC_STD_RANGE = 465;
constexpr UINT IDS_CALC_EXT_RANGE = 466;
